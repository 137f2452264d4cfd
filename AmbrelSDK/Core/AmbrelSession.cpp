/*
 * Carries the SDK's static calls to one of two places: the private session, for start, end,
 * settings and sign-in state, or the installed hooks, for the interface, posts, rotation and
 * application events. A call whose hook is empty ends quietly or answers a fixed value.
 * Leaderboard posts and the asynchronous achievement posts first hop to the main run loop and look
 * up their hook only there, so the hook installed at that moment is the one used. Hooks and game
 * services are file-wide copies, and installing a set replaces the old one whole.
 */
#include "AmbrelSDK/Core/AmbrelSession.h"

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "Platform/RunLoop.h"

namespace
{
// Starts with every hook empty. Calling an empty std::function throws, so each use below tests its
// hook first.
AmbrelSessionHooks gHooks;
// Only the address counts: it names the owner of the run-loop hops made here, which belong to the
// file and not to an object. The value is not read.
const char gMainThreadHopOwner = 0;

// The result points into the given optional, so it is good only while that optional lives. A
// present but empty string gives empty text, not "(null)".
const char* Text(const std::optional<std::string>& text)
{
    return text ? text->c_str() : "(null)";
}

// May give null. The callers test for that before using the result, except
// ApplicationDidFinishLaunchingWithOptions, which makes the call and drops the result.
QVPrivateSession* Session()
{
    return QVPrivateSession::SharedInstance();
}

// Goes straight to the data store, so usage is recorded even when there is no session and no
// interface hook. The type ends up in the last slot of the usage record.
void RecordUsage(const char* type)
{
    QVDataStore::SharedInstance()->LogUsageDataForUiActivatedWithType(type);
}

// Shared path of the calls that open a named tab: trace, usage record, then the hook. The usage
// record comes before the test for a session and a hook, so it counts the request even when
// nothing opens. Without a page the hook gets a missing URL, not an empty one. For example, the
// add-friends call gives the hook "profiletab" and the session's URL for "friends.cuid", while the
// profile call gives "profiletab" and no URL.
void OpenTab(const char* trace, const char* usage, const char* tab, const char* page = nullptr,
             bool loginRequired = true)
{
    QVLog("--> %s", trace);
    RecordUsage(usage);
    QVPrivateSession* session = Session();
    if (session == nullptr || !gHooks.activateUiOnTab)
        return;
    gHooks.activateUiOnTab(std::string(tab),
                           page != nullptr ? std::optional<std::string>(session->URLForPath(page)) : std::nullopt,
                           loginRequired);
}
} // namespace

// A hook left empty in the argument also clears the one installed before. To change a single hook,
// write through GetAmbrelSessionHooks instead.
void InstallAmbrelSessionHooks(const AmbrelSessionHooks& hooks)
{
    gHooks = hooks;
}

// Hands out the live object, so a hook assigned through the reference is used by the very next
// call that needs it.
AmbrelSessionHooks& GetAmbrelSessionHooks()
{
    return gHooks;
}

// Leaves no trace here, and does nothing when there is no session.
void AmbrelSession::InitWithAppID(const std::optional<std::string>& appId, AmbrelSessionDelegate* delegate,
                                  double version, const std::optional<std::string>& theme,
                                  const std::optional<std::string>& secretKey)
{
    if (QVPrivateSession* session = Session())
        session->SessionActivated(appId, delegate, version, theme, secretKey);
}

void AmbrelSession::LockToOrientation(int orientation)
{
    QVLog("--> lockToOrientation: [%d]", orientation);
    if (gHooks.lockToOrientation)
        gHooks.lockToOrientation(orientation);
}

void AmbrelSession::LockToOrientationList(const QVValue& orientations)
{
    QVLog("--> lockToOrientationList: [%s]", orientations.Description().c_str());
    if (gHooks.lockToOrientationList)
        gHooks.lockToOrientationList(orientations);
}

void AmbrelSession::CloseAmbrelSession()
{
    QVLog("--> closeAmbrelSession");
    if (QVPrivateSession* session = Session())
        session->SessionDeactivated();
}

// With no hook installed the interface counts as not active.
bool AmbrelSession::IsAmbrelUIActive()
{
    return gHooks.isUiActive ? gHooks.isUiActive() : false;
}

bool AmbrelSession::IsAmbrelPullTabActive()
{
    return gHooks.isPullTabActive ? gHooks.isPullTabActive() : false;
}

void AmbrelSession::DeactivateAmbrelUI()
{
    QVLog("--> deactivateAmbrelUI");
    if (gHooks.deactivateUi)
        gHooks.deactivateUi();
}

void AmbrelSession::ActivateAmbrelSetting(int setting, const QVValue& value)
{
    // The description is a temporary string that lives until the end of this statement, long
    // enough for the log call. A null value is still passed on to the session below; only the
    // trace treats it apart.
    QVLog("--> activateAmbrelSetting: [set %d][val %s]", setting, value.IsNull() ? "(null)" : value.Description().c_str());
    if (QVPrivateSession* session = Session())
        session->ActivateAmbrelSetting(setting, value);
}

// False means either a signed-out user or no session at all; the caller cannot tell the two apart.
bool AmbrelSession::UserIsSignedIntoAmbrel()
{
    QVPrivateSession* session = Session();
    return session != nullptr && session->IsUserSignedIn();
}

bool AmbrelSession::AppWasStartedFromPendingUrl()
{
    return gHooks.appWasStartedFromPendingUrl ? gHooks.appWasStartedFromPendingUrl() : false;
}

void AmbrelSession::ActivateAmbrelUIFromPendingUrl()
{
    QVLog("--> activateAmbrelUIFromPendingUrl");
    if (gHooks.activateUiFromPendingUrl)
        gHooks.activateUiFromPendingUrl();
}

void AmbrelSession::TEST_deleteAmbrelUserData()
{
    if (QVPrivateSession* session = Session())
        session->TEST_deleteAmbrelUserData();
}

bool AmbrelSession::IsGameCenterAvailableOnDevice()
{
    return gHooks.isGameCenterAvailableOnDevice && gHooks.isGameCenterAvailableOnDevice();
}

void AmbrelSession::TEST_GameCenterFunc()
{
    if (!gHooks.getGameCenterLocalPlayerFriendsList)
        return;
    gHooks.getGameCenterLocalPlayerFriendsList(
        [](const std::optional<std::vector<GameCenterPlayer>>& players, const std::optional<std::string>& error)
        {
            // The error is looked at first. The list must be both present and not empty before
            // front() is read, since front() of an empty vector is undefined. A player with no
            // friends therefore logs nothing.
            if (error)
                QVLog("error in TEST_GameCenterFunc %s", error->c_str());
            else if (players && !players->empty())
                QVLog("player alias %s", players->front().alias.c_str());
        });
}

// The handler is moved into the hook, which decides when to run it. Without a hook the handler is
// never run, so a caller must not block waiting for it.
void AmbrelSession::AuthenticateLocalPlayerWithCompletionHandler(
    std::function<void(const std::optional<std::string>& error)> handler)
{
    if (gHooks.authenticateLocalPlayer)
        gHooks.authenticateLocalPlayer(std::move(handler));
}

bool AmbrelSession::ApplicationDidFinishLaunchingWithOptions(const QVValue& launchOptions)
{
    // The result is not used; the session is asked for before the launch hook runs.
    Session();
    // The default is true here but false in ApplicationHandleOpenUrl: with no hooks the SDK raises
    // no objection to the launch, yet claims no URL.
    return gHooks.didFinishLaunchingWithOptions ? gHooks.didFinishLaunchingWithOptions(launchOptions) : true;
}

bool AmbrelSession::ApplicationHandleOpenUrl(const std::string& url)
{
    return gHooks.handleOpenUrl ? gHooks.handleOpenUrl(url) : false;
}

void AmbrelSession::ApplicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token)
{
    if (gHooks.didRegisterForRemoteNotifications)
        gHooks.didRegisterForRemoteNotifications(token);
}

void AmbrelSession::ApplicationDidFailToRegisterForRemoteNotificationsWithError(const std::string& error)
{
    if (gHooks.didFailToRegisterForRemoteNotifications)
        gHooks.didFailToRegisterForRemoteNotifications(error);
}

void AmbrelSession::ApplicationDidReceiveRemoteNotification(const QVValue& payload)
{
    if (gHooks.didReceiveRemoteNotification)
        gHooks.didReceiveRemoteNotification(payload);
}

void AmbrelSession::WillRotateToInterfaceOrientation(int orientation, double duration)
{
    QVLog("--> willRotateToInterfaceOrientation: [to %d][duration %f]", orientation, duration);
    if (gHooks.willRotate)
        gHooks.willRotate(orientation, duration);
}

void AmbrelSession::DidRotateFromInterfaceOrientation(int orientation)
{
    QVLog("--> didRotateFromInterfaceOrientation: [from %d]", orientation);
    if (gHooks.didRotate)
        gHooks.didRotate(orientation);
}

// On an iPad the hook gets neither a tab nor a URL, which leaves the first screen to its owner,
// and no usage is recorded. In all other cases, a missing session included, the profile path is
// taken; with no session that path stops after the trace and the usage record.
void AmbrelSession::ActivateAmbrelUI()
{
    QVPrivateSession* session = Session();
    if (session != nullptr && session->IsRunningOniPad())
    {
        QVLog("--> activateAmbrelUI");
        if (gHooks.activateUiOnTab)
            gHooks.activateUiOnTab(std::nullopt, std::nullopt, true);
        return;
    }
    OpenTab("activateAmbrelUI", "PROFILE", "profiletab");
}

void AmbrelSession::ActivateAmbrelUIAtProfile()
{
    OpenTab("activateAmbrelUIAtProfile", "PROFILE", "profiletab");
}

void AmbrelSession::ActivateAmbrelUIAtChallenges()
{
    OpenTab("activateAmbrelUIAtChallenges", "CHALLENGES", "challengestab", "challenges.cuid");
}

void AmbrelSession::ActivateAmbrelUIAtLeaderboards()
{
    OpenTab("activateAmbrelUIAtLeaderboards", "LEADERBOARDS", "leaderboardtab");
}

// Does not use OpenTab, because this hook takes the id itself and needs neither a tab nor a
// session. Its usage type is the same as that of the plain leaderboards call, so the two count
// together.
void AmbrelSession::ActivateAmbrelUIAtLeaderboardWithId(const std::string& leaderboardId)
{
    QVLog("--> activateAmbrelUIAtLeaderboardWithId");
    RecordUsage("LEADERBOARDS");
    if (gHooks.activateUiAtLeaderboard)
        gHooks.activateUiAtLeaderboard(leaderboardId);
}

void AmbrelSession::ActivateAmbrelUIAtAchievements()
{
    OpenTab("activateAmbrelUIAtAchievements", "ACHIEVEMENTS", "achievementstab");
}

// Shares its tab with the settings and invitation calls. The page decides what is shown, and the
// separate usage type keeps the counts apart.
void AmbrelSession::ActivateAmbrelUIAtAddFriends()
{
    OpenTab("activateAmbrelUIAtAddFriends", "ADDFRIENDS", "profiletab", "friends.cuid");
}

void AmbrelSession::ActivateAmbrelUIAtSettings()
{
    OpenTab("activateAmbrelUIAtSettings", "SETTINGS", "profiletab", "account_settings.cuid");
}

// Four calls from here on open "giftingtab"; they differ only in trace, usage type and page.
void AmbrelSession::ActivateAmbrelUIAtGifting()
{
    OpenTab("activateAmbrelUIAtGifting", "GIFTING", "giftingtab", "promotional_gifts.cuid");
}

void AmbrelSession::ActivateAmbrelUIAtGiftsAndMarket()
{
    OpenTab("activateAmbrelUIAtGiftsAndMarket", "GIFTING_AND_MARKET", "giftingtab", "gifts_and_market.cuid");
}

void AmbrelSession::ActivateAmbrelUIAtVirtualGoods()
{
    OpenTab("activateAmbrelUIAtVirtualGoods", "VIRTUALGOODS", "giftingtab", "virtual_goods_store.cuid");
}

void AmbrelSession::ActivateAmbrelUIAtVirtualCurrencies()
{
    OpenTab("activateAmbrelUIAtVirtualCurrencies", "VIRTUALCURRENCIES", "giftingtab", "virtual_currencies.cuid");
}

void AmbrelSession::ActivateAmbrelUIAtFindFriends()
{
    OpenTab("activateAmbrelUIAtFindFriends", "INV_AMBREL", "profiletab", "find_friends.cuid");
}

void AmbrelSession::ActivateAmbrelUIAtInviteFriends()
{
    OpenTab("activateAmbrelUIAtInviteFriends", "INV_FRIENDS", "profiletab", "suggest_via_external_friend.cuid");
}

// Passes false for the log-in requirement, as the Twitter call does. The other tab calls keep the
// default of true.
void AmbrelSession::InviteFriendsViaFacebook()
{
    OpenTab("inviteFriendsViaFacebook", "INV_FACEBOOK", "profiletab", "facebook_invite.cuid", false);
}

void AmbrelSession::InviteFriendsViaTwitter()
{
    OpenTab("inviteFriendsViaTwitter", "INV_TWITTER", "profiletab", "twitter_invite.cuid", false);
}

void AmbrelSession::PostChallengeResultForLastChallenge(double result, bool withDialog)
{
    QVLog("--> postChallengeResultForLastChallenge: [res %f][doDialog %d]", result, withDialog);
    if (gHooks.postChallengeResult)
        gHooks.postChallengeResult(result, withDialog);
}

// Runs the hook at once, on the caller's thread. False can mean that the hook said no or that
// there is no hook.
bool AmbrelSession::PostAchievement(const std::optional<std::string>& achievementId, bool obtained,
                                    const std::optional<std::string>& description, bool alwaysPopup)
{
    QVLog("--> postAchievement: [achievementId %s][obt %d][dsc %s][popup %d]", Text(achievementId), obtained,
          Text(description), alwaysPopup);
    // The session's form without Game Center passes an empty Game Center id.
    return gHooks.postAchievement ? gHooks.postAchievement(achievementId, obtained, description, alwaysPopup,
                                                           std::string())
                                  : false;
}

// The Game Center id goes on as given, so a missing one reaches the hook as nullopt, while the
// shorter form sends a present, empty string. Leaving the argument out is thus not the same as
// passing nullopt.
bool AmbrelSession::PostAchievement(const std::optional<std::string>& achievementId, bool obtained,
                                    const std::optional<std::string>& description, bool alwaysPopup,
                                    const std::optional<std::string>& gameCenterAchievementId)
{
    QVLog("--> postAchievement: [achievementId %s][obt %d][dsc %s][popup %d][gamecenter id %s]", Text(achievementId),
          obtained, Text(description), alwaysPopup, Text(gameCenterAchievementId));
    return gHooks.postAchievement
               ? gHooks.postAchievement(achievementId, obtained, description, alwaysPopup, gameCenterAchievementId)
               : false;
}

void AmbrelSession::PostAchievementAsync(const std::optional<std::string>& achievementId, bool obtained,
                                         const std::optional<std::string>& description, bool alwaysPopup)
{
    QVLog("--> postAchievementAsync: [achievementId %s][obt %d][dsc %s][popup %d]", Text(achievementId), obtained,
          Text(description), alwaysPopup);
    // Capturing by value copies the strings, which the hop needs because the caller's own may be
    // gone when it runs. The Text calls inside then point into those copies. The hook is a global
    // and is not captured, so it must be tested inside the lambda.
    PerformOnMainThreadWithoutWaiting(&gMainThreadHopOwner, [=]() {
        QVLog("--> doPostAchievement: [achievementId %s][obt %d][dsc %s][popup %d]", Text(achievementId), obtained,
              Text(description), alwaysPopup);
        if (gHooks.postAchievement)
            gHooks.postAchievement(achievementId, obtained, description, alwaysPopup, std::string());
    });
}

// Differs from the shorter form in its last argument: the copy carries the Game Center id
// unchanged, whether present or missing.
void AmbrelSession::PostAchievementAsync(const std::optional<std::string>& achievementId, bool obtained,
                                         const std::optional<std::string>& description, bool alwaysPopup,
                                         const std::optional<std::string>& gameCenterAchievementId)
{
    QVLog("--> postAchievementAsync: [achievementId %s][obt %d][dsc %s][popup %d][gamecenter id %s]",
          Text(achievementId), obtained, Text(description), alwaysPopup, Text(gameCenterAchievementId));
    PerformOnMainThreadWithoutWaiting(&gMainThreadHopOwner, [=]() {
        QVLog("--> doPostAchievementForGameCenter: [achievementId %s][obt %d][dsc %s][popup %d][gamecenter id %s]",
              Text(achievementId), obtained, Text(description), alwaysPopup, Text(gameCenterAchievementId));
        if (gHooks.postAchievement)
            gHooks.postAchievement(achievementId, obtained, description, alwaysPopup, gameCenterAchievementId);
    });
}

// Runs at once on the caller's thread, without a hop. The percentage is handed on as given,
// neither clamped nor rounded.
void AmbrelSession::PostAchievementProgress(const std::optional<std::string>& achievementId,
                                            const std::optional<std::string>& gameCenterId, double percentage,
                                            const std::optional<std::string>& description)
{
    QVLog("--> postAchievementProgress: [id %s][gdId %s][perc %f][desc %s]", Text(achievementId), Text(gameCenterId),
          percentage, Text(description));
    if (gHooks.postAchievementProgress)
        gHooks.postAchievementProgress(achievementId, gameCenterId, percentage, description);
}

namespace
{
// Common end of the leaderboard posts. The "do" trace is written when the post really runs, so a
// "postLeaderboardResult" line with no such line after it marks a post that the main run loop has
// not reached.
void HopLeaderboardPost(double result, const std::optional<std::string>& leaderboardId, bool lowestFirst,
                        const std::optional<std::string>& gameCenterId, bool timeBased)
{
    PerformOnMainThreadWithoutWaiting(&gMainThreadHopOwner, [=]() {
        QVLog("--> doPostLeaderboardResultForGameCenter: [res %f][id %s][lvf %d][gamecenter id %s][timeBased %d]",
              result, Text(leaderboardId), lowestFirst, Text(gameCenterId), timeBased);
        if (gHooks.postLeaderboardResult)
            gHooks.postLeaderboardResult(result, leaderboardId, lowestFirst, gameCenterId, timeBased);
    });
}
} // namespace

// Hands over to the longer form with isTimeBased false. That form writes its own trace, so one
// call leaves two "postLeaderboardResult" lines before the one from the hop.
void AmbrelSession::PostLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst)
{
    QVLog("--> postLeaderboardResult: [res %f][id %s][lvf %d]", result, leaderboardId.c_str(), lowestValFirst);
    PostLeaderboardResult(result, leaderboardId, lowestValFirst, false);
}

void AmbrelSession::PostLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                                          bool isTimeBased)
{
    QVLog("--> postLeaderboardResult: [res %f][id %s][lvf %d][timeBased %d]", result, leaderboardId.c_str(),
          lowestValFirst, isTimeBased);
    // The nullopt tells the hook that no Game Center id was given. The Game Center forms do not
    // send it, since they pass text in its place.
    HopLeaderboardPost(result, leaderboardId, lowestValFirst, std::nullopt, isTimeBased);
}

// Like the plain pair, this ends in the longer form and leaves two trace lines before the hop.
void AmbrelSession::PostLeaderboardResultForGameCenter(double result, const std::optional<std::string>& leaderboardId,
                                                       bool lowestValFirst,
                                                       const std::optional<std::string>& gameCenterLeaderboardId)
{
    QVLog("--> postLeaderboardResult: [res %f][id %s][lvf %d][gamecenter id %s]", result, Text(leaderboardId),
          lowestValFirst, Text(gameCenterLeaderboardId));
    PostLeaderboardResultForGameCenter(result, leaderboardId, lowestValFirst, gameCenterLeaderboardId, false);
}

// With leaderboard id "a" and no Game Center id, the hook receives "a" and the six-character text
// "(null)". Both optionals are present for posts made this way, so a has_value() test in the hook
// does not show that an id was missing.
void AmbrelSession::PostLeaderboardResultForGameCenter(double result, const std::optional<std::string>& leaderboardId,
                                                       bool lowestValFirst,
                                                       const std::optional<std::string>& gameCenterLeaderboardId,
                                                       bool isTimeBased)
{
    QVLog("--> postLeaderboardResult: [res %f][id %s][lvf %d][gamecenter id %s][timeBased %d]", result,
          Text(leaderboardId), lowestValFirst, Text(gameCenterLeaderboardId), isTimeBased);
    // Both ids travel as their text; a missing one as "(null)", as the platform's format writes it.
    HopLeaderboardPost(result, std::string(Text(leaderboardId)), lowestValFirst,
                       std::string(Text(gameCenterLeaderboardId)), isTimeBased);
}

// A bare string, number or null gives nullopt before the writer is tried.
std::optional<std::string> AmbrelSession::ConvertToString(const QVValue& value)
{
    if (!value.IsArray() && !value.IsDictionary())
        return std::nullopt;
    std::string text;
    // On failure the text written so far is dropped, so a caller gets complete JSON or nothing.
    if (!QVJSONWrite(value, text))
        return std::nullopt;
    return text;
}

// Missing and empty text are answered with null without calling the parser.
QVValue AmbrelSession::ConvertDataStringToObject(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return QVValue();
    // Begins as null and is returned as the parser leaves it.
    QVValue value;
    QVJSONParse(*text, value);
    return value;
}

#include "AmbrelSDK/Core/AmbrelGameServices.h"

namespace
{
// Its hooks are empty until the first install, so readers must test a hook before calling it.
AmbrelGameServices gGameServices;
}

// Replaces all services together; a caller that wants to change one must copy the current set,
// alter the copy and install that.
void InstallAmbrelGameServices(const AmbrelGameServices& services)
{
    gGameServices = services;
}

// Read-only, unlike GetAmbrelSessionHooks. The reference stays good across installs, because an
// install assigns into the same object, and it then shows the new set.
const AmbrelGameServices& GetAmbrelGameServices()
{
    return gGameServices;
}
