/*
 * Checks the native functions through which scripts look up components, send messages, search for
 * objects, construct scriptable objects and read tags. The fixture makes a script manager over the
 * test assemblies, so classes can be fetched by name, and its helpers build game objects whose
 * script behaviours have managed instances. Tests compare native results with those instances or
 * with an object's managed wrapper, and read back what managed code did through static methods of
 * the test scripts. Created objects are remembered by instance ID, and game objects are destroyed
 * before the base fixture takes down scripts, manager and object model.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/ScriptBehaviourHost.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Tests/Support/LogCapture.h"

class ScriptingObjectOperationsTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateManager();
    }
    void TearDown() override
    {
        // Game objects go first, while their scripts, the manager and the object model still
        // exist; the base tear-down removes those. Looking each ID up again skips an object that a
        // test has already destroyed, where a stored pointer would dangle.
        for (SInt32 instanceID : m_GameObjects)
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
                DestroyObjectAndComponents(gameObject, true);
        ScriptingTest::TearDown();
    }

    Zorva::GameObject& NewGameObject(const char* name)
    {
        // The component list has no count, so the null entry marks its end.
        const char* components[] = {"Transform", nullptr};
        Zorva::GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    // A script behaviour of the class with a managed instance of it.
    Zorva::Component& AddScript(Zorva::GameObject& gameObject, const char* className)
    {
        MonoScript& script = CreateScript(className);
        std::string error;
        Zorva::Component* behaviour =
            AddComponentToGameObject(gameObject, ClassID_MonoBehaviour, &script, &error);
        EXPECT_NE(behaviour, nullptr) << error;
        // mono_object_new allocates the instance without running a constructor, so no script code
        // runs here. SetScript then ties it to the behaviour, which is why GetInstance later
        // returns this same pointer and tests can compare by identity.
        MonoObject* instance = mono_object_new(mono_domain_get(), script.GetClass());
        GetScriptBehaviourHost().SetScript(*behaviour, &script, instance);
        return *behaviour;
    }
    // The lookup functions take the managed System.Type object, as a script would pass it, not the
    // runtime's class pointer.
    MonoReflectionType* TypeOf(MonoClass* klass) { return ReflectionTypeForClass(klass); }

    // Kept apart from the base's m_Objects because these are destroyed together with their
    // components, and earlier.
    std::vector<SInt32> m_GameObjects;
};

TEST_F(ScriptingObjectOperationsTest, FindsComponentsByManagedTypeAndByName)
{
    Zorva::GameObject& gameObject = NewGameObject("Holder");
    Zorva::Component& plain = AddScript(gameObject, "PlainStart");
    Zorva::Component& derived = AddScript(gameObject, "DerivedStart");
    MonoObject* plainInstance = GetScriptBehaviourHost().GetInstance(plain);
    MonoObject* derivedInstance = GetScriptBehaviourHost().GetInstance(derived);
    const CommonScriptingClasses& classes = GetMonoManager().GetCommonClasses();
    MonoClass* transformClass = GetMonoManager().GetClassForClassID(ClassID_Transform);

    // DerivedStart counts as a PlainStart (the array search below finds both), so two components
    // match here and the one added first is expected.
    EXPECT_EQ(FindComponentByManagedClass(gameObject, TypeOf(ScriptClass("PlainStart"))), plainInstance);
    EXPECT_EQ(FindComponentByManagedClass(gameObject, TypeOf(ScriptClass("DerivedStart"))), derivedInstance);
    // CoroutineStart is a real class of the test scripts, but no component of it was added; the
    // result is null, not an error.
    EXPECT_EQ(FindComponentByManagedClass(gameObject, TypeOf(ScriptClass("CoroutineStart"))), nullptr);
    // The component base class matches whatever is attached, so the first component wins: the
    // Transform that NewGameObject created before the scripts were added.
    EXPECT_EQ(FindComponentByManagedClass(gameObject, TypeOf(classes.component)),
              ScriptingWrapperFor(gameObject.QueryComponent<Transform>()));
    EXPECT_EQ(FindComponentByManagedClass(gameObject, nullptr), nullptr);
    // Makes sure that the class ID led to the intended managed class before it is used as a search
    // type.
    EXPECT_STREQ(mono_class_get_name(transformClass), "Transform");
    EXPECT_EQ(FindComponentByManagedClass(gameObject, TypeOf(transformClass)),
              ScriptingWrapperFor(gameObject.QueryComponent<Transform>()));

    // The last argument picks the array's element type: true gives an array of the requested
    // class, false one of the component base class. The elements follow the order of adding, so
    // the derived instance is at index 1.
    MonoArray* all = FindComponentsByManagedClass(gameObject, TypeOf(ScriptClass("PlainStart")), true);
    // An ASSERT, because the next check reads index 1 and needs both elements to be there.
    ASSERT_EQ(GetMonoArrayLength(all), 2);
    EXPECT_EQ(mono_array_get(all, MonoObject*, 1), derivedInstance);
    EXPECT_EQ(mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(all))),
              ScriptClass("PlainStart"));
    MonoArray* untyped = FindComponentsByManagedClass(gameObject, TypeOf(ScriptClass("PlainStart")), false);
    EXPECT_EQ(mono_class_get_element_class(mono_object_get_class(reinterpret_cast<MonoObject*>(untyped))),
              classes.component);

    // The name search covers engine components and scripts alike; a name that fits neither gives
    // null.
    EXPECT_EQ(FindComponentByClassName(gameObject, "Transform"),
              ScriptingWrapperFor(gameObject.QueryComponent<Transform>()));
    EXPECT_EQ(FindComponentByClassName(gameObject, "DerivedStart"), derivedInstance);
    EXPECT_EQ(FindComponentByClassName(gameObject, "Nothing"), nullptr);
}

TEST_F(ScriptingObjectOperationsTest, MessagesReachScriptsOfTheObjectItsAncestorsOrItsChildren)
{
    Zorva::GameObject& root = NewGameObject("Root");
    Zorva::GameObject& child = NewGameObject("Child");
    // The child has no script of its own, so a message sent to it can be handled only by way of
    // this parent link.
    child.QueryComponent<Transform>()->SetParent(root.QueryComponent<Transform>(),
                                                 Transform::kWorldPositionStays);
    AddScript(root, "CallTarget");
    MonoClass* target = ScriptClass("CallTarget");
    int value = 3;
    // Message arguments travel as managed objects, so the int has to be boxed before TakeInt can
    // receive it.
    MonoObject* argument = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);

    // Forget clears what Last reports, so a text left by an earlier call cannot make a later check
    // pass.
    CallStatic(target, "Forget", nullptr, 0);
    // The plain send stops at the child and reports false for no receiver; the upward send goes on
    // to the root, where TakeInt records "int 3".
    EXPECT_FALSE(SendMessageToGameObject(child, "TakeInt", argument));
    EXPECT_TRUE(SendMessageUpwards(child, "TakeInt", argument));
    EXPECT_EQ(CallStaticString(target, "Last", nullptr, 0), "int 3");

    CallStatic(target, "Forget", nullptr, 0);
    MonoString* name = mono_string_new(mono_domain_get(), "NoArgument");
    // The receiver sits on the root itself, which shows that a broadcast includes the object it
    // starts from. This overload takes the method name as a managed string.
    EXPECT_TRUE(BroadcastMessage(root, name, nullptr));
    EXPECT_EQ(CallStaticString(target, "Last", nullptr, 0), "none");
    EXPECT_FALSE(SendMessageToGameObject(root, "Missing", nullptr));

    root.Deactivate(kDeactivateFromScript);
    CallStatic(target, "Forget", nullptr, 0);
    // The same script has a NoArgument method, as the broadcast showed, so false here comes from
    // the deactivation. The empty Last confirms that the method did not run.
    EXPECT_FALSE(SendMessageToGameObject(root, "NoArgument", nullptr));
    EXPECT_EQ(CallStaticString(target, "Last", nullptr, 0), "");
}

TEST_F(ScriptingObjectOperationsTest, FindsAllObjectsOfATypeInInstanceIDOrder)
{
    Object* first = CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault);
    Object* second = CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault);
    Object* hidden = CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault);
    for (Object* object : {first, second, hidden})
        m_Objects.push_back(object->GetInstanceID());
    // With this flag the third asset is left out of the first two modes, and just kFindAlsoHidden
    // returns it: 2, 2 and 3 results. The assets sit on no game object, yet the scene search still
    // counts them.
    hidden->SetFlagBits(Object::kDontUnloadFlagBits);
    MonoClass* textAssetClass = GetMonoManager().GetClassForClassID(ClassID_TextAsset);
    const struct
    {
        int mode;
        int count;
    } cases[] = {{kFindAnyObject, 2}, {kFindSceneObjects, 2}, {kFindAlsoHidden, 3}};
    for (const auto& c : cases)
    {
        MonoArray* found = FindAllObjectsOfType(TypeOf(textAssetClass), c.mode);
        // Both ASSERTs end the test before a null array is measured or an empty one is read at
        // index 0.
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(GetMonoArrayLength(found), c.count) << c.mode;
        // Run-time IDs are negative and fall as objects are made: the newest comes first.
        EXPECT_EQ(mono_array_get(found, MonoObject*, 0), ScriptingWrapperFor(c.count == 3 ? hidden : second));
    }

    LogCapture log;
    EXPECT_EQ(FindAllObjectsOfType(nullptr, kFindAnyObject), nullptr);
    EXPECT_TRUE(log.Contains("FindAllObjectsOfType: Invalid Type"));
    // A string class is a valid type but no engine object, so it is refused like the null type,
    // with a message that names it.
    EXPECT_EQ(FindAllObjectsOfType(TypeOf(mono_get_string_class()), kFindAnyObject), nullptr);
    EXPECT_TRUE(log.Contains(
        "FindAllObjectsOfType: The type has to be derived from ZorvaEngine.Object. Type is String."));
}

TEST_F(ScriptingObjectOperationsTest, SceneSearchSkipsObjectsOnInactiveGameObjects)
{
    Zorva::GameObject& active = NewGameObject("Active");
    Zorva::GameObject& inactive = NewGameObject("Inactive");
    AddScript(active, "PlainStart");
    AddScript(inactive, "DerivedStart");
    inactive.Deactivate(kDeactivateFromScript);
    // Searching for the base class takes in the DerivedStart behaviour too, so the inactive object
    // makes the difference between the two counts, 2 and 1.
    MonoReflectionType* type = TypeOf(ScriptClass("PlainStart"));
    EXPECT_EQ(GetMonoArrayLength(FindAllObjectsOfType(type, kFindAnyObject)), 2);
    EXPECT_EQ(GetMonoArrayLength(FindAllObjectsOfType(type, kFindSceneObjects)), 1);
}

// "new" of a scriptable-object class warns and still gives a working object when its script exists.
TEST_F(ScriptingObjectOperationsTest, ScriptableObjectMadeWithNewGetsAnEngineObject)
{
    // MakeWithNew runs twice, before and after a script asset for DataObject exists; that asset is
    // what decides whether the object gets an engine side.
    MonoClass* probe = ScriptClass("EqualityProbe", "ZorvaTests");
    LogCapture log;
    MonoObject* withoutScript = CallStatic(probe, "MakeWithNew", nullptr, 0);
    EXPECT_TRUE(
        log.Contains("DataObject must be instantiated using the ScriptableObject.CreateInstance method "
                     "instead of new DataObject."));
    EXPECT_TRUE(log.Contains(
        "Instance of DataObject couldn't be created because there is no script with that name."));
    // The constructor still returns a managed object, but one with no engine object behind it.
    EXPECT_EQ(ManagedWrapperToObject(withoutScript), nullptr);

    MonoScript& script = CreateScript("DataObject");
    MonoObject* instance = CallStatic(probe, "MakeWithNew", nullptr, 0);
    Object* behaviour = ManagedWrapperToObject(instance);
    ASSERT_NE(behaviour, nullptr);
    // The constructor made this behaviour, so the test has to hand it to the tear-down itself.
    // Being added after the script, it is destroyed before it.
    m_Objects.push_back(behaviour->GetInstanceID());
    EXPECT_EQ(behaviour->GetClassID(), ClassID_MonoBehaviour);
    EXPECT_EQ(GetScriptBehaviourHost().GetScript(*behaviour), &script);
    EXPECT_EQ(GetScriptBehaviourHost().GetInstance(*behaviour), instance);
    // A second run of the constructor on a bound object changes nothing.
    EXPECT_EQ(CreateNativeScriptableObject(instance), instance);
}

TEST_F(ScriptingObjectOperationsTest, UndefinedTagIsRaisedToTheScript)
{
    MonoClass* probe = ScriptClass("NativeProbe", "ZorvaTests");
    const struct
    {
        const char* tag;
        const char* expected;
    } cases[] = {
        {"MainCamera", "returned 5"},
        {"Untagged", "returned 0"},
        {"NoSuchTag", "ZorvaEngine.ZorvaException:Tag: NoSuchTag is not defined!"},
    };
    for (const auto& c : cases)
    {
        // mono_runtime_invoke takes a reference argument as the object pointer itself, so the
        // string goes straight into the array. CatchTag has to catch the exception and return it
        // as text, since one that escaped would fail the test in CallStatic.
        void* arguments[] = {mono_string_new(mono_domain_get(), c.tag)};
        EXPECT_EQ(CallStaticString(probe, "CatchTag", arguments, 1), c.expected);
    }
}
