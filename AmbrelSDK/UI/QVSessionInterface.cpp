/*
 * Opens the SDK's overlay over the game's window, moves it between tabs and closes it, and also
 * runs the splash dialogs, the popup notices and the orientation state. An opening call passes the
 * session and theme checks, then activateMainUIOnTabId either builds a navigation controller
 * through the installed factory or pushes a page on the one already there. Dialog buttons come
 * back to modalViewControllerButtonPressedWithId, which chooses its action from the state number
 * stored when the dialog was opened. On closing, a view leaves the window first and its controller
 * is destroyed later through the run loop.
 */
#include "AmbrelSDK/UI/QVSessionInterface.h"

#include <algorithm>

#include "AmbrelSDK/Core/AmbrelSession.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

namespace
{
QVSessionInterface* gSessionInterface = nullptr;
QVMainNavControllerFactory gNavFactory;
QVPullTabFactory gPullTabFactory;

const char* const kInterfaceErrorPrefix = "Ambrel Error: ";

QVPrivateSession* InterfaceSession()
{
    return QVPrivateSession::SharedInstance();
}

AmbrelSessionDelegate* Delegate()
{
    QVPrivateSession* session = InterfaceSession();
    return session != nullptr ? session->GetDelegate() : nullptr;
}

// Splits the text at every occurrence of the separator.
std::vector<std::string> Components(const std::string& text, const std::string& separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size())
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}
} // namespace

// Has to be set before the main interface is first opened: activateMainUIOnTabId logs and gives up
// while the factory is empty.
void QVSetMainNavControllerFactory(QVMainNavControllerFactory factory)
{
    gNavFactory = std::move(factory);
}

const QVMainNavControllerFactory& QVGetMainNavControllerFactory()
{
    return gNavFactory;
}

void QVSetPullTabFactory(QVPullTabFactory factory)
{
    gPullTabFactory = std::move(factory);
}

const QVPullTabFactory& QVGetPullTabFactory()
{
    return gPullTabFactory;
}

// Builds the instance on first use. A call after releaseSharedInstance builds a fresh one with
// default state, so a reference kept from before the release must not be used again.
QVSessionInterface& QVSessionInterface::sharedInstance()
{
    if (gSessionInterface == nullptr)
        gSessionInterface = new QVSessionInterface();
    return *gSessionInterface;
}

void QVSessionInterface::releaseSharedInstance()
{
    delete gSessionInterface;
    gSessionInterface = nullptr;
}

QVSessionInterface::QVSessionInterface() = default;

QVSessionInterface::~QVSessionInterface()
{
    // Pending main-thread calls capture this, such as the one queued when a popup can't be shown,
    // so they are cancelled before the members go away.
    CancelPerforms(this);
    if (_rootViewController != nullptr)
        _rootViewController->rootView().RemoveFromSuperview();
    if (_modalViewController != nullptr)
        _modalViewController->GetView().RemoveFromSuperview();
}

// Runs the checks in order and stops at the first that fails, so the one log line carries the
// reason of that check. The session comes first because the later steps need it.
bool QVSessionInterface::validateSessionAndTheme(const char* context)
{
    QVError error;
    QVPrivateSession* session = InterfaceSession();
    bool valid = session != nullptr;
    if (!valid)
        error = {kQVSessionErrorDomain, 1, "The application ID is unset"};
    if (valid)
        valid = session->ValidateSession(error);
    if (valid)
        valid = QVTheming::sharedInstance().validateTheme(error);
    if (!valid)
        QVLog("%s %s - %s", kInterfaceErrorPrefix, context, error.localizedDescription.c_str());
    return valid;
}

void QVSessionInterface::selectCurrentTheme()
{
    // Copies the session's theme into the theming object before anything is drawn from it. A
    // session without a theme leaves the theming object as it was.
    QVPrivateSession* session = InterfaceSession();
    if (session != nullptr && session->GetCurrentTheme())
        QVTheming::sharedInstance().setCurrentTheme(*session->GetCurrentTheme());
}

std::string QVSessionInterface::baseURL() const
{
    QVPrivateSession* session = InterfaceSession();
    return session != nullptr ? session->GetBaseURL() : std::string();
}

// Opening and closing

void QVSessionInterface::activateAmbrelUIOnTabId(const std::optional<std::string>& tabId,
                                                 const std::optional<std::string>& url, bool loginRequired)
{
    if (!validateSessionAndTheme("Unable to show Ambrel UI"))
        return;
    // The screen is touched only after the checks have passed, so a refused opening leaves the
    // status bar alone.
    SetStatusBarHidden(true);
    selectCurrentTheme();
    // A URL the application was opened with takes the place of the caller's url and loginRequired;
    // tabId only decides how that URL is read. It is used once and then cleared, so the next
    // opening follows its arguments again.
    if (m_PendingIncomingUrlString)
    {
        const std::string pending = *m_PendingIncomingUrlString;
        const std::vector<std::string> parts = Components(pending, "//");
        if (tabId == std::string("challengestab"))
        {
            const std::string page = parts.size() == 2 ? parts[1] : pending;
            activateMainUIOnTabId(std::string("challengestab"), baseURL() + page, false);
        }
        else if (tabId == std::string("leaderboardtab") && parts.size() == 2)
        {
            const std::vector<std::string> query = Components(parts[1], "=");
            if (query.size() == 2)
                activateMainUIOnTabId(std::string("leaderboardtab"),
                                      baseURL() + "leaderboard_global.cuid" + "?gameConfigID=" + query[1], true);
        }
        m_PendingIncomingUrlString.reset();
    }
    else
        activateMainUIOnTabId(tabId, url, loginRequired);
    if (QVPrivateSession* session = InterfaceSession())
        session->StartLocationManager();
}

void QVSessionInterface::activateAmbrelUIAtLeaderboardWithId(const std::string& leaderboardId)
{
    activateAmbrelUIOnTabId(std::string("leaderboardtab"),
                            baseURL() + "leaderboard_global.cuid" + "?gameConfigID=" + leaderboardId, true);
}

// Does the opening without the session and theme checks, so callers must have made them already.
// The splash dialog's OK button comes straight here because its dialog was checked when it was
// shown.
void QVSessionInterface::activateMainUIOnTabId(const std::optional<std::string>& tabId,
                                               const std::optional<std::string>& url, bool loginRequired)
{
    QVPrivateSession* session = InterfaceSession();
    if (session == nullptr)
        return;
    QVLoginHandler::SharedInstance()->UiHasBeenActivated();
    const bool holdBack = session->IsSettingString(kAmbrelSettingHoldBackSending, "YES");
    // The cached data is cleared only while the reachability status is non-zero. Otherwise the
    // flag stays set and the clearing waits for a later opening.
    if (session->GetShouldClearFetchManagerOnStartup() && session->GetReachabilityStatus() != 0)
    {
        QVFetchManager::sharedInstanceWithClearDataOnStart().clearDataWithCompleteClean(false);
        session->SetShouldClearFetchManagerOnStartup(false);
    }
    // Opening the interface ends the holding back: a setting of "YES" becomes "NO" before the
    // outboxes are started below.
    if (holdBack)
        session->ActivateAmbrelSetting(kAmbrelSettingHoldBackSending, QVValue("NO"));

    // With no controller yet, one is built and the request is handed to the factory, which is why
    // this branch returns without pushing a page. If the factory gives nothing, the pointer stays
    // null, isAmbrelUIActive stays false and the next call tries again.
    if (_rootViewController == nullptr)
    {
        if (!gNavFactory)
        {
            QVLog("%s Unable to show Ambrel UI - no navigation controller is available", kInterfaceErrorPrefix);
            return;
        }
        _rootViewController = gNavFactory({session->IsRunningOniPad(), tabId, url, loginRequired});
        if (_rootViewController == nullptr)
            return;
        if (QVOutbox* outbox = session->GetPostManager())
            outbox->StartPosting();
        if (QVOutbox* outbox = session->GetGameCenterPostManager())
            outbox->StartPosting();
        PlatformWindow* window = QVGetTopApplicationWindow();
        window->AddSubview(_rootViewController->rootView());
        window->MakeKeyAndVisible();
        return;
    }

    // The interface is already open, so this only navigates. An explicit url wins over the tab's
    // own page, and with neither there is nowhere to go.
    std::optional<std::string> urlText = url;
    if (!urlText && tabId)
        urlText = _rootViewController->tabUrlStringForTabId(*tabId);
    if (!urlText)
        return;
    // Server data of another type under the same URL fails the cast and is treated like a missing
    // page: a new description is made for the URL.
    std::shared_ptr<QVUIDescription> page =
        std::dynamic_pointer_cast<QVUIDescription>(QVFetchManager::sharedInstance().serverDataForURL(*urlText));
    if (page == nullptr)
        page = std::make_shared<QVUIDescription>(*urlText, 10, 0);
    // Other kinds of controller stay on the page they show, since only these two are sent the
    // push.
    const QVMainNavControllerInterface::Kind kind = _rootViewController->kind();
    if (kind == QVMainNavControllerInterface::kGlobalNavController ||
        kind == QVMainNavControllerInterface::kPadTabController)
        _rootViewController->pushViewOnTab(page, tabId, 0);
}

void QVSessionInterface::deactivateAmbrelUI()
{
    if (_rootViewController != nullptr && _rootViewController->kind() == QVMainNavControllerInterface::kPadTabController)
        _rootViewController->animatePadBarOutOfViewAndTell([] {
            // The callback looks the instance up instead of capturing this, because
            // releaseSharedInstance may have run before the animation ends.
            if (gSessionInterface != nullptr)
                gSessionInterface->deactivateAmbrelUISecondStage();
        });
    else
        deactivateAmbrelUISecondStage();
}

// Finishes the closing for both paths, directly or after the bar has moved out. The delegate is
// told last, when both controller pointers are null and isAmbrelUIActive already answers false.
void QVSessionInterface::deactivateAmbrelUISecondStage()
{
    if (QVPrivateSession* session = InterfaceSession())
        session->StopLocationManager();
    if (_rootViewController != nullptr)
    {
        _rootViewController->rootView().RemoveFromSuperview();
        // Moving the pointer out empties the member at once, while the object lives on until the
        // run loop gets to it. A controller whose own button led here is therefore not destroyed
        // in the middle of its call.
        releaseLater(std::move(_rootViewController));
    }
    ensureNotTopWindowDelegate();
    if (_modalViewController != nullptr)
    {
        _modalViewController->GetView().RemoveFromSuperview();
        releaseLater(std::move(_modalViewController));
    }
    m_PendingIncomingUrlString.reset();
    if (AmbrelSessionDelegate* delegate = Delegate())
        delegate->AmbrelUiDeactivated();
}

void QVSessionInterface::ensureNotTopWindowDelegate()
{
    // The platform window here has no delegate of its own, so no SDK
    // controller can be left behind as one: setting 3 has nothing to clear.
}

void QVSessionInterface::tellClientiPadPopoversActivated(bool activated)
{
    if (AmbrelSessionDelegate* delegate = Delegate())
        delegate->AmbreliPadPopoversActivated(activated);
}

// Dialogs

void QVSessionInterface::activateSplashDialog()
{
    if (!validateSessionAndTheme("Unable to show Ambrel splash dialog"))
        return;
    selectCurrentTheme();
    // State 1 makes the button handler open the profile tab on "okbutton" and deactivate the
    // session on any other button.
    m_DialogState = 1;
    _modalViewController = QVModalViewController::create(QVTheming::sharedInstance().uiDescriptionForSplashDialog(),
                                                         *QVGetTopApplicationWindow(), true, false, false);
    if (_modalViewController != nullptr)
        _modalViewController->setDelegate(this);
}

void QVSessionInterface::activateFullScreenSplashDialog()
{
    if (!validateSessionAndTheme("Unable to show Ambrel splash dialog"))
        return;
    selectCurrentTheme();
    // State 2 makes the button handler pass the answer to the delegate and open nothing itself.
    m_DialogState = 2;
    const int orientation = currentDeviceOrientation();
    // Orientations 3 and 4 choose the landscape description, the rest the portrait one. The
    // orientation is the one this class keeps, so the lock list has its say here too.
    _modalViewController = QVModalViewController::create(
        QVTheming::sharedInstance().uiDescriptionForFullScreenSplashAsLandscape(orientation == 3 || orientation == 4),
        *QVGetTopApplicationWindow(), true, true, false);
    if (_modalViewController != nullptr)
        _modalViewController->setDelegate(this);
}

void QVSessionInterface::modalViewControllerButtonPressedWithId(QVModalViewController& controller,
                                                                const std::string& buttonId)
{
    // The controller is still running its own button code at this point, so it is taken from the
    // window now and destroyed later. A call from a controller other than the current one leaves
    // the current dialog in place.
    if (&controller == _modalViewController.get())
    {
        _modalViewController->GetView().RemoveFromSuperview();
        releaseLater(std::move(_modalViewController));
    }
    if (_rootViewController == nullptr)
        ensureNotTopWindowDelegate();
    switch (m_DialogState)
    {
    case 1:
        m_DialogState = 0;
        if (buttonId == "okbutton")
            activateMainUIOnTabId(std::string("profiletab"), std::nullopt, false);
        else if (QVPrivateSession* session = InterfaceSession())
            session->SessionDeactivated();
        break;
    case 2:
        // The state is cleared before the delegate is called, so that a dialog opened from inside
        // that call keeps the state it sets.
        m_DialogState = 0;
        if (AmbrelSessionDelegate* delegate = Delegate())
            delegate->SplashScreenFinishedWithActivateAmbrel(buttonId == "okbutton");
        break;
    case 3:
        m_DialogState = 0;
        if (buttonId == "button1")
            postChallengeResult(m_PendingResult, true);
        else
        {
            postChallengeResult(m_PendingResult, false);
            if (AmbrelSessionDelegate* delegate = Delegate())
                delegate->AmbrelUiDeactivated();
        }
        break;
    case 4:
        postChallengeResult(m_PendingResult, false);
        if (AmbrelSessionDelegate* delegate = Delegate())
            delegate->AmbrelUiDeactivated();
        break;
    default:
        break;
    }
}

// Popup notices

void QVSessionInterface::presentPopupNotificationWithTitle(const std::string& title, const std::string& body)
{
    // One popup shows at a time. If A, B and C arrive together, A is shown, B and C wait in the
    // queue, and each ending brings up the next in order of arrival.
    if (m_PopupIsActive)
    {
        m_PopupInfoQueue.emplace_back(title, body);
        return;
    }
    m_PopupIsActive = true;
    doPresentPopupNotificationWithTitle(title, body);
}

void QVSessionInterface::doPresentPopupNotificationWithTitle(const std::string& title, const std::string& body)
{
    selectCurrentTheme();
    std::shared_ptr<QVUIDescription> page = QVTheming::sharedInstance().uiDescriptionForPopup(title, body);
    QVPrivateSession* session = InterfaceSession();
    // Any non-null value of the setting counts, whatever it says. Even then the workaround
    // controller is used only off the iPad.
    const bool workaround = session != nullptr && !session->ValueForWorkaroundSetting(kAmbrelSettingPopupWorkaround).IsNull();
    PlatformWindow& window = *QVGetTopApplicationWindow();
    bool shown;
    if (!workaround || QVIsRunningOniPad())
        shown = QVModalPopupController::create(page, window, true, this) != nullptr;
    else
        shown = QVWorkaroundController::create(window, page, true, this) != nullptr;
    if (!shown)
    {
        // A theme without the popup skin shows nothing and will never report
        // an end: go on with the queue rather than hold every later notice.
        QVLog("%s Unable to show the popup notice '%s' - the theme has no popup", kInterfaceErrorPrefix, title.c_str());
        // Ending the notice through the run loop rather than directly keeps a long queue of
        // unshowable notices from nesting one call inside another. The null controller is
        // harmless, as deleting null does nothing.
        PerformOnMainThreadWithoutWaiting(this, [this] { modalPopupFinished(nullptr); });
    }
}

// Takes ownership of the finished controller and deletes it. The active flag stays true while the
// queue is worked off, so a notice arriving in between joins the end instead of overtaking.
void QVSessionInterface::modalPopupFinished(QVModalPopupController* controller)
{
    delete controller;
    if (m_PopupInfoQueue.empty())
    {
        m_PopupIsActive = false;
        return;
    }
    // The binding is a copy, not a reference, so title and body survive the pop_front below.
    const auto [title, body] = m_PopupInfoQueue.front();
    m_PopupInfoQueue.pop_front();
    doPresentPopupNotificationWithTitle(title, body);
}

// Orientation

void QVSessionInterface::lockToOrientation(int orientation)
{
    _deviceOrientationLockList = {orientation};
}

bool QVSessionInterface::lockToOrientationList(const QVValue& orientations)
{
    // Items that are not numbers are skipped: [3, "x", 4] gives {3, 4}. The new list is built
    // aside so that a refusal leaves the present lock unchanged.
    std::vector<int> list;
    if (orientations.IsArray() && orientations.ArrayValue() != nullptr)
        for (const QVValue& item : orientations.ArrayValue()->Items())
            if (item.IsNumber())
                list.push_back(item.IntValue());
    if (list.empty())
    {
        QVLog("%s lockToOrientationList: refused an empty orientation list", kInterfaceErrorPrefix);
        return false;
    }
    _deviceOrientationLockList = std::move(list);
    return true;
}

int QVSessionInterface::currentDeviceOrientation()
{
    const int statusBar = GetStatusBarOrientation();
    // Zero means not settled yet. The status bar's orientation is taken if the list allows it,
    // else the list's first entry: with {3, 4} and a status bar of 1 the result is 3. It is then
    // kept until a rotation or the setter changes it.
    if (_currentDeviceOrientation == 0)
    {
        const auto& list = _deviceOrientationLockList;
        const bool allowed = std::find(list.begin(), list.end(), statusBar) != list.end();
        _currentDeviceOrientation = allowed || list.empty() ? statusBar : list.front();
    }
    return _currentDeviceOrientation;
}

int QVSessionInterface::currentInterfaceOrientation()
{
    const int orientation = currentDeviceOrientation();
    // Values outside 2 to 4 fall back to portrait, so the result is always 1 to 4; a 5, for
    // example, becomes 1.
    return orientation >= 2 && orientation <= 4 ? orientation : 1;
}

PlatformAffineTransform QVSessionInterface::workaroundTransformForCurrentDeviceOrientation()
{
    return QVWorkaroundTransformForOrientation(currentDeviceOrientation());
}

void QVSessionInterface::willRotateToInterfaceOrientation(int orientation, double duration)
{
    const auto& list = _deviceOrientationLockList;
    // A rotation to an orientation outside the lock list, or to the present one, is ignored and
    // leaves the flag for the closing call as it was.
    if (std::find(list.begin(), list.end(), orientation) == list.end() || orientation == currentDeviceOrientation())
        return;
    // The new orientation is stored before the controller and the observers hear of it, so anyone
    // who asks during those calls gets the new value.
    _currentDeviceOrientation = orientation;
    m_ConsumeNextDidRotate = true;
    if (_rootViewController != nullptr)
        _rootViewController->willRotateToInterfaceOrientation(orientation, duration);
    PlatformNotification notification;
    notification.name = kQVOrientationWillChangeNotification;
    notification.object = InterfaceSession();
    PostNotification(notification);
}

void QVSessionInterface::didRotateFromInterfaceOrientation(int orientation)
{
    // Only a rotation that was accepted at its start is reported at its end, so observers get the
    // two notifications in pairs.
    if (!m_ConsumeNextDidRotate)
        return;
    m_ConsumeNextDidRotate = false;
    if (_rootViewController != nullptr)
        _rootViewController->didRotateFromInterfaceOrientation(orientation);
    PlatformNotification notification;
    notification.name = kQVOrientationDidChangeNotification;
    notification.object = InterfaceSession();
    PostNotification(notification);
}
