/*
 * Turns the GL view by two paths that share the orientation state in ShellState. A device rotation
 * arrives as a notification, and PlatformRotate takes it through the should, will, turn and did
 * steps; a request from the game is picked up by ApplyPendingOrientation, which compares it with
 * appliedOrientation. While auto-rotation is requested, the first path also feeds the second: it
 * records an allowed device orientation as autoRotateCandidate even when it then refuses to
 * rotate. Both paths size the view through TurnView and can rebuild the GL surface when portrait
 * and landscape swap.
 */
#include "Classes/ZorvaViewController.h"

#include "Platform/DeviceOrientation.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformViews.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Classes/ShellState.h"
#include "Classes/iPhoneGlesSupport.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Classes/iPhonePlayerInit.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{

bool UseOSAutorotation()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetUseOSAutorotation();
}

struct OrientationTables
{
    float width[5];
    float height[5];
};

// Built on first use from the main screen's bounds at that moment, then kept.
const OrientationTables& Tables()
{
    static const OrientationTables tables = []
    {
        OrientationTables t{};
        float w = 0.0f, h = 0.0f;
        GetMainScreenBounds(w, h);
        for (int o = 1; o <= 4; ++o)
        {
            // A 320 x 480 screen gives 320 x 480 for orientations 1 and 2, and 480 x 320 for 3 and
            // 4.
            const bool landscape = o == 3 || o == 4;
            t.width[o] = landscape ? h : w;
            t.height[o] = landscape ? w : h;
        }
        return t;
    }();
    return tables;
}

void TurnView(EAGLView& view, int orientation)
{
    float w = 0.0f, h = 0.0f;
    GetBoundsForOrientation(orientation, w, h);
    view.rotation = GetTransformForOrientation(orientation);
    view.SetBounds(w, h);
}

// The platform rotating its view controller to the device's new orientation.
void PlatformRotate()
{
    ZorvaViewController& controller = GetZorvaViewController();
    const int device = GetDeviceOrientation();
    ShellState& shell = GetShellState();
    if (controller.GetView() == nullptr || device < 1 || device > 4 || device == shell.appliedOrientation)
        return;
    if (!controller.ShouldAutorotateToInterfaceOrientation(device))
        return;
    // Read before WillRotateToInterfaceOrientation overwrites appliedOrientation;
    // DidRotateFromInterfaceOrientation needs the old value to detect a swap of portrait and
    // landscape.
    const int previous = shell.appliedOrientation;
    controller.WillRotateToInterfaceOrientation(device);
    TurnView(*controller.GetView(), device);
    controller.DidRotateFromInterfaceOrientation(previous);
}
} // namespace

ZorvaViewController& GetZorvaViewController()
{
    static ZorvaViewController controller;
    return controller;
}

void ZorvaViewController::SetView(EAGLView* view)
{
    // The observer is added only when a view appears and removed only when it goes, so setting a
    // view again does not register PlatformRotate twice.
    if (m_View == nullptr && view != nullptr)
        AddNotificationObserver(this, kDeviceOrientationDidChangeNotification, nullptr,
                                [](const PlatformNotification&) { PlatformRotate(); });
    else if (m_View != nullptr && view == nullptr)
        RemoveNotificationObserver(this, kDeviceOrientationDidChangeNotification, nullptr);
    m_View = view;
}

bool ZorvaViewController::ShouldAutorotateToInterfaceOrientation(int interfaceOrientation)
{
    int target = 0, bit = 0;
    ConvertInterfaceOrientation(interfaceOrientation, target, bit);
    const ScreenManager* screen = GetScreenManagerPtr();
    const int requested = screen != nullptr ? screen->GetRequestedOrientation() : kOrientationUnknown;
    if (requested != kAutoRotation)
        return target == requested;
    // Orientation 3 has bit 4: an allowed mask of 3 gives 3 & 4 = 0 and refuses it, a mask of 12
    // accepts it.
    if (screen == nullptr || (screen->GetAllowedOrientations() & bit) == 0)
        return false;
    ShellState& shell = GetShellState();
    shell.autoRotateCandidate = target;
    if (shell.relayoutOnRotate || UseOSAutorotation())
        return true;
    // With engineRotates set the platform is refused, and the candidate just stored is left for
    // ApplyPendingOrientation.
    return !shell.engineRotates;
}

void ZorvaViewController::WillRotateToInterfaceOrientation(int interfaceOrientation)
{
    int bit = 0;
    ConvertInterfaceOrientation(interfaceOrientation, GetShellState().appliedOrientation, bit);
}

void ZorvaViewController::DidRotateFromInterfaceOrientation(int previousInterfaceOrientation)
{
    ShellState& shell = GetShellState();
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenOrientation(shell.appliedOrientation);
    int previous = 0, bit = 0;
    ConvertInterfaceOrientation(previousInterfaceOrientation, previous, bit);
    if ((IsOrientationClassChange(previous, shell.appliedOrientation) || shell.relayoutOnRotate) &&
        shell.glViewReady && m_View != nullptr)
    {
        // The view already has its new bounds from TurnView, and CreateSurface sizes the new
        // buffers from them. Destroying comes first because CreateSurface overwrites the old GL
        // names.
        DestroySurface(GetGLSurface());
        CreateSurface(*m_View, GetGLSurface());
    }
    shell.relayoutOnRotate = false;
}

void ConvertInterfaceOrientation(int interfaceOrientation, int& orientation, int& maskBit)
{
    switch (interfaceOrientation)
    {
    case 3:
        orientation = 3;
        maskBit = 4;
        break;
    case 4:
        orientation = 4;
        maskBit = 8;
        break;
    case 2:
        orientation = 2;
        maskBit = 2;
        break;
    default:
        orientation = 1;
        maskBit = 1;
        break;
    }
}

// With auto-rotation requested, candidate 3 and applied orientation 1, target becomes 3 and the
// result is true. A target of 0 means there is nothing to apply; target is written even when the
// result is false.
bool IsOrientationChangePending(int& target)
{
    const ScreenManager* screen = GetScreenManagerPtr();
    const ShellState& shell = GetShellState();
    target = screen != nullptr ? screen->GetRequestedOrientation() : kOrientationUnknown;
    if (target == kAutoRotation)
        target = shell.autoRotateCandidate;
    return target != 0 && target != shell.appliedOrientation;
}

bool IsOrientationClassChange(int a, int b)
{
    const bool aLandscape = a == 3 || a == 4;
    const bool bLandscape = b == 3 || b == 4;
    return aLandscape != bLandscape;
}

float GetTransformForOrientation(int orientation)
{
    switch (orientation)
    {
    case 2:
        return 3.1415927f;
    case 3:
        return 1.5707964f;
    case 4:
        return -1.5707964f;
    default:
        return 0.0f;
    }
}

void GetBoundsForOrientation(int orientation, float& width, float& height)
{
    // Anything out of range falls back to portrait, which keeps the index inside the tables.
    const int o = orientation >= 1 && orientation <= 4 ? orientation : 1;
    width = Tables().width[o];
    height = Tables().height[o];
}

void ApplyPendingOrientation()
{
    EAGLView* view = GetZorvaViewController().GetView();
    int target = 0;
    if (view == nullptr || !IsOrientationChangePending(target))
        return;
    ShellState& shell = GetShellState();
    WaitForGPU();
    HideKeyboardViews();
    TurnView(*view, target);
    SetStatusBarOrientation(target == 2 || target == 3 || target == 4 ? target : 1);
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetScreenOrientation(target);
    // appliedOrientation still holds the old value here; setting it before this test would make
    // the two equal and skip the rebuild.
    if (IsOrientationClassChange(shell.appliedOrientation, target))
    {
        DestroySurface(GetGLSurface());
        CreateSurface(*view, GetGLSurface());
        // PresentSurface returns early while this is set, so what the two player steps draw stays
        // unseen until the flag is cleared and the surface is presented below.
        shell.presentSuppressed = true;
        PlayerLoopStep();
        PlayerLoopStep();
        WaitForGPU();
        shell.presentSuppressed = false;
        PresentSurface(GetGLSurface());
    }
    ShowKeyboardViews();
    shell.appliedOrientation = target;
}

// Reaches PlatformRotate through the observer that SetView registered, so it rotates nothing here
// until a view is set.
void PostDeviceOrientationDidChange()
{
    PlatformNotification notification;
    notification.name = kDeviceOrientationDidChangeNotification;
    PostNotification(notification);
}
