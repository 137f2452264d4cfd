/*
 * Drives the phone interface as one page view beside a skinned bar, both children of a root view
 * built on first use. A bar press, a launch URL or a change of navigation becomes a page
 * description that pushView records in the URL history and turns into an incoming page. That page
 * replaces the primary one at once or when the slide animation ends. Going back reuses pushView
 * after trimming the history. The flag for full navigation decides how the back button behaves,
 * and the root must exist before bars or pages are placed.
 */
#include "AmbrelSDK/UI/QVGlobalNavController.h"

#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVModalViewController.h"
#include "AmbrelSDK/UI/QVNavGeometry.h"
#include "AmbrelSDK/UI/QVPopoverNavController.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "Platform/NetworkReachability.h"
#include "Platform/NotificationCenter.h"

namespace
{
PlatformRect Rect(const QVNavRect& r)
{
    return {float(r.x), float(r.y), float(r.width), float(r.height)};
}
} // namespace

// Makes no view: the URL waits in one of two members until loadView or activateGlobalNavUi takes
// it. With loginRequired it goes to the main navigation's member, which the basic branch of
// loadView does not read, so it survives until the full navigation is activated.
QVGlobalNavController::QVGlobalNavController(const std::optional<std::string>& defaultTabId,
                                             const std::optional<std::string>& url, bool loginRequired)
{
    _defaultTabId = defaultTabId;
    if (loginRequired)
        m_LaunchUrlStringMainNav = url;
    else
        m_LaunchUrlStringBasicNav = url;
    LogTabActivated(_defaultTabId);
    if (QVGetSocialNavHooks().setSocialDelegate)
        QVGetSocialNavHooks().setSocialDelegate(this);
}

// Pages are told through willDealloc before they are destroyed, and pages and bars go before the
// root that holds their views is taken off its superview.
QVGlobalNavController::~QVGlobalNavController()
{
    // The animation callback set in pushView captures this, so it is cancelled before members
    // start to go.
    PlatformView::CancelAnimationCallbacks(this);
    RemoveNotificationObserver(this, std::string(), nullptr);
    if (m_Primary)
        m_Primary->willDealloc();
    if (m_Incoming)
        m_Incoming->willDealloc();
    m_Incoming.reset();
    m_Primary.reset();
    m_PortraitBar.reset();
    m_LandscapeBar.reset();
    if (m_Root)
        m_Root->RemoveFromSuperview();
}

// Follows the device's orientation, where 3 and 4 count as landscape and other values as portrait.
// interfaceLandscape applies the same test to the interface's orientation, which
// didRotateFromInterfaceOrientation uses; the two can differ.
bool QVGlobalNavController::landscape() const
{
    const int orientation = QVSessionInterface::sharedInstance().currentDeviceOrientation();
    return orientation == 3 || orientation == 4;
}

bool QVGlobalNavController::interfaceLandscape() const
{
    const int orientation = QVSessionInterface::sharedInstance().currentInterfaceOrientation();
    return orientation == 3 || orientation == 4;
}

PlatformView& QVGlobalNavController::rootView()
{
    if (!m_Root)
        loadView();
    return *m_Root;
}

void QVGlobalNavController::loadView()
{
    RemoveNotificationObserver(this, std::string(), nullptr);
    observeLinks();
    QVSessionInterface& session = QVSessionInterface::sharedInstance();
    // Set before anything below pushes a page: pushView calls rootView, which would enter loadView
    // again if m_Root were still null.
    m_Root = std::make_unique<PlatformView>();
    m_Root->SetBounds(Rect(QVPhoneRootBounds(landscape())));
    // The transform comes before the centring, because moveRootFrameToOrigin measures the frame as
    // the transform leaves it.
    m_Root->SetTransform(session.workaroundTransformForCurrentDeviceOrientation());
    m_Root->SetCenter({m_Root->GetBounds().width / 2, m_Root->GetBounds().height / 2});
    moveRootFrameToOrigin();
    m_Root->SetAutoresizingMask(PlatformView::kFlexibleWidth | PlatformView::kFlexibleHeight);
    const ThemeColor background = QVTheming::sharedInstance().getMasterConfigTableBackgroundColour();
    m_Root->SetBackgroundColor({background.r, background.g, background.b, background.a});

    AddNotificationObserver(this, kReachabilityChangedNotification, nullptr, [this](const PlatformNotification&) {
        if (m_Root)
            m_Root->SetNeedsDisplay();
    });
    observeNavigationDescription();
    AddNotificationObserver(this, kQVKeyboardWillAppearNotification, nullptr,
                            [this](const PlatformNotification& notification) { keyboardWillAppear(notification); });
    AddNotificationObserver(this, kQVKeyboardWillDisappearNotification, nullptr,
                            [this](const PlatformNotification&) { keyboardWillDisappear(); });

    std::optional<std::string> launch;
    QVLoginHandler* login = QVLoginHandler::SharedInstance();
    // The basic navigation needs all three: a login handler, the first activation of the day and a
    // reachable network. Otherwise the full navigation starts directly.
    if (login != nullptr && login->IsFirstUiActivationToday() && Reachable())
    {
        // Cleared so that a later loadView takes the other branch, until activateBasicNavUi sets
        // it again.
        login->SetIsFirstUiActivationToday(false);
        useNavBarWithPortraitSkin("basicnav_portrait", "basicnav_landscape");
        launch = m_LaunchUrlStringBasicNav;
        m_LaunchUrlStringBasicNav.reset();
        if (!launch)
        {
            launch = SessionBaseURL() + "splash.cuid";
            requestSplashScreenBanner();
        }
    }
    else
    {
        // Set before the launch page is pushed, since pushView reads it to disable the back button
        // on a history of one entry.
        m_UiHasBeenActivated = true;
        useNavBarWithPortraitSkin("globalnav_portrait", "globalnav_landscape");
        QVFetchManager::sharedInstance().attemptToPrefetchTabs();
        // launch is still empty here, so each swap hands over the URL and leaves the member empty:
        // a launch URL is used once. The main navigation's URL wins over the basic one, and the
        // default tab comes last.
        if (m_LaunchUrlStringMainNav)
            launch.swap(m_LaunchUrlStringMainNav);
        else if (m_LaunchUrlStringBasicNav)
            launch.swap(m_LaunchUrlStringBasicNav);
        else
            launch = defaultTabUrlString();
        loadUiDescription();
    }
    // No page has been pushed yet, so this sizes the root and places the visible bar.
    layoutForOrientation(landscape());
    if (launch)
    {
        observeFetchesOfUrl(*launch);
        if (std::shared_ptr<QVUIDescription> page = pageForUrl(*launch))
            pushView(page, _defaultTabId, 0, false);
    }
    // Must follow pushView, which clears the flag. While it stays true, a page that fails to load
    // closes the interface instead of going back.
    m_IsFirstPageOfSession = true;
}

// Bars.

void QVGlobalNavController::useNavBarWithPortraitSkin(const std::string& portraitSkin,
                                                      const std::string& landscapeSkin)
{
    // Both bars are rebuilt for the new skins and one is hidden, so a rotation needs no new bar,
    // just a change of visibility.
    m_PortraitBar.reset();
    m_LandscapeBar.reset();
    QVTheming& theme = QVTheming::sharedInstance();
    m_PortraitSkin = theme.getSkinDescription(portraitSkin);
    m_LandscapeSkin = theme.getSkinDescription(landscapeSkin);
    std::shared_ptr<ServerDataTree> element;
    // Without loaded data the bars start with a null element; navigationDescriptionUpdated
    // supplies it to them later.
    if (m_CurrentUIDescription && m_CurrentUIDescription->dataAvailable())
        element = QVFlatElementOf(m_CurrentUIDescription);
    auto make = [&](const std::shared_ptr<ServerDataTree>& skin, bool landscapeBar) {
        auto bar = std::make_unique<QVSkinnedView>(element, skin, Rect(QVPhoneBarFrame(landscapeBar)), nullptr, true);
        bar->set_badgesEnabled(true);
        bar->setDelegate(this);
        bar->setDepressedButton(_defaultTabId);
        if (m_Root)
            m_Root->AddSubview(*bar);
        return bar;
    };
    m_PortraitBar = make(m_PortraitSkin, false);
    m_LandscapeBar = make(m_LandscapeSkin, true);
    const bool isLandscape = landscape();
    m_PortraitBar->SetHidden(isLandscape);
    m_LandscapeBar->SetHidden(!isLandscape);
}

// Searches in order, so the first of two items with the same id wins. The pointer returned leads
// into m_PortraitSkin and must not be kept across useNavBarWithPortraitSkin, which replaces that
// skin.
const ServerDataTree* QVGlobalNavController::skinItemForId(const std::string& itemId, bool) const
{
    // Both orientations carry the same items: the portrait skin answers.
    if (!m_PortraitSkin || !m_PortraitSkin->is_object())
        return nullptr;
    auto items = m_PortraitSkin->find("items");
    if (items == m_PortraitSkin->end() || !items->is_array())
        return nullptr;
    // A theme's item whose id is not a text names no item (value() would throw on it).
    for (const ServerDataTree& item : *items)
        if (item.is_object())
            if (const auto id = item.find("id"); id != item.end() && id->is_string() &&
                                                 id->get_ref<const std::string&>() == itemId)
                return &item;
    return nullptr;
}

// With lazy set, a call that changes nothing returns without a repaint. The portrait bar's state
// stands for both, because the two are written together here.
void QVGlobalNavController::setBackButtonDisabled(bool disabled, bool lazy)
{
    if (!m_PortraitBar || !m_LandscapeBar)
        return;
    const bool isDisabled = m_PortraitBar->disabledItem() == std::optional<std::string>("backbutton");
    if (lazy && isDisabled == disabled)
        return;
    const std::string item = disabled ? "backbutton" : "";
    for (QVSkinnedView* bar : {m_PortraitBar.get(), m_LandscapeBar.get()})
    {
        bar->setDisabledItem(item);
        bar->SetNeedsDisplay();
    }
}

// The hidden bar is updated too, so the right tab is shown as pressed after a rotation.
void QVGlobalNavController::setDepressedTab(const std::string& tabId)
{
    for (QVSkinnedView* bar : {m_PortraitBar.get(), m_LandscapeBar.get()})
        if (bar)
        {
            bar->setDepressedButton(tabId);
            bar->SetNeedsDisplay();
        }
}

void QVGlobalNavController::skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId,
                                                           const std::string& itemType,
                                                           const std::optional<std::string>& themeUrl)
{
    // The decision is left to QVDecideBarPress, which gets a snapshot of the state; the switch
    // just carries out its answer.
    QVBarPress press;
    press.id = buttonId;
    press.itemType = itemType;
    press.selectedTabId = m_SelectedTabId.value_or("");
    press.historyCount = urlHistoryCount();
    press.fullNavigationActive = m_UiHasBeenActivated;
    press.tabHandoverRunning = _backgroundThreadRunning();
    switch (QVDecideBarPress(press))
    {
    case QVBarPressAction::kNothing:
        return;
    case QVBarPressAction::kOpenTab:
        view.SetNeedsDisplay();
        setDepressedTab(buttonId);
        m_SelectedTabId = buttonId;
        // History and form models are emptied before the tab's page is opened, so the back button
        // cannot lead into the previous tab's pages.
        emptyUrlHistory();
        emptyFormModelHeap();
        doOpenUrlOnTab(themeUrl.value_or(""), landscape() ? 3 : 2);
        LogTabActivated(buttonId);
        return;
    case QVBarPressAction::kGoBack:
        // Animation 4 moves the old page away above the new one; on the iPad 0 swaps them without
        // animation.
        popViewWithAnimation(QVIsRunningOniPad() ? 0 : 4);
        return;
    case QVBarPressAction::kCloseInterface:
        QVSessionInterface::sharedInstance().deactivateAmbrelUI();
        return;
    }
}

void QVGlobalNavController::navigationDescriptionUpdated()
{
    // Flattened once, and the same element goes to both bars.
    std::shared_ptr<ServerDataTree> element = QVFlatElementOf(m_CurrentUIDescription);
    for (QVSkinnedView* bar : {m_PortraitBar.get(), m_LandscapeBar.get()})
        if (bar)
        {
            bar->updateWithUIElement(element, nullptr, true);
            bar->SetNeedsDisplay();
        }
}

// Pages.

PlatformRect QVGlobalNavController::rectForBeforeAnimation(int animation) const
{
    return Rect(QVPhoneRectBeforeAnimation(animation, landscape()));
}

PlatformRect QVGlobalNavController::rectForAfterAnimation(int animation) const
{
    return Rect(QVPhoneRectAfterAnimation(animation, landscape()));
}

// Falls back from the requested tab to "profiletab", then "splashtab", so the result is never
// empty. For a skin with just "splashtab", an unknown id gives "splashtab"; a skin with none of
// them still gives "profiletab".
std::optional<std::string> QVGlobalNavController::usableTabId(const std::string& tabId) const
{
    if (skinItemForId(tabId, true))
        return tabId;
    if (skinItemForId("profiletab", true))
        return std::string("profiletab");
    if (skinItemForId("splashtab", true))
        return std::string("splashtab");
    return std::string("profiletab");
}

PlatformPoint QVGlobalNavController::getCurrentRowOffset()
{
    return m_Primary ? m_Primary->contentOffset() : PlatformPoint{0, 0};
}

// Updates the history and the bar first, then builds the incoming page at its starting frame, and
// last swaps or animates it into place. A null page changes nothing.
void QVGlobalNavController::pushView(const std::shared_ptr<QVUIDescription>& page,
                                     const std::optional<std::string>& tabId, int animation, bool noStackPush)
{
    if (!page)
        return;
    // Ensures m_Root, which is used below. On the first call this also runs loadView, which may
    // push the launch page before this one.
    rootView();
    m_IsFirstPageOfSession = false;
    if (tabId)
        if (std::optional<std::string> tab = usableTabId(*tabId))
            setDepressedTab(*tab);
    // Replaces the newest entry instead of adding one: with history A, B, pushing C gives A, C.
    if (noStackPush && urlHistoryCount() > 0)
        removeLastUrlHistoryItem();
    // Keeps the scroll position of the page being left, before the new entry is added. A pop runs
    // with 0 or 4 and has already removed that page's entry, so there is nothing to record.
    if (animation != 0 && animation != 4)
    {
        const PlatformPoint offset = getCurrentRowOffset();
        updatePreviousUrlHistoryItemWithOffset(offset.x, offset.y);
    }
    addUrlHistoryItemWithUrl(page->_url);
    // One entry under the full navigation means nothing to go back to. Under the basic navigation
    // the button stays enabled even on the first page.
    if (m_UiHasBeenActivated && urlHistoryCount() == 1)
        setBackButtonDisabled(true, true);
    else
        setBackButtonDisabled(false, false);
    if (!page->_url.empty())
        formModelCreatingForUrl(page->_url);

    // A page still waiting for its animation to end is dropped, so there is at most one incoming
    // page.
    if (m_Incoming)
    {
        m_Incoming->willDealloc();
        if (m_Incoming->viewController()->IsViewLoaded())
            m_Incoming->viewController()->GetView().RemoveFromSuperview();
        m_Incoming.reset();
    }
    m_Incoming = QVMakeNavPage({page, this, std::nullopt, std::nullopt, false});
    if (!m_Incoming)
        return;
    PlatformView& incoming = m_Incoming->viewController()->GetView();
    incoming.SetBounds({0, 0, 320, 320});
    incoming.SetFrame(rectForBeforeAnimation(animation));
    m_Root->AddSubview(incoming);
    if (animation == 4 && m_Primary)
        m_Root->BringSubviewToFront(m_Primary->viewController()->GetView()); // the new page lies below
    // Raised last, so that sliding pages pass beneath the bars.
    for (QVSkinnedView* bar : {m_PortraitBar.get(), m_LandscapeBar.get()})
        if (bar)
            m_Root->BringSubviewToFront(*bar);

    // No animation means no animationDidStop, so the handover from incoming to primary is done
    // here.
    if (animation == 0)
    {
        incoming.SetFrame(rectForAfterAnimation(animation));
        if (m_Primary)
            setPrimaryViewControllerNil();
        m_Primary = std::move(m_Incoming);
        m_Primary->viewDidAppear();
        return;
    }
    PlatformView::BeginAnimations("incomingview", nullptr);
    PlatformView::SetAnimationDelegate(this, [this](const std::string& name, bool, void*) { animationDidStop(name); });
    // Going back, the old page moves away and uncovers the new one, which keeps its starting
    // frame. In the other cases the new page is the one that moves.
    if (animation == 4 && m_Primary)
        m_Primary->viewController()->GetView().SetFrame(rectForAfterAnimation(4));
    else
        incoming.SetFrame(rectForAfterAnimation(animation));
    PlatformView::CommitAnimations();
}

// Completes the handover that pushView began. The name must match the one given to
// BeginAnimations, and both pages must exist. The old page is let go before the incoming one takes
// its place.
void QVGlobalNavController::animationDidStop(const std::string& name)
{
    if (name != "incomingview" || !m_Primary || !m_Incoming)
        return;
    setPrimaryViewControllerNil();
    m_Primary = std::move(m_Incoming);
    m_Primary->flashScrollIndicators();
    m_Primary->viewDidAppear();
}

void QVGlobalNavController::setPrimaryViewControllerNil()
{
    if (!m_Primary)
        return;
    if (m_Primary->viewController()->IsViewLoaded())
        m_Primary->viewController()->GetView().RemoveFromSuperview();
    m_Primary->willDealloc();
    // Handed to releaseLater rather than destroyed here, because a page's own callback may still
    // be running: a failed load popped with animation 0 leads to this point.
    releaseLater(std::move(m_Primary));
}

// Trims the history and lets pushView add the target again. With A, B, C: C is removed, B is
// copied and removed, then pushView adds B, leaving A, B. With fewer than two entries nothing
// happens.
void QVGlobalNavController::popViewWithAnimation(int animation)
{
    if (urlHistoryCount() < 2)
        return;
    removeLastUrlHistoryItem();
    if (m_UiHasBeenActivated && urlHistoryCount() == 1)
        setBackButtonDisabled(true, true);
    // A copy, because the entry is removed before its URL and offsets are last used.
    const QVViewUrlHistory kept = *lastUrlHistoryItem();
    std::shared_ptr<QVUIDescription> page = pageForUrl(kept.url);
    removeLastUrlHistoryItem();
    if (!page)
        return;
    // No tab id is passed, so the tab shown as pressed stays as it is.
    pushView(page, std::nullopt, animation, false);
    // After an animated push the page is still the incoming one; with animation 0 it is already
    // the primary one.
    if (QVNavPage* shown = m_Incoming ? m_Incoming.get() : m_Primary.get())
        shown->setContentOffset({float(kept.rowOffsetX), float(kept.rowOffsetY)});
}

std::shared_ptr<QVUIDescription> QVGlobalNavController::currentDisplayedUiDescription()
{
    // During a slide this is still the old page, as the incoming one is not primary yet.
    return m_Primary ? m_Primary->currentUIDescription() : nullptr;
}

void QVGlobalNavController::clearTopTableSelection()
{
    if (m_Primary)
        m_Primary->clearSelection();
}

void QVGlobalNavController::displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog)
{
    if (m_Primary)
        m_Primary->displayDialog(dialog);
}

void QVGlobalNavController::genericTableViewControllerFailedToLoadPage(QVGenericTableViewController&)
{
    if (m_IsFirstPageOfSession)
        QVSessionInterface::sharedInstance().deactivateAmbrelUI();
    else
        popViewWithAnimation(QVIsRunningOniPad() ? 0 : 4);
}

// Switching navigation.

void QVGlobalNavController::activateGlobalNavUi(bool, const std::string&, const std::optional<std::string>& url)
{
    rootView();
    setPrimaryViewControllerNil();
    // Drops the entry of the page just removed, before pushView adds the target's own.
    removeLastUrlHistoryItem();
    useNavBarWithPortraitSkin("globalnav_portrait", "globalnav_landscape");
    // Checked after the skins are changed, since skinItemForId searches the newly loaded one.
    if (_defaultTabId && !skinItemForId(*_defaultTabId, true))
        _defaultTabId = "profiletab";
    std::optional<std::string> target = url;
    // The URL passed in wins, then the one saved by the constructor for after sign-in, then the
    // default tab.
    if (!target && m_LaunchUrlStringMainNav)
        target.swap(m_LaunchUrlStringMainNav);
    if (!target)
        target = defaultTabUrlString();
    std::shared_ptr<QVUIDescription> page = target ? pageForUrl(*target) : nullptr;
    if (_defaultTabId && page)
        pushView(page, _defaultTabId, 0, false);
    m_UiHasBeenActivated = true;
    // pushView ran before the flag was set and may have enabled the back button, so it is disabled
    // here without the lazy check.
    setBackButtonDisabled(true, false);
    loadUiDescription();
}

void QVGlobalNavController::activateBasicNavUi(bool)
{
    rootView();
    setPrimaryViewControllerNil();
    removeLastUrlHistoryItem();
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    // Fetched data is cleared and fetching stopped before the logout page is requested;
    // startFetchingAfterDelay at the end takes fetching up again.
    fetch.clearDataWithCompleteClean(true);
    fetch.stopFetching();
    useNavBarWithPortraitSkin("basicnav_portrait", "basicnav_landscape");
    if (std::shared_ptr<QVUIDescription> page = pageForUrl(SessionBaseURL() + "logout"))
        pushView(page, _defaultTabId, 0, false);
    m_UiHasBeenActivated = false;
    // Makes the next loadView choose the basic navigation again, provided the network is
    // reachable.
    if (QVLoginHandler* login = QVLoginHandler::SharedInstance())
        login->SetIsFirstUiActivationToday(true);
    // pushView may have disabled the button while the full navigation's flag was still set.
    setBackButtonDisabled(false, false);
    startFetchingAfterDelay();
}

// Keyboard and rotation.

void QVGlobalNavController::keyboardWillAppear(const PlatformNotification& notification)
{
    // Recorded even without a page, so that a later layoutForOrientation picks the frame for an
    // open keyboard.
    m_KeyboardIsOut = true;
    if (!m_Primary)
        return;
    m_Primary->viewController()->GetView().SetFrame(Rect(QVPhonePageFrame(landscape(), true)));
    auto row = notification.userInfo.find("row");
    auto section = notification.userInfo.find("section");
    // Both keys must be present. The values are text, and atoi turns text that does not start with
    // a number into 0.
    if (row != notification.userInfo.end() && section != notification.userInfo.end())
        m_Primary->scrollToRow(std::atoi(row->second.c_str()), std::atoi(section->second.c_str()));
}

void QVGlobalNavController::keyboardWillDisappear()
{
    m_KeyboardIsOut = false;
    if (m_Primary)
        m_Primary->viewController()->GetView().SetFrame(Rect(QVPhonePageFrame(landscape(), false)));
}

// Changes the root's bounds rather than its frame, as the root may be turned by a transform, and
// then moves it back to the origin. An incoming page is not placed here, just the primary one.
void QVGlobalNavController::layoutForOrientation(bool isLandscape)
{
    if (!m_Root)
        return;
    m_Root->SetBounds(Rect(QVPhoneRootBounds(isLandscape)));
    if (m_PortraitBar && m_LandscapeBar)
    {
        m_PortraitBar->SetHidden(isLandscape);
        m_LandscapeBar->SetHidden(!isLandscape);
        QVSkinnedView* shown = isLandscape ? m_LandscapeBar.get() : m_PortraitBar.get();
        shown->SetFrame(Rect(QVPhoneBarFrame(isLandscape)));
        shown->SetNeedsDisplay();
    }
    if (m_Primary)
    {
        PlatformView& page = m_Primary->viewController()->GetView();
        page.SetFrame(Rect(QVPhonePageFrame(isLandscape, m_KeyboardIsOut)));
        page.SetNeedsDisplay();
    }
    moveRootFrameToOrigin();
    m_Root->SetNeedsDisplay();
}

// Shifts the centre by the frame's offset. A 480 x 320 view turned a quarter about centre (240,
// 160) has a 320 x 480 frame at (80, -80); the centre becomes (160, 240) and the frame starts at
// (0, 0).
void QVGlobalNavController::moveRootFrameToOrigin()
{
    // Through the centre: the frame of a turned view only encloses it.
    const PlatformRect frame = m_Root->GetFrame();
    const PlatformPoint center = m_Root->GetCenter();
    m_Root->SetCenter({center.x - frame.x, center.y - frame.y});
}

void QVGlobalNavController::didRotateFromInterfaceOrientation(int)
{
    if (!m_Root)
        return;
    // The new transform must be in place before the layout, which ends by measuring the turned
    // frame.
    m_Root->SetTransform(QVSessionInterface::sharedInstance().workaroundTransformForCurrentDeviceOrientation());
    layoutForOrientation(interfaceLandscape());
}

// The factory captures nothing and reads the request on each call, so the choice between pad and
// phone controller is made when one is needed. The caller owns the controller it gets.
void InstallQVNavControllers()
{
    QVSetMainNavControllerFactory(
        [](const QVMainNavControllerRequest& request) -> std::unique_ptr<QVMainNavControllerInterface> {
            if (request.iPad)
                return std::make_unique<QVPadTabController>(request.tabId, request.url, 1, request.loginRequired);
            return std::make_unique<QVGlobalNavController>(request.tabId, request.url, request.loginRequired);
        });
}
