#include <gtest/gtest.h>

#include "Platform/UserDefaults.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/ZorvaData/DataBuilder.h"

namespace
{
enum
{
    ClassID_TestMaterialUser = 199
};

// A scene component that refers to an asset.
class TestMaterialUser : public Zorva::Component
{
    REGISTER_DERIVED_CLASS(TestMaterialUser, Zorva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestMaterialUser(BaseAllocator* allocator, ObjectCreationMode mode) : Zorva::Component(allocator, mode) {}
    PPtr<Object> m_Material;
};
template<class TransferFunction>
void TestMaterialUser::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
}
IMPLEMENT_CLASS(TestMaterialUser)
IMPLEMENT_OBJECT_SERIALIZE(TestMaterialUser)

class GarbageCollectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterClass_TestBaseAsset();
        RegisterClass_TestLateDerived();
        RegisterClass_TestFieldsObject();
        RegisterClass_TestMaterialUser();
        InitializeClassRegistry();
        char pattern[] = "/tmp/zorva-gc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
        // "texture" is used by "material"; "lonely" by nothing.
        const nlohmann::json description = nlohmann::json::parse(R"({"files": [{"name": "assets", "objects": [
            {"name": "texture", "class": "TestBaseAsset", "fields": {"m_Value": 1}},
            {"name": "lonely", "class": "TestBaseAsset", "fields": {"m_Value": 2}},
            {"name": "material", "class": "TestFieldsObject", "fields": {"m_Strong": {"ref": "texture"}}}]}]})");
        std::string error;
        ASSERT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;
        m_Path = m_Folder + "/assets";
    }
    void TearDown() override
    {
        // By ID: deleting a game object takes its components with it.
        std::vector<SInt32> live;
        ForEachLiveObject([&](Object* object) {
            if (!dynamic_zorva_cast<GameManager>(object) && !dynamic_zorva_cast<Zorva::Component>(object))
                live.push_back(object->GetInstanceID());
        });
        for (SInt32 id : live)
        {
            Object* object = InstanceIDToObject(id);
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(object))
                DeleteGameObjectAndComponents(*gameObject);
            else if (object != nullptr)
                DestroyObject(object);
        }
        m_GameObjects.clear();
        ObjectModelTest::TearDown();
        m_Persistent.reset();
        DeleteFileOrDirectory(m_Folder);
    }
    Object* Load(SInt32 pathID)
    {
        return PPtr<Object>::FromInstanceID(m_Persistent->GetInstanceIDFromPathAndFileID(m_Path, pathID)).Resolve();
    }
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
    std::string m_Folder, m_Path;
};
} // namespace

TEST_F(GarbageCollectTest, KeepsWhatTheSceneReachesAndDeletesTheRest)
{
    Object* texture = Load(1);
    Object* lonely = Load(2);
    Object* material = Load(3);
    ASSERT_TRUE(texture && lonely && material);
    const SInt32 lonelyID = lonely->GetInstanceID();

    Zorva::GameObject& scene = NewGameObject("Scene");
    Attach<TestMaterialUser>(scene).m_Material = PPtr<Object>(material);

    auto* guarded = static_cast<TestBaseAsset*>(CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault));
    guarded->SetFlagBits(Object::kDontUnloadFlagBits);
    const SInt32 guardedID = guarded->GetInstanceID();

    // A prefab: persistent and referenced by nothing, deleted without callbacks.
    Zorva::GameObject& prefab = NewGameObject("Prefab");
    TestRecorder& recorder = Attach<TestRecorder>(prefab);
    bool destroyedWithCallback = false;
    recorder.onWillBeDestroyed = [&destroyedWithCallback](TestRecorder&) { destroyedWithCallback = true; };
    prefab.SetPersistentFlag(true);
    const SInt32 prefabID = prefab.GetInstanceID();

    LogCapture log;
    const size_t before = GetLiveObjectCount();
    GarbageCollectSharedAssets(true);
    EXPECT_EQ(InstanceIDToObject(texture->GetInstanceID()), texture);
    EXPECT_EQ(InstanceIDToObject(material->GetInstanceID()), material);
    EXPECT_EQ(InstanceIDToObject(guardedID), guarded);
    EXPECT_EQ(InstanceIDToObject(lonelyID), nullptr);
    EXPECT_EQ(InstanceIDToObject(prefabID), nullptr);
    EXPECT_FALSE(destroyedWithCallback);
    const size_t after = GetLiveObjectCount();
    EXPECT_EQ(before - after, 3u); // lonely, the prefab and its recorder
    EXPECT_NE(log.ConsoleText().find(FormatString("\nUnloading %d unused Assets to reduce memory usage. Loaded "
                                                  "Objects now: %d.\n",
                                                  int(before - after), int(after))),
              std::string::npos);

    // The deleted asset keeps its file mapping and loads again.
    auto* again = dynamic_zorva_cast<TestBaseAsset>(PPtr<Object>::FromInstanceID(lonelyID).Resolve());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_Value, 2);
}

namespace
{
// A level switch in the fixture's folder: a level file with one game object.
class GarbageCollectAfterSwitchTest : public GarbageCollectTest
{
protected:
    void SetUp() override
    {
        GarbageCollectTest::SetUp();
        GetManagerTable().FillClassIDs();
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetGameManager(slot, nullptr);
        const nlohmann::json level = nlohmann::json::parse(R"({"files": [{"name": "level", "objects": [
            {"name": "arrival", "class": "GameObject", "fields": {"m_Name": "Arrival", "m_IsActive": 1}}]}]})");
        std::string error;
        ASSERT_TRUE(BuildDataFiles(level, m_Folder, error)) << error;
        GetPreloadManagerHooks() = PreloadManagerHooks();
        InstallLevelLoadingHooks();
    }
    void TearDown() override
    {
        DestroyPreloadManager();
        GetPreloadManagerHooks() = PreloadManagerHooks();
        SetEngineCleanupHooks(EngineCleanupHooks());
        ResetLevelStateForFirstLevel();
        // The switch made default managers for the empty slots.
        for (int slot = 0; slot < kManagerCount; ++slot)
            if (GameManager* manager = GetGameManager(slot))
                DestroyObject(manager);
        GarbageCollectTest::TearDown();
    }
    Zorva::GameObject& SceneObjectUsing(const char* name, Object* asset)
    {
        Zorva::GameObject& gameObject = NewGameObject(name);
        Attach<TestMaterialUser>(gameObject).m_Material = PPtr<Object>(asset);
        return gameObject;
    }
    UserDefaults m_Store{""};
    ScopedStandardUserDefaults m_StoreScope{m_Store};
};
} // namespace

TEST_F(GarbageCollectAfterSwitchTest, AssetsOfSurvivorsAreKeptAndThoseOfTheOldLevelGo)
{
    Object* texture = Load(1);
    Object* lonely = Load(2);
    Object* material = Load(3);
    ASSERT_TRUE(texture && lonely && material);
    const SInt32 textureID = texture->GetInstanceID(), lonelyID = lonely->GetInstanceID();
    const SInt32 materialID = material->GetInstanceID();
    Zorva::GameObject& survivor = SceneObjectUsing("Survivor", material);
    const SInt32 litterID = SceneObjectUsing("Litter", lonely).GetInstanceID();
    Player::DontDestroyOnLoad(&survivor);

    LogCapture log;
    PreloadLevelOperation* operation = GetPreloadManager().LoadLevelAsync(
        m_Folder + "/level", "", 1, PreloadLevelOperation::kLoadLevel, true);
    GetPreloadManager().UpdatePreloading();
    ASSERT_TRUE(operation->IsDone());
    operation->Release();

    EXPECT_TRUE(log.ConsoleText().find("Unloading 1 unused Assets") != std::string::npos)
        << log.ConsoleText();
    EXPECT_EQ(InstanceIDToObject(survivor.GetInstanceID()), &survivor);
    EXPECT_EQ(InstanceIDToObject(materialID), material);
    EXPECT_EQ(InstanceIDToObject(textureID), texture); // reached through the material only
    EXPECT_EQ(InstanceIDToObject(litterID), nullptr);
    EXPECT_EQ(InstanceIDToObject(lonelyID), nullptr);
    EXPECT_EQ(GetLoadedLevel(), 1);
}

// The collection leaves out its sorting-out walk only when nothing is left to
// sort out: an unreferenced asset among objects that all are reached (one
// component referring to another game object's) goes, and so does one made
// while the collection runs (by the script heap's collection); the next
// collection, with everything reached, unloads nothing and keeps everything.
TEST_F(GarbageCollectTest, UnreferencedAssetsGoWhileEverythingElseIsReached)
{
    for (bool madeDuringCollection : {false, true})
    {
        Object* material = Load(3);
        ASSERT_NE(material, nullptr);
        Zorva::GameObject& first = NewGameObject("First");
        Zorva::GameObject& second = NewGameObject("Second");
        TestMaterialUser& firstUser = Attach<TestMaterialUser>(first);
        Attach<TestMaterialUser>(second).m_Material = PPtr<Object>(&firstUser);
        firstUser.m_Material = PPtr<Object>(material);
        auto* unused = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault);
        const SInt32 unusedID = unused->GetInstanceID();
        SInt32 madeID = 0;
        GarbageCollectionScriptHooks& hooks = GetGarbageCollectionScriptHooks();
        const GarbageCollectionScriptHooks before = hooks;
        static SInt32* made = nullptr;
        made = madeDuringCollection ? &madeID : nullptr;
        hooks.collectScriptHeap = []
        {
            if (made != nullptr && *made == 0)
                *made = CreateObjectFromClassID(ClassID_TestBaseAsset, 0, nullptr, kCreateObjectDefault)->GetInstanceID();
        };
        const size_t liveBefore = GetLiveObjectCount();
        GarbageCollectSharedAssets(true);
        EXPECT_EQ(InstanceIDToObject(unusedID), nullptr) << madeDuringCollection;
        if (madeDuringCollection)
        {
            ASSERT_NE(madeID, 0);
            EXPECT_EQ(InstanceIDToObject(madeID), nullptr);
        }
        EXPECT_EQ(GetLiveObjectCount(), liveBefore - 1);

        LogCapture log;
        made = nullptr;
        const size_t reached = GetLiveObjectCount();
        GarbageCollectSharedAssets(true);
        EXPECT_EQ(GetLiveObjectCount(), reached);
        EXPECT_NE(log.ConsoleText().find("Unloading 0 unused Assets"), std::string::npos) << log.ConsoleText();
        EXPECT_EQ(InstanceIDToObject(material->GetInstanceID()), material);
        EXPECT_EQ(InstanceIDToObject(firstUser.GetInstanceID()), &firstUser);
        hooks = before;
        DeleteGameObjectAndComponents(first);
        DeleteGameObjectAndComponents(second);
    }
}

// A switch destroys every game object of the level, whatever their number
// (the walk that finds them notes each some game objects behind the one it
// reads, and the last ones after it), with their components, active or not;
// the objects kept over the switch, those protected from unloading and the
// persistent ones stay. (The level file's game object has no Transform and
// is refused: each switch finds only the scene's objects.)
TEST_F(GarbageCollectAfterSwitchTest, TheSwitchDestroysEveryGameObjectOfTheLevelAndKeepsTheOthers)
{
    Zorva::GameObject& kept = SceneObjectUsing("Kept", nullptr);
    const SInt32 keptComponentID = kept.GetComponentAtIndex(0)->GetInstanceID();
    Player::DontDestroyOnLoad(&kept);
    Zorva::GameObject& protectedObject = SceneObjectUsing("Protected", nullptr);
    protectedObject.SetFlagBits(Object::kDontUnloadFlagBits);
    Zorva::GameObject& prefab = SceneObjectUsing("Prefab", nullptr);
    prefab.SetPersistentFlag(true);
    // Referenced by the kept object, or the collection after the switch would take it.
    static_cast<TestMaterialUser*>(kept.GetComponentAtIndex(0))->m_Material = PPtr<Object>(&prefab);
    // Fewer than the walk's distances, just past them, and many.
    for (int count : {3, 9, 40})
    {
        std::vector<SInt32> level;
        for (int i = 0; i < count; ++i)
        {
            Zorva::GameObject& gameObject = NewGameObject(("Level" + std::to_string(i)).c_str(), i % 3 != 2);
            level.push_back(gameObject.GetInstanceID());
            level.push_back(Attach<TestMaterialUser>(gameObject).GetInstanceID());
            if (i % 4 == 1)
                level.push_back(Attach<TestMaterialUser>(gameObject).GetInstanceID());
        }
        PreloadLevelOperation* operation = GetPreloadManager().LoadLevelAsync(
            m_Folder + "/level", "", 1, PreloadLevelOperation::kLoadLevel, true);
        GetPreloadManager().UpdatePreloading();
        ASSERT_TRUE(operation->IsDone());
        operation->Release();
        for (SInt32 id : level)
            EXPECT_EQ(InstanceIDToObject(id), nullptr) << count << " objects, " << id;
        EXPECT_EQ(InstanceIDToObject(kept.GetInstanceID()), &kept) << count;
        EXPECT_NE(InstanceIDToObject(keptComponentID), nullptr) << count;
        EXPECT_EQ(InstanceIDToObject(protectedObject.GetInstanceID()), &protectedObject) << count;
        EXPECT_EQ(InstanceIDToObject(prefab.GetInstanceID()), &prefab) << count;
    }
}

// A game object of the level whose destruction destroys others of it (a
// callback of its component destroys a later one, and a component of
// another): the switch destroys those it still finds and does not go back to
// the ones already gone (a use after free the sanitizer build reports).
TEST_F(GarbageCollectAfterSwitchTest, ALevelGameObjectThatDestroysOthersOfTheLevel)
{
    for (bool takesAComponentOnly : {false, true})
    {
        std::vector<SInt32> level;
        std::vector<Zorva::GameObject*> made;
        for (int i = 0; i < 30; ++i)
        {
            Zorva::GameObject& gameObject = NewGameObject(("Level" + std::to_string(i)).c_str());
            made.push_back(&gameObject);
            level.push_back(gameObject.GetInstanceID());
            level.push_back(Attach<TestMaterialUser>(gameObject).GetInstanceID());
        }
        // Run-time IDs go down as objects are made: the switch, in ascending
        // ID order, comes to the victim after the one that destroys it.
        TestRecorder& recorder = Attach<TestRecorder>(*made[20]);
        level.push_back(recorder.GetInstanceID());
        const SInt32 victimID = takesAComponentOnly ? made[3]->GetComponentAtIndex(0)->GetInstanceID()
                                                    : made[3]->GetInstanceID();
        int calls = 0;
        recorder.onWillBeDestroyed = [victimID, &calls](TestRecorder&)
        {
            ++calls;
            DestroyObjectAndComponents(InstanceIDToObject(victimID), false);
        };
        PreloadLevelOperation* operation = GetPreloadManager().LoadLevelAsync(
            m_Folder + "/level", "", 1, PreloadLevelOperation::kLoadLevel, true);
        GetPreloadManager().UpdatePreloading();
        ASSERT_TRUE(operation->IsDone());
        operation->Release();
        EXPECT_EQ(calls, 1);
        for (SInt32 id : level)
            EXPECT_EQ(InstanceIDToObject(id), nullptr) << takesAComponentOnly << " " << id;
    }
}
