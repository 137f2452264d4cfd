#pragma once
// The session's interface half: opening and closing the SDK's overlay
// interface over the game, the session's own dialogs and popup notices, the
// orientation rules every overlay shares, the pull tab's activations,
// challenges, push notifications and the URL the application was opened
// with. It works beside QVPrivateSession (which it reads for settings,
// reachability, the base URL and signatures) and is reached from the public
// facade through the session hooks (InstallAmbrelSessionInterface).
// Main thread only.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVValue.h"
#include "AmbrelSDK/UI/QVMainNavController.h"
#include "AmbrelSDK/UI/QVModalViewController.h"
#include "Platform/RunLoop.h"

class QVPrivateSession;

class QVSessionInterface : public QVModalViewDelegate, public QVModalPopupObserver, public QVPullTabViewControllerDelegate
{
public:
    static QVSessionInterface& sharedInstance();
    static void releaseSharedInstance();
    ~QVSessionInterface() override;

    // Full interface.
    void activateAmbrelUIOnTabId(const std::optional<std::string>& tabId, const std::optional<std::string>& url,
                                 bool loginRequired);
    void activateAmbrelUIAtLeaderboardWithId(const std::string& leaderboardId);
    void activateMainUIOnTabId(const std::optional<std::string>& tabId, const std::optional<std::string>& url,
                               bool loginRequired);
    bool isAmbrelUIActive() const { return _rootViewController != nullptr; }
    void deactivateAmbrelUI();
    void deactivateAmbrelUISecondStage();
    void ensureNotTopWindowDelegate();
    void tellClientiPadPopoversActivated(bool activated);

    // Dialogs and popups.
    void activateSplashDialog();
    void activateFullScreenSplashDialog();
    void modalViewControllerButtonPressedWithId(QVModalViewController& controller, const std::string& buttonId) override;
    void presentPopupNotificationWithTitle(const std::string& title, const std::string& body);
    void doPresentPopupNotificationWithTitle(const std::string& title, const std::string& body);
    void modalPopupFinished(QVModalPopupController* controller) override;

    // Orientation: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
    void lockToOrientation(int orientation);
    // An empty list (or one without any orientation number) is refused.
    bool lockToOrientationList(const QVValue& orientations);
    const std::vector<int>& deviceOrientationLockList() const { return _deviceOrientationLockList; }
    int currentDeviceOrientation();
    void setCurrentDeviceOrientation(int orientation) { _currentDeviceOrientation = orientation; }
    int currentInterfaceOrientation();
    PlatformAffineTransform workaroundTransformForCurrentDeviceOrientation();
    void willRotateToInterfaceOrientation(int orientation, double duration);
    void didRotateFromInterfaceOrientation(int orientation);

    // Pull tab (edges: 0 bottom, 1 right, 2 top, 3 left).
    void activateAmbrelPullTabOn(const std::string& tabName, int edge, bool closed);
    void activateAmbrelPullTabOnLeaderboardWithId(const std::string& leaderboardId, int edge, bool closed);
    void activateAmbrelPullTabOnTabs(const std::vector<std::string>& tabs, int edge, bool closed);
    void deactivateAmbrelPullTab() { deactivateAmbrelPullTabWithAnimation(true); }
    void deactivateAmbrelPullTabWithAnimation(bool animated);
    void resetAmbrelPullTabState();
    void onPullTabViewControllerDeactivated() override;
    static std::string edgeStringFromEdge(int edge);
    static std::string cuidForTabIdString(const std::string& tabName);
    static std::string baseImageForTabIdString(const std::string& tabName);

    // Challenges.
    std::optional<std::string> notifyStartChallengeWithUrlString(const std::string& link);
    std::string startChallengeURLForChallengeId(const std::string& challengeId);
    void notifyStartChallengeConfirmed();
    void postChallengeResultForLastChallenge(double result, bool withDialog);
    void postChallengeResult(double result, bool startUi);

    // Push notifications.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& description);
    void didReceiveRemoteNotification(const QVValue& payload);
    void postDeviceToken(const std::vector<uint8_t>* token, bool success);

    // Launch options and opened URLs.
    bool didFinishLaunchingWithOptions(const QVValue& options);
    bool handleOpenUrl(const std::optional<std::string>& url);
    bool appWasStartedFromPendingUrl() const;
    void activateAmbrelUIFromPendingUrl();

    // State (for the navigation controllers and tests).
    QVMainNavControllerInterface* _rootViewControllerPtr() const { return _rootViewController.get(); }
    QVModalViewController* _modalViewControllerPtr() const { return _modalViewController.get(); }
    QVPullTabControllerInterface* _pullTabControllerPtr() const { return _pullTabController.get(); }
    int _dialogState() const { return m_DialogState; }
    bool _popupIsActive() const { return m_PopupIsActive; }
    size_t _popupQueueLength() const { return m_PopupInfoQueue.size(); }
    double _pendingResult() const { return m_PendingResult; }
    const std::optional<std::string>& _pendingIncomingUrlString() const { return m_PendingIncomingUrlString; }
    void set_pendingIncomingUrlString(const std::optional<std::string>& url) { m_PendingIncomingUrlString = url; }

private:
    QVSessionInterface();
    // The session and theme checks; logs "<context> - <description>" on failure.
    bool validateSessionAndTheme(const char* context);
    void selectCurrentTheme();
    std::string baseURL() const;
    // Deletes the object at the end of the current run-loop turn.
    template <class T>
    static void releaseLater(std::unique_ptr<T> object)
    {
        if (object == nullptr)
            return;
        std::shared_ptr<T> held(std::move(object));
        PerformOnMainThreadWithoutWaiting(nullptr, [held] {});
    }
    bool createPullTab(const std::string& landscapeBase, const std::string& portraitBase, int edge, int state,
                       const std::string& missingWhat);

    std::unique_ptr<QVMainNavControllerInterface> _rootViewController;
    std::unique_ptr<QVModalViewController> _modalViewController;
    std::unique_ptr<QVPullTabControllerInterface> _pullTabController;
    int m_DialogState = 0;
    bool m_PopupIsActive = false;
    std::deque<std::pair<std::string, std::string>> m_PopupInfoQueue;
    std::vector<int> _deviceOrientationLockList{3, 4, 1, 2};
    int _currentDeviceOrientation = 0;
    bool m_ConsumeNextDidRotate = false;
    double m_PendingResult = 0.0;
    std::optional<std::string> m_PendingIncomingUrlString;
};

// Routes the facade's hooks, the server data's orientation hooks and the game
// services' popups to the session's interface half.
void InstallAmbrelSessionInterface();
