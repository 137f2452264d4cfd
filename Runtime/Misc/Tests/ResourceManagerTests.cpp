/*
 * Checks resource lookup in three places: a path-keyed container, an asset bundle and the table of
 * built-in resources. The first two tests write an object to bytes and read it into a second
 * object, so they cover the stream layout as well as the behaviour. The fixture registers the
 * needed classes before each test, since objects are made by class ID.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"

void RegisterClass_ResourceManager();
void RegisterClass_AssetBundle();

namespace
{
class ResourceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestClasses();
        RegisterClass_ResourceManager();
        RegisterClass_AssetBundle();
        InitializeClassRegistry();
    }
    // The static_cast relies on kClassID naming T's own class. The caller has to pass the object
    // to DestroyObject.
    template<class T>
    T* Make()
    {
        return static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, nullptr, kCreateObjectDefault));
    }
};

// Counts releases instead of freeing itself, so it can live on the stack and be read after its
// bundle is gone.
struct CountingStream : AssetBundleStream
{
    int releases = 0;
    void Release() override { ++releases; }
};
} // namespace

TEST_F(ResourceTest, PathRangeIgnoresCaseAndKeepsDuplicatesInOrder)
{
    ResourceManager* manager = Make<ResourceManager>();
    manager->m_Container.insert({"ui/title", PPtr<Object>::FromInstanceID(-20)});
    manager->m_Container.insert({"ui/title", PPtr<Object>::FromInstanceID(-22)});
    // Shares a prefix with the key looked up, so a prefix match would return -24 as well and fail.
    manager->m_Container.insert({"ui/titles", PPtr<Object>::FromInstanceID(-24)});

    std::vector<SInt32> found;
    for (auto [it, end] = manager->GetPathRange("UI/Title"); it != end; ++it)
        found.push_back(it->second.GetInstanceID());
    EXPECT_EQ(found, (std::vector<SInt32>{-20, -22}));
    EXPECT_TRUE(manager->IgnoreInReferenceTracking());

    // Stored as a map of pairs; duplicates survive a round trip in order.
    std::vector<UInt8> first, second;
    WriteObjectToVector(*manager, first, 0);
    ResourceManager* copy = Make<ResourceManager>();
    ReadObjectFromVector(*copy, first, 0);
    WriteObjectToVector(*copy, second, 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(copy->m_Container.count("ui/title"), 2u);
    EXPECT_EQ(copy->m_Container.find("ui/title")->second.GetInstanceID(), -20);
    DestroyObject(manager);
    DestroyObject(copy);
}

TEST_F(ResourceTest, AssetBundleLayoutAndStreamRelease)
{
    AssetBundle* bundle = Make<AssetBundle>();
    EXPECT_EQ(bundle->GetFlagBits(), Object::kDontUnloadFlagBits);
    bundle->SetName("b");
    bundle->m_PreloadTable = {PPtr<Object>::FromInstanceID(-30)};
    bundle->m_Container.insert({"hero", {0, 1, PPtr<Object>::FromInstanceID(-32)}});
    // The same key again with another asset, so that the order after loading can be told from the
    // IDs -32 and -34.
    bundle->m_Container.insert({"hero", {1, 0, PPtr<Object>::FromInstanceID(-34)}});
    bundle->m_MainAsset = {0, 1, PPtr<Object>::FromInstanceID(-32)};
    bundle->m_ScriptCompatibility = {{"Hero", "", "Assembly-CSharp", 7}};

    std::vector<UInt8> bytes;
    WriteObjectToVector(*bundle, bytes, 0);
    // m_Name "b" padded, then the preload table: size 1, (-30, 0).
    const std::vector<UInt8> head = {1, 0, 0, 0, 'b', 0, 0, 0, 1, 0, 0, 0, 0xE2, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Guards the iterator arithmetic below: with fewer than the 20 bytes of head it would run past
    // the end.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + head.size()), head);
    EXPECT_EQ(bytes.size() % 4, 0u);

    AssetBundle* copy = Make<AssetBundle>();
    ReadObjectFromVector(*copy, bytes, 0);
    ASSERT_EQ(copy->m_Container.size(), 2u);
    auto it = copy->m_Container.begin();
    EXPECT_EQ(it->second.asset.GetInstanceID(), -32);
    EXPECT_EQ((++it)->second.asset.GetInstanceID(), -34);
    EXPECT_EQ(copy->m_ScriptCompatibility[0].assemblyName, "Assembly-CSharp");
    EXPECT_EQ(copy->m_ScriptCompatibility[0].hash, 7u);

    // The reference pass reaches the preload table, the container and the main asset.
    std::set<SInt32> seen;
    struct Collect : GenerateIDFunctor
    {
        std::set<SInt32>& ids;
        explicit Collect(std::set<SInt32>& s) : ids(s) {}
        // Returns the ID unchanged, so the remap pass records references without altering the
        // object.
        SInt32 GenerateInstanceID(SInt32 id, int) override
        {
            ids.insert(id);
            return id;
        }
    } collect(seen);
    RemapObjectReferences(*copy, collect, false);
    // -32 is held by both the container and the main asset. The set keeps it once and makes the
    // order of visits irrelevant.
    EXPECT_EQ(seen, (std::set<SInt32>{-30, -32, -34}));

    // Has to outlive the bundle, which calls Release through the raw pointer while it is
    // destroyed.
    CountingStream stream;
    copy->SetStream(&stream);
    DestroyObject(copy);
    EXPECT_EQ(stream.releases, 1);
    DestroyObject(bundle); // no stream: nothing to release
}

TEST_F(ResourceTest, BuiltinResourcesNeedTheExactClassAndName)
{
    BuiltinResourceManager builtin;
    EXPECT_EQ(builtin.GetResource(ClassID_TestBaseAsset, "Cube.fbx"), nullptr); // not ready

    // Made before Initialize because the loop below asks it for the path of an ID that Initialize
    // maps.
    PathNamePersistentManager persistent(2);
    builtin.Initialize();
    ASSERT_TRUE(builtin.IsReady());
    const auto& entries = builtin.GetEntries();
    EXPECT_EQ(entries.size(), 110u); // 63 shaders and 47 other resources
    // Sorted by name, then class ID.
    for (size_t i = 1; i < entries.size(); ++i)
    {
        // strcmp orders by bytes, so upper case sorts before lower case; equal names fall back to
        // the class ID.
        const int order = strcmp(entries[i - 1].name, entries[i].name);
        EXPECT_TRUE(order < 0 || (order == 0 && entries[i - 1].classID <= entries[i].classID)) << entries[i].name;
    }
    // Each entry is mapped to (the resource file, its path ID).
    for (const auto& entry : entries)
    {
        if (strcmp(entry.name, "Internal-Halo.shader") == 0)
        {
            EXPECT_EQ(persistent.GetPathName(entry.instanceID), "Library/zorva default resources");
        }
    }

    // Capture starts after Initialize, so the zero count speaks for the three failed lookups
    // alone: a miss answers null without logging.
    LogCapture log;
    EXPECT_EQ(builtin.GetResource(ClassID_TestBaseAsset, "Cube.fbx"), nullptr); // the class differs
    EXPECT_EQ(builtin.GetResource(ClassID_Mesh, "cube.fbx"), nullptr);          // the case differs
    EXPECT_EQ(builtin.GetResource(ClassID_Mesh, "Nothing.fbx"), nullptr);
    EXPECT_EQ(log.Count(), 0u);
}
