/*
 * Runs the pull tab's life from creation to deactivation: it builds a root view holding one
 * skinned panel per orientation and moves both panels together. A model decides states and
 * distances, and changeStateTo() turns each decision into a named animation, whose end starts the
 * banner, drops the selected tab or finishes the shutdown. Keyboard and rotation notifications
 * feed the same model and shift the same panels, so their transforms must stay in step with it.
 * Panels exist only when both skins were found, and after doDeactivation() the root is gone, so
 * most entry points test for null.
 */
#include "AmbrelSDK/UI/QVPullTabViewController.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformDrawing.h"
#include "Platform/RunLoop.h"

namespace
{
const char* const kErrorPrefix = "Ambrel Error: ";

// A foreground decoration: a theme picture drawn over its panel.
class QVPullTabDecoration : public PlatformView
{
public:
    QVPullTabDecoration(std::shared_ptr<ServerImage> image, const PlatformRect& frame)
        : PlatformView(frame), m_Image(std::move(image))
    {
        // Not opaque, so the panel shows through the picture's clear parts, and without
        // interaction, so that touches reach the buttons beneath.
        SetOpaque(false);
        SetUserInteractionEnabled(false);
    }
    const char* GetClassName() const override { return "PullTabDecoration"; }
    void DrawRect(cairo_t* context, const PlatformRect&) override
    {
        const PlatformRect& bounds = GetBounds();
        // Stretches the picture to the view's size, whatever its own. The image is dereferenced
        // unchecked because attachOverlay() makes a decoration only for a loaded picture.
        DrawImageInRect(context, QVImageRef(*m_Image), {0, 0, bounds.width, bounds.height});
    }

private:
    std::shared_ptr<ServerImage> m_Image;
};

// The root's size in its own, upright coordinates: 320 by 480 for a phone in portrait, 480 by 320
// in landscape. Any turning is left to the root's transform.
PlatformRect RootBounds(int orientation)
{
    const bool pad = QVIsRunningOniPad();
    const float shortSide = pad ? 768 : 320;
    const float longSide = pad ? 1024 : 480;
    return QVIsLandscape(orientation) ? PlatformRect{0, 0, longSide, shortSide}
                                      : PlatformRect{0, 0, shortSide, longSide};
}

// Turns NaN and infinities from the frame data into 0, as either would spoil every position
// calculated from it.
float Finite(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}
} // namespace

bool QVPullTabView::PointInside(PlatformPoint point) const
{
    // The root covers the whole screen, but only its visible subviews count as inside. A touch
    // beside the panel is thus left to the views behind the root, and the hidden orientation's
    // panel catches nothing.
    for (const PlatformView* subview : GetSubviews())
    {
        if (subview->IsHidden())
            continue;
        if (subview->PointInside(subview->ConvertPointFromView(point, this)))
            return true;
    }
    return false;
}

QVPullTabViewController::QVPullTabViewController(const QVPullTabRequest& request)
    : _delegate(request.delegate), _parentView(request.parentView),
      m_Model(request.screenEdge, request.state), _portraitPullTabLaunchString(request.portraitView),
      _landscapePullTabLaunchString(request.landscapeView), _frameData(request.frameData)
{
    // The observers are registered with this object as their key and capture it, so cleanUp() has
    // to remove them before the object goes.
    AddNotificationObserver(this, kQVOrientationWillChangeNotification, nullptr,
                            [this](const PlatformNotification&) { willRotate(); });
    AddNotificationObserver(this, kQVOrientationDidChangeNotification, nullptr,
                            [this](const PlatformNotification&) { didRotate(); });
    AddNotificationObserver(this, kQVKeyboardWillAppearNotification, nullptr,
                            [this](const PlatformNotification& notification)
                            { keyboardWillAppear(notification); });
    AddNotificationObserver(this, kQVKeyboardWillDisappearNotification, nullptr,
                            [this](const PlatformNotification&) { keyboardWillDisappear(); });
    observeFetches();
    // The root must exist before it can join the parent, and loading it also fills in the portrait
    // skin that the search for the first tab reads.
    loadView();
    if (_parentView != nullptr)
        _parentView->AddSubview(*m_Root);

    // The first item of type "tab" in the portrait skin becomes the starting tab; items of other
    // types before it are passed over. Without one, the pull tab is built but neither shown nor
    // given a page.
    const ServerDataTree* firstTab = nullptr;
    if (_portraitSkin != nullptr && _portraitSkin->is_object() && _portraitSkin->contains("items") &&
        (*_portraitSkin)["items"].is_array())
        for (const ServerDataTree& item : (*_portraitSkin)["items"])
            if (item.is_object() && QVItemString(item, "type") == "tab")
            {
                firstTab = &item;
                break;
            }
    if (firstTab == nullptr)
    {
        QVLog("%s Failed to find Ambrel tab overlay data in theme", kErrorPrefix);
        return;
    }
    _selectedTabId = QVItemString(*firstTab, "id");
    // An open start shows once its first page is placed.
    if (request.state == kQVPullTabBanner || request.state == kQVPullTabOpen)
        openTabPage(QVItemString(*firstTab, "href"));
    else
        showPullTab();
    if (QVDataStore* store = QVDataStore::SharedInstance())
        store->LogUsageDataForTabActivated(*_selectedTabId);
}

QVPullTabViewController::~QVPullTabViewController()
{
    // The animation callbacks and the calls queued under this object capture it, so they go first.
    // The banner and underlay timers have keys of their own and are cancelled in cleanUp(). After
    // a deactivation cleanUp() runs here for a second time and must tolerate members that are
    // already empty.
    PlatformView::CancelAnimationCallbacks(this);
    CancelPerforms(this);
    cleanUp();
    QVPullTabSocialGone(*this);
}

int QVPullTabViewController::orientation() const
{
    return QVCurrentDeviceOrientation();
}

void QVPullTabViewController::loadView()
{
    m_Root = std::make_unique<QVPullTabView>();
    const int current = orientation();
    const PlatformRect bounds = RootBounds(current);
    m_Root->SetTransform(QVWorkaroundTransformForOrientation(current));
    // The size is set through bounds and centre because the root may be turned. For a phone in
    // landscape with a quarter turn, bounds 480 by 320 centred at 240, 160 give a frame starting
    // at 80, -80; subtracting that moves the centre to 160, 240 and the frame to 0, 0.
    m_Root->SetBounds(bounds);
    m_Root->SetCenter({bounds.width / 2, bounds.height / 2});
    // The frame's origin to (0, 0) by moving the centre: setting the frame
    // itself would give a turned root its frame's (turned) size as bounds.
    const PlatformRect frame = m_Root->GetFrame();
    const PlatformPoint center = m_Root->GetCenter();
    m_Root->SetCenter({center.x - frame.x, center.y - frame.y});
    m_Root->SetOpaque(false);
    m_Root->SetBackgroundColor({0, 0, 0, 0});
    m_Root->SetAutoresizingMask(PlatformView::kFlexibleWidth | PlatformView::kFlexibleHeight);
    // Panels before overlays: attachOverlay() adds each decoration to its panel and skips a panel
    // that isn't there.
    usePullTabWithSkins();
    attachOverlay();
}

// Builds both panels or neither. If one skin is missing, both panel pointers stay null, even
// though the other skin may have been loaded.
void QVPullTabViewController::usePullTabWithSkins()
{
    _portraitPullTabView.reset();
    _landscapePullTabView.reset();
    QVTheming& theming = QVTheming::sharedInstance();
    _portraitSkin = theming.getSkinDescription(_portraitPullTabLaunchString, false);
    _landscapeSkin = theming.getSkinDescription(_landscapePullTabLaunchString, false);
    if (_portraitSkin == nullptr)
    {
        QVLog("%s Unable to find Ambrel tab overlay portrait skin in theme", kErrorPrefix);
        return;
    }
    if (_landscapeSkin == nullptr)
    {
        QVLog("%s Unable to find Ambrel tab overlay landscape skin in theme", kErrorPrefix);
        return;
    }
    // Both panels are made up front, each with the frame of one orientation of its kind, 3 for
    // landscape and 1 for portrait. A rotation then only swaps which one is hidden.
    _landscapePullTabView =
        std::make_unique<QVSkinnedView>(nullptr, _landscapeSkin, rectForOrientation(3), nullptr, true);
    _portraitPullTabView =
        std::make_unique<QVSkinnedView>(nullptr, _portraitSkin, rectForOrientation(1), nullptr, true);
    const bool landscape = QVIsLandscape(orientation());
    for (QVSkinnedView* panel : {_portraitPullTabView.get(), _landscapePullTabView.get()})
    {
        panel->set_badgesEnabled(true);
        panel->setDelegate(this);
        m_Root->AddSubview(*panel);
    }
    _portraitPullTabView->SetHidden(landscape);
    _landscapePullTabView->SetHidden(!landscape);
}

void QVPullTabViewController::attachOverlay()
{
    _portraitOverlay.reset();
    _landscapeOverlay.reset();
    QVTheming& theming = QVTheming::sharedInstance();
    const struct
    {
        bool portrait;
        QVSkinnedView* panel;
        std::unique_ptr<PlatformView>* overlay;
    } panels[] = {{true, _portraitPullTabView.get(), &_portraitOverlay},
                  {false, _landscapePullTabView.get(), &_landscapeOverlay}};
    for (const auto& p : panels)
    {
        if (p.panel == nullptr)
            continue;
        // The decoration comes from a separate skin, named like the panel's own with "_overlay"
        // added. A missing skin, item, path or picture just leaves that panel undecorated.
        const ServerDataTree* item = skinItemForId("foreground", p.portrait, std::string("_overlay"));
        if (item == nullptr || QVItemString(*item, "themesrc").empty())
            continue;
        std::shared_ptr<ServerImage> image = theming.getImageFromPath(QVItemString(*item, "themesrc"));
        if (image == nullptr)
            continue;
        const PlatformRect frame{QVItemFloat(*item, "x"), QVItemFloat(*item, "y"), QVItemFloat(*item, "w"),
                                 QVItemFloat(*item, "h")};
        *p.overlay = std::make_unique<QVPullTabDecoration>(image, frame);
        // A subview of the panel, so it follows each of the panel's moves without being moved
        // itself.
        p.panel->AddSubview(**p.overlay);
    }
}

const ServerDataTree* QVPullTabViewController::skinItemForId(const std::string& itemId, bool portrait,
                                                             const std::optional<std::string>& suffix) const
{
    // Without a suffix the search uses the skin already loaded for that orientation; with one, it
    // asks the theming for the skin under the longer name.
    std::shared_ptr<ServerDataTree> skin = portrait ? _portraitSkin : _landscapeSkin;
    if (suffix)
        skin = QVTheming::sharedInstance().getSkinDescription(
            (portrait ? _portraitPullTabLaunchString : _landscapePullTabLaunchString) + *suffix, false);
    if (skin == nullptr)
        return nullptr;
    return QVTheming::itemForId(itemId, *skin);
}

PlatformRect QVPullTabViewController::rectForOrientation(int orientation) const
{
    // Frames are listed apart for pad and phone and are matched by the orientation's id; the first
    // match is used. If the data is absent, has another shape or lacks the id, the panel gets an
    // empty rectangle.
    const std::string name = QVPullTabFrameIdForOrientation(orientation);
    const char* key = QVIsRunningOniPad() ? "iPadFrames" : "iPhoneFrames";
    if (_frameData == nullptr || !_frameData->is_object() || !_frameData->contains(key) ||
        !(*_frameData)[key].is_array())
        return PlatformRect();
    for (const ServerDataTree& item : (*_frameData)[key])
        if (item.is_object() && QVItemString(item, "id") == name)
        {
            const ThemeRect rect = QVTheming::dimensionsFromItem(item);
            return {Finite(rect.x), Finite(rect.y), rect.w, rect.h};
        }
    return PlatformRect();
}

QVPullTabPoint QVPullTabViewController::offsetForState(int state) const
{
    return m_Model.offsetForState(state, orientation(), bannerRow());
}

PlatformAffineTransform QVPullTabViewController::transformForAnimation(bool shown) const
{
    const QVPullTabTransform t = QVPullTabPageTransform(m_Model.edge(), orientation(), shown);
    // The zeros leave out rotation and shear: a page is only scaled and moved. With shown set it
    // is the resting place, otherwise the place a page slides in from or out to.
    return PlatformAffineTransform{t.sx, 0, 0, t.sy, t.tx, t.ty};
}

QVSkinnedView* QVPullTabViewController::visiblePanel() const
{
    // May be null when the skins were not found, so callers have to test the result.
    return QVIsLandscape(orientation()) ? _landscapePullTabView.get() : _portraitPullTabView.get();
}

void QVPullTabViewController::showPullTab()
{
    // Acts only on a hidden pull tab, so the several paths that ask for it to be shown cannot
    // toggle it shut again.
    if (m_Model.state() == kQVPullTabHidden)
        changeState();
}

void QVPullTabViewController::changeState()
{
    // The next state depends on the present one, the state the pull tab was created for and the
    // two-stage setting. The side effects come before the move, as changeStateTo() measures the
    // banner row through _currentBannerRow.
    const QVPullTabMove move =
        QVPullTabToggle(m_Model.state(), m_Model.initialState(), m_Model.twoStageMode());
    if (move.closeKeyboard)
        closeKeyboard();
    if (move.stopBanner)
        endBannerScroll();
    if (move.resetBannerRow)
        _currentBannerRow = 0;
    changeStateTo(move.toState, move.duration, move.animation);
}

// Adds to the transform the panels already have, so callers pass a difference and not a position:
// 0, 100 followed by 0, -40 leaves the panels 60 down. The hidden panel moves too, which keeps
// both equally far along.
void QVPullTabViewController::translatePanels(const QVPullTabPoint& by)
{
    for (QVSkinnedView* panel : {_portraitPullTabView.get(), _landscapePullTabView.get()})
        if (panel != nullptr)
            panel->SetTransform(panel->GetTransform().Translated(by.x, by.y));
}

void QVPullTabViewController::redrawPanels()
{
    for (QVSkinnedView* panel : {_portraitPullTabView.get(), _landscapePullTabView.get()})
        if (panel != nullptr)
            panel->SetNeedsDisplay();
}

void QVPullTabViewController::changeStateTo(int state, float duration, const std::string& animation)
{
    // The model moves before the animation starts, so code that checks the state straight after
    // this call works with the target and not with the state being left.
    const QVPullTabPoint by = m_Model.moveTo(state, orientation(), bannerRow());
    PlatformView::BeginAnimations(animation, nullptr);
    PlatformView::SetAnimationDuration(duration);
    PlatformView::SetAnimationDelegate(this, [this](const std::string& name, bool, void*)
                                       { animationDidStop(name); });
    translatePanels(by);
    // The banner page is narrowed and lowered; going on to the full size brings it to its resting
    // place within the same animation as the panels.
    if (animation == "pull_expand_2" && _primaryViewController != nullptr)
        _primaryViewController->view().SetTransform(transformForAnimation(true));
    PlatformView::CommitAnimations();
    // The selected tab's picture depends on the state, so the panels are drawn again after each
    // change.
    redrawPanels();
}

void QVPullTabViewController::animationDidStop(const std::string& name)
{
    // The animation's name tells which move has ended. The banner steps start only when the panel
    // has arrived, and dropping the selection after a close makes the next press of any tab load
    // its page anew.
    if (name == "pull_expand_1")
        startBannerSteps();
    else if (name == "pull_contract")
        _selectedTabId.reset();
    else if (name == "deactivate")
        doDeactivation();
}

// Closes directly, without the toggle's side effects. A banner step still pending ends itself,
// since doBannerScroll() stops when the state is no longer the banner.
void QVPullTabViewController::resetAmbrelPullTabState()
{
    changeStateTo(kQVPullTabClosed, 0.15f, "pull_contract");
}

void QVPullTabViewController::deactivateWithAnimation(bool animated)
{
    // When animated, the shutdown waits for the "deactivate" animation to end; the object has to
    // live until then.
    if (animated)
        changeStateTo(kQVPullTabHidden, 0.15f, "deactivate");
    else
        doDeactivation();
}

void QVPullTabViewController::doDeactivation()
{
    // Runs once, even if deactivation is asked for again while the first one is still animating.
    if (m_Deactivated)
        return;
    m_Deactivated = true;
    removePrimaryView();
    cleanUp();
    if (m_Root != nullptr)
        m_Root->RemoveFromSuperview();
    m_Root.reset();
    // The delegate lets the controller go; nothing of it is used after this.
    if (QVPullTabViewControllerDelegate* delegate = _delegate)
    {
        // Emptied before the call, so a nested deactivation cannot notify twice. The call comes
        // last because the delegate may destroy this object in it.
        _delegate = nullptr;
        delegate->onPullTabViewControllerDeactivated();
    }
}

void QVPullTabViewController::cleanUp()
{
    // First, because the item being edited can lie in a panel that is destroyed further down, and
    // giving up the keyboard needs it alive.
    closeKeyboard();
    _currentEditingItem = nullptr;
    endBannerScroll();
    CancelPerforms(&m_UnderlayTimer);
    RemoveNotificationObserver(this, kQVOrientationWillChangeNotification, nullptr);
    RemoveNotificationObserver(this, kQVOrientationDidChangeNotification, nullptr);
    RemoveNotificationObserver(this, kQVKeyboardWillAppearNotification, nullptr);
    RemoveNotificationObserver(this, kQVKeyboardWillDisappearNotification, nullptr);
    RemoveNotificationObserver(this, "", nullptr);
    _portraitOverlay.reset();
    _landscapeOverlay.reset();
    _parentView = nullptr;
    _portraitPullTabLaunchString.clear();
    _landscapePullTabLaunchString.clear();
    // The delegate link is cut before the panels are released, so a panel can't call back into a
    // controller that is half taken down.
    for (QVSkinnedView* panel : {_portraitPullTabView.get(), _landscapePullTabView.get()})
        if (panel != nullptr)
            panel->setDelegate(nullptr);
    _portraitPullTabView.reset();
    _landscapePullTabView.reset();
    _portraitSkin.reset();
    _landscapeSkin.reset();
    _selectedTabId.reset();
    _leaderboardId.clear();
    _frameData.reset();
    _currentUIDescription.reset();
    for (std::unique_ptr<QVPullTabPage>* page : {&_primaryViewController, &_incomingViewController})
        if (*page != nullptr)
        {
            (*page)->view().RemoveFromSuperview();
            (*page)->willDealloc();
            page->reset();
        }
    // The redirect's completion captures this controller, so it is cleared before the redirect is
    // released.
    if (_redirectViewController != nullptr)
        _redirectViewController->setRedirectDidComplete(nullptr);
    _redirectViewController.reset();
    if (_imagePickerUnderlay != nullptr)
        _imagePickerUnderlay->GetView().RemoveFromSuperview();
    _imagePickerUnderlay.reset();
    closeImagePicker();
}

void QVPullTabViewController::keyboardWillAppear(const PlatformNotification& notification)
{
    if (m_Model.state() != kQVPullTabOpen || m_Root == nullptr)
        return;
    // Only a text field of this pull tab's panels moves them; a view elsewhere
    // (another interface's page) may go away without this controller knowing.
    auto* item = static_cast<QVSkinnedView*>(const_cast<void*>(notification.object));
    const PlatformView* ancestor = item;
    bool inside = false;
    // Climbs from the notifying view through its parents; only a view with this root above it
    // counts, so fields in other interfaces leave the panels alone.
    for (const PlatformView* v = ancestor; v != nullptr; v = v->GetSuperview())
        if (v == m_Root.get())
            inside = true;
    if (!inside)
        return;
    _currentEditingItem = item;
    const std::optional<QVPullTabPoint> by = m_Model.keyboardUp(QVIsRunningOniPad(), orientation());
    PlatformView::BeginAnimations("keyboardDisplay", nullptr);
    PlatformView::SetAnimationDuration(0.3);
    PlatformView::SetAnimationBeginsFromCurrentState(true);
    translatePanels(*by);
    // Measured after the panels have moved, since the overlap depends on where the page's bottom
    // edge now lies. The amount is kept so that keyboardWillDisappear() can give back exactly what
    // was taken: a 320 high page shortened by 100 becomes 220, then 320 again.
    _keyboardSquishAmount = keyboardSquishAmountForTableView();
    if (_primaryViewController != nullptr)
    {
        PlatformView& page = _primaryViewController->view();
        PlatformRect frame = page.GetFrame();
        frame.height -= _keyboardSquishAmount;
        page.SetFrame(frame);
    }
    PlatformView::CommitAnimations();
    const auto row = notification.userInfo.find("row");
    const auto section = notification.userInfo.find("section");
    // The row is scrolled into view only when the notification names both row and section; they
    // arrive as text and are converted here.
    if (_primaryViewController != nullptr && row != notification.userInfo.end() &&
        section != notification.userInfo.end())
        _primaryViewController->scrollToRow(std::atoi(row->second.c_str()), std::atoi(section->second.c_str()),
                                            QVPullTabPage::kScrollNone, true);
}

void QVPullTabViewController::keyboardWillDisappear()
{
    // The editing item doubles as the mark that the panels were moved for the keyboard. Without it
    // there is nothing to undo, which also makes a second notification harmless.
    if (m_Model.state() != kQVPullTabOpen || _currentEditingItem == nullptr)
        return;
    _currentEditingItem = nullptr;
    const std::optional<QVPullTabPoint> by = m_Model.keyboardDown();
    PlatformView::BeginAnimations("keyboardDisplay", nullptr);
    PlatformView::SetAnimationDuration(0.3);
    translatePanels(*by);
    if (_primaryViewController != nullptr)
    {
        PlatformView& page = _primaryViewController->view();
        PlatformRect frame = page.GetFrame();
        frame.height += _keyboardSquishAmount;
        page.SetFrame(frame);
    }
    PlatformView::CommitAnimations();
}

void QVPullTabViewController::closeKeyboard()
{
    if (!m_Model.clearKeyboard())
        return;
    QVSkinnedView* item = _currentEditingItem;
    // Cleared before the field lets go of the keyboard, as the notification is answered by
    // keyboardWillDisappear(), which would otherwise shift the panels again.
    _currentEditingItem = nullptr;
    // Giving up the keyboard posts the keyboard-down notification, which finds no item.
    if (item != nullptr && item->_textField() != nullptr)
        item->_textField()->ResignFirstResponder();
}

void QVPullTabViewController::willRotate()
{
    if (m_Root == nullptr)
        return;
    m_Root->SetTransform(QVWorkaroundTransformForCurrentDeviceOrientation());
    // The root stays out of sight during the turn; didRotate() shows it again and lays it out for
    // the new orientation in the same call.
    m_Root->SetHidden(true);
    m_Model.clearKeyboard();
    closeImagePicker();
}

void QVPullTabViewController::didRotate()
{
    if (m_Root == nullptr)
        return;
    const int current = orientation();
    m_Root->SetHidden(false);
    const bool landscape = QVIsLandscape(current);
    if (_portraitPullTabView != nullptr && _landscapePullTabView != nullptr)
    {
        _landscapePullTabView->SetHidden(!landscape);
        _portraitPullTabView->SetHidden(landscape);
    }
    m_Root->SetTransform(QVWorkaroundTransformForOrientation(current));
    m_Root->SetBounds(RootBounds(current));
    // Back to identity first, because translatePanels() adds to what is there: the shift for the
    // old orientation would otherwise remain underneath the new one.
    for (QVSkinnedView* panel : {_portraitPullTabView.get(), _landscapePullTabView.get()})
        if (panel != nullptr)
            panel->SetTransform(PlatformAffineTransform());
    // The page can be in only one panel, so it moves over to the one now visible. Its transform is
    // set last, as its resting place depends on the orientation.
    if (_primaryViewController != nullptr)
        placePage(*_primaryViewController, true);
    translatePanels(m_Model.relayoutAfterRotation(current, bannerRow()));
    if (_primaryViewController != nullptr)
        _primaryViewController->view().SetTransform(transformForAnimation(true));
}

void QVPullTabViewController::setBackButtonDisabled(bool disabled, bool lazy)
{
    if (_portraitPullTabView == nullptr || _landscapePullTabView == nullptr)
        return;
    const std::string item = disabled ? "backbutton" : "";
    // A lazy call does nothing when the portrait panel already has the wanted setting. Checking
    // one panel is enough, since both are set together here.
    if (lazy && _portraitPullTabView->disabledItem().value_or("") == item)
        return;
    _portraitPullTabView->setDisabledItem(item);
    _landscapePullTabView->setDisabledItem(item);
    redrawPanels();
}

bool QVPullTabViewController::depressedImageForTabOrButton(const ServerDataTree&, const std::string&,
                                                           std::optional<std::string>& path)
{
    // No tab of the pull tab draws a pressed picture.
    path.reset();
    return true;
}

bool QVPullTabViewController::normalImageForTabOrButton(const ServerDataTree& item, const std::string& itemId,
                                                        std::optional<std::string>& path)
{
    const char* key = "image";
    // The selected tab shows what a press would do: "expandimage" while closed, "contractimage" in
    // the other states. Other tabs use "image", and with no selection the comparison fails for
    // each tab. An item without the chosen key gets no picture.
    if (_selectedTabId == itemId)
        key = m_Model.state() == kQVPullTabClosed ? "expandimage" : "contractimage";
    if (QVItemHas(item, key))
        path = QVItemString(item, key);
    else
        path.reset();
    return true;
}

void InstallQVPullTab()
{
    // The factory gives the caller sole ownership of a new controller for each request; nothing is
    // built until it is called.
    QVSetPullTabFactory([](const QVPullTabRequest& request) -> std::unique_ptr<QVPullTabControllerInterface>
                        { return std::make_unique<QVPullTabViewController>(request); });
    InstallQVPullTabPages();
}
