#pragma once
// Levels, kept objects and the player's pause state.
//
// A level request (a name, or an index into the build settings) becomes a
// level file and its shared-assets file; the preload manager reads them on
// its loading thread and then, on the main thread, hands the level to one of
// the three integrations below (installed into the preload manager by
// InstallLevelLoadingHooks):
//   - a switch replaces the current level: the kept objects and everything
//     they reference survive (deactivated during the switch, active again
//     before "OnLevelWasLoaded" with the new index is broadcast), every other
//     scene game object and the level managers are destroyed, and unused
//     assets are collected;
//   - an additive load adds the level's objects and changes neither the
//     loaded index nor sends "OnLevelWasLoaded";
//   - the first level replaces the default level managers.
//
// Pause states: 0 running, 1 paused, 2 paused with screen updates stopped;
// the player loop runs only in state 0. Main thread only.
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class Object;
class PreloadLevelOperation;

namespace Player
{
// Resolves a level: by name when index is -1 (a streamed level first, then
// the build settings), else by index. False, with the not-in-build error, for
// a level the build does not have.
bool LoadLevel(const std::string& name, int index, std::string& levelPath, std::string& sharedAssetsPath,
               int& resolvedIndex);
// A memory stream is registered under "BuildPlayer-<name>".
bool CanStreamedLevelBeLoaded(const std::string& name);
std::string GetLoadedLevelName();
void DontDestroyOnLoad(Object* object);
void KeepObjectAlive(Object* object);
bool IsKeptObject(SInt32 instanceID);

void SwitchToLoadedLevel(int levelIndex, const std::string& levelPath,
                         const std::vector<SInt32>& levelManagers);
} // namespace Player

// -1 before the first level.
int GetLoadedLevel();
void CompleteFirstLevelLoad(const std::vector<SInt32>& levelManagers);
void CompleteAdditiveLevelLoad(const std::string& levelPath, const std::vector<SInt32>& loadedObjects);
// The first level's start: no kept objects, loaded level 0.
void ResetLevelStateForFirstLevel();
// Installs the three integrations into the preload manager's hooks.
void InstallLevelLoadingHooks();

// The scripts' level load: resolves the level and queues it (mode 1 when
// additive, else 0). The caller holds one reference of the answer; null, with
// the not-in-build error, for an unknown level.
PreloadLevelOperation* QueueLevelLoad(const std::string& name, int index, bool additive,
                                      bool completeNextFrame);

void SetPlayerPause(int state);
int GetPlayerPauseState();
// The quit's direct store, without notifications.
void SetPlayerPauseStateDirectly(int state);
void SetRunInBackground(bool run);
bool GetRunInBackground();
