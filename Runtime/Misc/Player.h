#pragma once
// The engine's top level: start-up, the per-frame loop and the quit.
//
// The shell calls, once and in this order: PlayerInitEngineNoGraphics (the
// data folder's "mainData", the built-in resources and the five settings
// managers), then, after it made the graphics device, PlayerInitEngineGraphics
// (every global manager) and PlayerLoadFirstLevel (level 0, waited for). Each
// init function prints its own failure line and answers false.
//
// PlayerLoop is one frame in the engine's fixed order: present the previous
// frame (never on the first call), time, loading, input, the fixed steps,
// Update, animation, LateUpdate, audio and particles, the queued script
// messages, rendering, end of frame. A nested call from inside a frame is
// refused with an error. The steady-state frame does not touch the heap.
//
// PlayerCleanup is the quit: "OnApplicationQuit" first (a script may cancel
// an unforced quit), then the loading thread, the preferences and, when asked,
// every engine object and service. Main thread only.
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

// One frame's phase times in clock ticks (Platform/Clock.h), cleared right
// after each presentation.
struct PlayerFrameStats
{
    UInt64 fixedBehaviourTime = 0;
    UInt64 physicsTime = 0;
    UInt64 behaviourTime = 0;
    UInt64 delayedCallTime = 0;
    UInt64 skinningTime = 0;
    UInt64 animationTime = 0;
    UInt64 renderTime = 0;
    int fixedStepCount = 0;
};

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationFolder);
bool PlayerInitEngineGraphics();
void PlayerLoadFirstLevel();
// Always true.
bool PlayerLoop();
// False when a script cancelled an unforced quit (the player keeps running).
bool PlayerCleanup(bool cleanupEverything, bool forceQuit);
bool NotifyPlayerQuit(bool forceQuit);

// The engine's class, message, tag and manager-slot set-up; part of the first init.
bool InitializeEngine();
// The job scheduler, the classes' initialisation and the message handlers; once per process.
bool InitializeEngineGraphics();

const PlayerFrameStats& GetPlayerFrameStats();
// -1 when not set.
int GetTargetFrameRate();
void SetTargetFrameRate(int rate);
// The rate the frame wait holds to: the target rate or the screen's refresh
// rate over the vertical-sync count, 1000 when unset, at most 1000.
int ComputeTargetFrameRate();

// Each step of PlayerLoop is named to the trace, when one is set, as it starts.
typedef void PlayerLoopTrace(const char* step);
void SetPlayerLoopTrace(PlayerLoopTrace* trace);

// Back to the state before start-up: the next frame skips its presentation
// again and InitializeEngineGraphics may run again. Tests only.
void ResetPlayerForTests();
