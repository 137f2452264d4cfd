#include <gtest/gtest.h>

#include <mutex>

#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/TempFolder.h"

void RegisterClass_PreloadData();

namespace
{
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
        RegisterTestClasses();
        RegisterClass_PreloadData();
        RegisterClass_LightmapSettings();
        RegisterClass_RenderSettings();
        InitializeClassRegistry();
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
        gPerformOrder.clear();
        GetPreloadManagerHooks() = PreloadManagerHooks();
    }
    void TearDown() override
    {
        DestroyPreloadManager();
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
    EXPECT_EQ(gPerformOrder, (std::vector<int>{2, 4, 1, 3}));
    for (RecordingOperation* operation : operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetReferenceCount(), 1); // the manager released its own
        EXPECT_TRUE(operation->Release());
    }
}

TEST_F(PreloadManagerTest, EmptyPathsCompleteWithoutMainThreadIntegration)
{
    PreloadManager& manager = GetPreloadManager();
    PreloadLevelOperation* operation = manager.LoadLevelAsync("", "", -1, 0, false);
    EXPECT_FALSE(operation->HasIntegrateMainThread());
    EXPECT_EQ(operation->GetReferenceCount(), 2);
    // The script's handle goes first: the manager's reference keeps the operation.
    EXPECT_FALSE(operation->Release());
    operation->AddRef();
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    EXPECT_TRUE(operation->Release());
}

TEST_F(PreloadManagerTest, CoroutineCallbackRunsOnlyForALiveObject)
{
    static int calls = 0, cleanups = 0;
    calls = cleanups = 0;
    Object* behaviourStandIn = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    PreloadManager& manager = GetPreloadManager();
    PreloadLevelOperation* alive = manager.LoadLevelAsync("", "", -1, 0, false);
    PreloadLevelOperation* gone = manager.LoadLevelAsync("", "", -1, 0, false);
    auto callback = [](Object*, void*) { ++calls; };
    auto cleanup = [](void*) { ++cleanups; };
    alive->SetCoroutineCallback(callback, behaviourStandIn->GetInstanceID(), nullptr, cleanup);
    gone->SetCoroutineCallback(callback, -999998, nullptr, cleanup);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cleanups, 2);
    alive->Release();
    gone->Release();
    DestroyObject(behaviourStandIn);
}

TEST_F(PreloadManagerTest, AdditiveLevelKeepsOnlyLightmapSettingsAmongLevelManagers)
{
    // A level file: render settings, lightmap settings, then two assets.
    Object* scratch = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
    std::vector<UInt8> assetBytes;
    WriteObjectToVector(*scratch, assetBytes, 0);
    DestroyObject(scratch);
    SerializedFileWriter writer;
    writer.AddObject({1, SInt16(ClassID_RenderSettings), {}});
    writer.AddObject({2, SInt16(ClassID_LightmapSettings), {}});
    writer.AddObject({3, SInt16(ClassID_TestBaseAsset), assetBytes});
    writer.AddObject({4, SInt16(ClassID_TestBaseAsset), assetBytes});
    const std::string level = WriteFile("level1", writer.Write({}));

    static std::vector<SInt32> additiveObjects;
    additiveObjects.clear();
    GetPreloadManagerHooks().integrateAdditiveLevel = [](const std::string&, const std::vector<SInt32>& loaded) {
        additiveObjects = loaded;
    };
    PreloadManager& manager = GetPreloadManager();
    PreloadLevelOperation* additive = manager.LoadLevelAsync(level, "", 1, PreloadLevelOperation::kLoadAdditiveLevel, true);
    manager.UpdatePreloading(); // complete-next-frame: waits for the whole load
    EXPECT_TRUE(additive->IsDone());
    ASSERT_EQ(additive->m_LevelManagers.size(), 1u);
    EXPECT_NE(dynamic_zorva_cast<LightmapSettings>(InstanceIDToObject(additive->m_LevelManagers[0])), nullptr);
    EXPECT_EQ(additiveObjects.size(), 3u);
    for (SInt32 id : additiveObjects)
        EXPECT_NE(InstanceIDToObject(id), nullptr);
    additive->Release();
}
