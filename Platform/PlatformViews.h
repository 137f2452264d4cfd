#pragma once
// The platform's views, as far as the engine's overlays use them: a view
// hierarchy with frames and background colours, the application's one window,
// buttons with their target actions, view controllers that present others,
// touches with their gesture recognizers, and the status bar. Views do not own
// each other: whoever makes a view destroys it, which takes it out of the
// hierarchy. Nothing is drawn. Main thread only.
#include <functional>
#include <string>
#include <vector>

struct PlatformRect
{
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PlatformRect&) const = default;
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
    };
    Kind kind = kTap;
    bool enabled = true;
};

struct PlatformTouch
{
    std::vector<PlatformGestureRecognizer*> gestureRecognizers;
};

class PlatformView
{
public:
    explicit PlatformView(const PlatformRect& frame = PlatformRect());
    virtual ~PlatformView();
    PlatformView(const PlatformView&) = delete;
    PlatformView& operator=(const PlatformView&) = delete;

    const PlatformRect& GetFrame() const { return m_Frame; }
    void SetFrame(const PlatformRect& frame) { m_Frame = frame; }
    const PlatformColor& GetBackgroundColor() const { return m_BackgroundColor; }
    void SetBackgroundColor(const PlatformColor& color) { m_BackgroundColor = color; }

    // At the top; a view in another superview moves.
    void AddSubview(PlatformView& view);
    // Nothing when it has no superview.
    void RemoveFromSuperview();
    PlatformView* GetSuperview() const { return m_Superview; }
    const std::vector<PlatformView*>& GetSubviews() const { return m_Subviews; }

    virtual void TouchesBegan(const std::vector<PlatformTouch*>& touches) {}
    virtual void TouchesEnded(const std::vector<PlatformTouch*>& touches) {}

private:
    PlatformRect m_Frame;
    PlatformColor m_BackgroundColor;
    PlatformView* m_Superview = nullptr;
    std::vector<PlatformView*> m_Subviews;
};

class PlatformViewController;

class PlatformWindow : public PlatformView
{
public:
    explicit PlatformWindow(const PlatformRect& frame) : PlatformView(frame) {}
    void MakeKeyAndVisible() { m_KeyAndVisible = true; }
    void ResignKey() { m_KeyAndVisible = false; }
    bool IsKeyAndVisible() const { return m_KeyAndVisible; }
    PlatformViewController* GetRootViewController() const { return m_RootViewController; }
    void SetRootViewController(PlatformViewController* controller) { m_RootViewController = controller; }

private:
    bool m_KeyAndVisible = false;
    PlatformViewController* m_RootViewController = nullptr;
};

// The application's first window (320 x 480 points), made on first use. It is
// also the key window.
PlatformWindow& GetApplicationWindow();

void SetStatusBarHidden(bool hidden);
bool IsStatusBarHidden();

class PlatformButton : public PlatformView
{
public:
    enum
    {
        kRoundedRect = 1,
        kTouchUpInside = 64,
    };

    PlatformButton(int buttonType, const PlatformRect& frame) : PlatformView(frame), m_Type(buttonType) {}
    int GetButtonType() const { return m_Type; }
    void SetTitle(const std::string& title) { m_Title = title; }
    const std::string& GetTitle() const { return m_Title; }
    void AddTarget(int controlEvents, std::function<void()> action);
    // As a finger lifted inside the button does for kTouchUpInside.
    void SendActionsForControlEvents(int controlEvents);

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

    PlatformView& GetView() { return m_View; }
    // Interface orientations: 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
    virtual bool ShouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }
    virtual void TouchesBegan(const std::vector<PlatformTouch*>& touches) {}

    void PresentViewController(PlatformViewController& controller);
    void DismissPresentedViewController();
    PlatformViewController* GetPresentedViewController() const { return m_Presented; }

private:
    PlatformView m_View;
    PlatformViewController* m_Presented = nullptr;
    PlatformViewController* m_Presenter = nullptr;
};
