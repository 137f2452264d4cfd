// Object, Component and GameObject as scripts reach them: each case calls the
// managed API the way a script would and checks the engine side directly,
// where the managed self-test cannot look (the log, components without a game
// object, the frame in which a destroyed object goes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Export/GameObjectBindings.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Common helpers for the cases below: they look up managed methods, turn the outcome of a call
// into one comparable string and build small hierarchies of game objects.
class ObjectBindingsTest : public ScriptedFrameTest
{
protected:
    MonoClass* EngineClass(const char* name)
    {
        return mono_class_from_name(GetMonoManager().GetEngineImage(), "ZorvaEngine", name);
    }
    // Looks the method up by parameter count, which cannot tell two overloads of the same length
    // apart; Overload is for those.
    MonoMethod* Method(const char* className, const char* name, int parameters)
    {
        MonoMethod* method = mono_class_get_method_from_name(EngineClass(className), name, parameters);
        EXPECT_NE(method, nullptr) << className << "." << name;
        return method;
    }
    // The one-parameter overload whose parameter has the type's full name.
    MonoMethod* Overload(const char* className, const char* name, const char* parameterType)
    {
        // Mono keeps its position in this iterator. It must start as null, and the loop ends when
        // mono_class_get_methods returns null.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(EngineClass(className), &iterator))
        {
            MonoMethodSignature* signature = mono_method_signature(method);
            // The count is checked first, so that the signature read below is known to have
            // exactly one parameter.
            if (std::string(mono_method_get_name(method)) != name ||
                mono_signature_get_param_count(signature) != 1)
                continue;
            void* parameters = nullptr;
            char* typeName = mono_type_get_name(mono_signature_get_params(signature, &parameters));
            const bool match = std::string(typeName) == parameterType;
            // The name was allocated by Mono and belongs to the caller, so it is compared first
            // and then released with mono_free, on the matching path too.
            mono_free(typeName);
            if (match)
                return method;
        }
        ADD_FAILURE() << className << "." << name << "(" << parameterType << ") not found";
        return nullptr;
    }
    // "returned", or the exception's full class name and message.
    std::string Invoke(MonoMethod* method, void* target, void** arguments, MonoObject** result = nullptr)
    {
        MonoObject* exception = nullptr;
        MonoObject* value = mono_runtime_invoke(method, target, arguments, &exception);
        // The result is stored even when the call raised, in which case it is null.
        if (result != nullptr)
            *result = value;
        if (exception == nullptr)
            return "returned";
        MonoClass* klass = mono_object_get_class(exception);
        // Message is taken from the base exception class, so the lookup works for whatever type
        // was raised. An empty message leaves the string ending in a colon and a space, as in
        // "System.NullReferenceException: ".
        MonoProperty* message = mono_class_get_property_from_name(mono_get_exception_class(), "Message");
        MonoObject* text = mono_property_get_value(message, exception, nullptr, nullptr);
        return std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass) + ": " +
               MonoStringToStdString(reinterpret_cast<MonoString*>(text));
    }
    // Calls the static two-parameter method, so the target is null. The object goes in as its
    // wrapper and the delay by address. Passing "DestroyObject" as the method runs the other entry
    // point with the same arguments.
    void Destroy(Object& object, float delay, const char* method = "Destroy")
    {
        void* arguments[] = {ScriptingWrapperFor(&object), &delay};
        EXPECT_EQ(Invoke(Method("Object", method, 2), nullptr, arguments), "returned");
    }
    // Parenting is done between the transforms, since the hierarchy is held there and not by the
    // game objects.
    Zorva::GameObject& NewChild(const char* name, Zorva::GameObject& parent)
    {
        Zorva::GameObject& child = NewGameObject(name);
        child.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>(), 0);
        return child;
    }
    // Looks the object up by ID, so it can be asked after the object is gone, when a pointer or
    // reference to it must no longer be used.
    static bool Alive(SInt32 instanceID) { return InstanceIDToObject(instanceID) != nullptr; }
};
} // namespace

TEST_F(ObjectBindingsTest, AComponentWithoutAGameObjectCannotReachItsSiblings)
{
    // Created straight from its class ID, so no game object ever owns this transform.
    Object* loose = CreateObjectFromClassID(ClassID_Transform, 0, nullptr, kCreateObjectDefault);
    m_Objects.push_back(loose->GetInstanceID());
    MonoObject* wrapper = ScriptingWrapperFor(loose);
    const std::string notAttached =
        "ZorvaEngine.ZorvaException: The component is not attached to any game object!";

    for (const char* accessor : {"get_transform", "get_camera", "get_renderer", "get_animation"})
        EXPECT_EQ(Invoke(Method("Component", accessor, 0), wrapper, nullptr), notAttached) << accessor;
    // The type argument is a System.Type object and not a MonoClass. GetComponent is picked by
    // parameter type, because a lookup by count could return another overload with one parameter.
    void* type[] = {ReflectionTypeForClass(EngineClass("Transform"))};
    EXPECT_EQ(Invoke(Overload("Component", "GetComponent", "System.Type"), wrapper, type), notAttached);

    // Starts as a non-null value, so the null seen afterwards must come from the call. Unlike the
    // accessors above, get_gameObject returns null here and does not raise.
    MonoObject* gameObject = wrapper;
    EXPECT_EQ(Invoke(Method("Component", "get_gameObject", 0), wrapper, nullptr, &gameObject), "returned");
    EXPECT_EQ(gameObject, nullptr);
}

TEST_F(ObjectBindingsTest, CallsOnADestroyedObjectRaiseAnEmptyNullReference)
{
    Zorva::GameObject& gameObject = NewGameObject("Doomed");
    MonoObject* wrapper = ScriptingWrapperFor(&gameObject);
    // Both wrappers are fetched while the engine objects exist; the managed side outlives them and
    // is what the cases call into.
    MonoObject* transform = ScriptingWrapperFor(gameObject.QueryComponent<Transform>());
    Destroy(gameObject, 0.0f);
    Frame();
    // From here on the gameObject reference is dangling, so the ID is read from the wrapper. The
    // assertion is fatal because the cases below mean nothing while the object is alive.
    ASSERT_FALSE(Alive(GetManagedInstanceID(wrapper)));

    struct Case
    {
        MonoObject* target;
        const char* className;
        const char* method;
    };
    const Case cases[] = {
        {wrapper, "Object", "get_name"},
        {wrapper, "GameObject", "get_layer"},
        {wrapper, "GameObject", "get_tag"},
        {wrapper, "GameObject", "get_transform"},
        {transform, "Component", "get_gameObject"},
        {transform, "Component", "get_transform"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Invoke(Method(c.className, c.method, 0), c.target, nullptr),
                  "System.NullReferenceException: ")
            << c.className << "." << c.method;

    // ToString is the exception to the rule: on a destroyed object it returns the text "null"
    // instead of raising.
    MonoObject* text = nullptr;
    EXPECT_EQ(Invoke(Method("Object", "ToString", 0), wrapper, nullptr, &text), "returned");
    EXPECT_EQ(MonoStringToStdString(reinterpret_cast<MonoString*>(text)), "null");
}

// A refused request returns normally to the script. The only signs of it are the log message and
// the engine state, which must be as before.
TEST_F(ObjectBindingsTest, RefusedRequestsAreLoggedAndChangeNothing)
{
    Zorva::GameObject& gameObject = NewGameObject("Holder");
    gameObject.SetLayer(4);
    Zorva::GameObject& prefab = NewGameObject("Prefab");
    // Inactive beforehand, so that a set_active(true) that got through would show in IsActive at
    // the end.
    prefab.Deactivate(0);
    prefab.SetPersistentFlag(true);
    MonoObject* wrapper = ScriptingWrapperFor(&gameObject);
    MonoObject* prefabWrapper = ScriptingWrapperFor(&prefab);
    // The first value past the allowed range of 0 to 31.
    int layer = 32;
    MonoBoolean on = 1;

    struct Case
    {
        MonoObject* target;
        const char* method;
        // Handed to the call as it is: the address of a value for set_layer and set_active, or a
        // null object reference for PlayAnimation.
        void* argument;
        const char* logged;
    };
    const Case cases[] = {
        {wrapper, "set_layer", &layer,
         "A game object can only be in one layer. The layer needs to be in the range [0...31]"},
        {prefabWrapper, "set_active", &on, "Prefab GameObject's can not be made active! (Prefab)"},
        {wrapper, "PlayAnimation", nullptr, "is not supported anymore"},
        {wrapper, "StopAnimation", nullptr,
         "gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so a message logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        void* arguments[] = {c.argument};
        // StopAnimation takes no parameters, so it is looked up with a count of 0 and its argument
        // entry is not read.
        const int count = std::string(c.method) == "StopAnimation" ? 0 : 1;
        EXPECT_EQ(Invoke(Method("GameObject", c.method, count), c.target, arguments), "returned") << c.method;
        EXPECT_TRUE(log.Contains(c.logged)) << c.method;
    }
    // Still the layer set at the start, not 32 and not a value clamped to 31.
    EXPECT_EQ(gameObject.GetLayer(), 4u);
    EXPECT_FALSE(prefab.IsActive());
    prefab.SetPersistentFlag(false);
}

TEST_F(ObjectBindingsTest, DestroyDisablesAtOnceAndDestroysInTheNextRunOfTheQueue)
{
    Zorva::GameObject& root = NewGameObject("Root");
    Zorva::GameObject& child = NewChild("Child", root);
    Zorva::GameObject& grandchild = NewChild("Grandchild", child);
    std::vector<Behaviour*> behaviours;
    std::vector<SInt32> ids;
    // The order fixes the indices used below: 0 is the root, 1 the child and 2 the grandchild. The
    // IDs are kept because the objects themselves will be gone when they are checked.
    for (Zorva::GameObject* gameObject : {&root, &child, &grandchild})
    {
        behaviours.push_back(&AddBehaviour(*gameObject, "PlainStart"));
        ids.push_back(gameObject->GetInstanceID());
    }
    Frame();

    // Capturing starts before the first Destroy, so a complaint about the repeated request would
    // be counted at the end.
    LogCapture log;
    Destroy(root, 0.0f);
    Destroy(root, 0.0f); // the second call finds the object gone when it comes due
    EXPECT_FALSE(behaviours[0]->GetEnabled());
    EXPECT_FALSE(behaviours[1]->GetEnabled());
    EXPECT_TRUE(behaviours[2]->GetEnabled()) << "only the direct children are disabled at once";
    for (SInt32 id : ids)
        EXPECT_TRUE(Alive(id)) << "nothing is destroyed inside the call";
    Frame();
    // The grandchild goes too, although its behaviour was still enabled after the call: disabling
    // reaches one level down, destruction the whole hierarchy.
    for (SInt32 id : ids)
        EXPECT_FALSE(Alive(id));
    // The message text is read only when there is one, since Messages() has no first element
    // otherwise.
    EXPECT_EQ(log.Count(), 0u) << (log.Count() ? log.Messages()[0].message : "");
}

TEST_F(ObjectBindingsTest, DestroyWithADelayWaitsForIt)
{
    Zorva::GameObject& gameObject = NewGameObject("Later");
    Behaviour& behaviour = AddBehaviour(gameObject, "PlainStart");
    const SInt32 id = gameObject.GetInstanceID();
    Frame();
    Frame();

    Destroy(gameObject, 0.5f, "DestroyObject");
    EXPECT_TRUE(behaviour.GetEnabled()) << "a delayed destruction leaves the behaviour enabled";
    // With steps of 0.2 the time since the call is 0.2 and then 0.4, both short of the 0.5 delay.
    // The third step reaches 0.6 and the object goes.
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame(0.2);
        EXPECT_TRUE(Alive(id)) << "frame " << frame;
    }
    Frame(0.2);
    EXPECT_FALSE(Alive(id));
}

TEST_F(ObjectBindingsTest, AMissingObjectIsIgnoredByDestroyAndDontDestroyOnLoad)
{
    // The capture also covers the Frame below, so a null request that was queued and complained
    // about only when it came due would be noticed.
    LogCapture log;
    float delay = 0.0f;
    void* destroy[] = {nullptr, &delay};
    EXPECT_EQ(Invoke(Method("Object", "Destroy", 2), nullptr, destroy), "returned");
    void* keep[] = {nullptr};
    EXPECT_EQ(Invoke(Method("Object", "DontDestroyOnLoad", 1), nullptr, keep), "returned");
    Frame();
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ObjectBindingsTest, SampleAnimationNeedsAClipBeforeTheAnimationModuleIsAsked)
{
    // Static, so the lambda can count without a capture. It is set to zero on each run because a
    // static keeps its value when the test is repeated in one process.
    static int samples = 0;
    samples = 0;
    SetSampleAnimationFunction([](Zorva::GameObject&, Object&, float) { ++samples; });
    Zorva::GameObject& gameObject = NewGameObject("Animated");
    float time = 0.5f;
    // The clip is null and the time is valid, so the missing clip is what raises the exception.
    // The counter staying at 0 shows that the registered function was not reached.
    void* arguments[] = {nullptr, &time};
    EXPECT_EQ(Invoke(Method("GameObject", "SampleAnimation", 2), ScriptingWrapperFor(&gameObject), arguments),
              "System.NullReferenceException: ");
    EXPECT_EQ(samples, 0);
    // The function is held outside the fixture, so it is unset here to keep this counter out of
    // later tests.
    SetSampleAnimationFunction(nullptr);
}
