/*
 * Drives the leaderboard, achievement, player, goods and store code against a service double and a
 * scripted store, then checks the requests sent, the values read back and the delegate calls. A
 * test installs the recorder as delegate, starts an operation, pumps with RunUntil until the
 * recorder or the request list shows the result, and asserts on both. Time is moved by assigning
 * to Now(), so waits of many minutes are checked without sleeping. The services are shared
 * instances holding a pointer to the recorder. The store tests extend the same fixture and begin
 * once the product list has arrived.
 */
#include "AmbrelSDK/GameServices/Leaderboards.h"
#include "AmbrelSDK/GameServices/Player.h"
#include "AmbrelSDK/GameServices/Tests/GameServicesTestSupport.h"
#include "AmbrelSDK/GameServices/VirtualGoods.h"
#include "AmbrelSDK/Core/QVURL.h"
#include "Platform/IconBadge.h"
#include "Platform/URLConnection.h"

namespace
{
// One object serves as delegate for all the services, so a test can also see whether one answer
// reached several of them: a player document, for example, adds an entry to both player and goods.
// Entries are appended and never cleared, so tests wait for a total count, not for "one more".
struct Recorder : AmbrelLeaderboardDelegate,
                  AmbrelAchievementDelegate,
                  AmbrelPlayerDelegate,
                  AmbrelVirtualGoodsDelegate,
                  QVSKTransactionObserver
{
    std::vector<std::pair<std::string, int>> leaderboards;
    int achievements = 0;
    // One entry per callback in order of arrival, so back() is the outcome of the latest update
    // and size() tells how many have finished.
    std::vector<bool> player, goods;
    std::vector<std::string> transactions;
    void AmbrelLeaderboardUpdated(const std::string& id, int type) override
    {
        leaderboards.emplace_back(id, type);
    }
    void AmbrelAchievementsUpdated() override { ++achievements; }
    void AmbrelPlayerInfoUpdatedWithSuccess(bool success) override { player.push_back(success); }
    void AmbrelVirtualGoodsInfoUpdatedWithSuccess(bool success) override { goods.push_back(success); }
    void transactionFinishedWithError(const std::optional<std::string>& error, bool cancelled,
                                      const std::string& productId,
                                      const std::optional<std::string>& receipt) override
    {
        // Flattens a callback into one comparable string: a cancelled purchase of gems becomes
        // "gems error cancelled", a good one of coins becomes "coins ok " followed by the receipt.
        // The receipt is appended as received, which for the transaction handler means Base64.
        transactions.push_back(productId + (error ? " error" : " ok") + (cancelled ? " cancelled" : "") +
                               (receipt ? " " + *receipt : ""));
    }
};

class ServicesTest : public GameServicesTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the double is switched on; derived fixtures keep the
        // same order by calling this SetUp first.
        GameServicesTest::SetUp();
        UseServiceDouble();
    }
    // Belongs to the fixture, so each test starts with empty records and a zero achievement count.
    Recorder m_Recorder;
};

TEST_F(ServicesTest, LeaderboardDownloadsTheirListsAndRefreshAfterHalfAnHour)
{
    AmbrelLeaderboards& boards = AmbrelLeaderboards::sharedInstance();
    boards.delegate = &m_Recorder;
    // 15 has its four lowest bits set, and the expected URL below carries four list parameters
    // (top, frds, rand, curUser); the answer then holds four entries.
    boards.categoriesToGet = 15;
    boards.downloadLeaderboardDataForID("lb1", 0, false);
    ASSERT_TRUE(RunUntil([&] { return m_Recorder.leaderboards.size() == 1; }));
    EXPECT_EQ(m_Recorder.leaderboards[0], std::make_pair(std::string("lb1"), 0));
    const std::vector<DoubleRequest> first = RequestsTo("leaderboard_data");
    ASSERT_EQ(first.size(), 1u);
    // The whole target is compared, so the order of the parameters is part of the check. The
    // signature is computed from the plain leaderboard id.
    EXPECT_EQ(first[0].target,
              "/leaderboard_data?gameConfigID=lb1&sig=" + DoubleSignature(Secrets(), "lb1") +
                  "&type=global&top=1&frds=1&rand=1&curUser=1");
    EXPECT_EQ(boards.dataForLeaderboardID("lb1", 0).DictionaryValue()->Count(), 4u);

    // Forced refreshes: not within 1800 s of the last download, after that yes.
    const size_t before = RequestsTo("leaderboard_data").size();
    // The limit is exclusive: exactly 1800 s after the download even the forced call sends
    // nothing, and one second more (1801 s) lets it through.
    Now() += 1800;
    boards.downloadLeaderboardDataForID("lb1", 0, true);
    boards.downloadLeaderboardDataForID("lb1", 0, false);
    // A condition that is never true makes RunUntil pump for the full 0.1 s, which gives an
    // unwanted request time to show up before the count is compared.
    RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(RequestsTo("leaderboard_data").size(), before);
    Now() += 1;
    boards.downloadLeaderboardDataForID("lb1", 0, true);
    ASSERT_TRUE(RunUntil([&] { return m_Recorder.leaderboards.size() == 2; }));
    EXPECT_EQ(RequestsTo("leaderboard_data").size(), before + 1);

    // A list accessor asks for its own list under its own URL.
    EXPECT_TRUE(boards.top20EntriesForLeaderboardID("lb1").IsNull());
    // The accessor returned null but started a download of its own; its answer is the third
    // leaderboard callback, after the first download and the forced refresh.
    ASSERT_TRUE(RunUntil([&] { return m_Recorder.leaderboards.size() == 3; }));
    const QVValue top = boards.top20EntriesForLeaderboardID("lb1");
    ASSERT_TRUE(top.IsArray());
    // Positions count from 1 while the array counts from 0, so the entry at index 1 has position
    // 2.
    EXPECT_EQ(AmbrelLeaderboards::positionForLeaderboardEntry(top.ArrayValue()->At(1)), 2);
    EXPECT_EQ(AmbrelLeaderboards::scoreForLeaderboardEntry(top.ArrayValue()->At(0)), 1500.0);
    const std::string last = RequestsTo("leaderboard_data").back().target;
    // Cuts the target at its last '&'. Since "&top=1" is the final parameter, no other list was
    // asked for, although categoriesToGet is still 15.
    EXPECT_EQ(last.substr(last.rfind('&')), "&top=1");
    EXPECT_EQ(boards.categoriesToGet, 15);

    // A type without a name downloads nothing.
    boards.downloadLeaderboardDataForID("lb1", 11, false);
    EXPECT_EQ(CountLines("Ambrel Error: cannot download leaderboard lb1 of type 11"), 1);
    EXPECT_EQ(m_Endpoints->Rejected(), 0);
}

// An answer that leaves nothing to read (it cannot be decoded, holds no data,
// or the server fails) is not asked for again at every query of the list: the
// next query waits 10 s, twice as long after each further such answer, up to
// the refresh time. The player's own refresh (forced) asks at once, but not
// while a request for the board is out.
TEST_F(ServicesTest, LeaderboardAnswersWithoutDataAreNotAskedForAgainAtEveryQuery)
{
    struct Case
    {
        const char* id;
        int status;
        const char* body;
        size_t requests; // a failing answer is tried twice by the fetch manager
    } cases[] = {
        {"garbled", 200, "{not json", 1},
        {"array", 200, "[1,2]", 1},
        {"nodata", 200, R"({"meta":{"type":"leaderboard"}})", 1},
        {"failing", 500, "{}", 2},
    };
    // Overrides the double's answers for the four ids in the table. Returning false leaves a
    // request to the double's normal handling, which is what lets "lb1" succeed at the end of the
    // test.
    m_Double->Respond(
        [&](const DoubleRequest& request, DoubleAnswer& answer)
        {
            // The '&' after the id makes the match exact, so an id that merely begins like another
            // is not mistaken for it.
            for (const Case& c : cases)
                if (request.target.find("gameConfigID=" + std::string(c.id) + "&") != std::string::npos)
                {
                    // Starts from a fresh answer so that nothing prepared for the request earlier
                    // is left beside the status and body set here.
                    answer = DoubleAnswer();
                    answer.status = c.status;
                    answer.body = c.body;
                    return true;
                }
            return false;
        });
    // Seconds since the last answer, whether the query is the player's
    // refresh, and whether the service is asked: each answer again leaves
    // nothing to read.
    struct Step
    {
        double after;
        bool forced;
        bool asks;
    };
    const double limit = kAmbrelLeaderboardRefreshSeconds;
    // Each step that asks produces another empty answer and doubles the wait. Answers one to four
    // give 10, 20, 40 and 80 s; the fifth gives 160, and the four forced refreshes after it give
    // 320, 640, 1280 and then the limit instead of 2560. The last pair repeats the limit to show
    // that the wait no longer grows.
    const Step steps[] = {
        {9, false, false},         {10, false, true}, // 10 s after the first answer
        {19, false, false},        {20, false, true}, // then 20 s
        {0, true, true},                              // the player's refresh does not wait
        {79, false, false},        {80, false, true}, // 80 s after the fourth
        // Waits of 320, 640, 1280, then no more than the refresh time.
        {0, true, true},           {0, true, true},   {0, true, true},   {0, true, true},
        {limit - 1, false, false}, {limit, false, true},
        {limit - 1, false, false}, {limit, false, true},
    };
    AmbrelLeaderboards& boards = AmbrelLeaderboards::sharedInstance();
    boards.delegate = &m_Recorder;
    boards.categoriesToGet = 15;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        // The queue is searched by full URL, whereas sent requests are counted by the path prefix
        // below, so both must be derived from the same id and type.
        const std::string url = *boards.urlForLeaderboardID(c.id, 0);
        const std::string path = std::string("leaderboard_data?gameConfigID=") + c.id + "&";
        // Tells whether a request for this board is out at this moment. Looking at the queue shows
        // the decision right after the call, before the double has seen anything.
        auto downloading = [&]
        {
            for (const ServerDataRef& queued : QVFetchManager::sharedInstance().fetchQueue())
                if (queued->_url == url && queued->_networkOpInProgress)
                    return true;
            return false;
        };
        // Running total of requests expected for this id. An ask adds c.requests, so the failing
        // board goes 2, 4, 6 while the others go 1, 2, 3.
        size_t asked = c.requests;
        // Both halves are needed: the count alone is reached while the last answer is still on its
        // way, and an idle queue alone also occurs before the retry of a failing answer. A surplus
        // request makes the count unequal for good, so the wait times out and the test fails.
        auto settled = [&] { return RequestsTo(path).size() == asked && !downloading(); };
        EXPECT_TRUE(boards.dataForLeaderboardID(c.id, 0, false).IsNull());
        ASSERT_TRUE(RunUntil(settled, 60));
        // The bridge asks again at every poll: nothing starts.
        for (int poll = 0; poll < 10; ++poll)
        {
            EXPECT_TRUE(boards.dataForLeaderboardID(c.id, 0, false).IsNull());
            boards.downloadLeaderboardDataForID(c.id, 0, false);
        }
        EXPECT_FALSE(downloading());
        // The waits are measured from the moment the answer was handled, not from when it was
        // asked for.
        double answered = Now();
        for (size_t i = 0; i < std::size(steps); ++i)
        {
            SCOPED_TRACE("step " + std::to_string(i));
            // Set relative to the last answer, not added to the current time, so the steps at 9 s
            // and 10 s both refer to the same answer. A step that does not ask leaves answered as
            // it is.
            Now() = answered + steps[i].after;
            boards.downloadLeaderboardDataForID(c.id, 0, steps[i].forced);
            EXPECT_EQ(downloading(), steps[i].asks);
            if (steps[i].asks)
            {
                // A second refresh while the request is out asks nothing more.
                boards.downloadLeaderboardDataForID(c.id, 0, true);
                // Raised by one ask although two calls were made; if the second call had sent
                // anything, settled could not become true.
                asked += c.requests;
                answered = Now();
            }
            // Also run after steps that ask nothing, where it confirms that the count has not
            // moved.
            ASSERT_TRUE(RunUntil(settled, 60)) << RequestsTo(path).size() << " requests, " << asked << " expected";
        }
    }
    // A leaderboard whose answer is good is not held back by the others.
    boards.downloadLeaderboardDataForID("lb1", 0, false);
    // The waits are kept per board: four boards have reached the longest wait by now, yet this one
    // is asked at once.
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("leaderboard_data?gameConfigID=lb1&").size() == 1; }, 60));
}

// A leaderboard id outside ASCII, with the characters that split a query, is
// signed as the service checks it and reaches it as written.
TEST_F(ServicesTest, LeaderboardIdsOutsideAsciiAreSignedAsTheServiceChecks)
{
    AmbrelLeaderboards& boards = AmbrelLeaderboards::sharedInstance();
    boards.delegate = &m_Recorder;
    boards.categoriesToGet = 1;
    // Unescaped, '&' would end the id's parameter, '=' would look like a separator and '+' can be
    // read as a space. The umlaut and cedilla take two bytes each in UTF-8, which is where signing
    // by character and signing by byte would differ.
    const std::string id = "Äpfel+Birnen&Ço=1";
    boards.downloadLeaderboardDataForID(id, 0, false);
    ASSERT_TRUE(RunUntil([&] { return m_Recorder.leaderboards.size() == 1; }));
    EXPECT_EQ(m_Recorder.leaderboards[0].first, id);
    // The double counts requests it refuses, so zero means that the signature matched the id as it
    // decoded it.
    EXPECT_EQ(m_Endpoints->Rejected(), 0);
    EXPECT_TRUE(boards.dataForLeaderboardID(id, 0).DictionaryValue()->Get("top20").IsArray());
}

// The test entry walks the cookies a request to the SDK base URL would carry:
// the service's session cookie (hidden from scripts) among them.
TEST_F(ServicesTest, SessionCookiesOfTheBaseUrlAreWalkedSilently)
{
    ClearURLCookies();
    // Taken from the configured base URL, so the cookies match wherever the double is listening.
    const std::string host = QVURLParts::Parse(GetQVSettings().GetBaseURL()).host;
    // Tab-separated cookie file lines: domain, whether subdomains match, path, whether secure
    // only, expiry in Unix seconds (0 for a session cookie), name, value. Each rejected line
    // differs from an accepted one in the single property that should exclude it.
    const std::string lines[] = {
        host + "\tFALSE\t/\tFALSE\t0\tplain\tp",                // walked
        "." + host + "\tTRUE\t/\tFALSE\t4102444800\twide\tw",    // walked: a domain cookie that lasts
        host + "\tFALSE\t/\tFALSE\t1\told\to",                  // expired
        host + "\tFALSE\t/\tTRUE\t0\tsecure\ts",                // for secure requests only (the base is plain HTTP)
        "other." + host + "\tFALSE\t/\tFALSE\t0\tsub\tx",       // another host
        "example.org\tTRUE\t/\tFALSE\t0\tforeign\tf",
        host + "\tFALSE\t/elsewhere\tFALSE\t0\tpath\tq",       // another path
    };
    // The inner scope closes the stream, and so flushes it, before the file is loaded.
    const std::string file = PathOf("cookies.txt");
    {
        std::ofstream out(file);
        for (const std::string& line : lines)
            out << line << "\n";
    }
    SetURLCookieFile(file);
    SetURLCookieFile(std::string());
    AmbrelLeaderboards& boards = AmbrelLeaderboards::sharedInstance();
    boards.delegate = &m_Recorder;
    boards.downloadLeaderboardDataForID("lb1", 0, false);
    // The download is needed for its answer, which sets the service's own session cookie; the file
    // contains no cookie of that name.
    ASSERT_TRUE(RunUntil([&] { return m_Recorder.leaderboards.size() == 1; }));

    // Counted after the download, which may log, so that the comparison below covers the walk
    // alone.
    const size_t logged = AmbrelLogLines().size();
    std::vector<std::string> names;
    for (const std::string& cookie : QVPrivateSession::SharedInstance()->TEST_ambrelPrintSessionCookies())
    {
        // The value follows the last tab and the name lies between the last two. Searching from
        // value - 1 skips the tab already found: a line ending in "\tplain\tp" gives "plain".
        const size_t value = cookie.rfind('\t');
        const size_t name = cookie.rfind('\t', value - 1);
        names.push_back(cookie.substr(name + 1, value - name - 1));
    }
    // Sorted because the order in which cookies are walked is not part of the check.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"plain", "session", "wide"}));
    EXPECT_EQ(AmbrelLogLines().size(), logged);
    ClearURLCookies();
}

TEST_F(ServicesTest, LeaderboardNamesAndEntries)
{
    // Names are matched with their case: "global" is type 0 but "Global" is unknown and gives -1.
    struct Case
    {
        const char* name;
        int type;
    } cases[] = {{"global", 0}, {"lasthour", 10}, {"Global", -1}, {"", -1}, {"thisweek", 5}};
    for (const Case& c : cases)
        EXPECT_EQ(AmbrelLeaderboards::leaderboardTypeFromString(c.name), c.type) << c.name;
    EXPECT_FALSE(AmbrelLeaderboards::stringForLeaderboardType(11).has_value());
    QVValue entry = QVValue::NewDictionary();
    entry.DictionaryValue()->Set("position", QVValue::Integer(3));
    entry.DictionaryValue()->Set("percentile", QVValue::Integer(50));
    // An entry built with these integer values reads as having no position, the same -1 that a
    // null entry gives. A missing percentile is null, while a null entry's score is 0.0 and so
    // looks like a real score of zero.
    EXPECT_EQ(AmbrelLeaderboards::positionForLeaderboardEntry(entry), -1);
    EXPECT_TRUE(AmbrelLeaderboards::percentileRankForLeaderboardEntry(entry).IsNull());
    EXPECT_EQ(AmbrelLeaderboards::positionForLeaderboardEntry(QVValue()), -1);
    EXPECT_EQ(AmbrelLeaderboards::scoreForLeaderboardEntry(QVValue()), 0.0);
}

TEST_F(ServicesTest, AchievementsDownloadOnce)
{
    m_Endpoints->SetAchievements({{"achievements", {"a1", "a2"}}});
    // Created before the observers are counted, so that whatever the fetch manager registers
    // belongs to the baseline and is not blamed on the achievements.
    QVFetchManager::sharedInstance();
    const int observers = GetNotificationObserverCount();
    AmbrelAchievements& achievements = AmbrelAchievements::sharedInstance();
    achievements.delegate = &m_Recorder;
    // The first call starts the download and the second finds it running: both return null, and
    // the request count below stays at one.
    EXPECT_TRUE(achievements.getAchievementsUnlocked().IsNull());
    EXPECT_TRUE(achievements.getAchievementsUnlocked().IsNull());
    ASSERT_TRUE(RunUntil([&] { return m_Recorder.achievements == 1; }));
    const QVValue unlocked = achievements.getAchievementsUnlocked();
    ASSERT_TRUE(unlocked.IsArray());
    EXPECT_EQ(unlocked.ArrayValue()->Count(), 2u);
    EXPECT_EQ(RequestsTo("achievement_data").size(), 1u);
    EXPECT_EQ(m_Endpoints->Rejected(), 0);
    // Released, it leaves no registration behind.
    AmbrelAchievements::releaseSharedInstance();
    EXPECT_EQ(GetNotificationObserverCount(), observers);
}

TEST_F(ServicesTest, PlayerDocument)
{
    // The values probe the conversions: the id "12x" is read as "12", the badge reaches the
    // application icon, and an empty gifts array is reported as null.
    m_Endpoints->SetPlayer(
        {{"ambreluser", "Ann"}, {"ambrelplayerid", "12x"}, {"badge", 3}, {"gifts", nlohmann::json::array()}});
    AmbrelPlayer& player = AmbrelPlayer::sharedInstance();
    // The goods object has to exist with its delegate before the answer arrives, since it is told
    // of the same player update.
    AmbrelVirtualGoods::sharedInstance().delegate = &m_Recorder;
    player.delegate = &m_Recorder;
    EXPECT_EQ(player.numberOfAmbrelFriends(), 0u); // before any data; starts the download
    player.startUpdating();
    // Third call that wants the document while one request is out; all three share it.
    player.updatePlayerInfo();
    EXPECT_EQ(player.updateState(), kPlayerUpdateInFlight);
    ASSERT_TRUE(RunUntil([&] { return !m_Recorder.player.empty(); }));
    EXPECT_EQ(RequestsTo("user_info").size(), 1u);
    EXPECT_EQ(m_Recorder.player, std::vector<bool>{true});
    EXPECT_EQ(m_Recorder.goods, std::vector<bool>{true});
    EXPECT_TRUE(player.playerInfoIsUpToDate());
    // Before any data the count was 0; with a document that gives no count it is 4294967295, which
    // is -1 in an unsigned 32-bit integer. Callers have to treat both as "not known".
    EXPECT_EQ(player.numberOfAmbrelFriends(), 4294967295u);
    EXPECT_EQ(player.ambrelPlayerId(), std::optional<std::string>("12"));
    EXPECT_EQ(player.alias(), std::optional<std::string>("Ann"));
    EXPECT_TRUE(player.gifts().IsNull());
    EXPECT_EQ(GetApplicationIconBadgeNumber(), 3);

    // Posted goods come back in the answer; with setting 7 the badge is left alone.
    SetApplicationIconBadgeNumber(0);
    QVPrivateSession::SharedInstance()->ActivateAmbrelSetting(kAmbrelSettingLeaveBadge, "YES");
    QVValue goods = QVValue::NewDictionary();
    goods.DictionaryValue()->Set("sword", QVValue::Integer(2));
    AmbrelVirtualGoods::sharedInstance().postGoods(goods);
    ASSERT_TRUE(RunUntil([&] { return m_Recorder.player.size() == 2; }));
    EXPECT_EQ(RequestsTo("user_info").back().method, "POST");
    EXPECT_EQ(AmbrelVirtualGoods::sharedInstance().goods().DictionaryValue()->Get("sword"),
              QVValue::Integer(2));
    EXPECT_EQ(GetApplicationIconBadgeNumber(), 0);

    // An answer that is not a player document is a failure: the old data stays, the state leaves "in flight".
    m_Endpoints->SetPlayerType("uidesc");
    player.updatePlayerInfo();
    ASSERT_TRUE(RunUntil([&] { return m_Recorder.player.size() == 3; }));
    EXPECT_EQ(m_Recorder.player.back(), false);
    EXPECT_EQ(m_Recorder.goods.back(), false);
    EXPECT_EQ(player.updateState(), kPlayerUpdateFailedOldData);
    EXPECT_EQ(player.alias(), std::optional<std::string>("Ann"));
    EXPECT_EQ(m_Endpoints->Rejected(), 0);
}

class StoreTest : public ServicesTest
{
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        // Script of the fake store: products as id, title, description, price and locale, one id
        // that the store does not know, and a payment for gems that fails with code 2, which the
        // handler reports as cancelled.
        UseStore("product=coins|Coins|A bag of coins|0.99|de_DE\nproduct=gems|Gems|Gems|1.99|en_US\n"
                 "invalid=nothing\noutcome=gems failed 2\n");
        QVValue ids = QVValue::NewArray();
        for (const char* id : {"coins", "gems", "nothing"})
            ids.ArrayValue()->Append(id);
        // Activating the setting with the list of ids starts the product request. The unknown id
        // is included so that the invalid list is not empty.
        QVPrivateSession::SharedInstance()->ActivateAmbrelSetting(AmbrelSettingEnableVirtualGoods, ids);
        ASSERT_TRUE(RunUntil([] { return QVSKProductInfo::sharedInstance().productInfoIsUpToDate(); }));
        // Creates the handler, which registers with the store. Transactions reported after this
        // line reach the recorder.
        QVSKTransactionHandler::sharedInstance().delegate = &m_Recorder;
    }
    // Builds a purchase as the store would report it. The receipt text is copied byte for byte, so
    // "first" becomes five bytes that are later sent as Base64.
    static StoreTransaction Purchased(const std::string& product, const std::string& receipt)
    {
        StoreTransaction t;
        t.state = kStoreTransactionPurchased;
        t.productIdentifier = product;
        t.receipt.assign(receipt.begin(), receipt.end());
        return t;
    }
};

TEST_F(StoreTest, ProductsGiveTheirTextsAndPaymentsOneAtATime)
{
    QVDataStore* store = QVDataStore::SharedInstance();
    // The price text "0.99" is formatted for de_DE: decimal comma, no-break space, euro sign
    // behind. The gems, with en_US, get the dollar sign in front.
    EXPECT_EQ(store->TextForToken("coins_curr"), QVValue("0,99\u00a0\u20ac"));
    EXPECT_EQ(store->TextForToken("gems_curr"), QVValue("$1.99"));
    EXPECT_EQ(store->TextForToken("coins_title"), QVValue("Coins"));
    EXPECT_EQ(CountLines(">>> Invalid product identifiers in product request response from Apple!"), 1);
    QVSKTransactionHandler& handler = QVSKTransactionHandler::sharedInstance();
    ASSERT_TRUE(handler.canInitiateTransaction());
    handler.initiateTransactionWithId("gems");
    // The payment is pending from the moment of the call, before the store has answered.
    EXPECT_FALSE(handler.canInitiateTransaction());
    ASSERT_TRUE(RunUntil([&] { return !m_Recorder.transactions.empty(); }));
    EXPECT_EQ(m_Recorder.transactions, std::vector<std::string>{"gems error cancelled"});
    EXPECT_TRUE(handler.canInitiateTransaction());
    EXPECT_TRUE(StoreUnfinishedTransactions().empty()); // a failure is finished at once
    // Three bytes make four characters: "abc" gives "YWJj", and the single byte left over gives
    // "ZA" plus two padding signs.
    EXPECT_EQ(QVBase64({'a', 'b', 'c', 'd'}), "YWJjZA==");
}

TEST_F(StoreTest, UnattendedReceiptsAreFinishedOnlyOnceTheServiceHasThem)
{
    // Both arrive in one batch. "first" is not the last entry and is posted without the delegate;
    // "second" is the last, goes to the recorder and stays unfinished because no page was posted
    // for it.
    StoreReportTransactions({Purchased("coins", "first"), Purchased("coins", "second")});
    ASSERT_TRUE(RunUntil(
        [&] { return m_Endpoints->Receipts().size() == 1 && StoreUnfinishedTransactions().size() == 1; }));
    EXPECT_EQ(m_Endpoints->Receipts(), std::vector<std::string>{QVBase64({'f', 'i', 'r', 's', 't'})});
    EXPECT_EQ(m_Recorder.transactions,
              std::vector<std::string>{"coins ok " + QVBase64({'s', 'e', 'c', 'o', 'n', 'd'})});

    // The observer's purchase stays open; at the next launch (no observer yet) it is posted unattended.
    m_Endpoints->SetReceiptStatus(500);
    StoreReportTransactions({Purchased("coins", "third"), Purchased("coins", "fourth")});
    // Not asserted here; the exact count is checked after a further 0.3 s in which a repeated post
    // would appear.
    RunUntil([&] { return RequestsTo("buy_virtual_currency.cuid").size() >= 2; });
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(RequestsTo("buy_virtual_currency.cuid").size(), 2u); // the refused one is not tried again
    // "second" and "fourth" were left to the delegate and "third" was refused, so three purchases
    // are open.
    EXPECT_EQ(StoreUnfinishedTransactions().size(), 3u);

    m_Endpoints->SetReceiptStatus(200);
    // The old handler leaves the store before the reload, and the new one has no delegate. Even
    // the last transaction of the batch is therefore posted by the handler itself, and all three
    // open ones get finished.
    QVSKTransactionHandler::releaseSharedInstance();
    ReloadStore();
    QVSKTransactionHandler::sharedInstance();
    ASSERT_TRUE(RunUntil([] { return StoreUnfinishedTransactions().empty(); }));
    std::vector<std::string> receipts = m_Endpoints->Receipts();
    // Both lists are sorted because the order of posting is not promised, and sorting the Base64
    // texts need not keep the order of the plain ones.
    std::sort(receipts.begin(), receipts.end());
    std::vector<std::string> expected;
    for (const char* text : {"first", "second", "third", "fourth"})
        expected.push_back(QVBase64(std::vector<uint8_t>(text, text + strlen(text))));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(receipts, expected);
}
} // namespace
