// zorva-player: the engine's player. Until the device shell gives it a window
// and a GL surface it runs headless only:
//
//   zorva-player --data <folder> --headless --frames N
//                [--frame-time <seconds>]   a fixed clock: each frame is exactly that long
//                [--trace]                  prints every step of every frame
//                [--keep <name>]            marks a game object of the first level to survive level loads
//                [--load-level <name or index> --at-frame K]   loads a level before frame K, as a script
//                would
//
// The folder is the application's "Data" folder ("mainData", the level files,
// "sharedassets<n>.assets", the script assemblies in "Managed"); the built-in
// resources are looked for in the folder above it. The script runtime starts
// first, with that "Managed" folder. After N frames the player quits as a
// script's quit would: the clean-up runs and the process exits with status 0.
// A failed start-up prints its line and exits with status 1.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Clock.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
struct Options
{
    std::string dataFolder;
    bool headless = false;
    int frames = -1;
    double frameTime = 0.0; // 0: the real clock
    bool trace = false;
    std::vector<std::string> keep;
    std::string loadLevel;
    int loadAtFrame = -1;
};

int Usage()
{
    fprintf(stderr,
            "usage: zorva-player --data <folder> --headless --frames N [--frame-time <seconds>] [--trace]\n"
            "                    [--keep <name>] [--load-level <name or index> --at-frame K]\n");
    return 2;
}

bool ParseInt(const char* text, int& value)
{
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--headless")
            options.headless = true;
        else if (option == "--trace")
            options.trace = true;
        else if (option == "--data" && hasValue)
            options.dataFolder = argv[++i];
        else if (option == "--frames" && hasValue)
        {
            if (!ParseInt(argv[++i], options.frames))
                return false;
        }
        else if (option == "--frame-time" && hasValue)
        {
            char* end = nullptr;
            options.frameTime = strtod(argv[++i], &end);
            if (*end != '\0' || !(options.frameTime > 0.0 && options.frameTime < 10.0))
                return false;
        }
        else if (option == "--keep" && hasValue)
            options.keep.push_back(argv[++i]);
        else if (option == "--load-level" && hasValue)
            options.loadLevel = argv[++i];
        else if (option == "--at-frame" && hasValue)
        {
            if (!ParseInt(argv[++i], options.loadAtFrame))
                return false;
        }
        else
            return false;
    }
    const bool levelOptionsAgree = options.loadLevel.empty() == (options.loadAtFrame < 0);
    return !options.dataFolder.empty() && options.frames >= 0 && levelOptionsAgree;
}

void PrintTraceStep(const char* step)
{
    printf("  %s\n", step);
}

// The names of the active game objects, sorted.
std::string ActiveGameObjectNames()
{
    std::vector<std::string> names;
    for (List<Zorva::GameObject>* list : {&GetActiveTaggedGameObjects(), &GetActiveUntaggedGameObjects()})
        for (ListNode<Zorva::GameObject>* node = list->front(); node != list->end(); node = node->GetNext())
            names.push_back(node->GetData()->GetName());
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

void PrintLoadedLevel()
{
    printf("level %d \"%s\" loaded; active game objects: %s\n", GetLoadedLevel(),
           Player::GetLoadedLevelName().c_str(), ActiveGameObjectNames().c_str());
}

// The screen manager's allowed and requested orientations from the player settings.
void ApplyOrientationSettings()
{
    PlayerSettings* settings = GetPlayerSettings();
    ScreenManager* screen = GetScreenManagerPtr();
    if (settings == nullptr || screen == nullptr)
        return;
    const int maskBits[] = {1, 2, 8, 4};
    for (int i = 0; i < 4; ++i)
        screen->SetAllowedOrientation(maskBits[i], settings->IsOrientationAllowed(i));
    const int requested[] = {kPortrait, kPortraitUpsideDown, kLandscapeRight, kLandscapeLeft, kAutoRotation};
    const int index = settings->GetDefaultScreenOrientation();
    screen->SetRequestedOrientation(index >= 0 && index < 5 ? requested[index] : kOrientationUnknown);
}

bool KeepGameObject(const std::string& name)
{
    Transform* transform = Zorva::GameObject::Find(name.c_str());
    if (transform == nullptr || transform->GetGameObject() == nullptr)
    {
        fprintf(stderr, "zorva-player: no active game object \"%s\" to keep\n", name.c_str());
        return false;
    }
    Player::DontDestroyOnLoad(transform->GetGameObject());
    return true;
}

// What a script's level load does: resolve the level and queue it to complete in the next frame.
void RequestLevelLoad(const std::string& level)
{
    int index = -1;
    const bool byIndex = ParseInt(level.c_str(), index);
    PreloadLevelOperation* operation =
        QueueLevelLoad(byIndex ? std::string() : level, byIndex ? index : -1, false, true);
    if (operation != nullptr)
        operation->Release();
}

std::string AbsoluteFolder(const std::string& folder)
{
    char resolved[PATH_MAX];
    return realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
}

int Run(const Options& options)
{
    FakeTimeSource fixedClock;
    std::optional<ScopedTimeSource> fixedClockScope;
    if (options.frameTime > 0.0)
        fixedClockScope.emplace(fixedClock);
    const std::string dataFolder = AbsoluteFolder(options.dataFolder);
    const std::string managedFolder = AppendPathName(dataFolder, "Managed");
    if (!InitializeScriptRuntime({managedFolder}, managedFolder))
    {
        ConsolePrintf("   mono intialization failed\n");
        return 1;
    }
    if (!PlayerInitEngineNoGraphics(dataFolder, DeleteLastPathNameComponent(dataFolder)))
    {
        ConsolePrintf("   engine intialization failed\n");
        return 1;
    }
    ApplyOrientationSettings();
    if (!PlayerInitEngineGraphics())
    {
        ConsolePrintf("   gfx intialization failed\n");
        return 1;
    }
    PlayerLoadFirstLevel();
    PrintLoadedLevel();
    for (const std::string& name : options.keep)
        if (!KeepGameObject(name))
            return 1;

    if (options.trace)
        SetPlayerLoopTrace(&PrintTraceStep);

    for (int frame = 1;; ++frame)
    {
        if (frame == options.loadAtFrame)
            RequestLevelLoad(options.loadLevel);
        InputManager* input = GetInputManager();
        if (frame > options.frames && input != nullptr)
            input->SetShouldQuit(true); // as a script's quit request
        else if (GetPlayerPauseState() == 0)
        {
            if (options.trace)
                printf("frame %d\n", frame);
            const int levelBefore = GetLoadedLevel();
            if (options.frameTime > 0.0)
                fixedClock.AdvanceSeconds(options.frameTime);
            PlayerLoop();
            if (options.trace)
                printf("  fixed steps: %d\n", GetPlayerFrameStats().fixedStepCount);
            if (GetLoadedLevel() != levelBefore)
                PrintLoadedLevel();
        }
        input = GetInputManager();
        if (input != nullptr && input->ShouldQuit())
        {
            SetPlayerLoopTrace(nullptr);
            PlayerCleanup(true, true);
            printf("quit after %d frames\n", frame - 1);
            return 0;
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return Usage();
    if (!options.headless)
    {
        fprintf(stderr, "zorva-player: a window needs the device shell; run with --headless\n");
        return 2;
    }
    return Run(options);
}
