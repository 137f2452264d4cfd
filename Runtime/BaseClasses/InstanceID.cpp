#include "Runtime/BaseClasses/InstanceID.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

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

// The table's memory. Clearing out erased entries rebuilds the table into a
// new array of the same size; the array given back is kept for the next
// rebuild instead of being freed, so the table does not move into fresh
// memory each time a level's worth of objects has come and gone. Used only
// under the registry lock (or by the only thread).
template<class T>
class RetainingTableAllocator : public google::libc_allocator_with_realloc<T>
{
public:
    typedef typename google::libc_allocator_with_realloc<T>::pointer pointer;
    typedef typename google::libc_allocator_with_realloc<T>::size_type size_type;

    RetainingTableAllocator() = default;
    template<class U>
    RetainingTableAllocator(const RetainingTableAllocator<U>&)
    {
    }
    template<class U>
    struct rebind
    {
        typedef RetainingTableAllocator<U> other;
    };

    pointer allocate(size_type n, const void* = nullptr)
    {
        if (sKept != nullptr && sKeptCount == n)
        {
            pointer kept = sKept;
            sKept = nullptr;
            return kept;
        }
        return static_cast<pointer>(malloc(n * sizeof(T)));
    }
    void deallocate(pointer p, size_type n)
    {
        if (n * sizeof(T) >= kLeastKeptBytes && sKept == nullptr)
        {
            sKept = p;
            sKeptCount = n;
            return;
        }
        free(p);
    }

private:
    static constexpr size_t kLeastKeptBytes = 64 * 1024;
    static inline pointer sKept = nullptr;
    static inline size_type sKeptCount = 0;
};

template<class T, class U>
bool operator==(const RetainingTableAllocator<T>&, const RetainingTableAllocator<U>&)
{
    return true;
}
template<class T, class U>
bool operator!=(const RetainingTableAllocator<T>&, const RetainingTableAllocator<U>&)
{
    return false;
}

typedef google::dense_hash_map<SInt32, Object*, InstanceIDHasher, std::equal_to<SInt32>,
                               RetainingTableAllocator<std::pair<const SInt32, Object*>>>
    InstanceIDMap;

struct LiveObjectRegistry
{
    // Room for 0x20000 buckets: the table holds fewer items than half its buckets.
    LiveObjectRegistry() : map(kInitialBuckets / 2 - 1)
    {
        map.set_empty_key(-1);
        map.set_deleted_key(-2);
    }
    // The table keeps the room it was made with: emptied by a level's
    // unloading, it would otherwise shrink at the next insertion and regrow,
    // into fresh memory, through every size while the next level registers.
    // Setting the load factors again forgets a pending shrink; above the
    // first room the table shrinks as usual.
    void KeepRoomAfterErase()
    {
        if (map.bucket_count() <= kInitialBuckets)
            map.min_load_factor(map.min_load_factor());
    }
    // Erased entries stay in the table as markers that every look-up and
    // insertion probes past (insertions take their places) until the table
    // rebuilds itself. Before a batch of count registers, when more entries
    // were erased than are live (a level was just unloaded) and markers, live
    // entries and the batch together would pass the table's load limit (so
    // that it would rebuild itself into fresh memory), the table is cleaned
    // with the live ones kept. Below that, the markers cost a look-up little,
    // and cleaning would visit every bucket.
    void ClearOutErased(size_t count)
    {
        if (erasedSinceRebuild <= map.size() || erasedSinceRebuild + map.size() + count <= map.bucket_count() / 2)
            return;
        // Rebuilt in place: the table keeps its memory and only the few live
        // entries are copied out (in one pass over the buckets) and back.
        // Without a branch on each bucket, as CollectLiveObjectsByAddress.
        std::vector<std::pair<SInt32, Object*>> live(map.size() + 1);
        size_t liveCount = 0;
        const auto first = map.begin();
        for (auto bucket = first.pos; bucket != first.end; ++bucket)
        {
            live[liveCount] = {bucket->first, bucket->second};
            liveCount += static_cast<UInt32>(bucket->first) + 2u > 1u ? 1 : 0;
        }
        map.clear_no_resize();
        for (size_t i = 0; i < liveCount; ++i)
            map.insert(InstanceIDMap::value_type(live[i].first, live[i].second));
        erasedSinceRebuild = 0;
    }
    static constexpr size_t kInitialBuckets = 0x20000;
    size_t erasedSinceRebuild = 0;
    // Every erasure, for GetInstanceIDEraseCount; changed under the lock.
    std::atomic<UInt64> eraseCount{0};
    InstanceIDMap map;
    // The live game managers (a few dozen), in registration order: the level
    // switch asks for them several times and must not walk the whole table.
    std::vector<Object*> gameManagers;
    Mutex lock;
    SInt32 runtimeCounter = -10;
};

// Made during static initialisation (first use at the latest) and kept to
// exit; once made, a look-up is one load of the pointer.
std::atomic<LiveObjectRegistry*> gRegistry{nullptr};

[[gnu::noinline]] LiveObjectRegistry& MakeRegistry()
{
    static LiveObjectRegistry* registry = new LiveObjectRegistry();
    gRegistry.store(registry, std::memory_order_release);
    return *registry;
}

inline LiveObjectRegistry& Registry()
{
    if (LiveObjectRegistry* registry = gRegistry.load(std::memory_order_acquire)) [[likely]]
        return *registry;
    return MakeRegistry();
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

Object* RegisterInstanceIDNoLock(Object* object)
{
    return RegisterInstanceIDNoLock(object->GetInstanceID(), object);
}

Object* RegisterInstanceIDNoLock(SInt32 instanceID, Object* object)
{
    LiveObjectRegistry& registry = Registry();
    const auto inserted = registry.map.insert(InstanceIDMap::value_type(instanceID, object));
    if (inserted.second && object->IsGameManagerObject())
        registry.gameManagers.push_back(object);
    return inserted.first->second;
}

Object* RegisterInstanceIDNoLock(SInt32 instanceID, Object* object, int classID)
{
    LiveObjectRegistry& registry = Registry();
    const auto inserted = registry.map.insert(InstanceIDMap::value_type(instanceID, object));
    if (inserted.second && IsDerivedFromClassID(classID, ClassID_GameManager))
        registry.gameManagers.push_back(object);
    return inserted.first->second;
}

void ReserveInstanceIDsNoLock(size_t count)
{
    LiveObjectRegistry& registry = Registry();
    registry.ClearOutErased(count);
    registry.map.resize(registry.map.size() + count);
}

void RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(Registry().lock);
    RegisterInstanceIDNoLock(object);
}

void UnregisterInstanceIDNoLock(SInt32 instanceID)
{
    if (instanceID == 0)
        return;
    LiveObjectRegistry& registry = Registry();
    const auto found = registry.map.find(instanceID);
    if (found != registry.map.end())
    {
        if (found->second->IsGameManagerObject())
            std::erase(registry.gameManagers, found->second);
        registry.map.erase(found);
        registry.eraseCount.store(registry.eraseCount.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        ++registry.erasedSinceRebuild;
        registry.KeepRoomAfterErase();
    }
}

const std::atomic<UInt64>& GetInstanceIDEraseCounter()
{
    return Registry().eraseCount;
}

UInt64 GetInstanceIDEraseCount()
{
    return Registry().eraseCount.load(std::memory_order_acquire);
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

void PrefetchInstanceID(SInt32 instanceID)
{
    // The bucket count is a power of two and the probe starts at the hash's
    // bucket; end() points one past the last bucket.
    const InstanceIDMap& map = Registry().map;
    const auto end = map.end();
    const size_t bucket = InstanceIDHash(static_cast<UInt32>(instanceID)) & (map.bucket_count() - 1);
    __builtin_prefetch(end.pos - map.bucket_count() + bucket);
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

void GetLiveGameManagers(std::vector<Object*>& managers)
{
    const std::vector<Object*>& live = Registry().gameManagers;
    managers.assign(live.begin(), live.end());
}

// The address in 16-byte units (objects are aligned to at least that).
void SortByAddress(std::vector<Object*>& objects)
{
    CountingSortByKey(objects, [](const Object* object)
                      { return static_cast<UInt64>(reinterpret_cast<uintptr_t>(object)) >> 4; });
}

void CollectLiveObjectsByAddress(std::vector<Object*>& objects)
{
    const InstanceIDMap& map = Registry().map;
    // Without a branch on each bucket (a third of them are live, in no
    // pattern the branch predictor could follow): every bucket's object is
    // written to the next place, which only a live one takes. The buckets
    // hold exactly map.size() live objects; the place after them takes the
    // writes of the buckets that follow the last one.
    objects.resize(map.size() + 1);
    Object** out = objects.data();
    size_t count = 0;
    const auto first = map.begin();
    for (auto bucket = first.pos; bucket != first.end; ++bucket)
    {
        out[count] = bucket->second;
        count += static_cast<UInt32>(bucket->first) + 2u > 1u ? 1 : 0;
    }
    objects.resize(count);
    SortByAddress(objects);
}

size_t GetLiveObjectCount()
{
    return Registry().map.size();
}

void ForEachLiveObjectImpl(void (*visit)(Object*, void*), void* userData)
{
    // The table has many more buckets than objects: its buckets are walked
    // directly, from the first live one on, with one test of the key each
    // (empty buckets hold -1 and erased ones -2, IDs no object has).
    // The objects lie in the table's hash order, not in memory order: each
    // visitor's first read of one would miss the cache, so the objects some
    // buckets ahead are fetched while the current one is visited. A level
    // fills about a third of the buckets: 64 buckets are some 20 objects,
    // enough for a fetch from memory to arrive in time.
    const InstanceIDMap& map = Registry().map;
    const auto first = map.begin();
    constexpr std::ptrdiff_t kAhead = 64;
    auto bucket = first.pos;
    for (; first.end - bucket > kAhead; ++bucket)
    {
        if (static_cast<UInt32>(bucket[kAhead].first) + 2u > 1u)
            __builtin_prefetch(bucket[kAhead].second);
        if (static_cast<UInt32>(bucket->first) + 2u > 1u)
            visit(bucket->second, userData);
    }
    for (; bucket != first.end; ++bucket)
        if (static_cast<UInt32>(bucket->first) + 2u > 1u)
            visit(bucket->second, userData);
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
