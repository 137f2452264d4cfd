/*
 * Keeps the last orientation set apart from the flag that says whether it is reported, so a value
 * set while notifications are off is kept and shows once they begin; both are atomic.
 */
#include "Platform/DeviceOrientation.h"

#include <atomic>

namespace
{
std::atomic<int> g_Orientation{kDeviceOrientationUnknown};
std::atomic<bool> g_Notifying{false};
} // namespace

void BeginDeviceOrientationNotifications()
{
    g_Notifying = true;
}

void EndDeviceOrientationNotifications()
{
    g_Notifying = false;
}

bool AreDeviceOrientationNotificationsRunning()
{
    return g_Notifying;
}

int GetDeviceOrientation()
{
    return g_Notifying ? g_Orientation.load() : kDeviceOrientationUnknown;
}

void SetDeviceOrientation(int orientation)
{
    if (orientation < kDeviceOrientationUnknown || orientation > kDeviceOrientationFaceDown)
        orientation = kDeviceOrientationUnknown;
    g_Orientation = orientation;
}
