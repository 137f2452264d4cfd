#pragma once
// Instance IDs and the live-object registry.
//
// 0 is no object; positive even IDs belong to objects of serialized files
// (given out by the persistent manager); negative even IDs to objects made at
// run time (-12, -14, ... given out here). The registry maps every live
// object's ID to the object; its recursive lock guards the run-time counter
// and every change of the map. Look-ups without the lock are for the main thread.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class Object;

void LockObjectRegistry();
void UnlockObjectRegistry();

struct ObjectRegistryLock
{
    ObjectRegistryLock() { LockObjectRegistry(); }
    ~ObjectRegistryLock() { UnlockObjectRegistry(); }
    ObjectRegistryLock(const ObjectRegistryLock&) = delete;
    ObjectRegistryLock& operator=(const ObjectRegistryLock&) = delete;
};

// Next run-time ID into the object, then registered.
Object* AllocateInstanceID(Object* object);
Object* AllocateInstanceIDNoLock(Object* object);
// Inserts (object's ID -> object); an ID already present keeps its object.
void RegisterInstanceID(Object* object);
// The same; answers the object the ID maps to afterwards.
Object* RegisterInstanceIDNoLock(Object* object);
// The same for an object whose ID (instanceID, the object's own) the caller
// already knows.
Object* RegisterInstanceIDNoLock(SInt32 instanceID, Object* object);
// The same for an object whose ID and class ID (its own) the caller already
// knows: the object itself is not read.
Object* RegisterInstanceIDNoLock(SInt32 instanceID, Object* object, int classID);
// Makes room for count more objects so that registering them does not rehash;
// the caller holds the lock or is the only thread.
void ReserveInstanceIDsNoLock(size_t count);
// Erases the ID; the caller holds the lock or is the only thread.
void UnregisterInstanceIDNoLock(SInt32 instanceID);

// How many IDs the registry has erased so far. While it is unchanged, an ID
// seen mapped to an object still maps to that object.
UInt64 GetInstanceIDEraseCount();
// The counter itself, for a loop that checks it once an item: each load
// (acquire) answers what GetInstanceIDEraseCount would.
const std::atomic<UInt64>& GetInstanceIDEraseCounter();

// Sets the run-time counter to -10000 when it is above (the next ID is then -10002).
void ClampRuntimeInstanceIDCounter();

Object* InstanceIDToObject(SInt32 instanceID);
// Starts bringing the table's first bucket for the ID into the cache, for a
// loop that looks up a long list of IDs one by one (a hint only; any ID).
void PrefetchInstanceID(SInt32 instanceID);
Object* InstanceIDToObjectThreadSafe(SInt32 instanceID);
// On the main thread the reference resolution; elsewhere the locked look-up,
// then a threaded read of the persistent manager.
Object* InstanceIDToObjectAnyThread(SInt32 instanceID);
// Loads a serialized object on demand; null for IDs <= 0.
Object* LoadPersistentObject(SInt32 instanceID);
// Live, or loadable by the persistent manager.
bool IsObjectAvailable(SInt32 instanceID);
// Zeroes every entry whose ID is live; the caller holds the lock.
void ClearLiveInstanceIDs(SInt32* instanceIDs, int count);

// The live objects that are game managers (IsGameManagerObject), in the
// order they were registered; the caller holds the lock or is the main thread.
void GetLiveGameManagers(std::vector<Object*>& managers);

// Sorts (instance ID, value) pairs by ascending signed ID (the IDs distinct),
// as the walks that collect them in the table's or in address order need them.
template<class T>
void SortByInstanceID(std::vector<std::pair<SInt32, T>>& items);

// Sorts objects by ascending address (the objects distinct).
void SortByAddress(std::vector<Object*>& objects);
// Every live object, by ascending address. The table lists objects in its
// hash order, all over memory; in address order the objects of one pool (a
// level's game objects, their Transforms) follow one another, so a loop that
// reads each of them runs at the speed the memory streams them. Collecting
// reads the table only, not the objects. The caller holds the lock or is the
// main thread.
void CollectLiveObjectsByAddress(std::vector<Object*>& objects);

// Number of live objects, and a visit of each (in the table's order).
size_t GetLiveObjectCount();
template<class Visitor>
void ForEachLiveObject(Visitor&& visitor);

// Robert Jenkins' 32-bit integer hash, the live table's hash function.
inline UInt32 InstanceIDHash(UInt32 a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

// What the persistent manager offers the registry: on-demand loading of
// serialized objects. Installed by the persistent manager; without one
// nothing can be loaded.
class PersistentObjectSource
{
public:
    virtual ~PersistentObjectSource() = default;
    virtual Object* LoadObject(SInt32 instanceID) = 0;
    virtual Object* ReadObjectThreaded(SInt32 instanceID) = 0;
    virtual bool IsObjectAvailable(SInt32 instanceID) = 0;
    // Drops the object's file mapping (mode 1 when the object is being destroyed).
    virtual void UnregisterPersistentObject(SInt32 instanceID, int mode) = 0;
    // Whether the instance ID belongs to a serialized file.
    virtual bool HasPathName(SInt32 instanceID) = 0;
};
void SetPersistentObjectSource(PersistentObjectSource* source);
PersistentObjectSource* GetPersistentObjectSource();

// ---------------------------------------------------------------------------

void ForEachLiveObjectImpl(void (*visit)(Object*, void*), void* userData);

template<class Visitor>
void ForEachLiveObject(Visitor&& visitor)
{
    ForEachLiveObjectImpl([](Object* object, void* data) { (*static_cast<Visitor*>(data))(object); }, &visitor);
}

// Sorts items by an unsigned 64-bit key (distinct keys) with counting passes
// of 11 bits over the key less the smallest one: a level holds tens of
// thousands of objects, and a comparison sort of them cost more than the walk
// that collected them. Only the digits in which the keys differ are passed
// over (a level's IDs or a pool's addresses span a small range: two passes),
// all of their counts are taken in one read, and items already in order, or
// in reverse order (blocks handed out from the top of a free stack), need no
// pass at all. Small inputs go to a comparison sort.
template<class Item, class Key>
void CountingSortByKey(std::vector<Item>& items, Key&& key)
{
    if (items.size() < 256)
    {
        std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return key(a) < key(b); });
        return;
    }
    UInt64 least = key(items[0]), most = least;
    bool ascending = true, descending = true;
    UInt64 previous = least;
    for (size_t i = 1; i < items.size(); ++i)
    {
        const UInt64 k = key(items[i]);
        ascending = ascending && previous < k;
        descending = descending && k < previous;
        least = std::min(least, k);
        most = std::max(most, k);
        previous = k;
    }
    if (ascending)
        return;
    if (descending)
    {
        std::reverse(items.begin(), items.end());
        return;
    }
    constexpr int kDigitBits = 11;
    constexpr size_t kDigits = size_t(1) << kDigitBits;
    int passes = 0;
    for (UInt64 range = most - least; range != 0; range >>= kDigitBits)
        ++passes;
    std::vector<size_t> start(size_t(passes) * (kDigits + 1), 0);
    for (const Item& item : items)
    {
        const UInt64 k = key(item) - least;
        for (int pass = 0; pass < passes; ++pass)
            ++start[size_t(pass) * (kDigits + 1) + ((k >> (pass * kDigitBits)) & (kDigits - 1)) + 1];
    }
    std::vector<Item> scratch(items.size());
    for (int pass = 0; pass < passes; ++pass)
    {
        size_t* counts = start.data() + size_t(pass) * (kDigits + 1);
        for (size_t i = 1; i <= kDigits; ++i)
            counts[i] += counts[i - 1];
        const int shift = pass * kDigitBits;
        for (const Item& item : items)
            scratch[counts[((key(item) - least) >> shift) & (kDigits - 1)]++] = item;
        items.swap(scratch);
    }
}

template<class T>
void SortByInstanceID(std::vector<std::pair<SInt32, T>>& items)
{
    CountingSortByKey(items, [](const std::pair<SInt32, T>& item)
                      { return UInt64(static_cast<UInt32>(item.first) ^ 0x80000000u); });
}

// Puts the run-time counter back to its start (-10). Tests only.
void ResetRuntimeInstanceIDCounterForTests();
