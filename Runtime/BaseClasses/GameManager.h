#pragma once
// Game managers: engine-wide singletons found by slot number in one table.
// Slots 0 to 16 hold global managers (loaded from "mainData" at start-up and
// kept to exit), slots 17 to 20 level managers (they come with each level).
// Every caller checks a slot for null before using it.
#include "Runtime/BaseClasses/BaseObject.h"

struct Ray;

enum ManagerSlot
{
    kPlayerSettings = 0,
    kInputManager = 1,
    kTagManager = 2,
    kAudioManager = 3,
    kScriptMapper = 4,
    kMonoManager = 5,
    kRenderManager = 6,
    kTimeManager = 7,
    kAnimationManager = 8,
    kDelayedCallManager = 9,
    kPhysicsManager = 10,
    kBuildSettings = 11,
    kNotificationManager = 12,
    kQualitySettings = 13,
    kResourceManager = 14,
    kNetworkManager = 15,
    kMasterServerInterface = 16,
    kScene = 17,
    kRenderSettings = 18,
    kHaloManager = 19,
    kLightmapSettings = 20,
    kManagerCount = 21,
    kGlobalManagerCount = 17,
};

class GameManager : public Object
{
    REGISTER_DERIVED_ABSTRACT_CLASS(GameManager, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    GameManager(BaseAllocator* allocator, ObjectCreationMode mode) : Object(allocator, mode) { MarkAsGameManager(); }
    // Empties every slot that holds this manager.
    ~GameManager() override;

    // Player-loop hooks; only the physics and network managers override them.
    virtual void AfterUpdate() {}
    virtual void BeforeFixedSteps() {}
    virtual void BeforeRender() {}
    virtual void FixedStep() {}
    virtual void AfterFixedSteps() {}
    virtual void OnLevelUnload() {}
    virtual bool RaycastAny(const Ray& ray, float maxDistance, int layerMask) { return false; }
    virtual void ZeroTimeScaleStep() {}
    virtual void OnPlayerQuit() {}
    virtual void NetworkUpdate() {}
};

class GlobalGameManager : public GameManager
{
    REGISTER_DERIVED_ABSTRACT_CLASS(GlobalGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    GlobalGameManager(BaseAllocator* allocator, ObjectCreationMode mode) : GameManager(allocator, mode) {}
    const char* GetName() const override { return GetClassName(); }
};

class LevelGameManager : public GameManager
{
    REGISTER_DERIVED_ABSTRACT_CLASS(LevelGameManager, GameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    LevelGameManager(BaseAllocator* allocator, ObjectCreationMode mode) : GameManager(allocator, mode) {}
    const char* GetName() const override { return GetClassName(); }
};

struct ManagerTable
{
    GameManager* managers[kManagerCount] = {};
    // The class each slot's manager must derive from; -1 when not registered.
    int classIDs[kManagerCount] = {};

    // Sets every slot's class ID from its class name (after the registry is built).
    void FillClassIDs();
};

ManagerTable& GetManagerTable();
// The registered class name each slot's manager must derive from.
const char* GetManagerSlotClassName(int slot);

GameManager* GetGameManager(int slot);
inline GameManager* GetGameManagerAt(int slot)
{
    return GetGameManager(slot);
}
Object* GetGameManagerObject(int slot);
void SetGameManager(int slot, GameManager* manager);

// There is no edit mode: the game always plays.
inline bool IsInPlayMode()
{
    return true;
}

template<class TransferFunction>
void GameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
template<class TransferFunction>
void GlobalGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
template<class TransferFunction>
void LevelGameManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
