/*
 * Runs the navigation work that several controllers share: it loads the navigation description,
 * reacts to fetch and link notifications, opens tabs, and shows redirects, the picture picker and
 * push notices. Much of it is in two steps: a start stores a URL or an object in a member, and a
 * later notification, button press or timer reads it and clears it. Tab presses and picker starts
 * pass through the worker thread and come back as main-thread performs keyed to the controller,
 * which the destructor cancels. The social hooks and the page maker are process-wide and can be
 * replaced at run time.
 */
#include "AmbrelSDK/UI/QVGlobalNavShared.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/GameServices/GameServices.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVGenericTableViewController.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

namespace
{
// The function-local static is built on first use, so hooks may be installed during another file's
// static initialisation. Until then each hook is an empty function, which callers test before
// calling.
QVSocialNavHooks& SocialHooks()
{
    static QVSocialNavHooks hooks;
    return hooks;
}

// Appended directly to SessionBaseURL() in loadUiDescription, with no separator added between the
// two.
const std::string kNavigationDescription = "globalnav.cuid";
} // namespace

namespace
{
// The page renderer as a navigation page.
class RendererNavPage : public QVNavPage
{
public:
    // The renderer must not be null, as the methods below use it unchecked; QVMakeNavPage passes a
    // freshly made one.
    explicit RendererNavPage(std::shared_ptr<QVGenericTableViewController> renderer) : m_Renderer(std::move(renderer))
    {
    }
    // Hands out shared ownership, so a caller that keeps the result can hold the renderer beyond
    // the life of this page.
    std::shared_ptr<PlatformViewController> viewController() override { return m_Renderer; }
    std::shared_ptr<QVUIDescription> currentUIDescription() override { return m_Renderer->_currentUIDescription(); }
    PlatformPoint contentOffset() override { return m_Renderer->tableView().GetContentOffset(); }
    void setContentOffset(PlatformPoint offset) override { m_Renderer->tableView().SetContentOffset(offset); }
    void scrollToRow(int row, int section) override
    {
        // The index path takes the section first, the reverse of this method's parameters:
        // scrollToRow(3, 1) becomes {1, 3}.
        m_Renderer->tableView().ScrollToRowAtIndexPath({section, row}, PlatformTableView::kScrollPositionNone, true);
    }
    void flashScrollIndicators() override { m_Renderer->flashScrollIndicators(); }
    void clearSelection() override { m_Renderer->clearSelection(); }
    void displayDialog(const std::shared_ptr<QVUIDescription>& dialog) override
    {
        m_Renderer->displayDialogWithUiDescription(dialog, nullptr);
    }
    float totalHeight() override { return m_Renderer->totalHeight(); }
    void setDimAmount(float amount) override { m_Renderer->setDimAmount(amount); }
    void viewDidAppear() override { m_Renderer->viewDidAppear(false); }
    void willDealloc() override { m_Renderer->willDealloc(); }

private:
    std::shared_ptr<QVGenericTableViewController> m_Renderer;
};

// Empty until QVSetNavPageMaker fills it; an empty maker means that QVMakeNavPage builds the page
// renderer itself.
QVNavPageMaker& PageMaker()
{
    static QVNavPageMaker maker;
    return maker;
}
} // namespace

// Passing an empty function brings back the built-in page renderer.
void QVSetNavPageMaker(QVNavPageMaker maker)
{
    PageMaker() = std::move(maker);
}

// Returns null for a request without a page. That test comes first, so an installed maker can rely
// on request.page being set.
std::unique_ptr<QVNavPage> QVMakeNavPage(const QVNavPageRequest& request)
{
    if (!request.page)
        return nullptr;
    if (PageMaker())
        return PageMaker()(request);
    // The model stays null when there is no controller or the page has no URL, since the
    // controller looks form models up by URL.
    std::shared_ptr<ServerDataTree> model;
    if (request.navController && !request.page->_url.empty())
        model = request.navController->formModelCreatingForUrl(request.page->_url);
    auto renderer = std::make_shared<QVGenericTableViewController>(
        request.page, model, request.navController, request.progressSkin, request.progressSkinNoBack,
        request.backBar);
    return std::make_unique<RendererNavPage>(std::move(renderer));
}

// Replaces the whole set at once: a hook left empty in the new set is gone, even if the previous
// set had it.
void QVSetSocialNavHooks(QVSocialNavHooks hooks)
{
    SocialHooks() = std::move(hooks);
}

// Refers to the live set rather than a copy, so a kept reference sees hooks installed later.
const QVSocialNavHooks& QVGetSocialNavHooks()
{
    return SocialHooks();
}

QVSharedNavController::QVSharedNavController() = default;

QVSharedNavController::~QVSharedNavController()
{
    *m_Alive = false;
    // A hand-over still queued posts its perform before the perform is cancelled.
    m_HandOverWorker.Stop();
    // Queued performs and delayed calls hold a bare pointer to this controller, so they must be
    // dropped before its members are destroyed.
    CancelPerforms(this);
    // The observer lambdas capture this controller as well, and a notification arriving after
    // destruction would run them on a dead object.
    RemoveNotificationObserver(this, std::string(), nullptr);
    if (m_RedirectViewController)
        m_RedirectViewController->setRedirectDidComplete(nullptr);
    // The alert and the dialog report to this controller as their delegate. They are members,
    // destroyed only after this body, so the link is cut first.
    if (m_NoticeAlert)
        m_NoticeAlert->SetDelegate(nullptr);
    if (m_NoticeDialog)
        m_NoticeDialog->setDelegate(nullptr);
    // Only this controller's registration: a newer controller may have taken its place.
    if (SocialHooks().socialDelegateLeaving)
        SocialHooks().socialDelegateLeaving(this);
}

// Returns null only when the URL does not parse, so callers have to check. A newly made page is
// neither queued for fetching nor kept here; that is left to the caller.
std::shared_ptr<QVUIDescription> QVSharedNavController::pageForUrl(const std::string& url)
{
    if (!QVParseUrl(url))
        return nullptr;
    // The cast gives null both when nothing is cached and when the cached object is of another
    // type; in either case a new page is made below.
    auto cached = std::dynamic_pointer_cast<QVUIDescription>(QVFetchManager::sharedInstance().serverDataForURL(url));
    if (cached)
        return cached;
    return std::make_shared<QVUIDescription>(url, 10, 0);
}

// Social starts.

void QVSharedNavController::initiateFacebookLogin()
{
    if (SocialHooks().facebookDisplayLoginDialog)
        SocialHooks().facebookDisplayLoginDialog(1, nullptr);
    else
        QVLog("initiateFacebookLogin - no Facebook session");
}

void QVSharedNavController::initiateFacebookLogout()
{
    if (SocialHooks().facebookLogout)
        SocialHooks().facebookLogout(true, false);
    else
        QVLog("initiateFacebookLogout - no Facebook session");
}

void QVSharedNavController::initiateFacebookPublish(const ServerDataTree* publishInfo)
{
    // The hook gets a pointer to this local, valid only during the call, so it must copy whatever
    // it keeps. Without publish data it receives an empty object, not null.
    ServerDataTree info = ServerDataTree::object();
    if (publishInfo)
        info["publishinfo"] = *publishInfo;
    if (SocialHooks().facebookDisplayLoginDialog)
        SocialHooks().facebookDisplayLoginDialog(2, &info);
    else
        QVLog("initiateFacebookPublish - no Facebook session");
}

void QVSharedNavController::initiateTwitterLogin()
{
    if (SocialHooks().twitterLogin)
        SocialHooks().twitterLogin();
    else
        QVLog("initiateTwitterLogin - no Twitter session");
}

// The text argument is ignored.
void QVSharedNavController::initiateTwitterLogout(const std::string&)
{
    if (SocialHooks().twitterLogout)
        SocialHooks().twitterLogout(true, false);
    else
        QVLog("initiateTwitterLogout - no Twitter session");
}

// An absent pin is passed on as it is, leaving its meaning to the hook.
void QVSharedNavController::initiateTwitterProcessPin(const std::optional<std::string>& pin)
{
    if (SocialHooks().twitterProcessManualPinEntry)
        SocialHooks().twitterProcessManualPinEntry(pin);
    else
        QVLog("initiateTwitterProcessPin - no Twitter session");
}

// Game Center.

void QVSharedNavController::gameCenterLogin()
{
    // The handler captures nothing, so it may run after this controller has gone. On an error the
    // fetched data stays as it was; on success it is cleared and the tabs are prefetched.
    QVGameCenterSession::sharedInstance().authenticateLocalPlayerWithCompletionHandler(
        [](const std::optional<std::string>& error) {
            if (error)
                return;
            QVFetchManager& fetch = QVFetchManager::sharedInstance();
            fetch.clearDataWithCompleteClean(false);
            fetch.attemptToPrefetchTabs();
        });
    // Done without waiting for a successful log-in, so the tapped row does not stay selected if
    // authentication fails.
    clearTopTableSelection();
}

void QVSharedNavController::gameCenterAchievements()
{
    QVGameCenterSession::sharedInstance().displayGKAchievementViewController();
    clearTopTableSelection();
}

void QVSharedNavController::gameCenterLeaderboards(const std::optional<std::string>& category)
{
    // A missing category is sent as an empty string.
    QVGameCenterSession::sharedInstance().displayGKLeaderboardViewControllerWithCategory(category.value_or(""));
    clearTopTableSelection();
}

void QVSharedNavController::gameCenterSync()
{
    QVGameCenterSession::sharedInstance().doGameCenterSync();
}

std::optional<std::string> QVSharedNavController::notifyStartChallenge(const std::string& link)
{
    std::optional<std::string> requested = QVSessionInterface::sharedInstance().notifyStartChallengeWithUrlString(link);
    // Remembered so that fetchUpdateNotification can recognise the answer by its URL. An empty
    // result also drops a challenge still waiting.
    _startChallengeUrl = requested;
    return requested;
}

// Affiliate redirects and the input blocker.

void QVSharedNavController::initiateAffiliateRedirect(const std::string& url)
{
    // A redirect already running wins: a second request is dropped, not queued.
    if (m_RedirectViewController)
        return;
    // The weak pointer expires with the controller, so a completion that comes later does not
    // touch a destroyed object.
    std::weak_ptr<bool> alive = m_Alive;
    m_RedirectViewController = std::make_unique<QVRedirectViewController>(
        [this, alive] {
            if (!alive.expired())
                affiliateRedirectComplete();
        },
        url);
    // Without a top window the redirect controller is still made and kept, only its view is not
    // shown.
    if (PlatformWindow* window = QVGetTopApplicationWindow())
    {
        PlatformView& view = m_RedirectViewController->GetView();
        window->AddSubview(view);
        window->BringSubviewToFront(view);
    }
}

void QVSharedNavController::affiliateRedirectComplete()
{
    if (!m_RedirectViewController)
        return;
    m_RedirectViewController->setRedirectDidComplete(nullptr);
    // Completion is reported from the redirect controller's own callback, so deleting it here
    // would destroy an object still in the middle of a call. The move also empties the member,
    // which lets the next redirect start.
    releaseLater(std::move(m_RedirectViewController));
    clearTopTableSelection();
}

void QVSharedNavController::blockUserInput(bool block)
{
    if (!block)
    {
        // Destroyed at once rather than through releaseLater; with no blocker up this does
        // nothing.
        m_BlockUiViewController.reset();
        return;
    }
    // A repeated block replaces the earlier blocker, so blocks are not counted and a single
    // unblock ends them all.
    m_BlockUiViewController = std::make_unique<QVBlockUIViewController>();
    if (PlatformWindow* window = QVGetTopApplicationWindow())
        window->AddSubview(m_BlockUiViewController->GetView());
}

// The navigation description and the fetch follow-up.

void QVSharedNavController::loadUiDescription()
{
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    // Later calls only queue the kept description again. The first call, or one after a URL that
    // did not parse, goes on to look the page up.
    if (m_CurrentUIDescription)
    {
        fetch.queueServerData(m_CurrentUIDescription, 400, 0);
        return;
    }
    m_CurrentUIDescription = pageForUrl(SessionBaseURL() + kNavigationDescription);
    if (!m_CurrentUIDescription)
        return;
    // Observing comes before queueing, so that the result of the fetch cannot arrive unheard.
    observeNavigationDescription();
    // Available data that is not marked mutable needs no fetch; anything else is queued.
    if (m_CurrentUIDescription->dataAvailable() && !m_CurrentUIDescription->isCacheControlMutable())
        return;
    fetch.queueServerData(m_CurrentUIDescription, 1, 0);
}

// Once the catch-all observer is in place it stays, even after a description is kept. Adding one
// for the URL as well would handle the same notification twice.
void QVSharedNavController::observeNavigationDescription()
{
    // While no description is kept, every fetch notification; once one is,
    // those of its URL (the follow-up picks what concerns it either way).
    if (m_ObservesAllFetches)
        return;
    const void* fetchObject = QVFetchManagerNotificationObject();
    if (!m_CurrentUIDescription)
    {
        m_ObservesAllFetches = true;
        AddNotificationObserver(this, std::string(), fetchObject, [this](const PlatformNotification& notification) {
            fetchUpdateNotification(notification);
        });
        return;
    }
    observeFetchesOfUrl(m_CurrentUIDescription->_url);
}

void QVSharedNavController::observeLinks()
{
    // Removing first keeps a single registration when this is called again; two would open each
    // link twice.
    RemoveNotificationObserver(this, kQVTableLinkNotification, nullptr);
    AddNotificationObserver(this, kQVTableLinkNotification, nullptr,
                            [this](const PlatformNotification& notification) { linkNotification(notification); });
}

void QVSharedNavController::linkNotification(const PlatformNotification& notification)
{
    // A page of another navigation controller: not this one's link.
    QVMainNavControllerInterface* poster = QVLinkPosterNavController(notification);
    if (poster != nullptr && poster != static_cast<QVMainNavControllerInterface*>(this))
        return;
    // A link whose poster is unknown is still handled, but null is passed in place of the
    // controller. With two controllers observing, both would therefore act on such a link.
    listItemSelected(QVLinkUserInfoFromNotification(notification), poster != nullptr ? this : nullptr);
}

void QVSharedNavController::observeFetchesOfUrl(const std::string& url)
{
    // An empty name is how observeNavigationDescription registers for all fetches, so an empty URL
    // must not reach the calls below.
    if (url.empty())
        return;
    const void* fetchObject = QVFetchManagerNotificationObject();
    RemoveNotificationObserver(this, url, fetchObject);
    AddNotificationObserver(this, url, fetchObject,
                            [this](const PlatformNotification& notification) { fetchUpdateNotification(notification); });
}

void QVSharedNavController::startFetchingAfterDelay()
{
    // Keyed to this controller, so destroying it within the 0.1 seconds cancels the restart.
    PerformAfterDelay(this, 0.1, [] { QVFetchManager::sharedInstance().startFetching(); });
}

// Checks the URL against the pending challenge, then the pending earn redirect, then the
// navigation description. The first two are answered once: their member is reset before the answer
// is examined.
void QVSharedNavController::fetchUpdateNotification(const PlatformNotification& notification)
{
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    const std::string navigationUrl = m_CurrentUIDescription ? m_CurrentUIDescription->_url : std::string();
    auto found = notification.userInfo.find(kFetchNotificationURLKey);
    // A notification without a URL counts as one for the navigation description.
    const std::string url = found != notification.userInfo.end() ? found->second : navigationUrl;
    auto statusText = notification.userInfo.find(kFetchNotificationStatusKey);
    // The status travels as text; a missing or non-numeric one becomes 0.
    const int status = statusText != notification.userInfo.end() ? std::atoi(statusText->second.c_str()) : 0;

    if (_startChallengeUrl && url == *_startChallengeUrl)
    {
        ServerDataRef answer = fetch.serverDataForURL(url);
        _startChallengeUrl.reset();
        // Only a missing answer, or one without data, confirms the challenge and ends here. With
        // data present, the same notification goes on to the checks below.
        if (!answer || !answer->dataAvailable())
        {
            QVSessionInterface::sharedInstance().notifyStartChallengeConfirmed();
            return;
        }
    }
    if (_earnVCRedirectUrl && url == *_earnVCRedirectUrl)
    {
        ServerDataRef answer = fetch.serverDataForURL(url);
        _earnVCRedirectUrl.reset();
        // The key is read only from a JSON object, and its value has to be a string that parses as
        // a URL. Otherwise the request ends with no redirect.
        if (answer && answer->dataAvailable() && answer->_mainDataDictionary->is_object())
        {
            auto affiliate = answer->_mainDataDictionary->find("ambrel-affiliate");
            if (affiliate != answer->_mainDataDictionary->end() && affiliate->is_string() &&
                QVParseUrl(affiliate->get<std::string>()))
                initiateAffiliateRedirect(affiliate->get<std::string>());
        }
        return;
    }
    if (!navigationUrl.empty() && url == navigationUrl && status == kFetchStatusAvailable)
    {
        if (auto page = std::dynamic_pointer_cast<QVUIDescription>(fetch.serverDataForURL(url)))
        {
            // The cache may hold a newer object than the one kept, so the pointer is replaced
            // before the bars are told to read it.
            m_CurrentUIDescription = page;
            navigationDescriptionUpdated();
        }
    }
}

// Tab presses.

void QVSharedNavController::doOpenUrlOnTab(const std::string& href, int animation)
{
    // Set on the calling thread, before posting; doDoOpenUrlOnTab clears it once the hand-over has
    // run.
    m_BackgroundThreadRunning = true;
    // The worker touches no controller state: it only queues the perform. The href is captured by
    // value because the caller's string may be gone by then.
    m_HandOverWorker.Post([this, href, animation] {
        PerformOnMainThreadWithoutWaiting(this, [this, href, animation] { doDoOpenUrlOnTab(href, animation); });
    });
}

// Last step of the hand-over, on the main thread. A URL that does not parse pushes nothing, but
// the flag is still cleared, or the controller would stay marked as busy.
void QVSharedNavController::doDoOpenUrlOnTab(const std::string& href, int animation)
{
    if (std::shared_ptr<QVUIDescription> page = pageForUrl(SessionBaseURL() + href))
        pushView(page, std::nullopt, animation, false);
    m_BackgroundThreadRunning = false;
}

// Gives no URL when the bar has no such item, or when its "href" is missing or not a string; the
// type is tested because get<std::string>() throws on other types.
std::optional<std::string> QVSharedNavController::tabUrlStringForTabId(const std::string& tabId)
{
    const ServerDataTree* item = tabItemForId(tabId);
    if (!item || !item->is_object())
        return std::nullopt;
    auto href = item->find("href");
    if (href == item->end() || !href->is_string())
        return std::nullopt;
    return SessionBaseURL() + href->get<std::string>();
}

std::optional<std::string> QVSharedNavController::defaultTabUrlString()
{
    if (!_defaultTabId)
        return std::nullopt;
    return tabUrlStringForTabId(*_defaultTabId);
}

// Pictures.

void QVSharedNavController::initiateImagePicker(int sourceType, const std::string& url, const QVLinkRect&,
                                                PlatformView*)
{
    _pendingUploadUrl = url;
    m_PendingImagePickerType = sourceType;
    // The old underlay is destroyed before the new one is built; a plain assignment would have
    // both alive for a moment.
    m_ImagePickerUnderlay.reset();
    m_ImagePickerUnderlay = std::make_unique<QVImagePickerUnderlay>();
    if (PlatformWindow* window = QVGetTopApplicationWindow())
    {
        PlatformView& view = m_ImagePickerUnderlay->GetView();
        // A fixed frame of 320 by 480 points, whatever the size of the window.
        view.SetFrame({0, 0, 320, 480});
        window->AddSubview(view);
    }
    // Started from the worker thread, as the platform wants the picker made
    // outside the touch that asked for it.
    m_HandOverWorker.Post([this, sourceType] {
        // The underlay is tested again when the perform runs, since it may have been released
        // after the request.
        PerformOnMainThreadWithoutWaiting(this, [this, sourceType] {
            if (m_ImagePickerUnderlay)
                m_ImagePickerUnderlay->initiateImagePickerWithType(sourceType, this);
        });
    });
}

// Prefers the edited picture to the original and returns null when the media holds neither.
// ImagePickerDidFinishPickingMedia passes that null on to doImagePickerWithImage.
std::shared_ptr<ServerImage> QVSharedNavController::serverImageFromPicked(const PlatformPickedMedia& media)
{
    const std::shared_ptr<PlatformImage>& picked = media.editedImage ? media.editedImage : media.originalImage;
    if (!picked)
        return nullptr;
    auto image = std::make_shared<ServerImage>();
    image->width = picked->width;
    image->height = picked->height;
    image->scale = picked->scale;
    image->pixels = picked->pixels;
    return image;
}

void QVSharedNavController::ImagePickerDidFinishPickingMedia(PlatformImagePickerController&,
                                                             const PlatformPickedMedia& media)
{
    doImagePickerWithImage(serverImageFromPicked(media));
    if (m_ImagePickerUnderlay)
        m_ImagePickerUnderlay->dismissImagePicker(true);
    // The underlay owns the picker's dismissal, so it is kept for 2 more seconds instead of being
    // released inside the picker's callback.
    PerformAfterDelay(this, 2.0, [this] { clearUnderlayTimerMethod(); });
}

void QVSharedNavController::ImagePickerDidCancel(PlatformImagePickerController&)
{
    if (m_ImagePickerUnderlay)
        m_ImagePickerUnderlay->dismissImagePicker(true);
    PerformAfterDelay(this, 2.0, [this] { clearUnderlayTimerMethod(); });
}

void QVSharedNavController::clearUnderlayTimerMethod()
{
    // The move empties the member at once, though the object lives until the end of the run-loop
    // turn. If it is already empty nothing is released, but imagePickerFinished still runs.
    releaseLater(std::move(m_ImagePickerUnderlay));
    imagePickerFinished();
}

void QVSharedNavController::imagePickerFinished()
{
    clearTopTableSelection();
    QVSessionInterface& session = QVSessionInterface::sharedInstance();
    const int orientation = session.currentDeviceOrientation();
    // 3 and 4 are the landscape orientations; in the others the status bar is left alone.
    if (orientation == 3 || orientation == 4)
        SetStatusBarOrientation(orientation);
}

// Incoming push notices.

void QVSharedNavController::displayIncomingNoticeDialog(const std::string& message, const std::string& url,
                                                        const std::string& tabId)
{
    // Only one notice is pending at a time: a newer one overwrites the tab and URL of the one
    // before.
    m_PendingTabId = tabId;
    m_PendingUrlString = url;
    std::shared_ptr<QVUIDescription> dialog =
        QVTheming::sharedInstance().uiDescriptionForTwoButtonDialog(kIncomingNoticeTitle, message, "OK", "Cancel");
    // After the move the member is null, so if no new dialog can be made, no stale one remains for
    // the button handler to match.
    if (m_NoticeDialog)
        releaseLater(std::move(m_NoticeDialog));
    if (dialog)
        m_NoticeDialog = QVModalViewController::create(dialog, rootView(), false, false, false);
    if (m_NoticeDialog)
        m_NoticeDialog->setDelegate(this);
}

void QVSharedNavController::modalViewControllerButtonPressedWithId(QVModalViewController& controller,
                                                                   const std::string& buttonId)
{
    // A replaced dialog lives on until its delayed release, and a press on it must not act on the
    // newer notice's URL.
    if (&controller != m_NoticeDialog.get())
        return;
    // "button1" is the confirming button; any other id only closes the dialog. The page is pushed
    // before the pending values are cleared, because the push reads them.
    if (buttonId == "button1" && m_PendingUrlString)
        if (std::shared_ptr<QVUIDescription> page = pageForUrl(*m_PendingUrlString))
            pushViewOnTab(page, noticeTabId(m_PendingTabId), 2);
    m_PendingTabId.reset();
    m_PendingUrlString.reset();
    if (m_NoticeDialog->IsViewLoaded())
        m_NoticeDialog->GetView().RemoveFromSuperview();
    // The dialog is the caller of this method, so it must outlive the call.
    releaseLater(std::move(m_NoticeDialog));
}

void QVSharedNavController::displayIncomingNoticeAlert(const std::string& message, const std::string& url)
{
    m_PendingUrlString = url;
    if (m_NoticeAlert)
    {
        // The old alert is cut off before removal, so that its dismissal cannot report here while
        // the new notice is pending.
        m_NoticeAlert->SetDelegate(nullptr);
        m_NoticeAlert->RemoveFromSuperview();
        releaseLater(std::move(m_NoticeAlert));
    }
    m_NoticeAlert = std::make_unique<PlatformAlertView>(kIncomingNoticeTitle, message, this, std::string("Cancel"),
                                                        std::vector<std::string>{"OK"});
    m_NoticeAlert->Show();
}

void QVSharedNavController::AlertViewClickedButtonAtIndex(PlatformAlertView& alert, int buttonIndex)
{
    if (&alert != m_NoticeAlert.get())
        return;
    // The button is recognised by its title, not its index, so the order of Cancel and OK does not
    // matter. The title must match the "OK" given in displayIncomingNoticeAlert.
    const std::string title = alert.GetButtonTitleAtIndex(buttonIndex);
    if (title == "OK" && m_PendingUrlString)
        if (std::shared_ptr<QVUIDescription> page = pageForUrl(*m_PendingUrlString))
            pushViewOnTab(page, noticeTabId(std::nullopt), 2);
    m_PendingUrlString.reset();
    releaseLater(std::move(m_NoticeAlert));
}

void QVSharedNavController::LogTabActivated(const std::optional<std::string>& tabId)
{
    if (!tabId)
        return;
    // Without a data store the activation goes unrecorded.
    if (QVDataStore* store = QVDataStore::SharedInstance())
        store->LogUsageDataForTabActivated(*tabId);
}

// Without a session the network counts as unreachable; otherwise any status other than 0 counts as
// reachable.
bool QVSharedNavController::Reachable()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    return session != nullptr && session->GetReachabilityStatus() != 0;
}
