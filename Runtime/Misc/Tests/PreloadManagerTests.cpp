/*
 * Queues loads on the preload manager and checks both halves of its work: what the loading thread
 * performs, and what the main thread integrates in each update. An operation starts with a
 * reference for its creator and gains one for the manager while it is queued, so each test
 * releases its own after the wait. The base fixture registers the classes and owns the persistent
 * manager that the loads read through. The budget fixture adds a clock that moves only when an
 * asset awakens, so the number integrated per frame does not depend on the speed of the machine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "Platform/Clock.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DataBuilder.h"

void RegisterClass_PreloadData();

namespace
{
// Perform runs on the loading thread and takes this lock to append. The tests read the order
// without it, but only after waiting for all operations to complete.
std::mutex gOrderMutex;
std::vector<int> gPerformOrder;

// Records the order in which the loading thread performs operations.
class RecordingOperation : public PreloadManagerOperation
{
public:
    explicit RecordingOperation(int tag, int priority = 0) : m_Tag(tag) { m_Priority = priority; }
    void Perform() override
    {
        std::lock_guard<std::mutex> lock(gOrderMutex);
        gPerformOrder.push_back(m_Tag);
        m_Progress = 1.0f;
        // Done is set last, after the tag has been recorded and the progress is full.
        m_Done = true;
    }

private:
    int m_Tag;
};

// A level manager of the kind an additive load drops...
class RenderSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(RenderSettings, LevelGameManager)
public:
    RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
};
IMPLEMENT_CLASS(RenderSettings)

// ...and the one it keeps.
class LightmapSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(LightmapSettings, LevelGameManager)
public:
    LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}
};
IMPLEMENT_CLASS(LightmapSettings)

class PreloadManagerTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // All classes have to be registered before the registry is initialised below.
        RegisterTestClasses();
        RegisterClass_PreloadData();
        RegisterClass_LightmapSettings();
        RegisterClass_RenderSettings();
        InitializeClassRegistry();
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
        // The order is a global and would otherwise still hold the tags of the test before.
        gPerformOrder.clear();
        GetPreloadManagerHooks() = PreloadManagerHooks();
    }
    void TearDown() override
    {
        // The preload manager goes before the objects and the persistent manager that its loads
        // work with.
        DestroyPreloadManager();
        // Collects the objects first and destroys them afterwards, so that the set being walked
        // does not change during the walk.
        std::vector<Object*> live;
        ForEachLiveObject([&](Object* object) { live.push_back(object); });
        for (Object* object : live)
            DestroyObject(object);
        m_Persistent.reset();
        GetPreloadManagerHooks() = PreloadManagerHooks();
        TempFolderTest::TearDown();
    }
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
};
} // namespace

TEST_F(PreloadManagerTest, HigherPriorityFirstThenQueueOrder)
{
    PreloadManager& manager = GetPreloadManager();
    RecordingOperation* operations[] = {new RecordingOperation(1, 0), new RecordingOperation(2, 3),
                                        new RecordingOperation(3, 0), new RecordingOperation(4, 3)};
    for (RecordingOperation* operation : operations)
        manager.QueueOperation(*operation);
    EXPECT_TRUE(manager.IsLoadingOrQueued());
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_FALSE(manager.IsLoadingOrQueued());
    // Tags 2 and 4 have priority 3 and go first, in the order they were queued. Tags 1 and 3
    // follow at priority 0.
    EXPECT_EQ(gPerformOrder, (std::vector<int>{2, 4, 1, 3}));
    for (RecordingOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetReferenceCount(), 1); // the manager released its own
        // Release answers true when it drops the last reference, so the operation must not be used
        // after this.
        EXPECT_TRUE(operation->Release());
    }
}

TEST_F(PreloadManagerTest, EmptyPathsCompleteWithoutMainThreadIntegration)
{
    PreloadManager& manager = GetPreloadManager();
    PreloadLevelOperation* operation = manager.LoadLevelAsync("", "", -1, 0, false);
    EXPECT_FALSE(operation->HasIntegrateMainThread());
    // One reference belongs to the caller and one to the manager's queue.
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    // The script's handle goes first: the manager's reference keeps the operation.
    EXPECT_FALSE(operation->Release());
    // Takes a reference again, so that the operation can still be read once the manager has let go
    // of its own.
    operation->AddRef();
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_TRUE(operation->Release());
}

TEST_F(PreloadManagerTest, CoroutineCallbackRunsOnlyForALiveObject)
{
    // Being static, these can be changed by lambdas that capture nothing. They also outlive the
    // test, so they are set to zero by hand for a repeated run.
    static int calls = 0, cleanups = 0;
    calls = cleanups = 0;
    Object* behaviourStandIn = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    PreloadManager& manager = GetPreloadManager();
    PreloadLevelOperation* alive = manager.LoadLevelAsync("", "", -1, 0, false);
    PreloadLevelOperation* gone = manager.LoadLevelAsync("", "", -1, 0, false);
    auto callback = [](Object*, void*) { ++calls; };
    auto cleanup = [](void*) { ++cleanups; };
    alive->SetCoroutineCallback(callback, behaviourStandIn->GetInstanceID(), nullptr, cleanup);
    // No live object has this instance ID, so it stands for a behaviour destroyed while its load
    // was running.
    gone->SetCoroutineCallback(callback, -999998, nullptr, cleanup);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(calls, 1);
    // The cleanup runs for both operations, also where the callback was left out, so data handed
    // over with a callback is released either way.
    EXPECT_EQ(cleanups, 2);
    alive->Release();
    gone->Release();
    // The object has to live until the wait is over, because the callback is tied to it by
    // instance ID and not by pointer.
    DestroyObject(behaviourStandIn);
}

TEST_F(PreloadManagerTest, AdditiveLevelKeepsOnlyLightmapSettingsAmongLevelManagers)
{
    // A level file: render settings, lightmap settings, then two assets.
    Object* scratch = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    std::vector<UInt8> assetBytes;
    // Writing out a real object gives bytes that match what the class reads back. The scratch
    // object is destroyed before the load, so it is not among the loaded ones.
    WriteObjectToVector(*scratch, assetBytes, 0);
    DestroyObject(scratch);
    SerializedFileWriter writer;
    writer.AddObject({1, SInt16(ClassID_RenderSettings), {}});
    writer.AddObject({2, SInt16(ClassID_LightmapSettings), {}});
    writer.AddObject({3, SInt16(ClassID_TestBaseAsset), assetBytes});
    writer.AddObject({4, SInt16(ClassID_TestBaseAsset), assetBytes});
    const std::string level = WriteFile("level1", writer.Write({}));

    // Static for the same reason as the counters above: the hook's lambda captures nothing. It
    // copies the list, which is then checked after the update has returned.
    static std::vector<SInt32> additiveObjects;
    additiveObjects.clear();
    GetPreloadManagerHooks().integrateAdditiveLevel = [](const std::string&, const std::vector<SInt32>& loaded) {
        additiveObjects = loaded;
    };
    PreloadManager& manager = GetPreloadManager();
    PreloadLevelOperation* additive = manager.LoadLevelAsync(level, "", 1, PreloadLevelOperation::kLoadAdditiveLevel, true);
    manager.UpdatePreloading(); // complete-next-frame: waits for the whole load
    EXPECT_TRUE(additive->IsDone());
    // An assertion that ends the test here keeps the next line from indexing an empty list.
    ASSERT_EQ(additive->m_LevelManagers.size(), 1u);
    EXPECT_NE(dynamic_zorva_cast<LightmapSettings>(InstanceIDToObject(additive->m_LevelManagers[0])), nullptr);
    // The three are the lightmap settings and the two assets. The render settings, the fourth
    // object in the file, are not handed to the hook.
    EXPECT_EQ(additiveObjects.size(), 3u);
    for (SInt32 id : additiveObjects)
        EXPECT_NE(InstanceIDToObject(id), nullptr);
    additive->Release();
}

namespace
{
enum
{
    ClassID_SlowAwakeAsset = 190
};

// The loader creates the assets, so they cannot be given the fixture's clock directly. The fixture
// must set this pointer before any of them awakens.
FakeTimeSource* gAwakeClock = nullptr;
int gAwakened = 0;

// Each awakening takes 0.7 ms of the test's clock.
class SlowAwakeAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(SlowAwakeAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SlowAwakeAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    void AwakeAfterLoad(int mode) override
    {
        Super::AwakeAfterLoad(mode);
        ++gAwakened;
        // The integration budget is measured on this same clock, so these steps are what uses it
        // up.
        gAwakeClock->AdvanceSeconds(0.0007);
    }
};
// The class adds no fields of its own, so its data is that of NamedObject.
template <class TransferFunction> void SlowAwakeAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_CLASS(SlowAwakeAsset)
IMPLEMENT_OBJECT_SERIALIZE(SlowAwakeAsset)

constexpr int kSlowAssets = 40;

class PreloadBudgetTest : public PreloadManagerTest
{
protected:
    void SetUp() override
    {
        PreloadManagerTest::SetUp();
        RegisterClass_SlowAwakeAsset();
        // The base fixture has already initialised the registry, so it is done again to take in
        // the class just registered.
        InitializeClassRegistry();
        gAwakeClock = &m_Clock;
    }
    void TearDown() override
    {
        // The pointer is cleared only after the base has destroyed the manager and the objects, so
        // it is valid for as long as an asset could awaken.
        PreloadManagerTest::TearDown();
        gAwakeClock = nullptr;
    }
    // A shared-assets file whose preload data lists all its assets.
    std::string BuildSharedAssets(const std::string& name)
    {
        // The preload data takes path ID 1, so the 40 assets get 2 to 41 and are listed as "#2" to
        // "#41".
        nlohmann::json objects = nlohmann::json::array();
        nlohmann::json listed = nlohmann::json::array();
        for (int i = 0; i < kSlowAssets; ++i)
        {
            objects.push_back({{"class", "SlowAwakeAsset"}, {"pathID", i + 2}});
            listed.push_back({{"ref", "#" + std::to_string(i + 2)}});
        }
        objects.push_back({{"class", "PreloadData"}, {"pathID", 1}, {"fields", {{"m_Assets", listed}}}});
        std::string error;
        EXPECT_TRUE(BuildDataFiles({{"files", {{{"name", name}, {"objects", objects}}}}}, m_Folder, error))
            << error;
        return PathOf(name);
    }

    // The clock comes before the scope that refers to it, so it is also destroyed after it.
    FakeTimeSource m_Clock;
    ScopedTimeSource m_ClockScope{m_Clock};
};
} // namespace

TEST_F(PreloadBudgetTest, EachFrameIntegratesWithinTheBudgetOfThePriority)
{
    struct Case
    {
        // With 2 ms, two assets take 1.4 ms and the third reaches 2.1, so three awaken. With 4 ms
        // the sixth reaches 4.2, and with 10 ms the fifteenth reaches 10.5. All 40 take 28 ms and
        // fit into 50. Priorities 3 and -1 get the same 4 ms as priority 1.
        int priority;
        int budgetMilliseconds;
        int perFrame; // 0.7 ms each: the first one past the budget is the last of the frame
    } cases[] = {{0, 2, 3}, {1, 4, 6}, {2, 10, 15}, {3, 4, 6}, {4, 50, kSlowAssets}, {-1, 4, 6}};
    PreloadManager& manager = GetPreloadManager();
    // The loading thread starts with the first operation, at priority 1; it then stays.
    RecordingOperation* starter = new RecordingOperation(0);
    manager.QueueOperation(*starter);
    manager.WaitForAllAsyncOperationsToComplete();
    starter->Release();

    for (const Case& c : cases)
    {
        EXPECT_EQ(PreloadManager::IntegrationBudgetMilliseconds(c.priority), c.budgetMilliseconds);
        manager.SetBackgroundPriority(c.priority);
        gAwakened = 0;
        // Each case loads a file of its own, from shared0 for priority -1 to shared5 for priority
        // 4, so none finds its assets already loaded by an earlier case.
        PreloadLevelOperation* preload = manager.LoadLevelAsync(
            "", BuildSharedAssets("shared" + std::to_string(c.priority + 1)), -1, 0, false);
        std::vector<int> perFrame;
        // The limit on frames turns a load that never finishes into a failed assertion instead of
        // a hang.
        for (int frame = 0; frame < 100000 && !preload->IsDone(); ++frame)
        {
            const int before = gAwakened;
            manager.UpdatePreloadingSingleStep();
            // Only frames that awakened something are recorded. In the others the loading thread
            // is still reading, and the sleep gives it time.
            if (gAwakened > before)
                perFrame.push_back(gAwakened - before);
            else
                Thread::Sleep(0.001);
        }
        ASSERT_TRUE(preload->IsDone()) << c.priority;
        EXPECT_EQ(gAwakened, kSlowAssets);
        // A frame may end early when the loading thread holds the lock for a moment; never late.
        ASSERT_FALSE(perFrame.empty());
        // Compares the largest frame because the last one holds just the rest: at three per frame,
        // 40 assets make thirteen full frames and one of a single asset.
        EXPECT_EQ(*std::max_element(perFrame.begin(), perFrame.end()), c.perFrame) << c.priority;
        // Lets the manager finish with this load before the next case changes the priority.
        manager.WaitForAllAsyncOperationsToComplete();
        preload->Release();
    }
}

TEST_F(PreloadManagerTest, AStoppedManagerStartsItsThreadAgainForNewWork)
{
    PreloadManager& manager = GetPreloadManager();
    RecordingOperation* first = new RecordingOperation(1);
    manager.QueueOperation(*first);
    manager.WaitForAllAsyncOperationsToComplete();
    manager.Stop();
    RecordingOperation* second = new RecordingOperation(2);
    // Queuing is all it takes to start the thread again after a stop; there is no separate call
    // for it.
    manager.QueueOperation(*second);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(second->IsDone());
    // Tag 1 appears once, so the restarted thread did not perform the finished operation again.
    EXPECT_EQ(gPerformOrder, (std::vector<int>{1, 2}));
    first->Release();
    second->Release();
}

// An idle loading thread naps in short steps, so stopping it (at quit) takes
// far less than the rest of its 0.1 s idle period. The fastest of three stops
// counts, so that a busy machine does not fail the test.
TEST_F(PreloadManagerTest, StoppingAnIdleLoadingThreadDoesNotWaitOutItsIdlePeriod)
{
    PreloadManager& manager = GetPreloadManager();
    // Starts above the limit checked at the end, so only a measured stop can bring it below.
    double fastest = 1.0;
    for (int run = 0; run < 3; ++run)
    {
        RecordingOperation* operation = new RecordingOperation(run);
        // From the second run on, this also restarts the thread that the run before stopped.
        manager.QueueOperation(*operation);
        manager.WaitForAllAsyncOperationsToComplete();
        Thread::Sleep(0.01); // early in an idle period
        // Takes real time, since this fixture puts no fake clock in place and the thread's naps
        // are real.
        const auto start = std::chrono::steady_clock::now();
        manager.Stop();
        fastest = std::min(fastest,
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        operation->Release();
    }
    // The stop comes about 0.01 s into the idle period, so waiting out the rest would take about
    // 0.09 s and exceed this limit.
    EXPECT_LT(fastest, 0.06);
}
