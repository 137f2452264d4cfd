/*
 * Plays the part of the game network from a text file of key=value lines named by
 * ZORVA_GAMECENTER. State() reads the file on first use into one shared record, which the other
 * functions consult and change. Authentication, loading and reports are queued through Later, so
 * their handlers run after the call has returned and see the state as it is by then; switching the
 * player and the screen functions act at once. Reports pass through Report, which either fails
 * them or adds them to the log. The shared state has no lock.
 */
#include "Platform/GameCenter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <sstream>

#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"
#include "Platform/WholeFile.h"

#include <thread>

namespace
{
bool gPlayersOnAnotherThread = false;
}

const char* const kGameCenterAuthenticationDidChangeNotification = "GameCenterAuthenticationDidChange";
const char* const kGameCenterPlayerDidChangeNotification = "GameCenterPlayerDidChange";

namespace
{
struct GameCenterState
{
    bool loaded = false;
    bool available = false;
    bool hasPlayer = false;
    GameCenterPlayer local;
    bool authenticated = false;
    // Tells whether a log-in attempt will succeed, while authenticated tells whether the player is
    // logged in already. Without a line in the file, attempts succeed.
    bool authenticates = true;
    bool underage = false;
    std::vector<std::string> friends;
    bool friendsLoaded = false;
    std::map<std::string, std::string> players;
    std::map<std::string, int> failures;
    std::string logPath;
    std::vector<std::string> log;
    GameCenterScreen screen = kGameCenterNoScreen;
    std::string category;
    std::function<void()> didFinish;
};

GameCenterState& State()
{
    static GameCenterState state;
    if (!state.loaded)
    {
        // Set before the file is tried, so a missing or unreadable file is not tried again at each
        // call, only after ReloadGameCenter.
        state.loaded = true;
        const char* path = getenv("ZORVA_GAMECENTER");
        if (path == nullptr || *path == 0)
            return state;
        std::string text, problem;
        WholeFileRead read;
        read.maxBytes = kPersonalFileMaxBytes;
        if (!ReadEntireFile(path, text, problem, read))
        {
            // The network is then unavailable, as without the variable.
            if (!read.missing)
                fprintf(stderr, "The game network's file %s could not be read (%s).\n", path, problem.c_str());
            return state;
        }
        std::istringstream file(text);
        state.available = true;
        // The default place for the log, beside the file read: "/tmp/gc" gives "/tmp/gc.reports".
        // A later "log" line replaces it.
        state.logPath = std::string(path) + ".reports";
        std::string line;
        while (std::getline(file, line))
        {
            // Split at the first equals sign, so a value may contain more of them. Lines without
            // one are skipped, and spaces around the sign are not trimmed.
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            const std::string value = line.substr(equals + 1);
            if (key == "id")
            {
                state.hasPlayer = true;
                state.local.playerID = value;
            }
            else if (key == "alias")
                state.local.alias = value;
            else if (key == "authenticated")
                state.authenticated = value == "YES";
            else if (key == "authenticates")
                state.authenticates = value != "NO";
            else if (key == "underage")
                state.underage = value == "YES";
            else if (key == "friends")
            {
                // Empty entries are dropped: "a,,b" gives a and b. At the last entry comma becomes
                // the value's size, so start passes the end and the loop stops; an empty value
                // adds nobody.
                for (size_t start = 0; start <= value.size();)
                {
                    size_t comma = value.find(',', start);
                    if (comma == std::string::npos)
                        comma = value.size();
                    if (comma > start)
                        state.friends.push_back(value.substr(start, comma - start));
                    start = comma + 1;
                }
            }
            else if (key == "player")
            {
                // The id ends at the first space and the rest is the alias: "p1 Red Fox" names p1
                // "Red Fox". With no space the whole value is the id and the alias is empty.
                const size_t space = value.find(' ');
                state.players[value.substr(0, space)] =
                    space == std::string::npos ? "" : value.substr(space + 1);
            }
            else if (key == "fail")
            {
                // Split at the last space, because the count comes last and the identifier may
                // contain spaces: "top score 2" makes the next two reports for "top score" fail. A
                // value without a space is ignored.
                const size_t space = value.rfind(' ');
                if (space != std::string::npos)
                    state.failures[value.substr(0, space)] = atoi(value.c_str() + space + 1);
            }
            else if (key == "log")
                state.logPath = value;
        }
    }
    return state;
}

// Only its address matters: it is the key under which the queued actions are filed, and
// ReloadGameCenter cancels by it.
const char gOwner = 0;

void Later(std::function<void()> action)
{
    PerformOnMainThreadWithoutWaiting(&gOwner, std::move(action));
}

void PostSimple(const char* name)
{
    PlatformNotification notification;
    notification.name = name;
    PostNotification(notification);
}

// Decides a report: a scripted failure, or a log line.
std::optional<std::string> Report(const std::string& identifier, const std::string& line)
{
    GameCenterState& state = State();
    if (!state.hasPlayer || !state.authenticated)
        return std::string("The requested operation could not be completed because local player has not been "
                           "authenticated.");
    auto failing = state.failures.find(identifier);
    if (failing != state.failures.end() && failing->second > 0)
    {
        // Each failed report uses up one failure. With a count of 2 the first two reports fail and
        // the third is logged. A report refused for want of a logged-in player returns earlier and
        // uses up none.
        --failing->second;
        return std::string(
            "The requested operation could not be completed due to an error communicating with the server.");
    }
    // Added before the file is opened, so GameCenterReportLog shows the report even when the disk
    // log cannot be written.
    state.log.push_back(line);
    // Made when missing; a FIFO there is not waited on (a plain open to
    // append waits for a reader) and a device is not written to.
    std::string problem;
    const int fd = OpenRegularFile(state.logPath, O_WRONLY | O_CREAT | O_APPEND, problem);
    const std::string record = line + "\n";
    if (fd < 0)
        fprintf(stderr, "The game network's report log %s could not be written (%s).\n", state.logPath.c_str(),
                problem.c_str());
    else
    {
        // A short write sets no errno: the rest is written, and what stops it says why.
        size_t done = 0;
        int error = 0;
        // After a partial write the loop goes on from where it stopped: 12 of 20 bytes written
        // leaves 8, starting at offset 12. An interrupted write is simply tried again.
        while (done < record.size() && error == 0)
        {
            const ssize_t wrote = write(fd, record.data() + done, record.size() - done);
            if (wrote > 0)
                done += size_t(wrote);
            else if (wrote == 0)
                error = ENOSPC;
            else if (errno != EINTR)
                error = errno;
        }
        // Closing can bring up a write error that was held back. An error found earlier is kept,
        // being the first cause.
        if (close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0)
            fprintf(stderr, "The game network's report log %s could not be written (%s).\n",
                    state.logPath.c_str(), strerror(error));
    }
    // The report is made: the log is the stand-in's record of it, not the network.
    return std::nullopt;
}
} // namespace

bool GameCenterIsAvailable()
{
    return State().available;
}

void ReloadGameCenter()
{
    // Cancelled first, so that actions queued under the old state do not run against the new one.
    CancelPerforms(&gOwner);
    // The fresh record has loaded false, which makes the next call of State read the environment
    // and the file again. Logs, scripted failures and the shown screen are forgotten too.
    State() = GameCenterState();
    State();
}

bool GameCenterHasLocalPlayer()
{
    return State().available && State().hasPlayer;
}

bool GameCenterIsAuthenticated()
{
    // Requires the file to have been read as well: the flag alone does not count while the network
    // is unavailable.
    return GameCenterHasLocalPlayer() && State().authenticated;
}

std::string GameCenterLocalPlayerID()
{
    return GameCenterIsAuthenticated() ? State().local.playerID : std::string();
}

std::string GameCenterLocalPlayerAlias()
{
    return GameCenterIsAuthenticated() ? State().local.alias : std::string();
}

bool GameCenterIsUnderage()
{
    return State().underage;
}

std::optional<std::vector<std::string>> GameCenterLoadedFriends()
{
    // No value means the friends have not been loaded for this player; an empty list means they
    // were loaded and there are none.
    if (!GameCenterIsAuthenticated() || !State().friendsLoaded)
        return std::nullopt;
    return State().friends;
}

void GameCenterAuthenticate(GameCenterErrorHandler handler)
{
    Later(
        [handler]()
        {
            GameCenterState& state = State();
            if (!state.hasPlayer || !state.authenticates)
            {
                if (handler)
                    handler(std::string("The requested operation has been cancelled."));
                return;
            }
            // Taken before the flag is set, so a repeated log-in calls its handler but posts no
            // notification. The handler runs before the observers hear of the change.
            const bool changed = !state.authenticated;
            state.authenticated = true;
            if (handler)
                handler(std::nullopt);
            if (changed)
                PostSimple(kGameCenterAuthenticationDidChangeNotification);
        });
}

void GameCenterLoadFriends(std::function<void(const std::optional<std::vector<std::string>>& ids,
                                              const std::optional<std::string>& error)>
                               handler)
{
    Later(
        [handler]()
        {
            if (!GameCenterIsAuthenticated())
            {
                if (handler)
                    handler(std::nullopt, std::string("The local player has not been authenticated."));
                return;
            }
            // Set before the handler runs, so the handler can already use GameCenterLoadedFriends.
            State().friendsLoaded = true;
            if (handler)
                handler(State().friends, std::nullopt);
        });
}

void GameCenterLoadPlayers(
    const std::vector<std::string>& ids,
    std::function<void(const std::vector<GameCenterPlayer>& players, const std::optional<std::string>& error)>
        handler)
{
    Later(
        [ids, handler]()
        {
            std::vector<GameCenterPlayer> players;
            for (const std::string& id : ids)
            {
                // Ids not listed in the file are left out without an error, so the answer may be
                // shorter than the request. The order asked for is kept, and a repeated id is
                // answered twice.
                auto found = State().players.find(id);
                if (found != State().players.end())
                    players.push_back({id, found->second});
            }
            if (!handler)
                return;
            if (gPlayersOnAnotherThread)
                std::thread([handler, players] { handler(players, std::nullopt); }).detach();
            else
                handler(players, std::nullopt);
        });
}

void GameCenterAnswerPlayersOnAnotherThreadForTests(bool another)
{
    gPlayersOnAnotherThread = another;
}

void GameCenterSwitchLocalPlayer(const std::string& playerID, const std::string& alias)
{
    GameCenterState& state = State();
    // The loaded mark belonged to the previous player, so friends have to be loaded again after a
    // switch.
    state.friendsLoaded = false;
    // An empty id logs out but leaves the old id and alias stored; the accessors hide them while
    // nobody is authenticated.
    if (playerID.empty())
        state.authenticated = false;
    else
    {
        state.hasPlayer = true;
        state.authenticated = true;
        state.local = {playerID, alias};
    }
    // Posted during the call, after the state is complete, so observers that query the player see
    // the new one.
    PostSimple(kGameCenterPlayerDidChangeNotification);
    PostSimple(kGameCenterAuthenticationDidChangeNotification);
}

void GameCenterReportScore(const std::string& category, int64_t value, GameCenterErrorHandler handler)
{
    Later(
        [category, value, handler]()
        {
            const std::optional<std::string> error =
                Report(category, "score " + category + " " + std::to_string(value));
            if (handler)
                handler(error);
        });
}

void GameCenterReportAchievement(const std::string& identifier, double percent,
                                 GameCenterErrorHandler handler)
{
    Later(
        [identifier, percent, handler]()
        {
            char text[64];
            // Six significant digits without trailing zeros: 50.0 is logged as "50" and
            // 33.33333333 as "33.3333".
            snprintf(text, sizeof(text), "%g", percent);
            const std::optional<std::string> error =
                Report(identifier, "achievement " + identifier + " " + text);
            if (handler)
                handler(error);
        });
}

const std::vector<std::string>& GameCenterReportLog()
{
    // Refers into the shared state, so the caller sees later reports appear in it and a reload
    // empty it.
    return State().log;
}

void GameCenterScriptFailures(const std::string& identifier, int count)
{
    // Replaces the remaining count rather than adding to it; 0 ends the failures.
    State().failures[identifier] = count;
}

void GameCenterShowScreen(GameCenterScreen screen, const std::string& category,
                          std::function<void()> didFinish)
{
    // Nothing is drawn: the request is only recorded, and didFinish waits for
    // GameCenterFinishScreen.
    State().screen = screen;
    State().category = category;
    State().didFinish = std::move(didFinish);
}

GameCenterScreen GameCenterShownScreen()
{
    return State().screen;
}

const std::string& GameCenterShownCategory()
{
    return State().category;
}

void GameCenterFinishScreen()
{
    // The callback is taken out and the screen cleared before it is called, so a callback that
    // shows another screen does not have that one wiped. Finishing again with no screen shown
    // calls nothing.
    std::function<void()> didFinish = std::move(State().didFinish);
    State().screen = kGameCenterNoScreen;
    State().category.clear();
    State().didFinish = nullptr;
    if (didFinish)
        didFinish();
}
