#pragma once
// Filling the game-manager table and tearing the engine down.
//
// In "mainData" the global manager of slot s is the object at path ID s + 1.
// Start-up preloads the five settings managers the graphics start-up needs
// (slots 0, 1, 11, 6, 13), then loads every global slot 0 .. 16, making a
// default manager for each slot the data leaves empty, and verifies that each
// global slot holds exactly one manager. A level brings its own managers and
// the table is rebuilt from the live ones. Errors come back as text, empty on
// success. Slots whose class is not in this build (class ID -1) stay empty.
//
// Quit: CleanupEngine deletes every object (global managers last, the player
// settings of slot 0 at the very end) and frees the engine's services.
// Main thread only.
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"

std::string PreloadGlobalManagers(const std::string& path);
std::string PlayerLoadGlobalManagers(const std::string& path);
// Made through the class factory, reset, awakened (mode 0) and named after its class.
GameManager* CreateDefaultGameManager(int classID);
// Every slot from the live managers of its exact class; a default for an
// empty slot, the first of several (with an error).
void RebuildGameManagerTable(const std::vector<SInt32>& managerInstanceIDs);
// Each class-bearing slot gets the one live manager derived from its class;
// global slots without one, or with several, are named in the answer.
std::string VerifyGlobalManagers();

void CleanupEngine();
void CleanupAllObjects();

// The services of subsystems above this one that the clean-up drives; each
// subsystem installs its functions when it starts. A missing one is skipped.
struct EngineCleanupHooks
{
    bool (*isKeptObject)(SInt32 instanceID) = nullptr; // survives level loads
    void (*flushTextMeshes)() = nullptr;
    void (*destroyRendererHiddenTransform)() = nullptr;
    void (*releaseTemporaryRenderTextures)() = nullptr;
    void (*releaseMaterialCachedStates)() = nullptr;
    void (*cleanupDefaultShader)() = nullptr;
    void (*cleanupRenderBufferManager)() = nullptr;
    void (*cleanupGUIManager)() = nullptr;
    void (*cleanupGUIClipState)() = nullptr;
};
void SetEngineCleanupHooks(const EngineCleanupHooks& hooks);
// For subsystems that install their own entries only.
EngineCleanupHooks& GetEngineCleanupHooks();
