/*
 * Connects the SDK's hook tables to the shared QVSessionInterface, so that the public facade, the
 * game services and the server data can reach the interface without holding a pointer to it. The
 * lambdas capture nothing and look the instance up when they are called. Installing therefore
 * creates no instance in this code, and the hooks keep working after releaseSharedInstance, with a
 * new one.
 */
#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/UI/QVPullTabFacade.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"

namespace
{
QVSessionInterface& Interface()
{
    return QVSessionInterface::sharedInstance();
}
} // namespace

void InstallAmbrelSessionInterface()
{
    // The table is taken by reference, so each assignment takes effect at once and replaces the
    // hook that was there.
    AmbrelSessionHooks& hooks = GetAmbrelSessionHooks();
    hooks.activateUiOnTab = [](const std::optional<std::string>& tabId, const std::optional<std::string>& url,
                               bool loginRequired) { Interface().activateAmbrelUIOnTabId(tabId, url, loginRequired); };
    hooks.activateUiAtLeaderboard = [](const std::string& id) { Interface().activateAmbrelUIAtLeaderboardWithId(id); };
    hooks.deactivateUi = [] { Interface().deactivateAmbrelUI(); };
    InstallAmbrelPullTabFacade();
    hooks.isUiActive = [] { return Interface().isAmbrelUIActive(); };
    // The answer follows the pointer, so a tab that has been asked to close counts as active until
    // onPullTabViewControllerDeactivated empties it.
    hooks.isPullTabActive = [] { return Interface()._pullTabControllerPtr() != nullptr; };
    hooks.lockToOrientation = [](int orientation) { Interface().lockToOrientation(orientation); };
    hooks.lockToOrientationList = [](const QVValue& list) { Interface().lockToOrientationList(list); };
    hooks.willRotate = [](int orientation, double duration)
    { Interface().willRotateToInterfaceOrientation(orientation, duration); };
    hooks.didRotate = [](int orientation) { Interface().didRotateFromInterfaceOrientation(orientation); };
    hooks.postChallengeResult = [](double result, bool withDialog)
    { Interface().postChallengeResultForLastChallenge(result, withDialog); };
    hooks.appWasStartedFromPendingUrl = [] { return Interface().appWasStartedFromPendingUrl(); };
    hooks.activateUiFromPendingUrl = [] { Interface().activateAmbrelUIFromPendingUrl(); };
    hooks.didFinishLaunchingWithOptions = [](const QVValue& options)
    { return Interface().didFinishLaunchingWithOptions(options); };
    hooks.handleOpenUrl = [](const std::string& url) { return Interface().handleOpenUrl(url); };
    hooks.didRegisterForRemoteNotifications = [](const std::vector<uint8_t>& token)
    { Interface().didRegisterForRemoteNotificationsWithDeviceToken(token); };
    hooks.didFailToRegisterForRemoteNotifications = [](const std::string& error)
    { Interface().didFailToRegisterForRemoteNotificationsWithError(error); };
    hooks.didReceiveRemoteNotification = [](const QVValue& payload) { Interface().didReceiveRemoteNotification(payload); };

    QVGameServicesHooks& services = GetQVGameServicesHooks();
    services.presentPopup = [](const std::string& title, const std::string& body)
    { Interface().presentPopupNotificationWithTitle(title, body); };
    services.popupIsActive = [] { return Interface()._popupIsActive(); };

    // This table is a copy, unlike the two above: nothing changes until it is set again below.
    // Starting from the present hooks keeps the entries that are not assigned here.
    ServerDataSessionHooks dataHooks = GetServerDataSessionHooks();
    // With no return type stated, the lambda returns a copy of the list, so a later lock change
    // can't alter what the caller holds.
    dataHooks.orientationLockList = [] { return Interface().deviceOrientationLockList(); };
    dataHooks.currentInterfaceOrientation = [] { return Interface().currentInterfaceOrientation(); };
    SetServerDataSessionHooks(dataHooks);
}
