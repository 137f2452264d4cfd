/*
 * Puts two kinds of overlay on a parent view, both built from a QVUIDescription: a centred dialog
 * that waits for a button, and a small popup that leaves by itself or when touched. Each runs as a
 * chain of named animations, in which startStep begins a step and animationDidStop, called with
 * the step's name, chooses what follows. The dialog ends by telling its delegate which button was
 * pressed. The popup ends by taking its view away and giving up its controller.
 */
#include "AmbrelSDK/UI/QVModalViewController.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"
#include "Platform/NotificationCenter.h"

// The returned pointer shares ownership with the description while pointing at the element inside
// it, so holding the element keeps the whole description alive. With no description or no element,
// callers get a fresh empty object and need not test for null.
std::shared_ptr<ServerDataTree> QVFlatElementOf(const std::shared_ptr<QVUIDescription>& description)
{
    ServerDataTree* element = description ? description->flatUIElement() : nullptr;
    if (element == nullptr)
        return std::make_shared<ServerDataTree>(ServerDataTree::object());
    return std::shared_ptr<ServerDataTree>(description, element);
}

namespace
{
std::shared_ptr<ServerDataTree> SkinForElement(const ServerDataTree& element)
{
    return QVTheming::sharedInstance().getSkinDescription(QVItemString(element, "type"));
}
} // namespace

// The dialog

std::unique_ptr<QVModalViewController> QVModalViewController::create(std::shared_ptr<QVUIDescription> description,
                                                                     PlatformView& parentView, bool workarounds,
                                                                     bool fullScreen, bool inPopover)
{
    if (!description || !description->dataAvailable())
        return nullptr;
    std::unique_ptr<QVModalViewController> controller(new QVModalViewController);
    controller->m_Description = std::move(description);
    controller->m_ParentView = &parentView;
    controller->m_UseWorkarounds = workarounds;
    controller->m_IsFullScreen = fullScreen;
    controller->m_IsInPopover = inPopover;
    controller->m_IsAttachedToMainWindow = &parentView == QVGetTopApplicationWindow();
    // The first GetView call runs LoadView, which reads the description, the parent and the flags,
    // so they must all be set by now.
    parentView.AddSubview(controller->GetView());
    if (auto* scroll = dynamic_cast<PlatformScrollView*>(&parentView))
        scroll->SetScrollEnabled(false);
    return controller;
}

QVModalViewController::~QVModalViewController()
{
    // Animation callbacks capture this, so they are cancelled before anything is torn down.
    PlatformView::CancelAnimationCallbacks(this);
    if (m_SkinnedView)
        m_SkinnedView->RemoveFromSuperview();
    if (IsViewLoaded())
        GetView().RemoveFromSuperview();
}

PlatformRect QVModalViewController::rectForDeviceOrientation(int orientation, bool isFullscreen, bool useWorkarounds)
{
    const bool pad = QVIsRunningOniPad();
    const bool landscape = QVIsLandscape(orientation);
    if (isFullscreen)
    {
        const float w = pad ? 768 : 320, h = pad ? 1024 : 480;
        return landscape ? PlatformRect{0, 0, h, w} : PlatformRect{0, 0, w, h};
    }
    // Only the size counts: the box is centred by the view loading.
    if (useWorkarounds)
        return pad ? PlatformRect{244, 372, 280, 280} : PlatformRect{20, 100, 280, 280};
    if (!pad)
        return {0, 0, 280, 280};
    return landscape ? PlatformRect{100, 20, 280, 280} : PlatformRect{20, 20, 280, 280};
}

void QVModalViewController::LoadView()
{
    const int orientation = QVCurrentDeviceOrientation();
    const PlatformRect outer = m_IsFullScreen || m_IsAttachedToMainWindow
                                   ? rectForDeviceOrientation(orientation, true, m_UseWorkarounds)
                                   : m_ParentView->GetBounds();
    auto* view = new PlatformView(outer);
    view->SetAutoresizingMask(PlatformView::kFlexibleWidth | PlatformView::kFlexibleHeight);
    SetView(view);

    std::shared_ptr<ServerDataTree> element = QVFlatElementOf(m_Description);
    std::shared_ptr<ServerDataTree> skin = SkinForElement(*element);
    PlatformRect inner = rectForDeviceOrientation(orientation, m_IsFullScreen, m_UseWorkarounds);
    if (!m_IsFullScreen)
    {
        // Centres the box: in 320 by 480 the 280 square lands at x 160 - 140 = 20 and y 240 - 140
        // = 100. In a popover 300 high the top would be 10 and is raised to 20.
        float top = outer.height / 2 - inner.height / 2;
        if (m_IsInPopover)
            top = std::max(top, 20.0f);
        inner.x = outer.x + (outer.width / 2 - inner.width / 2);
        inner.y = outer.y + top;
    }
    m_SkinnedView = std::make_unique<QVSkinnedView>(element, skin, inner, nullptr, false);
    view->AddSubview(*m_SkinnedView);
    if (m_UseWorkarounds && m_IsAttachedToMainWindow)
        view->SetTransform(QVWorkaroundTransformForCurrentDeviceOrientation());
    m_SkinnedView->SetTransform(PlatformAffineTransform::MakeScale(0.2, 0.2));
    // The centre is given in the parent's coordinates. On the main window a landscape outer of 480
    // by 320 gets the centre (160, 240), the middle of an upright 320 by 480 window.
    if (m_IsAttachedToMainWindow && outer.width > outer.height)
        view->SetCenter({outer.height / 2, outer.width / 2});
    else
        view->SetCenter({outer.width / 2, outer.height / 2});
    view->SetBounds(outer);
    if (!m_IsAttachedToMainWindow)
        view->SetFrame(outer);
    m_SkinnedView->setDelegate(this);
    view->SetBackgroundColor({0, 0, 0, 0.2f});
    m_SkinnedView->SetAlpha(0.2f);
    startStep("step_1");
}

// The values set between begin and commit are what the view animates towards, so the starting
// values must be in place before the call. step_1 overshoots to 1.1 and step_2 settles at full
// size.
void QVModalViewController::startStep(const std::string& name)
{
    PlatformView& view = GetView();
    PlatformView::BeginAnimations(name, nullptr);
    PlatformView::SetAnimationDelegate(this, [this](const std::string& stopped, bool, void*) {
        animationDidStop(stopped);
    });
    if (name == "step_1")
    {
        m_SkinnedView->SetTransform(PlatformAffineTransform::MakeScale(1.1, 1.1));
        m_SkinnedView->SetAlpha(0.5f);
        view.SetBackgroundColor({0, 0, 0, 0.5f});
    }
    else if (name == "step_2")
    {
        m_SkinnedView->SetTransform(PlatformAffineTransform());
        m_SkinnedView->SetAlpha(1.0f);
        view.SetBackgroundColor({0, 0, 0, 0.4f});
    }
    else if (name == "buttonpress")
    {
        m_SkinnedView->SetTransform(m_SkinnedView->GetTransform().Scaled(2.0, 2.0));
        m_SkinnedView->SetAlpha(0.0f);
        view.SetAlpha(0.0f);
    }
    PlatformView::CommitAnimations();
}

void QVModalViewController::skinnedViewButtonPressedWithId(QVSkinnedView&, const std::string& buttonId,
                                                           const std::string&, const std::optional<std::string>&)
{
    // Kept because the animation carries only its name; the delegate hears the id once the fade
    // has ended.
    m_PendingButtonId = buttonId;
    if (auto* scroll = dynamic_cast<PlatformScrollView*>(m_ParentView))
        scroll->SetScrollEnabled(true);
    startStep("buttonpress");
}

void QVModalViewController::animationDidStop(const std::string& name)
{
    // Nothing follows step_2, so the dialog stays up until a button is pressed. Keep the delegate
    // call last, as the delegate may let the dialog go during it.
    if (name == "step_1")
        startStep("step_2");
    else if (name == "buttonpress" && _delegate != nullptr)
        _delegate->modalViewControllerButtonPressedWithId(*this, m_PendingButtonId.value_or(std::string()));
}

// The popup

void QVModalPopupView::TouchesBegan(const std::vector<PlatformTouch*>&)
{
    QVLog("Popup view touched");
    if (m_PopupDelegate != nullptr)
        m_PopupDelegate->popupViewClose();
}

QVModalPopupController* QVModalPopupController::create(std::shared_ptr<QVUIDescription> description,
                                                       PlatformView& parentView, bool workarounds,
                                                       QVModalPopupObserver* observer)
{
    if (!description || !description->dataAvailable())
        return nullptr;
    // Callers get a plain pointer but do not have to delete it when the popup ends:
    // animationDidStop then passes the controller to the observer or, without one, deletes it.
    auto* controller = new QVModalPopupController;
    controller->m_Description = std::move(description);
    controller->m_ParentView = &parentView;
    controller->m_UseWorkarounds = workarounds;
    controller->m_Observer = observer;
    controller->m_Dismissed = false;
    // The session posts the rotation notices; any poster is heard.
    AddNotificationObserver(controller, kQVOrientationWillChangeNotification, nullptr,
                            [controller](const PlatformNotification&) { controller->willRotate(); });
    AddNotificationObserver(controller, kQVOrientationDidChangeNotification, nullptr,
                            [controller](const PlatformNotification&) { controller->didRotate(); });
    controller->GetView(); // loads the view, which adds itself to the parent
    return controller;
}

QVModalPopupController::~QVModalPopupController()
{
    PlatformView::CancelAnimationCallbacks(this);
    RemoveNotificationObserver(this, std::string(), nullptr);
    if (IsViewLoaded())
        GetView().RemoveFromSuperview();
}

// Both callers use only x and y; the size comes from SizeThatFits. Orientations other than 2, 3
// and 4 share the default.
PlatformRect QVModalPopupController::rectForOrientation(int orientation)
{
    const bool pad = QVIsRunningOniPad();
    switch (orientation)
    {
    case 3:
        return pad ? PlatformRect{20, 849, 300, 50} : PlatformRect{20, 288, 300, 50};
    case 4:
        return pad ? PlatformRect{738, 125, 300, 50} : PlatformRect{290, 128, 300, 50};
    case 2:
        return {128, 20, 300, 50};
    default:
        return pad ? PlatformRect{576, 994, 300, 50} : PlatformRect{128, 450, 300, 50};
    }
}

void QVModalPopupController::placeAt(const PlatformPoint& origin)
{
    // The frame's origin moves; its size (and the bounds) stay.
    PlatformView& view = GetView();
    // Shifting the centre by the difference between the wanted and the present origin moves the
    // frame by the same amount and leaves the transform alone. A frame at (10, 20) with its centre
    // at (160, 45), asked for (128, 450), gets the centre (278, 475).
    const PlatformRect frame = view.GetFrame();
    const PlatformPoint center = view.GetCenter();
    view.SetCenter({center.x + origin.x - frame.x, center.y + origin.y - frame.y});
}

void QVModalPopupController::LoadView()
{
    const int orientation = QVCurrentDeviceOrientation();
    std::shared_ptr<ServerDataTree> element = QVFlatElementOf(m_Description);
    auto* view = new QVModalPopupView(element, SkinForElement(*element), PlatformRect(), nullptr, false);
    view->setPopupDelegate(this);
    SetView(view);
    view->SetOpaque(true);
    view->SetAlpha(0.2f);
    // Placed by the orientation with or without workarounds; only the rotation depends on them.
    const PlatformRect placement = rectForOrientation(orientation);
    const PlatformAffineTransform base =
        m_UseWorkarounds ? QVWorkaroundTransformForCurrentDeviceOrientation() : PlatformAffineTransform();
    view->SetTransform(base.Scaled(0.2, 0.2));
    const PlatformSize size = view->SizeThatFits({0, 0});
    const PlatformRect bounds = view->GetBounds();
    view->SetBounds({bounds.x, bounds.y, size.width, size.height});
    // Placed at a fifth of its size, after the bounds are final; it then grows about its centre.
    // Without workarounds, a 300 by 50 popup on an upright iPhone starts as 60 by 10 at (128,
    // 450), centre (158, 455), and at full size covers (8, 430) to (308, 480).
    placeAt({placement.x, placement.y});
    m_ParentView->AddSubview(*view);
    m_ParentView->BringSubviewToFront(*view);
    view->SetNeedsDisplay();
    startStep("step_1");
}

void QVModalPopupController::startStep(const std::string& name, bool fromCurrentState)
{
    PlatformView& view = GetView();
    // Steps 1 and 2 build on this base and not on the present transform, so the workaround
    // rotation survives the change of scale.
    const PlatformAffineTransform base =
        m_UseWorkarounds ? QVWorkaroundTransformForCurrentDeviceOrientation() : PlatformAffineTransform();
    PlatformView::BeginAnimations(name, nullptr);
    PlatformView::SetAnimationDelegate(this, [this](const std::string& stopped, bool, void*) {
        animationDidStop(stopped);
    });
    if (name == "step_1")
    {
        view.SetTransform(base.Scaled(1.1, 1.1));
        view.SetAlpha(0.5f);
    }
    else if (name == "step_2")
    {
        view.SetTransform(base);
        view.SetAlpha(1.0f);
    }
    else if (name == "step_3")
    {
        // This delay keeps the popup on screen long enough to read. The barely visible change to
        // 0.99 gives the animation something to animate, as one without a change would end at
        // once; step_4 puts it back.
        PlatformView::SetAnimationDelay(2.0);
        view.SetAlpha(0.99f);
    }
    else if (name == "step_4")
        view.SetAlpha(1.0f);
    else if (name == "step_5")
    {
        // popupViewClose passes true because it can cut into a running step; the slide then starts
        // from what is on screen.
        PlatformView::SetAnimationBeginsFromCurrentState(fromCurrentState);
        view.SetTransform(view.GetTransform().Translated(0, 60));
        view.SetAlpha(1.0f);
    }
    PlatformView::CommitAnimations();
}

void QVModalPopupController::animationDidStop(const std::string& name)
{
    // Once dismissed, a step that was cut short can still report its end; it must start nothing,
    // and only the end of step_5 finishes the popup.
    if (m_Dismissed)
    {
        if (name != "step_5")
            return;
        GetView().RemoveFromSuperview();
        // After either branch the controller may no longer exist, so no member may be touched.
        if (m_Observer != nullptr)
            m_Observer->modalPopupFinished(this); // the observer owns the controller now
        else
            delete this;
        return;
    }
    if (name == "step_1")
        startStep("step_2");
    else if (name == "step_2")
        startStep("step_3");
    else if (name == "step_3")
        startStep("step_4");
    else if (name == "step_4")
    {
        // Set before the step starts, since the end of step_5 is handled only in the dismissed
        // branch above; otherwise the view would stay in its parent.
        m_Dismissed = true;
        startStep("step_5");
    }
}

void QVModalPopupController::popupViewClose()
{
    QVLog("Close popup");
    // A second touch, or one during the timed slide, is ignored; it would move the view another 60
    // points and could finish the controller twice.
    if (m_Dismissed)
        return;
    m_Dismissed = true;
    startStep("step_5", true);
}

void QVModalPopupController::willRotate()
{
    PlatformView& view = GetView();
    view.SetAlpha(0.0f);
    view.SetHidden(true);
}

void QVModalPopupController::didRotate()
{
    PlatformView& view = GetView();
    const PlatformRect placement = rectForOrientation(QVCurrentDeviceOrientation());
    view.SetAlpha(1.0f);
    view.SetHidden(false);
    // Resized before placing, because new bounds change the frame that placeAt measures from.
    const PlatformSize size = view.SizeThatFits({0, 0});
    const PlatformRect bounds = view.GetBounds();
    view.SetBounds({bounds.x, bounds.y, size.width, size.height});
    placeAt({placement.x, placement.y});
    m_ParentView->AddSubview(view);
    m_ParentView->BringSubviewToFront(view);
    view.SetNeedsDisplay();
}

bool QVModalPopupController::ShouldAutorotateToInterfaceOrientation(int orientation)
{
    return QVTheming::sharedInstance().shouldAutorotateToInterfaceOrientationStockAnswer(orientation);
}
