#pragma once
// The physical orientation of the device, as the platform's orientation
// notifications report it: 0 unknown, 1 portrait, 2 portrait upside down,
// 3 landscape left, 4 landscape right, 5 face up, 6 face down.
//
// Nothing senses it here: the shell sets it from the device profile or a
// replay file, and it is reported only while notifications run (before that
// the orientation reads as unknown, as on the device).

enum
{
    kDeviceOrientationUnknown = 0,
    kDeviceOrientationFaceDown = 6,
};

// Starts the notifications; the orientation set last becomes visible.
void BeginDeviceOrientationNotifications();
void EndDeviceOrientationNotifications();
bool AreDeviceOrientationNotificationsRunning();

// The orientation reported now: unknown while notifications are off.
int GetDeviceOrientation();

// What the sensors would report; values outside 0 to 6 are taken as unknown.
void SetDeviceOrientation(int orientation);
