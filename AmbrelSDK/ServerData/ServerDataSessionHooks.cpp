/*
 * Keeps one process-wide set of session callbacks and puts a small query function in front of
 * several of them. Each query tests its std::function before the call, because calling an empty
 * one throws std::bad_function_call, and gives a neutral answer instead.
 */
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"

#include "Platform/NetworkReachability.h"
#include "Platform/URLConnection.h"

namespace
{
// A function-local static is built on first use, so it is ready even for a caller that runs during
// static initialisation.
ServerDataSessionHooks& Hooks()
{
    static ServerDataSessionHooks hooks;
    return hooks;
}
} // namespace

void SetServerDataSessionHooks(const ServerDataSessionHooks& hooks)
{
    Hooks() = hooks;
}

const ServerDataSessionHooks& GetServerDataSessionHooks()
{
    return Hooks();
}

void AddSessionHeaders(URLRequest& request)
{
    if (Hooks().addHeadersToURLRequest)
        Hooks().addHeadersToURLRequest(request);
}

bool SessionIs2dotXOSVersion()
{
    return Hooks().is2dotXOSVersion ? Hooks().is2dotXOSVersion() : false;
}

std::string SessionWorkaroundSetting(int setting)
{
    return Hooks().valueForWorkaroundSetting ? Hooks().valueForWorkaroundSetting(setting) : std::string();
}

int SessionReachability()
{
    if (Hooks().getReachability)
        return Hooks().getReachability();
    // Without a hook the platform flags decide: a failed query or a clear reachable bit means
    // none, and only then does the carrier bit separate cell from Wi-Fi.
    unsigned int flags = 0;
    if (!GetNetworkReachabilityFlags(flags) || (flags & kNetworkReachable) == 0)
        return kReachabilityNone;
    return (flags & kNetworkIsCarrierData) != 0 ? kReachabilityCell : kReachabilityWifi;
}

bool SessionUserLoggedIn()
{
    return Hooks().isUserLoggedIn ? Hooks().isUserLoggedIn() : false;
}

bool SessionUserTOSAccepted()
{
    return Hooks().isUserTOSAccepted ? Hooks().isUserTOSAccepted() : false;
}

std::string SessionBaseURL()
{
    return Hooks().sdkBaseURL ? Hooks().sdkBaseURL() : std::string();
}

std::string SessionThemeCapsString()
{
    return Hooks().themeCapsString ? Hooks().themeCapsString() : std::string();
}
