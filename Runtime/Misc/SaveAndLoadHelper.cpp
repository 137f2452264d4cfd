/*
 * Fills the game-manager table from a data file or from the live objects, and takes the engine's
 * objects and services down in a fixed order. Start-up goes through PreloadGlobalManagers and
 * PlayerLoadGlobalManagers, the latter ending in a check that rebuilds the table from the live
 * managers; RebuildGameManagerTable does the similar job for a given list of managers. Clean-up
 * works on sorted snapshots of instance IDs, so that its order does not depend on the registry's
 * hash order. The hooks let it drive other subsystems, and the manager table is the state shared
 * by both halves.
 */
#include "Runtime/Misc/SaveAndLoadHelper.h"

#include <algorithm>
#include <map>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
EngineCleanupHooks gHooks;

const int kPreloadedSlots[] = {kPlayerSettings, kInputManager, kBuildSettings, kRenderManager,
                               kQualitySettings};

void RunHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

// Without the hook no object counts as kept, and the passes that spare kept objects then take them
// too.
bool IsKept(SInt32 instanceID)
{
    return gHooks.isKeptObject != nullptr && gHooks.isKeptObject(instanceID);
}

int SlotClassID(int slot)
{
    return GetManagerTable().classIDs[slot];
}

Object* LoadFromMainData(PersistentManager& persistent, const std::string& path, int slot)
{
    // Path IDs start one above the slots: the quality settings of slot 13 are object 14.
    return PPtr<Object>::FromInstanceID(persistent.GetInstanceIDFromPathAndFileID(path, slot + 1)).Resolve();
}

// Live objects passing the filter, by ascending instance ID (the registry's own order is a hash order).
template <class Filter> std::vector<SInt32> LiveObjectIDs(Filter filter)
{
    // IDs and not pointers, because callers delete while walking the list and one deletion can
    // take further objects with it. They look each ID up again and skip those that are gone.
    std::vector<SInt32> ids;
    ForEachLiveObject(
        [&](Object* object)
        {
            if (filter(*object))
                ids.push_back(object->GetInstanceID());
        });
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The live game managers by ascending instance ID, from the registry's own
// list of them (a walk over every live object would cost the level's size).
std::vector<GameManager*> LiveGameManagers()
{
    std::vector<Object*> live;
    GetLiveGameManagers(live);
    std::vector<GameManager*> managers;
    managers.reserve(live.size());
    // The unchecked cast relies on the registry's list holding nothing but game managers.
    for (Object* object : live)
        managers.push_back(static_cast<GameManager*>(object));
    std::sort(managers.begin(), managers.end(), [](const GameManager* a, const GameManager* b)
              { return a->GetInstanceID() < b->GetInstanceID(); });
    return managers;
}
} // namespace

void SetEngineCleanupHooks(const EngineCleanupHooks& hooks)
{
    gHooks = hooks;
}

EngineCleanupHooks& GetEngineCleanupHooks()
{
    return gHooks;
}

// Stops at the first slot that fails, so the slots after it in the list are not loaded. Without a
// persistent manager, the first slot that has a class already fails.
std::string PreloadGlobalManagers(const std::string& path)
{
    PersistentManager* persistent = GetGlobalPersistentManager();
    for (int slot : kPreloadedSlots)
    {
        const int classID = SlotClassID(slot);
        if (classID == -1)
            continue;
        Object* object = persistent != nullptr ? LoadFromMainData(*persistent, path, slot) : nullptr;
        // Stored before the check below, so a failed load leaves the slot null and not with an
        // earlier manager.
        SetGameManager(slot, dynamic_zorva_cast<GameManager>(object));
        if (object == nullptr || !IsObjectDerivedFrom(object, classID))
            return FormatString("Could not preload global game manager #%i", slot);
    }
    return std::string();
}

std::string PlayerLoadGlobalManagers(const std::string& path)
{
    PersistentManager* persistent = GetGlobalPersistentManager();
    if (persistent == nullptr)
        return "PlayerLoadGlobalManagers: there is no persistent manager\n";
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = SlotClassID(slot);
        if (classID == -1)
            continue;
        // The class is asked for before anything is loaded. This way an empty place, or an object
        // that is no global manager, leads to a default manager, while a global manager that fails
        // to load or has the wrong class is an error.
        const int fileClassID = persistent->GetClassIDFromPathAndFileID(path, slot + 1);
        if (fileClassID >= 0 && IsDerivedFromClassID(fileClassID, ClassID_GlobalGameManager))
        {
            // The loaded manager is not put in the table here; VerifyGlobalManagers does that
            // after the loop, from the live managers.
            Object* object = LoadFromMainData(*persistent, path, slot);
            if (object == nullptr || !IsObjectDerivedFrom(object, classID))
                return FormatString("Could not load global game manager #%i\n", slot);
        }
        else
            SetGameManager(slot, CreateDefaultGameManager(classID));
    }
    const std::string problems = VerifyGlobalManagers();
    if (!problems.empty())
        return FormatString("PlayerLoadGlobalManagers: %s\n", problems.c_str());
    // Reached only when every global slot has passed the check; the error returns above leave this
    // step out.
    persistent->ReserveLowInstanceIDs();
    return std::string();
}

GameManager* CreateDefaultGameManager(int classID)
{
    Object* object = CreateObjectFromClassID(classID, 0, nullptr, kCreateObjectDefault);
    GameManager* manager = dynamic_zorva_cast<GameManager>(object);
    if (manager == nullptr)
    {
        // An object of some other class would have no owner once null is returned, so it is
        // destroyed here.
        if (object != nullptr)
            DestroyObject(object);
        ErrorString(FormatString("Could not create a game manager of class %d", classID));
        return nullptr;
    }
    // Reset comes before awakening because AwakeAfterLoad works on the field values:
    // QualitySettings, for one, applies its current level there.
    manager->Reset();
    manager->AwakeAfterLoad(0);
    manager->SetName(ClassIDToName(classID).c_str());
    return manager;
}

void RebuildGameManagerTable(const std::vector<SInt32>& managerInstanceIDs)
{
    // Resolving the IDs brings the listed managers into memory, so that the walk over the live
    // ones below finds them. One that does not resolve is reported and the rebuild goes on.
    for (SInt32 id : managerInstanceIDs)
        if (dynamic_zorva_cast<GameManager>(PPtr<Object>::FromInstanceID(id).Resolve()) == nullptr)
            ErrorString("manager == NULL");

    std::map<int, std::vector<GameManager*>> byClass;
    for (GameManager* manager : LiveGameManagers())
        byClass[manager->GetClassID()].push_back(manager);
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        // Cleared before the class test, so a slot without a class ends up null as well.
        SetGameManager(slot, nullptr);
        const int classID = SlotClassID(slot);
        if (classID == -1)
            continue;
        const std::vector<GameManager*>& live = byClass[classID];
        if (live.empty())
        {
            SetGameManager(slot, CreateDefaultGameManager(classID));
            continue;
        }
        if (live.size() > 1)
            ErrorString("Multiple managers are loaded of type: " + ClassIDToName(classID));
        // The live managers come sorted, so the lowest instance ID wins: of IDs 4 and 12, the slot
        // gets 4.
        SetGameManager(slot, live.front());
    }
}

// Matches by derivation, where RebuildGameManagerTable wants the exact class. Each slot that has a
// class is emptied first and refilled only on a single match, so a slot with two candidates stays
// null.
std::string VerifyGlobalManagers()
{
    const std::vector<GameManager*> managers = LiveGameManagers();
    std::string problems;
    for (int slot = 0; slot < kManagerCount; ++slot)
    {
        const int classID = SlotClassID(slot);
        if (classID == -1)
            continue;
        SetGameManager(slot, nullptr);
        GameManager* match = nullptr;
        size_t matching = 0;
        // Counts every match but remembers the first; that pointer is used only if the count stays
        // at 1.
        for (GameManager* manager : managers)
            if (IsObjectDerivedFrom(manager, classID) && ++matching == 1)
                match = manager;
        // Slots past the global ones may stay empty without a report, since their managers come
        // with a level. Problems are strung together, each starting with a space.
        if (matching == 1)
            SetGameManager(slot, match);
        else if (slot < kGlobalManagerCount)
            problems += (matching == 0 ? " Missing " : " Too many instances of ") + ClassIDToName(classID);
    }
    return problems;
}

void CleanupAllObjects()
{
    // Game objects first, with their components and hierarchies; the kept ones last.
    auto destroyGameObjects = [](bool skipKept)
    {
        const std::vector<SInt32> ids = LiveObjectIDs(
            [&](Object& object)
            {
                // Persistent game objects are passed over here and fall to the deletion passes
                // further down.
                return IsObjectDerivedFrom(&object, ClassID_GameObject) && !object.IsPersistent() &&
                       !(skipKept && IsKept(object.GetInstanceID()));
            });
        // Destroying a parent can take its children along, so a later ID in the list may already
        // be dead.
        for (SInt32 id : ids)
            if (Object* object = InstanceIDToObject(id))
                DestroyObjectAndComponents(object, true);
    };
    destroyGameObjects(true);
    destroyGameObjects(false);
    RunHook(gHooks.destroyRendererHiddenTransform);

    // Dropping the slot managers' file mappings takes the persistent manager's
    // lock, which comes before the registry's: done before the registry lock.
    PersistentObjectSource* persistent = GetPersistentObjectSource();
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
        if (GameManager* manager = GetGameManager(slot))
            if (manager->IsPersistent() && persistent != nullptr)
                persistent->UnregisterPersistentObject(manager->GetInstanceID(), 1);

    // Held from here to the end of the function, so the hooks below run under the registry lock
    // too.
    ObjectRegistryLock lock;
    RunHook(gHooks.flushTextMeshes);
    RunHook(gHooks.releaseTemporaryRenderTextures);
    auto deleteWhere = [](auto filter)
    {
        for (SInt32 id : LiveObjectIDs(filter))
            if (Object* object = InstanceIDToObject(id))
                DeleteObjectWithAllocator(object);
    };
    auto notManager = [](Object& object) { return !IsObjectDerivedFrom(&object, ClassID_GameManager); };
    // What the engine makes for its own use may belong to another object (a
    // mesh renderer's scaled copy), whose destructor frees it: such objects
    // go only after every possible owner, so none is deleted under its owner,
    // whatever the two's IDs. Those without an owner go then.
    auto engineOwned = [](Object& object)
    { return (object.GetFlagBits() & Object::kEngineOwnedFlagBits) == Object::kEngineOwnedFlagBits; };
    // Three passes with a widening filter: first what is neither a manager, engine-owned nor kept,
    // then the kept objects, then the engine-owned ones.
    deleteWhere([&](Object& object)
                { return notManager(object) && !engineOwned(object) && !IsKept(object.GetInstanceID()); });
    deleteWhere([&](Object& object) { return notManager(object) && !engineOwned(object); });
    deleteWhere(notManager);
    // From the highest slot down, so level managers go before global ones. Slot 0 is left out,
    // which keeps the player settings alive while the other slots' managers are deleted.
    for (int slot = kManagerCount - 1; slot >= 1; --slot)
        if (GameManager* manager = GetGameManager(slot))
        {
            DeleteObjectWithAllocator(manager);
            SetGameManager(slot, nullptr);
        }
    // Takes what is left: the manager of slot 0 and any manager that is in no slot.
    deleteWhere([](Object&) { return true; });
    RunHook(gHooks.releaseMaterialCachedStates);
}

// Objects go before the classes, because CleanupAllObjects picks them by class derivation. The log
// listeners go last, after the steps that might still log something.
void CleanupEngine()
{
    // CleanupAllObjects runs this hook again, so it has to bear two calls.
    RunHook(gHooks.flushTextMeshes);
    CleanupAllObjects();
    CleanupRegisteredMessageIdentifiers();
    CleanupAllClasses();
    RunHook(gHooks.cleanupDefaultShader);
    RunHook(gHooks.cleanupRenderBufferManager);
    RunHook(gHooks.cleanupGUIManager);
    DestroyJobScheduler();
    RunHook(gHooks.cleanupGUIClipState);
    CleanupLogListeners();
}
