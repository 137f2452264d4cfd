#pragma once
// The platform functions through which the application delegate drives the
// engine: InitApplication brings it up once, in a fixed order, and ends the
// process with status 1 at the first failed step (after its console line);
// UpdateInputAndMotion is the input step at the start of every frame;
// PlayerLoopStep runs one player-loop step and ends the process (status 0,
// after the clean-up) once a script asked to quit; SetApplicationPaused
// pauses and resumes the player. Main thread only.
#include <string>

// Cleared by RegisterMonoModules: this build never starts the gyroscope.
extern bool gEnableGyroscope;

// The data folder is the bundle's "Data" unless given.
void InitApplication(const std::string& bundlePath, const std::string& dataFolder = std::string());
bool IsEngineInitialised();
void SetEngineInitialised(bool initialised);

void UpdateInputAndMotion();
void PlayerLoopStep();
void SetApplicationPaused(bool paused);

// Player-loop steps run so far (the frame number of the last one).
int GetPlayerLoopStepCount();
// Ticks of the frame driver so far: the steps and the ticks while paused.
int GetFrameTickCount();
// Called at each tick while the player is paused, with the tick count.
typedef void PausedTickObserver(int tick);
void SetPausedTickObserver(PausedTickObserver* observer);
// Called once as the run ends by a script's quit or a closed window, before
// the clean-up: the player executable's closing lines hang here.
typedef void PlayerEndObserver();
void SetPlayerEndObserver(PlayerEndObserver* observer);
void NotifyPlayerEnd();
// Around each PlayerLoop call of PlayerLoopStep, with its frame number: the
// player executable's frame trace and scripted actions hang here.
typedef void PlayerLoopStepObserver(int frame);
void SetPlayerLoopStepObservers(PlayerLoopStepObserver* before, PlayerLoopStepObserver* after);
