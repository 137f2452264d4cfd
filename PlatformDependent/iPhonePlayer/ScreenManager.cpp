#include "PlatformDependent/iPhonePlayer/ScreenManager.h"

#include <memory>

#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

namespace
{
std::unique_ptr<ScreenManager> gScreenManager;
}

void ScreenManager::Update()
{
    const int refreshRate = m_RequestedRefreshRate;
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        const bool fullScreen = m_RequestedFullScreen != -1 ? m_RequestedFullScreen != 0 : IsFullScreen();
        RequestResolution(m_RequestedWidth, m_RequestedHeight, fullScreen, refreshRate);
    }
    else if (m_RequestedFullScreen != -1)
        RequestResolution(GetWidth(), GetHeight(), m_RequestedFullScreen != 0, refreshRate);
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullScreen = m_RequestedRefreshRate = -1;
}

void ScreenManager::RequestSetResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullScreen = fullScreen ? 1 : 0;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::RequestSetFullScreen(bool fullScreen)
{
    m_RequestedFullScreen = fullScreen ? 1 : 0;
}

void ScreenManager::SetAllowedOrientation(int orientationBit, bool allowed)
{
    if (allowed)
        m_AllowedOrientations |= orientationBit;
    else
        m_AllowedOrientations &= ~orientationBit;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInWindow = inside;
    SetShowCursor(GetShowCursor());
}

void ScreenManager::SetCursorLockAllowed(bool allowed)
{
    m_CursorLockAllowed = allowed;
    if (!allowed)
        SetLockCursor(false);
}

ScreenManager& GetScreenManager()
{
    return *gScreenManager;
}

ScreenManager* GetScreenManagerPtr()
{
    return gScreenManager.get();
}

void InitScreenManager()
{
    gScreenManager = std::make_unique<ScreenManagerIPhone>();
}

void ReleaseScreenManager()
{
    gScreenManager.reset();
}
