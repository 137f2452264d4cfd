#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <atomic>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/IntegrationUnderHeldLock.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/OddFiles.h"
#include "Tests/Support/TempFolder.h"

namespace
{
class PersistentManagerTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        RegisterTestClasses();
        ResetRuntimeInstanceIDCounterForTests();
        m_Manager = std::make_unique<PathNamePersistentManager>(2);
        ASSERT_EQ(GetGlobalPersistentManager(), m_Manager.get());
    }
    void TearDown() override
    {
        std::vector<Object*> live;
        ForEachLiveObject([&](Object* object) { live.push_back(object); });
        for (Object* object : live)
            DestroyObject(object);
        m_Manager.reset();
        TempFolderTest::TearDown();
    }

    // Writes objects into a file; references inside them are (file ID, path ID) pairs.
    std::string WriteAssets(const std::string& name, const std::vector<std::pair<SInt32, Object*>>& objects,
                            const std::vector<std::string>& externals = {})
    {
        SerializedFileWriter writer;
        for (auto [pathID, object] : objects)
        {
            std::vector<UInt8> bytes;
            WriteObjectToVector(*object, bytes, 0); // IDs stored as they are: tests put (file ID) there
            writer.AddObject({pathID, SInt16(object->GetClassID()), bytes});
        }
        for (const std::string& external : externals)
        {
            SerializedFile::FileIdentifier identifier;
            identifier.pathName = external;
            writer.AddExternal(identifier);
        }
        return WriteFile(name, writer.Write({}));
    }

    // A free-standing object used only to produce bytes; destroyed at once by the caller.
    template<class T>
    std::unique_ptr<T, void (*)(T*)> Scratch()
    {
        T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, nullptr, kCreateObjectDefaultNoLock));
        return {object, [](T* o) { DestroyObject(o); }};
    }

    std::unique_ptr<PathNamePersistentManager> m_Manager;
};
} // namespace

TEST_F(PersistentManagerTest, IDsAreGivenInStepsOfTwoAndCanBeRaised)
{
    EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID("a.assets", 1), 2);
    EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID("a.assets", 9), 4);
    EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID("A.ASSETS", 1), 2); // any letter case
    EXPECT_EQ(m_Manager->GetPathName(4), "a.assets");
    EXPECT_EQ(m_Manager->GetPathName(6), "");

    m_Manager->ReserveLowInstanceIDs();
    EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID("a.assets", 2), 10002);
    m_Manager->ReserveLowInstanceIDs(); // highest is above 9999 now: unchanged
    EXPECT_EQ(m_Manager->GetInstanceIDFromPathAndFileID("a.assets", 3), 10004);
}

TEST_F(PersistentManagerTest, PathRemapKeepsTheFirstTargetAndIgnoresCase)
{
    m_Manager->SetPathRemap("Data/Level1", "/elsewhere/one");
    m_Manager->SetPathRemap("data/level1", "/elsewhere/two");
    EXPECT_EQ(m_Manager->RemapToAbsolutePath("DATA/LEVEL1"), "/elsewhere/one");
    m_Manager->SetPathRemap("data/LEVEL1", "");
    EXPECT_NE(m_Manager->RemapToAbsolutePath("data/level1"), "/elsewhere/one");
}

TEST_F(PersistentManagerTest, LoadsObjectsOnDemandAndResolvesReferencesRelativeToTheirFile)
{
    auto source = Scratch<TestFieldsObject>();
    source->m_Int = 77;
    // Written without the file option, the reference is stored as (file ID 1, path ID 0).
    source->m_Strong = PPtr<Object>::FromInstanceID(1);
    std::vector<UInt8> bytes;
    WriteObjectToVector(*source, bytes, 0);
    SerializedFileWriter writer;
    writer.AddObject({3, SInt16(ClassID_TestFieldsObject), bytes});
    SerializedFile::FileIdentifier external;
    external.pathName = "other.assets";
    writer.AddExternal(external);
    const std::string path = WriteFile("main.assets", writer.Write({}));
    source.reset();

    const SInt32 id = m_Manager->GetInstanceIDFromPathAndFileID(path, 3);
    auto* loaded = dynamic_zorva_cast<TestFieldsObject>(PPtr<Object>::FromInstanceID(id).Resolve());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Int, 77);
    EXPECT_EQ(loaded->m_AwakeMode, 1);
    EXPECT_TRUE(loaded->IsPersistent());
    EXPECT_EQ(InstanceIDToObject(id), loaded);
    // Path ID 0 is no object, whatever the file ID.
    EXPECT_EQ(loaded->m_Strong.GetInstanceID(), 0);
    EXPECT_TRUE(m_Manager->IsStreamLoaded(path));
    // The external got its file index when the file opened.
    EXPECT_EQ(m_Manager->PathNameToFileIndex("other.assets", false), 1);
}

TEST_F(PersistentManagerTest, FileAndPathIDsBecomeInstanceIDsOfTheRightFile)
{
    // Outside a read no file is active: nothing maps.
    EXPECT_EQ(m_Manager->FileAndPathIDToInstanceID(0, 5), 0);

    // A reference written by hand as (file ID 1, path ID 5) inside a TestFieldsObject.
    auto source = Scratch<TestFieldsObject>();
    std::vector<UInt8> bytes;
    WriteObjectToVector(*source, bytes, 0);
    // Locate the m_Strong pair by writing a second time with a marker value.
    source->m_Strong = PPtr<Object>::FromInstanceID(0x51515151);
    std::vector<UInt8> marked;
    WriteObjectToVector(*source, marked, 0);
    size_t at = 0;
    while (at + 4 <= marked.size() && memcmp(&marked[at], "\x51\x51\x51\x51", 4) != 0)
        ++at;
    ASSERT_LT(at + 8, marked.size());
    const SInt32 pair[2] = {1, 5};
    memcpy(&bytes[at], pair, 8);
    const SInt32 beyond[2] = {4, 5}; // m_Weak: a file ID the file does not list
    memcpy(&bytes[at + 8], beyond, 8);

    SerializedFileWriter writer;
    writer.AddObject({3, SInt16(ClassID_TestFieldsObject), bytes});
    SerializedFile::FileIdentifier external;
    external.pathName = "shared.assets";
    writer.AddExternal(external);
    const std::string path = WriteFile("refs.assets", writer.Write({}));
    source.reset();

    const SInt32 id = m_Manager->GetInstanceIDFromPathAndFileID(path, 3);
    auto* loaded = static_cast<TestFieldsObject*>(m_Manager->LoadObject(id));
    ASSERT_NE(loaded, nullptr);
    const SInt32 expected = m_Manager->GetInstanceIDFromPathAndFileID("shared.assets", 5);
    EXPECT_EQ(loaded->m_Strong.GetInstanceID(), expected);
    EXPECT_EQ(loaded->m_Weak.GetInstanceID(), 0);
}

TEST_F(PersistentManagerTest, PreallocatedWholeFileLoad)
{
    std::vector<std::unique_ptr<TestBaseAsset, void (*)(TestBaseAsset*)>> scratch;
    std::vector<std::pair<SInt32, Object*>> objects;
    for (SInt32 pathID : {1, 2, 7})
    {
        scratch.push_back(Scratch<TestBaseAsset>());
        scratch.back()->m_Value = pathID * 10;
        objects.push_back({pathID, scratch.back().get()});
    }
    const std::string path = WriteAssets("whole.assets", objects);
    scratch.clear();

    m_Manager->ReserveLowInstanceIDs(); // highest 10000
    SInt32 ids[3] = {};
    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(path, nullptr, ids, -1, true), 0);
    EXPECT_EQ(ids[0], 10004);
    EXPECT_EQ(ids[1], 10006);
    EXPECT_EQ(ids[2], 10016);
    EXPECT_EQ(m_Manager->GetRemapper().m_HighestID, 10016);
    EXPECT_EQ(m_Manager->GetPathName(10004), ""); // no mapping after the load
    EXPECT_TRUE(m_Manager->HasThreadedObjectsToIntegrate());
    EXPECT_EQ(InstanceIDToObject(10006), nullptr); // not integrated yet

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_FALSE(m_Manager->HasThreadedObjectsToIntegrate());
    auto* seven = dynamic_zorva_cast<TestBaseAsset>(InstanceIDToObject(10016));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->m_Value, 70);
    EXPECT_FALSE(seven->IsPersistent());

    EXPECT_EQ(m_Manager->LoadFileCompletelyThreaded(PathOf("missing.assets"), nullptr, nullptr, -1, false), 1);

    // What is not a regular file is refused, and the log says which and why.
    for (const OddFile& odd : OddFilesOver(size_t(INT_MAX), "is 2 GB or larger"))
    {
        const std::string odds = PathOf(std::string(odd.what) + ".assets");
        ASSERT_TRUE(odd.make(odds)) << odd.what;
        const ChildRun run = RunInChild(
            [&]
            {
                LogCapture log;
                const int result = m_Manager->LoadFileCompletelyThreaded(odds, nullptr, nullptr, -1, false);
                return std::to_string(result) + " " + log.ConsoleText();
            });
        EXPECT_TRUE(run.ended) << odd.what << ": " << run.output;
        EXPECT_EQ(run.output.rfind("1 ", 0), 0u) << odd.what << ": " << run.output;
        EXPECT_NE(run.output.find("'" + odds + "' cannot be opened: it cannot be read (" + odd.reason + ")"),
                  std::string::npos)
            << odd.what << ": " << run.output;
    }
}

// Path IDs come from files: 2 x 1073741824 overflows 32 bits, and a path ID
// beyond a preallocated range would name an ID given out later. Such
// references read as no object and such objects are not loaded, each with an
// error naming the file.
TEST_F(PersistentManagerTest, PathIDsOutsideTheRangeHaveNoInstanceID)
{
    auto source = Scratch<TestFieldsObject>();
    source->m_Strong = PPtr<Object>::FromInstanceID(0x51515151);
    std::vector<UInt8> bytes;
    WriteObjectToVector(*source, bytes, 0);
    size_t at = 0;
    while (at + 4 <= bytes.size() && memcmp(&bytes[at], "\x51\x51\x51\x51", 4) != 0)
        ++at;
    ASSERT_LT(at + 16, bytes.size());
    const SInt32 strong[2] = {0, 1073741824}; // m_Strong: far beyond the file
    const SInt32 weak[2] = {0, 5};            // m_Weak: just beyond the largest path ID
    memcpy(&bytes[at], strong, 8);
    memcpy(&bytes[at + 8], weak, 8);
    auto asset = Scratch<TestBaseAsset>();
    std::vector<UInt8> assetBytes;
    WriteObjectToVector(*asset, assetBytes, 0);
    source.reset();
    asset.reset();

    SerializedFileWriter writer;
    writer.AddObject({1, SInt16(ClassID_TestFieldsObject), bytes});
    writer.AddObject({2, SInt16(ClassID_TestBaseAsset), assetBytes});
    writer.AddObject({1073741824, SInt16(ClassID_TestBaseAsset), assetBytes});
    const std::string path = WriteFile("far.assets", writer.Write({}));

    m_Manager->ReserveLowInstanceIDs(); // highest 10000
    LogCapture log;
    SInt32 ids[3] = {};
    ASSERT_EQ(m_Manager->LoadFileCompletelyThreaded(path, nullptr, ids, -1, true), 0);
    EXPECT_EQ(ids[0], 10004);
    EXPECT_EQ(ids[1], 10006);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(m_Manager->GetRemapper().m_HighestID, 10006);
    EXPECT_TRUE(log.Contains("The object of path ID 1073741824 in the file '" + path + "' is out of range"));
    EXPECT_TRUE(log.Contains("The file '" + path + "' refers to path ID 1073741824, which is out of range"));
    EXPECT_TRUE(log.Contains("The file '" + path + "' refers to path ID 5, which is out of range"));

    const size_t liveBefore = GetLiveObjectCount();
    m_Manager->IntegrateAllThreadedObjects();
    auto* loaded = dynamic_zorva_cast<TestFieldsObject>(InstanceIDToObject(10004));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->m_Strong.GetInstanceID(), 0);
    EXPECT_EQ(loaded->m_Weak.GetInstanceID(), 0);
    EXPECT_EQ(GetLiveObjectCount(), liveBefore + 2);

    // Read on demand (no range in use) the same references get IDs of their
    // own; path ID 5 is not in the file and loads nothing.
    const SInt32 onDemand = m_Manager->GetInstanceIDFromPathAndFileID(path, 1);
    auto* again = dynamic_zorva_cast<TestFieldsObject>(m_Manager->LoadObject(onDemand));
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->m_Strong.GetInstanceID(), onDemand);
    EXPECT_EQ(again->m_Strong.GetInstanceID() % 2, 0);
    EXPECT_EQ(m_Manager->LoadObject(again->m_Weak.GetInstanceID()), nullptr);
}

TEST_F(PersistentManagerTest, ThreadLoadedObjectsIntegrateOnlyWhenAllowedAndComplete)
{
    auto scratch = Scratch<TestFieldsObject>();
    scratch->m_Int = 5;
    const std::string path = WriteAssets("thread.assets", {{1, scratch.get()}, {2, scratch.get()}});
    scratch.reset();
    const SInt32 first = m_Manager->GetInstanceIDFromPathAndFileID(path, 1);
    const SInt32 second = m_Manager->GetInstanceIDFromPathAndFileID(path, 2);

    Object* threaded = m_Manager->ReadObjectThreaded(first);
    ASSERT_NE(threaded, nullptr);
    EXPECT_EQ(m_Manager->ReadObjectThreaded(first), threaded); // the same entry
    EXPECT_EQ(InstanceIDToObject(first), nullptr);

    // Not allowed: nothing happens.
    m_Manager->IntegrateThreadedObjects(1.0f);
    EXPECT_TRUE(m_Manager->HasThreadedObjectsToIntegrate());

    // The main thread asks for it: registered and awakened with mode 3, no second read.
    Object* loaded = m_Manager->LoadObject(first);
    EXPECT_EQ(loaded, threaded);
    EXPECT_EQ(InstanceIDToObject(first), threaded);
    EXPECT_EQ(static_cast<TestFieldsObject*>(loaded)->m_AwakeMode, 3);

    // A loading thread that waits for integration; the main thread integrates.
    m_Manager->LoadObjectsThreaded(&second, 1);
    std::thread loader([this] { m_Manager->AllowIntegrationAndWait(); });
    while (m_Manager->HasThreadedObjectsToIntegrate())
        m_Manager->IntegrateThreadedObjects(0.002f);
    loader.join();
    auto* other = dynamic_zorva_cast<TestFieldsObject>(InstanceIDToObject(second));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->m_Int, 5);
    EXPECT_EQ(other->m_AwakeMode, 3);
}

namespace
{
// Counts how often a file is named: naming takes the main lock, which the
// loading thread holds for the whole of a batch.
class NameCountingManager : public PathNamePersistentManager
{
public:
    using PathNamePersistentManager::PathNamePersistentManager;
    std::string FileIndexToPathName(int fileIndex) override
    {
        ++names;
        return PathNamePersistentManager::FileIndexToPathName(fileIndex);
    }
    std::atomic<int> names{0};
};
} // namespace

// An object that is loaded or integrated without a word to the log needs no
// file name. The budgeted integration goes on while another thread (the
// loader, in the middle of a batch) holds the main lock: were it to wait for
// the lock, the holder would give it up only when its long wait ran out.
TEST_F(PersistentManagerTest, LoadsAndIntegrationsThatLogNothingNameNoFileNorWaitForTheLoader)
{
    m_Manager.reset();
    auto* manager = new NameCountingManager(2);
    m_Manager.reset(manager);
    auto scratch = Scratch<TestFieldsObject>();
    const std::string path = WriteAssets("named.assets", {{1, scratch.get()}, {2, scratch.get()}, {3, scratch.get()}});
    scratch.reset();
    const SInt32 opening = manager->GetInstanceIDFromPathAndFileID(path, 1);
    const SInt32 onDemand = manager->GetInstanceIDFromPathAndFileID(path, 2);
    const SInt32 threaded = manager->GetInstanceIDFromPathAndFileID(path, 3);
    ASSERT_NE(manager->LoadObject(opening), nullptr); // opening the file names it
    manager->names = 0;

    ASSERT_NE(manager->LoadObject(onDemand), nullptr);
    EXPECT_EQ(manager->names, 0) << "on-demand load";

    manager->LoadObjectsThreaded(&threaded, 1);
    EXPECT_FALSE(IntegrationWaitedForTheHeldLock(*manager)) << "the integration waited for the lock the loader held";
    EXPECT_EQ(manager->names, 0) << "budgeted integration";
    auto* object = dynamic_zorva_cast<TestFieldsObject>(InstanceIDToObject(threaded));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_AwakeMode, 3);
}

TEST_F(PersistentManagerTest, DestroyingAPersistentObjectMarksItsEntryAndKeepsTheFileOpen)
{
    auto scratch = Scratch<TestBaseAsset>();
    const std::string path = WriteAssets("dirty.assets", {{1, scratch.get()}, {2, scratch.get()}});
    const std::string clean = WriteAssets("clean.assets", {{1, scratch.get()}});
    scratch.reset();
    const SInt32 id = m_Manager->GetInstanceIDFromPathAndFileID(path, 1);
    const SInt32 cleanID = m_Manager->GetInstanceIDFromPathAndFileID(clean, 1);
    ASSERT_NE(LoadPersistentObject(cleanID), nullptr);
    Object* object = LoadPersistentObject(id);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(m_Manager->IsObjectAvailable(id));

    DestroyObject(object);
    EXPECT_EQ(m_Manager->GetPathName(id), "");
    EXPECT_FALSE(m_Manager->IsObjectAvailable(id));

    LogCapture log;
    m_Manager->UnloadNonDirtyStreams();
    EXPECT_EQ(log.ConsoleText(),
              "Unloading 1 Unused Serialized files (Serialized files now loaded: 1 / Dirty serialized files: 0)\n");
    EXPECT_TRUE(m_Manager->IsStreamLoaded(path));
    EXPECT_FALSE(m_Manager->IsStreamLoaded(clean));
    // The clean file reopens on demand.
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndFileID(clean, 1), ClassID_TestBaseAsset);
    EXPECT_EQ(m_Manager->GetClassIDFromPathAndFileID(path, 1), -1);
}

TEST_F(PersistentManagerTest, MemoryStreamsLoadButMayNotShadowThePlayersFiles)
{
    auto scratch = Scratch<TestBaseAsset>();
    scratch->m_Value = 3;
    SerializedFileWriter writer;
    std::vector<UInt8> objectBytes;
    WriteObjectToVector(*scratch, objectBytes, 0);
    writer.AddObject({1, SInt16(ClassID_TestBaseAsset), objectBytes});
    std::vector<UInt8> file = writer.Write({});
    scratch.reset();
    // One decompressed block holding the whole file.
    std::vector<UInt8> block(102400, 0);
    std::copy(file.begin(), file.end(), block.begin());
    UInt8* blocks[] = {block.data()};

    ASSERT_TRUE(m_Manager->AddMemoryStream("CAB-download", blocks, file.size(), 0));
    EXPECT_TRUE(m_Manager->IsMemoryStream("CAB-download"));
    auto* asset = dynamic_zorva_cast<TestBaseAsset>(
        LoadPersistentObject(m_Manager->GetInstanceIDFromPathAndFileID("CAB-download", 1)));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_Value, 3);

    const std::string onDisk = WriteAssets("disk.assets", {});
    ASSERT_NE(m_Manager->GetClassIDFromPathAndFileID(onDisk, 1), 0); // opens the disk file
    for (const std::string& name : {std::string("mainData"), std::string("sharedassets0.assets"),
                                    std::string("level3"), std::string("Library/Zorva Default Resources"), onDisk})
    {
        LogCapture log;
        EXPECT_FALSE(m_Manager->AddMemoryStream(name, blocks, file.size(), 0)) << name;
        EXPECT_TRUE(log.Contains("would take the place of a file of the player")) << name;
    }
    // Names that only look alike are fine.
    EXPECT_TRUE(m_Manager->AddMemoryStream("level3b", blocks, file.size(), 0));
}

TEST_F(PersistentManagerTest, ReloadAssetFromDisk)
{
    auto scratch = Scratch<TestBaseAsset>();
    scratch->m_Value = 9;
    const std::string path = WriteAssets("reload.assets", {{4, scratch.get()}});
    scratch.reset();
    auto* asset = static_cast<TestBaseAsset*>(LoadPersistentObject(m_Manager->GetInstanceIDFromPathAndFileID(path, 4)));
    ASSERT_NE(asset, nullptr);
    asset->m_Value = 100;
    EXPECT_TRUE(m_Manager->ReloadAssetFromDisk(*asset));
    EXPECT_EQ(asset->m_Value, 9);

    auto runtime = Scratch<TestBaseAsset>();
    LogCapture log;
    EXPECT_FALSE(m_Manager->ReloadAssetFromDisk(*runtime));
    EXPECT_TRUE(log.Contains("Trying to reload asset from disk that is not stored on disk"));
}

namespace
{
enum
{
    ClassID_AwakeRecorder = 198,
    ClassID_ComponentAwakeRecorder = 187
};
std::vector<SInt32> gAwakeOrder;
// Destroyed by the next AwakeRecorder to wake.
std::vector<Object*> gDestroyOnAwake;

// While the loading thread reads an AwakeRecorder, it asks for this object.
SInt32 gAskForWhileLoading = 0;
std::vector<Object*> gAnswersWhileLoading;
std::vector<bool> gAvailableWhileLoading;

class AwakeRecorder : public NamedObject
{
    REGISTER_DERIVED_CLASS(AwakeRecorder, NamedObject)
public:
    AwakeRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    void AwakeOnLoadingThread() override
    {
        if (gAskForWhileLoading == 0)
            return;
        gAvailableWhileLoading.push_back(GetGlobalPersistentManager()->IsObjectAvailable(gAskForWhileLoading));
        gAnswersWhileLoading.push_back(GetGlobalPersistentManager()->ReadObjectThreaded(gAskForWhileLoading));
    }
    void AwakeAfterLoad(int) override
    {
        gAwakeOrder.push_back(GetInstanceID());
        std::vector<Object*> doomed;
        doomed.swap(gDestroyOnAwake);
        for (Object* object : doomed)
            DestroyObject(object);
    }
};
IMPLEMENT_CLASS(AwakeRecorder)

class ComponentAwakeRecorder : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(ComponentAwakeRecorder, Zorva::Component)
public:
    ComponentAwakeRecorder(BaseAllocator* allocator, ObjectCreationMode mode) : Zorva::Component(allocator, mode) {}
    void AwakeAfterLoad(int) override { gAwakeOrder.push_back(GetInstanceID()); }
};
IMPLEMENT_CLASS(ComponentAwakeRecorder)
} // namespace

TEST_F(PersistentManagerTest, AWholeFileReadGivesALaterObjectAskedForDuringAReadOnceAndAtOnce)
{
    RegisterClass_AwakeRecorder();
    InitializeClassRegistry();
    auto asker = Scratch<AwakeRecorder>();
    auto other = Scratch<TestFieldsObject>();
    other->m_Int = 7;
    const std::string path =
        WriteAssets("ask.assets", {{1, asker.get()}, {2, other.get()}, {3, other.get()}, {4, asker.get()}});
    asker.reset();
    other.reset();
    const SInt32 asked = m_Manager->GetInstanceIDFromPathAndFileID(path, 3);

    gAskForWhileLoading = asked;
    gAnswersWhileLoading.clear();
    gAvailableWhileLoading.clear();
    m_Manager->LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false);
    gAskForWhileLoading = 0;
    // The first asker comes before the object, the second after it: both get it.
    ASSERT_EQ(gAnswersWhileLoading.size(), 2u);
    auto* answer = dynamic_zorva_cast<TestFieldsObject>(gAnswersWhileLoading[0]);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->m_Int, 7);
    EXPECT_EQ(gAnswersWhileLoading[1], answer);
    EXPECT_EQ(gAvailableWhileLoading, std::vector<bool>({true, true}));

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(InstanceIDToObject(asked), answer);
    int objects = 0;
    ForEachLiveObject([&](Object* object) { objects += object->IsPersistent() ? 1 : 0; });
    EXPECT_EQ(objects, 4); // nothing read twice
    for (SInt32 pathID = 1; pathID <= 4; ++pathID)
        EXPECT_NE(InstanceIDToObject(m_Manager->GetInstanceIDFromPathAndFileID(path, pathID)), nullptr);
}

// Makes objects of the given classes, adds each to a queue (reserving room for
// `reserve` a group when given) and expects the assets to wake before the
// components, each group in the order added.
template <std::size_t N, typename AddTo>
void ExpectAssetsAwakeBeforeComponents(const int (&classes)[N], AddTo add, int reserve = 0)
{
    std::vector<Object*> objects;
    AwakeFromLoadQueue queue;
    if (reserve > 0)
        queue.Reserve(reserve);
    std::vector<SInt32> assets, components;
    for (int classID : classes)
    {
        objects.push_back(CreateObjectFromClassID(classID, 0, nullptr, kCreateObjectDefault));
        add(queue, *objects.back());
        (classID == ClassID_AwakeRecorder ? assets : components).push_back(objects.back()->GetInstanceID());
    }
    std::vector<SInt32> expected = assets;
    expected.insert(expected.end(), components.begin(), components.end());
    gAwakeOrder.clear();
    queue.AwakeInOrder(3);
    EXPECT_EQ(gAwakeOrder, expected);
    for (Object* object : objects)
        DestroyObject(object);
}

TEST(AwakeFromLoadQueueTest, AssetsWakeBeforeComponentsWhateverTheOrderOfAdding)
{
    RegisterTestClasses();
    RegisterClass_AwakeRecorder();
    RegisterClass_ComponentAwakeRecorder();
    InitializeClassRegistry();
    // Runs of one class and single objects between them.
    const int classes[] = {ClassID_ComponentAwakeRecorder, ClassID_ComponentAwakeRecorder, ClassID_AwakeRecorder,
                           ClassID_ComponentAwakeRecorder, ClassID_AwakeRecorder, ClassID_AwakeRecorder};
    ExpectAssetsAwakeBeforeComponents(classes, [](AwakeFromLoadQueue& queue, Object& object) { queue.Add(object); });
}

TEST(AwakeFromLoadQueueTest, RegisteredRunsLongerThanTheReservedRoomKeepTheirGroupsAndOrder)
{
    RegisterTestClasses();
    RegisterClass_AwakeRecorder();
    RegisterClass_ComponentAwakeRecorder();
    InitializeClassRegistry();
    // Runs of one class longer than the room reserved for each group.
    const int classes[] = {ClassID_AwakeRecorder,          ClassID_AwakeRecorder,          ClassID_AwakeRecorder,
                           ClassID_ComponentAwakeRecorder, ClassID_ComponentAwakeRecorder, ClassID_ComponentAwakeRecorder,
                           ClassID_AwakeRecorder,          ClassID_AwakeRecorder};
    ExpectAssetsAwakeBeforeComponents(classes, [](AwakeFromLoadQueue& queue, Object& object) { queue.AddRegistered(object); },
                                      2);
}

TEST(AwakeFromLoadQueueTest, SortedAndInOrderVariantsSkipDestroyedObjects)
{
    RegisterTestClasses();
    RegisterClass_AwakeRecorder();
    InitializeClassRegistry();
    std::vector<Object*> objects;
    for (int i = 0; i < 3; ++i)
        objects.push_back(CreateObjectFromClassID(ClassID_AwakeRecorder, 0, nullptr, kCreateObjectDefault));
    AwakeFromLoadQueue queue;
    queue.Reserve(3);
    // Run-time IDs fall: objects[2] has the lowest.
    queue.Add(*objects[0]);
    queue.Add(*objects[2]);
    queue.Add(*objects[1]);

    gAwakeOrder.clear();
    queue.AwakeInOrder(4);
    EXPECT_EQ(gAwakeOrder, (std::vector<SInt32>{objects[0]->GetInstanceID(), objects[2]->GetInstanceID(),
                                                objects[1]->GetInstanceID()}));

    const SInt32 destroyedID = objects[1]->GetInstanceID();
    DestroyObject(objects[1]);
    gAwakeOrder.clear();
    LogCapture log;
    queue.AwakeSorted(3);
    EXPECT_EQ(gAwakeOrder, (std::vector<SInt32>{objects[2]->GetInstanceID(), objects[0]->GetInstanceID()}));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_NE(destroyedID, 0);
    DestroyObject(objects[0]);
    DestroyObject(objects[2]);
}

TEST(AwakeFromLoadQueueTest, ObjectsAddedAsRegisteredAreSkippedOnceAnEarlierAwakeDestroysThem)
{
    RegisterTestClasses();
    RegisterClass_AwakeRecorder();
    InitializeClassRegistry();
    // (index destroyed by the first awake, -1 for none) -> indices awakened, in order
    const struct
    {
        int destroyed;
        std::vector<int> awakened;
    } cases[] = {{-1, {0, 1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    for (bool registered : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << registered << " " << c.destroyed);
            std::vector<Object*> objects;
            std::vector<SInt32> ids;
            AwakeFromLoadQueue queue;
            for (int i = 0; i < 3; ++i)
            {
                objects.push_back(CreateObjectFromClassID(ClassID_AwakeRecorder, 0, nullptr, kCreateObjectDefault));
                ids.push_back(objects.back()->GetInstanceID());
                if (registered)
                    queue.AddRegistered(*objects.back());
                else
                    queue.Add(*objects.back());
            }
            if (c.destroyed != -1)
                gDestroyOnAwake.push_back(objects[c.destroyed]);
            gAwakeOrder.clear();
            queue.AwakeInOrder(3);
            std::vector<SInt32> expected;
            for (int i : c.awakened)
                expected.push_back(ids[i]);
            EXPECT_EQ(gAwakeOrder, expected);
            for (int i = 0; i < 3; ++i)
                if (i != c.destroyed)
                    DestroyObject(objects[i]);
        }
}

namespace
{
// Every (file, path ID) has at most one live ID and every ID leads back to its
// identifier; the single and the many-at-once creation agree.
void ExpectRemapperConsistent(Remapper& remapper, const std::vector<std::pair<int, SInt32>>& identifiers,
                      const std::vector<SInt32>& ids)
{
    std::map<std::pair<int, SInt32>, SInt32> seen;
    std::set<SInt32> distinct;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "file " << identifiers[i].first << " path " << identifiers[i].second);
        ASSERT_GT(ids[i], 0);
        auto [it, inserted] = seen.insert({identifiers[i], ids[i]});
        EXPECT_EQ(it->second, ids[i]); // a path listed twice has one ID
        if (inserted)
        {
            EXPECT_TRUE(distinct.insert(ids[i]).second); // no two identifiers share one
        }
        int fileIndex = -1;
        SInt32 pathID = 0;
        EXPECT_TRUE(remapper.InstanceIDToFileAndPathID(ids[i], fileIndex, pathID));
        EXPECT_EQ(std::make_pair(fileIndex, pathID), identifiers[i]);
        EXPECT_EQ(remapper.GetOrCreateInstanceID(identifiers[i].first, identifiers[i].second), ids[i]);
    }
}

std::vector<SInt32> CreateRemapperIDs(Remapper& remapper, int fileIndex, const std::vector<SInt32>& paths,
                               std::vector<std::pair<int, SInt32>>& identifiers)
{
    std::vector<SInt32> ids(paths.size());
    remapper.GetOrCreateInstanceIDs(fileIndex, paths.data(), ids.data(), paths.size());
    for (SInt32 path : paths)
        identifiers.push_back({fileIndex, path});
    return ids;
}
} // namespace

TEST(RemapperTest, ManyAtOnceAgreeWithOneByOne)
{
    Remapper remapper;
    std::vector<std::pair<int, SInt32>> identifiers;
    std::vector<SInt32> ids;
    auto add = [&](const std::vector<SInt32>& made) { ids.insert(ids.end(), made.begin(), made.end()); };
    // Some mapped one by one first, in and around what the batches ask for.
    for (SInt32 path : {7, 40, -3})
    {
        identifiers.push_back({1, path});
        ids.push_back(remapper.GetOrCreateInstanceID(1, path));
    }
    add(CreateRemapperIDs(remapper, 1, {1, 2, 3, 5, 6, 7, 8, 9, 40, 41, -3, 100, 101}, identifiers));
    add(CreateRemapperIDs(remapper, 2, {1, 2, 3}, identifiers));
    // Unsorted, repeated, inside and between the blocks made above, and
    // adjoining one of them.
    add(CreateRemapperIDs(remapper, 1, {4, 2, 4, 10, 11, 99, 102, 100, 0, INT32_MAX}, identifiers));
    remapper.GetOrCreateInstanceID(3, 1); // an ID between two batches
    add(CreateRemapperIDs(remapper, 2, {4, 5, 6}, identifiers));
    ExpectRemapperConsistent(remapper, identifiers, ids);
}

TEST(RemapperTest, BatchesOnlyRunsStopAtTheNextBlockAndTheFileChange)
{
    // No identifier mapped one by one: long runs of consecutive path IDs go in
    // at once, and must stop before a block made earlier, at a gap and at
    // the end of the batch.
    Remapper remapper;
    std::vector<std::pair<int, SInt32>> identifiers;
    std::vector<SInt32> ids;
    auto add = [&](const std::vector<SInt32>& made) { ids.insert(ids.end(), made.begin(), made.end()); };
    add(CreateRemapperIDs(remapper, 0, {10, 11, 12}, identifiers));
    add(CreateRemapperIDs(remapper, 0, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17}, identifiers));
    add(CreateRemapperIDs(remapper, 1, {5, 6, 7}, identifiers));
    add(CreateRemapperIDs(remapper, 0, {15, 18, 19, 20}, identifiers));
    ExpectRemapperConsistent(remapper, identifiers, ids);
    // Each new identifier got the next ID: 3 + 9 new + 3 + 4 new.
    std::set<SInt32> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), 19u);
    EXPECT_EQ(*distinct.rbegin() - *distinct.begin(), 2 * 18);
}

TEST(RemapperTest, RemovedMappingsGetNewIDs)
{
    Remapper remapper;
    std::vector<std::pair<int, SInt32>> identifiers;
    const std::vector<SInt32> paths = {1, 2, 3, 4, 5, 6};
    std::vector<SInt32> first = CreateRemapperIDs(remapper, 0, paths, identifiers);

    remapper.Remove(first[2]);
    int fileIndex;
    SInt32 pathID;
    EXPECT_FALSE(remapper.InstanceIDToFileAndPathID(first[2], fileIndex, pathID));
    const SInt32 again = remapper.GetOrCreateInstanceID(0, 3);
    EXPECT_GT(again, first.back());

    identifiers.clear();
    std::vector<SInt32> second = CreateRemapperIDs(remapper, 0, paths, identifiers);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(second[i], i == 2 ? again : first[i]);
    ExpectRemapperConsistent(remapper, identifiers, second);

    // All removed, then made again: new IDs, each leading back to its path.
    for (SInt32 id : second)
        remapper.Remove(id);
    for (SInt32 id : second)
        EXPECT_FALSE(remapper.InstanceIDToFileAndPathID(id, fileIndex, pathID));
    identifiers.clear();
    std::vector<SInt32> third = CreateRemapperIDs(remapper, 0, paths, identifiers);
    for (SInt32 id : third)
        EXPECT_GT(id, again);
    ExpectRemapperConsistent(remapper, identifiers, third);
}
