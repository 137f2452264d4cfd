// The bridge's commands through the game services to the stand-in service.
#include <nlohmann/json.hpp>

#include "AmbrelSDK/GameServices/Tests/GameServicesTestSupport.h"
#include "AmbrelSDK/ZorvaResources/AppController+Ambrel.h"

namespace
{
class GameServicesBridgeTest : public GameServicesTest
{
protected:
    // The service double, the pause function and the sender are all ready before Launch, so
    // anything the launch sends goes to the double.
    void SetUp() override
    {
        GameServicesTest::SetUp();
        UseServiceDouble();
        SetAmbrelPauseFunction([](bool) {});
        AmbrelAppBridge::Shared().Reset();
        m_Sender = std::make_unique<QVAsyncPostManager>();
        m_Sender->startPosting();
        // Hands out a bare pointer; the fixture keeps ownership, so the hook is valid only while
        // m_Sender lives.
        GetQVGameServicesHooks().postManager = [this] { return m_Sender.get(); };
        AmbrelAppBridge::Shared().Launch(QVValue::NewDictionary(), [] {});
    }
    void TearDown() override
    {
        AmbrelAppBridge::Shared().Reset();
        SetAmbrelPauseFunction(nullptr);
        // Cleared before the sender is destroyed, so the hook cannot hand out a dead pointer.
        GetQVGameServicesHooks().postManager = nullptr;
        m_Sender.reset();
        GameServicesTest::TearDown();
    }
    void Command(const std::string& command)
    {
        // Same timing as a script's write: the command waits in the channel until the timer takes
        // it.
        m_Defaults->SetText("QVCommands", command);
        Advance(0.25);
    }
    std::unique_ptr<QVAsyncPostManager> m_Sender;
};

TEST_F(GameServicesBridgeTest, ScoreCommandsReachTheServiceSigned)
{
    // The signed text is the score with six decimals, as it stands in the request, not the "1500"
    // of the command.
    const std::string sig = DoubleSignature(Secrets(), "1500.000000");
    Command("PostLeaderboardResult|lb1|1500|False|lb1|False");
    // Waits for the outbox as well as the request, since a request can arrive before the sender
    // has dropped it from its queue.
    ASSERT_TRUE(RunUntil(
        [&] { return RequestsTo("leaderboard_score_obtained").size() == 1 && m_Sender->outbox().empty(); }));
    const DoubleRequest request = RequestsTo("leaderboard_score_obtained")[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/leaderboard_score_obtained?leaderboardID=lb1&value=1500.000000&sig=" + sig);
    // With exceptions off, a bad body gives a discarded value, and the check below fails and
    // prints it.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << request.body;
    EXPECT_EQ(body["meta"]["type"], "nullpost");
    EXPECT_FALSE(body.contains("data"));

    Command("PostLeaderboardResult|lb1|1500|False|lb1|False");
    // The condition is never true, so this runs for the full 0.2 s and gives an unwanted repeat of
    // the 1500 score time to arrive.
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(RequestsTo("leaderboard_score_obtained").size(), 1u);
    Command("PostLeaderboardResult|lb1|1501|False|lb1|False");
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("leaderboard_score_obtained").size() == 2; }));
    // The closing "&" pins the end of the number.
    EXPECT_NE(RequestsTo("leaderboard_score_obtained")[1].target.find("value=1501.000000&"),
              std::string::npos);
    EXPECT_EQ(m_Endpoints->Rejected(), 0);
}

TEST_F(GameServicesBridgeTest, LeaderboardUpdatesGrowListByList)
{
    Command("DownloadLeaderboardDataForID|lb1|0|False");
    std::vector<std::string> seen;
    RunUntil(
        [&]
        {
            const std::string value = Text("QVLeaderboardsUpdated");
            // Keeps a value only when it differs from the last one kept, so polling turns into a
            // list of distinct updates.
            if (value != "<none>" && (seen.empty() || seen.back() != value))
                seen.push_back(value);
            // The current user is the last member to arrive. A timeout needs no check here, as the
            // size comparison below would fail.
            return value.find("current_user") != std::string::npos;
        },
        10.0);
    ASSERT_FALSE(RequestsTo("leaderboard_data").empty());
    // Type 0 is sent as "global", and the signature covers the id "lb1" alone.
    EXPECT_EQ(RequestsTo("leaderboard_data")[0].target,
              "/leaderboard_data?gameConfigID=lb1&sig=" + DoubleSignature(Secrets(), "lb1") +
                  "&type=global&top=1&frds=1&rand=1&curUser=1");
    const std::vector<std::string> members = {"leaderboardType", "top20", "top20_friends", "top20_random",
                                              "current_user"};
    ASSERT_EQ(seen.size(), members.size());
    for (size_t i = 0; i < seen.size(); ++i)
    {
        const nlohmann::json update = nlohmann::json::parse(seen[i], nullptr, false);
        ASSERT_TRUE(update.is_object()) << seen[i];
        // Update 0 holds only the type, and each later one adds a list: update 2 has three
        // members, the type, top20 and top20_friends.
        EXPECT_EQ(update.size(), i + 1) << seen[i];
        EXPECT_EQ(update["leaderboardType"], 0);
        for (size_t m = 1; m <= i; ++m)
            EXPECT_TRUE(update.contains(members[m])) << seen[i];
    }
    // Each member came from its own list.
    const nlohmann::json last = nlohmann::json::parse(seen.back());
    EXPECT_EQ(last["top20"][0]["username"], "top20");
    EXPECT_EQ(last["top20_friends"][0]["username"], "top20_friends");
    EXPECT_EQ(last["top20_random"][1]["username"], "top20_random");
    // A single object, where the other lists are arrays.
    EXPECT_EQ(last["current_user"]["username"], "user");
    EXPECT_EQ(m_Endpoints->Rejected(), 0);
}
} // namespace
