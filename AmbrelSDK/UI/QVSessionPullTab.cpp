// The session's pull-tab activations: skin choice by page or tab list, the
// rewriting of a custom tab list into the loaded skins, and the tab tables.
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPullTabClosing.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "AmbrelSDK/UI/QVSessionUI.h"

namespace
{
const char* const kPullTabErrorPrefix = "Ambrel Error: ";
const char* const kPullTabContext = "Unable to show Ambrel tab overlay";

// Ties a page name to the base names of its two skins; the edge is added later by SkinName.
struct PullTabSkins
{
    const char* name;
    const char* portrait;
    const char* landscape;
};

const PullTabSkins kPageSkins[] = {
    {"news", "news_portrait", "news_landscape"},
    {"achievements", "achievements_portrait", "achievements_landscape"},
    {"leaderboards", "leaderboard_portrait", "leaderboard_landscape"},
    {"gifting", "gifting_portrait", "gifting_landscape"},
    {"challenges", "challenges_portrait", "challenges_landscape"},
    {"profile", "profile_portrait", "profile_landscape"},
    {"ambrel", "ambrel_portrait", "ambrel_landscape"},
    {"findfriends", "findfriends_portrait", "findfriends_landscape"},
};

// Edge "right" and base "news_portrait" give "pulltab/right/news_portrait", the name under which
// theming looks up the skin.
std::string SkinName(const std::string& edge, const std::string& base)
{
    return "pulltab/" + edge + "/" + base;
}

// Fills the skin's tab items, in order, from the list; items beyond it stay.
void RewriteTabItems(ServerDataTree& skin, const std::vector<std::string>& tabs, const std::string& edge)
{
    // Each test guards the next: on a JSON object that can be changed, the index operator would
    // add a missing key, and on a value that is not an object it would throw.
    if (!skin.is_object() || !skin.contains("items") || !skin["items"].is_array())
        return;
    size_t k = 0;
    for (ServerDataTree& item : skin["items"])
    {
        if (k >= tabs.size())
            break;
        if (!item.is_object() || !item.contains("type") || item["type"] != "tab")
            continue;
        // For "settings" on the right edge, href becomes "account_settings.cuid", image
        // "images/pulltab_right/tab_profile.png" and id "settingstab".
        const std::string& tab = tabs[k];
        const std::string picture = QVSessionInterface::baseImageForTabIdString(tab);
        const std::string folder = "images/pulltab_" + edge + "/tab_" + picture;
        item["href"] = QVSessionInterface::cuidForTabIdString(tab);
        item["image"] = folder + ".png";
        item["contractimage"] = folder + "_contract.png";
        item["expandimage"] = folder + "_expand.png";
        item["id"] = tab + "tab";
        // Only items of type "tab" use up a name, so other items between them don't shift the
        // order.
        ++k;
    }
}
} // namespace

// Zero and any unknown number give the bottom edge, so the result can always be used in a skin
// name.
std::string QVSessionInterface::edgeStringFromEdge(int edge)
{
    switch (edge)
    {
    case 1:
        return "right";
    case 2:
        return "top";
    case 3:
        return "left";
    default:
        return "bottom";
    }
}

// Names outside the table get the suffix added, so "profile" gives "profile.cuid". "switchuser" is
// the entry that leads to a bare word, "logout", instead of a page.
std::string QVSessionInterface::cuidForTabIdString(const std::string& tabName)
{
    static const std::pair<const char*, const char*> pages[] = {
        {"leaderboards", "leaderboard.cuid"},
        {"news", "inbox.cuid"},
        {"gifting", "promotional_gifts.cuid"},
        {"virtualgoods", "virtual_goods_store.cuid"},
        {"virtualcurrencies", "virtual_currencies.cuid"},
        {"findfriends", "find_friends.cuid"},
        {"facebook", "facebook_settings.cuid"},
        {"twitter", "twitter_settings.cuid"},
        {"giftsandmarket", "gifts_and_market.cuid"},
        {"settings", "account_settings.cuid"},
        {"switchuser", "logout"},
    };
    for (const auto& [name, page] : pages)
        if (tabName == name)
            return page;
    return tabName + ".cuid";
}

// Several tabs share one picture, and a name not listed here is its own picture name.
std::string QVSessionInterface::baseImageForTabIdString(const std::string& tabName)
{
    if (tabName == "findfriends" || tabName == "facebook" || tabName == "twitter")
        return "friends";
    if (tabName == "giftsandmarket")
        return "gifting";
    if (tabName == "settings" || tabName == "switchuser")
        return "profile";
    return tabName;
}

// Looks up the skins for the edge, fills the request and stores what the factory returns. True
// means _pullTabController is set, so callers may use it only after a true result.
bool QVSessionInterface::createPullTab(const std::string& landscapeBase, const std::string& portraitBase, int edge,
                                       int state, const std::string& missingWhat)
{
    const std::string edgeName = edgeStringFromEdge(edge);
    QVTheming& theming = QVTheming::sharedInstance();
    const std::string landscape = SkinName(edgeName, landscapeBase);
    const std::string portrait = SkinName(edgeName, portraitBase);
    std::shared_ptr<ServerDataTree> landscapeSkin = theming.getSkinDescription(landscape, false);
    std::shared_ptr<ServerDataTree> portraitSkin = theming.getSkinDescription(portrait, false);
    std::shared_ptr<ServerDataTree> frames = theming.getSkinDescription(SkinName(edgeName, "overlay_position"), false);
    // Both orientations must be there, since the tab is given both names at once. The position
    // data is not tested and goes into the request as it was found.
    if (landscapeSkin == nullptr || portraitSkin == nullptr)
    {
        QVLog("%s Ambrel tab overlay theme data is not available for %s from the %s edge.  Please ensure the theme "
              "data is up to date.",
              kPullTabErrorPrefix, missingWhat.c_str(), edgeName.c_str());
        return false;
    }
    const QVPullTabFactory& factory = QVGetPullTabFactory();
    if (!factory)
    {
        QVLog("%s %s - no pull tab is available", kPullTabErrorPrefix, kPullTabContext);
        return false;
    }
    QVPullTabRequest request;
    request.delegate = this;
    request.landscapeView = landscape;
    request.portraitView = portrait;
    request.parentView = QVGetTopApplicationWindow();
    request.screenEdge = edge;
    request.state = state;
    request.frameData = frames;
    _pullTabController = factory(request);
    return _pullTabController != nullptr;
}

void QVSessionInterface::activateAmbrelPullTabOn(const std::string& tabName, int edge, bool closed)
{
    // A pull tab that already exists is kept, and the call does nothing.
    if (!validateSessionAndTheme(kPullTabContext) || _pullTabController != nullptr)
        return;
    QVLoginHandler::SharedInstance()->UiHasBeenActivated();
    // These stay in force for a page name missing from the table, which then shows the news skins.
    const char* portrait = "news_portrait";
    const char* landscape = "news_landscape";
    for (const PullTabSkins& skins : kPageSkins)
        if (tabName == skins.name)
            portrait = skins.portrait, landscape = skins.landscape;
    bool twoStage = true;
    // News on the bottom edge has a single stage and ignores the wish to start closed, so its
    // state is 2. Any other combination gives 1 when closed and 3 when not.
    if (tabName == "news" && edge == 0)
        twoStage = false, closed = false;
    const int state = closed ? 1 : (twoStage ? 3 : 2);
    if (createPullTab(landscape, portrait, edge, state, "'" + tabName + "'"))
        _pullTabController->setTwoStageMode(twoStage);
}

void QVSessionInterface::activateAmbrelPullTabOnLeaderboardWithId(const std::string& leaderboardId, int edge,
                                                                  bool closed)
{
    if (!validateSessionAndTheme(kPullTabContext))
        return;
    // The login handler is told even when a pull tab already exists, so this call comes before the
    // test for one.
    QVLoginHandler::SharedInstance()->UiHasBeenActivated();
    if (_pullTabController != nullptr)
        return;
    if (!createPullTab("leaderboard_landscape", "leaderboard_portrait", edge, closed ? 1 : 3, "'leaderboards'"))
        return;
    _pullTabController->setTwoStageMode(true);
    // The id can be set only on a finished controller, hence after createPullTab has succeeded.
    _pullTabController->setLeaderboardId(leaderboardId);
}

void QVSessionInterface::activateAmbrelPullTabOnTabs(const std::vector<std::string>& tabs, int edge, bool closed)
{
    if (!validateSessionAndTheme(kPullTabContext) || _pullTabController != nullptr)
        return;
    QVLoginHandler::SharedInstance()->UiHasBeenActivated();
    const size_t n = tabs.size();
    // The skin follows the number of tabs: five names still use the four-tab skin, and an empty
    // list uses the one-tab skin with nothing rewritten.
    const std::string base = n >= 4 ? "ambrel_4tab" : n == 3 ? "ambrel_3tab" : n == 2 ? "ambrel_2tab" : "ambrel_1tab";
    const std::string edgeName = edgeStringFromEdge(edge);
    QVTheming& theming = QVTheming::sharedInstance();
    std::shared_ptr<ServerDataTree> landscape = theming.getSkinDescription(SkinName(edgeName, base + "_landscape"), false);
    std::shared_ptr<ServerDataTree> portrait = theming.getSkinDescription(SkinName(edgeName, base + "_portrait"), false);
    // The custom tabs are written into the trees theming hands out, and createPullTab then asks
    // for the same skins by name. The rewriting must come first and relies on both lookups sharing
    // one tree. If either skin is missing, createPullTab logs it.
    if (landscape != nullptr && portrait != nullptr)
    {
        RewriteTabItems(*landscape, tabs, edgeName);
        RewriteTabItems(*portrait, tabs, edgeName);
    }
    if (createPullTab(base + "_landscape", base + "_portrait", edge, closed ? 1 : 3, "custom tabs"))
        _pullTabController->setTwoStageMode(true);
}

// Only asks the controller to close. The pointer is kept until the controller reports back through
// onPullTabViewControllerDeactivated.
void QVSessionInterface::deactivateAmbrelPullTabWithAnimation(bool animated)
{
    if (_pullTabController != nullptr)
        _pullTabController->deactivateWithAnimation(animated);
}

void QVSessionInterface::resetAmbrelPullTabState()
{
    if (_pullTabController != nullptr)
        _pullTabController->resetAmbrelPullTabState();
}

void QVSessionInterface::onPullTabViewControllerDeactivated()
{
    // The controller is the one reporting, so it is destroyed later and not during its own call.
    // The member is already empty when QVPullTabClosedForGood runs, so a new pull tab may be
    // opened from there.
    releaseLater(std::move(_pullTabController));
    QVPullTabClosedForGood();
    // The Facebook and Twitter delegates are the pull tab's only while it lives;
    // their owners (the social log-ins) are not built yet, so nothing else holds it.
}
