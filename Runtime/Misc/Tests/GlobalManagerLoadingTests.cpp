/*
 * Tests how the engine's global manager slots are filled from a built mainData file, verified,
 * rebuilt from live objects and emptied at cleanup. The fixture describes one object for each
 * registered slot as JSON, and the tests remove or swap entries before the data builder writes the
 * file. Loading has two steps that read the same file: a preload of a few managers, then
 * PlayerLoadGlobalManagers for the rest, each returning an empty string on success. The slot
 * table, the run-time ID counter and the cleanup hooks are process-wide, so SetUp and TearDown
 * reset them around each test.
 */
#include <gtest/gtest.h>

#include "Platform/UserDefaults.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
class GlobalManagerTest : public TempFolderTest
{
protected:
    // The slots are emptied so that FilledSlots reports just what the test itself caused, and
    // run-time instance IDs restart so that ID comparisons do not depend on how many objects
    // earlier tests made.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        SetUpObjectModel();
        GetManagerTable().FillClassIDs();
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetGameManager(slot, nullptr);
        ResetRuntimeInstanceIDCounterForTests();
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
    }
    // Undoes SetUp in reverse. A test's hooks are dropped first so that they cannot run for a
    // later test, and objects are destroyed while the persistent manager and the object model they
    // belong to are still there.
    void TearDown() override
    {
        SetEngineCleanupHooks(EngineCleanupHooks());
        DestroyAllLiveObjectsForTests();
        m_Persistent.reset();
        TearDownObjectModel();
        TempFolderTest::TearDown();
    }

    // One object for every global slot whose class is in the build, at path ID slot + 1.
    static json AllGlobalManagers()
    {
        json objects = json::array();
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        {
            const int classID = GetManagerTable().classIDs[slot];
            if (classID != -1)
                objects.push_back({{"class", ClassIDToName(classID)}, {"pathID", slot + 1}});
        }
        return objects;
    }
    // Removes by path ID, not by position. The other objects keep their explicit path IDs, so the
    // file gets a gap at that slot and no manager moves to another one. An ID that no object has
    // leaves the list as it was.
    static json Without(json objects, int pathID)
    {
        json kept = json::array();
        for (const json& object : objects)
            if (object["pathID"] != pathID)
                kept.push_back(object);
        return kept;
    }
    // The old object goes first, since two objects may not share a path ID. The new one lands at
    // the end of the list, but its slot follows from the path ID: with kTimeManager + 1 and
    // "InputManager", the time manager's place holds an input manager.
    static json Replaced(json objects, int pathID, const std::string& className)
    {
        objects = Without(objects, pathID);
        objects.push_back({{"class", className}, {"pathID", pathID}});
        return objects;
    }
    std::string BuildMainData(const json& objects)
    {
        std::string error;
        const json description = {{"files", json::array({{{"name", "mainData"}, {"objects", objects}}})}};
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a string. After a failed build the path is still returned, and the load
        // that follows reports its own failure.
        EXPECT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;
        return PathOf("mainData");
    }
    // No objects and a new persistent manager (the old one must go first: it owns the global pointer).
    void FreshStart()
    {
        DestroyAllLiveObjectsForTests();
        // Assigning the new manager directly would construct it before the old one is destroyed,
        // hence the separate reset.
        m_Persistent.reset();
        m_Persistent = std::make_unique<PathNamePersistentManager>(2);
    }
    // Looks at all kManagerCount slots in ascending order, not only the global ones. Comparing the
    // result with RegisteredGlobalSlots therefore also shows that no slot past the global range
    // was filled.
    static std::vector<int> FilledSlots()
    {
        std::vector<int> slots;
        for (int slot = 0; slot < kManagerCount; ++slot)
            if (GetGameManager(slot) != nullptr)
                slots.push_back(slot);
        return slots;
    }
    static std::vector<int> RegisteredGlobalSlots()
    {
        std::vector<int> slots;
        for (int slot = 0; slot < kGlobalManagerCount; ++slot)
            if (GetManagerTable().classIDs[slot] != -1)
                slots.push_back(slot);
        return slots;
    }

    std::unique_ptr<PathNamePersistentManager> m_Persistent;
    // Declared before the scope that takes it: members are built in this order and destroyed in
    // reverse, so the scope ends while the store still exists.
    UserDefaults m_Store{""};
    ScopedStandardUserDefaults m_StoreScope{m_Store};
};
} // namespace

TEST_F(GlobalManagerTest, MainDataWithoutANetworkManagerGetsTheDefaultOne)
{
    json objects = Without(AllGlobalManagers(), kNetworkManager + 1);
    // Object 0 has to be the player settings, as the company name checked below is read from
    // there. Removing the network manager does not shift it.
    objects[0]["fields"] = {{"companyName", "Zorva"}};
    const std::string mainData = BuildMainData(objects);

    ASSERT_EQ(PreloadGlobalManagers(mainData), "");
    for (int slot : {kPlayerSettings, kInputManager, kBuildSettings, kQualitySettings})
    {
        ASSERT_NE(GetGameManager(slot), nullptr) << slot;
        EXPECT_TRUE(GetGameManager(slot)->IsPersistent()) << slot;
    }
    EXPECT_EQ(GetGameManager(kTimeManager), nullptr); // not one of the preloaded
    EXPECT_EQ(GetPlayerSettings()->GetCompanyName(), "Zorva");

    ASSERT_EQ(PlayerLoadGlobalManagers(mainData), "");
    EXPECT_EQ(FilledSlots(), RegisteredGlobalSlots());
    // A slot must hold a manager of exactly the class the table names, and being persistent tells
    // a manager read from the file from a default made at run time.
    for (int slot : RegisteredGlobalSlots())
    {
        const GameManager* manager = GetGameManager(slot);
        EXPECT_EQ(manager->GetClassID(), GetManagerTable().classIDs[slot]);
        // Loaded from the file, except the one the file lacks.
        EXPECT_EQ(manager->IsPersistent(), slot != kNetworkManager) << slot;
    }
    EXPECT_LT(GetGameManager(kNetworkManager)->GetInstanceID(), 0);
    EXPECT_STREQ(GetGameManager(kNetworkManager)->GetName(), "NetworkManager");

    // Low instance IDs stay reserved for the managers.
    EXPECT_GE(m_Persistent->GetRemapper().m_HighestID, 10000);
    Object* later = CreateForTests<DelayedCallManager>();
    // Run-time IDs are negative, so staying clear of the 10000 reserved ones means going lower:
    // -10002 passes, while -10000 or -2 would fail.
    EXPECT_LE(later->GetInstanceID(), -10002);
}

// The preload stops at the first bad slot. Player settings and input manager come before the build
// settings and stay loaded; quality settings come after and are not reached.
TEST_F(GlobalManagerTest, ABuildSettingsSlotOfAnotherClassFailsThePreload)
{
    const std::string mainData =
        BuildMainData(Replaced(AllGlobalManagers(), kBuildSettings + 1, "TimeManager"));
    EXPECT_EQ(PreloadGlobalManagers(mainData), "Could not preload global game manager #11");
    EXPECT_NE(GetGameManager(kPlayerSettings), nullptr);
    EXPECT_NE(GetGameManager(kInputManager), nullptr);
    EXPECT_EQ(GetGameManager(kQualitySettings), nullptr);
}

// A wrong manager in a slot is an error, but an object that is no manager counts as an empty place
// and gets a default. No preload runs here, so PlayerLoadGlobalManagers has to fill the otherwise
// preloaded slots as well.
TEST_F(GlobalManagerTest, LoadingChecksEverySlot)
{
    struct Case
    {
        const char* what;
        json objects;
        std::string error;
    } cases[] = {
        {"a manager of another class", Replaced(AllGlobalManagers(), kTimeManager + 1, "InputManager"),
         "Could not load global game manager #7\n"},
        {"no manager at all: a default", Replaced(AllGlobalManagers(), kTimeManager + 1, "GameObject"), ""},
        {"a missing slot: a default", Without(AllGlobalManagers(), kDelayedCallManager + 1), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without this, the managers of the previous case would still be live and count as extra
        // instances in this one.
        FreshStart();
        const std::string mainData = BuildMainData(c.objects);
        EXPECT_EQ(PlayerLoadGlobalManagers(mainData), c.error);
        if (c.error.empty())
        {
            EXPECT_EQ(FilledSlots(), RegisteredGlobalSlots());
        }
    }

    // A manager made before the load is one too many.
    FreshStart();
    const std::string mainData = BuildMainData(AllGlobalManagers());
    // Made after FreshStart, which would destroy it, and before the load, so that the file's own
    // time manager becomes the second instance.
    CreateForTests<TimeManager>();
    EXPECT_EQ(PlayerLoadGlobalManagers(mainData),
              "PlayerLoadGlobalManagers:  Too many instances of TimeManager\n");
}

// The problems come back as one string, in slot order, each with a leading space. Verification
// also fills the slots it can: a single live manager gets its slot, while two of a class leave
// theirs null.
TEST_F(GlobalManagerTest, VerificationNamesEachBadGlobalSlot)
{
    std::string expected;
    for (int slot : RegisteredGlobalSlots())
        expected += " Missing " + ClassIDToName(GetManagerTable().classIDs[slot]);
    EXPECT_EQ(VerifyGlobalManagers(), expected);
    // Verification reports missing managers but makes no defaults for them.
    EXPECT_TRUE(FilledSlots().empty());

    TimeManager* time = CreateForTests<TimeManager>();
    CreateForTests<DelayedCallManager>();
    CreateForTests<DelayedCallManager>();
    const std::string problems = VerifyGlobalManagers();
    // Searches for parts of the text, since the other registered slots are still missing and
    // reported too.
    EXPECT_EQ(problems.find("Missing TimeManager"), std::string::npos);
    EXPECT_NE(problems.find(" Too many instances of DelayedCallManager"), std::string::npos);
    EXPECT_EQ(GetGameManager(kTimeManager), time);
    EXPECT_EQ(GetGameManager(kDelayedCallManager), nullptr);
}

TEST_F(GlobalManagerTest, RebuildingTheTableFromTheLiveManagers)
{
    DelayedCallManager* first = CreateForTests<DelayedCallManager>();
    DelayedCallManager* second = CreateForTests<DelayedCallManager>();
    const SInt32 notAManager = CreateGameObjectWithComponents("plain", nullptr)->GetInstanceID();
    LogCapture log;
    // Only the first manager is listed, yet the second is found among the live objects and
    // reported as a duplicate. The plain game object's ID gives the "manager == NULL" message.
    RebuildGameManagerTable({first->GetInstanceID(), notAManager});
    // The rebuild's own complaints; default managers made for the other slots
    // may log about resources that earlier tests left unloaded.
    std::vector<std::string> rebuildMessages;
    for (const CapturedMessage& message : log.Messages())
        if (message.file == "Runtime/Misc/SaveAndLoadHelper.cpp")
            rebuildMessages.push_back(message.message);
    EXPECT_EQ(rebuildMessages, (std::vector<std::string>{"manager == NULL",
                                                          "Multiple managers are loaded of type: DelayedCallManager"}))
        << log.ConsoleText();
    // One of the two, by the live-object order; every other slot gets a default.
    EXPECT_EQ(
        GetGameManager(kDelayedCallManager),
        std::min(first, second, [](auto* a, auto* b) { return a->GetInstanceID() < b->GetInstanceID(); }));
    // Runs to kManagerCount, unlike RegisteredGlobalSlots, because the rebuild makes defaults for
    // the slots past the global ones too.
    std::vector<int> expected;
    for (int slot = 0; slot < kManagerCount; ++slot)
        if (GetManagerTable().classIDs[slot] != -1)
            expected.push_back(slot);
    EXPECT_EQ(FilledSlots(), expected);
    EXPECT_FALSE(GetGameManager(kTimeManager)->IsPersistent());
}

namespace
{
// At namespace scope so that the hook lambdas can append to it without a capture. Tests share it,
// so each clears it before the cleanup it watches.
std::string gHookLog;
}

// Even the object that isKeptObject reports as kept must go: this cleanup ends with no live object
// at all.
TEST_F(GlobalManagerTest, CleanupDeletesEverythingWithTheManagersLast)
{
    const std::string mainData = BuildMainData(AllGlobalManagers());
    ASSERT_EQ(PreloadGlobalManagers(mainData), "");
    ASSERT_EQ(PlayerLoadGlobalManagers(mainData), "");
    // The IDs are taken now because the managers can no longer be asked once cleanup has deleted
    // them.
    const SInt32 playerSettings = GetGameManager(kPlayerSettings)->GetInstanceID();
    const SInt32 input = GetGameManager(kInputManager)->GetInstanceID();
    const char* components[] = {"Transform", nullptr};
    // Static, so the isKeptObject lambda can name it without a capture.
    static SInt32 kept = CreateGameObjectWithComponents("kept", components)->GetInstanceID();
    CreateGameObjectWithComponents("level object", components);

    EngineCleanupHooks hooks;
    hooks.isKeptObject = [](SInt32 id) { return id == kept; };
    hooks.destroyRendererHiddenTransform = [] { gHookLog += "transform "; };
    hooks.flushTextMeshes = [] { gHookLog += "text "; };
    hooks.releaseTemporaryRenderTextures = [] { gHookLog += "render-textures "; };
    hooks.releaseMaterialCachedStates = [] { gHookLog += "materials "; };
    SetEngineCleanupHooks(hooks);
    gHookLog.clear();

    CleanupAllObjects();
    EXPECT_EQ(gHookLog, "transform text render-textures materials ");
    EXPECT_EQ(GetLiveObjectCount(), 0u);
    EXPECT_TRUE(FilledSlots().empty());
    EXPECT_EQ(m_Persistent->GetPathName(input), ""); // the slot managers left the persistent manager
    EXPECT_EQ(InstanceIDToObject(playerSettings), nullptr);
}

// A level's mesh renderer under a non-uniform scale draws a scaled copy of its
// mesh, made at run time: the copy's ID sorts before the renderer's, so an
// ID-ordered sweep reaches it first. The renderer alone frees it.
TEST_F(GlobalManagerTest, CleanupLeavesAScaledMeshCopyToItsRenderer)
{
    const json level = json::parse(R"({ "files": [ { "name": "level", "objects": [
        { "name": "box", "class": "GameObject",
          "fields": { "m_Name": "Box", "m_IsActive": 1,
                      "m_Component": [ { "first": 4, "second": { "ref": "boxT" } },
                                       { "first": 23, "second": { "ref": "boxR" } } ] } },
        { "name": "boxT", "class": "Transform",
          "fields": { "m_GameObject": { "ref": "box" }, "m_LocalScale": { "x": 1, "y": 2, "z": 3 } } },
        { "name": "boxR", "class": "MeshRenderer", "fields": { "m_GameObject": { "ref": "box" } } } ] } ] })");
    std::string error;
    ASSERT_TRUE(BuildDataFiles(level, m_Folder, error)) << error;
    // File ID 3 is the renderer, the third object in the level's list.
    const SInt32 rendererID = m_Persistent->GetInstanceIDFromPathAndFileID(PathOf("level"), 3);
    auto* renderer = dynamic_zorva_cast<MeshRenderer>(PPtr<Object>::FromInstanceID(rendererID).Resolve());
    ASSERT_NE(renderer, nullptr);
    ASSERT_TRUE(renderer->IsPersistent());
    Mesh* shared = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
    shared->Reset();
    shared->AwakeAfterLoad(4);
    const Vector3f corners[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_TRUE(shared->SetVertices(corners, 3));
    renderer->SetSharedMesh(PPtr<Mesh>(shared));
    Mesh* copy = renderer->GetMeshUsedForRendering();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, shared);
    ASSERT_LT(copy->GetInstanceID(), rendererID); // the order the sweep must survive
    // Corner (0, 1, 0) times the scale (1, 2, 3) gives (0, 2, 0), which shows that the copy holds
    // scaled vertices.
    EXPECT_EQ(copy->GetVertices()[2], Vector3f(0, 2, 0));

    CleanupAllObjects();
    EXPECT_EQ(GetLiveObjectCount(), 0u);
}

TEST_F(GlobalManagerTest, EngineCleanupRunsItsStagesInOrder)
{
    // Runs in a child process, where a failed expectation would not reach the parent, so the
    // outcome travels as the exit code: 0 for the right order and no live objects, else 1. The
    // expected text contains the CleanupAllObjects sequence from the test above, with one text
    // flush before it and the shader, buffer and GUI stages after it.
    EXPECT_EXIT(
        {
            EngineCleanupHooks hooks;
            hooks.flushTextMeshes = [] { gHookLog += "text "; };
            hooks.destroyRendererHiddenTransform = [] { gHookLog += "transform "; };
            hooks.releaseTemporaryRenderTextures = [] { gHookLog += "render-textures "; };
            hooks.releaseMaterialCachedStates = [] { gHookLog += "materials "; };
            hooks.cleanupDefaultShader = [] { gHookLog += "shader "; };
            hooks.cleanupRenderBufferManager = [] { gHookLog += "render-buffers "; };
            hooks.cleanupGUIManager = [] { gHookLog += "gui "; };
            hooks.cleanupGUIClipState = [] { gHookLog += "gui-clip "; };
            SetEngineCleanupHooks(hooks);
            gHookLog.clear();
            CreateForTests<TimeManager>();
            CleanupEngine();
            const bool ordered = gHookLog ==
                                 "text transform text render-textures materials shader render-buffers "
                                 "gui gui-clip ";
            _exit(ordered && GetLiveObjectCount() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
