/*
 * Shows a controller's view in a box beside an anchor rectangle and closes it on a tap outside.
 * Presenting puts a catcher and then the box into the anchor's topmost view below the window, and
 * one placing routine computes the frames of box and content, both then and when the size or
 * content changes later. A tap on the catcher is queued on the main thread, after which the
 * delegate can refuse the dismissal. The content controller is shared, so its view is taken out of
 * the box before the box is destroyed.
 */
#include "Platform/PlatformPopover.h"

#include <algorithm>
#include <cairo.h>

#include "Platform/RunLoop.h"

// The transparent view under the box: takes every tap outside the box except
// on the pass-through views, which it lets through to the views below.
class PlatformPopoverController::Catcher : public PlatformView
{
public:
    explicit Catcher(PlatformPopoverController& owner) : m_Owner(owner) { SetOpaque(false); }
    const char* GetClassName() const override { return "PopoverCatcher"; }
    PlatformView* HitTest(PlatformPoint point) override
    {
        PlatformView* hit = PlatformView::HitTest(point);
        // Either nothing was hit or a subview was; only a hit on the catcher itself needs the
        // pass-through test.
        if (hit != this)
            return hit;
        const PlatformPoint inWindow = ConvertPointToView(point, nullptr);
        // Each pass-through view is tested in its own coordinates, reached through the window's,
        // since it may sit in another branch of the tree. Detached and hidden views don't count.
        // Returning null lets the search go on to the views below.
        for (PlatformView* view : m_Owner.m_Passthrough)
            if (view != nullptr && view->GetSuperview() != nullptr && !view->IsHidden() &&
                view->PointInside(view->ConvertPointFromView(inWindow, nullptr)))
                return nullptr;
        return this;
    }
    void TouchesBegan(const std::vector<PlatformTouch*>&) override {}
    // The call is queued under the popover's address, the same key its destructor passes to
    // CancelPerforms.
    void TouchesEnded(const std::vector<PlatformTouch*>&) override
    {
        // The delegate may delete the popover: tell it after this touch.
        PerformOnMainThreadWithoutWaiting(&m_Owner, [owner = &m_Owner] { owner->TappedOutside(); });
    }

private:
    PlatformPopoverController& m_Owner;
};

// The box: a rounded dark frame with the arrow on one side, the content inside.
class PlatformPopoverController::Box : public PlatformView
{
public:
    Box() { SetOpaque(false); }
    const char* GetClassName() const override { return "PopoverView"; }
    void DrawRect(cairo_t* context, const PlatformRect&) override
    {
        const PlatformRect& b = GetBounds();
        cairo_set_source_rgba(context, 0.1, 0.12, 0.18, 0.95);
        // Fills only the content's part and leaves the arrow's strip clear. With a left arrow and
        // 320 x 480 content the box is 333 wide, and the fill starts at x 13 and is 320 wide.
        cairo_rectangle(context, b.x + inset.x, b.y + inset.y, b.width - extra.width, b.height - extra.height);
        cairo_fill(context);
    }
    // PlaceBox sets both fields: inset is where the content starts, extra is how much larger the
    // box is than the content. For a right arrow inset stays 0 while extra.width is 13, which
    // leaves the strip on the right.
    PlatformPoint inset;
    PlatformSize extra;
};

PlatformPopoverController::PlatformPopoverController(std::shared_ptr<PlatformViewController> content)
    : m_Content(std::move(content))
{
}

PlatformPopoverController::~PlatformPopoverController()
{
    // A queued outside tap holds a bare pointer to this object, so it has to be cancelled before
    // the object goes.
    CancelPerforms(this);
    Dismiss(false);
}

void PlatformPopoverController::SetContentViewController(std::shared_ptr<PlatformViewController> content,
                                                         bool animated)
{
    if (m_Content == content)
        return;
    // The old view has to leave while m_Content still names it; PlaceBox only adds the new one and
    // would leave the old one in the box.
    if (m_Content && m_Content->IsViewLoaded())
        m_Content->GetView().RemoveFromSuperview();
    m_Content = std::move(content);
    if (IsPopoverVisible())
        PlaceBox(animated, true);
}

void PlatformPopoverController::SetPopoverContentSize(PlatformSize size, bool animated)
{
    // While the popover is hidden the size is just kept, and the next PresentFromRect uses it.
    m_ContentSize = size;
    if (IsPopoverVisible())
        PlaceBox(animated, true);
}

bool PlatformPopoverController::IsPopoverVisible() const
{
    // A box that has been taken off its holder counts as not shown, even though it still exists.
    return m_Box != nullptr && m_Box->GetSuperview() != nullptr;
}

PlatformView* PlatformPopoverController::GetPopoverView() const
{
    return IsPopoverVisible() ? m_Box.get() : nullptr;
}

void PlatformPopoverController::PresentFromRect(const PlatformRect& rect, PlatformView& view, int arrowDirections,
                                                bool animated)
{
    // Presenting again starts afresh, so the previous box and catcher never stay beside the new
    // ones.
    Dismiss(false);
    // The holder: the topmost view below the window that holds the anchor view.
    PlatformView* holder = &view;
    while (holder->GetSuperview() != nullptr && dynamic_cast<PlatformWindow*>(holder->GetSuperview()) == nullptr)
        holder = holder->GetSuperview();
    const PlatformPoint topLeft = holder->ConvertPointFromView(
        view.ConvertPointToView({rect.x, rect.y}, nullptr), nullptr);
    const PlatformPoint bottomRight = holder->ConvertPointFromView(
        view.ConvertPointToView({rect.x + rect.width, rect.y + rect.height}, nullptr), nullptr);
    // The anchor may be turned against the holder, which can swap the corners. Corners (50, 80)
    // and (10, 20) become origin (10, 20) and size 40 x 60.
    m_AnchorInHolder = {std::min(topLeft.x, bottomRight.x), std::min(topLeft.y, bottomRight.y),
                        std::abs(bottomRight.x - topLeft.x), std::abs(bottomRight.y - topLeft.y)};
    // One direction is picked in a fixed order, without regard to the free room: kArrowAny gives
    // left, and a mask with none of the bits gives down.
    if (arrowDirections & kArrowLeft)
        m_ArrowDirection = kArrowLeft;
    else if (arrowDirections & kArrowRight)
        m_ArrowDirection = kArrowRight;
    else if (arrowDirections & kArrowUp)
        m_ArrowDirection = kArrowUp;
    else
        m_ArrowDirection = kArrowDown;

    m_Catcher = std::make_unique<Catcher>(*this);
    m_Catcher->SetFrame(holder->GetBounds());
    m_Box = std::make_unique<Box>();
    // The catcher goes in first so that the box lies above it and receives its own touches.
    holder->AddSubview(*m_Catcher);
    holder->AddSubview(*m_Box);
    // The box must already be in the holder, because PlaceBox takes the available area from its
    // superview. A new box has no x worth keeping.
    PlaceBox(false, false);
    if (animated)
    {
        m_Box->SetAlpha(0);
        PlatformView::BeginAnimations("PopoverPresent", nullptr);
        m_Box->SetAlpha(1);
        PlatformView::CommitAnimations();
    }
}

void PlatformPopoverController::PlaceBox(bool animated, bool keepX)
{
    const PlatformView* holder = m_Box->GetSuperview();
    const PlatformRect area = holder ? holder->GetBounds() : PlatformRect();
    const PlatformRect& a = m_AnchorInHolder;
    const bool sideways = m_ArrowDirection == kArrowLeft || m_ArrowDirection == kArrowRight;
    // Never larger than the screen: a taller content is cut to it (its table scrolls).
    float w = m_ContentSize.width, h = m_ContentSize.height;
    if (area.width > 0 && area.height > 0)
    {
        // The arrow's depth is set aside first. In a 480 x 320 holder, 320 x 480 content with a
        // left arrow is cut to 320 x 320, and the box becomes 333 x 320.
        w = std::min(w, area.width - (sideways ? kArrowDepth : 0.0f));
        h = std::min(h, area.height - (sideways ? 0.0f : kArrowDepth));
    }
    const float boxW = sideways ? w + kArrowDepth : w;
    const float boxH = sideways ? h : h + kArrowDepth;
    float x, y;
    if (sideways)
    {
        x = m_ArrowDirection == kArrowLeft ? a.x + a.width : a.x - boxW;
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires. In that holder an anchor at y 100, 44 high, gives 122 - 160 = -38, held at 0.
        y = std::clamp(a.y + a.height / 2 - boxH / 2, area.y, std::max(area.y, area.y + area.height - boxH));
    }
    else
    {
        x = std::clamp(a.x + a.width / 2 - boxW / 2, area.x, std::max(area.x, area.x + area.width - boxW));
        y = m_ArrowDirection == kArrowUp ? a.y + a.height : a.y - boxH;
    }
    // A box already shown keeps its x (its owner may have moved it).
    if (keepX)
        x = m_Box->GetFrame().x;
    m_Box->inset = {m_ArrowDirection == kArrowLeft ? kArrowDepth : 0.0f,
                    m_ArrowDirection == kArrowUp ? kArrowDepth : 0.0f};
    m_Box->extra = {boxW - w, boxH - h};
    if (animated)
        PlatformView::BeginAnimations("PopoverResize", nullptr);
    m_Box->SetFrame({x, y, boxW, boxH});
    if (animated)
        PlatformView::CommitAnimations();
    if (m_Content)
    {
        PlatformView& content = m_Content->GetView();
        // Added only when it isn't there yet, so a mere resize leaves the content's place in the
        // tree alone.
        if (content.GetSuperview() != m_Box.get())
            m_Box->AddSubview(content);
        content.SetFrame({m_Box->inset.x, m_Box->inset.y, w, h});
    }
    m_Box->SetNeedsDisplay();
}

void PlatformPopoverController::Dismiss(bool animated)
{
    // The content view is removed only if it still sits in this box; one that has since moved to
    // another parent stays there. With nothing shown, the whole call does nothing.
    if (m_Content && m_Content->IsViewLoaded() && m_Box && m_Content->GetView().GetSuperview() == m_Box.get())
        m_Content->GetView().RemoveFromSuperview();
    m_Box.reset();
    m_Catcher.reset();
}

void PlatformPopoverController::TappedOutside()
{
    // The tap arrives later than the touch, and the popover may have been dismissed in between.
    if (!IsPopoverVisible())
        return;
    if (m_Delegate != nullptr && !m_Delegate->PopoverControllerShouldDismissPopover(*this))
        return;
    Dismiss(true);
    // Nothing touches the popover after this call, so the delegate may delete it here.
    if (m_Delegate != nullptr)
        m_Delegate->PopoverControllerDidDismissPopover(*this);
}
