#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/ManagedWrapperHost.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Utilities/ObjectPoolAllocator.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class ObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestClasses();
        ResetRuntimeInstanceIDCounterForTests();
    }
};

// Records what the registry asks of the persistent manager.
struct FakePersistentSource : PersistentObjectSource
{
    std::vector<std::pair<SInt32, int>> unregistered;
    std::vector<SInt32> loads;
    Object* LoadObject(SInt32 id) override
    {
        loads.push_back(id);
        return nullptr;
    }
    Object* ReadObjectThreaded(SInt32) override { return nullptr; }
    bool IsObjectAvailable(SInt32) override { return false; }
    void UnregisterPersistentObject(SInt32 id, int mode) override
    {
        // The object must still be findable while its mapping is dropped.
        EXPECT_NE(InstanceIDToObject(id), nullptr);
        unregistered.push_back({id, mode});
    }
    bool HasPathName(SInt32) override { return false; }
};

struct ScopedSource
{
    explicit ScopedSource(PersistentObjectSource* source) { SetPersistentObjectSource(source); }
    ~ScopedSource() { SetPersistentObjectSource(nullptr); }
};
} // namespace

TEST_F(ObjectTest, RuntimeIDsStartAtMinus12AndStepBy2)
{
    Object* a = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    Object* b = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefaultNoLock);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetInstanceID(), -12);
    EXPECT_EQ(b->GetInstanceID(), -14);
    EXPECT_EQ(InstanceIDToObject(-12), a);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(-14), b);
    EXPECT_EQ(a->GetClassID(), ClassID_TestBaseAsset);
    EXPECT_STREQ(a->GetClassName(), "TestBaseAsset");
    DestroyObject(a);
    DestroyObject(b);
    EXPECT_EQ(InstanceIDToObject(-12), nullptr);
    EXPECT_EQ(InstanceIDToObject(0), nullptr);
}

TEST_F(ObjectTest, ClampMovesOnlyCountersAboveMinus10000)
{
    struct Case
    {
        int allocationsBefore; // each moves the counter by -2 from -10
        SInt32 expectedNext;
    } cases[] = {{15, -10002}, {0, -10002}};
    for (const Case& c : cases)
    {
        ResetRuntimeInstanceIDCounterForTests();
        for (int i = 0; i < c.allocationsBefore; ++i)
            DestroyObject(CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault));
        ClampRuntimeInstanceIDCounter();
        Object* next = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
        EXPECT_EQ(next->GetInstanceID(), c.expectedNext);
        DestroyObject(next);
    }
    // Below -10000 already: unchanged.
    ClampRuntimeInstanceIDCounter();
    Object* next = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    EXPECT_EQ(next->GetInstanceID(), -10004);
    DestroyObject(next);
}

TEST_F(ObjectTest, CreationModesAndRefusals)
{
    Object* unregistered = CreateObjectFromClassID(ClassID_TestBaseAsset, 4242, nullptr, kCreateObjectFromNonMainThread);
    ASSERT_NE(unregistered, nullptr);
    EXPECT_EQ(unregistered->GetInstanceID(), 4242);
    EXPECT_EQ(InstanceIDToObject(4242), nullptr);
    RegisterInstanceID(unregistered);
    EXPECT_EQ(InstanceIDToObject(4242), unregistered);
    DestroyObject(unregistered);

    EXPECT_EQ(CreateObjectFromClassID(ClassID_NamedObject, 0, nullptr, kCreateObjectDefault), nullptr);
    EXPECT_EQ(CreateObjectFromClassID(ClassID_Object, 0, nullptr, kCreateObjectDefault), nullptr);
    EXPECT_EQ(CreateObjectFromClassID(77, 0, nullptr, kCreateObjectDefault), nullptr);
    DestroyObject(nullptr);
}

TEST_F(ObjectTest, RegisteringAnIDTwiceKeepsTheFirstObject)
{
    Object* first = CreateObjectFromClassID(ClassID_TestBaseAsset, 500, nullptr, kCreateObjectDefault);
    Object* second = CreateObjectFromClassID(ClassID_TestBaseAsset, 500, nullptr, kCreateObjectDefault);
    EXPECT_EQ(InstanceIDToObject(500), first);
    second->SetInstanceID(0); // so its destruction leaves the first registered
    DestroyObject(second);
    EXPECT_EQ(InstanceIDToObject(500), first);
    DestroyObject(first);
}

TEST_F(ObjectTest, DestroyingAPersistentObjectDropsItsFileMappingFirst)
{
    FakePersistentSource source;
    ScopedSource scoped(&source);
    Object* object = CreateObjectFromClassID(ClassID_TestBaseAsset, 600, nullptr, kCreateObjectDefault);
    object->SetPersistentFlag(true);
    DestroyObject(object);
    ASSERT_EQ(source.unregistered.size(), 1u);
    EXPECT_EQ(source.unregistered[0], std::make_pair(SInt32(600), 1));
}

TEST_F(ObjectTest, ReferencesResolveLiveObjectsOrAskTheLoader)
{
    FakePersistentSource source;
    ScopedSource scoped(&source);
    TestBaseAsset* asset = static_cast<TestBaseAsset*>(
        CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault));

    EXPECT_EQ(PPtr<TestBaseAsset>(asset).Resolve(), asset);
    EXPECT_EQ(PPtr<NamedObject>(asset).Resolve(), asset);
    EXPECT_EQ(PPtr<TestLateDerived>::FromInstanceID(asset->GetInstanceID()).Resolve(), nullptr); // wrong class
    EXPECT_EQ(PPtr<Object>::FromInstanceID(0).Resolve(), nullptr);

    // Destroyed and not loadable: the lazy reference resolves to null for good.
    LazyObjectPtr<TestBaseAsset> lazy;
    lazy.SetInstanceID(asset->GetInstanceID());
    EXPECT_FALSE(lazy.IsResolved());
    DestroyObject(asset);
    EXPECT_EQ(lazy.Resolve(), nullptr);
    EXPECT_TRUE(lazy.IsResolved());
    EXPECT_EQ(lazy.Resolve(), nullptr);
    EXPECT_EQ(source.loads, std::vector<SInt32>{}); // run-time IDs are never loaded

    // A positive ID that is not live goes to the loader once per resolution.
    LazyObjectPtr<TestBaseAsset> persistent;
    persistent.SetInstanceID(800);
    EXPECT_EQ(persistent.Resolve(), nullptr);
    EXPECT_EQ(persistent.Resolve(), nullptr);
    EXPECT_EQ(source.loads, std::vector<SInt32>{800});
}

TEST_F(ObjectTest, ClearLiveInstanceIDsZeroesOnlyLiveOnes)
{
    Object* live = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    SInt32 ids[] = {live->GetInstanceID(), 12346, 0};
    {
        ObjectRegistryLock lock;
        ClearLiveInstanceIDs(ids, 3);
    }
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 12346);
    EXPECT_EQ(ids[2], 0);
    DestroyObject(live);
}

TEST_F(ObjectTest, FindingLiveObjectsOfAClassIncludesSubclassesOnly)
{
    Object* base = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    Object* derived = CreateObjectFromClassID(ClassID_TestLateDerived, 0, nullptr, kCreateObjectDefault);
    Object* other = CreateObjectFromClassID(ClassID_TestFieldsObject, 0, nullptr, kCreateObjectDefault);

    EXPECT_EQ(Object::FindAllDerivedObjects(ClassID_TestLateDerived), 1);
    std::vector<Object*> found{other}; // appended to, not replaced
    EXPECT_EQ(Object::FindAllDerivedObjects(ClassID_TestBaseAsset, &found), 2);
    EXPECT_EQ(std::set<Object*>(found.begin(), found.end()), (std::set<Object*>{other, base, derived}));
    EXPECT_EQ(found.size(), 3u);

    std::vector<SInt32> ids;
    EXPECT_EQ(FindObjectIDsOfClass(ClassID_NamedObject, &ids), 3);
    EXPECT_EQ(std::set<SInt32>(ids.begin(), ids.end()),
              (std::set<SInt32>{base->GetInstanceID(), derived->GetInstanceID(), other->GetInstanceID()}));

    DestroyObject(derived);
    EXPECT_EQ(FindObjectIDsOfClass(ClassID_TestBaseAsset), 1);
    DestroyObject(base);
    DestroyObject(other);
    EXPECT_EQ(Object::FindAllDerivedObjects(ClassID_TestBaseAsset), 0);
}

TEST_F(ObjectTest, VisitingLiveObjectsSeesEachLiveOneOnceAndNoDestroyedOne)
{
    // Run-time and file IDs, the largest even ID among them; every other one
    // destroyed, so that erased entries lie between the live ones.
    const size_t before = GetLiveObjectCount();
    std::set<Object*> live;
    std::vector<Object*> made;
    for (int i = 0; i < 200; ++i)
    {
        const SInt32 id = i % 2 == 0 ? 0 : (i == 197 ? INT32_MAX - 1 : 40000 + 2 * i);
        made.push_back(CreateObjectFromClassID(ClassID_TestBaseAsset, id, nullptr, kCreateObjectDefault));
    }
    for (size_t i = 0; i < made.size(); ++i)
    {
        if (i % 4 < 2)
            live.insert(made[i]);
        else
            DestroyObject(made[i]);
    }
    std::multiset<Object*> visited;
    ForEachLiveObject([&](Object* object) {
        if (object->GetClassID() == ClassID_TestBaseAsset)
            visited.insert(object);
    });
    EXPECT_EQ(visited, std::multiset<Object*>(live.begin(), live.end()));
    EXPECT_EQ(GetLiveObjectCount(), before + live.size());
    for (Object* object : live)
        DestroyObject(object);
}

TEST_F(ObjectTest, CollectingLiveObjectsByAddressGivesEachLiveOneOnceInAddressOrder)
{
    // Enough objects for the counting sort, every third one destroyed.
    std::vector<Object*> made, live;
    for (int i = 0; i < 600; ++i)
        made.push_back(CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault));
    for (size_t i = 0; i < made.size(); ++i)
    {
        if (i % 3 == 0)
            DestroyObject(made[i]);
        else
            live.push_back(made[i]);
    }
    std::vector<Object*> collected;
    CollectLiveObjectsByAddress(collected);
    EXPECT_TRUE(std::is_sorted(collected.begin(), collected.end(), std::less<Object*>()));
    EXPECT_EQ(collected.size(), GetLiveObjectCount());
    std::vector<Object*> ours;
    for (Object* object : collected)
        if (object->GetClassID() == ClassID_TestBaseAsset)
            ours.push_back(object);
    std::sort(live.begin(), live.end(), std::less<Object*>());
    EXPECT_EQ(ours, live);
    for (Object* object : live)
        DestroyObject(object);
}

namespace
{
// The orders a sort is handed its input in: in order and reversed (no pass
// is needed), reversed but for one pair (nearly so, which must not pass for
// either), and shuffled.
enum class InputOrder
{
    kAscending,
    kReversed,
    kReversedButOnePair,
    kShuffled,
};
const char* OrderName(InputOrder order)
{
    switch (order)
    {
    case InputOrder::kAscending: return " in order";
    case InputOrder::kReversed: return " reversed";
    case InputOrder::kReversedButOnePair: return " reversed but one pair";
    case InputOrder::kShuffled: return " shuffled";
    }
    return "";
}
template<class Item, class Shuffle>
void PutInOrder(std::vector<Item>& items, InputOrder order, Shuffle&& shuffle)
{
    if (order == InputOrder::kShuffled)
        shuffle(items);
    else if (order != InputOrder::kAscending)
        std::reverse(items.begin(), items.end());
    if (order == InputOrder::kReversedButOnePair && items.size() >= 3)
        std::swap(items[items.size() / 2], items[items.size() / 2 + 1]);
}
constexpr InputOrder kInputOrders[] = {InputOrder::kAscending, InputOrder::kReversed, InputOrder::kReversedButOnePair,
                                       InputOrder::kShuffled};
} // namespace

// Sizes on both sides of the switch to the counting sort; addresses whose
// high digits agree (one region) and differ (regions far apart, as the heap
// and mapped memory are), in each input order.
TEST(SortByAddressTest, GivesAscendingAddressOrderAtEverySize)
{
    for (size_t size : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(5000)})
        for (uintptr_t spread : {uintptr_t(48), uintptr_t(0x100000), uintptr_t(0x10000000000)})
            for (InputOrder order : kInputOrders)
            {
                std::vector<Object*> objects;
                for (size_t i = 0; i < size; ++i)
                    objects.push_back(reinterpret_cast<Object*>(uintptr_t(0x550000000000) + i * spread +
                                                                 (i % 7) * 16));
                std::sort(objects.begin(), objects.end(), std::less<Object*>());
                objects.erase(std::unique(objects.begin(), objects.end()), objects.end());
                const std::vector<Object*> expected = objects;
                PutInOrder(objects, order, [](std::vector<Object*>& items) {
                    std::sort(items.begin(), items.end(), [](Object* a, Object* b)
                              { return InstanceIDHash(UInt32(uintptr_t(a) >> 4)) < InstanceIDHash(UInt32(uintptr_t(b) >> 4)); });
                });
                SortByAddress(objects);
                EXPECT_EQ(objects, expected) << size << " spread " << spread << OrderName(order);
            }
}

// Sizes on both sides of the switch to the counting sort, IDs of both signs
// and at the ends of the range, and a level's IDs (two apart, a small
// range), in each input order.
TEST(SortByInstanceIDTest, GivesAscendingSignedOrderAtEverySize)
{
    for (size_t size : {size_t(0), size_t(1), size_t(255), size_t(256), size_t(257), size_t(5000)})
        for (bool levelIDs : {false, true})
        for (InputOrder order : kInputOrders)
        {
            std::vector<std::pair<SInt32, Object*>> items;
            for (size_t i = 0; i < size; ++i)
            {
                SInt32 id = static_cast<SInt32>(InstanceIDHash(static_cast<UInt32>(i)) & ~1u);
                if (levelIDs)
                    id = 40002 + 2 * SInt32(i);
                else if (i == 1)
                    id = INT32_MIN;
                else if (i == 2)
                    id = INT32_MAX - 1;
                else if (i == 3)
                    id = -12;
                items.emplace_back(id, reinterpret_cast<Object*>(static_cast<uintptr_t>(id) * 8));
            }
            std::sort(items.begin(), items.end());
            items.erase(std::unique(items.begin(), items.end(),
                                    [](const auto& a, const auto& b) { return a.first == b.first; }),
                        items.end());
            const std::vector<std::pair<SInt32, Object*>> expected = items;
            PutInOrder(items, order, [](std::vector<std::pair<SInt32, Object*>>& shuffled) {
                std::sort(shuffled.begin(), shuffled.end(), [](const auto& a, const auto& b)
                          { return InstanceIDHash(UInt32(a.first)) < InstanceIDHash(UInt32(b.first)); });
            });
            SortByInstanceID(items);
            EXPECT_EQ(items, expected) << size << (levelIDs ? " level IDs" : " IDs of both signs") << OrderName(order);
        }
}

TEST(InstanceIDHashTest, JenkinsHashValues)
{
    // Reference values computed independently from the six steps.
    EXPECT_EQ(InstanceIDHash(0), 0x6b4ed927u);
    EXPECT_EQ(InstanceIDHash(2), 0xe267b84cu);
}

namespace
{
// A script runtime stand-in: handles index a table of targets.
struct FakeWrapperHost : ManagedWrapperHost
{
    struct Handle
    {
        ManagedObject* target;
        bool weak;
    };
    std::map<UInt32, Handle> handles;
    std::vector<ManagedObject*> cleared;
    UInt32 next = 1;
    UInt32 NewStrongHandle(ManagedObject* object) override
    {
        handles[next] = {object, false};
        return next++;
    }
    UInt32 NewWeakHandle(ManagedObject* object, bool) override
    {
        handles[next] = {object, true};
        return next++;
    }
    ManagedObject* GetHandleTarget(UInt32 handle) override
    {
        auto it = handles.find(handle);
        return it == handles.end() ? nullptr : it->second.target;
    }
    void FreeHandle(UInt32 handle) override { handles.erase(handle); }
    void ClearCachedNativePointer(ManagedObject* wrapper) override { cleared.push_back(wrapper); }
    void ClearRecordField(ManagedObject*) override {}
    // The collector took every weakly held object.
    void CollectWeak()
    {
        for (auto& [id, handle] : handles)
            if (handle.weak)
                handle.target = nullptr;
    }
};
} // namespace

TEST_F(ObjectTest, ManagedWrapperBindWeakenStrengthen)
{
    FakeWrapperHost host;
    SetManagedWrapperHost(&host);
    ManagedObject* wrapper = reinterpret_cast<ManagedObject*>(0x1000);
    for (bool collected : {false, true})
    {
        Object* object = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
        object->BindManagedWrapper(wrapper);
        EXPECT_EQ(object->GetManagedWrapper(), wrapper);
        EXPECT_NE(object->GetGCHandle(), 0u);

        host.cleared.clear();
        object->WeakenManagedWrapper();
        EXPECT_EQ(object->GetManagedWrapper(), nullptr);
        EXPECT_EQ(host.cleared, std::vector<ManagedObject*>{wrapper});
        ASSERT_EQ(host.handles.size(), 1u);
        EXPECT_TRUE(host.handles.begin()->second.weak);

        if (collected)
            host.CollectWeak();
        EXPECT_EQ(object->StrengthenManagedWrapper(), !collected);
        EXPECT_EQ(object->GetManagedWrapper(), collected ? nullptr : wrapper);
        DestroyObject(object);
        EXPECT_TRUE(host.handles.empty()) << "collected " << collected;
    }
    SetManagedWrapperHost(nullptr);
}

// A stand-in for a manager class of a later subsystem, local to this test (a
// named namespace: other tests of the binary declare the real class's
// registration).
namespace object_test_managers
{
class TimeManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(TimeManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    TimeManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}
};
template<class TransferFunction>
void TimeManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_CLASS(TimeManager)
IMPLEMENT_OBJECT_SERIALIZE(TimeManager)
} // namespace object_test_managers

TEST_F(ObjectTest, ManagerTableSlots)
{
    object_test_managers::RegisterClass_TimeManager();
    InitializeClassRegistry();
    ManagerTable& table = GetManagerTable();
    table.FillClassIDs();
    for (int slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(table.classIDs[slot], slot == kTimeManager ? ClassID_TimeManager : -1) << slot;

    GameManager* manager = static_cast<GameManager*>(
        CreateObjectFromClassID(ClassID_TimeManager, 0, nullptr, kCreateObjectDefault));
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->GetName(), "TimeManager");
    SetGameManager(kTimeManager, manager);
    SetGameManager(kScene, manager); // two slots: both empty on destruction
    EXPECT_EQ(GetGameManager(kTimeManager), manager);
    EXPECT_EQ(GetGameManagerObject(kScene), manager);
    DestroyObject(manager);
    EXPECT_EQ(GetGameManager(kTimeManager), nullptr);
    EXPECT_EQ(GetGameManager(kScene), nullptr);
    EXPECT_TRUE(IsInPlayMode());
}

// The registry lists the live game managers itself (the level switch asks for
// them without walking every object): a manager appears when it is
// registered, by any path, and leaves when it is destroyed; an object that
// is not registered, or not a manager, never appears.
TEST_F(ObjectTest, LiveGameManagersAreTheRegisteredManagers)
{
    object_test_managers::RegisterClass_TimeManager();
    InitializeClassRegistry();
    auto liveManagers = []
    {
        std::vector<Object*> managers;
        GetLiveGameManagers(managers);
        return std::multiset<Object*>(managers.begin(), managers.end());
    };
    const std::multiset<Object*> before = liveManagers();
    auto with = [&](std::initializer_list<Object*> added)
    {
        std::multiset<Object*> expected = before;
        expected.insert(added.begin(), added.end());
        return expected;
    };

    Object* made = CreateObjectFromClassID(ClassID_TimeManager, 0, nullptr, kCreateObjectDefault);
    Object* asset = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    EXPECT_EQ(liveManagers(), with({made}));

    // Read on a loading thread: not live until the loader registers it, by
    // the class ID it read from the file.
    Object* loaded = CreateObjectFromClassID(ClassID_TimeManager, 41000, nullptr, kCreateObjectFromNonMainThread);
    EXPECT_EQ(liveManagers(), with({made}));
    {
        ObjectRegistryLock lock;
        EXPECT_EQ(RegisterInstanceIDNoLock(41000, loaded, ClassID_TimeManager), loaded);
        // A second registration of the ID keeps the first object and lists nothing more.
        EXPECT_EQ(RegisterInstanceIDNoLock(41000, made, ClassID_TimeManager), loaded);
    }
    EXPECT_EQ(liveManagers(), with({made, loaded}));

    DestroyObject(made);
    EXPECT_EQ(liveManagers(), with({loaded}));
    DestroyObject(loaded);
    DestroyObject(asset);
    EXPECT_EQ(liveManagers(), before);
}

// Objects made without a named allocator come from their class's pool (one
// per class, of the class's size) and go back to it when destroyed, so the
// next object of the class reuses the block; a named allocator is kept.
TEST_F(ObjectTest, ObjectsWithoutANamedAllocatorUseTheirClassPool)
{
    const RTTI* record = FindClassRecord(ClassID_TestBaseAsset);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->allocator, nullptr);
    EXPECT_NE(record->allocator, &GetDefaultAllocator());
    EXPECT_NE(record->allocator, FindClassRecord(ClassID_TestFieldsObject)->allocator);
    EXPECT_EQ(FindClassRecord(ClassID_Object)->allocator, nullptr); // abstract

    Object* first = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetAllocator(), record->allocator);
    void* block = first;
    DestroyObject(first);
    Object* second = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    if (ObjectPoolAllocator::ReusesFreedBlocks())
    {
        EXPECT_EQ(static_cast<void*>(second), block);
    }
    DestroyObject(second);

    Object* named = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, &GetDefaultAllocator(), kCreateObjectDefault);
    EXPECT_EQ(named->GetAllocator(), &GetDefaultAllocator());
    DestroyObject(named);
}
