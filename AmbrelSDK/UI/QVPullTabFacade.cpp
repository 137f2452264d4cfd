/*
 * Turns pull-tab requests into a trace line, a usage event and a session call, in that order.
 * Public methods first translate the edge name through WithEdge; some then go to the numeric
 * method for their page, while others wrap one tab name in a list and share the path of
 * activateAmbrelPullTabOn. Both routes end in a small set of helpers that consult gTarget, the one
 * piece of shared state, before falling back to the data store or the session interface.
 * InstallAmbrelPullTabFacade puts the same public methods behind the session's hooks.
 */
#include "AmbrelSDK/UI/QVPullTabFacade.h"

#include <cctype>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"

namespace
{
// Starts with empty functions, so the defaults apply until a target is set. Each function is
// tested on its own where it is used, so a target may replace just one of them.
QVPullTabFacadeTarget gTarget;

// With neither a replacement nor a data store the event is dropped, and the overlay request still
// goes on.
void LogUsage(const std::string& type)
{
    if (gTarget.logUsage)
        gTarget.logUsage(type);
    else if (QVDataStore* store = QVDataStore::SharedInstance())
        store->LogUsageDataForUiActivatedWithType(type);
}

void SessionOpen(const std::string& tab, int edge, bool closed)
{
    if (gTarget.activateOn)
        gTarget.activateOn(tab, edge, closed);
    else
        QVSessionInterface::sharedInstance().activateAmbrelPullTabOn(tab, edge, closed);
}

void SessionOpenTabs(const std::vector<std::string>& tabs, int edge, bool closed)
{
    if (gTarget.activateOnTabs)
        gTarget.activateOnTabs(tabs, edge, closed);
    else
        QVSessionInterface::sharedInstance().activateAmbrelPullTabOnTabs(tabs, edge, closed);
}

// The page operations of the private category: trace, usage, session.
void OpenPage(const char* operation, const char* usage, const char* tab, int edge, bool closed)
{
    QVLog("--> %s [screenEdge %d][closed %d]", operation, edge, closed ? 1 : 0);
    LogUsage(usage);
    SessionOpen(tab, edge, closed);
}

// The list counterpart of OpenPage. The usage type is worked out from the list rather than passed
// in, so callers must have ruled out an empty list.
void OpenTabs(const std::vector<std::string>& tabs, int edge, bool closed)
{
    QVLog("--> activateAmbrelPullTabUIOn:<custom list>  [screenEdge %d][closed %d]", edge, closed ? 1 : 0);
    LogUsage(QVPullTabUsageTypeForTabs(tabs));
    SessionOpenTabs(tabs, edge, closed);
}

// Maps the name and runs the call with the edge number; an unknown name logs the error.
template <typename Call> void WithEdge(const std::optional<std::string>& edgeName, Call call)
{
    // The call runs before WithEdge returns, which is why the callers' lambdas can capture their
    // arguments by reference. On an unknown name it does not run at all, so no usage is recorded
    // either.
    const std::optional<int> edge = QVPullTabEdgeFromName(edgeName);
    if (!edge)
    {
        QVLog("%s Invalid screen edge requested for Ambrel tab overlay", "Ambrel Error: ");
        return;
    }
    call(*edge);
}

// Goes through the public list method, so a page opened this way gets the same edge check as a
// custom list and its trace line reads as a custom list. The usage type still names the page,
// because the list has exactly one tab.
void OpenNamedList(const std::vector<std::string>& tabs, const std::optional<std::string>& edge, bool closed)
{
    AmbrelSessionPullTab::activateAmbrelPullTabOn(tabs, edge, closed);
}
} // namespace

// Replaces the whole target, not just the functions that are filled in; passing a
// default-constructed one brings back the defaults.
void QVSetPullTabFacadeTarget(const QVPullTabFacadeTarget& target)
{
    gTarget = target;
}

std::optional<int> QVPullTabEdgeFromName(const std::optional<std::string>& edgeName)
{
    // The position in this array is the edge number, so the order must stay: "top" gives 2. The
    // comparison is exact, so "Top" matches nothing.
    static const char* const names[] = {"bottom", "right", "top", "left"};
    const std::string name = edgeName.value_or("bottom");
    for (int edge = 0; edge < 4; ++edge)
        if (name == names[edge])
            return edge;
    return std::nullopt;
}

std::string QVPullTabUsageTypeForTabs(const std::vector<std::string>& tabs)
{
    // Longer lists are counted by size alone, with four or more sharing one type. A single tab is
    // counted by name.
    if (tabs.size() >= 4)
        return "CUSTOM_4TABS_PULLTAB";
    if (tabs.size() == 3)
        return "CUSTOM_3TABS_PULLTAB";
    if (tabs.size() == 2)
        return "CUSTOM_2TABS_PULLTAB";
    // The two renames come before the upper-casing because they compare the lower-case tab names.
    // So "news" gives INBOX_PULLTAB, "giftsandmarket" gives GIFTING_AND_MARKET_PULLTAB, and
    // "settings" simply gives SETTINGS_PULLTAB.
    std::string type = tabs.empty() ? std::string() : tabs.front();
    if (type == "news")
        type = "INBOX";
    else if (type == "giftsandmarket")
        type = "GIFTING_AND_MARKET";
    // The cast matters: toupper is undefined for a negative char value other than EOF.
    for (char& c : type)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return type + "_PULLTAB";
}

std::vector<std::string> QVPullTabNamesFromNumbers(const std::vector<int>& numbers)
{
    // Number n picks names[n - 1], and the range check in the loop has to match the array's
    // length. For example {2, 9, 5} gives "profile" and "challenges"; repeated numbers give
    // repeated names.
    static const char* const names[] = {"news",       "profile", "leaderboards",     "achievements",
                                        "challenges", "gifting", "virtualcurrencies"};
    std::vector<std::string> tabs;
    for (int number : numbers)
        if (number >= 1 && number <= 7)
            tabs.push_back(names[number - 1]);
    return tabs;
}

// The private category.

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIFromScreenEdge(int edge, bool closed)
{
    // The general page is counted under the same usage type as the profile page, so the events
    // alone do not tell the two apart.
    OpenPage("activateAmbrelPullTabUI", "PROFILE_PULLTAB", "ambrel", edge, closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnNewsFromScreenEdge(int edge, bool closed)
{
    // The usage type says INBOX, matching what QVPullTabUsageTypeForTabs gives for a list holding
    // only "news".
    OpenPage("activateAmbrelPullTabUIOnNews", "INBOX_PULLTAB", "news", edge, closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnProfileFromScreenEdge(int edge, bool closed)
{
    OpenPage("activateAmbrelPullTabUIOnProfile", "PROFILE_PULLTAB", "profile", edge, closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnLeaderboardsFromScreenEdge(int edge, bool closed)
{
    OpenPage("activateAmbrelPullTabUIOnLeaderboards", "LEADERBOARDS_PULLTAB", "leaderboards", edge, closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnLeaderboardWithId(const std::string& leaderboardId,
                                                                             int edge, bool closed)
{
    // Does not use OpenPage because the session call takes a leaderboard id instead of a tab name.
    // The id reaches the trace and the session, while the usage event is the same as for the
    // leaderboards page.
    QVLog("--> activateAmbrelPullTabUIOnLeaderboardWithId %s [screenEdge %d][closed %d]",
          leaderboardId.c_str(), edge, closed ? 1 : 0);
    LogUsage("LEADERBOARDS_PULLTAB");
    if (gTarget.activateOnLeaderboard)
        gTarget.activateOnLeaderboard(leaderboardId, edge, closed);
    else
        QVSessionInterface::sharedInstance().activateAmbrelPullTabOnLeaderboardWithId(leaderboardId, edge,
                                                                                      closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnAchievementsFromScreenEdge(int edge, bool closed)
{
    OpenPage("activateAmbrelPullTabUIOnAchievements", "ACHIEVEMENTS_PULLTAB", "achievements", edge, closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnChallengesFromScreenEdge(int edge, bool closed)
{
    OpenPage("activateAmbrelPullTabUIOnChallenges", "CHALLENGES_PULLTAB", "challenges", edge, closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnGiftsFromScreenEdge(int edge, bool closed)
{
    // The public gifts method does not come here: it opens a one-tab list. Both record
    // GIFTING_PULLTAB, but this one reaches activateOn and the other activateOnTabs.
    OpenPage("activateAmbrelPullTabUIOnGifts", "GIFTING_PULLTAB", "gifting", edge, closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnFindFriendsFromScreenEdge(int edge, bool closed)
{
    OpenPage("activateAmbrelPullTabUIOnFindFriends", "FINDFRIENDS_PULLTAB", "findfriends", edge, closed);
}

void AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOn(const std::optional<std::vector<int>>& tabNumbers,
                                                            int edge, bool closed)
{
    // A missing list is treated like an empty one. Unknown numbers are gone before the usage type
    // is chosen, so {1, 12} counts as the single tab "news" and {1, 3} as CUSTOM_2TABS_PULLTAB.
    const std::vector<std::string> tabs = QVPullTabNamesFromNumbers(tabNumbers.value_or(std::vector<int>()));
    // A list with no known number leaves nothing to show: treated as an invalid list.
    if (tabs.empty())
    {
        QVLog("--> activateAmbrelPullTabOn:<custom list> with invalid tabs array");
        return;
    }
    OpenTabs(tabs, edge, closed);
}

// Unlike the other methods of this class it takes the edge by name, since it runs through the
// public list method.
void AmbrelSessionPullTabPrivate::activateAmbrelPullTabOnSwitchUserFromScreenEdge(
    const std::optional<std::string>& edgeName, bool closed)
{
    OpenNamedList({"switchuser"}, edgeName, closed);
}

// The public category.

void AmbrelSessionPullTab::deactivateAmbrelPullTab()
{
    QVLog("--> deactivateAmbrelPullTab");
    LogUsage("DEACTIVATED_PULLTAB");
    if (gTarget.deactivate)
        gTarget.deactivate();
    else
        QVSessionInterface::sharedInstance().deactivateAmbrelPullTab();
}

void AmbrelSessionPullTab::resetAmbrelPullTabState()
{
    QVLog("--> resetAmbrelPullTabState");
    LogUsage("RESET_PULLTAB");
    if (gTarget.reset)
        gTarget.reset();
    else
        QVSessionInterface::sharedInstance().resetAmbrelPullTabState();
}

// Defines a public method that translates the edge name and forwards to a private method taking
// (int, bool). Keep line comments out of the body: the trailing backslashes would join the
// following lines to them.
#define QV_PULLTAB_BY_NAME(Public, Private)                                                                  \
    void AmbrelSessionPullTab::Public(const std::optional<std::string>& edge, bool closed)                   \
    {                                                                                                        \
        WithEdge(edge, [&](int number) { AmbrelSessionPullTabPrivate::Private(number, closed); });           \
    }

QV_PULLTAB_BY_NAME(activateAmbrelPullTabFromScreenEdge, activateAmbrelPullTabUIFromScreenEdge)
QV_PULLTAB_BY_NAME(activateAmbrelPullTabOnProfileFromScreenEdge,
                   activateAmbrelPullTabUIOnProfileFromScreenEdge)
QV_PULLTAB_BY_NAME(activateAmbrelPullTabOnAchievementsFromScreenEdge,
                   activateAmbrelPullTabUIOnAchievementsFromScreenEdge)
QV_PULLTAB_BY_NAME(activateAmbrelPullTabOnNewsFromScreenEdge, activateAmbrelPullTabUIOnNewsFromScreenEdge)
QV_PULLTAB_BY_NAME(activateAmbrelPullTabOnLeaderboardsFromScreenEdge,
                   activateAmbrelPullTabUIOnLeaderboardsFromScreenEdge)
QV_PULLTAB_BY_NAME(activateAmbrelPullTabOnChallengesFromScreenEdge,
                   activateAmbrelPullTabUIOnChallengesFromScreenEdge)
QV_PULLTAB_BY_NAME(activateAmbrelPullTabOnFindFriendsFromScreenEdge,
                   activateAmbrelPullTabUIOnFindFriendsFromScreenEdge)
#undef QV_PULLTAB_BY_NAME

void AmbrelSessionPullTab::activateAmbrelPullTabOnLeaderboardWithId(const std::string& leaderboardId,
                                                                    const std::optional<std::string>& edge,
                                                                    bool closed)
{
    // Written out because the macro has no room for the extra id argument.
    WithEdge(edge,
             [&](int number) {
                 AmbrelSessionPullTabPrivate::activateAmbrelPullTabUIOnLeaderboardWithId(leaderboardId,
                                                                                         number, closed);
             });
}

void AmbrelSessionPullTab::activateAmbrelPullTabOnSettingsFromScreenEdge(
    const std::optional<std::string>& edge, bool closed)
{
    OpenNamedList({"settings"}, edge, closed);
}

void AmbrelSessionPullTab::activateAmbrelPullTabOnGiftsFromScreenEdge(const std::optional<std::string>& edge,
                                                                      bool closed)
{
    OpenNamedList({"gifting"}, edge, closed);
}

void AmbrelSessionPullTab::activateAmbrelPullTabOnVirtualGoodsFromScreenEdge(
    const std::optional<std::string>& edge, bool closed)
{
    OpenNamedList({"virtualgoods"}, edge, closed);
}

void AmbrelSessionPullTab::activateAmbrelPullTabOnVirtualCurrenciesFromScreenEdge(
    const std::optional<std::string>& edge, bool closed)
{
    OpenNamedList({"virtualcurrencies"}, edge, closed);
}

void AmbrelSessionPullTab::activateAmbrelPullTabOnGiftsAndMarketFromScreenEdge(
    const std::optional<std::string>& edge, bool closed)
{
    // The usage event for this tab is renamed by QVPullTabUsageTypeForTabs, so a change to the
    // string here must be made there too.
    OpenNamedList({"giftsandmarket"}, edge, closed);
}

void AmbrelSessionPullTab::activateAmbrelPullTabOnFriendsFromScreenEdge(
    const std::optional<std::string>& edge, bool closed)
{
    OpenNamedList({"friends"}, edge, closed);
}

void AmbrelSessionPullTab::activateAmbrelPullTabOn(const std::optional<std::vector<std::string>>& tabs,
                                                   const std::optional<std::string>& edge, bool closed)
{
    // Checked before the edge, so when both are invalid only the list is reported. It also makes
    // the dereference in the lambda below valid.
    if (!tabs || tabs->empty())
    {
        QVLog("--> activateAmbrelPullTabOn:<custom list> with invalid tabs array");
        return;
    }
    WithEdge(edge, [&](int number) { OpenTabs(*tabs, number, closed); });
}

void InstallAmbrelPullTabFacade()
{
    // Default arguments are not part of a function pointer's type, so the hook has to pass closed
    // explicitly.
    typedef void (*ByName)(const std::optional<std::string>&, bool);
    // The index is the type number the hook receives, from 0 for profile to 11 for news. Inserting
    // or reordering entries changes which page existing callers open; new ones belong at the end.
    // Being static, the table can be used by the captureless lambda after this function returns.
    static const ByName kTypes[] = {
        &AmbrelSessionPullTab::activateAmbrelPullTabOnProfileFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnChallengesFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnLeaderboardsFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnAchievementsFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnFriendsFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnSettingsFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnGiftsFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnVirtualGoodsFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnVirtualCurrenciesFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnFindFriendsFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnGiftsAndMarketFromScreenEdge,
        &AmbrelSessionPullTab::activateAmbrelPullTabOnNewsFromScreenEdge,
    };
    AmbrelSessionHooks& hooks = GetAmbrelSessionHooks();
    hooks.activatePullTab = [](int type, const std::optional<std::string>& edge, bool closed)
    {
        // A type outside the table is ignored without a trace line.
        if (type >= 0 && type < int(std::size(kTypes)))
            kTypes[type](edge, closed);
    };
    hooks.activatePullTabOnLeaderboard = [](const std::optional<std::string>& id,
                                            const std::optional<std::string>& edge, bool closed) {
        // A missing id is passed on as an empty string instead of stopping the call.
        AmbrelSessionPullTab::activateAmbrelPullTabOnLeaderboardWithId(id.value_or(std::string()), edge,
                                                                       closed);
    };
    hooks.activatePullTabOn = [](const QVValue& tabs, const std::optional<std::string>& edge, bool closed)
    {
        // Stays unset when the value is not an array, which activateAmbrelPullTabOn reports as an
        // invalid list, just as it does an empty array.
        std::optional<std::vector<std::string>> names;
        if (tabs.IsArray() && tabs.ArrayValue() != nullptr)
        {
            names.emplace();
            // Items that are not strings are kept by their description, so the list keeps its
            // length and with it the CUSTOM_ usage type.
            for (const QVValue& item : tabs.ArrayValue()->Items())
                names->push_back(item.IsString() ? item.StringValue() : item.Description());
        }
        AmbrelSessionPullTab::activateAmbrelPullTabOn(names, edge, closed);
    };
    hooks.deactivatePullTab = [] { AmbrelSessionPullTab::deactivateAmbrelPullTab(); };
    hooks.resetPullTabState = [] { AmbrelSessionPullTab::resetAmbrelPullTabState(); };
}
