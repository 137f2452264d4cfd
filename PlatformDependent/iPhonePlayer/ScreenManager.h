#pragma once
// The screen: its size in pixels, full-screen flag, orientations and cursor
// state, with a queue of resolution and full-screen requests applied once a
// frame by Update. The base class answers the defaults of a screen that
// cannot change; the platform's subclass applies resolutions and orientations.
// One instance exists for the process (GetScreenManager); the engine's
// initialisation makes it as the device's ScreenManagerIPhone.
//
// Orientations: 1 portrait, 2 portrait upside down, 3 landscape left,
// 4 landscape right, 5 auto-rotation (requested only), 0 none. The allowed
// mask has bits 1, 2, 4 and 8 in the same order.
#include <vector>

struct Resolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    bool operator==(const Resolution&) const = default;
};

enum ScreenOrientation
{
    kOrientationUnknown = 0,
    kPortrait = 1,
    kPortraitUpsideDown = 2,
    kLandscapeLeft = 3,
    kLandscapeRight = 4,
    kAutoRotation = 5,
};

class ScreenManager
{
public:
    ScreenManager() = default;
    virtual ~ScreenManager() = default;
    ScreenManager(const ScreenManager&) = delete;
    ScreenManager& operator=(const ScreenManager&) = delete;

    // Once a frame: applies a pending resolution request (both sides given)
    // through SetResolution, then a pending full-screen request through
    // SetFullScreen, and forgets them.
    virtual void Update();
    // Applies a resolution at once; the base does nothing.
    virtual bool SetResolution(int width, int height, bool fullScreen, int refreshRate) { return false; }
    virtual std::vector<Resolution> GetResolutions() const { return {}; }
    virtual Resolution GetCurrentResolution() const { return {GetWidth(), GetHeight(), 0}; }
    virtual bool GetShowCursor() const { return true; }
    virtual void SetShowCursor(bool show) {}
    virtual bool GetLockCursor() const { return false; }
    virtual void SetLockCursor(bool lock) {}
    virtual bool GetCursorHidingAllowed() const { return true; }
    virtual void SetCursorHidingAllowed(bool allowed) {}
    virtual float GetSleepTimeout() const { return 0.0f; }
    virtual void SetSleepTimeout(float seconds) {}
    virtual bool GetCursorConfined() const { return true; }
    virtual void SetCursorConfined(bool confined) {}
    virtual int GetWidth() const { return m_Width; }
    virtual int GetHeight() const { return m_Height; }
    virtual bool IsFullScreen() const { return m_FullScreen; }
    virtual int GetScreenOrientation() const { return m_CurrentOrientation; }
    virtual void SetScreenOrientation(int orientation) { m_CurrentOrientation = orientation; }
    // Stores the size without further effect.
    virtual void SetScreenSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }

    // Queued for the next Update; the last request of a frame wins. A request
    // with a side of -1 is never applied.
    void RequestResolution(int width, int height, bool fullScreen, int refreshRate);
    void RequestSetFullScreen(bool fullScreen);
    // Nothing when the state is already that; otherwise the current size again with the flag.
    void SetFullScreen(bool fullScreen);

    int GetAllowedOrientations() const { return m_AllowedOrientations; }
    // orientationBit: 1, 2, 4 or 8.
    void SetAllowedOrientation(int orientationBit, bool allowed);
    int GetRequestedOrientation() const { return m_RequestedOrientation; }
    void SetRequestedOrientation(int orientation) { m_RequestedOrientation = orientation; }

    // Whether the mouse cursor is inside the screen; applies the visibility again.
    void SetCursorInsideWindow(bool inside);
    bool IsCursorInsideWindow() const { return m_CursorInWindow; }
    // Clearing it also unlocks the cursor.
    void SetCursorLockAllowed(bool allowed);
    bool IsCursorLockAllowed() const { return m_CursorLockAllowed; }

protected:
    int m_Width = 0;
    int m_Height = 0;
    bool m_FullScreen = false;
    int m_AllowedOrientations = 0;
    int m_CurrentOrientation = kPortrait;
    int m_RequestedOrientation = kOrientationUnknown;

private:
    int m_RequestedWidth = -1;
    int m_RequestedHeight = -1;
    int m_RequestedFullScreen = -1; // -1 none, 0 windowed, other full screen
    int m_RequestedRefreshRate = -1;
    bool m_RequestedResolutionFullScreen = false;
    bool m_CursorInWindow = false;
    bool m_CursorLockAllowed = true;
};

// The process's screen manager; InitScreenManager must have run.
ScreenManager& GetScreenManager();
// Null before InitScreenManager and after ReleaseScreenManager.
ScreenManager* GetScreenManagerPtr();
// Makes the device's screen manager (replacing one that exists).
void InitScreenManager();
void ReleaseScreenManager();
