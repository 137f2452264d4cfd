#pragma once
// What the server-data code asks of the SDK session: the request headers and
// signatures, the system version, the hold-back setting, reachability, the
// log-in state, the base URL, the theme's capabilities and the data store's
// flag. The session fills these when it starts; until then each answers a
// neutral value (no headers, not a 2.x system, sending not held back, the
// platform's reachability, nobody signed in, no base URL).
#include <functional>
#include <string>
#include <vector>

struct URLRequest;

enum ReachabilityStatus
{
    kReachabilityNone = 0,
    kReachabilityCell = 1,
    kReachabilityWifi = 2,
};

struct ServerDataSessionHooks
{
    std::function<void(URLRequest&)> addHeadersToURLRequest;
    std::function<bool()> is2dotXOSVersion;
    // The text of a numbered workaround setting (2: "YES" holds back sending).
    std::function<std::string(int)> valueForWorkaroundSetting;
    std::function<int()> getReachability;
    std::function<bool()> isUserLoggedIn;
    std::function<bool()> isUserTOSAccepted;
    std::function<std::string()> sdkBaseURL; // ends in "/"
    std::function<std::string()> themeCapsString;
    // The data store's "PostManager_haveSeenGlobalNews": read; and, on the main
    // thread, set it and answer the store's write, to run on a background thread.
    std::function<bool(bool&)> readHaveSeenGlobalNews;
    std::function<std::function<void()>(bool)> prepareHaveSeenGlobalNewsWrite;
    // The main screen's scale (none: 1).
    std::function<double()> screenScale;
    // The interface's orientation lock list (empty: none) and current orientation.
    std::function<std::vector<int>()> orientationLockList;
    std::function<int()> currentInterfaceOrientation;
    // A running iPad (none: no).
    std::function<bool()> isRunningOniPad;
};

// Replaces every hook; empty functions keep their neutral answers.
void SetServerDataSessionHooks(const ServerDataSessionHooks& hooks);
const ServerDataSessionHooks& GetServerDataSessionHooks();

// The answers, with the neutral ones where no hook is set.
void AddSessionHeaders(URLRequest& request);
bool SessionIs2dotXOSVersion();
std::string SessionWorkaroundSetting(int setting);
int SessionReachability();
bool SessionUserLoggedIn();
bool SessionUserTOSAccepted();
std::string SessionBaseURL();
std::string SessionThemeCapsString();
