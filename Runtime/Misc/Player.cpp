/*
 * Brings the engine up in two stages, loads the first level and takes everything down again on
 * quit. The first stage opens the data folder and sets up classes, messages and tags; the second
 * needs those and adds the job scheduler, message handlers and the remaining global managers.
 * Other subsystems are reached through the PlayerSubsystemHooks table, so they must install their
 * entries before start-up. The file-level variables hold the persistent manager, the once-only
 * flags and the target frame rate between these calls.
 */
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/WebStream.h"

#include <algorithm>
#include <memory>

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PlayerLocal.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/ThreadIdentity.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const char* const kMainData = "mainData";
// Blocks of the file cache given to every file opened from disk.
const int kPlayerCacheBlockCount = 2;

// Made by PlayerInitEngineNoGraphics and released as the last step of PlayerCleanup, after the
// engine clean-up.
std::unique_ptr<PathNamePersistentManager> gPersistentManager;
bool gEngineGraphicsInitialized = false;
bool gRendererSharedTransformCreated = false;
int gTargetFrameRate = -1;

// A hook left null is skipped, which makes every entry run through here optional.
void RunHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}
} // namespace

PlayerSubsystemHooks& GetPlayerSubsystemHooks()
{
    static PlayerSubsystemHooks hooks;
    return hooks;
}

bool InitializeEngine()
{
    ThreadIdentity::RecordMainThread();
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    // The one hook that start-up insists on: the registry and message tables built below depend on
    // the classes it registers.
    if (hooks.registerAllClasses == nullptr)
    {
        ErrorString("The engine cannot start without the build's class list");
        return false;
    }
    hooks.registerAllClasses();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    GetManagerTable().FillClassIDs();
    RegisterDefaultTagsAndLayers();
    RunHook(hooks.initializeRenderBufferManager);
    InitScreenManager();
    RunHook(hooks.initializeGUIManager);
    RunHook(hooks.initializeGUIClipState);
    InstallLevelLoadingHooks();
    return true;
}

bool InitializeEngineGraphics()
{
    // A repeated call succeeds without doing the work twice. The flag is set only after the last
    // step.
    if (gEngineGraphicsInitialized)
        return true;
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    CreateJobScheduler();
    RunHook(hooks.initializeShaderParser);
    InitializeAllClasses();
    BuildMessageHandlers();
    GetBuiltinResourceManager().Initialize();
    RunHook(hooks.createDefaultShader);
    gEngineGraphicsInitialized = true;
    return true;
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationFolder)
{
    // Checked before anything is created, so a wrong folder leaves no persistent manager behind
    // and the current directory unchanged.
    if (!FileExists(AppendPathName(dataFolder, kMainData)))
    {
        ConsolePrintf("No mainData file was found, quitting player!\n");
        return false;
    }
    gPersistentManager = std::make_unique<PathNamePersistentManager>(kPlayerCacheBlockCount);
    // From here on files are named relative to the data folder: the loads below pass the bare
    // "mainData", while the check above needed the full path.
    SetCurrentDirectory(dataFolder);
    // Downloads advance once a frame at the loop's web-stream step.
    GetPlayerSubsystemHooks().updateWebStreams = &UpdateWebStreams;
    gPersistentManager->SetPathRemap(PersistentManager::kBuiltinResourcesPath,
                                     AppendPathName(applicationFolder, "Data/zorva default resources"));
    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // An empty string means success; any other text is the reason for the failure.
    const std::string error = PreloadGlobalManagers(kMainData);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const std::string error = PlayerLoadGlobalManagers(kMainData);
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Has its own flag, set only once the global managers have loaded, so a failed load leaves
    // this step for the next attempt and a later call does not repeat it.
    if (!gRendererSharedTransformCreated)
    {
        RunHook(GetPlayerSubsystemHooks().initializeRendererSharedTransform);
        gRendererSharedTransformCreated = true;
    }
    return true;
}

void PlayerLoadFirstLevel()
{
    ResetLevelStateForFirstLevel();
    RebuildGameManagerTable({});
    PreloadManager& preload = GetPreloadManager();
    PreloadLevelOperation* operation = preload.LoadLevelAsync(kMainData, "sharedassets0.assets", 0,
                                                              PreloadLevelOperation::kLoadMainData, true);
    // Blocks until the level is in. The operation is released only after this, so the pointer
    // stays usable for the whole load.
    preload.WaitForAllAsyncOperationsToComplete();
    operation->Release();
    // Time is reset after the blocking load rather than before it.
    if (TimeManager* time = GetTimeManager())
        time->ResetTime();
}

bool NotifyPlayerQuit(bool forceQuit)
{
    // Without player settings there is nothing to ask, so the quit is agreed at once and no
    // message is sent.
    if (GetGameManager(kPlayerSettings) == nullptr)
        return true;
    InputManager* input = GetInputManager();
    // The flag goes up before the message so that a handler can take it down again; the test below
    // reads what is left. If a handler clears it, an unforced quit returns false before the
    // managers, the cursor or the loading thread are touched. A forced quit ignores the flag, and
    // without an input manager a quit cannot be cancelled.
    if (input != nullptr)
        input->SetShouldQuit(true);
    SendMessageToEveryActiveGameObject(kOnApplicationQuit, MessageData());
    if (!forceQuit && input != nullptr && !input->ShouldQuit())
        return false;

    for (int slot : {kNetworkManager, kMasterServerInterface})
        if (GameManager* manager = GetGameManager(slot))
            manager->OnPlayerQuit();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetShowCursor(true);
        screen->SetLockCursor(false);
        screen->SetCursorInsideWindow(false);
        screen->SetCursorLockAllowed(false);
    }
    GetPreloadManager().Stop();
    return true;
}

bool PlayerCleanup(bool cleanupEverything, bool forceQuit)
{
    // The pause state is set directly before the quit message goes out, and put back to 0 if the
    // quit is cancelled, so the player carries on running.
    SetPlayerPauseStateDirectly(2);
    if (!NotifyPlayerQuit(forceQuit))
    {
        SetPlayerPauseStateDirectly(0);
        return false;
    }
    DestroyPreloadManager();
    PlayerPrefs::Sync();
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    if (cleanupEverything)
    {
        CleanupEngine();
        RunHook(hooks.shutdownScriptRuntime);
    }
    RunHook(hooks.resetPlatformInput);
    gPersistentManager.reset();
    return true;
}

int GetTargetFrameRate()
{
    return gTargetFrameRate;
}

void SetTargetFrameRate(int rate)
{
    gTargetFrameRate = rate;
}

// Vertical sync, when on, overrides the target rate. At 120 Hz with a count of 2 the result is 60;
// an unknown refresh rate is taken as 60, which gives 30 for the same count. With sync off, the
// unset value -1 becomes 1000, and a target of 5000 is cut to 1000.
int ComputeTargetFrameRate()
{
    int rate = gTargetFrameRate;
    if (QualitySettings* quality = GetQualitySettings();
        quality != nullptr && quality->GetCurrent().vSyncCount > 0)
    {
        ScreenManager* screen = GetScreenManagerPtr();
        int refreshRate = screen != nullptr ? screen->GetCurrentResolution().refreshRate : 0;
        if (refreshRate <= 0)
            refreshRate = 60;
        rate = refreshRate / quality->GetCurrent().vSyncCount;
    }
    return rate < 0 ? 1000 : std::min(rate, 1000);
}

// Clears the once-only flags, the target rate, the pause state and the loop state; the hook table
// and the persistent manager stay as they are.
void ResetPlayerForTests()
{
    gEngineGraphicsInitialized = false;
    gRendererSharedTransformCreated = false;
    gTargetFrameRate = -1;
    SetPlayerPauseStateDirectly(0);
    ResetPlayerLoopState();
}
