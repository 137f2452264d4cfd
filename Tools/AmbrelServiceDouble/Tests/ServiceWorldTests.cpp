// The played world of the service stand-in: what the player posts is kept
// only when signed and once the state file holds it, survives a restart, and
// an unreadable state is moved aside. A request that cannot be taken is
// answered on its own; the world goes on answering.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Tests/Support/TempFolder.h"
#include "Tools/AmbrelServiceDouble/ServiceWorld.h"

namespace
{
const DoubleSigning kSecrets = {"0000000001", "key", "Const000001", "Const2"};

class ServiceWorldTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::ofstream(PathOf("world.json")) << R"({"player": {"id": "1", "alias": "Me"},
            "players": [{"id": "2", "alias": "Other"}],
            "leaderboards": [{"id": "lb", "title": "Board", "scores": [{"player": "2", "score": 500}]}],
            "achievements": [{"id": "aw", "title": "First steps"}],
            "news": [{"title": "Gates open"}],
            "goods": [{"id": "g", "title": "Shield", "price": 120, "currency": "crowns"}]})";
    }
    std::unique_ptr<ServiceWorld> Start(std::string* report = nullptr)
    {
        auto world = std::make_unique<ServiceWorld>(kSecrets, [this](const std::string& text)
                                                    { m_Problems.push_back(text); });
        std::string problem, said;
        EXPECT_TRUE(world->LoadWorld(PathOf("world.json"), problem)) << problem;
        EXPECT_TRUE(world->LoadState(PathOf("state.json"), said)) << said;
        if (report != nullptr)
            *report = said;
        return world;
    }
    static DoubleRequest Request(const std::string& method, const std::string& target)
    {
        DoubleRequest request;
        request.method = method;
        request.target = target;
        request.headers.emplace_back("Host", "127.0.0.1:4443");
        return request;
    }
    static DoubleAnswer Ask(ServiceWorld& world, const std::string& method, const std::string& target)
    {
        DoubleAnswer answer;
        EXPECT_TRUE(world.Respond(Request(method, target), answer)) << target;
        return answer;
    }
    static std::string Score(const std::string& value, const std::string& id = "lb")
    {
        return "/leaderboard_score_obtained?leaderboardID=" + id + "&value=" + value +
               "&sig=" + DoubleSignature(kSecrets, value);
    }
    static std::string Award(const std::string& id)
    {
        return "/achievement_obtained?achievementID=" + id + "&value=1&sig=" + DoubleSignature(kSecrets, "1");
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(PathOf(name));
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::vector<std::string> m_Problems;
};

TEST_F(ServiceWorldTest, SignedScoresAreKeptAcrossStarts)
{
    {
        std::unique_ptr<ServiceWorld> world = Start();
        const struct
        {
            const char* value;
            bool signedRight;
            int status;
        } posts[] = {{"900.000000", false, 403}, {"700.000000", true, 200}, {"600.000000", true, 200}};
        for (const auto& post : posts)
        {
            const std::string sig = post.signedRight ? DoubleSignature(kSecrets, post.value) : "0";
            EXPECT_EQ(Ask(*world, "POST",
                          "/leaderboard_score_obtained?leaderboardID=lb&value=" + std::string(post.value) +
                              "&sig=" + sig)
                          .status,
                      post.status)
                << post.value;
        }
        // The best signed score only; the refused one never counts.
        EXPECT_EQ(world->State()["scores"]["lb"], 700.0);
    }
    std::unique_ptr<ServiceWorld> again = Start();
    EXPECT_EQ(again->State()["scores"]["lb"], 700.0);
    const std::string page = Ask(*again, "GET", "/leaderboard.cuid").body;
    EXPECT_NE(page.find("\"1. Me  700\""), std::string::npos) << page;
    EXPECT_NE(page.find("\"2. Other  500\""), std::string::npos) << page;
    EXPECT_NE(page.find("https://127.0.0.1:4443/leaderboard_global.cuid?gameConfigID=lb"), std::string::npos)
        << page;
    const std::string data = Ask(*again, "GET",
                                 "/leaderboard_data?gameConfigID=lb&sig=" + DoubleSignature(kSecrets, "lb") +
                                     "&type=global&top=1&curUser=1")
                                 .body;
    const nlohmann::json user = nlohmann::json::parse(data, nullptr, false)["data"]["user"];
    EXPECT_EQ(user.value("username", "") + " " + user.value("position", ""), "Me 1") << data;
}

// Each of the world's addresses answers from the world; the rest are left to
// the plain endpoints.
TEST_F(ServiceWorldTest, EachPageAndEndpointAnswersFromTheWorld)
{
    std::unique_ptr<ServiceWorld> world = Start();
    Ask(*world, "POST", Award("aw"));
    const struct
    {
        const char* method;
        std::string target;
        int status;
        const char* shows; // null: not the world's request
    } cases[] = {
        {"GET", "/splash.cuid", 200, "Welcome back, Me"},
        {"GET", "/globalnav.cuid", 200, "\"uidata\":{}"},
        {"GET", "/profile.cuid", 200, "Awards won: 1 of 1"},
        {"GET", "/leaderboard.cuid", 200, "\"title\":\"Board\""},
        {"GET", "/leaderboard_global.cuid?gameConfigID=lb", 200, "\"1. Other  500\""},
        {"GET", "/leaderboard_global.cuid?gameConfigID=none", 404, "{}"},
        {"GET", "/achievements.cuid", 200, "Won: First steps"},
        {"GET", "/challenges.cuid", 200, "No challenges are open"},
        {"GET", "/inbox.cuid", 200, "Gates open"},
        {"GET", "/virtual_goods_store.cuid", 200, "Shield: 120 crowns"},
        {"GET", "/gifts_and_market.cuid", 200, "Shield: 120 crowns"},
        {"GET", "/achievement_data?sig=" + DoubleSignature(kSecrets, ""), 200, "\"achievements\":[\"aw\"]"},
        {"GET", "/achievement_data?sig=0", 403, "signature"},
        {"GET", "/user_info?sig=" + DoubleSignature(kSecrets, ""), 200, "\"alias\":\"Me\""},
        {"POST", "/user_info?sig=" + DoubleSignature(kSecrets, ""), 0, nullptr},
        {"GET", "/elsewhere.cuid", 0, nullptr},
    };
    for (const auto& c : cases)
    {
        DoubleAnswer answer;
        const bool answered = world->Respond(Request(c.method, c.target), answer);
        EXPECT_EQ(answered, c.shows != nullptr) << c.method << " " << c.target;
        if (!answered || c.shows == nullptr)
            continue;
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_NE(answer.body.find(c.shows), std::string::npos) << c.target << ": " << answer.body;
    }
    EXPECT_TRUE(m_Problems.empty()) << m_Problems.front();
}

// What a client sends that the world cannot take gets 400 with the reason,
// said with its path; the state is as it was, and the world still answers.
TEST_F(ServiceWorldTest, ARequestThatCannotBeTakenIsRefusedAlone)
{
    std::unique_ptr<ServiceWorld> world = Start();
    const struct
    {
        DoubleRequest request;
        const char* said;
    } cases[] = {
        // Ids that the state file (JSON) could not hold.
        {Request("POST", Score("7.000000", "%FF")),
         "POST /leaderboard_score_obtained refused: the leaderboard id is not UTF-8"},
        {Request("POST", Award("a%C3")),
         "POST /achievement_obtained refused: the achievement id is not UTF-8"},
        // 2^63 and beyond: no 64-bit score, and shown once as the lowest number there is.
        {Request("POST", Score("9223372036854775808.000000")), "the score 9223372036854775808.000000 is beyond"},
        {Request("POST", Score("9223372036854775808")), "beyond a 64-bit whole number"},
        {Request("POST", Score("-9223372036854775809")), "beyond a 64-bit whole number"},
        {Request("POST", Score("99999999999999999999999")), "beyond a 64-bit whole number"},
        // A decimal number, all of the text: nothing read loosely into one.
        {Request("POST", Score("12abc")), "the score 12abc is not a decimal number"},
        {Request("POST", Score("0x10")), "the score 0x10 is not a decimal number"},
        {Request("POST", Score("12.5x")), "the score 12.5x is not a decimal number"},
        {Request("POST", Score("1.2.3")), "not a decimal number"},
        {Request("POST", Score("-1e19")), "not a decimal number"},
        {Request("POST", Score("1e300")), "not a decimal number"},
        {Request("POST", Score("many")), "not a decimal number"},
        {Request("POST", Score("")), "not a decimal number"},
        {Request("POST", Score("-")), "not a decimal number"},
        {Request("POST", Score("5.")), "not a decimal number"},
        {Request("POST", Score(".0")), "not a decimal number"},
        {Request("POST", Score("+5")), "not a decimal number"},
        {Request("POST", Score(" 5")), "not a decimal number"},
        {Request("POST", Score("5 ")), "not a decimal number"},
        {Request("POST", "/leaderboard_score_obtained?value=5&sig=" + DoubleSignature(kSecrets, "5")),
         "needs a leaderboard id"},
        // Rows link through the host the client named.
        {[]
         {
             DoubleRequest request = Request("GET", "/leaderboard.cuid");
             request.headers[0].second = "\xFF";
             return request;
         }(),
         "GET /leaderboard.cuid refused: the Host header does not name a host"},
        {[]
         {
             DoubleRequest request = Request("GET", "/leaderboard.cuid");
             request.headers.clear();
             return request;
         }(),
         "the Host header does not name a host"},
    };
    for (const auto& c : cases)
    {
        m_Problems.clear();
        DoubleAnswer answer;
        ASSERT_TRUE(world->Respond(c.request, answer)) << c.request.target;
        EXPECT_EQ(answer.status, 400) << c.request.target;
        EXPECT_NE(answer.body.find("\"error\""), std::string::npos) << answer.body;
        ASSERT_EQ(m_Problems.size(), 1u) << c.request.target;
        EXPECT_NE(m_Problems[0].find(c.said), std::string::npos) << m_Problems[0];
    }
    EXPECT_TRUE(world->State()["scores"].empty()) << world->State().dump();
    EXPECT_TRUE(world->State()["achievements"].empty()) << world->State().dump();
    EXPECT_FALSE(std::filesystem::exists(PathOf("state.json")));
}

// A posted score is kept exactly as the whole number it was sent as, to the
// ends of 64 bits: kept in the state, shown in the pages and the board's data.
TEST_F(ServiceWorldTest, APostedScoreIsKeptExactly)
{
    const struct
    {
        const char* sent;
        int64_t kept;
        const char* shown;
    } cases[] = {
        {"9223372036854775807", INT64_MAX, "9,223,372,036,854,775,807"},
        {"9007199254740993", 9007199254740993, "9,007,199,254,740,993"}, // 2^53 + 1: no double holds it
        {"9223372036854775807.000000", INT64_MAX, "9,223,372,036,854,775,807"},
        {"-9223372036854775808.000000", INT64_MIN, "-9,223,372,036,854,775,808"},
        {"-0.000000", 0, "0"},
        {"0042", 42, "42"},
        {"700.000000", 700, "700"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sent);
        std::unique_ptr<ServiceWorld> world = Start();
        const std::string board = "b" + std::to_string(++n);
        ASSERT_EQ(Ask(*world, "POST", Score(c.sent, board)).status, 200);
        const nlohmann::json kept = world->State()["scores"][board];
        EXPECT_TRUE(kept.is_number_integer()) << kept.dump();
        EXPECT_EQ(kept.get<int64_t>(), c.kept);
        EXPECT_EQ(nlohmann::json::parse(Read("state.json"))["scores"][board].get<int64_t>(), c.kept);
        EXPECT_EQ(Start()->State()["scores"][board].get<int64_t>(), c.kept);
        EXPECT_NE(Ask(*world, "GET", "/profile.cuid").body.find("Best in " + board + ": " + c.shown + "\""),
                  std::string::npos);
        const std::string data = Ask(*world, "GET",
                                     "/leaderboard_data?gameConfigID=" + board + "&sig=" +
                                         DoubleSignature(kSecrets, board) + "&curUser=1")
                                     .body;
        EXPECT_EQ(nlohmann::json::parse(data)["data"]["user"]["score"].get<int64_t>(), c.kept) << data;
        std::filesystem::remove(PathOf("state.json"));
    }
    // One above the best by the last unit counts as better; the same score changes nothing.
    std::unique_ptr<ServiceWorld> world = Start();
    ASSERT_EQ(Ask(*world, "POST", Score("9007199254740992")).status, 200);
    ASSERT_EQ(Ask(*world, "POST", Score("9007199254740993")).status, 200);
    EXPECT_EQ(world->State()["scores"]["lb"].get<int64_t>(), 9007199254740993);
    // A time-based board's fraction, as the SDK prints it, is kept as that number.
    ASSERT_EQ(Ask(*world, "POST", Score("12.250000", "time")).status, 200);
    ASSERT_EQ(Ask(*world, "POST", Score("12.240000", "time")).status, 200);
    EXPECT_EQ(world->State()["scores"]["time"].get<double>(), 12.25);
    ASSERT_EQ(Ask(*world, "POST", Score("12.500001", "time")).status, 200);
    EXPECT_EQ(world->State()["scores"]["time"].get<double>(), 12.500001);
}

// A world whose award could never be won by its id is refused at the start,
// with the file and the entry at fault.
TEST_F(ServiceWorldTest, AWorldWithAnAwardWithoutATextIdIsRefused)
{
    const char* const awards[] = {R"([{"id": "a"}, {"id": 5, "title": "Five"}])",
                                  R"([{"id": "a"}, {"title": "No id"}])", R"([{"id": "a"}, "b"])"};
    for (const char* list : awards)
    {
        std::ofstream(PathOf("bad.json")) << R"({"player": {"id": "1"}, "achievements": )" << list << "}";
        ServiceWorld world(kSecrets);
        std::string problem;
        EXPECT_FALSE(world.LoadWorld(PathOf("bad.json"), problem)) << list;
        EXPECT_EQ(problem, "the world file " + PathOf("bad.json") +
                               ": achievements[1] is not an object with a text \"id\"")
            << list;
    }
}

// The world's own loaders read through the one whole-file reader and bound
// the nesting themselves, whoever calls them: a FIFO or a folder is refused
// without a wait, a text nested too deep without a parse, and neither is
// moved or changed.
TEST_F(ServiceWorldTest, TheLoadersRefuseWhatWouldBlockOrNestTooDeep)
{
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(PathOf("folder"));
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::ofstream(PathOf("deep-world.json")) << R"({"player": {"id": "1"}, "news": )" << deep << "}";
    const std::string deepState = R"({"scores": {}, "achievements": [], "x": )" + deep + "}";
    std::ofstream(PathOf("deep-state.json")) << deepState;
    const struct
    {
        bool world;
        std::string path;
        std::string said;
    } cases[] = {
        {true, fifo, "cannot read the world file " + fifo + ": is not a regular file"},
        {true, PathOf("folder"), "cannot read the world file " + PathOf("folder") + ": is a folder"},
        {true, PathOf("deep-world.json"),
         "the world file " + PathOf("deep-world.json") + " is not JSON it can read: is nested deeper than 256 levels"},
        {false, fifo, "cannot read the state file " + fifo + ": is not a regular file"},
        {false, PathOf("folder"), "cannot read the state file " + PathOf("folder") + ": is a folder"},
        {false, PathOf("deep-state.json"),
         "the state file " + PathOf("deep-state.json") + " is nested deeper than 256 levels; remove it"},
    };
    for (const auto& c : cases)
    {
        ServiceWorld world(kSecrets);
        std::string problem;
        EXPECT_FALSE(c.world ? world.LoadWorld(c.path, problem) : world.LoadState(c.path, problem)) << c.path;
        EXPECT_EQ(problem.compare(0, c.said.size(), c.said), 0) << problem;
    }
    EXPECT_EQ(Read("deep-state.json"), deepState);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_FALSE(std::filesystem::exists(PathOf("deep-state.json.unreadable-1")));
}

// A world's figures are the world author's: shown whole however large,
// rounded half away from zero.
TEST_F(ServiceWorldTest, AWorldsFiguresAreShownWhole)
{
    const struct
    {
        const char* price;
        const char* shown;
    } cases[] = {{"45", "45"},        {"1234567", "1,234,567"},
                 {"-1500", "-1,500"}, {"2.5", "3"},
                 {"-0.4", "0"},       {"1e20", "100,000,000,000,000,000,000"}};
    nlohmann::json goods = nlohmann::json::array();
    for (const auto& c : cases)
        goods.push_back({{"title", "T"}, {"price", nlohmann::json::parse(c.price)}, {"currency", "c"}});
    std::ofstream(PathOf("world.json")) << nlohmann::json{{"player", {{"id", "1"}}}, {"goods", goods}}.dump();
    const std::string market = Ask(*Start(), "GET", "/virtual_goods_store.cuid").body;
    for (const auto& c : cases)
        EXPECT_NE(market.find(std::string("\"T: ") + c.shown + " c\""), std::string::npos)
            << c.price << ": " << market;
}

// A world's scores rank by their value however large: past the signed 64-bit
// range too, where the JSON library keeps them unsigned.
TEST_F(ServiceWorldTest, AWorldsScoresRankByTheirValuePastTheSignedRange)
{
    for (const char* large : {"9223372036854775808", "18446744073709551615"})
    {
        std::ofstream(PathOf("world.json"))
            << R"({"player": {"id": "1"}, "players": [{"id": "2", "alias": "Low"}, {"id": "3", "alias": "High"}],
                 "leaderboards": [{"id": "lb", "title": "Board", "scores": [{"player": "2", "score": 5},
                                                                            {"player": "3", "score": )"
            << large << "}]}]}";
        const std::string page = Ask(*Start(), "GET", "/leaderboard_global.cuid?gameConfigID=lb").body;
        const size_t high = page.find("1. High"), low = page.find("2. Low  5");
        EXPECT_NE(high, std::string::npos) << large << ": " << page;
        EXPECT_NE(low, std::string::npos) << large << ": " << page;
    }
}

// A post the state file cannot take gets 503 and is not held in memory: the
// client's next try, once the file can be written, is kept, and counts once.
TEST_F(ServiceWorldTest, APostThatCannotBeSavedIsRefusedAndKeptAtTheNextTry)
{
    std::unique_ptr<ServiceWorld> world = Start();
    ASSERT_EQ(Ask(*world, "POST", Score("700.000000")).status, 200);
    const std::string kept = Read("state.json");
    std::filesystem::remove(PathOf("state.json"));
    std::filesystem::create_directory(PathOf("state.json"));
    for (const std::string& post : {Score("800.000000"), Score("5.000000", "other"), Award("aw")})
    {
        m_Problems.clear();
        EXPECT_EQ(Ask(*world, "POST", post).status, 503) << post;
        ASSERT_EQ(m_Problems.size(), 1u) << post;
        EXPECT_NE(m_Problems[0].find(" not kept: cannot write the state file " + PathOf("state.json") +
                                     ": is a folder"),
                  std::string::npos)
            << m_Problems[0];
    }
    EXPECT_EQ(world->State(), nlohmann::json::parse(kept));
    EXPECT_NE(Ask(*world, "GET", "/profile.cuid").body.find("Best in Board: 700\""), std::string::npos);

    std::filesystem::remove(PathOf("state.json"));
    // Sent again, twice over (an answer lost on the way): kept once.
    for (int time = 0; time < 2; ++time)
        for (const std::string& post : {Score("800.000000"), Award("aw")})
            EXPECT_EQ(Ask(*world, "POST", post).status, 200) << post;
    const nlohmann::json expected = {{"scores", {{"lb", 800.0}}}, {"achievements", {"aw"}}};
    EXPECT_EQ(world->State(), expected);
    EXPECT_EQ(nlohmann::json::parse(Read("state.json")), expected);
    EXPECT_EQ(Start()->State(), expected);
}

TEST_F(ServiceWorldTest, AnUnreadableStateIsMovedAsideWhole)
{
    const struct
    {
        const char* text;
    } cases[] = {
        {"{\"scores\": {\"lb\": 7"}, {"[1, 2]"}, {"{\"scores\": {\"lb\": \"many\"}, \"achievements\": []}"}};
    int n = 0;
    for (const auto& c : cases)
    {
        std::ofstream(PathOf("state.json")) << c.text;
        std::string report;
        std::unique_ptr<ServiceWorld> world = Start(&report);
        const std::string aside = "state.json.unreadable-" + std::to_string(++n);
        EXPECT_NE(report.find("cannot be read; moved aside as " + PathOf(aside)), std::string::npos)
            << report;
        EXPECT_EQ(Read(aside), c.text);
        EXPECT_TRUE(world->State()["scores"].empty()) << c.text;
        // The next post writes a fresh state beside the one set aside.
        Ask(*world, "POST", Score("5.000000"));
        EXPECT_NE(Read("state.json").find("\"lb\": 5\n"), std::string::npos) << Read("state.json");
        EXPECT_EQ(Read(aside), c.text);
        remove(PathOf("state.json").c_str());
    }
}

double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The page of every board looks each board and player up once: with 30,000
// boards (and as many players) it costs a few times the reading of the world
// itself, where a search of the lists for every row cost a hundred times and
// more. Measured in this thread's processor time, whatever else the machine runs.
TEST_F(ServiceWorldTest, ThePageOfEveryBoardGrowsWithTheWorldNotFaster)
{
    const int kBoards = 30000;
    std::string players, boards;
    for (int i = 0; i < kBoards; ++i)
    {
        const std::string n = std::to_string(i), last = std::to_string(kBoards - 1 - i);
        players +=
            std::string(i > 0 ? "," : "") + R"({"id": "p)" + n + R"(", "alias": "Player )" + n + R"("})";
        boards += std::string(i > 0 ? "," : "") + R"({"id": "b)" + n + R"(", "title": "Board )" + n +
                  R"(", "scores": [{"player": "p)" + n + R"(", "score": )" + n + R"(}, {"player": "p)" +
                  last + R"(", "score": 1}]})";
    }
    std::ofstream(PathOf("world.json")) << R"({"player": {"id": "me", "alias": "Me"}, "players": [)"
                                        << players << R"(], "leaderboards": [)" << boards << "]}";
    double start = ThreadSeconds();
    std::unique_ptr<ServiceWorld> played = Start();
    const double reading = ThreadSeconds() - start;
    ASSERT_EQ(Ask(*played, "POST", Score("5.000000", "b29999")).status, 200);
    start = ThreadSeconds();
    const std::string page = Ask(*played, "GET", "/leaderboard.cuid").body;
    const double answering = ThreadSeconds() - start;
    EXPECT_LT(answering, 15 * reading)
        << "the page took " << answering << " s, reading the world " << reading << " s";
    // The last board's rows, where a mistaken lookup would show another board's.
    EXPECT_NE(page.find(R"("1. Player 29999  29,999")"), std::string::npos);
    EXPECT_NE(page.find(R"("text":"2. Me  5")"), std::string::npos);
    EXPECT_NE(page.find(R"("Board 29999")"), std::string::npos);
    size_t sections = 0;
    for (size_t at = 0; (at = page.find(R"("title":"Board )", at)) != std::string::npos; ++at)
        ++sections;
    EXPECT_EQ(sections, size_t(kBoards));
}
} // namespace
