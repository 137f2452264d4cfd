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
// are UTF-8 and a posted score is a decimal number: a whole one within 64 bits is kept
// exactly, a fraction (a time) as the double the client printed; other posts are refused.
//
// The world file is read once and never changed after; the state is replaced
// whole by each post. An answer is made from both as they were when it began,
// with no lock held while it is made: a large page never holds up a post, nor
// a post (and its file write) a page. Posts are taken one at a time.
#include <memory>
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
    // The world as its file gave it, with its lookups: read without a lock.
    struct Loaded
    {
        nlohmann::json world;
        // Looked up once per row: a page of every board must not search the lists for each.
        std::unordered_map<std::string, size_t> boardIndex; // id -> place in "leaderboards"
        std::unordered_map<std::string, std::string> aliases; // player id -> alias
    };
    // What one answer is made from.
    struct View
    {
        std::shared_ptr<const Loaded> loaded;
        std::shared_ptr<const nlohmann::json> state;
        const nlohmann::json& World() const { return loaded->world; }
        const nlohmann::json& State() const { return *state; }
        // The world's board of that id (the first when several share it), null when none.
        const nlohmann::json* Board(const std::string& id) const;
        std::string Alias(const std::string& player) const;
    };
    struct Score
    {
        long double order; // exact for every 64-bit whole number and every double
        nlohmann::json value;
        std::string player;
    };
    typedef void (ServiceWorld::*Handler)(const View&, const DoubleRequest&, DoubleAnswer&);
    static Handler RouteFor(const std::string& path, const std::string& method);

    View Snapshot() const;
    void PostScore(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void PostAchievement(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void LeaderboardData(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void AchievementData(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void UserInfo(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void SplashPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void GlobalNavigation(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void ProfilePage(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void LeaderboardsPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void BoardPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void AwardsPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void ChallengesPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void NewsPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer);
    void MarketPage(const View& view, const DoubleRequest& request, DoubleAnswer& answer);

    // With m_PostMutex held: writes next as the state file; only then does it become the state.
    void Keep(nlohmann::json next, const DoubleRequest& request, DoubleAnswer& answer);
    bool Signed(const DoubleRequest& request, const std::string& values) const;
    // The board's scores and their players, best first, the player's posted score among them.
    static std::vector<Score> Scores(const View& view, const std::string& id);
    // The same as the service's entries.
    static nlohmann::json Ranking(const View& view, const std::string& id);
    static std::string Page(const std::string& title, const nlohmann::json& rows);

    DoubleSigning m_Secrets;
    ServiceProblemLog m_Log;
    // Held only to read or replace the pointers below and the state's path.
    mutable std::mutex m_Mutex;
    std::shared_ptr<const Loaded> m_Loaded;
    std::shared_ptr<const nlohmann::json> m_State = std::make_shared<const nlohmann::json>(
        nlohmann::json{{"scores", nlohmann::json::object()}, {"achievements", nlohmann::json::array()}});
    std::string m_StatePath;
    // One post at a time: it reads the state, writes the file and replaces the state.
    std::mutex m_PostMutex;
};
