// The pull tab's pages: the news banner, tab pages, pushes and pops in the
// visible panel, the page shortening for the keyboard, picture uploads,
// social starts and affiliate redirects.
#include <algorithm>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"
#include "AmbrelSDK/UI/QVLinkDispatcher.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "Platform/RunLoop.h"

namespace
{
// These three holders are function-local statics, so each is built on first use and a setter may
// run during another file's static initialisation. Until its setter runs, a holder is empty, which
// is why its users test it before calling.
QVPullTabPageFactory& PageFactory()
{
    static QVPullTabPageFactory factory;
    return factory;
}

QVPullTabPickerHooks& PickerHooks()
{
    static QVPullTabPickerHooks hooks;
    return hooks;
}

QVPullTabSocialHooks& PullTabSocialHooks()
{
    static QVPullTabSocialHooks hooks;
    return hooks;
}

const double kBannerStepSeconds = 5.0;
const double kUnderlayClearSeconds = 2.0;
const float kPageSide = 320;

// Takes the parameters by value, so appending the tabbed-view flag leaves the caller's list alone.
// When no URL can be built, the result is the plain base URL with the path after it, without any
// of the parameters.
std::string TabbedUrl(const std::string& path, std::vector<std::pair<std::string, std::string>> params = {})
{
    params.emplace_back("inTabbedView", "1");
    return urlStringUsingDomain(SessionBaseURL(), path, params).value_or(SessionBaseURL() + path);
}

// The fetch manager's page for the URL, else a new one shown in the pull tab.
std::shared_ptr<QVUIDescription> CachedOrNewPage(const std::string& url)
{
    // The cast yields null for a cached object of another type just as for no cached object, so
    // both cases go on to a new description.
    if (auto cached = std::dynamic_pointer_cast<QVUIDescription>(QVFetchManager::sharedInstance().serverDataForURL(url)))
        return cached;
    return std::make_shared<QVUIDescription>(url, 10, 0, 2);
}
} // namespace

void QVSetPullTabPageFactory(QVPullTabPageFactory factory)
{
    PageFactory() = std::move(factory);
}

void QVSetPullTabPickerHooks(QVPullTabPickerHooks hooks)
{
    PickerHooks() = std::move(hooks);
}

void QVSetPullTabSocialHooks(QVPullTabSocialHooks hooks)
{
    PullTabSocialHooks() = std::move(hooks);
}

// Runs from the controller's destructor, so the hook gets an object that is on its way out and
// must not keep the reference.
void QVPullTabSocialGone(QVPullTabViewController& pullTab)
{
    if (PullTabSocialHooks().pullTabGone)
        PullTabSocialHooks().pullTabGone(pullTab);
}

// ---- The news banner.

QVPullTabBannerRow QVPullTabViewController::bannerRow() const
{
    // The height is filled in only for a row that is ready; otherwise the caller gets the struct's
    // default height along with ready set to false, and must look at that flag first.
    QVPullTabBannerRow row;
    row.ready = _primaryViewController != nullptr && _primaryViewController->rowReadyForDisplay();
    if (row.ready)
        row.height = getHeightOfCurrentRow();
    return row;
}

// Falls back to 354 both when there is no page and when the page can't tell the row's height, so
// callers get a usable number in either case.
float QVPullTabViewController::getHeightOfCurrentRow() const
{
    if (_primaryViewController == nullptr)
        return 354;
    return _primaryViewController->heightOfRow(_currentBannerRow, 0).value_or(354.0f);
}

void QVPullTabViewController::setHeightAndTransformForBanner()
{
    if (_primaryViewController == nullptr)
        return;
    PlatformView& view = _primaryViewController->view();
    // The transform goes back to identity before the frame is set, because a frame set through a
    // scale would yield different bounds. The scale then narrows the 320 wide page to 313.6, and
    // the translation puts it 34 down.
    view.SetTransform(PlatformAffineTransform());
    view.SetFrame({0, 0, kPageSide, getHeightOfCurrentRow()});
    view.SetTransform(PlatformAffineTransform::MakeScale(0.98, 1).Translated(0, 34));
}

void QVPullTabViewController::initBannerScroll()
{
    _currentBannerRow = 0;
    // The address of m_BannerTimer serves as the key of the pending call, so this cancels the
    // banner step and leaves this controller's other delayed calls waiting.
    CancelPerforms(&m_BannerTimer);
    setHeightAndTransformForBanner();
}

// Unlike initBannerScroll(), leaves the page's frame and transform alone, since the page may be
// about to open fully or go away.
void QVPullTabViewController::endBannerScroll()
{
    _currentBannerRow = 0;
    CancelPerforms(&m_BannerTimer);
}

void QVPullTabViewController::doBannerScroll()
{
    // Leaving before the timer is set again is what ends the stepping once the pull tab has left
    // the banner state.
    if (m_Model.state() != kQVPullTabBanner)
        return;
    std::shared_ptr<QVUIDescription> page =
        _primaryViewController != nullptr ? _primaryViewController->uiDescription() : nullptr;
    if (page != nullptr)
    {
        const int rows = page->itemsInGroup(0);
        // Steps to the next row and wraps: with 3 rows the index runs 0, 1, 2, 0. An empty group
        // has 0 rows, so the index falls back to 0.
        if (++_currentBannerRow >= rows)
            _currentBannerRow = 0;
        // Asks for the next row's picture one step ahead. The last row has no successor here, so
        // with 3 rows nothing is asked for at index 2, and row 0 is not requested again on the
        // wrap.
        if (_currentBannerRow + 1 < rows)
            page->queuePrefetchImageUrlByRowIndex(_currentBannerRow + 1);
        // When the page isn't ready, nothing moves on screen, but the index has already advanced
        // and the next step goes on from it.
        if (_primaryViewController->rowReadyForDisplay())
        {
            // Read after the index has moved, so this is the height of the row coming into view.
            // The page is resized to it before the scroll, and the model turns it into the
            // distance the panels have to travel.
            const float height = getHeightOfCurrentRow();
            setHeightAndTransformForBanner();
            _primaryViewController->scrollToRow(_currentBannerRow, 0, QVPullTabPage::kScrollTop, true);
            const QVPullTabPoint by = m_Model.bannerRowShown(height);
            PlatformView::BeginAnimations("resize", nullptr);
            PlatformView::SetAnimationDuration(0.1);
            translatePanels(by);
            PlatformView::CommitAnimations();
        }
    }
    // Set again even when there was no page or no ready row, so the banner picks up by itself once
    // the page can be drawn.
    PerformAfterDelay(&m_BannerTimer, kBannerStepSeconds, [this] { doBannerScroll(); });
}

void QVPullTabViewController::startBannerSteps()
{
    // Cancels a step that is still pending before a new one is set; without that, two chains of
    // steps would run side by side and the rows would change too often.
    initBannerScroll();
    PerformAfterDelay(&m_BannerTimer, kBannerStepSeconds, [this] { doBannerScroll(); });
}

// ---- The keyboard's page shortening.

float QVPullTabViewController::keyboardSquishAmountForTableView() const
{
    // The page is shortened only on the phone. No page or no window also gives 0, which leaves the
    // page's height as it is.
    const bool pad = QVIsRunningOniPad();
    if (_primaryViewController == nullptr || pad)
        return 0;
    PlatformWindow* window = QVGetTopApplicationWindow();
    if (window == nullptr)
        return 0;
    const PlatformView& view = _primaryViewController->view();
    const PlatformRect& bounds = view.GetBounds();
    // The middle of the page's bottom edge, taken in the page's own bounds and then converted, so
    // the page's transform and the panel's present shift both count. The caller therefore has to
    // move the panels before asking.
    const PlatformPoint bottom{bounds.x + bounds.width / 2, bounds.y + bounds.height};
    const PlatformPoint inWindow = view.ConvertPointToView(bottom, window);
    const float windowHeight = window->GetBounds().height;
    // The last argument lets the calculation probe other heights in the window at the same x as
    // the page's bottom point.
    return QVPullTabSquishAmount(pad, orientation(), inWindow.y, windowHeight,
                                 [window, inWindow](float y) { return window->PointInside({inWindow.x, y}); });
}

// ---- Pages.

std::unique_ptr<QVPullTabPage> QVPullTabViewController::makePage(const std::shared_ptr<QVUIDescription>& page,
                                                                 bool backBar)
{
    // With no factory installed there is no page object. pushView() copes with that: it still
    // records the URL and shows a hidden pull tab at once.
    if (!PageFactory())
        return nullptr;
    QVPullTabPageRequest request;
    request.page = page;
    request.formModel = formModelCreatingForUrl(page->_url);
    request.backBar = backBar;
    return PageFactory()(request, *this);
}

// Puts a page into the panel for the current orientation, either on top or beneath the page on
// show. The decorations end up in front in both cases.
void QVPullTabViewController::placePage(QVPullTabPage& page, bool below)
{
    QVSkinnedView* panel = visiblePanel();
    if (panel == nullptr)
        return;
    PlatformView& view = page.view();
    // Taken out before the subviews are listed, so the page itself is not in the list. didRotate()
    // relies on this: it passes the primary page, which is then not found below and lands behind
    // everything in its new panel.
    view.RemoveFromSuperview();
    // Below the page on show, or behind everything when there is none: add on
    // top, then lift the views that are to stay above it, in their order.
    const std::vector<PlatformView*> before = panel->GetSubviews();
    // The list above is a copy, as lifting views reorders the panel's own list. With background,
    // primary and overlay in the panel, the new page is added last; lifting primary and then
    // overlay leaves background, new page, primary, overlay.
    panel->AddSubview(view);
    if (below)
    {
        auto first = before.begin();
        if (_primaryViewController != nullptr)
            first = std::find(before.begin(), before.end(), &_primaryViewController->view());
        // No primary page, or one that isn't in this panel: start from the first view, so that all
        // the older views are lifted over the new page.
        if (first == before.end())
            first = before.begin();
        for (auto it = first; it != before.end(); ++it)
            panel->BringSubviewToFront(**it);
    }
    // An overlay is made only for a panel that exists, so a non-null overlay is enough to know
    // that its panel is there.
    if (_portraitOverlay != nullptr)
        _portraitPullTabView->BringSubviewToFront(*_portraitOverlay);
    if (_landscapeOverlay != nullptr)
        _landscapePullTabView->BringSubviewToFront(*_landscapeOverlay);
}

void QVPullTabViewController::removePrimaryView()
{
    if (_primaryViewController == nullptr)
        return;
    // The view leaves the panel first and the page hears willDealloc() while it is still whole;
    // only then is it destroyed.
    _primaryViewController->view().RemoveFromSuperview();
    _primaryViewController->willDealloc();
    _primaryViewController.reset();
}

PlatformPoint QVPullTabViewController::getCurrentRowOffset() const
{
    return _primaryViewController != nullptr ? _primaryViewController->contentOffset() : PlatformPoint{0, 0};
}

std::shared_ptr<QVUIDescription> QVPullTabViewController::currentDisplayedUiDescription()
{
    return _primaryViewController != nullptr ? _primaryViewController->uiDescription() : nullptr;
}

void QVPullTabViewController::clearTopTableSelection()
{
    if (_primaryViewController != nullptr)
        _primaryViewController->clearSelection();
}

void QVPullTabViewController::pushView(const std::shared_ptr<QVUIDescription>& pushed,
                                       const std::optional<std::string>& tabId, int animation, bool noStackPush)
{
    // The root is gone after deactivation, so a push that arrives late is dropped here.
    if (pushed == nullptr || m_Root == nullptr)
        return;
    std::shared_ptr<QVUIDescription> page = pushed;
    // The match is on the full URL as TabbedUrl() builds it, tabbed flag included; the same page
    // reached by another URL is left as it is. The replacement names the leaderboard kept in
    // _leaderboardId.
    if (!_leaderboardId.empty() && page->_url == TabbedUrl("leaderboard.cuid"))
        page = std::make_shared<QVUIDescription>(
            TabbedUrl("leaderboard_global.cuid", {{"gameConfigID", _leaderboardId}}), 10, 0, 2);
    const std::string url = page->_url;

    // Both panels are told, the hidden one too, so the pressed button is still right after a
    // rotation.
    for (QVSkinnedView* panel : {_portraitPullTabView.get(), _landscapePullTabView.get()})
        if (panel != nullptr)
            panel->setDepressedButton(tabId);
    _currentUIDescription = page;
    // Replaces the top entry instead of adding one: with A, B on the stack, pushing C this way
    // leaves A, C, and going back from C leads to A.
    if (noStackPush && !_viewUrlStack.empty())
        _viewUrlStack.pop_back();
    // Stores how far the page being left was scrolled, in that page's own entry and before the new
    // entry covers it. popViewWithAnimation() reads it back. Animations 0 and 4 store nothing.
    if (animation != 0 && animation != 4 && !_viewUrlStack.empty())
    {
        const PlatformPoint offset = getCurrentRowOffset();
        _viewUrlStack.back().rowOffsetX = offset.x;
        _viewUrlStack.back().rowOffsetY = offset.y;
    }
    _viewUrlStack.push_back({url, 0, 0});
    const size_t count = _viewUrlStack.size();

    // A page still sliding in from an earlier push is dropped, so at most one page is waiting to
    // become the primary.
    if (_incomingViewController != nullptr)
    {
        _incomingViewController->view().RemoveFromSuperview();
        _incomingViewController->willDealloc();
        _incomingViewController.reset();
    }
    // The count includes the entry just pushed, so the first page of a tab has no back bar and
    // each page above it has one.
    _incomingViewController = makePage(page, count > 1);

    // In two-stage mode, or with no page to wait for, a hidden pull tab is shown right away.
    // Otherwise the page is told to prefetch its pictures and the pull tab stays hidden here;
    // prefetchUrlLoaded() is the call that shows it later.
    if (m_Model.state() == kQVPullTabHidden)
    {
        if (m_Model.twoStageMode() || _incomingViewController == nullptr)
            showPullTab();
        else
            _incomingViewController->setPrefetchImageUrls(true);
    }

    if (_incomingViewController != nullptr)
    {
        PlatformView& incoming = _incomingViewController->view();
        // Identity before the frame, as for the banner, so that the page gets a true 320 by 320
        // size. Its start position follows: already in place for animation 4, out of the way for
        // the others.
        incoming.SetTransform(PlatformAffineTransform());
        incoming.SetFrame({0, 0, kPageSide, kPageSide});
        incoming.SetTransform(transformForAnimation(animation == 4));
        placePage(*_incomingViewController, animation == 4);
        if (animation != 0)
        {
            PlatformView::BeginAnimations("incomingview", nullptr);
            PlatformView::SetAnimationDuration(0.4);
            PlatformView::SetAnimationDelegate(this, [this](const std::string&, bool, void*)
                                               { incomingAnimationDidStop(); });
            // Animation 4 moves the old page away and uncovers the new one lying beneath it. The
            // others move the new page in over the old one, which stays put until
            // incomingAnimationDidStop() removes it.
            if (animation == 4 && _primaryViewController != nullptr)
                _primaryViewController->view().SetTransform(transformForAnimation(false));
            else
                incoming.SetTransform(transformForAnimation(true));
            PlatformView::CommitAnimations();
        }
        else
        {
            incoming.SetTransform(transformForAnimation(true));
            // Without animation there is no callback to wait for, so the swap happens here. The
            // old page must go first, as the move below overwrites its pointer.
            removePrimaryView();
            _primaryViewController = std::move(_incomingViewController);
        }
    }

    // The badge page whose refreshes redraw the tabs.
    const std::string badges = TabbedUrl("globalnav.cuid");
    auto cached = std::dynamic_pointer_cast<QVUIDescription>(QVFetchManager::sharedInstance().serverDataForURL(badges));
    _currentUIDescription = cached != nullptr ? cached : std::make_shared<QVUIDescription>(badges, 10, 0);
    // A cached badge page that holds data and isn't marked mutable by its cache control is used as
    // it stands. One without data, or one that may change, is queued for fetching.
    if (!(_currentUIDescription->_mainDataDictionary != nullptr && !_currentUIDescription->isCacheControlMutable()))
        QVFetchManager::sharedInstance().queueServerData(_currentUIDescription, 1, 0);
}

void QVPullTabViewController::incomingAnimationDidStop()
{
    // Either pointer may be null: there may have been no page to slide over, or the waiting page
    // may have been taken or dropped in the meantime.
    if (_primaryViewController == nullptr || _incomingViewController == nullptr)
    {
        // The first page of a tab slid in over nothing.
        if (_incomingViewController != nullptr)
            _primaryViewController = std::move(_incomingViewController);
        return;
    }
    removePrimaryView();
    _primaryViewController = std::move(_incomingViewController);
    _primaryViewController->flashScrollIndicators();
}

// Goes back by pushing the earlier page again. With A, B on the stack, B is removed, A is read and
// removed too, and pushView() then adds A afresh, so the stack ends as A alone.
void QVPullTabViewController::popViewWithAnimation(int animation)
{
    if (_viewUrlStack.size() < 2)
        return;
    _viewUrlStack.pop_back();
    if (_viewUrlStack.size() == 1)
        setBackButtonDisabled(true, true);
    // Copied, not referenced, because the entry is removed two lines on while its URL and scroll
    // offset are still needed.
    const QVViewUrlHistory entry = _viewUrlStack.back();
    std::shared_ptr<QVUIDescription> page = CachedOrNewPage(entry.url);
    _viewUrlStack.pop_back();
    pushView(page, std::nullopt, animation, false);
    // After an animated push the page is still the incoming one; after animation 0 it has already
    // become the primary. The stored offset has to go to whichever holds it, since the new entry
    // itself starts at 0, 0.
    QVPullTabPage* target = _incomingViewController != nullptr ? _incomingViewController.get()
                                                               : _primaryViewController.get();
    if (target != nullptr)
        target->setContentOffset({float(entry.rowOffsetX), float(entry.rowOffsetY)});
}

void QVPullTabViewController::prefetchUrlLoaded()
{
    // The pull tab is shown on a later run of the main run loop. If it has been shown by then,
    // showPullTab() does nothing.
    PerformOnMainThreadWithoutWaiting(this, [this] { showPullTab(); });
}

void QVPullTabViewController::openTabPage(const std::string& path)
{
    // Handed to the main run loop, so that the session's settings made right
    // after creation (two-stage mode) hold when the page is pushed.
    PerformOnMainThreadWithoutWaiting(this,
                                      [this, path]
                                      {
                                          // Looked up when the block runs, not when it is queued.
                                          // A tab press clears the stack beforehand, so its page
                                          // normally comes in with animation 0; if another push
                                          // got in first, it is 2.
                                          const bool hadHistory = !_viewUrlStack.empty();
                                          pushView(CachedOrNewPage(TabbedUrl(path)), std::nullopt,
                                                   hadHistory ? 2 : 0, false);
                                      });
}

void QVPullTabViewController::skinnedViewButtonPressedWithId(QVSkinnedView& view, const std::string& buttonId,
                                                             const std::string& itemType,
                                                             const std::optional<std::string>& themeUrl)
{
    if (itemType != "tab")
    {
        // Of the items that aren't tabs, only the back button acts here, and only when there is an
        // earlier page to return to.
        if (buttonId == "backbutton" && _viewUrlStack.size() >= 2)
            popViewWithAnimation(0);
        return;
    }
    const bool wasSelected = _selectedTabId.has_value() && *_selectedTabId == buttonId;
    // Pressing the selected tab again toggles the pull tab, as does a press while it is closed or
    // has no selection. Pressing a different tab while it is open skips this and just changes the
    // page.
    if (!_selectedTabId || wasSelected || m_Model.state() == kQVPullTabClosed)
    {
        observeFetches(); // once, however often a tab was pressed
        changeState();
    }
    // The selected tab is already at its first page, so the toggle was all there was to do. With
    // deeper history the press goes on and reloads that first page, unless the pull tab has just
    // closed.
    if (wasSelected && _viewUrlStack.size() == 1)
        return;
    if (m_Model.state() == kQVPullTabClosed)
        return;
    view.SetNeedsDisplay();
    for (QVSkinnedView* panel : {_portraitPullTabView.get(), _landscapePullTabView.get()})
        if (panel != nullptr)
            panel->setDepressedButton(buttonId);
    _selectedTabId = buttonId;
    // A new tab starts with its own history and forms. This has to precede openTabPage(), whose
    // block looks at the stack to choose the animation.
    _viewUrlStack.clear();
    _formModelHeap.clear();
    if (themeUrl)
        openTabPage(*themeUrl);
    if (QVDataStore* store = QVDataStore::SharedInstance())
        store->LogUsageDataForTabActivated(buttonId);
}

// ---- Pictures.

void QVPullTabViewController::initiateImagePicker(int sourceType, const std::string& url, const QVLinkRect& linkRect,
                                                  PlatformView* view)
{
    const PlatformRect rect{float(linkRect.x), float(linkRect.y), float(linkRect.width), float(linkRect.height)};
    // Kept in members because the picker answers later: doImagePickerWithImage() reads the URL,
    // and the phone's deferred start reads the type.
    _pendingUploadUrl = url;
    _pendingImagePickerType = sourceType;
    const QVPullTabPickerHooks& hooks = PickerHooks();
    if (QVIsRunningOniPad())
    {
        if (!hooks.presentPopover)
        {
            QVLog("Ambrel Error: no picture picker on this platform");
            return;
        }
        // Arrow direction 4 points left, at the item's leading part.
        hooks.presentPopover(sourceType, {rect.x, rect.y, rect.width - 270, rect.height}, view, 4, *this);
        // Remembers that a popover is up, so closeImagePicker() has something to dismiss.
        _imagePickerPopover = true;
        return;
    }
    // A clearing still pending from the last picker would take the new underlay.
    CancelPerforms(&m_UnderlayTimer);
    if (_imagePickerUnderlay != nullptr)
        _imagePickerUnderlay->GetView().RemoveFromSuperview();
    _imagePickerUnderlay = std::make_unique<QVImagePickerUnderlay>();
    PlatformView& underlay = _imagePickerUnderlay->GetView();
    underlay.SetFrame({0, 0, 320, 480});
    if (PlatformWindow* window = QVGetTopApplicationWindow())
        window->AddSubview(underlay);
    // The picker is presented on a later run of the run loop, after the underlay has joined the
    // window. By then the underlay may have been cleared, so it is tested again.
    PerformOnMainThreadWithoutWaiting(this,
                                      [this]
                                      {
                                          const QVPullTabPickerHooks& h = PickerHooks();
                                          if (_imagePickerUnderlay == nullptr)
                                              return;
                                          if (!h.presentFromUnderlay)
                                          {
                                              QVLog("Ambrel Error: no picture picker on this platform");
                                              return;
                                          }
                                          h.presentFromUnderlay(*_imagePickerUnderlay, _pendingImagePickerType, *this);
                                      });
}

void QVPullTabViewController::doImagePickerWithImage(const std::shared_ptr<ServerImage>& image)
{
    if (!_pendingUploadUrl)
        return;
    const std::string url = *_pendingUploadUrl;
    // A picture leaves the device only for an https page, as every other upload.
    if (!QVIsSecurePostTarget(url))
    {
        reportRefusedPost(url, "picture uploads go only to https URLs");
        return;
    }
    std::optional<std::vector<uint8_t>> jpeg = QVPictureUploadJPEG(image);
    if (!jpeg)
        return;
    auto page = std::make_shared<QVUIDescription>(url, 10, 0);
    // The data has to be in place before the page is queued. The same description is then queued
    // and pushed, so the page on show is the one the post belongs to.
    page->_postData = std::move(*jpeg);
    QVFetchManager::sharedInstance().queueServerDataForPost(page);
    if (QVIsRunningOniPad())
        closeImagePicker();
    // No new history entry: the upload's result takes the place of the page that asked for the
    // picture, so going back skips that page.
    pushView(page, std::nullopt, 0, true);
}

void QVPullTabViewController::imagePickerDidFinish(const std::shared_ptr<ServerImage>& edited,
                                                   const std::shared_ptr<ServerImage>& original)
{
    // The edited picture wins over the original. If neither is there, nothing is uploaded, but on
    // the phone the picker is still dismissed.
    const std::shared_ptr<ServerImage>& picture = edited != nullptr ? edited : original;
    if (picture != nullptr)
        doImagePickerWithImage(picture);
    if (QVIsRunningOniPad())
        return;
    if (_imagePickerUnderlay != nullptr)
        _imagePickerUnderlay->DismissPresentedViewController();
    // The underlay holds the picker that is being dismissed, so it is kept for 2 more seconds and
    // cleared afterwards. A new picker started within that time cancels this call.
    PerformAfterDelay(&m_UnderlayTimer, kUnderlayClearSeconds, [this] { clearUnderlay(); });
}

void QVPullTabViewController::imagePickerDidCancel()
{
    if (QVIsRunningOniPad())
    {
        closeImagePicker();
        return;
    }
    if (_imagePickerUnderlay != nullptr)
        _imagePickerUnderlay->DismissPresentedViewController();
    PerformAfterDelay(&m_UnderlayTimer, kUnderlayClearSeconds, [this] { clearUnderlay(); });
}

void QVPullTabViewController::clearUnderlay()
{
    if (_imagePickerUnderlay != nullptr)
        _imagePickerUnderlay->GetView().RemoveFromSuperview();
    _imagePickerUnderlay.reset();
    // The row that opened the picker stays selected until now, when the page can be seen again.
    clearTopTableSelection();
    if (QVIsLandscape(orientation()))
        SetStatusBarOrientation(orientation());
}

void QVPullTabViewController::closeImagePicker()
{
    if (!_imagePickerPopover)
        return;
    // Cleared before the hook runs, so that a dismissal which calls back into this controller
    // finds nothing more to close.
    _imagePickerPopover = false;
    if (PickerHooks().dismissPopover)
        PickerHooks().dismissPopover();
}

// ---- Social starts.

namespace
{
// Returns true when the hook is absent, after logging it, so callers go on only when the result is
// false.
bool Missing(bool present, const char* what)
{
    if (!present)
        QVLog("Ambrel Error: %s is not available", what);
    return !present;
}
} // namespace

void QVPullTabViewController::initiateFacebookLogin()
{
    if (!Missing(bool(PullTabSocialHooks().facebookLogin), "Facebook log-in"))
        PullTabSocialHooks().facebookLogin(*this);
}

void QVPullTabViewController::initiateFacebookLogout()
{
    if (!Missing(bool(PullTabSocialHooks().facebookLogout), "Facebook log-out"))
        PullTabSocialHooks().facebookLogout(*this);
}

void QVPullTabViewController::initiateFacebookPublish(const ServerDataTree* publishInfo)
{
    if (!Missing(bool(PullTabSocialHooks().facebookPublish), "Facebook publishing"))
        PullTabSocialHooks().facebookPublish(*this, publishInfo);
}

void QVPullTabViewController::initiateTwitterLogin()
{
    if (!Missing(bool(PullTabSocialHooks().twitterLogin), "Twitter log-in"))
        PullTabSocialHooks().twitterLogin(*this);
}

// The string argument is ignored; the hook gets only the controller.
void QVPullTabViewController::initiateTwitterLogout(const std::string&)
{
    if (!Missing(bool(PullTabSocialHooks().twitterLogout), "Twitter log-out"))
        PullTabSocialHooks().twitterLogout(*this);
}

void QVPullTabViewController::initiateTwitterProcessPin(const std::optional<std::string>& pin)
{
    if (!Missing(bool(PullTabSocialHooks().twitterProcessPin), "Twitter PIN entry"))
        PullTabSocialHooks().twitterProcessPin(pin);
}

// ---- Affiliate redirects.

void QVPullTabViewController::initiateAffiliateRedirect(const std::string& url)
{
    // One redirect at a time: a second request is dropped while the first is still held.
    if (_redirectViewController != nullptr)
        return;
    // The completion is queued by the redirect under its own name, so it
    // cannot outlive the redirect, which this controller owns.
    _redirectViewController = std::make_unique<QVRedirectViewController>(nullptr, url);
    _redirectViewController->setRedirectDidComplete([this] { affiliateRedirectComplete(); });
    if (PlatformWindow* window = QVGetTopApplicationWindow())
    {
        window->AddSubview(_redirectViewController->GetView());
        window->BringSubviewToFront(_redirectViewController->GetView());
    }
}

void QVPullTabViewController::affiliateRedirectComplete()
{
    if (_redirectViewController == nullptr)
        return;
    // Cleared so that this completion cannot be called again in the short time the redirect
    // outlives its role here.
    _redirectViewController->setRedirectDidComplete(nullptr);
    // The redirect is done with its work but may still be on the stack that
    // called us: let it go on the next run of the run loop.
    std::shared_ptr<QVRedirectViewController> done(_redirectViewController.release());
    // Passing no owner keeps this call apart from the ones the destructor cancels by key. The
    // member is already empty, so a new redirect may start before the old one is destroyed.
    PerformOnMainThreadWithoutWaiting(nullptr, [done] {});
    clearTopTableSelection();
}
