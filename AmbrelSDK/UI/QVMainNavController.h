#pragma once
// The seams through which the session drives the navigation controller on
// screen and the edge pull tab. The navigation controllers (tab bar on the
// iPhone, popovers on the iPad) and the pull tab implement these and install
// their factories; without a factory the session opens nothing and logs it.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/ServerData/ServerData.h"
#include "Platform/PlatformViews.h"

class QVGenericTableViewController;
class QVUIDescription;

class QVMainNavControllerInterface
{
public:
    enum Kind
    {
        kGlobalNavController, // the iPhone tab bar
        kPadTabController,    // the iPad popovers
        kOtherNavController,  // a navigation base of another kind
        kNotNavController,    // not derived from the navigation base
    };

    virtual ~QVMainNavControllerInterface() = default;
    virtual Kind kind() const = 0;
    // The view the session attaches to the top window.
    virtual PlatformView& rootView() = 0;
    // The tab's page URL (none: unknown tab).
    virtual std::optional<std::string> tabUrlStringForTabId(const std::string& tabId) = 0;
    // Shows the page, highlighting the tab when given, with a page transition code.
    virtual void pushViewOnTab(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                               int animation) = 0;
    // Asks the user whether to open the URL on the tab.
    virtual void displayIncomingPushNotice(const std::string& message, const std::string& url,
                                           const std::string& tabId) = 0;
    virtual void willRotateToInterfaceOrientation(int orientation, double duration) = 0;
    virtual void didRotateFromInterfaceOrientation(int orientation) = 0;
    // The iPad bar slides out, then done runs (on the main thread). Others run it at once.
    virtual void animatePadBarOutOfViewAndTell(std::function<void()> done) { done(); }

    // What the page renderers of the controller tell it. Every navigation
    // controller answers the first four; the defaults (nothing) serve test
    // doubles and the optional ones.
    virtual void genericTableViewControllerFailedToLoadPage(QVGenericTableViewController& page) {}
    virtual void genericTableViewControllerLoadedPage(QVGenericTableViewController& page) {}
    // (Re)requests the navigation description.
    virtual void loadUiDescription() {}
    // Goes back one page with a page transition code.
    virtual void popViewWithAnimation(int animation) {}
    // Optional: a touch on a dimmed page (its point in `view`), the page's own back control, image prefetch.
    virtual void genericTableViewControllerGotTouchPoint(PlatformPoint point, QVGenericTableViewController& page,
                                                         PlatformView& view)
    {
    }
    virtual void genericTableViewControllerGotBackNav() {}
    virtual void prefetchUrlLoaded() {}
    virtual void noPrefetchUrlsToLoad() {}
};

struct QVMainNavControllerRequest
{
    bool iPad = false;
    std::optional<std::string> tabId;
    std::optional<std::string> url;
    bool loginRequired = false;
};

typedef std::function<std::unique_ptr<QVMainNavControllerInterface>(const QVMainNavControllerRequest&)>
    QVMainNavControllerFactory;
void QVSetMainNavControllerFactory(QVMainNavControllerFactory factory);
const QVMainNavControllerFactory& QVGetMainNavControllerFactory();

// The pull tab's side of its session.
class QVPullTabViewControllerDelegate
{
public:
    virtual ~QVPullTabViewControllerDelegate() = default;
    // The pull tab has gone: the delegate lets it go.
    virtual void onPullTabViewControllerDeactivated() = 0;
};

class QVPullTabControllerInterface
{
public:
    virtual ~QVPullTabControllerInterface() = default;
    virtual void deactivateWithAnimation(bool animated) = 0;
    virtual void resetAmbrelPullTabState() = 0;
    virtual void setTwoStageMode(bool twoStage) = 0;
    virtual void setLeaderboardId(const std::string& leaderboardId) = 0;
};

// Pull-tab states at creation: 1 closed, 2 banner, 3 fully open.
struct QVPullTabRequest
{
    QVPullTabViewControllerDelegate* delegate = nullptr;
    std::string landscapeView;
    std::string portraitView;
    PlatformView* parentView = nullptr;
    int screenEdge = 0;
    int state = 1;
    std::optional<std::string> launchUrl;
    std::shared_ptr<ServerDataTree> frameData;
};

typedef std::function<std::unique_ptr<QVPullTabControllerInterface>(const QVPullTabRequest&)> QVPullTabFactory;
void QVSetPullTabFactory(QVPullTabFactory factory);
const QVPullTabFactory& QVGetPullTabFactory();
