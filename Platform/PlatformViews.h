#pragma once
// The platform's views: a view hierarchy with frames, bounds, centres, affine
// transforms, alpha, hidden flags, background colours, autoresizing and tags;
// the application's one window; buttons with their target actions; view
// controllers that present others; touches routed by hit testing through the
// transforms; named animations on the platform clock; the status bar and the
// application's icon badge.
//
// Views do not own each other: whoever makes a view destroys it, which takes
// it out of the hierarchy. A view draws into a Cairo context (DrawRect) in its
// own bounds coordinates; RenderView draws a tree with saved state per view.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "Platform/IconBadge.h"

typedef struct _cairo cairo_t;

struct PlatformPoint
{
    float x = 0, y = 0;
    bool operator==(const PlatformPoint&) const = default;
};

struct PlatformSize
{
    float width = 0, height = 0;
    bool operator==(const PlatformSize&) const = default;
};

struct PlatformRect
{
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PlatformRect&) const = default;
    bool Contains(PlatformPoint p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

// The platform's rectangle text form: "{{x, y}, {w, h}}".
std::string PlatformStringFromRect(const PlatformRect& rect);

// Maps (x, y) to (a x + c y + tx, b x + d y + ty).
struct PlatformAffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    bool operator==(const PlatformAffineTransform&) const = default;

    static PlatformAffineTransform MakeScale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static PlatformAffineTransform MakeTranslation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static PlatformAffineTransform MakeRotation(double angle);
    bool IsIdentity() const { return *this == PlatformAffineTransform(); }
    // This transform followed by the other.
    PlatformAffineTransform Concat(const PlatformAffineTransform& then) const;
    PlatformAffineTransform Scaled(double sx, double sy) const { return MakeScale(sx, sy).Concat(*this); }
    PlatformAffineTransform Translated(double x, double y) const { return MakeTranslation(x, y).Concat(*this); }
    // False (and the transform unchanged) when it cannot be inverted.
    bool Invert(PlatformAffineTransform& inverse) const;
    PlatformPoint Apply(PlatformPoint p) const;
};

struct PlatformColor
{
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const PlatformColor&) const = default;
};

struct PlatformGestureRecognizer
{
    enum Kind
    {
        kTap,
        kPinch,
        kPan,
        kSwipe,
    };
    Kind kind = kTap;
    bool enabled = true;
};

class PlatformView;

struct PlatformTouch
{
    std::vector<PlatformGestureRecognizer*> gestureRecognizers;
    // Where the finger is, in the window's points, and the view it was hit-tested to.
    PlatformPoint windowLocation;
    // Where it went down, in the window's points.
    PlatformPoint beganWindowLocation;
    PlatformView* view = nullptr;
    int tapCount = 1;

    // The location in the view's bounds coordinates (null: the window's).
    PlatformPoint LocationInView(const PlatformView* view) const;
};

class PlatformViewController;

class PlatformView
{
public:
    enum Autoresizing
    {
        kFlexibleLeftMargin = 1,
        kFlexibleWidth = 2,
        kFlexibleRightMargin = 4,
        kFlexibleTopMargin = 8,
        kFlexibleHeight = 16,
        kFlexibleBottomMargin = 32,
    };

    explicit PlatformView(const PlatformRect& frame = PlatformRect());
    virtual ~PlatformView();
    PlatformView(const PlatformView&) = delete;
    PlatformView& operator=(const PlatformView&) = delete;

    // The frame is the bounds placed by the transform about the centre, in the
    // superview's coordinates; with a transform it is the enclosing rectangle.
    PlatformRect GetFrame() const;
    void SetFrame(const PlatformRect& frame);
    const PlatformRect& GetBounds() const { return m_Bounds; }
    void SetBounds(const PlatformRect& bounds);
    const PlatformPoint& GetCenter() const { return m_Center; }
    void SetCenter(const PlatformPoint& center);
    const PlatformAffineTransform& GetTransform() const { return m_Transform; }
    void SetTransform(const PlatformAffineTransform& transform);
    float GetAlpha() const { return m_Alpha; }
    void SetAlpha(float alpha);
    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden);
    bool IsOpaque() const { return m_Opaque; }
    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    bool IsUserInteractionEnabled() const { return m_UserInteractionEnabled; }
    void SetUserInteractionEnabled(bool enabled) { m_UserInteractionEnabled = enabled; }
    const PlatformColor& GetBackgroundColor() const { return m_BackgroundColor; }
    void SetBackgroundColor(const PlatformColor& color);
    int GetAutoresizingMask() const { return m_AutoresizingMask; }
    void SetAutoresizingMask(int mask) { m_AutoresizingMask = mask; }
    int GetTag() const { return m_Tag; }
    void SetTag(int tag) { m_Tag = tag; }
    // The first view with the tag, depth-first from this one.
    PlatformView* ViewWithTag(int tag);
    // A name and details for the view tree's text form.
    virtual const char* GetClassName() const { return "View"; }
    virtual std::string GetDescriptionDetail() const { return std::string(); }

    // At the top; a view in another superview moves.
    void AddSubview(PlatformView& view);
    // Nothing when it has no superview.
    void RemoveFromSuperview();
    void BringSubviewToFront(PlatformView& view);
    void SendSubviewToBack(PlatformView& view);
    PlatformView* GetSuperview() const { return m_Superview; }
    const std::vector<PlatformView*>& GetSubviews() const { return m_Subviews; }
    PlatformViewController* GetViewController() const { return m_ViewController; }
    void SetViewController(PlatformViewController* controller) { m_ViewController = controller; }

    // Asks for a redraw: the overlay is composited again at the next chance.
    void SetNeedsDisplay();
    // Draws the view's own content in its bounds coordinates.
    virtual void DrawRect(cairo_t* context, const PlatformRect& rect) {}
    virtual PlatformSize SizeThatFits(PlatformSize size) const { return {m_Bounds.width, m_Bounds.height}; }
    void SizeToFit();

    // Points between this view's bounds coordinates and another view's (null: the window's).
    PlatformPoint ConvertPointToView(PlatformPoint point, const PlatformView* view) const;
    PlatformPoint ConvertPointFromView(PlatformPoint point, const PlatformView* view) const;
    virtual bool PointInside(PlatformPoint point) const;
    // The deepest visible, touchable view under the point (in this view's
    // bounds coordinates), the last subview first; null when none.
    virtual PlatformView* HitTest(PlatformPoint point);

    // Touches. The default passes them on to the next responder: the view's
    // controller when it is a controller's view, else the superview.
    virtual void TouchesBegan(const std::vector<PlatformTouch*>& touches);
    // The finger moved (its windowLocation is where it is now).
    virtual void TouchesMoved(const std::vector<PlatformTouch*>& touches);
    virtual void TouchesEnded(const std::vector<PlatformTouch*>& touches);
    // A touch taken by a gesture recogniser after it began here.
    virtual void TouchesCancelled(const std::vector<PlatformTouch*>& touches);
    void PassTouchesBeganToNextResponder(const std::vector<PlatformTouch*>& touches);
    void PassTouchesEndedToNextResponder(const std::vector<PlatformTouch*>& touches);

    // Named animations: the property changes between Begin and Commit are
    // animated over the duration (default 0.2 s) after the delay, on the
    // platform clock; the did-stop handler hears the name, whether the
    // animation finished (false when a later one took over its properties)
    // and the context, once the run loop reaches its end. Owner: the handler's
    // owner, whose CancelAnimationCallbacks drops its pending calls.
    typedef std::function<void(const std::string& name, bool finished, void* context)> AnimationDidStop;
    static void BeginAnimations(const std::string& name, void* context);
    static void SetAnimationDuration(double seconds);
    static void SetAnimationDelay(double seconds);
    static void SetAnimationBeginsFromCurrentState(bool fromCurrent);
    static void SetAnimationDelegate(const void* owner, AnimationDidStop didStop);
    static void CommitAnimations();
    static void CancelAnimationCallbacks(const void* owner);
    static bool IsInsideAnimationBlock();

    // What is on screen now: the animated values at the current clock time.
    float GetPresentationAlpha() const;
    PlatformAffineTransform GetPresentationTransform() const;
    PlatformPoint GetPresentationCenter() const;
    PlatformColor GetPresentationBackgroundColor() const;

    struct Animated;

protected:
    friend bool IsViewDisplayDirty();
    virtual void LayoutSubviews() {}

private:
    void ResizeSubviews(PlatformSize oldSize);
    bool Animating(int property, const void* from, const void* to);

    PlatformRect m_Bounds;
    PlatformPoint m_Center;
    PlatformAffineTransform m_Transform;
    float m_Alpha = 1.0f;
    bool m_Hidden = false;
    bool m_Opaque = true;
    bool m_UserInteractionEnabled = true;
    int m_AutoresizingMask = 0;
    int m_Tag = 0;
    PlatformColor m_BackgroundColor;
    PlatformView* m_Superview = nullptr;
    PlatformViewController* m_ViewController = nullptr;
    std::vector<PlatformView*> m_Subviews;
    Animated* m_Animated = nullptr;
};

// Draws the view and its subviews into the context, the view placed by its
// frame in the context's current coordinates (the window: at the origin).
void RenderView(cairo_t* context, PlatformView& view);
void RenderSubtree(cairo_t* context, PlatformView& view);
// True when a view asked for a redraw or an animation runs since the last clear.
bool IsViewDisplayDirty();
void ClearViewDisplayDirty();
// The view tree as text: one line a view, indented two spaces a level.
std::string DescribeViewTree(const PlatformView& root);

class PlatformWindow : public PlatformView
{
public:
    explicit PlatformWindow(const PlatformRect& frame);
    ~PlatformWindow() override;
    const char* GetClassName() const override { return "Window"; }
    void MakeKeyAndVisible() { m_KeyAndVisible = true; }
    void ResignKey() { m_KeyAndVisible = false; }
    bool IsKeyAndVisible() const { return m_KeyAndVisible; }
    PlatformViewController* GetRootViewController() const { return m_RootViewController; }
    void SetRootViewController(PlatformViewController* controller) { m_RootViewController = controller; }

    // Finger events in window points: hit-tested, and sent to the view that a
    // finger went down on. Answers whether a view other than the window took it.
    bool SendTouchBegan(int fingerId, PlatformPoint location);
    bool SendTouchEnded(int fingerId, PlatformPoint location);
    // False when the finger is not one of the window's touches.
    bool SendTouchMoved(int fingerId, PlatformPoint location);
    void CancelTouches() { m_Touches.clear(); }
    // A view going away leaves the touches it had.
    void ForgetView(PlatformView* view);

private:
    bool m_KeyAndVisible = false;
    PlatformViewController* m_RootViewController = nullptr;
    std::vector<std::pair<int, PlatformTouch>> m_Touches;
};

// The application's first window, made on first use: 320 x 480 points, or the
// size SetApplicationWindowSize last gave (the main screen's, 768 x 1024 on a
// tablet), also when the window was made before. It is also the key window.
PlatformWindow& GetApplicationWindow();
void SetApplicationWindowSize(float width, float height);

void SetStatusBarHidden(bool hidden);
bool IsStatusBarHidden();
// Interface orientations: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
void SetStatusBarOrientation(int orientation);
int GetStatusBarOrientation();

class PlatformButton : public PlatformView
{
public:
    enum
    {
        kCustom = 0,
        kRoundedRect = 1,
        kTouchUpInside = 64,
    };

    PlatformButton(int buttonType, const PlatformRect& frame) : PlatformView(frame), m_Type(buttonType) {}
    const char* GetClassName() const override { return "Button"; }
    int GetButtonType() const { return m_Type; }
    void SetTitle(const std::string& title) { m_Title = title; }
    const std::string& GetTitle() const { return m_Title; }
    void AddTarget(int controlEvents, std::function<void()> action);
    // As a finger lifted inside the button does for kTouchUpInside.
    void SendActionsForControlEvents(int controlEvents);
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override {}
    void TouchesEnded(const std::vector<PlatformTouch*>& touches) override;

private:
    int m_Type;
    std::string m_Title;
    std::vector<std::pair<int, std::function<void()>>> m_Actions;
};

class PlatformViewController
{
public:
    PlatformViewController();
    virtual ~PlatformViewController();
    PlatformViewController(const PlatformViewController&) = delete;
    PlatformViewController& operator=(const PlatformViewController&) = delete;

    // Loads the view on first use (LoadView), then ViewDidLoad.
    PlatformView& GetView();
    bool IsViewLoaded() const { return m_ViewLoaded; }
    // Interface orientations: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
    virtual bool ShouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }
    virtual void TouchesBegan(const std::vector<PlatformTouch*>& touches) {}
    virtual void TouchesMoved(const std::vector<PlatformTouch*>& touches) {}
    virtual void TouchesEnded(const std::vector<PlatformTouch*>& touches) {}
    virtual void TouchesCancelled(const std::vector<PlatformTouch*>& touches) {}

    // Modal presentation: the presented controller's view covers the window
    // above everything while it is presented.
    void PresentViewController(PlatformViewController& controller);
    void DismissPresentedViewController();
    PlatformViewController* GetPresentedViewController() const { return m_Presented; }

protected:
    // Makes the view; the default keeps the plain view of the window's size.
    virtual void LoadView() {}
    virtual void ViewDidLoad() {}
    // The view the controller owns from now on, in place of the plain one.
    void SetView(PlatformView* view);

private:
    PlatformView m_View;
    std::unique_ptr<PlatformView> m_LoadedView;
    bool m_ViewLoaded = false;
    PlatformViewController* m_Presented = nullptr;
    PlatformViewController* m_Presenter = nullptr;
};
