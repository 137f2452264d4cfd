#include "Runtime/BaseClasses/InstanceID.h"

#include <atomic>

#include <sparsehash/dense_hash_map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/ThreadIdentity.h"

namespace
{
struct InstanceIDHasher
{
    size_t operator()(SInt32 key) const { return InstanceIDHash(static_cast<UInt32>(key)); }
};

typedef google::dense_hash_map<SInt32, Object*, InstanceIDHasher> InstanceIDMap;

struct LiveObjectRegistry
{
    LiveObjectRegistry() : map(0x20000)
    {
        map.set_empty_key(-1);
        map.set_deleted_key(-2);
    }
    InstanceIDMap map;
    Mutex lock;
    SInt32 runtimeCounter = -10;
};

// Made during static initialisation (first use at the latest) and kept to exit.
LiveObjectRegistry& Registry()
{
    static LiveObjectRegistry* registry = new LiveObjectRegistry();
    return *registry;
}
[[maybe_unused]] LiveObjectRegistry& gRegistryAtStartup = Registry();

std::atomic<PersistentObjectSource*> gPersistentSource{nullptr};
} // namespace

void LockObjectRegistry()
{
    Registry().lock.Lock();
}

void UnlockObjectRegistry()
{
    Registry().lock.Unlock();
}

Object* AllocateInstanceIDNoLock(Object* object)
{
    LiveObjectRegistry& registry = Registry();
    registry.runtimeCounter -= 2;
    object->SetInstanceID(registry.runtimeCounter);
    RegisterInstanceIDNoLock(object);
    return object;
}

Object* AllocateInstanceID(Object* object)
{
    Mutex::AutoLock lock(Registry().lock);
    return AllocateInstanceIDNoLock(object);
}

void RegisterInstanceIDNoLock(Object* object)
{
    Registry().map.insert(InstanceIDMap::value_type(object->GetInstanceID(), object));
}

void RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(Registry().lock);
    RegisterInstanceIDNoLock(object);
}

void UnregisterInstanceIDNoLock(SInt32 instanceID)
{
    if (instanceID != 0)
        Registry().map.erase(instanceID);
}

void ClampRuntimeInstanceIDCounter()
{
    LiveObjectRegistry& registry = Registry();
    Mutex::AutoLock lock(registry.lock);
    if (registry.runtimeCounter > -10000)
        registry.runtimeCounter = -10000;
}

Object* InstanceIDToObject(SInt32 instanceID)
{
    if (instanceID == 0)
        return nullptr;
    const InstanceIDMap& map = Registry().map;
    auto it = map.find(instanceID);
    return it == map.end() ? nullptr : it->second;
}

Object* InstanceIDToObjectThreadSafe(SInt32 instanceID)
{
    Mutex::AutoLock lock(Registry().lock);
    return InstanceIDToObject(instanceID);
}

Object* LoadPersistentObject(SInt32 instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    PersistentObjectSource* source = gPersistentSource.load();
    return source ? source->LoadObject(instanceID) : nullptr;
}

Object* InstanceIDToObjectAnyThread(SInt32 instanceID)
{
    if (ThreadIdentity::CurrentThreadIsMainThread())
    {
        if (instanceID == 0)
            return nullptr;
        if (Object* live = InstanceIDToObject(instanceID))
            return live;
        return LoadPersistentObject(instanceID);
    }
    if (Object* live = InstanceIDToObjectThreadSafe(instanceID))
        return live;
    PersistentObjectSource* source = gPersistentSource.load();
    return source && instanceID != 0 ? source->ReadObjectThreaded(instanceID) : nullptr;
}

bool IsObjectAvailable(SInt32 instanceID)
{
    if (InstanceIDToObject(instanceID) != nullptr)
        return true;
    PersistentObjectSource* source = gPersistentSource.load();
    return source && instanceID != 0 && source->IsObjectAvailable(instanceID);
}

void ClearLiveInstanceIDs(SInt32* instanceIDs, int count)
{
    const InstanceIDMap& map = Registry().map;
    for (int i = 0; i < count; ++i)
        if (instanceIDs[i] != 0 && map.find(instanceIDs[i]) != map.end())
            instanceIDs[i] = 0;
}

size_t GetLiveObjectCount()
{
    return Registry().map.size();
}

void ForEachLiveObjectImpl(void (*visit)(Object*, void*), void* userData)
{
    for (const auto& entry : Registry().map)
        visit(entry.second, userData);
}

void SetPersistentObjectSource(PersistentObjectSource* source)
{
    gPersistentSource.store(source);
}

PersistentObjectSource* GetPersistentObjectSource()
{
    return gPersistentSource.load();
}

void ResetRuntimeInstanceIDCounterForTests()
{
    Mutex::AutoLock lock(Registry().lock);
    Registry().runtimeCounter = -10;
}
