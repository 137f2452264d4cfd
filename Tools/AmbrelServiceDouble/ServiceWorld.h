#pragma once
// A small world for the stand-in service to play the publisher's service in a
// played game: a signed-in player, other players with their scores, the
// game's leaderboards and achievements, news and goods with prices, read from
// a JSON file; and the pages of the SDK's interface made from it (splash,
// profile, leaderboards and each board's rows, achievements, challenges,
// news, goods). What the player posts (scores that pass their signature,
// unlocked achievements) is kept in a state file, written whole after every
// change, and read back at the next start; a state file that cannot be read
// is reported and moved aside, never emptied in place.
//
// World file:
//   {"player": {"id", "alias"}, "players": [{"id", "alias"}],
//    "leaderboards": [{"id", "title", "scores": [{"player", "score"}]}],
//    "achievements": [{"id", "title", "description"}],
//    "news": [{"title", "body"}], "goods": [{"id", "title", "price", "currency"}]}
// Every achievement has a text "id"; the first board or player of an id is the one shown.
// State file: {"scores": {leaderboard id: best score}, "achievements": [id]}; ids
// are UTF-8 and scores are within 64-bit whole numbers (the posts are refused otherwise).
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Tools/AmbrelServiceDouble/GameServiceEndpoints.h"
#include "Tools/AmbrelServiceDouble/ServiceAnswers.h"

class ServiceWorld
{
public:
    explicit ServiceWorld(DoubleSigning secrets, ServiceProblemLog log = WriteServiceProblem)
        : m_Secrets(std::move(secrets)), m_Log(std::move(log))
    {
    }

    // False with the reason when the world file cannot be read, lacks its
    // player, or has an achievement that is not an object with a text id.
    bool LoadWorld(const std::string& path, std::string& problem);
    // Reads the state (none yet is an empty state). An unreadable file is moved
    // to "<path>.unreadable-<n>" and the state starts empty; the report says so.
    // False only when such a file could not be moved aside.
    bool LoadState(const std::string& path, std::string& report);

    // The answer for the world's endpoints and pages (false: not one of them).
    // A post is kept only once the state file holds it; one that cannot be
    // written is answered 503 and the state stays as it was, so the client's
    // next try counts once.
    bool Respond(const DoubleRequest& request, DoubleAnswer& answer);

    // What the state holds now (tests).
    nlohmann::json State() const;

private:
    typedef void (ServiceWorld::*Handler)(const DoubleRequest&, DoubleAnswer&);
    static Handler RouteFor(const std::string& path, const std::string& method);

    void PostScore(const DoubleRequest& request, DoubleAnswer& answer);
    void PostAchievement(const DoubleRequest& request, DoubleAnswer& answer);
    void LeaderboardData(const DoubleRequest& request, DoubleAnswer& answer);
    void AchievementData(const DoubleRequest& request, DoubleAnswer& answer);
    void UserInfo(const DoubleRequest& request, DoubleAnswer& answer);
    void SplashPage(const DoubleRequest& request, DoubleAnswer& answer);
    void GlobalNavigation(const DoubleRequest& request, DoubleAnswer& answer);
    void ProfilePage(const DoubleRequest& request, DoubleAnswer& answer);
    void LeaderboardsPage(const DoubleRequest& request, DoubleAnswer& answer);
    void BoardPage(const DoubleRequest& request, DoubleAnswer& answer);
    void AwardsPage(const DoubleRequest& request, DoubleAnswer& answer);
    void ChallengesPage(const DoubleRequest& request, DoubleAnswer& answer);
    void NewsPage(const DoubleRequest& request, DoubleAnswer& answer);
    void MarketPage(const DoubleRequest& request, DoubleAnswer& answer);

    // Writes next as the state file; only then does it become the state.
    void Keep(nlohmann::json next, const DoubleRequest& request, DoubleAnswer& answer);
    bool Signed(const DoubleRequest& request, const std::string& values) const;
    // The world's board of that id (the first when several share it), null when none.
    const nlohmann::json* Board(const std::string& id) const;
    std::string Alias(const std::string& player) const;
    // The board's scores and their players, best first, the player's posted score among them.
    std::vector<std::pair<double, std::string>> Scores(const std::string& id) const;
    // The same as the service's entries.
    nlohmann::json Ranking(const std::string& id) const;
    std::string Page(const std::string& title, const nlohmann::json& rows) const;

    DoubleSigning m_Secrets;
    ServiceProblemLog m_Log;
    mutable std::mutex m_Mutex;
    nlohmann::json m_World;
    // Looked up once per row: a page of every board must not search the lists for each.
    std::unordered_map<std::string, size_t> m_BoardIndex;   // id -> place in "leaderboards"
    std::unordered_map<std::string, std::string> m_Aliases; // player id -> alias
    nlohmann::json m_State = {{"scores", nlohmann::json::object()},
                              {"achievements", nlohmann::json::array()}};
    std::string m_StatePath;
};
