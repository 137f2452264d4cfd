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
    // Orders the sides for the current orientation; the full-screen flag and
    // the refresh rate are not used on this device.
    bool SetResolution(int width, int height, bool fullScreen, int preferredRefreshRate) override;
    Resolution GetCurrentResolution() const override { return {m_Width, m_Height, 60}; }
    float GetSleepTimeout() const override;
    void SetSleepTimeout(float seconds) override;
    void SetScreenOrientation(int orientation) override;
    // The shell's surface size: also the render manager's window rectangle.
    void SetScreenSize(int width, int height) override;
};

// The render manager's window rectangle lives above this library: the render
// manager installs its setter here. Without one the rectangle goes nowhere.
typedef void WindowRectSetter(const Rectf& rect);
void SetScreenWindowRectSetter(WindowRectSetter* setter);
