// Native bodies of ZorvaEngine.Screen: the screen manager's current state.
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/ExportGenerated/InternalCalls.h"

// Before the screen manager exists (start-up, tools) the screen is 0 x 0 and unoriented.

SInt32 Screen_get_width()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetWidth() : 0;
}

SInt32 Screen_get_height()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}

// Both sides in one call (the GUI's layout pass).
void Screen_Internal_GetSize(SInt32* width, SInt32* height)
{
    ScreenManager* screen = GetScreenManagerPtr();
    *width = screen != nullptr ? screen->GetWidth() : 0;
    *height = screen != nullptr ? screen->GetHeight() : 0;
}

SInt32 Screen_get_orientation()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetScreenOrientation() : kOrientationUnknown;
}
