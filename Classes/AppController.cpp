/*
 * Turns platform callbacks into engine calls. A launch callback goes to the installed hook or,
 * without one, on to StartZorva, which brings the engine up, picks one of two frame drivers and
 * runs two steps itself. Both drivers end in Repaint, which does the work of one tick. The
 * driver's pointer, the accelerometer watchdog and the resigned flag live in the ShellState that
 * GetShellState returns, so the methods here cooperate through it more than through members.
 */
#include "Classes/AppController.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "Platform/DeviceOrientation.h"
#include "Platform/RemoteImageService.h"
#include "Classes/ShellState.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Classes/ZorvaViewController.h"
#include "Classes/iPhoneGlesSupport.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Classes/iPhonePlayerInit.h"
#include "Runtime/Misc/Player.h"

namespace
{
const int kDisplayLinkFrameInterval = 2;
const double kAccelerometerUpdateInterval = 1.0 / 60.0;
// Counted in Repaint calls, not in seconds.
const int kForcedAccelerometerRegistrationPeriod = 90;

AppLaunchHook* gLaunchHook = nullptr;
AppEventHooks gEventHooks;

// Empty text gives no parts, and a part that does not start with a number counts as 0 (atoi).
std::vector<int> VersionParts(const std::string& version)
{
    std::vector<int> parts;
    std::istringstream stream(version);
    std::string part;
    while (std::getline(stream, part, '.'))
        parts.push_back(atoi(part.c_str()));
    return parts;
}
} // namespace

void SetAppLaunchHook(AppLaunchHook* hook)
{
    gLaunchHook = hook;
}

void SetAppEventHooks(const AppEventHooks& hooks)
{
    gEventHooks = hooks;
}

bool IsSystemVersionAtLeast(const std::string& version, const std::string& minimum)
{
    const std::vector<int> a = VersionParts(version);
    const std::vector<int> b = VersionParts(minimum);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    {
        // A missing part counts as 0, so "3.1" and "3.1.0" are equal. The first differing part
        // decides: "3.0.1" against "3.1" stops at 0 < 1 and gives false.
        const int x = i < a.size() ? a[i] : 0;
        const int y = i < b.size() ? b[i] : 0;
        if (x != y)
            return x > y;
    }
    return true;
}

AppController::AppController(std::string bundlePath, std::string dataFolder, std::string systemVersion)
    : m_BundlePath(std::move(bundlePath)), m_DataFolder(std::move(dataFolder)),
      m_SystemVersion(std::move(systemVersion))
{
}

AppController::~AppController()
{
    // Gives up the delegate only while it is still this object, so one set by somebody else stays
    // in place.
    if (Accelerometer::Shared().GetDelegate() == this)
        Accelerometer::Shared().SetDelegate(nullptr);
    // The shell's pointer does not own the link. It is cleared here because m_DisplayLink is
    // destroyed after this body and would leave it dangling.
    GetShellState().displayLink = nullptr;
    DestroyWindowAndGLView();
}

void AppController::DidFinishLaunching()
{
    if (gLaunchHook != nullptr)
        gLaunchHook(*this);
    else
        ApplicationDidFinishLaunching();
}

void AppController::DidFinishLaunchingWithOptions(const ApplicationLaunchOptions& options)
{
    // Stored before the launch step runs, so that a launch hook can already read them through
    // GetLaunchOptions.
    m_LaunchOptions = options;
    DidFinishLaunching();
}

bool AppController::HandleOpenURL(const std::string& url)
{
    // Calling an empty std::function throws, hence the test; without a handler the URL is reported
    // as not handled.
    return gEventHooks.handleOpenURL ? gEventHooks.handleOpenURL(url) : false;
}

void AppController::DidRegisterForRemoteNotifications(const std::vector<uint8_t>& deviceToken)
{
    if (gEventHooks.didRegisterForRemoteNotifications)
        gEventHooks.didRegisterForRemoteNotifications(deviceToken);
}

void AppController::DidFailToRegisterForRemoteNotifications(const std::string& error)
{
    if (gEventHooks.didFailToRegisterForRemoteNotifications)
        gEventHooks.didFailToRegisterForRemoteNotifications(error);
}

void AppController::DidReceiveRemoteNotification(const std::string& payload)
{
    if (gEventHooks.didReceiveRemoteNotification)
        gEventHooks.didReceiveRemoteNotification(payload);
}

void AppController::ApplicationDidFinishLaunching()
{
    ShellLog("-> applicationDidFinishLaunching()\n");
    if (!AreDeviceOrientationNotificationsRunning())
        BeginDeviceOrientationNotifications();
    RemoteImageService::StartForDevice();
    StartZorva();
}

void AppController::StartZorva()
{
    ShellState& shell = GetShellState();
    // Both flags are set before InitApplication; the second also chooses the frame driver below.
    shell.systemIs30OrLater = IsSystemVersionAtLeast(m_SystemVersion, "3.0");
    shell.systemIs31OrLater = IsSystemVersionAtLeast(m_SystemVersion, "3.1");
    InitApplication(m_BundlePath, m_DataFolder);
    ProbeGLExtensions();

    // Null stands for "no display link" and is what the test further down reads to start the
    // pacing thread instead.
    shell.displayLink = nullptr;
    if (shell.systemIs31OrLater)
    {
        m_DisplayLink = std::make_unique<DisplayLink>([this] { RepaintDisplayLink(); });
        m_DisplayLink->SetFrameInterval(kDisplayLinkFrameInterval);
        shell.displayLink = m_DisplayLink.get();
        m_DisplayLink->AddToRunLoop();
    }
    RegisterAccelerometer();
    CreateKeyboardDelegate();
    if (shell.displayLink == nullptr)
        std::thread([this] { StartRendering(); }).detach();
    // The first step presents nothing, so the second one shows the first frame.
    Repaint();
    Repaint();
}

void AppController::RepaintDisplayLink()
{
    // The pointer is kept in a local so that the link paused here is the one resumed after the
    // pending sources have run. Without a link the sources still run and the frame is still drawn.
    DisplayLink* link = GetShellState().displayLink;
    if (link != nullptr)
        link->SetPaused(true);
    // Touches that waited behind the tick reach the touch table before the frame.
    while (RunPendingSources())
    {
    }
    if (link != nullptr)
        link->SetPaused(false);
    Repaint();
}

void AppController::StartRendering()
{
    for (;;)
    {
        // The measured time covers the wait for the main thread as well as the step itself. A
        // frame that used up its time gives no positive sleep, and the next one is handed over at
        // once.
        const double start = GetPlatformTimeSeconds();
        PerformOnMainThreadAndWait([this] { Repaint(); });
        const double sleep = ComputePacingSleep(GetPlatformTimeSeconds() - start);
        if (sleep > 0.0)
            std::this_thread::sleep_for(std::chrono::duration<double>(sleep));
    }
}

void AppController::Repaint()
{
    // Input goes first so that the player step works on this tick's input; the orientation is
    // applied once that step is over.
    UpdateInputAndMotion();
    PlayerLoopStep();
    ApplyPendingOrientation();

    ShellState& shell = GetShellState();
    // The watchdog rests once a reading has come in and a delegate is set. If the delegate is lost
    // later, it starts counting again.
    if (shell.accelerometerReadingSeen && Accelerometer::Shared().GetDelegate() != nullptr)
        return;
    // Registers at zero, then counts down from 90: the registering call itself leaves 89, the 90th
    // call leaves 0, and the one after that registers again.
    if (shell.accelerometerCountdown <= 0)
    {
        ShellLog("-> force accelerometer registration\n");
        RegisterAccelerometer();
        shell.accelerometerCountdown = kForcedAccelerometerRegistrationPeriod;
    }
    --shell.accelerometerCountdown;
}

void AppController::RegisterAccelerometer()
{
    Accelerometer& accelerometer = Accelerometer::Shared();
    // Clearing the delegate first makes the last call a real change even when this object was the
    // delegate already. The interval is set in between, before readings can arrive here.
    accelerometer.SetDelegate(nullptr);
    accelerometer.SetUpdateInterval(kAccelerometerUpdateInterval);
    accelerometer.SetDelegate(this);
}

void AppController::DidAccelerate(float x, float y, float z, double timestamp)
{
    PushAccelerationSample(x, y, z, timestamp);
    // Never reset in this class: one reading is enough to quiet the watchdog in Repaint while a
    // delegate is set.
    GetShellState().accelerometerReadingSeen = true;
}

void AppController::WillResignActive()
{
    ShellLog("-> applicationDidResignActive()\n");
    SetApplicationPaused(true);
    GetShellState().resignedActive = true;
}

void AppController::DidBecomeActive()
{
    ShellLog("-> applicationDidBecomeActive()\n");
    ShellState& shell = GetShellState();
    // Resumes only after a matching WillResignActive. Becoming active without one, as at launch,
    // leaves the pause state alone.
    if (shell.resignedActive)
    {
        SetApplicationPaused(false);
        shell.resignedActive = false;
    }
}

void AppController::WillTerminate()
{
    ShellLog("-> applicationWillTerminate()\n");
    NotifyPlayerEnd();
    PlayerCleanup(true, true);
}

void AppController::DidReceiveMemoryWarning()
{
    ShellLog("WARNING -> applicationDidReceiveMemoryWarning()\n");
}

void AppController::DidEnterBackground()
{
    ShellLog("-> applicationDidEnterBackground()\n");
}

void AppController::WillEnterForeground()
{
    ShellLog("-> applicationWillEnterForeground()\n");
}

int AppController::GetFramesDrawn() const
{
    // The ticks of a pause count: taps replayed while the SDK's interface
    // holds the player paused reach the interface.
    return GetFrameTickCount();
}
