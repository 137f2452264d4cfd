// PlayerLoop: one frame in the engine's fixed order. Every step names itself
// to the trace before it runs, also when its subsystem has not installed
// anything yet, so the order is visible from the start.
#include <cmath>

#include "Platform/Clock.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLocal.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SendMessageQueue.h"
#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Set from PlayerLoop's entry to its end, so a call made from inside one of the frame's steps is
// turned away instead of starting a second frame.
bool gLoopRunning = false;
// True until one frame has run: presentation happens at the start of a frame and shows what the
// previous one rendered, which the first frame does not have.
bool gSkipNextPresent = true;
// Filled step by step during a frame and cleared in PlayerPresentFrame of the next, so between two
// calls of PlayerLoop it holds the finished frame's figures.
PlayerFrameStats gFrameStats;
PlayerLoopTrace* gTrace = nullptr;

inline void Trace(const char* step)
{
    if (gTrace != nullptr)
        gTrace(step);
}

// Adds the scope's clock ticks to one of the frame's phase times.
class PhaseTimer
{
public:
    // Holds a reference and adds to it, so several scopes can share one total: behaviourTime sums
    // the BehaviourManager and the LateBehaviourManager pass.
    explicit PhaseTimer(UInt64& total) : m_Total(total), m_Start(GetClockTicks()) {}
    ~PhaseTimer() { m_Total += GetClockTicks() - m_Start; }
    // A copy would add the same span a second time when it is destroyed.
    PhaseTimer(const PhaseTimer&) = delete;
    PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
    UInt64& m_Total;
    UInt64 m_Start;
};

void Step(const char* name, void (*hook)())
{
    Trace(name);
    if (hook != nullptr)
        hook();
}

void TimedStep(const char* name, void (*hook)(), UInt64& total)
{
    Trace(name);
    PhaseTimer timer(total);
    if (hook != nullptr)
        hook();
}

// Looks the slot up at each call rather than keeping a pointer, because a level switch rebuilds
// the manager table. An empty slot is still traced, but nothing is called.
void ManagerStep(const char* name, int slot, void (GameManager::*hook)())
{
    Trace(name);
    if (GameManager* manager = GetGameManager(slot))
        (manager->*hook)();
}

void TimedManagerStep(const char* name, int slot, void (GameManager::*hook)(), UInt64& total)
{
    Trace(name);
    PhaseTimer timer(total);
    if (GameManager* manager = GetGameManager(slot))
        (manager->*hook)();
}

void BehaviourPass(const char* name, BaseBehaviourManager* manager, UInt64& total)
{
    Trace(name);
    PhaseTimer timer(total);
    if (manager != nullptr)
        manager->RunPass();
}

void RunDelayedCalls(const char* name, int modeMask)
{
    Trace(name);
    PhaseTimer timer(gFrameStats.delayedCallTime);
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->RunDueCalls(modeMask);
}

void UpdateCursorInsideWindow()
{
    Trace("UpdateCursorInsideWindow");
    ScreenManager* screen = GetScreenManagerPtr();
    InputManager* input = GetInputManager();
    if (screen == nullptr || input == nullptr)
        return;
    const Vector2f& position = input->GetMousePosition();
    // Both edges count as inside: with a width of 480, x = 480 is inside and x = 480.5 is not.
    const bool inside = position.x >= 0.0f && position.x <= static_cast<float>(screen->GetWidth()) &&
                        position.y >= 0.0f && position.y <= static_cast<float>(screen->GetHeight());
    screen->SetCursorInsideWindow(inside);
}

void PlayerPresentFrame()
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    Step("PlayerPresentFrame", hooks.presentFrame);
    // The device's and the loop's statistics are cleared only after the present hook, which can
    // therefore still read those of the frame it shows.
    if (hooks.resetDeviceFrameStats != nullptr)
        hooks.resetDeviceFrameStats();
    gFrameStats = PlayerFrameStats();
}

void AdvanceTime(TimeManager* time)
{
    Trace("TimeManager::WaitForFrameInterval");
    if (time != nullptr)
        time->WaitForFrameInterval(ComputeTargetFrameRate());
    Trace("TimeManager::Update");
    if (time != nullptr)
        time->Update();
}

void ExpireSceneVisibility(TimeManager* time)
{
    Trace("Scene::ExpireVisibility");
    if (time == nullptr)
        return;
    // Only the low 16 bits are passed on, as a signed number: count 32767 stays 32767, 32768
    // becomes -32768 and 65536 becomes 0. The hook has to cope with this wrap.
    const SInt16 renderFrame = static_cast<SInt16>(time->GetRenderFrameCount() & 0xFFFF);
    if (PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks(); hooks.expireSceneVisibility != nullptr)
        hooks.expireSceneVisibility(renderFrame);
    // Raised after the hook, which thus gets the count from before this frame's increase; the
    // count advances even when no hook is installed.
    time->IncreaseRenderFrameCount();
}

// Runs as many fixed steps as StepFixedTime grants, possibly none. If it answers true three times,
// BeforeFixedSteps runs once, the loop body three times, and fixedStepCount becomes 3.
void RunFixedSteps(TimeManager* time)
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    // Compared with a small tolerance, so a scale that is only almost zero counts as stopped too.
    // This does not bypass the loop below; StepFixedTime still decides about that.
    if (time != nullptr && std::fabs(time->GetTimeScale()) < 0.000001f)
        ManagerStep("PhysicsManager::ZeroTimeScaleStep", kPhysicsManager, &GameManager::ZeroTimeScaleStep);

    int steps = 0;
    while (time != nullptr && time->StepFixedTime())
    {
        if (steps == 0)
            ManagerStep("PhysicsManager::BeforeFixedSteps", kPhysicsManager, &GameManager::BeforeFixedSteps);
        Step("AudioManager::FixedUpdate", hooks.audioFixedUpdate);
        // Scripts run before the physics step, so what they change is in place when that same step
        // is simulated.
        BehaviourPass("FixedBehaviourManager", GetFixedBehaviourManager(), gFrameStats.fixedBehaviourTime);
        // UpdatePhase calls this hook once more, so a frame with three fixed steps calls it four
        // times, all added to animationTime.
        TimedStep("AnimationManager::Update", hooks.animationUpdate, gFrameStats.animationTime);
        TimedManagerStep("PhysicsManager::FixedStep", kPhysicsManager, &GameManager::FixedStep,
                         gFrameStats.physicsTime);
        RunDelayedCalls("DelayedCallManager::RunDueCalls(1)", DelayedCallManager::kRunFixedFrameRate);
        ++steps;
    }
    gFrameStats.fixedStepCount = steps;
    // Outside the loop, so it also runs in a frame without any fixed step.
    ManagerStep("PhysicsManager::AfterFixedSteps", kPhysicsManager, &GameManager::AfterFixedSteps);
}

void UpdatePhase()
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    Step("GUIManager::DispatchInputEvents", hooks.dispatchGUIEvents);
    BehaviourPass("BehaviourManager", GetBehaviourManager(), gFrameStats.behaviourTime);
    RunDelayedCalls("DelayedCallManager::RunDueCalls(2)", DelayedCallManager::kRunDynamicFrameRate);
    TimedStep("AnimationManager::Update", hooks.animationUpdate, gFrameStats.animationTime);
    ManagerStep("PhysicsManager::AfterUpdate", kPhysicsManager, &GameManager::AfterUpdate);
    ManagerStep("NetworkManager::NetworkUpdate", kNetworkManager, &GameManager::NetworkUpdate);
    ManagerStep("MasterServerInterface::NetworkUpdate", kMasterServerInterface, &GameManager::NetworkUpdate);
    // Comes after the animation update and the physics manager's AfterUpdate, so late behaviours
    // see the results of both.
    BehaviourPass("LateBehaviourManager", GetLateBehaviourManager(), gFrameStats.behaviourTime);
    // The second run with this mask in the frame picks up calls that became due since the first,
    // such as ones queued by the late behaviours.
    RunDelayedCalls("DelayedCallManager::RunDueCalls(2)", DelayedCallManager::kRunDynamicFrameRate);
    Step("AudioManager::Update", hooks.audioUpdate);
    Step("ParticleEmitter::UpdateAllParticleSystems", hooks.updateParticleSystems);
}

void PrepareRendering(bool deviceValid)
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    if (deviceValid)
        ManagerStep("PhysicsManager::BeforeRender", kPhysicsManager, &GameManager::BeforeRender);
    // Runs even with an invalid device, unlike the two steps around it, which are then neither
    // called nor traced.
    Step("Renderer::UpdateDirtyRenderers", hooks.updateDirtyRenderers);
    if (deviceValid)
        TimedStep("SkinnedMeshRenderer::UpdateAllSkinnedMeshes", hooks.updateSkinnedMeshes,
                  gFrameStats.skinningTime);
}

void Render(bool deviceValid)
{
    if (!deviceValid)
    {
        LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
        // Leaving here also skips the end-of-frame delayed calls and Scene::EndFrame for this
        // frame; PlayerLoop still goes on to GfxDevice::EndFrame.
        return;
    }
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    // Covers the whole rest of the function, so the end-of-frame delayed calls count in both
    // renderTime and delayedCallTime; the phase times must not be summed as if they were disjoint.
    PhaseTimer timer(gFrameStats.renderTime);
    Step("RenderManager::RenderOffscreenCameras", hooks.renderOffscreenCameras);
    Step("RenderManager::RenderCameras", hooks.renderOnscreenCameras);
    Step("GUIManager::Repaint", hooks.repaintGUI);
    RunDelayedCalls("DelayedCallManager::RunDueCalls(32)", DelayedCallManager::kEndOfFrame);
    Step("Scene::EndFrame", hooks.sceneEndFrame);
}
} // namespace

bool PlayerLoop()
{
    if (gLoopRunning)
    {
        ErrorString("PlayerLoop called recursively!");
        // The answer is the same as for a completed frame, so a caller cannot tell a refused call
        // by it.
        return true;
    }
    gLoopRunning = true;
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();

    UpdateCursorInsideWindow();
    if (gSkipNextPresent)
        Trace("PlayerPresentFrame skipped");
    else
        PlayerPresentFrame();
    gSkipNextPresent = false;
    Step("GfxDevice::BeginFrame", hooks.beginFrame);

    TimeManager* time = GetTimeManager();
    AdvanceTime(time);
    Step("UpdateWebStreams", hooks.updateWebStreams);
    Trace("PreloadManager::UpdatePreloading");
    GetPreloadManager().UpdatePreloading();
    time = GetTimeManager(); // a level switch rebuilds the manager table
    ExpireSceneVisibility(time);
    Step("RenderBufferManager::GarbageCollect", hooks.collectRenderBuffers);
    Step("TextMeshGenerator2::GarbageCollect", hooks.collectTextMeshes);
    Trace("InputManager::Update");
    // Fetched after UpdatePreloading, where a level switch can replace managers, and then used
    // until the frame's end.
    InputManager* input = GetInputManager();
    if (input != nullptr)
        input->Update();
    RunDelayedCalls("DelayedCallManager::RunDueCalls(4)", DelayedCallManager::kRunStartupFrame);

    RunFixedSteps(time);
    // Sampled before the update phase and compared after EndFrame, so input is reset only in the
    // frame where text field input goes from off to on, not while it stays on.
    const bool textFieldInputBefore = input != nullptr && input->GetTextFieldInput();
    UpdatePhase();

    // A missing hook counts as a valid device. The state is asked once, so preparation and
    // rendering act on the same answer.
    const bool deviceValid = hooks.isDeviceValidState == nullptr || hooks.isDeviceValidState();
    PrepareRendering(deviceValid);
    Trace("FlushQueuedSendMessages");
    // Delivered before Render, so what the receivers change can still show in this frame.
    FlushQueuedSendMessages(GetSendMessageQueue());
    Trace("UpdateManager");
    if (UpdateManager* updates = GetUpdateManager())
        updates->RunPass();
    Render(deviceValid);
    Step("GfxDevice::EndFrame", hooks.endFrame);

    Trace("ScreenManager::Update");
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->Update();
    Trace("InputManager::EndFrame");
    if (input != nullptr)
    {
        input->EndFrame();
        if (input->GetTextFieldInput() && !textFieldInputBefore)
        {
            Trace("InputManager::ResetInput");
            input->ResetInput();
        }
    }
    Trace("FrameBlockAllocator::Reset");
    // Comes after the frame's steps, so none of them may keep memory from this allocator for the
    // next frame.
    FrameBlockAllocator.Reset(true);
    FlushConsole();
    gLoopRunning = false;
    return true;
}

// Returns the live statistics, not a snapshot: a caller that needs the values past the next
// presentation has to copy them.
const PlayerFrameStats& GetPlayerFrameStats()
{
    return gFrameStats;
}

// Null turns tracing off. ResetPlayerLoopState leaves the trace installed.
void SetPlayerLoopTrace(PlayerLoopTrace* trace)
{
    gTrace = trace;
}

void ResetPlayerLoopState()
{
    gLoopRunning = false;
    gSkipNextPresent = true;
    // Needed here because the next frame skips PlayerPresentFrame, which otherwise does the
    // clearing; old times would run on into the new ones.
    gFrameStats = PlayerFrameStats();
}
