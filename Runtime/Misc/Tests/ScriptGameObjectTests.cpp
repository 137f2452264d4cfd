/*
 * Drives the script-facing calls that create game objects, add components, describe objects and
 * build primitives. The script runtime is replaced by fakes: SetUp installs hooks that cast the
 * engine's opaque class and script pointers back to the fake types, and TearDown puts default
 * hooks back. Objects made by the tests go through Track, which notes their instance IDs in the
 * base fixture's list. The tests then compare component lists, log entries and description
 * strings.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tests/FakeScriptHost.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Misc/GameObjectForScripts.h"
#include "Runtime/Misc/Primitives.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Owns the scripts made by the createScriptForClass hook, which captures nothing and so needs them
// at namespace scope. Holding them by unique_ptr keeps their addresses fixed while the vector
// grows, because raw pointers to them are handed out.
std::vector<std::unique_ptr<FakeScript>> gMadeScripts;

class ScriptGameObjectTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        gMadeScripts.clear();
        ScriptGameObjectHooks& hooks = GetScriptGameObjectHooks();
        // The casts in these hooks hold because the tests pass FakeClass and FakeScript objects
        // through AsClass and AsScript; a pointer to anything else must not reach them.
        hooks.isEngineAPIClass = [](ManagedClass& klass)
        { return reinterpret_cast<FakeClass&>(klass).nameSpace == "ZorvaEngine"; };
        hooks.createScriptForClass = [](ManagedClass& klass)
        {
            FakeClass& fake = reinterpret_cast<FakeClass&>(klass);
            gMadeScripts.push_back(std::make_unique<FakeScript>(fake.name, 0, false, &fake));
            return AsScript(*gMadeScripts.back());
        };
        hooks.scriptFullClassName = [](MonoScript& script)
        {
            const FakeClass& klass = *reinterpret_cast<FakeScript&>(script).klass;
            // Joins namespace and name with a dot, so "Game.AI" and "Brain" give "Game.AI.Brain";
            // without a namespace the dot is left out, as in "Spawner".
            return klass.nameSpace.empty() ? klass.name : klass.nameSpace + "." + klass.name;
        };
    }
    void TearDown() override
    {
        // The hooks are global state, so defaults are restored here to keep later tests from
        // calling these fakes.
        GetScriptGameObjectHooks() = ScriptGameObjectHooks();
        GetPrimitiveHooks() = PrimitiveHooks();
        ObjectModelTest::TearDown();
    }
    // Null is passed through unrecorded, so that the caller's own assertion can report a failed
    // creation.
    Zorva::GameObject* Track(Zorva::GameObject* gameObject)
    {
        if (gameObject != nullptr)
            m_GameObjects.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    FakeScriptHost m_Host;
    FakeClass m_BehaviourBase{"ZorvaEngine", "MonoBehaviour"};
};
} // namespace

TEST_F(ScriptGameObjectTest, NewGameObjectsHaveOnlyATransform)
{
    struct Case
    {
        // A null name takes the default, while an empty name is kept as it is.
        const char* name;
        const char* expected;
    } cases[] = {{nullptr, "New Game Object"}, {"", ""}, {"Enemy", "Enemy"}};
    for (const Case& c : cases)
    {
        Zorva::GameObject* gameObject = Track(CreateGameObjectForScript(c.name));
        ASSERT_NE(gameObject, nullptr);
        EXPECT_STREQ(gameObject->GetName(), c.expected);
        EXPECT_TRUE(gameObject->IsActive());
        EXPECT_EQ(ClassNames(*gameObject), std::vector<std::string>{"Transform"});
    }
}

TEST_F(ScriptGameObjectTest, ARefusedAddAnswersNullAndLogsAPlainEntry)
{
    Zorva::GameObject& gameObject = *Track(CreateGameObjectForScript("Eye"));
    FakeClass cameraClass{"ZorvaEngine", "Camera"};
    ASSERT_NE(AddComponentOfTypeForScript(gameObject, AsClass(cameraClass)), nullptr);

    const std::string alreadyAdded =
        "Can't add component 'Camera' to Eye because such a component is already added to the game object!";
    struct Case
    {
        // Held as a callable so that the add runs inside the loop, after that case's LogCapture
        // exists.
        std::function<Zorva::Component*()> add;
        std::string message;
    } cases[] = {
        {[&] { return AddComponentOfTypeForScript(gameObject, AsClass(cameraClass)); }, alreadyAdded},
        {[&] { return AddComponentByNameForScript(gameObject, "Camera"); }, alreadyAdded},
        {[&] { return AddComponentByNameForScript(gameObject, "Unicorn"); },
         "Can't add component because class 'Unicorn' doesn't exist!"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_EQ(c.add(), nullptr);
        ASSERT_EQ(log.Count(), 1u) << c.message;
        EXPECT_EQ(log.Messages()[0].message, c.message);
        EXPECT_EQ(log.Messages()[0].mode, kLog);
        EXPECT_EQ(log.Messages()[0].instanceID, gameObject.GetInstanceID());
    }
    LogCapture quiet;
    // A null class is refused silently, unlike the cases above, which log one entry.
    EXPECT_EQ(AddComponentOfTypeForScript(gameObject, nullptr), nullptr);
    EXPECT_EQ(quiet.Count(), 0u);
}

TEST_F(ScriptGameObjectTest, AScriptClassWithoutAScriptGetsOneMade)
{
    FakeClass spawner{"", "Spawner"};
    // This base link makes the class a script behaviour rather than an engine class. No script is
    // set up for it, so the hook has to make one.
    spawner.base = &m_BehaviourBase;
    Zorva::GameObject& gameObject = *Track(CreateGameObjectForScript("Enemy"));
    Zorva::Component* behaviour = AddComponentOfTypeForScript(gameObject, AsClass(spawner));
    ASSERT_NE(behaviour, nullptr);
    ASSERT_EQ(gMadeScripts.size(), 1u);
    EXPECT_EQ(m_Host.GetBehaviourScript(*behaviour), AsScript(*gMadeScripts[0]));

    // The string forms: a script behaviour by its script's class, anything else by its engine class.
    FakeClass namespaced{"Game.AI", "Brain"};
    FakeScript brain{"Brain", 0, false, &namespaced};
    Zorva::Component* thinking =
        ProduceComponent(gameObject, ClassID_MonoBehaviour, AsScript(brain), nullptr);
    // With no script there is no class name to ask for, and the description ends in empty
    // brackets.
    Zorva::Component* scriptless = ProduceComponent(gameObject, ClassID_MonoBehaviour, nullptr, nullptr);
    Zorva::GameObject& root = *Track(CreateGameObjectForScript("Root"));
    EXPECT_EQ(DescribeObject(behaviour), "Enemy (Spawner)");
    EXPECT_EQ(DescribeObject(thinking), "Enemy (Game.AI.Brain)");
    EXPECT_EQ(DescribeObject(scriptless), "Enemy ()");
    EXPECT_EQ(DescribeObject(root.GetComponentAtIndex(0)), "Root (ZorvaEngine.Transform)");
    EXPECT_EQ(DescribeObject(&root), "Root (ZorvaEngine.GameObject)");
    EXPECT_EQ(DescribeObject(nullptr), "null");
}

TEST_F(ScriptGameObjectTest, PrimitivesHaveTheirComponentsInOrder)
{
    // Static so that the capture-free hooks can use them; cleared first because they keep their
    // contents if the test runs again in the same process.
    static std::map<int, std::string> meshCalls, materialCalls;
    meshCalls.clear();
    materialCalls.clear();
    GetPrimitiveHooks().assignMesh = [](Zorva::Component& meshFilter, SInt32 mesh)
    {
        meshCalls[meshFilter.GetGameObject()->GetInstanceID()] =
            meshFilter.GetClassName() + std::to_string(mesh);
    };
    GetPrimitiveHooks().setMaterial = [](Zorva::Component& renderer, SInt32 material, int index)
    {
        materialCalls[renderer.GetGameObject()->GetInstanceID()] =
            renderer.GetClassName() + std::to_string(material) + "@" + std::to_string(index);
    };
    struct Case
    {
        int type;
        const char* name;
        std::vector<std::string> components;
        // True where a wanted class is not registered: the object is still made, without that
        // component, and the refusal is logged.
        bool logsMissingClass;
    } cases[] = {
        {3, "Cube", {"Transform", "MeshFilter", "BoxCollider", "MeshRenderer"}, false},
        {2, "Cylinder", {"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}, false},
        {1, "Capsule", {"Transform", "MeshFilter", "CapsuleCollider", "MeshRenderer"}, false},
        {4, "Plane", {"Transform", "MeshFilter", "MeshCollider", "MeshRenderer"}, false},
        // This build has no SphereCollider class: the sphere goes without a collider.
        {0, "Sphere", {"Transform", "MeshFilter", "MeshRenderer"}, true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Zorva::GameObject* primitive = Track(CreatePrimitiveObject(c.type));
        ASSERT_NE(primitive, nullptr) << c.name;
        EXPECT_STREQ(primitive->GetName(), c.name);
        EXPECT_TRUE(primitive->IsActive());
        EXPECT_EQ(ClassNames(*primitive), c.components);
        // Compared with the flag both ways, so an unexpected message for the other shapes fails
        // too.
        EXPECT_EQ(log.Contains("Can't add component because class 'SphereCollider' doesn't exist!"),
                  c.logsMissingClass);
        // No built-in resources are loaded here: the slots are set empty.
        EXPECT_EQ(meshCalls[primitive->GetInstanceID()], "MeshFilter0");
        EXPECT_EQ(materialCalls[primitive->GetInstanceID()], "MeshRenderer0@0");
    }
    // The cases above use types 0 to 4, so these are the nearest values on either side.
    for (int outside : {5, -1})
        EXPECT_EQ(CreatePrimitiveObject(outside), nullptr);
}
