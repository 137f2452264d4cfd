/*
 * Keeps the one table of manager pointers, indexed by slot, with the class name belonging to each
 * slot. Managers are put in through SetGameManager or the table itself and take themselves out
 * when destroyed, so a slot does not outlive its manager. The table does not own them.
 */
#include "Runtime/BaseClasses/GameManager.h"

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(GameManager)
IMPLEMENT_OBJECT_SERIALIZE(GameManager)
IMPLEMENT_CLASS(GlobalGameManager)
IMPLEMENT_OBJECT_SERIALIZE(GlobalGameManager)
IMPLEMENT_CLASS(LevelGameManager)
IMPLEMENT_OBJECT_SERIALIZE(LevelGameManager)

namespace
{
// Indexed by ManagerSlot, so the order must follow that enum.
const char* const kSlotClassNames[kManagerCount] = {
    "PlayerSettings", "InputManager",     "TagManager",      "AudioManager",     "ScriptMapper",
    "MonoManager",    "RenderManager",    "TimeManager",     "AnimationManager", "DelayedCallManager",
    "PhysicsManager", "BuildSettings",    "NotificationManager", "QualitySettings", "ResourceManager",
    "NetworkManager", "MasterServerInterface", "Scene",      "RenderSettings",   "HaloManager",
    "LightmapSettings",
};

ManagerTable gManagerTable;

// The console opens once the player settings exist.
bool PlayerSettingsExist()
{
    return gManagerTable.managers[kPlayerSettings] != nullptr;
}
struct InstallConsoleQuery
{
    // Runs during static initialization, before main; the query itself reads the table only when
    // called.
    InstallConsoleQuery() { SetConsoleReadyQuery(&PlayerSettingsExist); }
} gInstallConsoleQuery;
} // namespace

GameManager::~GameManager()
{
    // Goes through the whole table, since nothing stops one manager from being set in several
    // slots.
    for (GameManager*& slot : gManagerTable.managers)
        if (slot == this)
            slot = nullptr;
}

void ManagerTable::FillClassIDs()
{
    for (int& classID : classIDs)
        classID = -1;
    for (int slot = 0; slot < kManagerCount; ++slot)
        classIDs[slot] = ClassNameToID(kSlotClassNames[slot]);
}

ManagerTable& GetManagerTable()
{
    return gManagerTable;
}

const char* GetManagerSlotClassName(int slot)
{
    return slot >= 0 && slot < kManagerCount ? kSlotClassNames[slot] : "";
}

GameManager* GetGameManager(int slot)
{
    // The slot must be in 0 to 20: unlike GetManagerSlotClassName, this does no range check.
    return gManagerTable.managers[slot];
}

Object* GetGameManagerObject(int slot)
{
    return gManagerTable.managers[slot];
}

void SetGameManager(int slot, GameManager* manager)
{
    gManagerTable.managers[slot] = manager;
}
