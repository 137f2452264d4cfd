#pragma once
// The device's screen manager. Width and height follow the orientation:
// portrait orders them narrow side first, landscape wide side first. Every
// resolution change is mirrored into the render manager's window rectangle
// and written to the preferences store under "Screenmanager Resolution
// Width", "Screenmanager Resolution Height" and "Screenmanager Is Fullscreen
// mode" (integers, never read back). The sleep timeout is the idle timer:
// 0 keeps the device from dimming.
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/MathTypes/Rect.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    // Stores the surface's size without further effect.
    void SetScreenSize(int width, int height);

    bool RequestResolution(int width, int height, bool fullScreen, int preferredRefreshRate) override;
    std::vector<Resolution> GetResolutions() const override { return {}; }
    Resolution GetCurrentResolution() const override { return {m_Width, m_Height, 60}; }
    bool GetShowCursor() const override { return true; }
    void SetShowCursor(bool) override {}
    bool GetLockCursor() const override { return false; }
    void SetLockCursor(bool) override {}
    bool GetCursorHidingAllowed() const override { return true; }
    void SetCursorHidingAllowed(bool) override {}
    float GetSleepTimeout() const override;
    void SetSleepTimeout(float seconds) override;
    bool GetCursorConfined() const override { return true; }
    void SetCursorConfined(bool) override {}
    void SetScreenOrientation(int orientation) override;
};

// The render manager's window rectangle lives above this library: the render
// manager installs its setter here. Without one the rectangle goes nowhere.
typedef void WindowRectSetter(const Rectf& rect);
void SetScreenWindowRectSetter(WindowRectSetter* setter);
