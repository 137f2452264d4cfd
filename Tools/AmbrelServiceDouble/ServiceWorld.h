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
// State file: {"scores": {leaderboard id: best score}, "achievements": [id]}.
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "Tools/AmbrelServiceDouble/GameServiceEndpoints.h"

class ServiceWorld
{
public:
    explicit ServiceWorld(GameServiceSecrets secrets) : m_Secrets(std::move(secrets)) {}

    // False with the reason when the world file cannot be read or lacks its player.
    bool LoadWorld(const std::string& path, std::string& problem);
    // Reads the state (none yet is an empty state). An unreadable file is moved
    // to "<path>.unreadable-<n>" and the state starts empty; the report says so.
    // False only when such a file could not be moved aside.
    bool LoadState(const std::string& path, std::string& report);

    // The answer for the world's endpoints and pages (false: not one of them).
    bool Respond(const DoubleRequest& request, DoubleAnswer& answer);

    // What the state holds now (tests).
    nlohmann::json State() const;

private:
    bool SaveState();
    bool Answer(const std::string& path, const DoubleRequest& request, DoubleAnswer& answer);
    bool Signed(const DoubleRequest& request, const std::string& values) const;
    nlohmann::json Board(const std::string& id) const;
    // The board's entries, best first, with the player's posted score among them.
    nlohmann::json Ranking(const std::string& id) const;
    nlohmann::json Page(const std::string& title, const nlohmann::json& rows) const;

    GameServiceSecrets m_Secrets;
    mutable std::mutex m_Mutex;
    nlohmann::json m_World;
    nlohmann::json m_State = {{"scores", nlohmann::json::object()},
                              {"achievements", nlohmann::json::array()}};
    std::string m_StatePath;
};
