/*
 * Applies sizes on the device: orders the sides by orientation, hands the rectangle to the
 * installed setter and records the result in the preferences. An orientation change takes the same
 * path with the current size. SetScreenSize skips both the ordering and the preferences and takes
 * the size as given.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include <algorithm>

#include "Platform/DeviceProfile.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"

namespace
{
WindowRectSetter* gWindowRectSetter = nullptr;
const float kIdleTimerSleepTimeout = 15.0f;
} // namespace

void SetScreenWindowRectSetter(WindowRectSetter* setter)
{
    gWindowRectSetter = setter;
}

bool ScreenManagerIPhone::SetResolution(int width, int height, bool, int)
{
    if (m_CurrentOrientation == kPortrait || m_CurrentOrientation == kPortraitUpsideDown)
    {
        // In portrait, a request for 480 by 320 becomes 320 by 480.
        m_Width = std::min(width, height);
        m_Height = std::max(width, height);
    }
    else if (m_CurrentOrientation == kLandscapeLeft || m_CurrentOrientation == kLandscapeRight)
    {
        m_Width = std::max(width, height);
        m_Height = std::min(width, height);
    }
    // For orientations 0 and 5 neither branch ran, so the previous size is sent and stored again.
    if (gWindowRectSetter != nullptr)
        gWindowRectSetter(Rectf(0.0f, 0.0f, static_cast<float>(m_Width), static_cast<float>(m_Height)));
    PlayerPrefs::SetInt("Screenmanager Resolution Width", m_Width);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", m_Height);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", m_FullScreen ? 1 : 0);
    return true;
}

void ScreenManagerIPhone::SetScreenSize(int width, int height)
{
    ScreenManager::SetScreenSize(width, height);
    if (gWindowRectSetter != nullptr)
        gWindowRectSetter(Rectf(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
}

float ScreenManagerIPhone::GetSleepTimeout() const
{
    return IsIdleTimerDisabled() ? 0.0f : kIdleTimerSleepTimeout;
}

void ScreenManagerIPhone::SetSleepTimeout(float seconds)
{
    // Only zero or not zero matters: after 60 seconds is set, the getter answers 15.
    SetIdleTimerDisabled(seconds == 0.0f);
}

void ScreenManagerIPhone::SetScreenOrientation(int orientation)
{
    if (orientation == m_CurrentOrientation || orientation > kAutoRotation)
        return;
    // Must change first, because SetResolution orders the sides by it: going from 1 to 3 turns 320
    // by 480 into 480 by 320.
    m_CurrentOrientation = orientation;
    SetResolution(GetWidth(), GetHeight(), true, 60);
}
