/*
 * Fills the player's hook table with captureless lambdas that forward to the graphics device. Each
 * reads gGfxDevice when it is called, not when it is installed, so a device made after
 * installation is picked up without installing again.
 */
#include "Runtime/Misc/GfxDeviceHooks.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"

void InstallGfxDeviceHooks()
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    // A missing device counts as a valid state, so the check answers false only for an existing
    // device that reports itself invalid.
    hooks.isDeviceValidState = [] { return gGfxDevice == nullptr || gGfxDevice->IsValidState(); };
    hooks.presentFrame = []
    {
        if (gGfxDevice != nullptr)
            gGfxDevice->PresentFrame();
    };
    hooks.resetDeviceFrameStats = []
    {
        if (gGfxDevice != nullptr)
            gGfxDevice->ResetFrameStats();
    };
    hooks.beginFrame = []
    {
        if (gGfxDevice != nullptr)
            gGfxDevice->BeginFrame();
    };
    hooks.endFrame = []
    {
        if (gGfxDevice != nullptr)
            gGfxDevice->EndFrame();
    };
    hooks.resetDeviceFogState = []
    {
        if (gGfxDevice != nullptr)
            gGfxDevice->ResetFogState();
    };
    SetScreenshotFramebufferReader(
        [](int x, int y, int width, int height, void* pixels)
        { return gGfxDevice != nullptr && gGfxDevice->ReadPixels(x, y, width, height, pixels); });
}
