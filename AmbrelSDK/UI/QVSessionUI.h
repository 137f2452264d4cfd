#pragma once
// What the SDK's interface asks of the session beyond the server-data hooks:
// the orientation it lays out for, the rotation of views attached straight to
// the window, the top window, the device kind and the address book's
// pictures. The orientation and device kind come from the server-data session
// hooks (the status bar's orientation without one). Main thread only.
#include <functional>
#include <memory>

#include "AmbrelSDK/ServerData/ServerImage.h"
#include "Platform/PlatformViews.h"

// 1 portrait, 2 upside down, 3 landscape right, 4 landscape left.
int QVCurrentDeviceOrientation();
bool QVIsLandscape(int orientation);
// Identity for 1 (and anything else), a half turn for 2, -pi/2 for 4, +pi/2 for 3.
PlatformAffineTransform QVWorkaroundTransformForOrientation(int orientation);
PlatformAffineTransform QVWorkaroundTransformForCurrentDeviceOrientation();
PlatformWindow* QVGetTopApplicationWindow();
bool QVIsRunningOniPad();

// The picture of an address-book person by record id (null: none or unknown).
void QVSetContactImageSource(std::function<std::shared_ptr<ServerImage>(int recordId)> source);
std::shared_ptr<ServerImage> QVContactImageForRecord(int recordId);

// Notification names posted by the session around a rotation.
extern const char* const kQVOrientationWillChangeNotification; // "QVOrientationWillChangeNotification"
extern const char* const kQVOrientationDidChangeNotification;  // "QVOrientationDidChangeNotification"
