#include "Runtime/Misc/PlayerLevelLoading.h"

#include <algorithm>
#include <atomic>
#include <set>

#include "PlatformDependent/iPhonePlayer/PlatformPlayerHooks.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/ComponentScriptHost.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/KeptObjectList.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int gLoadedLevel = -1;
KeptObjectList gKeptObjects;
// The list's length at which destroyed run-time objects are next dropped from it.
std::size_t gKeptPruneLength = 64;
int gPauseState = 0;

PersistentManager* Persistent()
{
    return GetGlobalPersistentManager();
}

void CloseLevelFile(const std::string& path)
{
    PersistentManager* persistent = Persistent();
    if (persistent != nullptr && !persistent->IsMemoryStream(path))
        persistent->UnloadStream(path);
}

void PhysicsAfterLoad()
{
    if (GameManager* physics = GetGameManager(kPhysicsManager))
        physics->AwakeAfterLoad(kDefaultAwakeFromLoad);
}

void RunAfterLoadingDelayedCalls()
{
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->RunDueCalls(DelayedCallManager::kAfterLoadingCompleted);
}

void ApplyQualityAgain()
{
    if (QualitySettings* quality = GetQualitySettings())
        quality->ApplySettings(-1, false);
}

void DestroyByID(const std::vector<SInt32>& ids)
{
    for (SInt32 id : ids)
        if (Object* object = InstanceIDToObject(id))
            DestroyObjectAndComponents(object, false);
}

void DestroyLevelManagersInTable()
{
    std::vector<SInt32> managers;
    for (int slot = 0; slot < kManagerCount; ++slot)
        if (GameManager* manager = GetGameManager(slot))
            if (IsObjectDerivedFrom(manager, ClassID_LevelGameManager))
                managers.push_back(manager->GetInstanceID());
    DestroyByID(managers);
}

// The level's game objects (neither loaded from a file nor kept), destroyed
// in ascending instance-ID order. A destruction can take others with it (a
// hierarchy's children, what a callback destroys), so each is looked up
// again before it is destroyed, unless the registry's erase count shows that
// only the objects destroyed one by one so far went.
// Each destruction reads the game object, its component list, its components
// and the table's buckets of all of them, none of which lie where the one
// before left off. While nothing is destroyed yet, the walk that finds the
// game objects (in address order, so that it reads memory in order) notes
// where those are; the destruction then fetches them some game objects
// ahead (hints only: a prefetch never faults, whatever became of the object).
void DestroyLevelGameObjects()
{
    struct Ahead
    {
        Object* gameObject;
        const void* componentList;
        size_t firstComponent, componentCount;
    };
    std::vector<Object*> live;
    CollectLiveObjectsByAddress(live);
    std::vector<Ahead> ahead;
    std::vector<std::pair<SInt32, Object*>> components;
    std::vector<std::pair<SInt32, size_t>> level;
    ahead.reserve(live.size());
    level.reserve(live.size());
    components.reserve(live.size());
    // The level's game objects, in address order, and what their destruction
    // will read, noted in the same walk while nothing is destroyed yet. A
    // game object's list and its components lie apart from it: when a game
    // object is found its list is fetched, the components of the one found
    // kComponentsBehind before are fetched from its list by then, and the one
    // found kNoteBehind before is noted, its list and components at hand.
    std::vector<Zorva::GameObject*> candidates;
    constexpr size_t kReadAhead = 16, kComponentsBehind = 4, kNoteBehind = 8;
    const auto fetchComponents = [](Zorva::GameObject* object)
    {
        for (Zorva::GameObject::ComponentPair& entry : object->GetComponentContainerInternal())
            if (entry.component.IsResolved())
                __builtin_prefetch(entry.component.Resolve());
    };
    const auto note = [&](Zorva::GameObject* object)
    {
        Zorva::GameObject::Container& list = object->GetComponentContainerInternal();
        const size_t firstComponent = components.size();
        for (Zorva::GameObject::ComponentPair& entry : list)
        {
            if (!entry.component.IsResolved())
                components.emplace_back(entry.component.GetInstanceIDNoResolve(), nullptr);
            else if (Zorva::Component* component = entry.component.Resolve())
                components.emplace_back(component->GetInstanceID(), component);
        }
        level.emplace_back(object->GetInstanceID(), ahead.size());
        ahead.push_back({object, list.data(), firstComponent, components.size() - firstComponent});
    };
    for (size_t i = 0; i < live.size(); ++i)
    {
        if (i + kReadAhead < live.size())
            __builtin_prefetch(live[i + kReadAhead]);
        Object* object = live[i];
        if (object->GetClassID() != ClassID_GameObject || object->IsPersistent() || object->IsProtectedFromUnloading())
            continue;
        auto* gameObject = static_cast<Zorva::GameObject*>(object);
        __builtin_prefetch(gameObject->GetComponentContainerInternal().data());
        candidates.push_back(gameObject);
        const size_t found = candidates.size() - 1;
        if (found >= kComponentsBehind)
            fetchComponents(candidates[found - kComponentsBehind]);
        if (found >= kNoteBehind)
            note(candidates[found - kNoteBehind]);
    }
    for (size_t k = candidates.size() > kComponentsBehind ? candidates.size() - kComponentsBehind : 0;
         k < candidates.size(); ++k)
        fetchComponents(candidates[k]);
    for (size_t k = candidates.size() > kNoteBehind ? candidates.size() - kNoteBehind : 0; k < candidates.size(); ++k)
        note(candidates[k]);
    SortByInstanceID(level);
    constexpr size_t kAhead = 12;
    const std::atomic<UInt64>& erasures = GetInstanceIDEraseCounter();
    UInt64 expected = erasures.load(std::memory_order_acquire);
    bool tracking = true;
    for (size_t i = 0; i < level.size(); ++i)
    {
        if (i + kAhead < level.size())
        {
            const Ahead& next = ahead[level[i + kAhead].second];
            PrefetchInstanceID(level[i + kAhead].first);
            __builtin_prefetch(next.gameObject);
            __builtin_prefetch(next.componentList);
            for (size_t k = next.firstComponent; k < next.firstComponent + next.componentCount; ++k)
            {
                PrefetchInstanceID(components[k].first);
                __builtin_prefetch(components[k].second);
            }
        }
        // While every erasure since the walk was of the objects this loop
        // destroyed, one game object and its noted components at a time,
        // the game objects still to come are as noted and need no look-up.
        const Ahead& own = ahead[level[i].second];
        const bool intact = tracking && erasures.load(std::memory_order_acquire) == expected;
        Object* object = intact ? own.gameObject : InstanceIDToObject(level[i].first);
        if (object == nullptr)
            continue;
        DestroyObjectAndComponents(object, false);
        bool resolved = intact;
        for (size_t k = own.firstComponent; k < own.firstComponent + own.componentCount && resolved; ++k)
            resolved = components[k].second != nullptr;
        tracking = resolved;
        expected += 1 + own.componentCount;
    }
}

void DestroyLevelObjects()
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    if (hooks.flushCuller)
        hooks.flushCuller();
    DestroyLevelGameObjects();
    DestroyLevelManagersInTable();
    if (GameManager* physics = GetGameManager(kPhysicsManager))
        physics->OnLevelUnload();
}

void ResetAfterLevelLoad()
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    for (void (*step)() : {hooks.flushTextMeshes, hooks.releaseAllRenderTextures, hooks.resetDeviceFogState,
                           GetGarbageCollectionScriptHooks().collectScriptHeap, hooks.updateParticleSystems,
                           hooks.updateDirtyRenderers})
        if (step != nullptr)
            step();
    PhysicsAfterLoad();
    RunAfterLoadingDelayedCalls();
}

void CompleteLevelLoad(const std::string& levelPath, const std::vector<SInt32>& levelManagers)
{
    RebuildGameManagerTable(levelManagers);
    if (PersistentManager* persistent = Persistent())
        persistent->IntegrateAllThreadedObjects();
    CloseLevelFile(levelPath);
    VerifyGlobalManagers();
    GarbageCollectSharedAssets(true);
    ResetAfterLevelLoad();
    ApplyQualityAgain();
}

// The kept objects and everything they reference.
std::set<SInt32> CollectSurvivors()
{
    std::set<SInt32> survivors;
    for (SInt32 id : gKeptObjects)
        if (Object* object = InstanceIDToObject(id))
            CollectPPtrs(*object, survivors);
    return survivors;
}

// The script class is only declared here; a MonoScript is an Object through
// single inheritance, so the two addresses of one object are equal.
bool IsSameObject(const MonoScript* script, const Object* object)
{
    return static_cast<const void*>(script) == static_cast<const void*>(object);
}

// Lightmap indexes of an additive level's renderers move past the current
// level's lightmaps; terrains are told by message.
void ShiftLightmapIndexes(const std::vector<SInt32>& loadedObjects, int shift)
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    Object* terrainScript = GetBuiltinResourceManager().GetResource(ClassID_MonoScript, "Terrain");
    for (SInt32 id : loadedObjects)
    {
        Object* object = InstanceIDToObject(id);
        if (object == nullptr)
            continue;
        if (IsObjectDerivedFrom(object, ClassID_Renderer) && hooks.shiftRendererLightmapIndex)
            hooks.shiftRendererLightmapIndex(*object, shift);
        else if (object->GetClassID() == ClassID_MonoBehaviour && terrainScript != nullptr &&
                 IsSameObject(
                     GetComponentScriptHost().GetBehaviourScript(*static_cast<Zorva::Component*>(object)),
                     terrainScript))
            SendMessageToObject(*object, kShiftLightmapIndex, MessageData::FromInt(shift));
    }
}

void MergeLightmaps(const std::vector<SInt32>& loadedObjects)
{
    Object* loaded = nullptr;
    for (SInt32 id : loadedObjects)
    {
        Object* object = InstanceIDToObject(id);
        if (object != nullptr && IsObjectDerivedFrom(object, ClassID_LightmapSettings))
        {
            loaded = object;
            break;
        }
    }
    if (loaded == nullptr)
        return;
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    Object* current = GetGameManager(kLightmapSettings);
    const int loadedCount = hooks.getLightmapCount ? hooks.getLightmapCount(*loaded) : 0;
    if (loadedCount > 0)
    {
        const int shift = current != nullptr && hooks.getLightmapCount ? hooks.getLightmapCount(*current) : 0;
        if (shift > 0)
            ShiftLightmapIndexes(loadedObjects, shift);
        if (hooks.appendLightmaps)
            hooks.appendLightmaps(*loaded);
    }
    DestroyObjectAndComponents(loaded, false);
}
} // namespace

bool Player::CanStreamedLevelBeLoaded(const std::string& name)
{
    PersistentManager* persistent = Persistent();
    return persistent != nullptr && persistent->IsMemoryStream(FormatString("BuildPlayer-%s", name.c_str()));
}

bool Player::LoadLevel(const std::string& name, int index, std::string& levelPath,
                       std::string& sharedAssetsPath, int& resolvedIndex)
{
    levelPath.clear();
    sharedAssetsPath.clear();
    resolvedIndex = -1;
    BuildSettings* build = GetBuildSettings();
    if (index == -1)
    {
        if (CanStreamedLevelBeLoaded(name))
        {
            levelPath = FormatString("BuildPlayer-%s", name.c_str());
            sharedAssetsPath = FormatString("BuildPlayer-%s.sharedAssets", name.c_str());
            return true;
        }
        index = build != nullptr ? build->GetLevelIndex(name) : -1;
    }
    const std::string fileName = build != nullptr ? build->GetLevelFileName(index) : std::string();
    if (!fileName.empty() && FileExists(fileName))
    {
        levelPath = fileName;
        resolvedIndex = index;
        sharedAssetsPath = FormatString("sharedassets%d.assets", index);
        return true;
    }
    ErrorString(
        FormatString("Level '%s' (%d) couldn't be loaded because it has not been added to the build "
                     "settings.\nTo add a level to the build settings use the menu File->Build Settings...",
                     name.c_str(), index));
    return false;
}

std::string Player::GetLoadedLevelName()
{
    BuildSettings* build = GetBuildSettings();
    return build != nullptr ? build->GetLevelName(gLoadedLevel) : std::string();
}

void Player::DontDestroyOnLoad(Object* object)
{
    if (object == nullptr)
        return;
    // Every material a script makes is kept. A run-time object (negative ID)
    // never comes back once destroyed: whenever the list has doubled, such IDs
    // are dropped, so making and destroying objects all the time does not grow
    // the list.
    if (gKeptObjects.Size() >= gKeptPruneLength)
    {
        gKeptObjects.EraseIf([](SInt32 kept) { return kept < 0 && InstanceIDToObject(kept) == nullptr; });
        gKeptPruneLength = std::max<std::size_t>(64, 2 * gKeptObjects.Size());
    }
    gKeptObjects.Insert(object->GetInstanceID());
}

void Player::KeepObjectAlive(Object* object)
{
    if (object != nullptr && IsInPlayMode())
        DontDestroyOnLoad(object);
}

bool Player::IsKeptObject(SInt32 instanceID)
{
    return gKeptObjects.Contains(instanceID);
}

void Player::SwitchToLoadedLevel(int levelIndex, const std::string& levelPath,
                                 const std::vector<SInt32>& levelManagers)
{
    PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks();
    if (hooks.hideKeyboard)
        hooks.hideKeyboard();

    std::vector<SInt32> temporarilyKept, deactivated;
    for (SInt32 id : CollectSurvivors())
    {
        Object* object = InstanceIDToObject(id);
        if (object == nullptr)
            continue;
        if (!object->IsProtectedFromUnloading())
        {
            object->SetFlagBits(object->GetFlagBits() | Object::kDontUnloadFlagBits);
            temporarilyKept.push_back(id);
        }
        auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(object);
        if (gameObject != nullptr && gameObject->IsActive())
        {
            gameObject->Deactivate(kDeactivateForLevelLoad);
            deactivated.push_back(id);
        }
    }

    DestroyLevelObjects();
    for (SInt32 id : temporarilyKept)
        if (Object* object = InstanceIDToObject(id))
            object->SetFlagBits(object->GetFlagBits() & ~Object::kDontUnloadFlagBits);

    gLoadedLevel = levelIndex;
    CompleteLevelLoad(levelPath, levelManagers);

    for (SInt32 id : deactivated)
    {
        auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(id));
        if (gameObject != nullptr && !gameObject->IsActive())
            gameObject->Activate();
    }
    SendMessageToEveryActiveGameObject(kLevelWasLoaded, MessageData::FromInt(levelIndex));
    if (hooks.seedParticleRandom)
        for (int generator = 0; generator < 4; ++generator)
            hooks.seedParticleRandom(generator, static_cast<UInt32>(generator + 2));
}

int GetLoadedLevel()
{
    return gLoadedLevel;
}

void CompleteFirstLevelLoad(const std::vector<SInt32>& levelManagers)
{
    DestroyLevelManagersInTable();
    RebuildGameManagerTable(levelManagers);
    if (PersistentManager* persistent = Persistent())
        persistent->IntegrateAllThreadedObjects();
    CloseLevelFile("mainData");
    PhysicsAfterLoad();
    RunAfterLoadingDelayedCalls();
    ApplyQualityAgain();
}

void CompleteAdditiveLevelLoad(const std::string& levelPath, const std::vector<SInt32>& loadedObjects)
{
    MergeLightmaps(loadedObjects);
    CloseLevelFile(levelPath);
}

void ResetLevelStateForFirstLevel()
{
    gKeptObjects.Clear();
    gKeptPruneLength = 64;
    gLoadedLevel = 0;
}

void InstallLevelLoadingHooks()
{
    PreloadManagerHooks& hooks = GetPreloadManagerHooks();
    hooks.switchLevel = &Player::SwitchToLoadedLevel;
    hooks.integrateAdditiveLevel = &CompleteAdditiveLevelLoad;
    hooks.integrateFirstLevel = &CompleteFirstLevelLoad;
    GetEngineCleanupHooks().isKeptObject = &Player::IsKeptObject;
    SetPlayerPauseHook(&SetPlayerPause);
}

PreloadLevelOperation* QueueLevelLoad(const std::string& name, int index, bool additive,
                                      bool completeNextFrame)
{
    std::string levelPath, sharedAssetsPath;
    int resolvedIndex = -1;
    if (!Player::LoadLevel(name, index, levelPath, sharedAssetsPath, resolvedIndex))
        return nullptr;
    const int mode = additive ? PreloadLevelOperation::kLoadAdditiveLevel : PreloadLevelOperation::kLoadLevel;
    return GetPreloadManager().LoadLevelAsync(levelPath, sharedAssetsPath, resolvedIndex, mode,
                                              completeNextFrame);
}

// ---------------------------------------------------------------------------
// Pause

void SetPlayerPause(int state)
{
    if (state == gPauseState || (gPauseState == 2 && state == 1))
        return;
    if (state < 0 || state > 2 || GetGameManager(kBuildSettings) == nullptr)
        return;
    if (PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks(); hooks.setAudioPause)
        hooks.setAudioPause(state != 0);
    if (TimeManager* time = GetTimeManager())
        time->MarkPauseChange();

    if (state == 2)
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            screen->SetCursorInsideWindow(false);
            screen->SetCursorLockAllowed(false);
        }
        gPauseState = 2;
        SendMessageToEveryActiveGameObject(kOnApplicationPause, MessageData::FromBool(true));
    }
    else if (state == 1)
        gPauseState = 1;
    else
    {
        gPauseState = 0;
        SendMessageToEveryActiveGameObject(kOnApplicationPause, MessageData::FromBool(false));
    }
}

int GetPlayerPauseState()
{
    return gPauseState;
}

void SetPlayerPauseStateDirectly(int state)
{
    gPauseState = state;
}

void SetRunInBackground(bool run)
{
    PlayerSettings* settings = GetPlayerSettings();
    if (settings == nullptr || settings->GetRunInBackground() == run)
        return;
    settings->SetRunInBackground(run);
    if (run)
        SetPlayerPause(0);
}

bool GetRunInBackground()
{
    PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->GetRunInBackground();
}
