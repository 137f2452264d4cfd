// The played world of the service stand-in: what the player posts is kept
// only when signed, survives a restart, and an unreadable state is moved aside.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Tests/Support/TempFolder.h"
#include "Tools/AmbrelServiceDouble/ServiceWorld.h"

namespace
{
const GameServiceSecrets kSecrets = {"0000000001", "key", "Const000001", "Const2"};

class ServiceWorldTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::ofstream(PathOf("world.json")) << R"({"player": {"id": "1", "alias": "Me"},
            "players": [{"id": "2", "alias": "Other"}],
            "leaderboards": [{"id": "lb", "title": "Board", "scores": [{"player": "2", "score": 500}]}]})";
    }
    std::unique_ptr<ServiceWorld> Start(std::string* report = nullptr)
    {
        auto world = std::make_unique<ServiceWorld>(kSecrets);
        std::string problem, said;
        EXPECT_TRUE(world->LoadWorld(PathOf("world.json"), problem)) << problem;
        EXPECT_TRUE(world->LoadState(PathOf("state.json"), said)) << said;
        if (report != nullptr)
            *report = said;
        return world;
    }
    static DoubleAnswer Ask(ServiceWorld& world, const std::string& method, const std::string& target)
    {
        DoubleRequest request;
        request.method = method;
        request.target = target;
        DoubleAnswer answer;
        EXPECT_TRUE(world.Respond(request, answer)) << target;
        return answer;
    }
    static std::string Score(const std::string& value, const std::string& sig)
    {
        return "/leaderboard_score_obtained?leaderboardID=lb&value=" + value + "&sig=" + sig;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream file(PathOf(name));
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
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
            const std::string sig = post.signedRight ? GameServiceSignature(kSecrets, post.value) : "0";
            EXPECT_EQ(Ask(*world, "POST", Score(post.value, sig)).status, post.status) << post.value;
        }
        // The best signed score only; the refused one never counts.
        EXPECT_EQ(world->State()["scores"]["lb"], 700.0);
    }
    std::unique_ptr<ServiceWorld> again = Start();
    EXPECT_EQ(again->State()["scores"]["lb"], 700.0);
    const std::string page = Ask(*again, "GET", "/leaderboard.cuid").body;
    EXPECT_NE(page.find("\"1. Me  700\""), std::string::npos) << page;
    EXPECT_NE(page.find("\"2. Other  500\""), std::string::npos) << page;
    const std::string data =
        Ask(*again, "GET",
            "/leaderboard_data?gameConfigID=lb&sig=" + GameServiceSignature(kSecrets, "lb") +
                "&type=global&top=1&curUser=1")
            .body;
    const nlohmann::json user = nlohmann::json::parse(data, nullptr, false)["data"]["user"];
    EXPECT_EQ(user.value("username", "") + " " + user.value("position", ""), "Me 1") << data;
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
        Ask(*world, "POST", Score("5.000000", GameServiceSignature(kSecrets, "5.000000")));
        EXPECT_NE(Read("state.json").find("\"lb\": 5.0"), std::string::npos) << Read("state.json");
        EXPECT_EQ(Read(aside), c.text);
        remove(PathOf("state.json").c_str());
    }
}
} // namespace
