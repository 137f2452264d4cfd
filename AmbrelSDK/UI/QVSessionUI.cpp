/*
 * Answers the interface's layout questions by asking the session hooks first and falling back to a
 * default where a hook is not set. The orientation number read here feeds both the landscape test
 * and the rotation of views attached to the window. The contact picture source is the one piece of
 * changeable state kept here, shared by its setter and its lookup.
 */
#include "AmbrelSDK/UI/QVSessionUI.h"

#include <cmath>

#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"

const char* const kQVOrientationWillChangeNotification = "QVOrientationWillChangeNotification";
const char* const kQVOrientationDidChangeNotification = "QVOrientationDidChangeNotification";

namespace
{
std::function<std::shared_ptr<ServerImage>(int)> gContactImageSource;
}

int QVCurrentDeviceOrientation()
{
    const ServerDataSessionHooks& hooks = GetServerDataSessionHooks();
    const int orientation = hooks.currentInterfaceOrientation ? hooks.currentInterfaceOrientation()
                                                              : GetStatusBarOrientation();
    // Callers can rely on a result from 1 to 4: a 0 or a 7 from the hook or the status bar becomes
    // 1, portrait.
    return orientation >= 1 && orientation <= 4 ? orientation : 1;
}

bool QVIsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

PlatformAffineTransform QVWorkaroundTransformForOrientation(int orientation)
{
    // Single-precision angles, as the session computes them.
    switch (orientation)
    {
    case 2:
        return PlatformAffineTransform::MakeRotation(float(M_PI));
    case 3:
        return PlatformAffineTransform::MakeRotation(float(M_PI / 2));
    case 4:
        return PlatformAffineTransform::MakeRotation(-float(M_PI / 2));
    default:
        return PlatformAffineTransform();
    }
}

PlatformAffineTransform QVWorkaroundTransformForCurrentDeviceOrientation()
{
    return QVWorkaroundTransformForOrientation(QVCurrentDeviceOrientation());
}

PlatformWindow* QVGetTopApplicationWindow()
{
    return &GetApplicationWindow();
}

bool QVIsRunningOniPad()
{
    const ServerDataSessionHooks& hooks = GetServerDataSessionHooks();
    return hooks.isRunningOniPad && hooks.isRunningOniPad();
}

void QVSetContactImageSource(std::function<std::shared_ptr<ServerImage>(int recordId)> source)
{
    gContactImageSource = std::move(source);
}

std::shared_ptr<ServerImage> QVContactImageForRecord(int recordId)
{
    // Calling an empty std::function throws, so the source is tested first; until one is set, a
    // lookup gives null.
    return gContactImageSource ? gContactImageSource(recordId) : nullptr;
}
