/*
 * Starts the engine step by step and then carries each frame tick through it. InitApplication must
 * have returned before ticks are useful, since it readies the scripts, the graphics device, the
 * input and the first level. After that, a tick is UpdateInputAndMotion followed by
 * PlayerLoopStep, and both ask the player's pause state which way to go. The counters, the flag
 * and the observer pointers are plain globals without locks.
 */
#include "Classes/iPhonePlayerInit.h"

#include <cstdio>
#include <cstdlib>

#include "Classes/InstallSubsystems.h"
#include "Classes/ShellState.h"
#include "Platform/Application.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Classes/iPhoneGlesSupport.h"
#include "PlatformDependent/iPhonePlayer/iPhoneKeyboard.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

// Read once, late in InitApplication, so a change after that neither starts nor stops the
// gyroscope.
bool gEnableGyroscope = true;

namespace
{
bool gEngineInitialised = false;
// Steps leave out paused ticks: after ten ticks, three of them paused, gStepCount is 7 and
// gTickCount is 10.
int gStepCount = 0;
int gTickCount = 0;
PausedTickObserver* gPausedTick = nullptr;
PlayerEndObserver* gPlayerEnd = nullptr;
PlayerLoopStepObserver* gBeforeStep = nullptr;
PlayerLoopStepObserver* gAfterStep = nullptr;

// The text goes through "%s", so a percent sign in it is not read as a format.
[[noreturn]] void FailStartup(const char* line)
{
    ConsolePrintf("%s", line);
    std::exit(1);
}

bool SetUpScriptRuntime(const std::string& managedFolder)
{
    // Without its assemblies the runtime would start and fail only when the
    // first script loads; the folder's absence is the reason worth telling.
    if (!DirectoryExists(managedFolder))
    {
        fprintf(stderr, "The script assembly folder \"%s\" does not exist\n", managedFolder.c_str());
        return false;
    }
    return InitializeScriptRuntime({managedFolder}, managedFolder);
}

// Needs the settings and the screen manager, so it runs after PlayerInitEngineNoGraphics; if
// either is null, nothing is changed.
void ApplyOrientationSettings()
{
    const PlayerSettings* settings = GetPlayerSettings();
    ScreenManager* screen = GetScreenManagerPtr();
    if (settings == nullptr || screen == nullptr)
        return;
    // Indexed by the settings' own order, in which the last two bits are swapped: index 2 sets bit
    // 8 and index 3 sets bit 4, so 1 << i would be wrong.
    const int maskBits[] = {1, 2, 8, 4};
    for (int i = 0; i < 4; ++i)
        screen->SetAllowedOrientation(maskBits[i], settings->IsOrientationAllowed(i));
    const int requested[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft, kAutoRotation};
    const int index = settings->GetDefaultScreenOrientation();
    // An index outside 0 to 4, such as -1 or 5, asks for kOrientationUnknown instead of reading
    // past the table.
    screen->SetRequestedOrientation(index >= 0 && index < 5 ? requested[index] : kOrientationUnknown);
}

// The shell's places in the player's quit.
void InstallPlayerHooks()
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    hooks.hideKeyboard = &CloseKeyboard;
    hooks.resetPlatformInput = &ShutdownPlatformInput;
}
} // namespace

// Each step relies on the ones before it. With an empty dataFolder and the bundle "Game.app", the
// data is "Game.app/Data" and the assemblies are in "Game.app/Data/Managed".
void InitApplication(const std::string& bundlePath, const std::string& dataFolder)
{
    const std::string data = dataFolder.empty() ? AppendPathName(bundlePath, "Data") : dataFolder;
    const std::string managed = AppendPathName(data, "Managed");
    InstallAllSubsystemHooks();
    if (!SetUpScriptRuntime(managed))
        FailStartup("   mono intialization failed\n");
    if (!PlayerInitEngineNoGraphics(data, bundlePath))
        FailStartup("   engine intialization failed\n");
    ApplyOrientationSettings();
    // Must come before InitializeGfxDevice, which gets its window, view and surface through this
    // factory.
    InstallShellGraphicsSurface();
    if (!InitializeGfxDevice())
        FailStartup("   gfx device intialization failed\n");
    InstallPlayerHooks();
    if (!PlayerInitEngineGraphics())
        FailStartup("   gfx intialization failed\n");
    if (gEnableGyroscope)
        StartGyroscope();
    InitPlatformInput();
    // The input manager is looked up at each key event, so a key that arrives while there is none
    // is dropped.
    SetHardwareKeyHandler([](int code, bool down) {
        if (InputManager* input = GetInputManager())
            input->SetKeyState(code, down);
    });
    PlayerLoadFirstLevel();
    if (gGfxDevice != nullptr)
        gGfxDevice->GetFrameTimer().Start();
    // Set last, so code that runs during the first level's load still sees false.
    gEngineInitialised = true;
}

bool IsEngineInitialised()
{
    return gEngineInitialised;
}

// Changes the flag alone; nothing is started or shut down.
void SetEngineInitialised(bool initialised)
{
    gEngineInitialised = initialised;
}

// Any non-zero pause state skips both calls, so touches do not age while the player is paused.
void UpdateInputAndMotion()
{
    if (GetPlayerPauseState() != 0)
        return;
    UpdateGyroscope();
    AgeTouches();
}

void PlayerLoopStep()
{
    // On the fixed clock every tick is one frame time long, also the extra
    // steps of an orientation change and the ticks while the player is paused
    // (timers of the run loop, such as the SDK's, go on meanwhile).
    PassFrameTime();
    ++gTickCount;
    if (GetPlayerPauseState() != 0)
    {
        if (GetShellState().glViewReady)
            PresentPausedFrame();
        if (gPausedTick != nullptr)
            gPausedTick(gTickCount);
        FlushConsole();
        return;
    }
    // Held in a local so that both observers get the same number; the first step is 1.
    const int frame = ++gStepCount;
    if (gBeforeStep != nullptr)
        gBeforeStep(frame);
    PlayerLoop();
    if (gAfterStep != nullptr)
        gAfterStep(frame);
    // Asked after gAfterStep, so the frame in which a script quits still reaches that observer.
    InputManager* input = GetInputManager();
    if (input != nullptr && input->ShouldQuit())
    {
        NotifyPlayerEnd();
        PlayerCleanup(true, true);
        std::exit(0);
    }
}

// Any non-zero value counts as paused here. The preferences are synced on resuming as well as on
// pausing.
void SetApplicationPaused(bool paused)
{
    SetPlayerPause(paused ? 2 : 0);
    PlayerPrefs::Sync();
}

int GetPlayerLoopStepCount()
{
    return gStepCount;
}

int GetFrameTickCount()
{
    return gTickCount;
}

void SetPausedTickObserver(PausedTickObserver* observer)
{
    gPausedTick = observer;
}

void SetPlayerEndObserver(PlayerEndObserver* observer)
{
    gPlayerEnd = observer;
}

void NotifyPlayerEnd()
{
    // Cleared before the call, so a second notification, even one made from inside the observer,
    // does nothing until another observer is set.
    PlayerEndObserver* observer = gPlayerEnd;
    gPlayerEnd = nullptr;
    if (observer != nullptr)
        observer();
}

// Replaces both observers together; null switches that side off.
void SetPlayerLoopStepObservers(PlayerLoopStepObserver* before, PlayerLoopStepObserver* after)
{
    gBeforeStep = before;
    gAfterStep = after;
}
