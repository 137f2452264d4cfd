/*
 * Opens, swaps and closes web-described pages in popovers beside a skinned bar, and keeps the bar,
 * the popover stack, the page map and the URL history in step. A bar press or a push from outside
 * ends in pushView, which picks an anchor on the bar, and then in pushViewFromRect, which records
 * the URL, makes the page and puts it into the open popover or a new one. Going back drops the
 * last URL and loads the one before it into the same popover. The page map owns the pages while
 * the stack owns the popovers, so pruneClosedPages has to follow a change of the stack. The root
 * view covers the screen while popovers are open and shrinks to the bar when they are gone.
 */
#include "AmbrelSDK/UI/QVPopoverNavController.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVModalViewController.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "Platform/Application.h"
#include "Platform/DeviceOrientation.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

namespace
{
const char* const kDeviceOrientationWillChangeNotification = "UIDeviceOrientationWillChangeNotification";

// One popover shows every page in turn.
const bool kUseSinglePopover = true;
const float kPopoverWidth = 320;

// A quarter turn swaps a frame's sides in the view's own bounds.
bool QuarterTurned(const PlatformAffineTransform& transform)
{
    // For a rotation, b is the sine of the angle: 0 at 0 and 180 degrees, 1 or -1 at 90 and 270.
    // Any threshold between works, and 0.5 leaves room for rounding on both sides.
    return std::fabs(transform.b) > 0.5;
}
} // namespace

// Only stores the launch state and wires the stack's callbacks; no view exists until rootView() is
// called. The URL goes into one of two slots: the first-activation branch of loadView looks at the
// basic slot alone, the full navigation tries the main slot and then the basic one.
QVPadTabController::QVPadTabController(const std::optional<std::string>& defaultTabId,
                                       const std::optional<std::string>& url, int tabPosition, bool loginRequired)
    : m_CurrentPadTabPosition(tabPosition)
{
    _defaultTabId = defaultTabId;
    LogTabActivated(_defaultTabId);
    if (loginRequired)
        m_LaunchUrlStringMainNav = url;
    else
        m_LaunchUrlStringBasicNav = url;
    // The stack may ask for the width before loadView has made the button or after the destructor
    // has dropped it, hence the 0 fallback.
    m_Stack.screenWidth = [this] { return m_BigButton ? m_BigButton->GetBounds().width : 0.0f; };
    // A popover without an entry in m_Pages, such as the one holding the image picker, has no page
    // to dim and is passed over.
    m_Stack.setDimAmount = [this](PlatformPopoverController& popover, float amount) {
        if (QVNavPage* page = pageOf(&popover))
            page->setDimAmount(amount);
    };
    m_Stack.tellSession = [](bool active) { QVSessionInterface::sharedInstance().tellClientiPadPopoversActivated(active); };
    if (QVGetSocialNavHooks().setSocialDelegate)
        QVGetSocialNavHooks().setSocialDelegate(this);
}

// Callbacks, posted calls and notifications are cut off first, so none of them reaches a
// half-destroyed controller. The popovers go before the pages they show, and each page gets
// willDealloc while it is still whole. The subviews are released before the root is taken off its
// window.
QVPadTabController::~QVPadTabController()
{
    PlatformView::CancelAnimationCallbacks(this);
    CancelPerforms(this);
    RemoveNotificationObserver(this, std::string(), nullptr);
    m_Stack.clearAllPopovers();
    m_Stack.tellClientPopoversDeactivated();
    for (auto& [controller, page] : m_Pages)
        page->willDealloc();
    m_Pages.clear();
    m_OutgoingBar.reset();
    m_LeftBar.reset();
    m_BigButton.reset();
    if (m_Root)
        m_Root->RemoveFromSuperview();
}

// Looks the page up by the popover's content controller. The result is null for a null popover,
// one without content, or one whose content is not a page; m_Pages keeps ownership, so the pointer
// must not be held past the next pruneClosedPages.
QVNavPage* QVPadTabController::pageOf(PlatformPopoverController* popover)
{
    if (!popover || !popover->GetContentViewController())
        return nullptr;
    auto found = m_Pages.find(popover->GetContentViewController().get());
    return found == m_Pages.end() ? nullptr : found->second.get();
}

// Drops the pages whose controller is no longer the content of a popover on the stack. Call it
// after the stack or a popover's content has changed: a page that is in m_Pages but not yet in a
// stacked popover would be dropped too.
void QVPadTabController::pruneClosedPages()
{
    for (auto it = m_Pages.begin(); it != m_Pages.end();)
    {
        bool shown = false;
        for (QVPopoverEntry& entry : m_Stack.entries())
            shown = shown || entry.popover->GetContentViewController().get() == it->first;
        if (shown)
        {
            ++it;
            continue;
        }
        it->second->willDealloc();
        // Handed to releaseLater instead of being destroyed here, because this can run inside a
        // callback of that very page: a failed load leads through popViewWithAnimation and
        // pushViewFromRect to this loop.
        releaseLater(std::move(it->second));
        it = m_Pages.erase(it);
    }
}

// View.

PlatformView& QVPadTabController::rootView()
{
    // loadView assigns m_Root near its start, so a nested rootView() call during the rest of the
    // loading gets that view and does not load a second time.
    if (!m_Root)
    {
        loadView();
        viewDidLoad();
    }
    return *m_Root;
}

// Builds the root and the big button, then chooses the navigation. The first activation of the
// day, with the network reachable, gets the basic bar and the splash page; otherwise, also when
// there is no login handler, the full bar comes up with the launch URL or the default tab's page.
void QVPadTabController::loadView()
{
    // Old registrations are dropped before the new ones are made, so a notification is not
    // delivered twice.
    RemoveNotificationObserver(this, std::string(), nullptr);
    observeLinks();
    QVSessionInterface& session = QVSessionInterface::sharedInstance();
    m_Root = std::make_unique<PlatformView>();
    m_Root->SetCenter({0, 0});
    m_Root->SetTransform(session.workaroundTransformForCurrentDeviceOrientation());
    if (PlatformWindow* window = QVGetTopApplicationWindow())
        window->AddSubview(*m_Root);
    m_BigButton = std::make_unique<QVEventButton>(PlatformButton::kCustom, PlatformRect());
    m_BigButton->SetAlpha(1);
    m_BigButton->AddTarget(PlatformButton::kTouchUpInside, [this] { do_bigButton(); });
    m_Root->AddSubview(*m_BigButton);
    observeNavigationDescription();

    std::optional<std::string> launch;
    QVLoginHandler* login = QVLoginHandler::SharedInstance();
    if (login != nullptr && login->IsFirstUiActivationToday() && Reachable())
    {
        // Cleared at once, so the next loadView takes the full navigation until activateBasicNavUi
        // sets the flag again.
        login->SetIsFirstUiActivationToday(false);
        useNavBarWithLeftSkin("padnav_basic_left");
        // Swapping with the empty local takes the URL out of the member, so a launch URL is used
        // once.
        launch.swap(m_LaunchUrlStringBasicNav);
        if (!launch)
        {
            launch = SessionBaseURL() + "splash.cuid";
            requestSplashScreenBanner();
        }
    }
    else
    {
        // Has to be set before the bar is made: useNavBarWithLeftSkin calls
        // updateMainViewShouldIntercept, which passes this flag on when it asks where the shrunken
        // root belongs.
        m_UiHasBeenActivated = true;
        useNavBarWithLeftSkin("padnav_left");
        QVFetchManager::sharedInstance().attemptToPrefetchTabs();
        if (m_LaunchUrlStringMainNav)
            launch.swap(m_LaunchUrlStringMainNav);
        else if (m_LaunchUrlStringBasicNav)
            launch.swap(m_LaunchUrlStringBasicNav);
        else
            launch = defaultTabUrlString();
        loadUiDescription();
    }
    if (launch)
    {
        // Observed before the page is asked for, so that a fetch which ends quickly is not missed.
        // Without a default tab the page is still requested, but it is not kept for viewDidLoad
        // and the bar comes up alone.
        observeFetchesOfUrl(*launch);
        std::shared_ptr<QVUIDescription> page = pageForUrl(*launch);
        if (_defaultTabId)
            m_PendingUIDescription = page;
    }
    m_IsFirstPageOfSession = true;
}

void QVPadTabController::viewDidLoad()
{
    // Opened while the device is turned away from the interface: the turn is
    // announced again, so that those who follow the device (the session's
    // rotation among them) catch up with it.
    if (GetStatusBarOrientation() != GetDeviceOrientation())
    {
        PlatformNotification notice;
        notice.name = kDeviceOrientationWillChangeNotification;
        PostNotification(notice);
        notice.name = kDeviceOrientationDidChangeNotification;
        PostNotification(notice);
    }
    if (!_defaultTabId || !m_PendingUIDescription)
        return;
    // Posted rather than pushed here, so rootView() returns to its caller before a popover opens.
    // The tab is tested again inside because activateGlobalNavUi may have reset it in the
    // meantime, and the move empties the member so the page is pushed once.
    PerformOnMainThreadWithoutWaiting(this, [this] {
        std::shared_ptr<QVUIDescription> page = std::move(m_PendingUIDescription);
        if (page && _defaultTabId)
            pushView(page, _defaultTabId, 0, false);
    });
}

void QVPadTabController::setPadTabPosition(int position)
{
    if (position == m_CurrentPadTabPosition)
        return;
    m_CurrentPadTabPosition = position;
    // Before the bar exists only the number is stored; useNavBarWithLeftSkin applies it when it
    // makes the bar.
    if (m_LeftBar)
        m_LeftBar->SetHidden(position != 1);
}

// Places the root by the rectangle it should cover in its superview. Bounds are measured before
// the transform, so a quarter turn needs the sides swapped: for a frame of 768 x 1024 the bounds
// become 1024 x 768 and the centre stays at (384, 512).
void QVPadTabController::setRootFrame(const PlatformRect& frame)
{
    const bool turned = QuarterTurned(m_Root->GetTransform());
    m_Root->SetBounds({0, 0, turned ? frame.height : frame.width, turned ? frame.width : frame.height});
    m_Root->SetCenter({frame.x + frame.width / 2, frame.y + frame.height / 2});
}

// Switches the root between two layouts. With intercept it covers the whole 768 x 1024 window and
// the big button catches taps; without it the root is no larger than the bar, so touches elsewhere
// miss it. The opaque flag only chooses between a 30% black shade and a clear button. Before
// loadView has made both views the call does nothing.
void QVPadTabController::updateMainViewShouldIntercept(bool intercept, bool opaque)
{
    if (!m_Root || !m_BigButton)
        return;
    const PlatformSize bar = m_LeftBar ? m_LeftBar->SizeThatFits({0, 0}) : PlatformSize{0, 0};
    if (intercept)
    {
        setRootFrame({0, 0, 768, 1024});
        if (m_LeftBar)
            m_LeftBar->SetFrame({0, 0, bar.width, bar.height});
        m_BigButton->SetFrame(m_Root->GetBounds());
    }
    else
    {
        const PlatformRect bounds = m_Root->GetBounds();
        m_Root->SetBounds({bounds.x, bounds.y, bar.width, bar.height});
        // Read after the bounds were set, because the frame includes the turn: a 60 x 400 bar
        // under a quarter turn has a 400 x 60 frame, and an origin of (0, 0) then gives the centre
        // (200, 30).
        const PlatformRect frame = m_Root->GetFrame();
        const PlatformPoint origin = QVPadRootOriginWithoutPopovers(
            QVSessionInterface::sharedInstance().currentDeviceOrientation(), m_UiHasBeenActivated, bar);
        m_Root->SetCenter({origin.x + frame.width / 2, origin.y + frame.height / 2});
        m_BigButton->SetFrame(m_Root->GetBounds());
        if (m_LeftBar)
            m_LeftBar->SetFrame(m_Root->GetBounds());
    }
    m_BigButton->SetBackgroundColor(opaque ? PlatformColor{0, 0, 0, 0.3f} : PlatformColor{0, 0, 0, 0});
    m_BigButton->SetOpaque(false);
    // To the back: remove and add it first again.
    std::vector<PlatformView*> others;
    // The siblings are copied into a list first, since the loop below changes the order of the
    // subviews while it runs.
    for (PlatformView* view : m_Root->GetSubviews())
        if (view != m_BigButton.get())
            others.push_back(view);
    m_Root->AddSubview(*m_BigButton);
    // Raising the siblings one by one in their old order leaves the button behind them and their
    // order among themselves unchanged. The bar is raised last, so it lies above the shade.
    for (PlatformView* view : others)
        m_Root->BringSubviewToFront(*view);
    if (m_LeftBar)
        m_Root->BringSubviewToFront(*m_LeftBar);
    m_Root->SetNeedsDisplay();
}

// Bar.

void QVPadTabController::useNavBarWithLeftSkin(const std::string& leftSkin)
{
    // Replaces the bar. The new one takes its data from the current description if that has
    // arrived, and otherwise starts without any and is filled by navigationDescriptionUpdated.
    std::shared_ptr<ServerDataTree> element;
    if (m_CurrentUIDescription && m_CurrentUIDescription->dataAvailable())
        element = QVFlatElementOf(m_CurrentUIDescription);
    // The old bar is kept alive here while it slides out; animationDidStop releases it when
    // "barview" ends.
    m_OutgoingBar = std::move(m_LeftBar);
    m_LeftBarSkin = QVTheming::sharedInstance().getSkinDescription(leftSkin);
    m_LeftBar = std::make_unique<QVSkinnedView>(element, m_LeftBarSkin, PlatformRect(), nullptr, true);
    m_LeftBar->set_badgesEnabled(true);
    m_LeftBar->setDelegate(this);
    m_LeftBar->setDepressedButton(_defaultTabId);
    m_Root->AddSubview(*m_LeftBar);
    // Lays out the new bar while its transform is still the identity, because a frame cannot be
    // set reliably on a transformed view. The shift to the start position therefore comes
    // afterwards.
    updateMainViewShouldIntercept(false, false);
    m_LeftBar->SetHidden(m_CurrentPadTabPosition != 1);

    const float width = m_LeftBar->SizeThatFits({0, 0}).width;
    // Set outside the animation block, so it takes effect at once and becomes the starting point.
    // For a bar 60 wide the new one then runs from -60 to 0 while the old one runs from 0 to -60.
    m_LeftBar->SetTransform(PlatformAffineTransform::MakeTranslation(-width, 0));
    PlatformView::BeginAnimations("barview", nullptr);
    PlatformView::SetAnimationDelegate(this, [this](const std::string& name, bool, void*) { animationDidStop(name); });
    m_LeftBar->SetTransform(PlatformAffineTransform());
    if (m_OutgoingBar)
        m_OutgoingBar->SetTransform(
            PlatformAffineTransform::MakeTranslation(-m_OutgoingBar->SizeThatFits({0, 0}).width, 0));
    PlatformView::CommitAnimations();
}

// One handler for the three named animations, each of which leaves some state to finish: the
// outgoing bar, the waiting callback or the popover being slid away.
void QVPadTabController::animationDidStop(const std::string& name)
{
    if (name == "barview")
        m_OutgoingBar.reset();
    else if (name == "animatePadBarOutOfView" && m_AnimateOutDone)
    {
        std::function<void()> done = std::move(m_AnimateOutDone);
        // Posted with a null target, unlike the calls posted for this object, so the destructor's
        // CancelPerforms(this) does not name it and the caller still gets its answer if the
        // controller goes away first.
        PerformOnMainThreadWithoutWaiting(nullptr, std::move(done));
    }
    else if (name == "popoverPopView" && m_PoppingPopover)
    {
        m_PoppingPopover = nullptr;
        clearLastPopover();
    }
}

// The callback waits in m_AnimateOutDone until animationDidStop sees this animation's name; it
// does not run inside this call, even when there is no bar.
void QVPadTabController::animatePadBarOutOfViewAndTell(std::function<void()> done)
{
    if (!m_LeftBar)
    {
        // Nothing to slide: close at once rather than never.
        PerformOnMainThreadWithoutWaiting(nullptr, std::move(done));
        return;
    }
    m_AnimateOutDone = std::move(done);
    PlatformView::BeginAnimations("animatePadBarOutOfView", nullptr);
    PlatformView::SetAnimationDelegate(this, [this](const std::string& name, bool, void*) { animationDidStop(name); });
    m_LeftBar->SetTransform(PlatformAffineTransform::MakeTranslation(-m_LeftBar->SizeThatFits({0, 0}).width, 0));
    PlatformView::CommitAnimations();
}

// Finds an item of the left bar's skin, or null if there is no such item, no usable skin, or
// isLeft is false. The pointer leads into m_LeftBarSkin, so it must not be kept across
// useNavBarWithLeftSkin.
const ServerDataTree* QVPadTabController::skinItemForId(const std::string& itemId, bool isLeft) const
{
    if (!isLeft || !m_LeftBarSkin || !m_LeftBarSkin->is_object())
        return nullptr;
    auto items = m_LeftBarSkin->find("items");
    if (items == m_LeftBarSkin->end() || !items->is_array())
        return nullptr;
    // The order of the tests matters: operator[] on a const JSON object requires the key to exist,
    // so contains() must come first.
    for (const ServerDataTree& item : *items)
        if (item.is_object() && item.contains("id") && item["id"].is_string() && item["id"] == itemId)
            return &item;
    return nullptr;
}

void QVPadTabController::setBackButtonDisabled(bool disabled, bool lazy)
{
    if (!m_LeftBar)
        return;
    const bool isDisabled = m_LeftBar->disabledItem() == std::optional<std::string>("backbutton");
    // A lazy call skips the redraw when the button already has the wanted state; a call that is
    // not lazy always sets and redraws.
    if (lazy && isDisabled == disabled)
        return;
    m_LeftBar->setDisabledItem(std::string(disabled ? "backbutton" : ""));
    m_LeftBar->SetNeedsDisplay();
}

void QVPadTabController::navigationDescriptionUpdated()
{
    if (!m_LeftBar)
        return;
    m_LeftBar->updateWithUIElement(QVFlatElementOf(m_CurrentUIDescription), nullptr, true);
    m_LeftBar->SetNeedsDisplay();
}

void QVPadTabController::skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId,
                                                        const std::string& itemType,
                                                        const std::optional<std::string>& themeUrl)
{
    // Set before the press can be turned down, since do_bigButton clears it, replays the touch and
    // then reads it to learn whether the bar found a button under the finger.
    m_TabViewGotButton = true;
    if (_backgroundThreadRunning())
        return;
    if (itemType == "tab")
    {
        // Pressing the selected tab again would only reload its page, so it is ignored while at
        // most one popover is open. With two or more it closes them all and starts the tab afresh.
        if (m_SelectedTabId == buttonId && m_Stack.count() < 2)
            return;
        view.SetNeedsDisplay();
        m_LeftBar->setDepressedButton(buttonId);
        m_SelectedTabId = buttonId;
        // The session is not told, because the new tab's page is about to open; telling it would
        // report the popovers as gone in the middle of a tab change.
        clearAllPopoversAndTellClient(false);
        emptyFormModelHeap();
        doOpenUrlOnTab(themeUrl.value_or(""), 0);
        LogTabActivated(buttonId);
    }
    else if (buttonId == "backbutton")
    {
        // In the basic navigation there is nothing behind the first popover, so back closes the
        // interface. In the full navigation, or with more popovers open, it goes back one page.
        if (m_Stack.count() <= 1 && !m_UiHasBeenActivated)
            QVSessionInterface::sharedInstance().deactivateAmbrelUI();
        else
            popViewWithAnimation(0);
    }
    else if (buttonId == "closebutton")
        PerformOnMainThreadWithoutWaiting(this, [] { QVSessionInterface::sharedInstance().deactivateAmbrelUI(); });
    else
        updateMainViewShouldIntercept(false, false);
}

// Pages.

void QVPadTabController::pushView(const std::shared_ptr<QVUIDescription>& page,
                                  const std::optional<std::string>& tabId, int animation, bool noStackPush)
{
    // Chooses the bar item a page points at, then hands over to pushViewFromRect. rootView() comes
    // first because the lookups below need the bar and its skin.
    rootView();
    if (!m_LeftBar)
        return;
    std::optional<std::string> tab;
    // A tab that the current skin lacks falls back to "profiletab", then to "splashtab". If
    // neither exists, tab stays empty and the selected tab can still supply the anchor, but no
    // button is pressed down for it.
    if (tabId)
    {
        if (skinItemForId(*tabId, true))
            tab = tabId;
        else if (skinItemForId("profiletab", true))
            tab = "profiletab";
        else if (skinItemForId("splashtab", true))
            tab = "splashtab";
    }
    PlatformRect anchor;
    if (tab)
        anchor = m_LeftBar->popoverRectForSkinItem(*tab, 4, 0);
    else if (skinItemForId("splashtab", true))
    {
        tab = "splashtab";
        anchor = m_LeftBar->popoverRectForSkinItem("splashtab", 4, 0);
    }
    else if (!noStackPush && m_SelectedTabId)
        anchor = m_LeftBar->popoverRectForSkinItem(*m_SelectedTabId, 4, 0);
    pushViewFromRect(page, tab, animation, anchor, *m_LeftBar, noStackPush);
}

void QVPadTabController::pushViewFromRect(const std::shared_ptr<QVUIDescription>& page,
                                          const std::optional<std::string>& tabId, int animation,
                                          const PlatformRect& rect, PlatformView& view, bool noStackPush)
{
    if (!page)
        return;
    m_IsFirstPageOfSession = false;
    updateMainViewShouldIntercept(true, true);
    PlatformRect anchor = rect;
    // The popover stands to the right of its anchor, so a narrower anchor pulls it left. A row 320
    // wide becomes 50 wide when a popover is already open, which lets the new one overlap its
    // parent; an anchor of 60 with nothing open becomes 55.
    anchor.width -= popoversOpen() ? 270 : 5;
    if (tabId && m_LeftBar)
        m_LeftBar->setDepressedButton(tabId);
    if (!page->_url.empty())
        formModelCreatingForUrl(page->_url);
    // A replacing push takes the place of the last URL, so the history keeps its length: [A, B]
    // becomes [A, C].
    if (noStackPush && urlHistoryCount() > 0)
        removeLastUrlHistoryItem();
    // Saves how far the current page is scrolled, for popViewWithAnimation to restore later. It
    // must happen while that page is still on top and before the new URL is added. Codes 0 and 4
    // do not save an offset.
    if (animation != 0 && animation != 4)
    {
        const PlatformPoint offset = getCurrentRowOffset();
        updatePreviousUrlHistoryItemWithOffset(offset.x, offset.y);
    }
    addUrlHistoryItemWithUrl(page->_url);

    const bool big = kUseSinglePopover;
    // The last value is worked out after the new URL was added: the first page after a tab press
    // sees a count of 1 and gets false, the second sees 2 and gets true.
    QVNavPageRequest request{page, this, std::string(big ? "progress_indicator_big" : "progress_indicator"),
                             std::string("progress_indicator_big_noback"), big && urlHistoryCount() >= 2};
    std::unique_ptr<QVNavPage> made = QVMakeNavPage(request);
    if (!made)
        return;
    std::shared_ptr<PlatformViewController> content = made->viewController();
    QVNavPage* shownPage = made.get();
    // Registered before the popover gets the content, because pageOf finds pages through this map,
    // and the dimming and sizing calls rely on it.
    m_Pages[content.get()] = std::move(made);

    // As one popover serves for all pages, any open popover is reused and its content swapped; the
    // other branch runs when none is open.
    if ((noStackPush || kUseSinglePopover) && popoversOpen())
    {
        PlatformPopoverController& top = *m_Stack.top()->popover;
        top.SetContentViewController(content, true);
        top.SetPopoverContentSize({kPopoverWidth, shownPage->totalHeight()}, true);
        // Must follow the content swap. Before it, the old page would still count as shown, and
        // the new one, not yet in a popover, would be dropped instead.
        pruneClosedPages();
    }
    else
    {
        auto popover = std::make_unique<PlatformPopoverController>(content);
        PlatformPopoverController* raw = popover.get();
        m_Stack._lastPopoverAdded = raw;
        raw->SetPopoverContentSize({kPopoverWidth, shownPage->totalHeight()}, false);
        raw->SetDelegate(this);
        raw->SetPassthroughViews(popoverPassthroughViews());
        PerformOnMainThreadWithoutWaiting(this, [this, raw] {
            if (QVNavPage* delayed = pageOf(raw))
                raw->SetPopoverContentSize({kPopoverWidth, delayed->totalHeight()}, false);
        });
        m_Stack.rearrangePopoversWithForce(false, true);
        raw->PresentFromRect(anchor, view, PlatformPopoverController::kArrowLeft, true);
        // The stack takes ownership here, and raw stays valid only as long as the entry does. The
        // anchor is stored in the big button's coordinates, so it does not depend on the view it
        // came from.
        m_Stack.addPopoverToStack(std::move(popover), normalisedRectForRect(anchor, view));
        // Repeated for every entry because the list has grown: the popovers that were already open
        // must let touches through to the new one as well.
        for (QVPopoverEntry& entry : m_Stack.entries())
            entry.popover->SetPassthroughViews(popoverPassthroughViews());
        m_Stack.dimPopovers();
    }
    shownPage->viewDidAppear();
    // In the full navigation a single popover leaves the bar's back button without a use, so it is
    // disabled. In the basic navigation it stays enabled, since there it closes the interface.
    if (m_UiHasBeenActivated && m_Stack.count() == 1)
        setBackButtonDisabled(true, true);
    else
        setBackButtonDisabled(false, false);
    m_Stack.tellClientPopoversActivated();
}

void QVPadTabController::popViewWithAnimation(int animation)
{
    QVPopoverEntry* top = m_Stack.top();
    PlatformPopoverController* popover = top ? top->popover.get() : nullptr;
    // Removed first, so that the last history item is the page to return to.
    removeLastUrlHistoryItem();
    if (popover)
    {
        if (animation == 4 || animation == 5)
        {
            // Slides out by the screen's width in 0.5 s, then closes.
            if (PlatformView* box = popover->GetPopoverView())
            {
                // Marks the slide as running. The popover stays on the stack until
                // animationDidStop sees the mark and closes it.
                m_PoppingPopover = popover;
                // Code 4 leaves to the right and code 5 to the left: with a root 768 wide the
                // shift is 768 or -768.
                const float shift = m_Root->GetBounds().width * (animation == 4 ? 1 : -1);
                PlatformView::BeginAnimations("popoverPopView", nullptr);
                PlatformView::SetAnimationDuration(0.5);
                PlatformView::SetAnimationDelegate(
                    this, [this](const std::string& name, bool, void*) { animationDidStop(name); });
                box->SetTransform(box->GetTransform().Translated(shift, 0));
                PlatformView::CommitAnimations();
            }
            else
                clearLastPopover();
        }
        else if (animation == 0)
        {
            // With no earlier URL there is nothing to go back to, and the popover closes.
            // Otherwise the earlier page is loaded into it again.
            const QVViewUrlHistory* previous = lastUrlHistoryItem();
            if (kUseSinglePopover && previous)
            {
                // Copied because pushView with noStackPush removes this very item and adds its URL
                // anew, which would leave the pointer dangling and lose the saved offset. Going
                // back from [A, B] leaves [A], which the push takes off and puts back as [A].
                const QVViewUrlHistory entry = *previous;
                if (std::shared_ptr<QVUIDescription> page = pageForUrl(entry.url))
                {
                    pushView(page, std::nullopt, 0, true);
                    PlatformPopoverController* target = m_Stack._lastPopoverAdded ? m_Stack._lastPopoverAdded : popover;
                    if (QVNavPage* shown = pageOf(target))
                        shown->setContentOffset({float(entry.rowOffsetX), float(entry.rowOffsetY)});
                }
            }
            else
                clearLastPopover();
        }
    }
    // This is a plain pointer, and the popover it names may just have been closed, so it is not
    // kept.
    m_Stack._lastPopoverAdded = nullptr;
}

// The page in the top popover, or null when the stack is empty or the image picker is on top. The
// methods below that ask the page for something rely on that null.
QVNavPage* QVPadTabController::currentDisplayedGenericTableViewController()
{
    QVPopoverEntry* top = m_Stack.top();
    return top ? pageOf(top->popover.get()) : nullptr;
}

std::shared_ptr<QVUIDescription> QVPadTabController::currentDisplayedUiDescription()
{
    QVNavPage* page = currentDisplayedGenericTableViewController();
    return page ? page->currentUIDescription() : nullptr;
}

void QVPadTabController::clearTopTableSelection()
{
    if (QVNavPage* page = currentDisplayedGenericTableViewController())
        page->clearSelection();
}

void QVPadTabController::displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog)
{
    if (QVNavPage* page = currentDisplayedGenericTableViewController())
        page->displayDialog(dialog);
}

PlatformPoint QVPadTabController::getCurrentRowOffset()
{
    QVNavPage* page = currentDisplayedGenericTableViewController();
    return page ? page->contentOffset() : PlatformPoint{0, 0};
}

void QVPadTabController::genericTableViewControllerFailedToLoadPage(QVGenericTableViewController&)
{
    if (m_IsFirstPageOfSession)
        QVSessionInterface::sharedInstance().deactivateAmbrelUI();
    else
        popViewWithAnimation(0);
}

// Fits the popover's height to the loaded content and keeps its width. A load that ends for a page
// no longer on top changes nothing, as its height would be wrong for the page now shown.
void QVPadTabController::genericTableViewControllerLoadedPage(QVGenericTableViewController& page)
{
    QVPopoverEntry* top = m_Stack.top();
    if (top && top->popover->GetContentViewController().get() == &page)
        top->popover->SetPopoverContentSize({top->popover->GetPopoverContentSize().width, page.totalHeight()}, true);
}

// A touch in a lower popover brings it to the front by closing those above it. With three open, a
// touch in the first closes the third and then the second; a touch in the third closes none.
void QVPadTabController::genericTableViewControllerGotTouchPoint(PlatformPoint point,
                                                                 QVGenericTableViewController&, PlatformView& view)
{
    std::vector<QVPopoverEntry>& entries = m_Stack.entries();
    // A null view stands for the window, the common space in which a point from one popover can be
    // tested against the others.
    const PlatformPoint inWindow = view.ConvertPointToView(point, nullptr);
    int found = -1;
    // Searched from the top down, because popovers overlap and the foremost one under the point
    // has to win.
    for (int i = int(entries.size()) - 1; i >= 0 && found < 0; --i)
    {
        auto content = entries[size_t(i)].popover->GetContentViewController();
        if (content && content->IsViewLoaded() &&
            content->GetView().PointInside(content->GetView().ConvertPointFromView(inWindow, nullptr)))
            found = i;
    }
    if (found < 0)
        return;
    // entries refers to the stack's own vector, so its size falls as clearPopover removes each
    // popover, and that is what ends the loop.
    while (int(entries.size()) > found + 1)
        m_Stack.clearPopover(entries.back().popover.get());
    pruneClosedPages();
    m_Stack.rearrangePopoversWithForce(true, false);
}

// The stack and the screen.

PlatformRect QVPadTabController::normalisedRectForRect(const PlatformRect& rect, PlatformView& view)
{
    // Converts two opposite corners through the window into the big button's space. If the views
    // are turned against each other, the corners can change places, hence min and fabs: under a
    // half turn in 768 x 1024, the corners (10, 20) and (60, 40) land at (758, 1004) and (708,
    // 984), giving {708, 984, 50, 20}.
    if (!m_BigButton)
        return rect;
    const PlatformPoint a =
        m_BigButton->ConvertPointFromView(view.ConvertPointToView({rect.x, rect.y}, nullptr), nullptr);
    const PlatformPoint b = m_BigButton->ConvertPointFromView(
        view.ConvertPointToView({rect.x + rect.width, rect.y + rect.height}, nullptr), nullptr);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

// The views that still get touches while a popover is up. The controller refuses the popovers' own
// dismissal, so a tap outside must reach the big button, and a tap in a lower popover its page.
std::vector<PlatformView*> QVPadTabController::popoverPassthroughViews()
{
    std::vector<PlatformView*> views;
    for (QVPopoverEntry& entry : m_Stack.entries())
        if (auto content = entry.popover->GetContentViewController())
            views.push_back(&content->GetView());
    if (m_BigButton)
        views.push_back(m_BigButton.get());
    return views;
}

// Closes the top popover. When it was the last one, the tab selection is cleared, the root shrinks
// back to the bar and the session is told; otherwise the rest of the state stays as it is.
void QVPadTabController::clearLastPopover()
{
    const bool remain = m_Stack.clearLastPopover();
    pruneClosedPages();
    if (remain)
        return;
    m_SelectedTabId.reset();
    if (m_LeftBar)
    {
        m_LeftBar->setDepressedButton(std::nullopt);
        m_LeftBar->SetNeedsDisplay();
    }
    updateMainViewShouldIntercept(false, false);
    m_Stack.tellClientPopoversDeactivated();
}

// Also empties the history, so the next page starts a new one. It leaves the selected tab, the
// pressed button and the root's size to the caller. Pass false when a page is to follow at once,
// so the session does not hear of a gap.
void QVPadTabController::clearAllPopoversAndTellClient(bool tell)
{
    m_Stack.clearAllPopovers();
    pruneClosedPages();
    emptyUrlHistory();
    if (tell)
        m_Stack.tellClientPopoversDeactivated();
}

// Handles a tap on the shade. A tap over empty space closes everything; one over the visible bar
// closes everything and is then replayed on the bar, so a tab can be changed with a single tap.
void QVPadTabController::do_bigButton()
{
    m_TabViewGotButton = false;
    // Needed for the replay too: once the popovers are cleared, a press on a tab that still
    // counted as selected would be ignored.
    m_SelectedTabId.reset();
    if (m_LeftBar)
    {
        m_LeftBar->setDepressedButton(std::nullopt);
        m_LeftBar->SetNeedsDisplay();
    }
    const std::vector<PlatformTouch>& touches = m_BigButton->lastEndedEvent();
    PlatformView* hit = nullptr;
    std::vector<PlatformTouch> barTouches = touches;
    if (touches.size() == 1 && m_LeftBar && !m_LeftBar->IsHidden())
    {
        const PlatformPoint inBar = m_LeftBar->ConvertPointFromView(touches[0].windowLocation, nullptr);
        hit = m_LeftBar->HitTest(inBar);
    }
    if (hit != nullptr)
    {
        clearAllPopoversAndTellClient(false);
        std::vector<PlatformTouch*> pointers;
        for (PlatformTouch& touch : barTouches)
        {
            // The touch was recorded on the big button, so the copy is pointed at the bar before
            // it is passed on.
            touch.view = m_LeftBar.get();
            pointers.push_back(&touch);
        }
        m_LeftBar->TouchesBegan(pointers);
        m_LeftBar->TouchesEnded(pointers);
        // The closing above was kept from the session in case a tab would open. If no button is
        // held down after the replay, none did, and the session is told now.
        if (!m_LeftBar->depressedButton())
            m_Stack.tellClientPopoversDeactivated();
        updateMainViewShouldIntercept(m_TabViewGotButton, m_TabViewGotButton);
        return;
    }
    clearAllPopoversAndTellClient(true);
    updateMainViewShouldIntercept(false, false);
}

// Switching navigation.

void QVPadTabController::activateGlobalNavUi(bool, const std::string& tabId, const std::optional<std::string>& url)
{
    rootView();
    clearAllPopoversAndTellClient(tabId.empty());
    useNavBarWithLeftSkin("padnav_left");
    // Tested after the new bar is in place, since the lookup reads its skin. A default tab that
    // the full skin lacks, or "splashtab" itself, becomes "profiletab".
    if (_defaultTabId && (!skinItemForId(*_defaultTabId, true) || *_defaultTabId == "splashtab"))
        _defaultTabId = "profiletab";
    if (!tabId.empty() && !_defaultTabId)
        _defaultTabId = tabId;
    std::optional<std::string> target = url ? url : defaultTabUrlString();
    std::shared_ptr<QVUIDescription> page = target ? pageForUrl(*target) : nullptr;
    // An older "splashtab" has been replaced above, so it can be here only if the caller passed it
    // as tabId. Resetting it means no page is pushed and the bar appears alone.
    if (_defaultTabId == std::optional<std::string>("splashtab"))
        _defaultTabId.reset();
    if (m_SelectedTabId == std::optional<std::string>("splashtab"))
        m_SelectedTabId.reset();
    if (_defaultTabId && page)
        pushView(page, _defaultTabId, 0, false);
    m_UiHasBeenActivated = true;
    // The push above may have run while m_UiHasBeenActivated was still false and so left the back
    // button enabled; this corrects it.
    setBackButtonDisabled(true, false);
    loadUiDescription();
}

void QVPadTabController::activateBasicNavUi(bool withTab)
{
    rootView();
    clearAllPopoversAndTellClient(withTab);
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    // Done before the logout page is requested, so that its fetch is not among those being cleared
    // and stopped.
    fetch.clearDataWithCompleteClean(true);
    fetch.stopFetching();
    useNavBarWithLeftSkin("padnav_basic_left");
    if (withTab)
        if (std::shared_ptr<QVUIDescription> page = pageForUrl(SessionBaseURL() + "logout"))
            pushView(page, std::string("splashtab"), 0, false);
    m_UiHasBeenActivated = false;
    // Makes the next loadView choose the basic navigation again, as on a first activation.
    if (QVLoginHandler* login = QVLoginHandler::SharedInstance())
        login->SetIsFirstUiActivationToday(true);
    // The push above may still have seen the full navigation and disabled the button. Here it has
    // to work, because back on the only popover closes the interface.
    setBackButtonDisabled(false, false);
    startFetchingAfterDelay();
}

// Pictures.

void QVPadTabController::initiateImagePicker(int sourceType, const std::string& url, const QVLinkRect& rect,
                                             PlatformView* view)
{
    rootView();
    // One slot for the upload address: a second picker request overwrites it.
    _pendingUploadUrl = url;
    auto picker = std::make_shared<PlatformImagePickerController>();
    picker->SetDelegate(this);
    picker->SetSourceType(sourceType);
    picker->SetAllowsEditing(true);
    if (!PlatformImagePickerController::AvailableMediaTypesForSourceType(sourceType).empty())
        picker->SetMediaTypes({"public.image"});
    auto popover = std::make_unique<PlatformPopoverController>(picker);
    PlatformPopoverController* raw = popover.get();
    raw->SetDelegate(this);
    raw->SetPassthroughViews(popoverPassthroughViews());
    // The popover is anchored in the given view, else in the bar, else in the root, so a caller
    // without a view still gets a picker.
    PlatformView& in = view != nullptr ? *view : (m_LeftBar ? static_cast<PlatformView&>(*m_LeftBar) : *m_Root);
    PlatformRect anchor = rect.isNull ? PlatformRect()
                                      : PlatformRect{float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
    anchor.width -= popoversOpen() ? 270 : 5;
    raw->PresentFromRect(anchor, in, PlatformPopoverController::kArrowLeft, true);
    // The picker shares the stack with the pages but has no entry in m_Pages, so pageOf gives null
    // for it, and clearLastPopover closes it like any other top popover.
    m_Stack.addPopoverToStack(std::move(popover), normalisedRectForRect(anchor, in));
    m_Stack.rearrangePopoversWithForce(false, true);
}

void QVPadTabController::ImagePickerDidFinishPickingMedia(PlatformImagePickerController&,
                                                          const PlatformPickedMedia& media)
{
    // The picture is taken from the media before the picker's popover is closed, and uploaded
    // afterwards.
    std::shared_ptr<ServerImage> image = serverImageFromPicked(media);
    // A picture that does not encode is not uploaded, and the picker stays.
    if (!QVPictureUploadJPEG(image))
        return;
    clearLastPopover();
    doImagePickerWithImage(image);
}

void QVPadTabController::ImagePickerDidCancel(PlatformImagePickerController&)
{
    clearLastPopover();
}

// Rotation.

void QVPadTabController::willRotateToInterfaceOrientation(int, double)
{
    // The bar is hidden during the turn only when popovers are open;
    // didRotateFromInterfaceOrientation shows it again if its position is 1.
    if (m_LeftBar && popoversOpen())
        m_LeftBar->SetHidden(true);
}

void QVPadTabController::didRotateFromInterfaceOrientation(int)
{
    if (!m_Root)
        return;
    // The transform has to be renewed before the layout call below, which reads it to decide
    // whether the root's sides are swapped.
    m_Root->SetTransform(QVSessionInterface::sharedInstance().workaroundTransformForCurrentDeviceOrientation());
    if (m_LeftBar && popoversOpen())
        m_LeftBar->SetHidden(m_CurrentPadTabPosition != 1);
    updateMainViewShouldIntercept(popoversOpen(), popoversOpen());
}
