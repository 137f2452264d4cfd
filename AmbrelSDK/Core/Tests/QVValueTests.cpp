/*
 * Pins down how QVValue behaves as JSON text, as a converted number or string, as a shared
 * container and as an archive on disk. The JSON tests go through two helpers that report a failed
 * parse or write and then carry on. The archive tests write real files in a temporary folder and
 * check the result code, the value handed back and what is left on disk. Several start the output
 * value as a non-null number, so that a failed read can be seen to reset it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVKeyedArchive.h"
#include "AmbrelSDK/Core/QVValue.h"
#include "Tests/Support/TempFolder.h"

namespace
{
// Uses EXPECT and not ASSERT, because a fatal gtest assertion returns void and cannot stand in a
// function that returns a value. After a failure the test goes on with whatever the parser left.
QVValue Parse(const std::string& text)
{
    QVValue value;
    std::string error;
    EXPECT_TRUE(QVJSONParse(text, value, &error)) << text << ": " << error;
    return value;
}

std::string Json(const QVValue& value)
{
    std::string text;
    EXPECT_TRUE(QVJSONWrite(value, text));
    return text;
}
} // namespace

TEST(QVValueTests, JSONKeepsKindsAndKeyOrder)
{
    const QVValue value = Parse(R"({"z":1,"a":1.5,"m":true,"s":"x\u00e9\n","n":null,"l":[2,3.0,false]})");
    const QVDictionary& object = *value.DictionaryValue();
    EXPECT_EQ(object.Keys(), (std::vector<std::string>{"z", "a", "m", "s", "n", "l"}));
    EXPECT_EQ(object.Get("z").GetType(), QVValue::kInteger);
    EXPECT_EQ(object.Get("a").GetType(), QVValue::kDouble);
    EXPECT_EQ(object.Get("m").GetType(), QVValue::kBoolean);
    // 3.0 has no fraction but was written with a point, so it stays a double and is written back
    // as 3.0, not 3.
    EXPECT_EQ(object.Get("l").ArrayValue()->At(1).GetType(), QVValue::kDouble);
    // Written back in the same order, with each kind of number as it was.
    EXPECT_EQ(Json(value), "{\"z\":1,\"a\":1.5,\"m\":true,\"s\":\"x\xc3\xa9\\n\",\"n\":null,\"l\":[2,3.0,false]}");
    EXPECT_EQ(Parse(Json(value)), value);
}

TEST(QVValueTests, JSONRefusesWhatIsNotJSONOrTooDeep)
{
    // The two bracket strings mark the nesting limit from both sides: 64 arrays inside each other
    // parse, 65 do not.
    const struct
    {
        std::string text;
        bool parses;
    } cases[] = {
        {"", false},
        {"[]", true},
        {"[1,]", false},
        {"{\"a\":}", false},
        {"\"\xff\"", false}, // not UTF-8
        {std::string(64, '[') + std::string(64, ']'), true},
        {std::string(65, '[') + std::string(65, ']'), false},
        {"[1] x", false},
    };
    for (const auto& c : cases)
    {
        // Starts as 7 so that the null check below proves a failed parse clears the output and
        // does not just leave it alone.
        QVValue value = QVValue::Integer(7);
        EXPECT_EQ(QVJSONParse(c.text, value), c.parses) << c.text.substr(0, 20);
        if (!c.parses)
            EXPECT_TRUE(value.IsNull());
    }
    std::string text;
    // JSON has no form for a date or for NaN, so the writer must fail and not put something else
    // in their place.
    EXPECT_FALSE(QVJSONWrite(QVValue::Date(5.0), text));
    EXPECT_FALSE(QVJSONWrite(QVValue::Double(NAN), text));
}

TEST(QVValueTests, ConversionsFollowThePlatformsNumbersAndStrings)
{
    // Each row gives one value and its three conversions, which need not agree. "True" is 0 as a
    // number yet true as a boolean. "  -12abc" skips the leading spaces and stops at the first
    // letter, giving -12. "99999999999" saturates as an int at 2147483647 while the double keeps
    // the full number.
    const struct
    {
        QVValue value;
        int intValue;
        double doubleValue;
        bool boolValue;
    } cases[] = {
        {QVValue("True"), 0, 0.0, true},        {QVValue("False"), 0, 0.0, false},
        {QVValue("  -12abc"), -12, -12.0, true}, {QVValue("007"), 7, 7.0, true},
        {QVValue("3.75"), 3, 3.75, true},       {QVValue("yes"), 0, 0.0, true}, {QVValue(" -0x"), 0, 0.0, false},
        {QVValue::Double(-2.9), -2, -2.9, true}, {QVValue::Boolean(true), 1, 1.0, true},
        {QVValue("99999999999"), 2147483647, 99999999999.0, true},
        {QVValue(), 0, 0.0, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.value.IntValue(), c.intValue) << c.value.Description();
        EXPECT_DOUBLE_EQ(c.value.DoubleValue(), c.doubleValue) << c.value.Description();
        EXPECT_EQ(c.value.BoolValue(), c.boolValue) << c.value.Description();
    }
}

TEST(QVValueTests, ContainersAreSharedAndDeepCopiesAreNot)
{
    QVValue dictionary = QVValue::NewDictionary();
    // Copying a QVValue copies a handle to the same dictionary, so a key set through alias shows
    // up in the original.
    QVValue alias = dictionary;
    alias.DictionaryValue()->Set("k", QVValue::Integer(1));
    EXPECT_EQ(dictionary.DictionaryValue()->Get("k"), QVValue::Integer(1));
    // Taken while k is 1. The later change to 2 must not reach it.
    const QVValue copy = dictionary.DeepCopy();
    dictionary.DictionaryValue()->Set("k", QVValue::Integer(2));
    EXPECT_EQ(copy.DictionaryValue()->Get("k"), QVValue::Integer(1));
    // Setting an existing key keeps its place; removing closes the gap.
    dictionary.DictionaryValue()->Set("a", "x");
    dictionary.DictionaryValue()->Set("k", "y");
    dictionary.DictionaryValue()->Remove("k");
    dictionary.DictionaryValue()->Set("b", "z");
    EXPECT_EQ(dictionary.DictionaryValue()->Keys(), (std::vector<std::string>{"a", "b"}));
    // Removing k moved the later entries forward, so lookup by key has to follow the new
    // positions, not just the key list.
    EXPECT_EQ(dictionary.DictionaryValue()->Get("b"), QVValue("z"));
}

class QVKeyedArchiveTests : public TempFolderTest
{
};

TEST_F(QVKeyedArchiveTests, EveryKindReadsBackExactly)
{
    QVValue root = QVValue::NewDictionary();
    QVDictionary& d = *root.DictionaryValue();
    // This is -(2^53 + 1), which a double cannot hold. If the archive passed integers through a
    // double, it would come back as -9007199254740992.
    d.Set("z-int", QVValue::Integer(-9007199254740993));
    // A whole-numbered double, to catch an encoder that would drop the point and read it back as
    // an integer.
    d.Set("double", QVValue::Double(2.0));
    d.Set("bool", QVValue::Boolean(false));
    d.Set("date", QVValue::Date(1300000000.25));
    d.Set("data", QVValue::Data({0, 255, 16}));
    d.Set("null", QVValue());
    d.Set("text", "a\"b");
    QVValue list = QVValue::NewArray();
    list.ArrayValue()->Append(QVValue::NewDictionary());
    list.ArrayValue()->Append(QVValue::Double(-0.1));
    d.Set("list", list);
    const std::string path = PathOf("Archive");
    ASSERT_TRUE(QVArchiveRootObjectToFile(root, path));
    QVValue read;
    ASSERT_EQ(QVUnarchiveRootObjectFromFile(path, read), kQVUnarchiveRead);
    EXPECT_EQ(read, root);
    EXPECT_EQ(read.DictionaryValue()->Keys(), d.Keys());
    // Kinds are compared on their own, so the test does not depend on how equality treats an
    // integer and a double of the same value.
    for (const auto& [key, value] : d.Entries())
        EXPECT_EQ(read.DictionaryValue()->Get(key).GetType(), value.GetType()) << key;
    // Encoding what was read gives the same bytes again, so repeated saves do not drift.
    EXPECT_EQ(QVEncodeArchive(read), QVEncodeArchive(root));
}

TEST_F(QVKeyedArchiveTests, DamagedFilesAreMovedAside)
{
    const std::string valid = QVEncodeArchive(QVValue("x"));
    // Covers empty, cut-off and wrongly shaped text, then a well-formed envelope with a root that
    // cannot be decoded, and one with version 2.
    const std::string cases[] = {"", "{", "[]", valid.substr(0, valid.size() - 1),
                                 R"({"archive":"QVKeyedArchive","version":1,"root":{"q":1}})",
                                 R"({"archive":"QVKeyedArchive","version":2,"root":1})"};
    for (const std::string& bytes : cases)
    {
        const std::string path = PathOf("Store");
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the read. From the second round on, a .corrupt file from the round before is
        // already there, and moving aside must still succeed.
        std::ofstream(path, std::ios::binary) << bytes;
        QVValue read = QVValue::Integer(1);
        std::string problem;
        EXPECT_EQ(QVUnarchiveRootObjectFromFile(path, read, &problem), kQVUnarchiveDamaged) << bytes;
        EXPECT_TRUE(read.IsNull());
        EXPECT_FALSE(problem.empty());
        EXPECT_FALSE(FileExists(path));
        EXPECT_TRUE(FileExists(path + ".corrupt"));
    }
    QVValue read;
    // A missing file has its own result, so a first launch can be told from lost data.
    EXPECT_EQ(QVUnarchiveRootObjectFromFile(PathOf("Missing"), read), kQVUnarchiveMissing);
}

// The rename aside was unchecked: a damaged file that stayed in place was
// answered as moved, and the data store said its bytes were kept beside.
TEST_F(QVKeyedArchiveTests, ADamagedFileThatCannotBeMovedAsideIsNotSaidToBe)
{
    const std::string path = PathOf("Store");
    // A folder with something in it takes the .corrupt name, and a file cannot be renamed over a
    // folder, so the move must fail.
    std::filesystem::create_directories(path + ".corrupt/kept");
    std::ofstream(path, std::ios::binary) << "{";
    QVValue read = QVValue::Integer(1);
    std::string problem;
    // The result is unreadable, not damaged, because the damaged result implies that the file has
    // left its place.
    EXPECT_EQ(QVUnarchiveRootObjectFromFile(path, read, &problem), kQVUnarchiveUnreadable);
    EXPECT_TRUE(read.IsNull());
    EXPECT_NE(problem.find("not moved aside (Is a directory)"), std::string::npos) << problem;
    EXPECT_TRUE(FileExists(path));
    EXPECT_TRUE(std::filesystem::is_directory(path + ".corrupt/kept"));
}
