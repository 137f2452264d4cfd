/*
 * Joins a game to the SDK in both directions. Calls go in through static methods, which pass them
 * to the session or to a set of replaceable functions; news comes back through interfaces that the
 * game implements. The functions have to be installed before the calls that need them, since an
 * empty one is skipped or answered with a default and the call is not kept for later. Delegates
 * are passed as raw pointers, so nothing in these types keeps one alive.
 */
#pragma once
// The SDK's public entry: class methods only, each writing its "--> " trace
// line and forwarding to the session, and the five delegate protocols
// through which the SDK reports back to the game. Main thread, except the
// asynchronous forms, which only hand their arguments to the main run loop.
#include <functional>
#include <optional>
#include <string>

#include "AmbrelSDK/Core/QVValue.h"
#include "Platform/GameCenter.h"

// The delegates' operations are optional: the defaults do nothing.
class AmbrelSessionDelegate
{
public:
    // Virtual, so that deleting through a base pointer also runs the destructor of the game's
    // class.
    virtual ~AmbrelSessionDelegate() = default;
    virtual void AmbreliPadPopoversActivated(bool activated) {}
    virtual void AmbrelUiDeactivated() {}
    virtual void SplashScreenFinishedWithActivateAmbrel(bool activate) {}
    // The reference is sure to be good only during the call; copy the value to keep it.
    virtual void ChallengeStartedWithGameConfig(const QVValue& config) {}
};

// Handed over through playerStartUpdating of AmbrelGameServices; InitWithAppID takes only an
// AmbrelSessionDelegate.
class AmbrelPlayerDelegate
{
public:
    virtual ~AmbrelPlayerDelegate() = default;
    virtual void AmbrelPlayerInfoUpdatedWithSuccess(bool success) {}
};

// Handed over through goodsStartUpdating of AmbrelGameServices, separately from the player's
// delegate.
class AmbrelVirtualGoodsDelegate
{
public:
    virtual ~AmbrelVirtualGoodsDelegate() = default;
    virtual void AmbrelVirtualGoodsInfoUpdatedWithSuccess(bool success) {}
};

class AmbrelLeaderboardDelegate
{
public:
    virtual ~AmbrelLeaderboardDelegate() = default;
    // Pure, unlike the operations of the three delegates above, so an implementer has to define
    // it. It carries no scores; the leaderboardList service takes an id and a type like these and
    // gives one list.
    virtual void AmbrelLeaderboardUpdated(const std::string& leaderboardId, int leaderboardType) = 0;
};

class AmbrelAchievementDelegate
{
public:
    virtual ~AmbrelAchievementDelegate() = default;
    // Pure as well, and without data: the unlocked achievements are read through the
    // achievementsUnlocked service.
    virtual void AmbrelAchievementsUpdated() = 0;
};

// The calls of later features (interface, challenges, leaderboard and
// achievement posts, Game Center) reach their owners through these hooks;
// a hook left empty makes its call do nothing beyond its trace.
struct AmbrelSessionHooks
{
    // Tab and URL can each be missing. ActivateAmbrelUI on an iPad sends neither, the profile call
    // sends only a tab, and the add-friends call sends both.
    std::function<void(const std::optional<std::string>& tabId, const std::optional<std::string>& url,
                       bool loginRequired)>
        activateUiOnTab;
    std::function<void(const std::string& leaderboardId)> activateUiAtLeaderboard;
    std::function<void()> deactivateUi;
    // The pull tab: opened on a tab of type 0 to 11 at a screen edge ("bottom",
    // "right", "top", "left"), closed or open; on a leaderboard; on a list of tabs.
    std::function<void(int type, const std::optional<std::string>& edge, bool closed)> activatePullTab;
    std::function<void(const std::optional<std::string>& leaderboardId, const std::optional<std::string>& edge,
                       bool closed)>
        activatePullTabOnLeaderboard;
    std::function<void(const QVValue& tabs, const std::optional<std::string>& edge, bool closed)> activatePullTabOn;
    std::function<void()> deactivatePullTab;
    std::function<void()> resetPullTabState;
    std::function<bool()> isUiActive;
    // Whether a pull tab is on screen (opened and not yet closed for good).
    std::function<bool()> isPullTabActive;
    std::function<void(int orientation)> lockToOrientation;
    std::function<void(const QVValue& orientations)> lockToOrientationList;
    std::function<void(int orientation, double duration)> willRotate;
    std::function<void(int orientation)> didRotate;
    std::function<void(double result, bool withDialog)> postChallengeResult;
    // The only post hook with a result. PostAchievement returns it, and the asynchronous forms
    // ignore it.
    std::function<bool(const std::optional<std::string>& id, bool obtained, const std::optional<std::string>& text,
                       bool alwaysPopup, const std::optional<std::string>& gameCenterId)>
        postAchievement;
    std::function<void(const std::optional<std::string>& id, const std::optional<std::string>& gameCenterId,
                       double percentage, const std::optional<std::string>& text)>
        postAchievementProgress;
    // Called from the main run loop, not from inside the posting call. A missing gameCenterId
    // comes from the plain posts; the Game Center posts send text even when their caller had no
    // id.
    std::function<void(double result, const std::optional<std::string>& id, bool lowestFirst,
                       const std::optional<std::string>& gameCenterId, bool timeBased)>
        postLeaderboardResult;
    // AmbrelSession does not run the handler itself, so a hook that drops it leaves the game
    // without an answer.
    std::function<void(std::function<void(const std::optional<std::string>& error)> handler)> authenticateLocalPlayer;
    std::function<bool()> isGameCenterAvailableOnDevice;
    // Both handler arguments are optional, so a receiver has to test each before reading it.
    std::function<void(std::function<void(const std::optional<std::vector<GameCenterPlayer>>& players,
                                          const std::optional<std::string>& error)>
                           handler)>
        getGameCenterLocalPlayerFriendsList;
    std::function<bool()> appWasStartedFromPendingUrl;
    std::function<void()> activateUiFromPendingUrl;
    // Counts as true when empty, whereas the other hooks that return bool count as false.
    std::function<bool(const QVValue& launchOptions)> didFinishLaunchingWithOptions;
    std::function<bool(const std::string& url)> handleOpenUrl;
    std::function<void(const std::vector<uint8_t>& token)> didRegisterForRemoteNotifications;
    std::function<void(const std::string& error)> didFailToRegisterForRemoteNotifications;
    std::function<void(const QVValue& payload)> didReceiveRemoteNotification;
};
// Copies the struct, so the argument may be a temporary. Whatever the functions capture by
// reference or pointer must outlive their use as hooks.
void InstallAmbrelSessionHooks(const AmbrelSessionHooks& hooks);
AmbrelSessionHooks& GetAmbrelSessionHooks();

// Has no data members; the state lies in the session and the hooks, so the methods are called
// without an object.
class AmbrelSession
{
public:
    // Optional arguments reach the session as they are, missing ones included.
    static void InitWithAppID(const std::optional<std::string>& appId, AmbrelSessionDelegate* delegate,
                              double version, const std::optional<std::string>& theme,
                              const std::optional<std::string>& secretKey);
    static void LockToOrientation(int orientation);
    static void LockToOrientationList(const QVValue& orientations);
    static void CloseAmbrelSession();
    static bool IsAmbrelUIActive();
    static bool IsAmbrelPullTabActive();
    static void DeactivateAmbrelUI();
    static void ActivateAmbrelSetting(int setting, const QVValue& value);
    static void DisplaySplashScreen() {}
    static void PostLoginAnalytics() {}
    static bool UserIsSignedIntoAmbrel();
    // Asks the same question as AppWasStartedFromPendingUrl, so a start from a challenge is not
    // told apart from a start from another URL.
    static bool AppWasStartedFromPendingChallenge() { return AppWasStartedFromPendingUrl(); }
    static bool AppWasStartedFromPendingUrl();
    static void ActivateAmbrelUIFromPendingUrl();
    static void TEST_deleteAmbrelUserData();
    static bool IsGameCenterAvailableOnDevice();
    // Logs the alias of the local player's first friend, or the error that loading the friends gave.
    static void TEST_GameCenterFunc();
    static void AuthenticateLocalPlayerWithCompletionHandler(
        std::function<void(const std::optional<std::string>& error)> handler);

    // Application events.
    static bool ApplicationDidFinishLaunchingWithOptions(const QVValue& launchOptions);
    // False also when no hook is installed, which leaves the URL to the caller.
    static bool ApplicationHandleOpenUrl(const std::string& url);
    static void ApplicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    static void ApplicationDidFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    static void ApplicationDidReceiveRemoteNotification(const QVValue& payload);
    // Takes the orientation being turned to, while DidRotateFromInterfaceOrientation takes the one
    // left behind. The two calls of one rotation therefore carry different values.
    static void WillRotateToInterfaceOrientation(int orientation, double duration);
    static void DidRotateFromInterfaceOrientation(int orientation);

    // Opening the interface.
    static void ActivateAmbrelUI();
    static void ActivateAmbrelUIAtProfile();
    static void ActivateAmbrelUIAtChallenges();
    static void ActivateAmbrelUIAtLeaderboards();
    static void ActivateAmbrelUIAtLeaderboardWithId(const std::string& leaderboardId);
    static void ActivateAmbrelUIAtAchievements();
    static void ActivateAmbrelUIAtAddFriends();
    static void ActivateAmbrelUIAtSettings();
    static void ActivateAmbrelUIAtGifting();
    static void ActivateAmbrelUIAtGiftsAndMarket();
    static void ActivateAmbrelUIAtVirtualGoods();
    static void ActivateAmbrelUIAtVirtualCurrencies();
    static void ActivateAmbrelUIAtFindFriends();
    static void ActivateAmbrelUIAtInviteFriends();
    static void InviteFriendsViaFacebook();
    static void InviteFriendsViaTwitter();

    // Scores, achievements and challenges.
    static void PostChallengeResultForLastChallenge(double result, bool withDialog);
    static bool PostAchievement(const std::optional<std::string>& achievementId, bool obtained,
                                const std::optional<std::string>& description, bool alwaysPopup);
    static bool PostAchievement(const std::optional<std::string>& achievementId, bool obtained,
                                const std::optional<std::string>& description, bool alwaysPopup,
                                const std::optional<std::string>& gameCenterAchievementId);
    // Gives no result back. Where the answer matters, use PostAchievement on the main thread.
    static void PostAchievementAsync(const std::optional<std::string>& achievementId, bool obtained,
                                     const std::optional<std::string>& description, bool alwaysPopup);
    static void PostAchievementAsync(const std::optional<std::string>& achievementId, bool obtained,
                                     const std::optional<std::string>& description, bool alwaysPopup,
                                     const std::optional<std::string>& gameCenterAchievementId);
    // The order differs from PostAchievement: the Game Center id comes second and the description
    // last. All three are optional strings, so swapped arguments still compile.
    static void PostAchievementProgress(const std::optional<std::string>& achievementId,
                                        const std::optional<std::string>& gameCenterId, double percentage,
                                        const std::optional<std::string>& description);
    // Asynchronous although its name does not say so, as are the other leaderboard posts: the hook
    // is called later, from the main run loop, and no result comes back.
    static void PostLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst);
    static void PostLeaderboardResult(double result, const std::string& leaderboardId, bool lowestValFirst,
                                      bool isTimeBased);
    static void PostLeaderboardResultForGameCenter(double result, const std::optional<std::string>& leaderboardId,
                                                   bool lowestValFirst,
                                                   const std::optional<std::string>& gameCenterLeaderboardId);
    static void PostLeaderboardResultForGameCenter(double result, const std::optional<std::string>& leaderboardId,
                                                   bool lowestValFirst,
                                                   const std::optional<std::string>& gameCenterLeaderboardId,
                                                   bool isTimeBased);

    // The helper category: SDK objects to JSON text and back. Nothing for
    // null, non-container values and text that does not parse.
    static std::optional<std::string> ConvertToString(const QVValue& value);
    // Nothing means a null value here, but a missing string in ConvertToString. The result of
    // ConvertToString can be passed in directly, even when it is missing.
    static QVValue ConvertDataStringToObject(const std::optional<std::string>& text);
};
