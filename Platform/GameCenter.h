#pragma once
// A stand-in for the phone's game network: one local player read from the
// file that ZORVA_GAMECENTER names (no variable or no readable file: the
// network is absent on this device), authentication and player-change
// notifications, friends and players, score and achievement reports written
// to a report log, and the network's own leaderboard and achievement screens.
// Main thread only; answers arrive through the main run loop, as on the phone.
//
// The file holds "key=value" lines:
//   id=G:1            the local player's id (none: no local player object)
//   alias=Ann         the player's alias
//   authenticated=YES whether the player is signed in at launch
//   authenticates=NO  a sign-in request fails (default: it succeeds)
//   underage=YES
//   friends=G:2,G:3   the friends' ids
//   player=G:2 Bob    a player that can be loaded, with its alias
//   fail=<id> <n>     the next n reports for the id fail
//   log=<path>        the report log (default: the file's path + ".reports")
// The report log gets one line per report that the network accepted:
//   "score <category> <value>" or "achievement <id> <percent>".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern const char* const kGameCenterAuthenticationDidChangeNotification;
extern const char* const kGameCenterPlayerDidChangeNotification;

struct GameCenterPlayer
{
    std::string playerID;
    std::string alias;
};

typedef std::function<void(const std::optional<std::string>& error)> GameCenterErrorHandler;

// Whether the network exists on this device (the file was read).
bool GameCenterIsAvailable();
// Reads the file again (tests; also forgets reports and scripted errors).
void ReloadGameCenter();

// The local player; false when there is no local player object.
bool GameCenterHasLocalPlayer();
bool GameCenterIsAuthenticated();
std::string GameCenterLocalPlayerID();
std::string GameCenterLocalPlayerAlias();
bool GameCenterIsUnderage();
// The friends' ids once loaded (nothing before).
std::optional<std::vector<std::string>> GameCenterLoadedFriends();

// Signs the player in; on success the authentication-change notification
// follows the handler.
void GameCenterAuthenticate(GameCenterErrorHandler handler);
void GameCenterLoadFriends(std::function<void(const std::optional<std::vector<std::string>>& ids,
                                              const std::optional<std::string>& error)>
                               handler);
// Tests: the players' answers come on a thread of their own, as the phone's
// network may give them.
void GameCenterAnswerPlayersOnAnotherThreadForTests(bool another);
void GameCenterLoadPlayers(
    const std::vector<std::string>& ids,
    std::function<void(const std::vector<GameCenterPlayer>& players, const std::optional<std::string>& error)>
        handler);
// Tests and tools: another player signs in (or, with an empty id, the player signs out).
void GameCenterSwitchLocalPlayer(const std::string& playerID, const std::string& alias);

// Reports; the handler gets the error of a scripted failure.
void GameCenterReportScore(const std::string& category, int64_t value, GameCenterErrorHandler handler);
void GameCenterReportAchievement(const std::string& identifier, double percent,
                                 GameCenterErrorHandler handler);
// The lines of the report log written in this run.
const std::vector<std::string>& GameCenterReportLog();
void GameCenterScriptFailures(const std::string& identifier, int count);

// The screens: shown until finished; finishing calls the handler given when shown.
enum GameCenterScreen
{
    kGameCenterNoScreen = 0,
    kGameCenterLeaderboardScreen = 1,
    kGameCenterAchievementScreen = 2,
};
void GameCenterShowScreen(GameCenterScreen screen, const std::string& category,
                          std::function<void()> didFinish);
GameCenterScreen GameCenterShownScreen();
const std::string& GameCenterShownCategory();
// The player closes the screen on show.
void GameCenterFinishScreen();
