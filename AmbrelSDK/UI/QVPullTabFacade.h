#pragma once
// The game's way to the edge pull tab: class methods that name the screen
// edge by name ("bottom", "right", "top", "left") or by number (0 to 3) and
// the page by the operation or by a list of tabs. Each logs its trace line,
// records a usage event and asks the session to open the overlay. The forms
// without a closed flag open closed. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the facade's calls land; tests replace it. By default the data store
// records the usage and the session interface opens the overlay.
struct QVPullTabFacadeTarget
{
    std::function<void(const std::string& usageType)> logUsage;
    std::function<void(const std::string& tabName, int edge, bool closed)> activateOn;
    std::function<void(const std::string& leaderboardId, int edge, bool closed)> activateOnLeaderboard;
    std::function<void(const std::vector<std::string>& tabs, int edge, bool closed)> activateOnTabs;
    std::function<void()> deactivate;
    std::function<void()> reset;
};
// Empty functions fall back to the defaults.
void QVSetPullTabFacadeTarget(const QVPullTabFacadeTarget& target);

// The edge number of a name (a missing name is "bottom"); none for any other name.
std::optional<int> QVPullTabEdgeFromName(const std::optional<std::string>& edgeName);
// The usage type of a tab list ("INBOX_PULLTAB", "CUSTOM_3TABS_PULLTAB", ...); the list is not empty.
std::string QVPullTabUsageTypeForTabs(const std::vector<std::string>& tabs);
// The tab names of tab numbers 1 to 7, in order; other numbers are skipped.
std::vector<std::string> QVPullTabNamesFromNumbers(const std::vector<int>& numbers);

// The operations with the edge as a number.
class AmbrelSessionPullTabPrivate
{
public:
    static void activateAmbrelPullTabUIFromScreenEdge(int edge, bool closed = true);
    static void activateAmbrelPullTabUIOnNewsFromScreenEdge(int edge, bool closed = true);
    static void activateAmbrelPullTabUIOnProfileFromScreenEdge(int edge, bool closed = true);
    static void activateAmbrelPullTabUIOnLeaderboardsFromScreenEdge(int edge, bool closed = true);
    static void activateAmbrelPullTabUIOnLeaderboardWithId(const std::string& leaderboardId, int edge,
                                                           bool closed = true);
    static void activateAmbrelPullTabUIOnAchievementsFromScreenEdge(int edge, bool closed = true);
    static void activateAmbrelPullTabUIOnChallengesFromScreenEdge(int edge, bool closed = true);
    static void activateAmbrelPullTabUIOnGiftsFromScreenEdge(int edge, bool closed = true);
    static void activateAmbrelPullTabUIOnFindFriendsFromScreenEdge(int edge, bool closed = true);
    static void activateAmbrelPullTabUIOn(const std::optional<std::vector<int>>& tabNumbers, int edge,
                                          bool closed = true);
    static void activateAmbrelPullTabOnSwitchUserFromScreenEdge(const std::optional<std::string>& edgeName,
                                                                bool closed = true);
};

// The operations with the edge as a name.
class AmbrelSessionPullTab
{
public:
    static void deactivateAmbrelPullTab();
    static void resetAmbrelPullTabState();
    static void activateAmbrelPullTabFromScreenEdge(const std::optional<std::string>& edge,
                                                    bool closed = true);
    static void activateAmbrelPullTabOnProfileFromScreenEdge(const std::optional<std::string>& edge,
                                                             bool closed = true);
    static void activateAmbrelPullTabOnAchievementsFromScreenEdge(const std::optional<std::string>& edge,
                                                                  bool closed = true);
    static void activateAmbrelPullTabOnNewsFromScreenEdge(const std::optional<std::string>& edge,
                                                          bool closed = true);
    static void activateAmbrelPullTabOnLeaderboardsFromScreenEdge(const std::optional<std::string>& edge,
                                                                  bool closed = true);
    static void activateAmbrelPullTabOnLeaderboardWithId(const std::string& leaderboardId,
                                                         const std::optional<std::string>& edge,
                                                         bool closed = true);
    static void activateAmbrelPullTabOnChallengesFromScreenEdge(const std::optional<std::string>& edge,
                                                                bool closed = true);
    static void activateAmbrelPullTabOnFindFriendsFromScreenEdge(const std::optional<std::string>& edge,
                                                                 bool closed = true);
    static void activateAmbrelPullTabOnSettingsFromScreenEdge(const std::optional<std::string>& edge,
                                                              bool closed = true);
    static void activateAmbrelPullTabOnGiftsFromScreenEdge(const std::optional<std::string>& edge,
                                                           bool closed = true);
    static void activateAmbrelPullTabOnVirtualGoodsFromScreenEdge(const std::optional<std::string>& edge,
                                                                  bool closed = true);
    static void activateAmbrelPullTabOnVirtualCurrenciesFromScreenEdge(const std::optional<std::string>& edge,
                                                                       bool closed = true);
    static void activateAmbrelPullTabOnGiftsAndMarketFromScreenEdge(const std::optional<std::string>& edge,
                                                                    bool closed = true);
    static void activateAmbrelPullTabOnFriendsFromScreenEdge(const std::optional<std::string>& edge,
                                                             bool closed = true);
    static void activateAmbrelPullTabOn(const std::optional<std::vector<std::string>>& tabs,
                                        const std::optional<std::string>& edge, bool closed = true);
};

// Connects the session's pull-tab hooks (the script bridge's commands) to this facade.
void InstallAmbrelPullTabFacade();
