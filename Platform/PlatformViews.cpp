/*
 * Keeps a tree of views, animates four of their properties, draws the tree through cairo and
 * routes a window's touches into it. A setter writes the model value at once; with an animation
 * block open it first records a track from the old value to the new one, which drawing reads as
 * the presentation value until the track's time is up. Property changes therefore belong between
 * BeginAnimations and CommitAnimations, and the commit has the run loop report the end. The window
 * finds the view for a finger when it goes down and sends that finger's later events to the same
 * view. The dirty flag, the open blocks, the running animations and the list of windows are shared
 * at file scope without locks.
 */
#include "Platform/PlatformViews.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "Platform/Clock.h"
#include "Platform/PlatformDrawing.h"
#include "Platform/PlatformTableView.h"
#include "Platform/RunLoop.h"

namespace
{
bool gStatusBarHidden = false;
int gStatusBarOrientation = 1;
// Raised by view changes and lowered by ClearViewDisplayDirty. It starts raised so that the first
// query asks for a drawing.
bool gDisplayDirty = true;
PlatformSize gWindowSize = {320, 480};
// Lets SetApplicationWindowSize tell whether the window exists, without making it by asking for
// it.
bool gApplicationWindowMade = false;
// Not owned. A window enters itself when made and leaves when destroyed, and a dying view walks
// the list to be dropped from the windows' touches.
std::vector<PlatformWindow*> gWindows;

// Animation times are kept in clock ticks, as the run loop keeps the due time
// of an animation's stop: the presentation value reaches its end on exactly the
// run that reports the stop.
int64_t NowTicks()
{
    return int64_t(GetClockTicks());
}

// Indexes both kValueCount and a view's tracks, so the order here and the counts there have to
// change together.
enum AnimatedProperty
{
    kAlpha,
    kTransform,
    kCenter,
    kBackground,
    kPropertyCount,
};

// How many doubles each property uses, in enum order. The arrays of a track hold six, the largest
// count here; a longer property needs longer arrays.
const int kValueCount[kPropertyCount] = {1, 6, 2, 4};

// The settings of a block that is still open. Changes made meanwhile read them to set up their
// tracks.
struct AnimationBlock
{
    std::string name;
    void* context = nullptr;
    double duration = 0.2;
    double delay = 0.0;
    bool fromCurrent = false;
    // The key under which the stop report is scheduled, so that it can be cancelled by owner. Null
    // falls back to gAnimationOwner.
    const void* owner = nullptr;
    PlatformView::AnimationDidStop didStop;
    int id = 0;
};

// What the stop report needs once the block itself has left gBlocks.
struct RunningAnimation
{
    std::string name;
    void* context = nullptr;
    PlatformView::AnimationDidStop didStop;
    // Set when a later block takes over one of this animation's tracks before its time is up; the
    // stop callback then hears false for finished.
    bool superseded = false;
};

// A stack: the back is the innermost open block, to which setters and property changes apply.
std::vector<AnimationBlock> gBlocks;
std::map<int, RunningAnimation> gRunning;
// Not owned. A view enters at its first animated change and leaves in its destructor;
// IsViewDisplayDirty looks here for motion.
std::set<PlatformView*> gAnimatedViews;
int gNextAnimationId = 1;
// Its address is the owner key for blocks without one; the value does not matter.
const char gAnimationOwner = 0;

void FinishAnimation(int id)
{
    auto it = gRunning.find(id);
    if (it == gRunning.end())
        return;
    // Moved out and erased before the callback runs, so the callback may commit new animations,
    // which changes gRunning, while no iterator is held.
    RunningAnimation done = std::move(it->second);
    gRunning.erase(it);
    // At this tick the tracks no longer count as active, so without the flag the final values
    // might not get their last drawing.
    gDisplayDirty = true;
    if (done.didStop)
        done.didStop(done.name, !done.superseded, done.context);
}

// Slow at both ends, with 0, 0.5 and 1 mapped to themselves. For t = 0.25 it gives 0.0625 * 2.5 =
// 0.15625.
double Ease(double t)
{
    return t * t * (3.0 - 2.0 * t);
}
} // namespace

// Made at a view's first animated change. Each property has its own track, so alpha and centre may
// belong to different blocks at the same time.
struct PlatformView::Animated
{
    struct Track
    {
        // Tells that the track has been set up; whether it still runs is decided by the time tests
        // below.
        bool active = false;
        // The start already includes the block's delay, so it may lie in the future.
        int64_t start = 0, duration = 0; // clock ticks
        double from[6] = {};
        double to[6] = {};
        int animationId = 0;
    };
    Track tracks[kPropertyCount];

    // The value shown now; false when nothing is animated for the property.
    bool Current(int property, double* values) const
    {
        const Track& track = tracks[property];
        if (!track.active)
            return false;
        const int64_t now = NowTicks();
        // A zero duration counts as finished, which also avoids the division. With start 100,
        // duration 200 and now 150, t is 0.25, and a value going from 0 to 10 shows as 1.5625
        // after easing.
        double t = track.duration <= 0 ? 1.0 : double(now - track.start) / double(track.duration);
        // From the end on, the caller falls back to the model value, which the setter has already
        // put at the target.
        if (t >= 1.0)
            return false;
        // During the delay t is negative; clamped to 0 it keeps the starting value on show.
        t = Ease(std::max(0.0, t));
        for (int i = 0; i < kValueCount[property]; ++i)
            values[i] = track.from[i] + (track.to[i] - track.from[i]) * t;
        return true;
    }
    // A track still waiting out its delay counts as active too, as the test is against the end and
    // not the start.
    bool AnyActive() const
    {
        const int64_t now = NowTicks();
        for (const Track& track : tracks)
            if (track.active && now < track.start + track.duration)
                return true;
        return false;
    }
};

std::string PlatformStringFromRect(const PlatformRect& rect)
{
    char text[160];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", rect.x, rect.y, rect.width, rect.height);
    return text;
}

// A point maps to x' = a * x + c * y + tx and y' = b * x + d * y + ty. A quarter turn takes (1, 0)
// to (0, 1), which is clockwise on a screen whose y runs down.
PlatformAffineTransform PlatformAffineTransform::MakeRotation(double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

// The result applies this transform first and t second. Moving by 10 and then scaling by 2 gives
// tx = 10 * 2 + 0 = 20.
PlatformAffineTransform PlatformAffineTransform::Concat(const PlatformAffineTransform& t) const
{
    return {a * t.a + b * t.c,         a * t.b + b * t.d,         c * t.a + d * t.c,
            c * t.b + d * t.d,         tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

// Leaves inverse untouched and returns false when the matrix flattens the plane or is not finite.
// For a scale of 2 with tx = 10, det is 4 and the inverse has a = 0.5 and tx = -20 / 4 = -5, which
// takes 12 back to 1.
bool PlatformAffineTransform::Invert(PlatformAffineTransform& inverse) const
{
    const double det = a * d - b * c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    inverse = {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
    return true;
}

PlatformPoint PlatformAffineTransform::Apply(PlatformPoint p) const
{
    return {float(a * p.x + c * p.y + tx), float(b * p.x + d * p.y + ty)};
}

// Null stands for the window. The result is NAN in both coordinates when a transform on the way to
// the target cannot be inverted.
PlatformPoint PlatformTouch::LocationInView(const PlatformView* target) const
{
    if (target == nullptr)
        return windowLocation;
    return target->ConvertPointFromView(windowLocation, nullptr);
}

PlatformView::PlatformView(const PlatformRect& frame)
    : m_Bounds{0, 0, frame.width, frame.height}, m_Center{frame.x + frame.width / 2, frame.y + frame.height / 2}
{
    gDisplayDirty = true;
}

// Subviews are not owned: they lose their superview and live on. The windows' touches must forget
// the view, or a later move of the finger would be sent to a dead object.
PlatformView::~PlatformView()
{
    RemoveFromSuperview();
    for (PlatformView* view : m_Subviews)
        view->m_Superview = nullptr;
    for (PlatformWindow* window : gWindows)
        window->ForgetView(this);
    gAnimatedViews.erase(this);
    ForgetSwipeRecognizersOfView(this);
    delete m_Animated;
}

PlatformRect PlatformView::GetFrame() const
{
    const float w = m_Bounds.width, h = m_Bounds.height;
    if (m_Transform.IsIdentity())
        return {m_Center.x - w / 2, m_Center.y - h / 2, w, h};
    // Under a transform the frame is the box around the four moved corners, taken relative to the
    // centre. A 100 by 40 view centred at (50, 50) and turned by 90 degrees has the frame {30, 0,
    // 40, 100}.
    const PlatformPoint corners[4] = {m_Transform.Apply({-w / 2, -h / 2}), m_Transform.Apply({w / 2, -h / 2}),
                                      m_Transform.Apply({-w / 2, h / 2}), m_Transform.Apply({w / 2, h / 2})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const PlatformPoint& p : corners)
    {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return {m_Center.x + minX, m_Center.y + minY, maxX - minX, maxY - minY};
}

// Keeps the bounds' origin, so a scrolled view stays scrolled. In an animation block the centre
// moves gradually, while the size is set at once because bounds have no track.
void PlatformView::SetFrame(const PlatformRect& frame)
{
    SetCenter({frame.x + frame.width / 2, frame.y + frame.height / 2});
    SetBounds({m_Bounds.x, m_Bounds.y, frame.width, frame.height});
}

void PlatformView::SetBounds(const PlatformRect& bounds)
{
    const PlatformSize old = {m_Bounds.width, m_Bounds.height};
    m_Bounds = bounds;
    // A change of origin alone moves the content and needs no new layout.
    if (old.width != bounds.width || old.height != bounds.height)
    {
        // The autoresizing masks act first, so a LayoutSubviews override sees their result and has
        // the last word.
        ResizeSubviews(old);
        LayoutSubviews();
    }
    SetNeedsDisplay();
}

void PlatformView::SetCenter(const PlatformPoint& center)
{
    const double from[2] = {m_Center.x, m_Center.y}, to[2] = {center.x, center.y};
    Animating(kCenter, from, to);
    m_Center = center;
    SetNeedsDisplay();
}

void PlatformView::SetTransform(const PlatformAffineTransform& t)
{
    const PlatformAffineTransform& o = m_Transform;
    const double from[6] = {o.a, o.b, o.c, o.d, o.tx, o.ty}, to[6] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
    Animating(kTransform, from, to);
    m_Transform = t;
    SetNeedsDisplay();
}

void PlatformView::SetAlpha(float alpha)
{
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    const double from[1] = {m_Alpha}, to[1] = {alpha};
    Animating(kAlpha, from, to);
    m_Alpha = alpha;
    SetNeedsDisplay();
}

void PlatformView::SetHidden(bool hidden)
{
    m_Hidden = hidden;
    SetNeedsDisplay();
}

void PlatformView::SetBackgroundColor(const PlatformColor& color)
{
    const PlatformColor& o = m_BackgroundColor;
    const double from[4] = {o.r, o.g, o.b, o.a}, to[4] = {color.r, color.g, color.b, color.a};
    Animating(kBackground, from, to);
    m_BackgroundColor = color;
    SetNeedsDisplay();
}

// Searches depth first, the view itself before its subviews and these from back to front; among
// equal tags the first met wins.
PlatformView* PlatformView::ViewWithTag(int tag)
{
    if (m_Tag == tag)
        return this;
    for (PlatformView* view : m_Subviews)
        if (PlatformView* found = view->ViewWithTag(tag))
            return found;
    return nullptr;
}

void PlatformView::AddSubview(PlatformView& view)
{
    // Keeps a view in a single list of subviews. Adding a present subview again moves it to the
    // end, which is the front.
    view.RemoveFromSuperview();
    m_Subviews.push_back(&view);
    view.m_Superview = this;
    SetNeedsDisplay();
}

void PlatformView::RemoveFromSuperview()
{
    if (m_Superview == nullptr)
        return;
    std::vector<PlatformView*>& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
    gDisplayDirty = true;
}

void PlatformView::BringSubviewToFront(PlatformView& view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), &view);
    if (it == m_Subviews.end())
        return;
    m_Subviews.erase(it);
    m_Subviews.push_back(&view);
    SetNeedsDisplay();
}

void PlatformView::SendSubviewToBack(PlatformView& view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), &view);
    if (it == m_Subviews.end())
        return;
    m_Subviews.erase(it);
    m_Subviews.insert(m_Subviews.begin(), &view);
    SetNeedsDisplay();
}

void PlatformView::SetNeedsDisplay()
{
    gDisplayDirty = true;
}

void PlatformView::SizeToFit()
{
    const PlatformSize size = SizeThatFits({m_Bounds.width, m_Bounds.height});
    const PlatformRect frame = GetFrame();
    // Holds the frame's top left corner where it is, so the centre moves with the new size.
    SetFrame({frame.x, frame.y, size.width, size.height});
}

void PlatformView::ResizeSubviews(PlatformSize old)
{
    const float dw = m_Bounds.width - old.width, dh = m_Bounds.height - old.height;
    for (PlatformView* view : m_Subviews)
    {
        const int mask = view->m_AutoresizingMask;
        if (mask == 0)
            continue;
        PlatformRect frame = view->GetFrame();
        // The change is shared among the flexible parts in proportion to their sizes.
        auto share = [](float delta, bool flexLow, bool flexSize, bool flexHigh, float low, float size, float high,
                        float& pos, float& extent) {
            // Take a superview growing from 100 to 140 with a subview at x = 20, 60 wide, whose
            // width and right margin flex. The parts are 0, 60 and 20, so the width gains 40 * 60
            // / 80 = 30 and becomes 90, and the right margin gets the other 10.
            const float parts[3] = {flexLow ? low : 0, flexSize ? size : 0, flexHigh ? high : 0};
            // With nothing flexible on this axis, position and size stay as they are and the far
            // margin takes the whole change.
            const int count = int(flexLow) + int(flexSize) + int(flexHigh);
            if (count == 0)
                return;
            const float total = parts[0] + parts[1] + parts[2];
            auto portion = [&](int i, bool flexible) {
                if (!flexible)
                    return 0.0f;
                // When the flexible parts are all zero in size there is no proportion to follow,
                // and they share the change evenly.
                return total > 0 ? delta * parts[i] / total : delta / count;
            };
            // The share of the high margin is not stored: it is what remains beyond the new
            // position and extent.
            pos += portion(0, flexLow);
            extent += portion(1, flexSize);
        };
        share(dw, mask & kFlexibleLeftMargin, mask & kFlexibleWidth, mask & kFlexibleRightMargin, frame.x,
              frame.width, old.width - frame.x - frame.width, frame.x, frame.width);
        share(dh, mask & kFlexibleTopMargin, mask & kFlexibleHeight, mask & kFlexibleBottomMargin, frame.y,
              frame.height, old.height - frame.y - frame.height, frame.y, frame.height);
        // Goes through SetBounds, so a subview whose size changed resizes its own subviews in
        // turn.
        view->SetFrame(frame);
    }
}

namespace
{
// A point in the superview's coordinates into the view's bounds coordinates.
bool FromSuperview(const PlatformView& view, PlatformPoint p, PlatformPoint& out)
{
    PlatformAffineTransform inverse;
    if (!view.GetTransform().Invert(inverse))
        return false;
    // Works on the model centre and transform, so a moving view takes touches at its destination
    // and not where it is drawn at the moment.
    const PlatformRect& b = view.GetBounds();
    const PlatformPoint local = inverse.Apply({p.x - view.GetCenter().x, p.y - view.GetCenter().y});
    // Measured from the bounds' middle and then shifted by their origin. With centre (50, 50) and
    // bounds {0, 100, 100, 100}, the point (10, 20) becomes (10, 120). As p is a copy, out may be
    // the caller's own point.
    out = {local.x + b.width / 2 + b.x, local.y + b.height / 2 + b.y};
    return true;
}

// The steps of FromSuperview undone in reverse order; the two must stay each other's inverse.
PlatformPoint ToSuperview(const PlatformView& view, PlatformPoint p)
{
    const PlatformRect& b = view.GetBounds();
    const PlatformPoint moved = view.GetTransform().Apply({p.x - b.x - b.width / 2, p.y - b.y - b.height / 2});
    return {moved.x + view.GetCenter().x, moved.y + view.GetCenter().y};
}
} // namespace

PlatformPoint PlatformView::ConvertPointToView(PlatformPoint point, const PlatformView* view) const
{
    // Stops below the root, whose own centre and transform are not applied. The result is thus in
    // the root's bounds coordinates, which are the window's points for a view inside a window.
    for (const PlatformView* v = this; v != nullptr && v->m_Superview != nullptr; v = v->m_Superview)
        point = ToSuperview(*v, point);
    if (view == nullptr)
        return point;
    return view->ConvertPointFromView(point, nullptr);
}

PlatformPoint PlatformView::ConvertPointFromView(PlatformPoint point, const PlatformView* view) const
{
    if (view != nullptr)
        point = view->ConvertPointToView(point, nullptr);
    // Gathered from the view upwards but walked from the top down, since each step needs the point
    // in the coordinates of that view's superview.
    std::vector<const PlatformView*> chain;
    for (const PlatformView* v = this; v != nullptr && v->m_Superview != nullptr; v = v->m_Superview)
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!FromSuperview(**it, point, point))
            return {NAN, NAN};
    return point;
}

bool PlatformView::PointInside(PlatformPoint point) const
{
    return m_Bounds.Contains(point);
}

PlatformView* PlatformView::HitTest(PlatformPoint point)
{
    // A refusal here takes the whole subtree out. Subviews that reach beyond these bounds get no
    // touch there, even though they may be drawn. The alpha is the model's, so a view fading to 0
    // stops taking touches as soon as the fade is set up.
    if (m_Hidden || !m_UserInteractionEnabled || m_Alpha < 0.01f || !PointInside(point))
        return nullptr;
    // The last subview is drawn on top, so it is asked first.
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        PlatformPoint local;
        // A view whose transform cannot be inverted takes no touch.
        if (!FromSuperview(**it, point, local))
            continue;
        if (PlatformView* hit = (*it)->HitTest(local))
            return hit;
    }
    return this;
}

void PlatformView::TouchesBegan(const std::vector<PlatformTouch*>& touches)
{
    PassTouchesBeganToNextResponder(touches);
}

void PlatformView::TouchesMoved(const std::vector<PlatformTouch*>& touches)
{
    // A view controller stands in for the superview: when the view has one, the touch goes there
    // and this view does not pass it further up.
    if (m_ViewController != nullptr)
        m_ViewController->TouchesMoved(touches);
    else if (m_Superview != nullptr)
        m_Superview->TouchesMoved(touches);
}

void PlatformView::TouchesEnded(const std::vector<PlatformTouch*>& touches)
{
    PassTouchesEndedToNextResponder(touches);
}

void PlatformView::TouchesCancelled(const std::vector<PlatformTouch*>& touches)
{
    if (m_ViewController != nullptr)
        m_ViewController->TouchesCancelled(touches);
    else if (m_Superview != nullptr)
        m_Superview->TouchesCancelled(touches);
}

void PlatformView::PassTouchesBeganToNextResponder(const std::vector<PlatformTouch*>& touches)
{
    if (m_ViewController != nullptr)
        m_ViewController->TouchesBegan(touches);
    else if (m_Superview != nullptr)
        m_Superview->TouchesBegan(touches);
}

void PlatformView::PassTouchesEndedToNextResponder(const std::vector<PlatformTouch*>& touches)
{
    if (m_ViewController != nullptr)
        m_ViewController->TouchesEnded(touches);
    else if (m_Superview != nullptr)
        m_Superview->TouchesEnded(touches);
}

// Animations

void PlatformView::BeginAnimations(const std::string& name, void* context)
{
    AnimationBlock block;
    block.name = name;
    block.context = context;
    // Given at the start, because tracks set up before the commit already carry it.
    block.id = gNextAnimationId++;
    gBlocks.push_back(std::move(block));
}

// Tracks copy the duration and delay at each property change, while the commit times the stop
// report from the final settings. Both are therefore to be set before the first change in the
// block. Without an open block the call does nothing.
void PlatformView::SetAnimationDuration(double seconds)
{
    if (!gBlocks.empty())
        gBlocks.back().duration = std::max(0.0, seconds);
}

void PlatformView::SetAnimationDelay(double seconds)
{
    if (!gBlocks.empty())
        gBlocks.back().delay = std::max(0.0, seconds);
}

void PlatformView::SetAnimationBeginsFromCurrentState(bool fromCurrent)
{
    if (!gBlocks.empty())
        gBlocks.back().fromCurrent = fromCurrent;
}

void PlatformView::SetAnimationDelegate(const void* owner, AnimationDidStop didStop)
{
    if (gBlocks.empty())
        return;
    gBlocks.back().owner = owner;
    gBlocks.back().didStop = std::move(didStop);
}

void PlatformView::CommitAnimations()
{
    if (gBlocks.empty())
        return;
    // Popped first, so after a nested commit the enclosing block is the current one again.
    AnimationBlock block = std::move(gBlocks.back());
    gBlocks.pop_back();
    RunningAnimation running;
    running.name = block.name;
    running.context = block.context;
    running.didStop = std::move(block.didStop);
    // Entered before the report is scheduled, since FinishAnimation does nothing for an id it
    // cannot find here.
    gRunning[block.id] = std::move(running);
    const int id = block.id;
    const void* owner = block.owner != nullptr ? block.owner : &gAnimationOwner;
    // Rounded part by part, as the tracks' start and duration are.
    const int64_t end = NowTicks() + ClockTicksFromSeconds(block.delay) + ClockTicksFromSeconds(block.duration);
    PerformAtClockTicks(owner, end, [id] { FinishAnimation(id); });
    gDisplayDirty = true;
}

// Stops the reports to the owner, not the movement: tracks follow the clock and run to their end.
void PlatformView::CancelAnimationCallbacks(const void* owner)
{
    CancelPerforms(owner);
}

bool PlatformView::IsInsideAnimationBlock()
{
    return !gBlocks.empty();
}

// Both pointers must lead to as many doubles as kValueCount gives for the property. Returns false,
// with nothing recorded, when no block is open.
bool PlatformView::Animating(int property, const void* fromValues, const void* toValues)
{
    if (gBlocks.empty())
        return false;
    const double* from = static_cast<const double*>(fromValues);
    const double* to = static_cast<const double*>(toValues);
    const AnimationBlock& block = gBlocks.back();
    if (m_Animated == nullptr)
        m_Animated = new Animated;
    Animated::Track& track = m_Animated->tracks[property];
    double start[6];
    // Read before the track is overwritten below. If alpha is on its way from 0 to 1 and shows
    // 0.5, a block that begins from the current state starts at 0.5; otherwise the start is the
    // model value, already 1.
    const bool showing = block.fromCurrent && m_Animated->Current(property, start);
    // A second change within the same block retargets its own track and does not count as an
    // interruption. A track whose time is up had finished, so its animation is not marked either.
    if (track.active && track.animationId != block.id)
    {
        auto running = gRunning.find(track.animationId);
        if (running != gRunning.end() && NowTicks() < track.start + track.duration)
            running->second.superseded = true;
    }
    track.active = true;
    track.animationId = block.id;
    track.start = NowTicks() + ClockTicksFromSeconds(block.delay);
    track.duration = ClockTicksFromSeconds(block.duration);
    for (int i = 0; i < kValueCount[property]; ++i)
    {
        track.from[i] = showing ? start[i] : from[i];
        track.to[i] = to[i];
    }
    gAnimatedViews.insert(this);
    return true;
}

float PlatformView::GetPresentationAlpha() const
{
    double v[1];
    return m_Animated != nullptr && m_Animated->Current(kAlpha, v) ? float(v[0]) : m_Alpha;
}

PlatformAffineTransform PlatformView::GetPresentationTransform() const
{
    double v[6];
    if (m_Animated != nullptr && m_Animated->Current(kTransform, v))
        return {v[0], v[1], v[2], v[3], v[4], v[5]};
    return m_Transform;
}

PlatformPoint PlatformView::GetPresentationCenter() const
{
    double v[2];
    if (m_Animated != nullptr && m_Animated->Current(kCenter, v))
        return {float(v[0]), float(v[1])};
    return m_Center;
}

PlatformColor PlatformView::GetPresentationBackgroundColor() const
{
    double v[4];
    if (m_Animated != nullptr && m_Animated->Current(kBackground, v))
        return {float(v[0]), float(v[1]), float(v[2]), float(v[3])};
    return m_BackgroundColor;
}

// Drawing

void RenderSubtree(cairo_t* context, PlatformView& view)
{
    // Expects the context to be in the view's bounds coordinates already. The order is background,
    // own drawing, then subviews from back to front, and no clip to the bounds is set here.
    const PlatformRect& bounds = view.GetBounds();
    const PlatformColor background = view.GetPresentationBackgroundColor();
    if (background.a > 0)
    {
        cairo_save(context);
        cairo_set_source_rgba(context, background.r, background.g, background.b, background.a);
        cairo_rectangle(context, bounds.x, bounds.y, bounds.width, bounds.height);
        cairo_fill(context);
        cairo_restore(context);
    }
    // The save and restore undo whatever DrawRect does to the context before the subviews are
    // drawn, and the inner scope ends the current context ahead of the restore.
    cairo_save(context);
    {
        ScopedGraphicsContext current(context);
        view.DrawRect(context, bounds);
    }
    cairo_restore(context);
    // A copy: drawing may not change the tree, but a view may be removed by a callback it runs.
    const std::vector<PlatformView*> subviews = view.GetSubviews();
    for (PlatformView* subview : subviews)
        RenderView(context, *subview);
}

void RenderView(cairo_t* context, PlatformView& view)
{
    const float alpha = view.GetPresentationAlpha();
    if (view.IsHidden() || alpha <= 0.0f)
        return;
    cairo_save(context);
    const PlatformPoint center = view.GetPresentationCenter();
    const PlatformAffineTransform t = view.GetPresentationTransform();
    const PlatformRect& bounds = view.GetBounds();
    // cairo applies the step added last to a point first, so these lines read backwards: the
    // bounds' middle goes to the origin, then the transform, then the centre. This matches
    // ToSuperview, but with presentation values.
    cairo_translate(context, center.x, center.y);
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(context, &matrix);
    cairo_translate(context, -bounds.width / 2 - bounds.x, -bounds.height / 2 - bounds.y);
    // The subtree is drawn into a group and blended once. Fading each view separately would let
    // covered parts show through where views overlap.
    if (alpha < 1.0f)
        cairo_push_group(context);
    RenderSubtree(context, view);
    if (alpha < 1.0f)
    {
        cairo_pop_group_to_source(context);
        cairo_paint_with_alpha(context, alpha);
    }
    cairo_restore(context);
}

bool IsViewDisplayDirty()
{
    if (gDisplayDirty)
        return true;
    // A running track changes what is shown without any setter being called, so it needs drawing
    // even with the flag down.
    for (PlatformView* view : gAnimatedViews)
        if (view->m_Animated != nullptr && view->m_Animated->AnyActive())
            return true;
    return false;
}

void ClearViewDisplayDirty()
{
    gDisplayDirty = false;
}

namespace
{
void Describe(const PlatformView& view, int depth, std::string& out)
{
    char line[400];
    const PlatformRect f = view.GetFrame();
    // An empty string padded to twice the depth makes the indent, four spaces at depth 2.
    std::snprintf(line, sizeof line, "%*s%s frame=%s", depth * 2, "", view.GetClassName(),
                  PlatformStringFromRect(f).c_str());
    out += line;
    if (view.GetTag() != 0)
        out += " tag=" + std::to_string(view.GetTag());
    if (view.GetAlpha() != 1.0f)
    {
        std::snprintf(line, sizeof line, " alpha=%.2f", view.GetAlpha());
        out += line;
    }
    if (view.IsHidden())
        out += " hidden";
    // Adding 0.0 below turns a negative zero into plain zero, so equal transforms do not print
    // with different signs.
    const PlatformAffineTransform& t = view.GetTransform();
    if (!t.IsIdentity())
    {
        // The translation to single precision's nine digits, so that a run can compare it exactly.
        std::snprintf(line, sizeof line, " transform=[%.3f %.3f %.3f %.3f %.9g %.9g]", t.a + 0.0, t.b + 0.0,
                      t.c + 0.0, t.d + 0.0, t.tx + 0.0, t.ty + 0.0);
        out += line;
    }
    // An animation under way: the transform drawn now.
    const PlatformAffineTransform shown = view.GetPresentationTransform();
    if (!(shown == t))
    {
        std::snprintf(line, sizeof line, " presented=[%.3f %.3f %.3f %.3f %.9g %.9g]", shown.a + 0.0, shown.b + 0.0,
                      shown.c + 0.0, shown.d + 0.0, shown.tx + 0.0, shown.ty + 0.0);
        out += line;
    }
    const std::string detail = view.GetDescriptionDetail();
    if (!detail.empty())
        out += " " + detail;
    out += "\n";
    for (const PlatformView* subview : view.GetSubviews())
        Describe(*subview, depth + 1, out);
}
} // namespace

std::string DescribeViewTree(const PlatformView& root)
{
    std::string out;
    Describe(root, 0, out);
    return out;
}

// The window

PlatformWindow::PlatformWindow(const PlatformRect& frame) : PlatformView(frame)
{
    gWindows.push_back(this);
}

PlatformWindow::~PlatformWindow()
{
    // Leaves the list before the base destructor runs, which walks gWindows and would otherwise
    // call ForgetView on this half-destroyed window.
    gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), this), gWindows.end());
}

void PlatformWindow::ForgetView(PlatformView* view)
{
    // The entry stays with a null view, so the finger's later events are still claimed but reach
    // no view.
    for (auto& [finger, touch] : m_Touches)
        if (touch.view == view)
            touch.view = nullptr;
}

bool PlatformWindow::SendTouchBegan(int fingerId, PlatformPoint location)
{
    // A finger has one entry at most. A leftover from a touch whose end did not arrive is dropped
    // without telling its view.
    m_Touches.erase(std::remove_if(m_Touches.begin(), m_Touches.end(),
                                   [&](const auto& entry) { return entry.first == fingerId; }),
                    m_Touches.end());
    PlatformView* hit = HitTest(location);
    if (hit == nullptr)
        return false;
    PlatformTouch touch;
    touch.windowLocation = location;
    touch.beganWindowLocation = location;
    touch.view = hit;
    m_Touches.emplace_back(fingerId, touch);
    PlatformTouch* sent = &m_Touches.back().second;
    // The touch counts as taken when a view other than the window itself was hit. A touch on the
    // bare window is still tracked but reported as not taken.
    const bool taken = hit != this;
    hit->TouchesBegan({sent});
    return taken;
}

bool PlatformWindow::SendTouchMoved(int fingerId, PlatformPoint location)
{
    auto it = std::find_if(m_Touches.begin(), m_Touches.end(),
                           [&](const auto& entry) { return entry.first == fingerId; });
    if (it == m_Touches.end())
        return false;
    PlatformTouch& touch = it->second;
    touch.windowLocation = location;
    if (touch.view != nullptr)
    {
        // A copy: the view may end touches (and so change the list) as it hears this one.
        PlatformTouch sent = touch;
        sent.view->TouchesMoved({&sent});
    }
    return true;
}

bool PlatformWindow::SendTouchEnded(int fingerId, PlatformPoint location)
{
    auto it = std::find_if(m_Touches.begin(), m_Touches.end(),
                           [&](const auto& entry) { return entry.first == fingerId; });
    if (it == m_Touches.end())
        return false;
    // Copied and removed before any view hears of it, so handlers may begin or end other touches
    // without disturbing this one.
    PlatformTouch touch = it->second;
    m_Touches.erase(it);
    touch.windowLocation = location;
    if (touch.view == nullptr)
        return true; // its view went away: the touch stays the kit's
    const bool taken = touch.view != this;
    // A swipe's action has run by the time this returns true. Sending cancelled instead of ended
    // keeps a button under the finger from firing as well, as its actions hang on TouchesEnded.
    if (RecognizeSwipe(touch.view, touch.beganWindowLocation, location))
        touch.view->TouchesCancelled({&touch});
    else
        touch.view->TouchesEnded({&touch});
    return taken;
}

PlatformWindow& GetApplicationWindow()
{
    // Made at the first call with the size known by then; later sizes arrive through SetFrame.
    static PlatformWindow window(PlatformRect{0, 0, gWindowSize.width, gWindowSize.height});
    gApplicationWindowMade = true;
    return window;
}

void SetApplicationWindowSize(float width, float height)
{
    gWindowSize = {width, height};
    // The screen may be chosen after something already asked for the window.
    if (gApplicationWindowMade)
        GetApplicationWindow().SetFrame(PlatformRect{0, 0, width, height});
}

void SetStatusBarHidden(bool hidden)
{
    gStatusBarHidden = hidden;
}

bool IsStatusBarHidden()
{
    return gStatusBarHidden;
}

void SetStatusBarOrientation(int orientation)
{
    gStatusBarOrientation = orientation;
}

int GetStatusBarOrientation()
{
    return gStatusBarOrientation;
}

void PlatformButton::AddTarget(int controlEvents, std::function<void()> action)
{
    // controlEvents is a mask of bits. Entries are kept in the order added, and the same action
    // may be added more than once.
    m_Actions.emplace_back(controlEvents, std::move(action));
}

void PlatformButton::SendActionsForControlEvents(int controlEvents)
{
    // A copy: an action may change the button's targets.
    const std::vector<std::pair<int, std::function<void()>>> actions = m_Actions;
    // An entry runs once per call, even if several of its bits match.
    for (const auto& [events, action] : actions)
        if ((events & controlEvents) != 0)
            action();
}

void PlatformButton::TouchesEnded(const std::vector<PlatformTouch*>& touches)
{
    // The end point is converted to the button's own coordinates, so scrolled or turned superviews
    // are accounted for. One touch ending inside is enough and fires the actions once; touches
    // ending outside do nothing and are not passed on.
    for (const PlatformTouch* touch : touches)
        if (PointInside(touch->LocationInView(this)))
        {
            SendActionsForControlEvents(kTouchUpInside);
            return;
        }
}

// The built-in view takes the window's frame, which makes the window if it does not exist yet.
PlatformViewController::PlatformViewController() : m_View(GetApplicationWindow().GetFrame()) {}

PlatformViewController::~PlatformViewController()
{
    // Both links are cut from either side, so neither the presenter nor the presented controller
    // keeps a pointer to this one.
    if (m_Presenter != nullptr)
        m_Presenter->DismissPresentedViewController();
    DismissPresentedViewController();
}

PlatformView& PlatformViewController::GetView()
{
    if (!m_ViewLoaded)
    {
        // Set before LoadView, so that LoadView and ViewDidLoad may call GetView themselves
        // without loading again.
        m_ViewLoaded = true;
        LoadView();
        (m_LoadedView ? *m_LoadedView : m_View).SetViewController(this);
        ViewDidLoad();
    }
    return m_LoadedView ? *m_LoadedView : m_View;
}

void PlatformViewController::SetView(PlatformView* view)
{
    // Takes ownership of the view and lets go of the one held before. Null brings GetView back to
    // the built-in view.
    m_LoadedView.reset(view);
    if (view != nullptr)
        view->SetViewController(this);
}

void PlatformViewController::PresentViewController(PlatformViewController& controller)
{
    // One controller is presented at a time; the earlier one must lose its link back before
    // m_Presented is overwritten. Only the links change here, no view is added to the tree.
    DismissPresentedViewController();
    m_Presented = &controller;
    controller.m_Presenter = this;
}

void PlatformViewController::DismissPresentedViewController()
{
    if (m_Presented == nullptr)
        return;
    m_Presented->m_Presenter = nullptr;
    m_Presented = nullptr;
}
