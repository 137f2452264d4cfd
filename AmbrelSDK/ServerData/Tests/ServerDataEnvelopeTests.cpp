/*
 * Checks how server data objects are read from and written to their JSON envelope, and the helpers
 * around that: equality, fetch order, URL building, the ordered JSON tree, conversion to QVValue
 * and the on-disk archive. Most tests walk a table of cases, with SCOPED_TRACE or a streamed
 * message naming the row that failed. Text enters through serverDataFromJSONData, or as received
 * bytes through serverDataFromUpdatedData, and leaves through JSONRepresentation or an archive
 * file. The tree tests share one probe counter, which has to be zeroed just before the work being
 * measured. No network is used here.
 */
#include <fstream>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/ServerData.h"
#include "AmbrelSDK/ServerData/ServerDataArchive.h"
#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "AmbrelSDK/ServerData/UIDescription.h"

namespace
{
// A type name that is not recognised, or an envelope without "meta", gives a null object and no
// exception; exceptions are kept for text that cannot be decoded at all. Type names are
// case-sensitive, so "Leaderboard" is refused where "leaderboard" is type 6.
TEST(ServerDataEnvelope, ReadsTypesStampsAndInternalMembers)
{
    struct Case
    {
        const char* text;
        int type; // -1: no object
        int classType;
        double stamp;
        // Tells an absent "data" from an empty one: the leaderboard row with "data":{} counts as
        // having data, the page row without the member does not.
        bool hasData;
        // The expected _fetchPriority. A page with no "pri" gets 10000 and the other types 0. The
        // image row shows that a number in quotes, "42", is accepted as 42.
        int priority;
    };
    const Case cases[] = {
        {R"({"meta":{"type":"leaderboard","timestamp":12.7},"data":{}})", 6, kServerDataLeaderboard, 12.7, true, 0},
        {R"({"meta":{"type":"uidesc"}})", 2, kServerDataUIDescription, 0, false, 10000},
        {R"({"meta":{}})", 1, kServerDataAnalytic, 0, true, 0}, // no "type": analytics, with its own empty record
        {R"({"meta":{"type":"token"}})", 4, 0, 0, false, 0},      // a plain object of type 4
        {R"({"meta":{"type":"image","timestamp":5},"internal":{"url":"https://h/a.png","pri":"42","nocache":true}})",
         3, kServerDataImage, 5, false, 42},
        // A priority beyond an int saturates (its conversion was undefined); a fraction is cut.
        {R"({"meta":{"type":"uidesc"},"internal":{"pri":1e300}})", 2, kServerDataUIDescription, 0, false, INT32_MAX},
        {R"({"meta":{"type":"uidesc"},"internal":{"pri":-1e300}})", 2, kServerDataUIDescription, 0, false, INT32_MIN},
        {R"({"meta":{"type":"uidesc"},"internal":{"pri":4294967296}})", 2, kServerDataUIDescription, 0, false,
         INT32_MAX},
        {R"({"meta":{"type":"uidesc"},"internal":{"pri":-4294967296}})", 2, kServerDataUIDescription, 0, false,
         INT32_MIN},
        {R"({"meta":{"type":"uidesc"},"internal":{"pri":7.9}})", 2, kServerDataUIDescription, 0, false, 7},
        {R"({"meta":{"type":"gift"},"data":{}})", -1, 0, 0, false, 0},
        {R"({"meta":{"type":"Leaderboard"}})", -1, 0, 0, false, 0},
        {R"({"data":{"a":1}})", -1, 0, 0, false, 0},
        {R"({"internal":{"url":"https://h/x"}})", -1, 0, 0, false, 0},
        {R"({"meta":{"type":"unknown"}})", -1, 0, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ServerDataRef object = QVAbstractServerData::serverDataFromJSONData(c.text);
        if (c.type < 0)
        {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the object.
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->_dataType, c.type);
        EXPECT_EQ(ServerDataClassType(*object), c.classType);
        EXPECT_DOUBLE_EQ(object->_timeStamp, c.stamp);
        EXPECT_EQ(object->dataAvailable(), c.hasData);
        EXPECT_EQ(object->_fetchPriority, c.priority);
    }
    ServerDataRef page = QVAbstractServerData::serverDataFromJSONData(R"({"meta":{"type":"uidesc"}})");
    EXPECT_EQ(page->_uiViewType, 1);
    // Index 4 is the image row, the one with a URL and "nocache". A row inserted above it in the
    // table would shift this index.
    ServerDataRef image = QVAbstractServerData::serverDataFromJSONData(cases[4].text);
    EXPECT_EQ(image->_url, "https://h/a.png");
    EXPECT_TRUE(image->_doNotCacheOverride);
}

// Both kinds of failure share the exception name and differ in the reason: empty text has its own,
// and all other undecodable text gives "Unable to decode data". Valid JSON whose top level is an
// array or a string is refused in the same way.
TEST(ServerDataEnvelope, MalformedTextRaisesTheOneException)
{
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // The top level is a proper object with a known type, so the 100 nested arrays are the sole
    // ground for refusing it. The plain array text above would be refused for its top level alone,
    // and so does not prove a depth limit by itself.
    const std::string deepObject = R"({"meta":{"type":"analytic"},"data":)" + std::string(100, '[') +
                                   std::string(100, ']') + "}";
    struct Case
    {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "No data supplied to initFromJSONData"},
        {"[]", "Unable to decode data"},
        {"not json", "Unable to decode data"},
        {"\"text\"", "Unable to decode data"},
        {deep, "Unable to decode data"},
        {deepObject, "Unable to decode data"},
    };
    for (const Case& c : cases)
    {
        // The nested texts run to hundreds of brackets, so the trace shows just the first 40
        // characters.
        SCOPED_TRACE(c.text.substr(0, 40));
        try
        {
            QVAbstractServerData::serverDataFromJSONData(c.text);
            // Reached when the call returns normally. Without it, a text that was wrongly accepted
            // would pass the test unnoticed.
            ADD_FAILURE() << "no exception";
        }
        catch (const ServerDataException& error)
        {
            EXPECT_STREQ(error.name(), "QVAbstractServerData noinit");
            EXPECT_EQ(error.reason(), c.reason);
        }
    }
}

// A stamp read as 12.7 is written as the integer 12, so a written envelope does not keep the
// fraction. The "internal" member needs two things together: a URL on the object and the caller
// asking for it.
TEST(ServerDataEnvelope, WritesWholeSecondsAndInternalOnlyWithAURL)
{
    ServerDataRef board =
        QVAbstractServerData::serverDataFromJSONData(R"({"meta":{"type":"leaderboard","timestamp":12.7},"data":{}})");
    // The written text is parsed again before comparing, so the test does not depend on member
    // order or spacing.
    const nlohmann::json written = nlohmann::json::parse(*board->JSONRepresentation());
    EXPECT_EQ(written["meta"]["timestamp"], 12);
    EXPECT_TRUE(written["meta"]["timestamp"].is_number_integer());
    EXPECT_EQ(written["meta"]["type"], "leaderboard");
    EXPECT_EQ(written["data"], nlohmann::json::object());
    // Without a URL there is no "internal", even when asked for.
    EXPECT_FALSE(nlohmann::json::parse(*board->JSONRepresentationWithInternal(true)).contains("internal"));

    board->_url = "https://h/lb";
    board->_fetchPriority = -3;
    const nlohmann::json archived = nlohmann::json::parse(*board->JSONRepresentationWithInternal(true));
    // Written values keep their JSON kinds: the negative priority is a number, not a quoted
    // string, and "nocache" is present even when false.
    EXPECT_EQ(archived["internal"], (nlohmann::json{{"url", "https://h/lb"}, {"pri", -3}, {"nocache", false}}));
    EXPECT_FALSE(nlohmann::json::parse(*board->JSONRepresentation()).contains("internal"));

    // Type numbers with no name of their own are written as "unknown", which the reader refuses
    // with null. Such an object can therefore be written but does not come back.
    for (int type : {0, 12, -1})
    {
        QVAbstractServerData odd;
        odd._dataType = type;
        const std::string text = *odd.JSONRepresentation();
        EXPECT_EQ(nlohmann::json::parse(text)["meta"]["type"], "unknown");
        EXPECT_EQ(QVAbstractServerData::serverDataFromJSONData(text), nullptr);
    }
    // Text that is not UTF-8 cannot be written: no envelope.
    QVNullPost broken("https://h/p");
    // The bytes 0xFF and 0xFE cannot occur in UTF-8. The failure shows as an empty optional, so
    // callers must test the result before using it.
    broken._mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree{{"a", "\xff\xfe"}});
    EXPECT_FALSE(broken.JSONRepresentation().has_value());
}

// Equality looks at the data alone: a and b differ in type, in member order and in 1 against 1.0,
// and are still equal. An object without data equals nothing, itself included, so isEqual cannot
// serve as an identity test.
TEST(ServerDataEnvelope, EqualityByDataAndUnsignedFetchOrder)
{
    ServerDataRef a = QVAbstractServerData::serverDataFromJSONData(R"({"meta":{"type":"analytic"},"data":{"x":1,"y":[1,2]}})");
    ServerDataRef b = QVAbstractServerData::serverDataFromJSONData(R"({"meta":{"type":"playerdata"},"data":{"y":[1,2],"x":1.0}})");
    ServerDataRef c = QVAbstractServerData::serverDataFromJSONData(R"({"meta":{"type":"analytic"},"data":{"x":2}})");
    QVNullPost bare1("https://h/1"), bare2("https://h/1");
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_FALSE(a->isEqual(*c));
    EXPECT_FALSE(bare1.isEqual(bare2));
    EXPECT_FALSE(bare1.isEqual(bare1));

    std::vector<ServerDataRef> array = {a, c, b, std::make_shared<QVNullPost>("https://h/2")};
    // Removal goes by isEqual, not by pointer, so passing a also takes out b. Of the four entries,
    // c and the bare post remain, in their old order.
    RemoveServerDataFromArray(array, *a);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0], c);

    struct Case
    {
        // The priorities are signed but compared as unsigned. As 32 bits, -1 is 4294967295 and so
        // ranks above 10, giving 1; -2 is 4294967294, one below -1, giving -1.
        int32_t mine, theirs;
        int expected;
    } cases[] = {{5, 10, -1}, {10, 5, 1}, {7, 7, 0}, {-1, 10, 1}, {10, -1, -1}, {-2, -1, -1}};
    for (const Case& k : cases)
    {
        QVNullPost x, y;
        x._fetchPriority = k.mine;
        y._fetchPriority = k.theirs;
        EXPECT_EQ(x.fetchComparator(y), k.expected) << k.mine << " vs " << k.theirs;
    }
}

// Each byte becomes two digits with the leading zero kept, so 0x00 gives "00" and 0x1f gives "1f":
// five bytes make ten characters.
TEST(ServerDataEnvelope, DeviceTokenIsLowercaseHex)
{
    const std::vector<uint8_t> bytes = {0x00, 0x1f, 0xab, 0xff, 0x7c};
    QVDeviceToken token(&bytes);
    ASSERT_TRUE(token._postData.has_value());
    EXPECT_EQ(std::string(token._postData->begin(), token._postData->end()), "001fabff7c");
    EXPECT_EQ(token._dataType, 4);
    EXPECT_TRUE(token.doNotCache());
    // A null pointer is a valid argument and leaves the post data unset, which differs from an
    // empty body.
    QVDeviceToken off(nullptr);
    EXPECT_FALSE(off._postData.has_value());
}

// A good body gives a new object and leaves the queued one in place. A body that cannot be used
// gives back the queued object itself, so the caller gets a non-null result in both cases.
TEST(ServerDataEnvelope, RefreshFromReceivedBytes)
{
    auto owner = std::make_shared<QVLeaderboardData>("https://h/lb");
    const std::string body = R"({"meta":{"type":"leaderboard"},"internal":{"url":"https://other/"},"data":{"n":1}})";
    owner->_receivedData.assign(body.begin(), body.end());
    ServerDataRef fresh = owner->serverDataFromUpdatedData();
    ASSERT_NE(fresh, owner);
    EXPECT_EQ(fresh->_url, "https://h/lb"); // the queued object's URL, whatever "internal" said
    // Three ways to fail: JSON that is not an object, text that is not JSON, and an envelope of an
    // unrecognised type. The first two make serverDataFromJSONData throw and the third makes it
    // return null, yet here they end alike.
    for (const char* bad : {"[1]", "nonsense", R"({"meta":{"type":"gift"}})"})
    {
        owner->_receivedData.assign(bad, bad + strlen(bad));
        EXPECT_EQ(owner->serverDataFromUpdatedData(), owner) << bad;
    }
    // A picture never parses its body as JSON.
    auto image = std::make_shared<QVImageData>("https://h/i.png");
    // This is the same well-formed leaderboard envelope that refreshed the owner above. Since it
    // is no picture, the image object is returned unchanged and with no decoded image.
    image->_receivedData.assign(body.begin(), body.end());
    EXPECT_EQ(image->serverDataFromUpdatedData(), image);
    EXPECT_EQ(image->_image, nullptr);
}

TEST(ServerDataURL, BuildsQueriesAndRefusesTwoQuestionMarks)
{
    struct Case
    {
        const char* base;
        // A vector of pairs, because parameters go into the URL in the order given: "b" stays
        // ahead of "a" in the second row.
        std::vector<std::pair<std::string, std::string>> params;
        // The base and the parameters follow different escaping rules. Spaces in the base become
        // %20 but its "+" and "&" stay; in a parameter "&", "=", "+" and "#" are escaped while
        // "/", "?" and ":" are kept. A "?" is added when the base has none, otherwise "&" joins
        // the new fields. A base with two question marks gives no URL.
        const char* expected; // null: no URL
    } cases[] = {
        {"https://h/x?a=1", {{"b", "c d"}}, "https://h/x?a=1&b=c%20d"},
        {"https://h/x", {{"b", "c"}, {"a", "\"\xc3\xa9\""}}, "https://h/x?b=c&a=%22%C3%A9%22"},
        {"https://h/a b?x=1&y=2 3", {}, "https://h/a%20b?x=1&y=2%203"},
        {"https://h/x?a=1?b=2", {{"c", "d"}}, nullptr},
        // A parameter's key and value are escaped on their own: they stay one field, as written.
        {"https://h/x", {{"id", "a&b=c+d#e"}, {"k=", "/?:"}}, "https://h/x?id=a%26b%3Dc%2Bd%23e&k%3D=/?:"},
        {"https://h/x?q=a+b&r=1", {{"s", "+"}}, "https://h/x?q=a+b&r=1&s=%2B"}, // the base's query stays
    };
    for (const Case& c : cases)
    {
        std::optional<std::string> url = urlStringUsingBaseUrl(c.base, c.params);
        if (c.expected == nullptr)
            EXPECT_FALSE(url.has_value()) << c.base;
        else
            EXPECT_EQ(url.value_or("<none>"), c.expected);
    }
    EXPECT_EQ(urlStringUsingDomain("https://h/", "p", {{"k", "v"}}).value_or(""), "https://h/p?k=v");
}

// An answer's objects may hold hundreds of thousands of members: reading and
// comparing them must cost a few probes a member, and their order stays as read.
TEST(ServerDataTree, LargeObjectsKeepTheirOrderAndAreReadInNearLinearTime)
{
    // Searching all earlier members for each new one would take about 1.25 billion probes at this
    // size. The limit of 4 a member is 200000, so a quadratic lookup fails by a wide margin
    // without any timing.
    const int count = 50000;
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"m5\":\"again\"}"; // a repeated name keeps its place and takes the later value
    ServerDataMemberProbes() = 0;
    std::shared_ptr<ServerDataTree> tree = ParseServerDataJSON(text);
    ASSERT_NE(tree, nullptr);
    EXPECT_LT(ServerDataMemberProbes(), uint64_t(4 * count));
    // There are 50001 names in the text but 50000 members, since the repeated "m5" adds none.
    ASSERT_EQ(tree->size(), size_t(count));
    int expected = 0;
    for (auto it = tree->begin(); it != tree->end(); ++it, ++expected)
        if (it.key() != "m" + std::to_string(expected))
        {
            ADD_FAILURE() << "member " << expected << " is " << it.key();
            // Stops at the first misplaced member; one shift would otherwise report tens of
            // thousands of failures.
            break;
        }
    EXPECT_EQ((*tree)["m5"], "again");
    EXPECT_EQ((*tree)["m49999"], 49999);

    // The same members in the reverse order are equal as dictionaries.
    ServerDataTree reversed = ServerDataTree::object();
    for (int i = count - 1; i >= 0; --i)
        reversed["m" + std::to_string(i)] = (*tree)["m" + std::to_string(i)];
    // Zeroed after the reversed copy is built, so that the lookups of the building loop do not
    // count against the comparison.
    ServerDataMemberProbes() = 0;
    EXPECT_TRUE(ServerDataTreesEqual(*tree, reversed));
    EXPECT_LT(ServerDataMemberProbes(), uint64_t(4 * count));
    // The value was 7. One differing member among 50000 must be enough to make the trees unequal.
    reversed["m7"] = 8;
    EXPECT_FALSE(ServerDataTreesEqual(*tree, reversed));
}

// Lookups stay right as an object grows past the size where it is indexed,
// loses members and gains them again.
TEST(ServerDataTree, MembersAreFoundAcrossInsertionsAndRemovals)
{
    ServerDataTree tree = ServerDataTree::object();
    std::vector<std::string> names;
    // Compares the tree with names, a plain list kept in step by hand, for size, order and lookup.
    // The ASSERT leaves just this lambda, so the test goes on to its later steps after a failed
    // size check.
    auto check = [&](const char* when)
    {
        SCOPED_TRACE(when);
        ASSERT_EQ(tree.size(), names.size());
        size_t at = 0;
        for (auto it = tree.begin(); it != tree.end(); ++it, ++at)
            EXPECT_EQ(it.key(), names[at]);
        for (const std::string& name : names)
            EXPECT_TRUE(tree.contains(name)) << name;
        EXPECT_FALSE(tree.contains("absent"));
        EXPECT_EQ(tree.find("absent"), tree.end());
    };
    for (int i = 0; i < 40; ++i)
    {
        names.push_back("k" + std::to_string(i));
        tree[names.back()] = i;
        // Checks at 11 members and again at 40, so that a small and a grown object are both looked
        // at.
        if (i == 10 || i == 39)
            check("growing");
    }
    tree["k3"] = "kept in place";
    check("overwritten");
    EXPECT_EQ(tree.erase("k0"), 1u);
    // erase by name answers how many members it removed, so a second removal of the same name
    // gives 0 and changes nothing.
    EXPECT_EQ(tree.erase("k0"), 0u);
    names.erase(names.begin());
    tree.erase(tree.find("k20"));
    names.erase(std::find(names.begin(), names.end(), "k20"));
    check("after removals");
    tree["k0"] = 0;
    names.push_back("k0");
    check("a removed name comes back at the end");
    // Leaves k30 to k39 and the re-added k0, 11 members in all. k20 is skipped because it is
    // already gone and std::find would return end(), which erase must not be given.
    for (int i = 1; i < 30; ++i)
        if (i != 20)
        {
            tree.erase("k" + std::to_string(i));
            names.erase(std::find(names.begin(), names.end(), "k" + std::to_string(i)));
        }
    check("shrunk below the indexed size");
    // The copy must have its own members and its own way of finding them: adding to it leaves the
    // original untouched, and clearing the original later leaves it whole.
    ServerDataTree copy = tree;
    copy["extra"] = true;
    EXPECT_TRUE(copy.contains("k35"));
    EXPECT_FALSE(tree.contains("extra"));
    tree.clear();
    names.clear();
    check("cleared");
    tree.update(copy);
    EXPECT_EQ(tree, copy);
    // The dumps are compared as well because text also shows the member order, which update has to
    // carry over into the emptied tree.
    EXPECT_EQ(tree.dump(), copy.dump());
}

// A server's numbers become values of the same kind and size. An unsigned number past the signed
// 64-bit range becomes a double (it had wrapped to a negative integer).
TEST(ServerDataTree, NumbersBecomeValuesOfTheirSize)
{
    struct Case
    {
        const char* text;
        QVValue::Type type;
        // What IntegerValue gives, also for doubles: a fraction is cut, so 2.5 gives 2, and a
        // value past the range stops at INT64_MAX.
        int64_t integer;
        double real;
    };
    // The rows sit on both sides of the limit: 9223372036854775807 is still an integer, and one
    // more becomes a double.
    const Case cases[] = {
        {"-5", QVValue::kInteger, -5, -5},
        {"9223372036854775807", QVValue::kInteger, INT64_MAX, 9223372036854775807.0},
        {"-9223372036854775808", QVValue::kInteger, INT64_MIN, -9223372036854775808.0},
        {"9223372036854775808", QVValue::kDouble, INT64_MAX, 9223372036854775808.0},
        {"18446744073709551615", QVValue::kDouble, INT64_MAX, 18446744073709551615.0},
        {"2.5", QVValue::kDouble, 2, 2.5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const QVValue value = QVValueFromServerDataTree(ServerDataTree::parse(c.text));
        EXPECT_EQ(value.GetType(), c.type);
        EXPECT_EQ(value.DoubleValue(), c.real);
        EXPECT_EQ(value.IntegerValue(), c.integer);
        // Nested, as a usage record or a form's values hold them.
        const QVValue nested =
            QVValueFromServerDataTree(ServerDataTree::parse(std::string("{\"n\":[") + c.text + "]}"));
        ASSERT_TRUE(nested.IsDictionary());
        const QVValue inner = nested.DictionaryValue()->Get("n");
        ASSERT_TRUE(inner.IsArray());
        EXPECT_EQ(inner.ArrayValue()->At(0).DoubleValue(), c.real);
    }
}

class ServerDataArchiveTest : public ServerDataTest
{
};

// An archive that reads partly is told apart from one that does not read: a single bad entry
// becomes an empty object of its class and the read succeeds, while a damaged file fails as a
// whole.
TEST_F(ServerDataArchiveTest, RoundTripAndDamagedFiles)
{
    const std::string path = Documents() + "/Archive";
    // The last two arguments add up to the fetch priority, 100 + 5, which is the 105 expected
    // after reading.
    auto page = std::make_shared<QVUIDescription>("https://h/p.cuid", 100, 5);
    page->_mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree{{"cache", "basedata"}});
    auto post = std::make_shared<QVNullPost>("https://h/n");
    ASSERT_TRUE(WriteServerDataArchive(path, SnapshotServerDataArray({page, post})));
    std::vector<ServerDataRef> read;
    ASSERT_TRUE(ReadServerDataArchive(path, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(ServerDataClassType(*read[0]), kServerDataUIDescription);
    EXPECT_EQ(read[0]->_url, "https://h/p.cuid");
    EXPECT_EQ(read[0]->_fetchPriority, 105);
    EXPECT_EQ(read[0]->_uiViewType, 1);
    EXPECT_TRUE(static_cast<QVUIDescription&>(*read[0]).isCacheControlInitial());
    EXPECT_EQ(ServerDataClassType(*read[1]), kServerDataNullPost);

    // An entry that does not read back is an empty object of its class.
    ArchivedServerData bad{kServerDataNullPost, "[]", {}};
    ASSERT_TRUE(WriteServerDataArchive(path, {bad}));
    // The vector still holds the two objects of the first read. A size of 1 afterwards shows that
    // reading replaces its contents and does not append.
    ASSERT_TRUE(ReadServerDataArchive(path, read));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(ServerDataClassType(*read[0]), kServerDataNullPost);
    EXPECT_TRUE(read[0]->_url.empty());

    for (const char* damaged : {"", "{", "[]", R"({"objects":[1]})", R"({"objects":[{"QVAbstractServerData":"x","QVAbstractServerData_image":"*"}]})"})
    {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before it is read.
        std::ofstream(path, std::ios::trunc) << damaged;
        // Puts something into the vector so that the empty check below proves a failed read clears
        // it.
        read.push_back(post);
        EXPECT_FALSE(ReadServerDataArchive(path, read)) << damaged;
        EXPECT_TRUE(read.empty());
    }
    EXPECT_FALSE(ReadServerDataArchive(Documents() + "/missing", read));
}
} // namespace
