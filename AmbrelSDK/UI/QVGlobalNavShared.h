#pragma once
// What the iPhone tab-bar and the iPad popover controllers share word for
// word, above the navigation base: the navigation description and the fetch
// follow-up, the hand-over of a tab press to the main thread, the social and
// Game Center starts, affiliate redirects, the input blocker, the start-
// challenge notice, the picture flow through the underlay and the incoming
// push notice. Main thread only, apart from the tab press's worker thread.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/Core/QVSerialWorker.h"
#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"
#include "AmbrelSDK/UI/QVMainNavController.h"
#include "AmbrelSDK/UI/QVNavControllerBase.h"
#include "Platform/PlatformAlertView.h"
#include "Platform/PlatformImagePicker.h"

struct PlatformNotification;
class QVSharedNavController;

// The Facebook and Twitter operations of the session, installed by the social
// layer above. Without them a start is logged and dropped.
struct QVSocialNavHooks
{
    // Mode 1 log-in, 2 publish (info: {"publishinfo": ...}).
    std::function<void(int mode, const ServerDataTree* info)> facebookDisplayLoginDialog;
    std::function<void(bool refresh, bool onClientOnly)> facebookLogout;
    std::function<void()> twitterLogin;
    std::function<void(bool refresh, bool onClientOnly)> twitterLogout;
    std::function<void(const std::optional<std::string>& pin)> twitterProcessManualPinEntry;
    // The controller that hears the social results (null: none).
    std::function<void(QVMainNavControllerInterface* controller)> setSocialDelegate;
    // A controller goes: it stops hearing them, when it is still the one that does.
    std::function<void(QVSharedNavController* leaving)> socialDelegateLeaving;
};
void QVSetSocialNavHooks(QVSocialNavHooks hooks);
const QVSocialNavHooks& QVGetSocialNavHooks();

// A page on screen as the navigation controllers drive it: the page
// renderer's operations they use.
class QVNavPage
{
public:
    virtual ~QVNavPage() = default;
    // The controller whose view shows the page (a popover's content on the iPad).
    virtual std::shared_ptr<PlatformViewController> viewController() = 0;
    virtual std::shared_ptr<QVUIDescription> currentUIDescription() = 0;
    virtual PlatformPoint contentOffset() = 0;
    virtual void setContentOffset(PlatformPoint offset) = 0;
    virtual void scrollToRow(int row, int section) = 0;
    virtual void flashScrollIndicators() = 0;
    virtual void clearSelection() = 0;
    virtual void displayDialog(const std::shared_ptr<QVUIDescription>& dialog) = 0;
    virtual float totalHeight() = 0;
    virtual void setDimAmount(float amount) = 0;
    // The page has been put on screen.
    virtual void viewDidAppear() = 0;
    // No more calls back to the navigation controller.
    virtual void willDealloc() = 0;
};

struct QVNavPageRequest
{
    std::shared_ptr<QVUIDescription> page;
    // The controller, whose form model of the page's URL the page shares.
    QVSharedNavController* navController = nullptr;
    std::optional<std::string> progressSkin;
    std::optional<std::string> progressSkinNoBack;
    bool backBar = false;
};
// Makes the page for the controllers (the page renderer; tests put their own).
typedef std::function<std::unique_ptr<QVNavPage>(const QVNavPageRequest&)> QVNavPageMaker;
void QVSetNavPageMaker(QVNavPageMaker maker);
std::unique_ptr<QVNavPage> QVMakeNavPage(const QVNavPageRequest& request);

class QVSharedNavController : public QVNavControllerBase,
                              public QVMainNavControllerInterface,
                              public PlatformImagePickerDelegate,
                              public PlatformAlertViewDelegate,
                              public QVModalViewDelegate
{
public:
    // A page for a tab is pushed like any page, onto the history.
    void pushViewOnTab(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                       int animation) override
    {
        pushView(page, tabId, animation, false);
    }

    static constexpr const char* kIncomingNoticeTitle = "Incoming Notification";

    QVSharedNavController();
    ~QVSharedNavController() override;

    // The page for the URL: from the fetch manager's caches, else made (priority 10).
    static std::shared_ptr<QVUIDescription> pageForUrl(const std::string& url);

    // Social starts.
    void initiateFacebookLogin() override;
    void initiateFacebookLogout() override;
    void initiateFacebookPublish(const ServerDataTree* publishInfo) override;
    void initiateTwitterLogin() override;
    void initiateTwitterLogout(const std::string& text) override;
    void initiateTwitterProcessPin(const std::optional<std::string>& pin) override;

    // Game Center.
    void gameCenterLogin() override;
    void gameCenterAchievements() override;
    void gameCenterLeaderboards(const std::optional<std::string>& category) override;
    void gameCenterSync() override;
    std::optional<std::string> notifyStartChallenge(const std::string& link) override;

    // Affiliate redirects: one at a time, behind a dimming view on the top window.
    void initiateAffiliateRedirect(const std::string& url) override;
    void affiliateRedirectComplete();
    QVRedirectViewController* _redirectViewController() const { return m_RedirectViewController.get(); }

    // A view over the whole top window that takes every touch.
    void blockUserInput(bool block) override;
    QVBlockUIViewController* _blockUiViewController() const { return m_BlockUiViewController.get(); }

    // Registers the "tablelink" observer: links go through the dispatcher.
    void observeLinks();
    void linkNotification(const PlatformNotification& notification);

    // The navigation description "globalnav.cuid" and its follow-up.
    void loadUiDescription() override;
    const std::shared_ptr<QVUIDescription>& _currentUIDescription() const { return m_CurrentUIDescription; }
    void fetchUpdateNotification(const PlatformNotification& notification);
    // Observes the fetch notifications of the navigation description (all of them while none is kept).
    void observeNavigationDescription();
    void observeFetchesOfUrl(const std::string& url);
    // The fetch manager starts again after 0.1 s.
    void startFetchingAfterDelay();

    // A tab press: the tab's "href" is handed to the main thread by the
    // controller's worker thread; presses arriving meanwhile are ignored (the
    // flag is set before the hand-over is posted, so no press slips in).
    void doOpenUrlOnTab(const std::string& href, int animation);
    void doDoOpenUrlOnTab(const std::string& href, int animation);
    bool _backgroundThreadRunning() const { return m_BackgroundThreadRunning.load(); }

    // The tab's page: the SDK base URL followed by the bar item's "href" string.
    std::optional<std::string> tabUrlStringForTabId(const std::string& tabId) override;
    std::optional<std::string> defaultTabUrlString();

    // Pictures through the underlay on the top window (the iPhone's way).
    void initiateImagePicker(int sourceType, const std::string& url, const QVLinkRect& rect,
                             PlatformView* view) override;
    QVImagePickerUnderlay* _imagePickerUnderlay() const { return m_ImagePickerUnderlay.get(); }
    void ImagePickerDidFinishPickingMedia(PlatformImagePickerController& picker,
                                          const PlatformPickedMedia& media) override;
    void ImagePickerDidCancel(PlatformImagePickerController& picker) override;
    void clearUnderlayTimerMethod();
    // A picked picture in the SDK's image form.
    static std::shared_ptr<ServerImage> serverImageFromPicked(const PlatformPickedMedia& media);

    // Incoming push notices: a two-button dialog over the root view (the
    // iPhone's way) or a system alert (the iPad's). "OK" opens the page.
    void displayIncomingNoticeDialog(const std::string& message, const std::string& url, const std::string& tabId);
    void displayIncomingNoticeAlert(const std::string& message, const std::string& url);
    void modalViewControllerButtonPressedWithId(QVModalViewController& controller,
                                                const std::string& buttonId) override;
    void AlertViewClickedButtonAtIndex(PlatformAlertView& alert, int buttonIndex) override;
    QVModalViewController* _noticeDialog() const { return m_NoticeDialog.get(); }
    PlatformAlertView* _noticeAlert() const { return m_NoticeAlert.get(); }
    const std::optional<std::string>& _pendingUrlString() const { return m_PendingUrlString; }

    std::optional<std::string> _defaultTabId;

protected:
    // The usage record of a tab made active (none without an id).
    static void LogTabActivated(const std::optional<std::string>& tabId);
    // The session knows the network reachable.
    static bool Reachable();

    // The bar item of the id in the bar the controller searches; null when none.
    virtual const ServerDataTree* tabItemForId(const std::string& tabId) = 0;
    // The navigation description was refreshed: the bars take its element.
    virtual void navigationDescriptionUpdated() {}
    // The tab on which a confirmed notice opens.
    virtual std::optional<std::string> noticeTabId(const std::optional<std::string>& noticeTab) { return noticeTab; }
    // The picker is gone: unselect the front page (and turn the status bar back in landscape).
    virtual void imagePickerFinished();
    // Deletes the object at the end of the current run-loop turn.
    template <class T>
    static void releaseLater(std::unique_ptr<T> object)
    {
        if (object == nullptr)
            return;
        std::shared_ptr<T> held(std::move(object));
        PerformOnMainThreadWithoutWaiting(nullptr, [held] {});
    }

    std::shared_ptr<QVUIDescription> m_CurrentUIDescription;
    std::optional<std::string> m_PendingUrlString;
    std::optional<std::string> m_PendingTabId;
    int m_PendingImagePickerType = 0;
    std::unique_ptr<QVImagePickerUnderlay> m_ImagePickerUnderlay;

private:
    bool m_ObservesAllFetches = false;

    std::unique_ptr<QVRedirectViewController> m_RedirectViewController;
    std::unique_ptr<QVBlockUIViewController> m_BlockUiViewController;
    std::unique_ptr<QVModalViewController> m_NoticeDialog;
    std::unique_ptr<PlatformAlertView> m_NoticeAlert;
    std::atomic<bool> m_BackgroundThreadRunning{false};
    // Kept from one hand-over to the next.
    QVSerialWorker m_HandOverWorker;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};
