#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/TestDevice.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GfxDeviceHooks.h"
#include "Runtime/Misc/KeptObjectList.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/LoadedObjectCheck.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/Support/IntegrationUnderHeldLock.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// A game object with a Transform, as a level file holds it.
json LevelObject(const std::string& name)
{
    return json::array(
        {{{"name", name},
          {"class", "GameObject"},
          {"fields",
           {{"m_Name", name},
            {"m_IsActive", 1},
            {"m_Component", {{{"first", 4}, {"second", {{"ref", name + "T"}}}}}}}}},
         {{"name", name + "T"}, {"class", "Transform"}, {"fields", {{"m_GameObject", {{"ref", name}}}}}}});
}

// A drawn game object (path IDs 1, 2, 3: the game object, its Transform, its
// renderer) and a component of the tests' own (4), as a level file holds them.
json DrawnObject(const std::string& name)
{
    json objects = LevelObject(name);
    objects[0]["pathID"] = 1;
    objects[1]["pathID"] = 2;
    objects[0]["fields"]["m_Component"].push_back({{"first", 23}, {"second", {{"ref", name + "R"}}}});
    objects[0]["fields"]["m_Component"].push_back({{"first", int(ClassID_TestRecorder)}, {"second", {{"ref", name + "C"}}}});
    objects.push_back({{"name", name + "R"}, {"class", "MeshRenderer"}, {"pathID", 3},
                       {"fields", {{"m_GameObject", {{"ref", name}}}, {"m_Enabled", 1}}}});
    objects.push_back({{"name", name + "C"}, {"class", "TestRecorder"}, {"pathID", 4},
                       {"fields", {{"m_GameObject", {{"ref", name}}}}}});
    return objects;
}

// Four levels: "Main" in mainData (after the global managers), "Arena" in
// level0, "Cave" in level1, "Broken" (a drawn object) in level2. The current quality level syncs to every second refresh.
json GameDescription()
{
    json main = json::array();
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        const int classID = GetManagerTable().classIDs[slot];
        if (classID != -1)
            main.push_back({{"class", ClassIDToName(classID)}, {"pathID", slot + 1}});
    }
    for (json& manager : main)
    {
        if (manager["class"] == "BuildSettings")
            manager["fields"] = {
                {"levels", {"Assets/Main.scene", "Assets/Arena.scene", "Assets/Cave.scene", "Assets/Broken.scene"}}};
        if (manager["class"] == "QualitySettings")
            manager["fields"] = {{"m_DefaultMobileQuality", 2}, {"Simple", {{"vSyncCount", 2}}}};
    }
    for (const json& object : LevelObject("Ground"))
        main.push_back(object);
    return {{"files",
             {{{"name", "mainData"}, {"objects", main}},
              {{"name", "level0"}, {"objects", LevelObject("Tower")}},
              {{"name", "level1"}, {"objects", LevelObject("Bat")}},
              {{"name", "level2"}, {"objects", DrawnObject("Box")}}}}};
}

class PlayerLevelTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        SetUpObjectModel(
            [] { RegisterMessageCallback(ClassID_TestRecorder, kLevelWasLoaded, &TestRecorder::RecordMessage); });
        GetManagerTable().FillClassIDs();
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetGameManager(slot, nullptr);
        std::string error;
        ASSERT_TRUE(BuildDataFiles(GameDescription(), m_Folder, error)) << error;

        m_PreviousDirectory = GetCurrentDirectory();
        SetCurrentDirectory(m_Folder);
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
        InitScreenManager();
        ResetPlayerForTests();
        GetPreloadManagerHooks() = PreloadManagerHooks();
        InstallLevelLoadingHooks();
        ASSERT_EQ(PreloadGlobalManagers("mainData"), "");
        ASSERT_EQ(PlayerLoadGlobalManagers("mainData"), "");
        PlayerLoadFirstLevel();
    }
    void TearDown() override
    {
        DestroyPreloadManager();
        GetPreloadManagerHooks() = PreloadManagerHooks();
        SetEngineCleanupHooks(EngineCleanupHooks());
        ResetLevelStateForFirstLevel();
        ResetPlayerForTests();
        std::vector<SInt32> gameObjects;
        ForEachLiveObject(
            [&](Object* object)
            {
                if (object->GetClassID() == ClassID_GameObject)
                    gameObjects.push_back(object->GetInstanceID());
            });
        for (SInt32 id : gameObjects)
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(id)))
                DeleteGameObjectAndComponents(*gameObject);
        DestroyAllLiveObjectsForTests();
        ReleaseScreenManager();
        m_Persistent.reset();
        SetCurrentDirectory(m_PreviousDirectory);
        TearDownObjectModel();
        TempFolderTest::TearDown();
    }

    static Zorva::GameObject& NewGameObject(const char* name)
    {
        static const char* const kTransform[] = {"Transform", nullptr};
        return *CreateGameObjectWithComponents(name, kTransform);
    }
    static Zorva::GameObject* Find(const char* name)
    {
        Transform* transform = Zorva::GameObject::Find(name);
        return transform != nullptr ? transform->GetGameObject() : nullptr;
    }
    // A script's level load, completed in the next frame's preloading step.
    static void LoadLevel(const char* name, bool additive)
    {
        PreloadLevelOperation* operation = QueueLevelLoad(name, -1, additive, true);
        ASSERT_NE(operation, nullptr) << name;
        GetPreloadManager().UpdatePreloading();
        EXPECT_TRUE(operation->IsDone());
        operation->Release();
    }

    std::string m_PreviousDirectory;
    std::unique_ptr<PathNamePersistentManager> m_Persistent;
    UserDefaults m_Store{""};
    ScopedStandardUserDefaults m_StoreScope{m_Store};
};
} // namespace

TEST_F(PlayerLevelTest, LevelsResolveToTheirFilesOrAreRefused)
{
    struct Case
    {
        const char* name;
        int index;
        bool exists;
        const char* levelPath;
        const char* sharedAssetsPath;
        int resolvedIndex;
        const char* error;
    } cases[] = {
        {"", 2, true, "level1", "sharedassets2.assets", 2, nullptr},
        {"cave", -1, true, "level1", "sharedassets2.assets", 2, nullptr},
        {"Main", -1, true, "mainData", "sharedassets0.assets", 0, nullptr},
        {"Nowhere", -1, false, "", "", -1, "Level 'Nowhere' (-1) couldn't be loaded"},
        {"", 5, false, "", "", -1, "Level '' (5) couldn't be loaded"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        std::string levelPath = "stale", sharedAssetsPath = "stale";
        int resolvedIndex = 99;
        EXPECT_EQ(Player::LoadLevel(c.name, c.index, levelPath, sharedAssetsPath, resolvedIndex), c.exists)
            << c.name << c.index;
        EXPECT_EQ(levelPath, c.levelPath);
        EXPECT_EQ(sharedAssetsPath, c.sharedAssetsPath);
        EXPECT_EQ(resolvedIndex, c.resolvedIndex);
        EXPECT_EQ(log.Contains("couldn't be loaded"), c.error != nullptr);
        if (c.error != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.error)) << c.error;
        }
    }
    EXPECT_EQ(QueueLevelLoad("Nowhere", -1, false, true), nullptr);
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
}

TEST_F(PlayerLevelTest, ASwitchKeepsMarkedObjectsWithTheirChildrenAndReplacesTheRest)
{
    ASSERT_EQ(GetLoadedLevel(), 0);
    ASSERT_NE(Find("Ground"), nullptr);
    Zorva::GameObject& keeper = NewGameObject("Keeper");
    Zorva::GameObject& hat = NewGameObject("Hat");
    hat.QueryComponent<Transform>()->SetParent(keeper.QueryComponent<Transform>(),
                                               Transform::kWorldPositionStays);
    auto& recorder =
        *static_cast<TestRecorder*>(ProduceComponent(keeper, ClassID_TestRecorder, nullptr, nullptr));
    Zorva::GameObject& sleeper = NewGameObject("Sleeper");
    sleeper.Deactivate(kDeactivateFromScript);
    const SInt32 litterID = NewGameObject("Litter").GetInstanceID();
    const SInt32 hatID = hat.GetInstanceID(), sleeperID = sleeper.GetInstanceID();
    Player::DontDestroyOnLoad(&keeper);
    Player::DontDestroyOnLoad(&sleeper);

    bool activeWhenLoaded = false;
    recorder.onMessage = [&](TestRecorder& self, const ReceivedMessage& message)
    {
        if (message.messageID == kLevelWasLoaded.messageID)
            activeWhenLoaded = self.GetGameObject()->IsActive();
    };
    LoadLevel("Arena", false);

    EXPECT_EQ(GetLoadedLevel(), 1);
    EXPECT_EQ(Player::GetLoadedLevelName(), "Arena");
    EXPECT_EQ(Find("Ground"), nullptr);
    EXPECT_NE(Find("Tower"), nullptr);
    EXPECT_EQ(InstanceIDToObject(litterID), nullptr);
    EXPECT_EQ(Find("Keeper"), &keeper);
    EXPECT_EQ(InstanceIDToObject(hatID), &hat);
    EXPECT_TRUE(hat.IsActive());
    EXPECT_FALSE(keeper.IsProtectedFromUnloading()); // the keep mark was only for the switch
    EXPECT_EQ(recorder.deactivateModes, std::vector<int>{kDeactivateForLevelLoad});
    ASSERT_EQ(recorder.MessagesOf(kLevelWasLoaded).size(), 1u);
    EXPECT_EQ(recorder.MessagesOf(kLevelWasLoaded)[0].GetInt(), 1);
    EXPECT_TRUE(activeWhenLoaded);
    auto* stillSleeping = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(sleeperID));
    ASSERT_NE(stillSleeping, nullptr);
    EXPECT_FALSE(stillSleeping->IsActive());
}

// Scripts make and destroy kept objects (their materials) all the time: the
// destroyed ones leave the list, the live one stays kept through a switch.
TEST_F(PlayerLevelTest, DestroyedRunTimeObjectsLeaveTheKeptList)
{
    Zorva::GameObject& survivor = NewGameObject("Survivor");
    Player::DontDestroyOnLoad(&survivor);
    std::vector<SInt32> destroyed;
    for (int i = 0; i < 300; ++i)
    {
        Zorva::GameObject& made = NewGameObject("Made");
        Player::DontDestroyOnLoad(&made);
        destroyed.push_back(made.GetInstanceID());
        DeleteGameObjectAndComponents(made);
    }
    const auto listed = std::count_if(destroyed.begin(), destroyed.end(), &Player::IsKeptObject);
    EXPECT_LT(listed, 64);
    EXPECT_TRUE(Player::IsKeptObject(survivor.GetInstanceID()));
    LoadLevel("Arena", false);
    EXPECT_EQ(Find("Survivor"), &survivor);
}

// Kept IDs come in any order, run-time ones mostly lowest first; the list holds
// each once, ascending, and a new or removed ID leaves every other stored ID
// where it was.
TEST(KeptObjectList, HoldsEachIDOnceInOrderAndMovesNoneOnInsertOrErase)
{
    const struct
    {
        const char* name;
        std::vector<SInt32> inserted;
        std::vector<SInt32> expected;
    } cases[] = {
        {"run-time IDs, each new one the lowest", {-2, -4, -6, -8}, {-8, -6, -4, -2}},
        {"asset IDs rising", {2, 4, 6}, {2, 4, 6}},
        {"mixed, with repeats", {6, -2, 4, -2, 6, -10}, {-10, -2, 4, 6}},
    };
    for (const auto& c : cases)
    {
        KeptObjectList list;
        for (SInt32 id : c.inserted)
            list.Insert(id);
        EXPECT_EQ(std::vector<SInt32>(list.begin(), list.end()), c.expected) << c.name;
        for (SInt32 id : c.expected)
            EXPECT_TRUE(list.Contains(id)) << c.name << " " << id;
        EXPECT_FALSE(list.Contains(0)) << c.name;
    }

    KeptObjectList list;
    list.Insert(-2);
    list.Insert(8);
    auto where = [&list](SInt32 id) { return &*std::find(list.begin(), list.end(), id); };
    const SInt32* first = where(-2);
    const SInt32* last = where(8);
    for (SInt32 id = -4; id > -2000; id -= 2)
        list.Insert(id); // in front of both, as scripts' new materials come
    EXPECT_EQ(where(-2), first);
    EXPECT_EQ(where(8), last);
    EXPECT_EQ(list.EraseIf([](SInt32 id) { return id < -2; }), 998u);
    EXPECT_EQ(where(-2), first);
    EXPECT_EQ(where(8), last);
    EXPECT_EQ(list.Size(), 2u);
}

// The device's own reset step of a level switch: whatever fog the last level
// drew with, the next one starts with fog off in GL.
namespace
{
// Offsets of the little-endian 32-bit words in order, each at any byte.
std::vector<size_t> FindWords(const std::string& bytes, const std::vector<SInt32>& words)
{
    std::vector<size_t> found;
    const size_t length = 4 * words.size();
    for (size_t at = 0; at + length <= bytes.size(); ++at)
        if (memcmp(&bytes[at], words.data(), length) == 0)
            found.push_back(at);
    return found;
}

// The object table's entry of a path ID (path ID, start, size, type, then
// the 16-bit class ID) gets another class ID.
bool SetTableClassID(std::string& bytes, SInt32 pathID, SInt16 from, SInt16 to)
{
    std::vector<size_t> entries;
    for (size_t at = 0; at + 18 <= bytes.size(); ++at)
    {
        SInt32 id;
        SInt16 classID;
        memcpy(&id, &bytes[at], 4);
        memcpy(&classID, &bytes[at + 16], 2);
        if (id == pathID && classID == from)
            entries.push_back(at);
    }
    if (entries.size() != 1)
        return false;
    memcpy(&bytes[entries[0] + 16], &to, 2);
    return true;
}

// A component list entry (class ID, then the reference: file ID 0 and the path ID) gets another class ID.
bool SetListClassID(std::string& bytes, SInt32 pathID, SInt32 from, SInt32 to)
{
    const std::vector<size_t> found = FindWords(bytes, {from, 0, pathID});
    if (found.size() != 1)
        return false;
    memcpy(&bytes[found[0]], &to, 4);
    return true;
}
} // namespace

// A level file whose object table or component list gives the Transform
// (path ID 2) or the renderer (3) another class. An entry whose object is not
// of its class is dropped; a game object left without its own Transform is
// refused with its name and file, none of its components is awakened or drawn,
// and the level loads and is drawn without it. Loaded on its own (a reference
// from elsewhere) it is checked the same way. The intact file loads whole.
TEST_F(PlayerLevelTest, AGameObjectWithoutItsOwnTransformIsRefused)
{
    std::string intact;
    ASSERT_TRUE(ReadWholeFile(intact, PathOf("level2")));
    const struct
    {
        const char* name;
        std::function<bool(std::string&)> damage;
        std::vector<std::string> dropped; // the entries the list loses
        bool refused;
        size_t drawn; // a renderer whose entry was dropped is the level's unused object
    } cases[] = {
        {"intact", [](std::string&) { return true; }, {}, false, 1},
        {"the table makes the Transform a MeshFilter", [](std::string& b) { return SetTableClassID(b, 2, 4, 33); },
         {"names Transform for an object of class MeshFilter"}, true, 0},
        {"the table makes the Transform a game object", [](std::string& b) { return SetTableClassID(b, 2, 4, 1); },
         {"names Transform for an object of class GameObject"}, true, 0},
        {"the table makes the Transform a manager", [](std::string& b) { return SetTableClassID(b, 2, 4, 5); },
         {"names Transform for an object of class TimeManager"}, true, 0},
        {"the table names a class no build has", [](std::string& b) { return SetTableClassID(b, 2, 4, 999); },
         {"names a Transform that does not load"}, true, 0},
        {"the list calls the Transform a MeshFilter", [](std::string& b) { return SetListClassID(b, 2, 4, 33); },
         {"names MeshFilter for an object of class Transform"}, true, 0},
        {"the list calls the renderer a Transform",
         [](std::string& b) { return SetListClassID(b, 3, 23, 4) && SetListClassID(b, 2, 4, 23); },
         {"names MeshRenderer for an object of class Transform", "names Transform for an object of class MeshRenderer"},
         true, 0},
        {"the list names a class no build has for the renderer",
         [](std::string& b) { return SetListClassID(b, 3, 23, 100000); },
         {"names class ID 100000 for an object of class MeshRenderer"}, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string bytes = intact;
        ASSERT_TRUE(c.damage(bytes));
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), PathOf("level2")));
        // Asked for by its path ID, as a reference from elsewhere would.
        LogCapture log;
        const SInt32 id = m_Persistent->GetInstanceIDFromPathAndFileID("level2", 1);
        Object* alone = PPtr<Object>::FromInstanceID(id).Resolve();
        EXPECT_EQ(alone == nullptr, c.refused);
        if (alone != nullptr)
            DeleteGameObjectAndComponents(*static_cast<Zorva::GameObject*>(alone));
        m_Persistent->UnloadStream("level2");
        LoadLevel("Broken", false);
        ASSERT_EQ(GetLoadedLevel(), 3);
        Zorva::GameObject* box = Find("Box");
        std::vector<Object*> drawn, recorders;
        Object::FindAllDerivedObjects(ClassID_MeshRenderer, &drawn);
        Object::FindAllDerivedObjects(ClassID_TestRecorder, &recorders);
        EXPECT_EQ(drawn.size(), c.drawn);
        if (c.refused)
        {
            EXPECT_EQ(box, nullptr);
            EXPECT_TRUE(recorders.empty());
        }
        else
        {
            ASSERT_NE(box, nullptr);
            EXPECT_NE(box->QueryComponent<Transform>(), nullptr);
            ASSERT_EQ(recorders.size(), 1u);
            EXPECT_FALSE(static_cast<TestRecorder*>(recorders[0])->awakeModes.empty());
        }
        // Once alone, once with the level (beside what the reader says of the
        // objects it read). Alone, an entry's object may have been refused
        // itself first, leaving an entry that resolves to nothing.
        const std::string about = "The game object 'Box' in 'level2'";
        std::vector<std::string> said;
        for (const CapturedMessage& message : log.Messages())
            if (message.message.rfind(about, 0) == 0)
                said.push_back(message.message.substr(about.size()));
        std::vector<std::string> expected;
        for (const std::string& dropped : c.dropped)
            expected.push_back(": its component list " + dropped + "; the entry is dropped");
        if (c.refused)
            expected.push_back(" is not loaded: it has no Transform of its own");
        ASSERT_GE(said.size(), expected.size()) << log.ConsoleText();
        EXPECT_EQ(std::vector<std::string>(said.end() - expected.size(), said.end()), expected) << log.ConsoleText();
    }
}

namespace
{
enum
{
    ClassID_TestDerivedTransform = 198,
};

// A Transform of a class of its own: a Transform all the same.
class TestDerivedTransform : public Transform
{
    REGISTER_DERIVED_CLASS(TestDerivedTransform, Transform)
public:
    TestDerivedTransform(BaseAllocator* allocator, ObjectCreationMode mode) : Transform(allocator, mode) {}
};
IMPLEMENT_CLASS(TestDerivedTransform)
} // namespace

// The batch check and one object's check alone decide by one rule what an
// object is: a Transform of a class derived from Transform is the game
// object's Transform on both, whether the list names its own class or
// Transform's; a list entry of a class the object is not of is dropped on both.
TEST(LoadedObjectChecks, ADerivedTransformIsATransformOnBothPaths)
{
    SetUpObjectModel(nullptr, [] { RegisterClass_TestDerivedTransform(); });
    const struct
    {
        const char* name;
        int objectClass;
        int listedClass;
        bool refused;
    } cases[] = {
        {"a Transform listed as one", ClassID_Transform, ClassID_Transform, false},
        {"a derived Transform listed by its class", ClassID_TestDerivedTransform, ClassID_TestDerivedTransform, false},
        {"a derived Transform listed as a Transform", ClassID_TestDerivedTransform, ClassID_Transform, false},
        {"a Transform listed as the derived class", ClassID_Transform, ClassID_TestDerivedTransform, true},
        {"a class past the derivation table's rows", ClassID_Transform, kBuildMaxClassID + ClassID_Transform, true},
    };
    for (const auto& c : cases)
        for (const bool alone : {true, false})
        {
            SCOPED_TRACE(std::string(c.name) + (alone ? ", alone" : ", in a batch"));
            auto* gameObject = static_cast<Zorva::GameObject*>(
                CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
            auto* transform =
                static_cast<Transform*>(CreateObjectFromClassID(c.objectClass, 0, nullptr, kCreateObjectDefault));
            ASSERT_NE(transform, nullptr);
            gameObject->Reset();
            transform->Reset();
            const SInt32 gameObjectID = gameObject->GetInstanceID(), transformID = transform->GetInstanceID();
            Zorva::GameObject::ComponentPair entry;
            entry.classID = c.listedClass;
            entry.component.SetInstanceID(transformID);
            gameObject->GetComponentContainerInternal().push_back(entry);
            transform->GetGameObjectPtrInternal().SetInstanceID(gameObjectID);

            LogCapture log;
            if (alone)
                EXPECT_EQ(CheckLoadedObject(*gameObject, [] { return std::string("alone"); }), !c.refused);
            else
            {
                // By ascending instance ID, as a batch comes.
                LoadedObject objects[2] = {{gameObjectID, ClassID_GameObject, nullptr},
                                           {transformID, c.objectClass, nullptr}};
                if (transformID < gameObjectID)
                    std::swap(objects[0], objects[1]);
                EXPECT_EQ(CheckLoadedBatch(objects, 2, [](SInt32) { return std::string("batch"); }), c.refused);
            }
            EXPECT_EQ(InstanceIDToObject(gameObjectID) == nullptr, c.refused) << log.ConsoleText();
            EXPECT_EQ(log.Contains("is not loaded: it has no Transform of its own"), c.refused) << log.ConsoleText();
            if (auto* live = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(gameObjectID)))
                DeleteGameObjectAndComponents(*live);
            if (Object* live = InstanceIDToObject(transformID))
                DestroyObject(live);
        }
    DestroyAllLiveObjectsForTests();
    TearDownObjectModel();
}

// A batch as a whole-file load leaves it: three game objects and their
// Transforms registered, every reference an unresolved ID. A game object
// whose listed Transform names another game object is refused; the ones after
// a refusal (which erased from the registry, so they are looked up again) are
// checked as the others. Every accepted game object's entry and its
// Transform's reference to it end resolved to the objects their IDs name.
TEST_F(PlayerLevelTest, ABatchRefusesAGameObjectWhoseTransformNamesAnother)
{
    const struct
    {
        const char* name;
        int secondsOwner; // the game object the second Transform names
        std::vector<bool> refused;
    } cases[] = {
        {"each its own", 1, {false, false, false}},
        {"the second's Transform names the first", 0, {false, true, false}},
        {"the second's Transform names the third", 2, {false, true, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Zorva::GameObject*> gameObjects;
        std::vector<Transform*> transforms;
        std::vector<SInt32> gameObjectIDs, transformIDs;
        for (int i = 0; i < 3; ++i)
        {
            gameObjects.push_back(static_cast<Zorva::GameObject*>(
                CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault)));
            transforms.push_back(
                static_cast<Transform*>(CreateObjectFromClassID(ClassID_Transform, 0, nullptr, kCreateObjectDefault)));
            gameObjects[i]->Reset();
            transforms[i]->Reset();
            gameObjectIDs.push_back(gameObjects[i]->GetInstanceID());
            transformIDs.push_back(transforms[i]->GetInstanceID());
        }
        AwakeFromLoadQueue queue;
        for (int i = 0; i < 3; ++i)
        {
            Zorva::GameObject::ComponentPair entry;
            entry.classID = ClassID_Transform;
            entry.component.SetInstanceID(transformIDs[i]);
            gameObjects[i]->GetComponentContainerInternal().push_back(entry);
            transforms[i]->GetGameObjectPtrInternal().SetInstanceID(gameObjectIDs[i == 1 ? c.secondsOwner : i]);
            queue.AddRegistered(*gameObjects[i]);
            queue.AddRegistered(*transforms[i]);
        }

        LogCapture log;
        queue.AwakeSorted(3, [](SInt32) { return std::string("batch"); });
        bool anyRefused = false;
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            anyRefused = anyRefused || c.refused[i];
            EXPECT_EQ(InstanceIDToObject(gameObjectIDs[i]) == nullptr, c.refused[i]);
            if (c.refused[i])
                continue;
            Zorva::GameObject::ComponentPair& entry = gameObjects[i]->GetComponentContainerInternal().at(0);
            EXPECT_TRUE(entry.component.IsResolved());
            EXPECT_EQ(entry.component.Resolve(), transforms[i]);
            EXPECT_TRUE(transforms[i]->GetGameObjectPtrInternal().IsResolved());
            EXPECT_EQ(transforms[i]->GetGameObject(), gameObjects[i]);
        }
        EXPECT_EQ(log.Contains("in 'batch' is not loaded: it has no Transform of its own"), anyRefused)
            << log.ConsoleText();
        for (int i = 0; i < 3; ++i)
        {
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(gameObjectIDs[i])))
                DeleteGameObjectAndComponents(*gameObject);
            if (Object* transform = InstanceIDToObject(transformIDs[i]))
                DestroyObject(transform);
        }
    }
}

TEST_F(PlayerLevelTest, ASwitchLeavesTheDevicesFogOff)
{
    GLESCallRecorder recorder;
    std::unique_ptr<GLESCapabilityProfile> profile;
    GfxDeviceGLES* device = CreateTestDevice(nullptr, recorder, profile);
    const PlayerSubsystemHooks before = GetPlayerSubsystemHooks();
    InstallGfxDeviceHooks();
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.start = 1.0f;
    fog.end = 10.0f;
    fog.density = 0.5f;
    device->SetFog(fog);

    recorder.SetRecording(true);
    recorder.Reset();
    LoadLevel("Arena", false);
    const std::vector<std::string>& calls = recorder.GetCalls();
    const auto off = std::find(calls.begin(), calls.end(), FormatGLCall("glDisable", GL_FOG));
    ASSERT_NE(off, calls.end());
    ASSERT_NE(off, calls.begin());
    EXPECT_EQ(*(off - 1), FormatGLCall("glFogf", GL_FOG_DENSITY, 0.0f));
    // Nothing switched it on again before the level was complete.
    EXPECT_EQ(std::find(off, calls.end(), FormatGLCall("glEnable", GL_FOG)), calls.end());

    GetPlayerSubsystemHooks() = before;
    DestroyTestDevice(device, recorder, profile);
}

TEST_F(PlayerLevelTest, AnAdditiveLoadAddsObjectsWithoutALevelLoadedMessage)
{
    Zorva::GameObject& listener = NewGameObject("Listener");
    auto& recorder =
        *static_cast<TestRecorder*>(ProduceComponent(listener, ClassID_TestRecorder, nullptr, nullptr));
    LoadLevel("Cave", true);

    EXPECT_EQ(GetLoadedLevel(), 0);
    EXPECT_NE(Find("Bat"), nullptr);
    EXPECT_NE(Find("Ground"), nullptr);
    EXPECT_EQ(Find("Listener"), &listener);
    EXPECT_TRUE(recorder.MessagesOf(kLevelWasLoaded).empty());

    // The same listener hears a replacing load, with the new index.
    Player::DontDestroyOnLoad(&listener);
    LoadLevel("Cave", false);
    EXPECT_EQ(GetLoadedLevel(), 2);
    ASSERT_EQ(recorder.MessagesOf(kLevelWasLoaded).size(), 1u);
    EXPECT_EQ(recorder.MessagesOf(kLevelWasLoaded)[0].GetInt(), 2);
}

TEST_F(PlayerLevelTest, PauseRequestsFollowTheStateRules)
{
    struct Case
    {
        std::vector<int> requests;
        int finalState;
        std::vector<bool> pauseMessages;
    } cases[] = {
        {{1, 2}, 2, {true}},
        {{2, 1}, 2, {true}},
        {{2, 0}, 0, {true, false}},
        {{0}, 0, {}},
        {{2, 2, 0, 0}, 0, {true, false}},
    };
    for (const Case& c : cases)
    {
        Zorva::GameObject& listener = NewGameObject("Listener");
        auto& recorder =
            *static_cast<TestRecorder*>(ProduceComponent(listener, ClassID_TestRecorder, nullptr, nullptr));
        for (int request : c.requests)
            SetPlayerPause(request);
        EXPECT_EQ(GetPlayerPauseState(), c.finalState);
        std::vector<bool> received;
        for (const MessageData& data : recorder.MessagesOf(kOnApplicationPause))
            received.push_back(data.GetBool());
        EXPECT_EQ(received, c.pauseMessages) << c.requests.size();
        SetPlayerPauseStateDirectly(0);
        DeleteGameObjectAndComponents(listener);
    }
}

TEST_F(PlayerLevelTest, VerticalSyncSetsTheFrameRate)
{
    SetTargetFrameRate(2000);
    EXPECT_EQ(ComputeTargetFrameRate(), 30); // a 60 Hz screen, every second refresh
}

namespace
{
// A level of two game objects: "Root" (path IDs 1-3: game object, Transform,
// renderer) and its child "Kid" (4-6), as the table below damages it.
json FamilyLevel()
{
    auto gameObject = [](const char* name, int pathID, const char* transform, const char* renderer, int rendererClass)
    {
        return json{{"name", name}, {"class", "GameObject"}, {"pathID", pathID},
                    {"fields",
                     {{"m_Name", name},
                      {"m_IsActive", 1},
                      {"m_Component",
                       {{{"first", 4}, {"second", {{"ref", transform}}}},
                        {{"first", rendererClass}, {"second", {{"ref", renderer}}}}}}}}};
    };
    return json::array({
        gameObject("Root", 1, "RootT", "RootR", 23),
        {{"name", "RootT"}, {"class", "Transform"}, {"pathID", 2},
         {"fields", {{"m_GameObject", {{"ref", "Root"}}}, {"m_Children", {{{"ref", "KidT"}}}}}}},
        {{"name", "RootR"}, {"class", "MeshRenderer"}, {"pathID", 3},
         {"fields", {{"m_GameObject", {{"ref", "Root"}}}, {"m_Enabled", 1}}}},
        gameObject("Kid", 4, "KidT", "KidR", 137),
        {{"name", "KidT"}, {"class", "Transform"}, {"pathID", 5},
         {"fields", {{"m_GameObject", {{"ref", "Kid"}}}, {"m_Father", {{"ref", "RootT"}}}}}},
        {{"name", "KidR"}, {"class", "SkinnedMeshRenderer"}, {"pathID", 6},
         {"fields", {{"m_GameObject", {{"ref", "Kid"}}}, {"m_Enabled", 1}}}},
    });
}

// The live game objects of FamilyLevel, by name.
std::vector<Zorva::GameObject*> LiveFamily()
{
    std::vector<Zorva::GameObject*> family;
    ForEachLiveObject(
        [&](Object* object)
        {
            const std::string name = object->GetName();
            if (object->GetClassID() == ClassID_GameObject && (name == "Root" || name == "Kid"))
                family.push_back(static_cast<Zorva::GameObject*>(object));
        });
    return family;
}

std::vector<std::string> LiveGameObjectNames()
{
    std::vector<std::string> names;
    for (Zorva::GameObject* gameObject : LiveFamily())
        names.push_back(gameObject->GetName());
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

namespace
{
struct DamagedLevel
{
    const char* name;
    std::function<void(json&)> damage;
    std::vector<std::string> left; // game objects, by name
    const char* said;              // a message of the load, or null for none
    // Loaded one by one, a cycle is refused where the check first closes it.
    std::optional<std::vector<std::string>> leftOneByOne = std::nullopt;
    int scriptDataObjects = 0; // left live besides the game objects, loaded one by one (a switch collects them unused)
};

json& FieldsOf(json& level, const char* name)
{
    for (json& object : level)
        if (object["name"] == name)
            return object["fields"];
    throw std::runtime_error(name);
}

const std::vector<DamagedLevel>& DamagedLevels()
{
    static const std::vector<DamagedLevel> cases = {
        {"intact", [](json&) {}, {"Kid", "Root"}, nullptr},
        {"a script's data object beside them belongs to no game object",
         [](json& l) { l.push_back({{"name", "Data"}, {"class", "MonoBehaviour"}, {"pathID", 7}, {"fields", json::object()}}); },
         {"Kid", "Root"}, nullptr, std::nullopt, 1},
        {"the skinned renderer's game object lies in a file that does not exist",
         [](json& l) { FieldsOf(l, "KidR")["m_GameObject"] = {{"ref", "#4"}, {"file", "nowhere"}}; },
         {"Kid", "Root"}, "A SkinnedMeshRenderer in 'level2' is not loaded: it names no game object that loads"},
        {"a game object lists its renderer twice",
         [](json& l) { FieldsOf(l, "Root")["m_Component"].push_back({{"first", 23}, {"second", {{"ref", "RootR"}}}}); },
         {"Kid", "Root"}, "The game object 'Root' in 'level2': its component list names its MeshRenderer twice"},
        {"a game object lists another's Transform as well",
         [](json& l) { FieldsOf(l, "Root")["m_Component"].push_back({{"first", 4}, {"second", {{"ref", "KidT"}}}}); },
         {"Kid", "Root"}, "The game object 'Root' in 'level2': its component list names a Transform that is not its own"},
        {"a game object lists another's Transform instead of its own",
         [](json& l) { FieldsOf(l, "Root")["m_Component"][0]["second"] = {{"ref", "KidT"}}; },
         {"Kid"}, "The game object 'Root' in 'level2' is not loaded: it has no Transform of its own"},
        {"a Transform's father does not list it", [](json& l) { FieldsOf(l, "RootT")["m_Children"] = json::array(); },
         {"Root"}, "The Transform of 'Kid' in 'level2' is not loaded: its father does not list it as a child"},
        {"a renderer names another game object",
         [](json& l) { FieldsOf(l, "KidR")["m_GameObject"] = {{"ref", "Root"}}; },
         {"Kid", "Root"}, "The SkinnedMeshRenderer of 'Root' in 'level2' is not loaded: the game object it names does not list it"},
        {"a Transform is its own father",
         [](json& l)
         {
             // The data tool refuses a cycle: path IDs 77 and 78 become RootT's own below.
             FieldsOf(l, "RootT")["m_Father"] = {{"ref", "#77"}};
             FieldsOf(l, "RootT")["m_Children"].push_back({{"ref", "#78"}});
         },
         {"Kid"}, "The Transform of 'Root' in 'level2' is not loaded: it is its own ancestor"},
        {"two Transforms are each other's father",
         [](json& l)
         {
             FieldsOf(l, "RootT")["m_Father"] = {{"ref", "#79"}}; // KidT's, below
             FieldsOf(l, "KidT")["m_Children"] = {{{"ref", "RootT"}}};
         },
         {}, "in 'level2' is not loaded: it is its own ancestor", std::vector<std::string>{"Root"}},
        {"a Transform lists another's Transform as its child",
         [](json& l) { FieldsOf(l, "KidT")["m_Children"] = {{{"ref", "RootT"}}}; },
         {"Kid", "Root"},
         "The Transform of 'Kid' in 'level2': its children list names a Transform whose father is another; the entry "
         "is dropped"},
        {"a Transform lists a Transform of another file whose father is another",
         [](json& l) { FieldsOf(l, "RootT")["m_Children"].push_back({{"ref", "BatT"}, {"file", "level1"}}); },
         {"Kid", "Root"},
         "The Transform of 'Root' in 'level2': its children list names a Transform whose father is another; the "
         "entry is dropped"},
        {"a game object lists a second Transform of its own, a child of another's",
         [](json& l)
         {
             FieldsOf(l, "Root")["m_Component"].push_back({{"first", 4}, {"second", {{"ref", "RootT2"}}}});
             FieldsOf(l, "KidT")["m_Children"] = {{{"ref", "RootT2"}}};
             l.push_back({{"name", "RootT2"}, {"class", "Transform"}, {"pathID", 8},
                          {"fields", {{"m_GameObject", {{"ref", "Root"}}}, {"m_Father", {{"ref", "KidT"}}}}}});
         },
         {"Kid", "Root"}, "The game object 'Root' in 'level2': its component list names a second Transform; the entry is dropped"},
        {"a game object lists first a Transform in a file that does not exist",
         [](json& l)
         {
             json& list = FieldsOf(l, "Root")["m_Component"];
             list.insert(list.begin(), json{{"first", 4}, {"second", {{"ref", "#2"}, {"file", "nowhere"}}}});
         },
         {"Kid", "Root"},
         "The game object 'Root' in 'level2': its component list names a Transform that does not load; the entry is "
         "dropped"},
        {"a game object's list gives its Transform another class",
         [](json& l) { FieldsOf(l, "Root")["m_Component"][0]["first"] = 33; },
         {"Kid"}, "The game object 'Root' in 'level2' is not loaded: it has no Transform of its own"},
        {"a renderer has fewer subset indices than materials",
         [](json& l)
         {
             FieldsOf(l, "RootR")["m_Materials"] = {nullptr, nullptr, nullptr};
             FieldsOf(l, "RootR")["m_SubsetIndices"] = {0};
         },
         {"Kid", "Root"}, nullptr},
        {"a component listed before an entry that names the Transform as the renderer",
         [](json& l)
         {
             json& list = FieldsOf(l, "Root")["m_Component"];
             list[1]["second"] = {{"ref", "RootT"}};
             list.insert(list.begin() + 1, json{{"first", int(ClassID_TestRecorder)}, {"second", {{"ref", "RootC"}}}});
             l.push_back({{"name", "RootC"}, {"class", "TestRecorder"}, {"pathID", 8},
                          {"fields", {{"m_GameObject", {{"ref", "Root"}}}}}});
         },
         {"Kid", "Root"},
         "The game object 'Root' in 'level2': its component list names MeshRenderer for an object of class "
         "Transform; the entry is dropped"},
    };
    return cases;
}

// A damaged level (by its index in DamagedLevels), loaded whole or object by object.
class DamagedLevelTest : public PlayerLevelTest, public ::testing::WithParamInterface<std::tuple<size_t, bool>>
{
};
} // namespace

// Game objects, components and Transforms that do not name each other as
// their lists say. Each level loads (whole, as a level switch reads it, or
// object by object, as a reference or the data tool's probe asks for them)
// with what cannot be used refused and named before anything meets it: the
// game objects left are the ones listed, every live renderer's game object
// lists it, every Transform's parents end at a root. Each case has a fresh
// player: a file that is rewritten under an open one would be read as the
// old one's table says.
TEST_P(DamagedLevelTest, GameObjectsAndComponentsThatDoNotNameEachOtherAreRefused)
{
    const DamagedLevel& c = DamagedLevels()[std::get<0>(GetParam())];
    const bool whole = std::get<1>(GetParam());
    SCOPED_TRACE(c.name);
    json description = GameDescription();
    json level = FamilyLevel();
    c.damage(level);
    description["files"][3]["objects"] = level;
    std::string error;
    ASSERT_TRUE(BuildDataFiles(description, m_Folder + "/built", error)) << error;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(bytes, m_Folder + "/built/level2"));
    for (const auto& [from, to] : {std::pair<SInt32, SInt32>{77, 2}, {78, 2}, {79, 5}})
        for (size_t at : FindWords(bytes, {0, from}))
            memcpy(&bytes[at + 4], &to, 4);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), PathOf("level2")));

    const int scriptsBefore = Object::FindAllDerivedObjects(ClassID_MonoBehaviour, nullptr);
    // A component wakes only once its game object's list holds nothing but
    // its own components, each of the class its entry names.
    int awokeBesideAStrangeEntry = 0;
    TestRecorder::onAnyAwake = [&](TestRecorder& recorder, int)
    {
        for (Zorva::GameObject::ComponentPair& entry : recorder.GetGameObject()->GetComponentContainerInternal())
        {
            Object* listed = InstanceIDToObject(entry.component.GetInstanceIDNoResolve());
            awokeBesideAStrangeEntry += listed != nullptr && !IsDerivedFromClassID(listed->GetClassID(), entry.classID);
        }
    };
    LogCapture log;
    if (whole)
        LoadLevel("Broken", false);
    else
    {
        for (SInt32 pathID = 1; pathID <= 8; ++pathID)
            PPtr<Object>::FromInstanceID(m_Persistent->GetInstanceIDFromPathAndFileID("level2", pathID)).Resolve();
        m_Persistent->UnloadStream("level2");
    }
    EXPECT_EQ(LiveGameObjectNames(), !whole && c.leftOneByOne ? *c.leftOneByOne : c.left);
    if (!whole)
    {
        EXPECT_EQ(Object::FindAllDerivedObjects(ClassID_MonoBehaviour, nullptr) - scriptsBefore, c.scriptDataObjects);
    }
    if (c.said != nullptr)
        EXPECT_TRUE(log.Contains(c.said)) << log.ConsoleText();
    else
        EXPECT_EQ(log.Contains("in 'level2'"), false) << log.ConsoleText();
    std::vector<Object*> renderers, transforms;
    Object::FindAllDerivedObjects(ClassID_Renderer, &renderers);
    for (Object* renderer : renderers)
    {
        Zorva::GameObject* owner = static_cast<Zorva::Component*>(renderer)->GetGameObject();
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->CountComponentsOfClass(ClassID_Renderer), 1);
        // The render loop reads a subset index for every material.
        auto* drawn = static_cast<Renderer*>(renderer);
        if (!drawn->GetSubsetIndices().empty())
        {
            EXPECT_EQ(drawn->GetSubsetIndices().size(), size_t(drawn->GetMaterialCount()));
            continue;
        }
        EXPECT_EQ(&drawn->GetTransform(), owner->QueryComponent<Transform>());
    }
    TestRecorder::onAnyAwake = nullptr;
    EXPECT_EQ(awokeBesideAStrangeEntry, 0);
    // Every Transform left is its game object's, and each child it lists that
    // is left names it as its father.
    Object::FindAllDerivedObjects(ClassID_Transform, &transforms);
    for (Object* object : transforms)
    {
        auto* transform = static_cast<Transform*>(object);
        EXPECT_LT(transform->GetDepth(), 3);
        Zorva::GameObject* owner = transform->GetGameObject();
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->QueryComponent<Transform>(), transform);
        for (int i = 0; i < transform->GetChildCount(); ++i)
            if (Transform* child = transform->GetChild(i)) // a refused child's entry resolves to nothing
                EXPECT_EQ(child->GetParent(), transform);
    }
    // Gone with the next level (loaded one by one, they are the file's, and kept).
    LoadLevel("Arena", false);
    for (Zorva::GameObject* left : LiveFamily())
        DestroyObjectAndComponents(left, false);
    EXPECT_TRUE(LiveFamily().empty());
}

INSTANTIATE_TEST_SUITE_P(Levels, DamagedLevelTest,
                         ::testing::Combine(::testing::Range(size_t(0), DamagedLevels().size()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, bool>>& info)
                         {
                             return "Case" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Whole" : "ObjectByObject");
                         });

// A component integrated alone before its game object (a level manager's
// awakening asks for a renderer while the level waits for integration): the
// game object without its Transform (the file's table gives it class ID 0) is
// refused, and so is the renderer, before the renderer wakes.
TEST_F(PlayerLevelTest, AComponentAskedForBeforeItsGameObjectIsRefusedWithIt)
{
    json description = GameDescription();
    description["files"][3]["objects"] = FamilyLevel();
    std::string error;
    ASSERT_TRUE(BuildDataFiles(description, m_Folder + "/built", error)) << error;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(bytes, m_Folder + "/built/level2"));
    ASSERT_TRUE(SetTableClassID(bytes, 5, 4, 0));
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), PathOf("level2")));
    LogCapture log;
    ASSERT_EQ(m_Persistent->LoadFileCompletelyThreaded("level2", nullptr, nullptr, -1, false), 0);
    EXPECT_EQ(PPtr<Object>::FromInstanceID(m_Persistent->GetInstanceIDFromPathAndFileID("level2", 6)).Resolve(),
              nullptr);
    m_Persistent->IntegrateAllThreadedObjects();
    EXPECT_EQ(LiveGameObjectNames(), std::vector<std::string>{"Root"});
    EXPECT_TRUE(log.Contains("The game object 'Kid' in 'level2' is not loaded: it has no Transform of its own"))
        << log.ConsoleText();
    std::vector<Object*> renderers;
    Object::FindAllDerivedObjects(ClassID_Renderer, &renderers);
    EXPECT_EQ(renderers.size(), 1u);
}

// The budgeted integration of a level's game objects (their load checks ask
// for each one's components, which the loading thread read with them) goes on
// while another thread (the loader, in the middle of a batch) holds the main
// lock: were it to wait for the lock, the holder would give it up only when
// its long wait ran out.
TEST_F(PlayerLevelTest, ABudgetedIntegrationOfGameObjectsWaitsForNoLockTheLoaderHolds)
{
    ASSERT_EQ(m_Persistent->LoadFileCompletelyThreaded("level2", nullptr, nullptr, -1, false), 0);
    EXPECT_FALSE(IntegrationWaitedForTheHeldLock(*m_Persistent)) << "the integration waited for the lock the loader held";
    Zorva::GameObject* box = Find("Box");
    ASSERT_NE(box, nullptr);
    std::vector<Object*> drawn, recorders;
    Object::FindAllDerivedObjects(ClassID_MeshRenderer, &drawn);
    Object::FindAllDerivedObjects(ClassID_TestRecorder, &recorders);
    EXPECT_EQ(drawn.size(), 1u);
    ASSERT_EQ(recorders.size(), 1u);
    EXPECT_EQ(static_cast<TestRecorder*>(recorders[0])->awakeModes, std::vector<int>{3});
}
