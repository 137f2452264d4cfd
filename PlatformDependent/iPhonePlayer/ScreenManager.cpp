/*
 * Owns the process's one screen manager and implements the base class's request queue. Callers
 * record a wanted resolution or full-screen state, and Update later applies it through the virtual
 * SetResolution, so the platform's subclass decides what a change does. A value of -1 marks a
 * request as absent.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"

#include <memory>

#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

namespace
{
std::unique_ptr<ScreenManager> gScreenManager;
}

void ScreenManager::Update()
{
    if (m_RequestedWidth != -1 && m_RequestedHeight != -1)
    {
        SetResolution(m_RequestedWidth, m_RequestedHeight, m_RequestedResolutionFullScreen,
                      m_RequestedRefreshRate);
        m_RequestedWidth = m_RequestedHeight = -1;
    }
    // Comes after the resolution, so a full-screen change in the same frame reuses the size just
    // applied.
    if (m_RequestedFullScreen != -1)
    {
        const bool fullScreen = m_RequestedFullScreen != 0;
        // Cleared before the call, so a request made while SetFullScreen runs is kept for the next
        // Update.
        m_RequestedFullScreen = -1;
        SetFullScreen(fullScreen);
    }
}

void ScreenManager::RequestResolution(int width, int height, bool fullScreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedResolutionFullScreen = fullScreen;
    m_RequestedRefreshRate = refreshRate;
}

void ScreenManager::RequestSetFullScreen(bool fullScreen)
{
    m_RequestedFullScreen = fullScreen ? 1 : 0;
}

void ScreenManager::SetFullScreen(bool fullScreen)
{
    if (fullScreen == IsFullScreen())
        return;
    SetResolution(GetWidth(), GetHeight(), fullScreen, 0);
}

void ScreenManager::SetAllowedOrientation(int orientationBit, bool allowed)
{
    // With bits 1 and 4 allowed the mask is 5; disallowing 4 leaves 1.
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
