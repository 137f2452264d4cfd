/*
 * Adds components to game objects by class ID, by name and from a list of names, then compares the
 * resulting component order with the error text or log. Tables of cases run against a fresh game
 * object each, so nothing carries over from one case to the next. What is shown throughout is an
 * order of work: required classes go in before the class asked for, and what they added stays even
 * when that class is then refused. The second fixture puts a fake script host under the same
 * calls, so that script checks and script requirements can be driven by plain data.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/Tests/FakeScriptHost.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Tests/Support/LogCapture.h"

using Zorva::Component;
using Zorva::GameObject;

namespace
{
// Base of both fixtures here. A new game object has no components at all, not even a Transform, so
// every name in an expected list was put there by the add under test.
class AddComponentTest : public ObjectModelTest
{
protected:
    typedef std::vector<std::string> Names;

    // Adds each class in order; answers the last add's error text (empty on success).
    std::string AddAll(GameObject& gameObject, const std::vector<int>& classIDs, MonoScript* script = nullptr)
    {
        std::string error;
        for (int classID : classIDs)
        {
            // Cleared before each add, so a refusal early in the list doesn't show in the answer.
            // It shows only as a component missing from the game object, which is why the callers
            // compare the component names as well.
            error.clear();
            AddComponentToGameObject(gameObject, classID, script, &error);
        }
        return error;
    }
};
} // namespace

TEST_F(AddComponentTest, RequiredClassesAreAddedFirst)
{
    struct Case
    {
        // Added through AddAll like the class under test, so these bring their own requirements:
        // an existing BoxCollider already accounts for the Transform in its case.
        std::vector<int> existing;
        int added;
        // Order matters, as the list is compared element by element. With a HingeJoint present,
        // adding a second one gives four names and not five, because the Rigidbody is already
        // there and only the joint itself is appended.
        Names expected;
    } cases[] = {
        {{}, ClassID_HingeJoint, {"Transform", "Rigidbody", "HingeJoint"}},
        {{}, ClassID_MeshRenderer, {"Transform", "MeshRenderer"}},
        {{ClassID_MeshFilter}, ClassID_MeshRenderer, {"Transform", "MeshFilter", "MeshRenderer"}},
        {{}, ClassID_GUILayer, {"Transform", "Camera", "GUILayer"}},
        {{}, ClassID_ConstantForce, {"Transform", "Rigidbody", "ConstantForce"}},
        {{}, ClassID_GUIText, {"Transform", "GUIText"}},
        {{ClassID_AudioSource}, ClassID_AudioSource, {"Transform", "AudioSource", "AudioSource"}},
        {{ClassID_HingeJoint}, ClassID_HingeJoint, {"Transform", "Rigidbody", "HingeJoint", "HingeJoint"}},
        {{ClassID_BoxCollider}, ClassID_CapsuleCollider, {"Transform", "BoxCollider", "CapsuleCollider"}},
    };
    for (const Case& c : cases)
    {
        GameObject& gameObject = NewGameObject("Box");
        std::vector<int> all = c.existing;
        // The class under test goes last because AddAll answers for the last add alone.
        all.push_back(c.added);
        EXPECT_EQ(AddAll(gameObject, all), "") << ClassIDToName(c.added);
        EXPECT_EQ(ClassNames(gameObject), c.expected) << ClassIDToName(c.added);
    }
    // Only the direct requirement is listed. HingeJoint names Rigidbody and not Transform, yet the
    // first case above ends with a Transform in front, so requirements are followed from class to
    // class while adding.
    EXPECT_EQ(GetRequiredClasses(ClassID_HingeJoint), std::vector<SInt32>{ClassID_Rigidbody});
    EXPECT_EQ(GetRequiredClasses(ClassID_SkinnedMeshRenderer), std::vector<SInt32>{ClassID_Transform});
    EXPECT_TRUE(GetRequiredClasses(ClassID_Transform).empty());
    // The same answer decides whether a second component of a class is accepted; Camera, refused
    // here, is also refused as a duplicate in the next test.
    EXPECT_TRUE(IsMultipleAllowed(ClassID_MonoBehaviour));
    EXPECT_FALSE(IsMultipleAllowed(ClassID_Camera));
}

TEST_F(AddComponentTest, RefusalsPutTheirReasonIntoTheErrorText)
{
    struct Case
    {
        std::vector<int> classIDs;
        std::string error;
        // What is still attached after the refusal. Collider leaves a Transform because its
        // requirement was added before the abstract class was turned down, and nothing is rolled
        // back. TagManager and the MonoBehaviour without a script are refused before anything is
        // added.
        Names left;
    } cases[] = {
        {{ClassID_BoxCollider, ClassID_BoxCollider},
         "Can't add component 'BoxCollider' to Box because such a component is already added to the game "
         "object!",
         {"Transform", "BoxCollider"}},
        {{ClassID_Camera, ClassID_Camera},
         "Can't add component 'Camera' to Box because such a component is already added to the game object!",
         {"Transform", "Camera"}},
        {{ClassID_TagManager}, "Can't add component because 'TagManager' is not derived from Component.", {}},
        {{ClassID_Collider},
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is "
         "derived "
         "from 'Collider' instead.",
         {"Transform"}},
        {{ClassID_MonoBehaviour}, "Can't add script behaviour because the script couldn't be found.", {}},
    };
    for (const Case& c : cases)
    {
        GameObject& gameObject = NewGameObject("Box");
        // One capture for each case, started after the game object exists, so the count covers the
        // adds alone.
        LogCapture log;
        EXPECT_EQ(AddAll(gameObject, c.classIDs), c.error);
        EXPECT_EQ(ClassNames(gameObject), c.left) << c.error;
        EXPECT_EQ(log.Count(), 0u) << c.error; // refusals are not logged here
    }

    // Without an error text the refusal is silent.
    GameObject& gameObject = NewGameObject("Box");
    EXPECT_EQ(AddComponentToGameObject(gameObject, ClassID_TagManager, nullptr, nullptr), nullptr);

    // Production itself can fail for a class without a factory.
    std::string error;
    // Called directly, production skips the checks made by AddComponentToGameObject. The same
    // class therefore gives another text than in the table above, and no Transform is added on the
    // way.
    EXPECT_EQ(ProduceComponent(gameObject, ClassID_Collider, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component because the component 'Collider' can't be produced.");
    EXPECT_EQ(gameObject.GetComponentCount(), 0);

    // An abstract requirement can't be added automatically, so the text offers the concrete
    // classes to choose from. The string still holds the previous message, which shows that the
    // text is replaced and not appended to.
    EXPECT_FALSE(CheckRequiredClassConcrete(gameObject, ClassID_AudioBehaviour, &error));
    EXPECT_EQ(error,
              "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to "
              "the game object 'Box' first.");
    // True although the game object has no components: the question is whether the class could be
    // added, not whether it is present.
    EXPECT_TRUE(CheckRequiredClassConcrete(gameObject, ClassID_Rigidbody, &error));
}

TEST_F(AddComponentTest, ByNameAndInLists)
{
    struct Case
    {
        const char* name;
        const char* error;
        // Null where the add is refused; the comparison below turns both this and a null component
        // into the same text.
        const char* added;
    } cases[] = {
        {"ZorvaEngine.Rigidbody", "", "Rigidbody"},
        {"Rigidbody", "", "Rigidbody"},
        {"TagManager", "Can't add component because 'TagManager' is not derived from Component.", nullptr},
        {"NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!", nullptr},
        {"ZorvaEngine.NoSuchThing", "Can't add component because class 'NoSuchThing' doesn't exist!",
         nullptr},
    };
    for (const Case& c : cases)
    {
        GameObject& gameObject = NewGameObject("Named");
        std::string error;
        Component* component = AddComponentByName(gameObject, c.name, &error);
        EXPECT_EQ(error, c.error) << c.name;
        // The class name is read from the component returned, so a namespace in front of the
        // requested name must not end up in it.
        EXPECT_EQ(std::string(component ? component->GetClassName() : ""), c.added ? c.added : "") << c.name;
    }

    LogCapture log;
    // The unknown name stands in the middle on purpose: the names after it must still be added.
    // Transform is not in the list and comes in as a requirement of MeshRenderer.
    const char* names[] = {"MeshRenderer", "Nope", "BoxCollider", "TestRecorder", ""};
    GameObject* created = CreateGameObjectWithComponents("Made", names);
    ASSERT_NE(created, nullptr);
    // Not made by NewGameObject, so its ID is entered into the fixture's list by hand.
    m_GameObjects.push_back(created->GetInstanceID());
    EXPECT_TRUE(created->IsActive());
    EXPECT_STREQ(created->GetName(), "Made");
    EXPECT_EQ(ClassNames(*created), (Names{"Transform", "MeshRenderer", "BoxCollider", "TestRecorder"}));
    // Unlike a single add, which hands its error text back, adding from a list has no place to
    // return it and logs it as an error.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "Can't add component because class 'Nope' doesn't exist!");
    EXPECT_EQ(log.Messages()[0].mode, kError);
    // The cast depends on the order compared above: index 3 follows Transform, MeshRenderer and
    // BoxCollider.
    auto* recorder = static_cast<TestRecorder*>(created->GetComponentAtIndex(3));
    EXPECT_EQ(recorder->awakeModes.front(), kActivateAwakeFromLoad);
}

namespace
{
// Fakes are linked by address: scripts point at their classes, and the host at both. They are
// members so that they last as long as the fixture.
class ScriptComponentTest : public AddComponentTest
{
protected:
    void SetUp() override
    {
        AddComponentTest::SetUp();
        // Maps a class ID to its script-side class, which lets a requirement naming that class be
        // turned back into an engine component.
        m_Host.engineClasses[ClassID_Rigidbody] = &m_RigidbodyClass;
        m_Host.engineClasses[ClassID_Transform] = &m_TransformClass;
        m_Helper.klass = &m_HelperClass;
        m_Mover.klass = &m_MoverClass;
        m_Host.registeredScripts = {&m_Helper, &m_Mover};
        m_MoverClass.requiresNothing = false;
        // One requirement of each kind: an engine class, a script class and one that leads to
        // neither. The null at the end has to be tolerated too.
        m_MoverClass.required = {&m_RigidbodyClass, &m_HelperClass, &m_UnknownClass, nullptr};
    }
    FakeScriptHost m_Host;
    FakeClass m_RigidbodyClass{"ZorvaEngine", "Rigidbody"};
    FakeClass m_TransformClass{"ZorvaEngine", "Transform"};
    FakeClass m_HelperClass{"", "Helper"};
    FakeClass m_MoverClass{"", "Mover"};
    // Neither an engine class of the host nor the class of a registered script, so it can't be
    // resolved to a component.
    FakeClass m_UnknownClass{"Game", "Unknown"};
    FakeScript m_Helper{"Helper"};
    FakeScript m_Mover{"Mover"};
};
} // namespace

TEST_F(ScriptComponentTest, ScriptChecks)
{
    FakeClass interfaceClass{"", "IMover"};
    interfaceClass.isInterface = true;
    FakeClass genericClass{"", "Mover`1"};
    genericClass.isGeneric = true;
    FakeClass plain{"", "Plain"};
    struct Case
    {
        // Any state but 0 is refused, with the editor flag or an interface class changing the text
        // for -1 and 5. Only with 0 is the class itself decisive: null and generic are refused, a
        // plain one is added.
        int state;
        bool editor;
        FakeClass* klass;
        std::string error;
    } cases[] = {
        {4, false, &plain,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the class "
         "defined in "
         "the script!"},
        {-1, true, &plain,
         "Can't add script behaviour Mover because it is an editor script. To attach a script it needs to be "
         "outside "
         "the 'Editor' folder."},
        {-1, false, &plain,
         "Script Mover has not finished compilation yet. Please wait until compilation of the script has "
         "finished "
         "and try again."},
        {5, false, &interfaceClass, "Can't add script behaviour Mover. The script can't be an interface!"},
        {5, false, &plain, "Can't add script behaviour Mover. The script class can't be abstract!"},
        {7, false, &plain,
         "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
        {0, false, nullptr,
         "Can't add script behaviour 'Mover'. The script needs to derive from MonoBehaviour!"},
        {0, false, &genericClass,
         "Can't add script behaviour 'Mover'. Generic MonoBehaviours are not supported."},
        {0, false, &plain, ""},
    };
    for (const Case& c : cases)
    {
        FakeScript script{"Mover", c.state, c.editor, c.klass};
        GameObject& gameObject = NewGameObject("Scripted");
        EXPECT_EQ(AddAll(gameObject, {ClassID_MonoBehaviour}, AsScript(script)), c.error) << c.state;
        // A successful add leaves exactly one component, so a script without requirements brings
        // no Transform.
        EXPECT_EQ(gameObject.GetComponentCount(), c.error.empty() ? 1 : 0) << c.error;
        if (c.error.empty())
        {
            EXPECT_EQ(m_Host.GetBehaviourScript(*gameObject.GetComponentAtIndex(0)), AsScript(script));
        }
    }
}

TEST_F(ScriptComponentTest, ScriptRequirementsAreAddedFirstAndFailuresDoNotStopTheAdd)
{
    GameObject& gameObject = NewGameObject("Mover");
    std::string error;
    Component* mover = AddComponentToGameObject(gameObject, ClassID_MonoBehaviour, AsScript(m_Mover), &error);
    ASSERT_NE(mover, nullptr) << error;
    // The engine type through its class, the script type through its script, the unknown one ignored.
    EXPECT_EQ(ClassNames(gameObject), (Names{"Transform", "Rigidbody", "MonoBehaviour", "MonoBehaviour"}));
    // Index 2 lies between the Rigidbody and the Mover itself: Helper was added as a requirement,
    // before the behaviour that asked for it.
    EXPECT_EQ(m_Host.GetBehaviourScript(*gameObject.GetComponentAtIndex(2)), AsScript(m_Helper));
    EXPECT_EQ(gameObject.FindComponentByClassID(ClassID_MonoBehaviour, AsScript(m_Mover)), mover);
    EXPECT_EQ(gameObject.FindComponentByClassID(ClassID_MonoBehaviour, AsScript(m_Helper)),
              gameObject.GetComponentAtIndex(2));
    // Behaviours share one class ID, so the script tells them apart and null matches none of them.
    // For an engine class null is the normal argument.
    EXPECT_EQ(gameObject.FindComponentByClassID(ClassID_MonoBehaviour, nullptr), nullptr);
    EXPECT_EQ(gameObject.FindComponentByClassID(ClassID_Rigidbody, nullptr),
              gameObject.GetComponentAtIndex(1));

    // Requirements already met add nothing; a script found by its class name.
    EXPECT_NE(AddComponentByName(gameObject, "Mover", &error), nullptr);
    // Four components before, five now: a second Mover is allowed, while Rigidbody and Helper are
    // found and not added again.
    EXPECT_EQ(gameObject.GetComponentCount(), 5);

    // A failed script requirement is logged and the add goes on.
    GameObject& blocked = NewGameObject("Blocked");
    // The host holds a pointer to this script, so the change takes effect at once. It needs a new
    // game object, as the first one already has its Helper.
    m_Helper.state = -1;
    LogCapture log;
    EXPECT_NE(AddComponentToGameObject(blocked, ClassID_MonoBehaviour, AsScript(m_Mover), &error), nullptr);
    EXPECT_EQ(ClassNames(blocked), (Names{"Transform", "Rigidbody", "MonoBehaviour"}));
    // One message, for Helper alone: the unresolvable class is passed over without a log entry.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "Script Helper has not finished compilation yet. Please wait until "
                                         "compilation of the script has finished and try again.");
}
