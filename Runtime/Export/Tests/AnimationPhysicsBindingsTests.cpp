// The animation, resource, audio and physics bindings as scripts call them:
// the checks and conversions on the binding side, and what reaches the
// subsystem hooks (installed here to record their arguments).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Export/AnimationScriptingHooks.h"
#include "Runtime/Export/AudioScriptingHooks.h"
#include "Runtime/Export/PhysicsScriptingHooks.h"
#include "Runtime/MathTypes/Ray.h"
#include "Runtime/Misc/AssetBundleCreateRequest.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Each test invokes a managed engine method through the Mono runtime, by its signature, and
// compares the outcome with what the native side saw. The fixture empties the physics, audio and
// animation hook tables around every test, and a test installs just the entries it needs. Those
// entries are captureless lambdas, so they write to and answer from the file's globals, which
// SetUp resets. A thrown managed exception comes back as text, with an empty string for a normal
// return, so one comparison covers both outcomes.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// One record serves the hooks of all subsystems, so some fields are borrowed: direction also holds
// a box size, layerMask a mesh instance ID or a face ID, and mode a texture channel.
struct Recorded
{
    int calls = 0;
    Vector3f origin, direction;
    float distance = 0.0f;
    int layerMask = 0;
    Zorva::Component* collider = nullptr;
    UInt64 delay = 0;
    AnimationState* state = nullptr;
    // This starts at -1, as mode does, so that an expected 0 can only have been written by a hook.
    float fadeLength = -1.0f;
    bool crossFade = false;
    int mode = -1;
    float time = 0.0f;
} gRecorded;
// What the installed physics hooks answer.
Object* gHitCollider = nullptr;
// The answer of the ray-cast hooks that do not always hit.
bool gHit = false;
// A global because the rate hook is a plain function pointer and cannot capture the test's case.
int gOutputRate = 0;
// A map keeps its elements at fixed addresses, so hooks can hand out pointers to them, and it
// sorts by name: "Run" has index 0 and "Walk" index 1.
std::map<std::string, AnimationState> gStates;

// A static or instance method of the engine assembly by its signature, e.g. "Play(ulong)".
MonoMethod* EngineMethod(const char* className, const std::string& signature)
{
    MonoClass* klass = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", className);
    // EXPECT is used because the ASSERT macros need a function returning void; the code below
    // therefore copes with a null class.
    EXPECT_NE(klass, nullptr) << className;
    // For AudioSource and "Play(ulong)" this gives "ZorvaEngine.AudioSource:Play(ulong)"; the true
    // below tells Mono that the description includes the namespace.
    std::string name = std::string("ZorvaEngine.") + className + ":" + signature;
    MonoMethodDesc* description = mono_method_desc_new(name.c_str(), true);
    MonoMethod* method = klass ? mono_method_desc_search_in_class(description, klass) : nullptr;
    // The description belongs to this function and is freed once the search is over; the method
    // found does not depend on it.
    mono_method_desc_free(description);
    EXPECT_NE(method, nullptr) << name;
    return method;
}

// "Namespace.Class: message" of what the call threw, or "" when it returned.
std::string Invoke(const char* className, const std::string& signature, MonoObject* self, void** arguments,
                   MonoObject** result = nullptr)
{
    MonoMethod* method = EngineMethod(className, signature);
    // This text matches neither a normal return nor an exception, so the caller's comparison fails
    // and nothing is invoked on null.
    if (method == nullptr)
        return "no method";
    // Passing this address makes Mono store a managed exception here, where it would otherwise
    // propagate through the native caller.
    MonoObject* exception = nullptr;
    MonoObject* value = mono_runtime_invoke(method, self, arguments, &exception);
    // The result is stored even after a throw, so a caller's earlier value does not survive the
    // call.
    if (result != nullptr)
        *result = value;
    if (exception == nullptr)
        return "";
    MonoClass* klass = mono_object_get_class(exception);
    // The lookup also searches base classes, so it finds the Message property that exception types
    // inherit.
    MonoProperty* messageProperty = mono_class_get_property_from_name(klass, "Message");
    MonoObject* message =
        mono_runtime_invoke(mono_property_get_get_method(messageProperty), exception, nullptr, nullptr);
    // An empty message leaves the text ending in ": ", which is why the tests expect
    // "System.NullReferenceException: " with its trailing space.
    return std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass) + ": " +
           MonoStringToStdString(reinterpret_cast<MonoString*>(message));
}

bool UnboxBool(MonoObject* boxed)
{
    // A null box counts as false, so a call that threw or gave no value reads as a false answer.
    return boxed != nullptr && *static_cast<MonoBoolean*>(mono_object_unbox(boxed)) != 0;
}
} // namespace

// Gives each test empty hooks and a fresh record, and destroys the game objects the test made
// through NewComponent. Tests that fill gStates rely on TearDown to empty it in time.
class AnimationPhysicsBindingsTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateManager();
        // The globals outlive a test, so whatever the previous one recorded is wiped here.
        gRecorded = Recorded();
        gHitCollider = nullptr;
        gHit = false;
        gOutputRate = 0;
        gStates.clear();
        // The tables are shared by the whole process. Assigning a default-built one clears all
        // entries, so a test starts as if no subsystem were installed.
        GetPhysicsScriptingHooks() = PhysicsScriptingHooks();
        GetAudioScriptingHooks() = AudioScriptingHooks();
        GetAnimationScriptingHooks() = AnimationScriptingHooks();
    }
    void TearDown() override
    {
        // The hooks go first, so the destruction below cannot reach a lambda of the finished test.
        GetPhysicsScriptingHooks() = PhysicsScriptingHooks();
        GetAudioScriptingHooks() = AudioScriptingHooks();
        GetAnimationScriptingHooks() = AnimationScriptingHooks();
        // The states free their wrappers' handles while the runtime is up.
        gStates.clear();
        // Empties the manager slot, so a later test does not find the resource manager that this
        // one registered.
        SetGameManager(kResourceManager, nullptr);
        // IDs are kept in place of pointers because a test may destroy its object early. Such an
        // ID no longer yields a game object, and the entry is skipped.
        for (SInt32 instanceID : m_GameObjects)
            if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID)))
                DestroyObjectAndComponents(gameObject, true);
        ScriptingTest::TearDown();
    }

    // A game object with a Transform and a component of the class; returns the component.
    template <class T> T& NewComponent(const char* className)
    {
        // The list of class names ends with a null pointer, which stands in for a count.
        const char* components[] = {"Transform", className, nullptr};
        Zorva::GameObject* gameObject = CreateGameObjectWithComponents(className, components);
        // Noted straight away, so TearDown removes the object even if the test stops at a failed
        // assertion.
        m_GameObjects.push_back(gameObject->GetInstanceID());
        T* component = gameObject->QueryComponent<T>();
        EXPECT_NE(component, nullptr) << className;
        return *component;
    }
    void DestroyOwner(Zorva::Component& component)
    {
        // The whole game object goes, so the component reference dangles afterwards. Tests keep
        // the managed wrapper, which survives, to call methods on a dead object.
        DestroyObjectAndComponents(component.GetGameObject(), true);
    }

    std::vector<SInt32> m_GameObjects;
};

// ---------------------------------------------------------------------------
// Physics

TEST_F(AnimationPhysicsBindingsTest, PhysicsRaycastOverloadsFillInTheirDefaults)
{
    // The hook always reports a hit and writes the native collider pointer into the hit, as the
    // physics bridge would.
    GetPhysicsScriptingHooks().raycast =
        [](const Vector3f& origin, const Vector3f& direction, float distance, RaycastHit& hit, int layerMask)
    {
        gRecorded.calls++;
        gRecorded.origin = origin;
        gRecorded.direction = direction;
        gRecorded.distance = distance;
        gRecorded.layerMask = layerMask;
        hit.m_Distance = 4.0f;
        hit.m_Collider = gHitCollider;
        return true;
    };
    // A real component is needed because the binding has to find a managed wrapper for the
    // collider in the hit.
    BoxCollider& box = NewComponent<BoxCollider>("BoxCollider");
    gHitCollider = &box;

    // The direction has length 5 on purpose: the hook must receive (0, 0, 1), which shows that the
    // binding normalises it. The ray overloads start from a unit direction.
    Vector3f origin(1, 2, 3), direction(0, 0, 5);
    Ray ray(origin, Vector3f(0, 0, 1));
    float distance = 7.0f;
    int mask = 9;
    RaycastHit hit;
    // Each case pairs an overload with what must reach the hook. A distance left out becomes
    // infinity and a mask left out becomes -5, while given values pass as they are.
    const struct
    {
        std::string signature;
        std::vector<void*> arguments;
        float distance;
        int layerMask;
    } cases[] = {
        {"Raycast(ZorvaEngine.Vector3,ZorvaEngine.Vector3,ZorvaEngine.RaycastHit&,single,int)",
         {&origin, &direction, &hit, &distance, &mask},
         7.0f,
         9},
        {"Raycast(ZorvaEngine.Vector3,ZorvaEngine.Vector3,ZorvaEngine.RaycastHit&,single)",
         {&origin, &direction, &hit, &distance},
         7.0f,
         -5},
        {"Raycast(ZorvaEngine.Vector3,ZorvaEngine.Vector3,ZorvaEngine.RaycastHit&)",
         {&origin, &direction, &hit},
         kInfinity,
         -5},
        {"Raycast(ZorvaEngine.Ray,ZorvaEngine.RaycastHit&,single,int)",
         {&ray, &hit, &distance, &mask},
         7.0f,
         9},
        {"Raycast(ZorvaEngine.Ray,ZorvaEngine.RaycastHit&,single)", {&ray, &hit, &distance}, 7.0f, -5},
    };
    for (const auto& c : cases)
    {
        // Resetting for every case makes the expected call count of 1 apply to this overload
        // alone.
        gRecorded = Recorded();
        hit = RaycastHit();
        MonoObject* result = nullptr;
        // Invoke takes a mutable pointer array and the case is const, so the pointers are copied.
        std::vector<void*> arguments = c.arguments;
        // Mono takes value-type arguments as pointers to the values, and the by-reference hit as a
        // pointer to the struct, so all of them are addresses of locals.
        ASSERT_EQ(Invoke("Physics", c.signature, nullptr, arguments.data(), &result), "") << c.signature;
        EXPECT_TRUE(UnboxBool(result)) << c.signature;
        EXPECT_EQ(gRecorded.calls, 1) << c.signature;
        EXPECT_EQ(gRecorded.origin, origin) << c.signature;
        EXPECT_EQ(gRecorded.direction, Vector3f(0, 0, 1)) << c.signature;
        EXPECT_EQ(gRecorded.distance, c.distance) << c.signature;
        EXPECT_EQ(gRecorded.layerMask, c.layerMask) << c.signature;
        EXPECT_EQ(hit.m_Distance, 4.0f) << c.signature;
        // The hook stored a native pointer, yet the script must see the managed wrapper: the
        // binding replaces one with the other after a hit.
        EXPECT_EQ(hit.m_Collider, ScriptingWrapperFor(&box)) << c.signature;
    }
}

TEST_F(AnimationPhysicsBindingsTest, PhysicsRaycastWithoutDirectionOrHitLeavesNoCollider)
{
    // Whether this hook reports a hit is set by each case, but it writes a collider either way.
    GetPhysicsScriptingHooks().raycast = [](const Vector3f&, const Vector3f&, float, RaycastHit& hit, int)
    {
        gRecorded.calls++;
        // A miss that leaves a native pointer behind must not reach the script.
        hit.m_Collider = gHitCollider;
        return gHit;
    };
    BoxCollider& box = NewComponent<BoxCollider>("BoxCollider");
    gHitCollider = &box;
    // A NaN component gives the direction no usable length.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first three directions are zero, too short (0.000005) and NaN. Their hook would report a
    // hit, so a false result with 0 calls shows that the binding refused the ray itself. The last
    // direction is usable, reaches the hook once and misses there.
    const struct
    {
        Vector3f direction;
        bool hit;
        int calls;
    } cases[] = {
        {Vector3f(0, 0, 0), true, 0},
        {Vector3f(0, 0.000005f, 0), true, 0},
        {Vector3f(nan, 0, 1), true, 0},
        {Vector3f(0, 1, 0), false, 1},
    };
    for (const auto& c : cases)
    {
        gRecorded = Recorded();
        gHit = c.hit;
        Vector3f origin(0, 0, 0), direction = c.direction;
        RaycastHit hit;
        // A bogus non-null pointer is planted, so finding null afterwards proves that the binding
        // cleared the field.
        hit.m_Collider = reinterpret_cast<void*>(0x1);
        void* arguments[] = {&origin, &direction, &hit};
        MonoObject* result = nullptr;
        ASSERT_EQ(Invoke("Physics",
                         "Raycast(ZorvaEngine.Vector3,ZorvaEngine.Vector3,ZorvaEngine.RaycastHit&)", nullptr,
                         arguments, &result),
                  "");
        // The result must be false in every case, whether the binding or the hook turned the ray
        // down.
        EXPECT_FALSE(UnboxBool(result)) << c.direction.y;
        EXPECT_EQ(hit.m_Collider, nullptr) << c.direction.y;
        EXPECT_EQ(gRecorded.calls, c.calls) << c.direction.y;
    }

    // No physics installed: every cast misses.
    GetPhysicsScriptingHooks() = PhysicsScriptingHooks();
    // Origin and direction are usable here, so the missing hook is the only reason left for a
    // miss.
    Vector3f origin(0, 0, 0), direction(0, 0, 1);
    RaycastHit hit;
    void* arguments[] = {&origin, &direction, &hit};
    MonoObject* result = nullptr;
    Invoke("Physics", "Raycast(ZorvaEngine.Vector3,ZorvaEngine.Vector3,ZorvaEngine.RaycastHit&)", nullptr,
           arguments, &result);
    EXPECT_FALSE(UnboxBool(result));
}

TEST_F(AnimationPhysicsBindingsTest, ColliderRaycastNamesTheCalledWrapper)
{
    // This hook leaves the collider field alone, so a wrapper found in the hit must have been put
    // there by the binding.
    GetPhysicsScriptingHooks().colliderRaycast =
        [](Zorva::Component& collider, const Vector3f&, const Vector3f& direction, float distance, RaycastHit& hit)
    {
        gRecorded.calls++;
        gRecorded.collider = &collider;
        gRecorded.direction = direction;
        gRecorded.distance = distance;
        hit.m_Distance = 2.0f;
        return gHit;
    };
    BoxCollider& box = NewComponent<BoxCollider>("BoxCollider");
    // Taken while the collider is alive; the end of the test uses the same wrapper after its
    // object is destroyed.
    MonoObject* wrapper = ScriptingWrapperFor(&box);
    const std::string raycast = "Raycast(ZorvaEngine.Ray,ZorvaEngine.RaycastHit&,single)";
    // An infinite distance must arrive as the largest finite float, while 5 passes unchanged. This
    // differs from Physics.Raycast, where infinity reaches the hook as it is.
    const struct
    {
        bool hit;
        float distance;
        float passed;
    } cases[] = {
        {true, 5.0f, 5.0f},
        {true, kInfinity, std::numeric_limits<float>::max()},
        {false, 5.0f, 5.0f},
    };
    for (const auto& c : cases)
    {
        gRecorded = Recorded();
        gHit = c.hit;
        Ray ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0));
        RaycastHit hit;
        float distance = c.distance;
        void* arguments[] = {&ray, &hit, &distance};
        MonoObject* result = nullptr;
        ASSERT_EQ(Invoke("Collider", raycast, wrapper, arguments, &result), "");
        EXPECT_EQ(UnboxBool(result), c.hit);
        EXPECT_EQ(gRecorded.collider, &box);
        EXPECT_EQ(gRecorded.direction, Vector3f(0, 1, 0));
        EXPECT_EQ(gRecorded.distance, c.passed);
        // A hit names the wrapper the method was called on; a miss leaves the field null.
        EXPECT_EQ(hit.m_Collider, c.hit ? wrapper : nullptr);
    }

    // Without a rigid body hook the collider has none.
    MonoObject* body = reinterpret_cast<MonoObject*>(0x1);
    // The variable was set to a bogus pointer above, so null can only have come from the call.
    EXPECT_EQ(Invoke("Collider", "get_attachedRigidbody()", wrapper, nullptr, &body), "");
    EXPECT_EQ(body, nullptr);

    // From here the wrapper has no native object behind it, and box must not be used again.
    DestroyOwner(box);
    Ray ray(Vector3f(0, 0, 0), Vector3f(0, 1, 0));
    RaycastHit hit;
    float distance = 1.0f;
    void* arguments[] = {&ray, &hit, &distance};
    // Cleared so that the final count of 0 covers only the calls on the destroyed collider.
    gRecorded = Recorded();
    EXPECT_EQ(Invoke("Collider", raycast, wrapper, arguments), "System.NullReferenceException: ");
    EXPECT_EQ(Invoke("Collider", "get_attachedRigidbody()", wrapper, nullptr),
              "System.NullReferenceException: ");
    // Both calls raised before any hook was reached.
    EXPECT_EQ(gRecorded.calls, 0);
}

TEST_F(AnimationPhysicsBindingsTest, ShapeSettersReachThePhysicsWithTheirValues)
{
    // A reference into the shared table, so the assignments below install the hooks directly.
    PhysicsScriptingHooks& hooks = GetPhysicsScriptingHooks();
    hooks.setBoxSize = [](Zorva::Component& collider, const Vector3f& size)
    {
        gRecorded.calls++;
        gRecorded.collider = &collider;
        // The size is kept in the direction field, which is checked under that name below.
        gRecorded.direction = size;
    };
    hooks.setMeshColliderMesh = [](Zorva::Component& collider, SInt32 meshInstanceID)
    {
        gRecorded.calls++;
        gRecorded.collider = &collider;
        // The mesh's instance ID is kept in the layerMask field.
        gRecorded.layerMask = meshInstanceID;
    };
    BoxCollider& box = NewComponent<BoxCollider>("BoxCollider");
    Vector3f size(1, 2, 3);
    void* sizeArguments[] = {&size};
    EXPECT_EQ(
        Invoke("BoxCollider", "set_size(ZorvaEngine.Vector3)", ScriptingWrapperFor(&box), sizeArguments), "");
    EXPECT_EQ(gRecorded.collider, &box);
    EXPECT_EQ(gRecorded.direction, size);

    // The mesh is passed by instance ID, unresolved; null passes 0.
    MeshCollider& meshCollider = NewComponent<MeshCollider>("MeshCollider");
    // A wrapper made without its constructor and without a native mesh: all it has is the ID
    // written next.
    MonoObject* stale = mono_object_new(
        mono_domain_get(), mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "Mesh"));
    EngineObjectFields(stale).m_InstanceID = 4242;
    // The first pass must hand over 4242 although no such mesh exists, and the second must hand
    // over 0 for null. The cast gives both list elements the same type.
    for (MonoObject* mesh : {stale, static_cast<MonoObject*>(nullptr)})
    {
        void* arguments[] = {mesh};
        EXPECT_EQ(Invoke("MeshCollider", "set_sharedMesh(ZorvaEngine.Mesh)",
                         ScriptingWrapperFor(&meshCollider), arguments),
                  "");
        EXPECT_EQ(gRecorded.collider, &meshCollider);
        EXPECT_EQ(gRecorded.layerMask, mesh ? 4242 : 0);
    }
    // One call for the box size and two for the mesh, so no setter called its hook twice.
    EXPECT_EQ(gRecorded.calls, 3);
}

// ---------------------------------------------------------------------------
// Audio

TEST_F(AnimationPhysicsBindingsTest, PlayDelayIsRescaledToTheOutputRate)
{
    // The reference is kept because the loop below installs and removes the rate hook from case to
    // case.
    AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    hooks.play = [](Object&, UInt64 delay)
    {
        gRecorded.calls++;
        gRecorded.delay = delay;
    };
    AudioSource& source = NewComponent<AudioSource>("AudioSource");
    MonoObject* wrapper = ScriptingWrapperFor(&source);
    // At 22050 a delay of 44100 is halved to 22050, and 3 becomes 1.5, cut to 1. A delay of 0
    // stays 0, and without a rate hook 44100 passes unscaled.
    const struct
    {
        int outputRate; // 0: no rate known
        UInt64 delay;
        UInt64 played;
    } cases[] = {
        {22050, 44100, 22050}, {48000, 44100, 48000}, {22050, 3, 1}, {22050, 0, 0}, {0, 44100, 44100},
    };
    for (const auto& c : cases)
    {
        gOutputRate = c.outputRate;
        if (c.outputRate != 0)
            hooks.getOutputSampleRate = [] { return gOutputRate; };
        else
            hooks.getOutputSampleRate = nullptr;
        UInt64 delay = c.delay;
        void* arguments[] = {&delay};
        // A value no case expects, so even an expected 0 shows that the hook ran and wrote it.
        gRecorded.delay = 99;
        ASSERT_EQ(Invoke("AudioSource", "Play(ulong)", wrapper, arguments), "");
        EXPECT_EQ(gRecorded.delay, c.played) << c.outputRate << " " << c.delay;
    }
    // The overload without a parameter must reach the same hook with a delay of 0.
    gRecorded.delay = 99;
    ASSERT_EQ(Invoke("AudioSource", "Play()", wrapper, nullptr), "");
    EXPECT_EQ(gRecorded.delay, 0u);
}

TEST_F(AnimationPhysicsBindingsTest, AudioCallsOnADestroyedSourceRaiseExceptAOneShotWithoutClip)
{
    // Both hooks only count, which is enough to see whether a call got past the binding.
    AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    hooks.stop = [](Object&) { gRecorded.calls++; };
    hooks.playOneShot = [](Object&, Object&, float) { gRecorded.calls++; };
    AudioSource& source = NewComponent<AudioSource>("AudioSource");
    MonoObject* wrapper = ScriptingWrapperFor(&source);
    // A call on the live source comes first, to show that the hook is reached at all; otherwise
    // the unchanged count at the end would prove nothing.
    EXPECT_EQ(Invoke("AudioSource", "Stop()", wrapper, nullptr), "");
    EXPECT_EQ(gRecorded.calls, 1);
    DestroyOwner(source);

    // The missing clip ends the call before the dead source is resolved, so no exception is
    // expected here, unlike for the two calls that follow.
    void* noClip[] = {nullptr};
    EXPECT_EQ(Invoke("AudioSource", "PlayOneShot(ZorvaEngine.AudioClip)", wrapper, noClip), "");
    EXPECT_EQ(Invoke("AudioSource", "Stop()", wrapper, nullptr), "System.NullReferenceException: ");
    float volume = 0.5f;
    void* volumeArguments[] = {&volume};
    EXPECT_EQ(Invoke("AudioSource", "set_volume(single)", wrapper, volumeArguments),
              "System.NullReferenceException: ");
    // Still the single call made before the source was destroyed.
    EXPECT_EQ(gRecorded.calls, 1);
}

// ---------------------------------------------------------------------------
// Animation

TEST_F(AnimationPhysicsBindingsTest, AnimationWithoutStatesLogsPlayAndRaisesOnIndexes)
{
    // No animation hook is installed, so the component behaves as one that has no states.
    Behaviour& animation = NewComponent<Behaviour>("Animation");
    MonoObject* wrapper = ScriptingWrapperFor(&animation);
    LogCapture log;
    MonoString* name = NewMonoStringOrEmpty("Walk");
    void* playArguments[] = {name};
    MonoObject* result = nullptr;
    // Nothing played: false, with the line of the cross-fade path, or of the queue path for mode 1.
    ASSERT_EQ(Invoke("Animation", "Play(string)", wrapper, playArguments, &result), "");
    EXPECT_FALSE(UnboxBool(result));
    int queueMode = 1;
    void* queueArguments[] = {name, &queueMode};
    ASSERT_EQ(Invoke("Animation", "Play(string,ZorvaEngine.PlayMode)", wrapper, queueArguments, &result), "");
    EXPECT_FALSE(UnboxBool(result));
    // An ASSERT, because the loop below indexes both messages.
    ASSERT_EQ(log.Count(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        const CapturedMessage& message = log.Messages()[i];
        EXPECT_EQ(message.message,
                  "The animation state Walk could not be played because it couldn't be found!\n"
                  "Please attach an animation clip with the name 'Walk' or call this function only "
                  "for existing animations.");
        EXPECT_EQ(message.file, "Runtime/Animation/Animation");
        // The text is the same for both calls, so the reported line number is what tells the two
        // paths apart.
        EXPECT_EQ(message.line, i == 0 ? 426 : 435);
        // The message must carry the component's ID, which ties it to the object that failed to
        // play.
        EXPECT_EQ(message.instanceID, animation.GetInstanceID());
    }

    // The two messages are dropped, so the count of 0 below speaks only for IsPlaying and the name
    // lookup, which must fail silently.
    log.Clear();
    void* isPlayingArguments[] = {name};
    EXPECT_EQ(Invoke("Animation", "IsPlaying(string)", wrapper, isPlayingArguments, &result), "");
    EXPECT_FALSE(UnboxBool(result));
    // An unknown name gives null here, whereas an index out of range raises further down.
    EXPECT_EQ(Invoke("Animation", "get_Item(string)", wrapper, playArguments, &result), "");
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(log.Count(), 0u);

    // With no states even index 0 is out of range; -1 checks the lower bound.
    for (int index : {-1, 0})
    {
        void* arguments[] = {&index};
        EXPECT_EQ(Invoke("Animation", "GetStateAtIndex(int)", wrapper, arguments),
                  "ZorvaEngine.ZorvaException: Animation State out of bounds!")
            << index;
    }

    // A state object that holds no state.
    GetAnimationScriptingHooks().setStateSpeed = [](AnimationState&, float) { gRecorded.calls++; };
    // Mono allocates the object zeroed and runs no constructor, so its native state pointer is
    // null.
    MonoObject* emptyState = mono_object_new(
        mono_domain_get(), mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "AnimationState"));
    float speed = 2.0f;
    void* speedArguments[] = {&speed};
    EXPECT_EQ(Invoke("AnimationState", "set_speed(single)", emptyState, speedArguments),
              "System.NullReferenceException: ");
    // The hook is installed, so a count of 0 shows that the null state was caught before it.
    EXPECT_EQ(gRecorded.calls, 0);
}

TEST_F(AnimationPhysicsBindingsTest, AnimationPlayModesAndTrackedStates)
{
    // Indexing the map creates the state in place; its own name is separate from the key and must
    // be set as well.
    gStates["Walk"].SetName("Walk");
    gStates["Run"].SetName("Run");
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    hooks.getState = [](Behaviour&, const std::string& name) -> AnimationState*
    {
        auto found = gStates.find(name);
        // An unknown name gives null, and a known one gives the address of the state inside the
        // map.
        return found != gStates.end() ? &found->second : nullptr;
    };
    hooks.getStateCount = [](Behaviour&) { return static_cast<int>(gStates.size()); };
    // The step through the map has no bounds check, so this hook depends on the binding comparing
    // the index with the state count first.
    hooks.getStateAtIndex = [](Behaviour&, int index) { return &std::next(gStates.begin(), index)->second; };
    // Gives the address of the state's handle, so the binding can store its wrapper's handle in
    // the state itself.
    hooks.getStateScriptingHandle = [](AnimationState& state) { return &state.GetWrapperHandle(); };
    hooks.playQueued = [](Behaviour&, AnimationState& state, float fadeLength, bool crossFade, int queueMode)
    {
        // The record is cleared inside the hook, so calls does not count here: it is 1 when the
        // queue hook ran last and 2 when the cross-fade hook did.
        gRecorded = Recorded();
        gRecorded.calls = 1;
        gRecorded.state = &state;
        gRecorded.fadeLength = fadeLength;
        gRecorded.crossFade = crossFade;
        gRecorded.mode = queueMode;
    };
    hooks.crossFade = [](Behaviour&, AnimationState& state, float fadeLength, int playMode)
    {
        gRecorded = Recorded();
        gRecorded.calls = 2;
        gRecorded.state = &state;
        gRecorded.fadeLength = fadeLength;
        gRecorded.mode = playMode;
    };
    Behaviour& animation = NewComponent<Behaviour>("Animation");
    MonoObject* wrapper = ScriptingWrapperFor(&animation);
    MonoString* walk = NewMonoStringOrEmpty("Walk");
    MonoString* run = NewMonoStringOrEmpty("Run");

    // Modes 0 and 4 go to the cross-fade hook with the mode unchanged. Mode 1 goes to the queue
    // hook instead, and the queue mode passed there is 0.
    const struct
    {
        MonoString* name;
        int mode;
        int call; // 1 queued, 2 cross-fade
        int passedMode;
    } plays[] = {
        {walk, 0, 2, 0},
        {run, 4, 2, 4},
        {walk, 1, 1, 0},
    };
    for (const auto& c : plays)
    {
        int mode = c.mode;
        void* arguments[] = {c.name, &mode};
        MonoObject* result = nullptr;
        ASSERT_EQ(Invoke("Animation", "Play(string,ZorvaEngine.PlayMode)", wrapper, arguments, &result), "");
        EXPECT_TRUE(UnboxBool(result));
        EXPECT_EQ(gRecorded.calls, c.call) << c.mode;
        // Comparing addresses shows that the very state in the map arrived, not a copy of it.
        EXPECT_EQ(gRecorded.state, &gStates[MonoStringToStdString(c.name)]) << c.mode;
        // Play has no fade of its own, so both hooks must receive a length of 0, not the initial
        // -1.
        EXPECT_EQ(gRecorded.fadeLength, 0.0f) << c.mode;
        EXPECT_FALSE(gRecorded.crossFade) << c.mode;
        EXPECT_EQ(gRecorded.mode, c.passedMode) << c.mode;
    }
    float fade = 0.3f;
    void* crossFadeArguments[] = {run, &fade};
    // With the play mode left out, the cross-fade hook must receive 0.
    ASSERT_EQ(Invoke("Animation", "CrossFade(string,single)", wrapper, crossFadeArguments), "");
    EXPECT_EQ(gRecorded.calls, 2);
    EXPECT_EQ(gRecorded.fadeLength, 0.3f);
    EXPECT_EQ(gRecorded.mode, 0);

    // One managed object per state while it lives; the index and name lookups agree.
    void* walkArguments[] = {walk};
    // Both are locals of this test, so the two lookups can be compared for object identity.
    MonoObject* first = nullptr;
    MonoObject* second = nullptr;
    ASSERT_EQ(Invoke("Animation", "get_Item(string)", wrapper, walkArguments, &first), "");
    ASSERT_NE(first, nullptr);
    int walkIndex = 1; // "Run" sorts first
    void* indexArguments[] = {&walkIndex};
    ASSERT_EQ(Invoke("Animation", "GetStateAtIndex(int)", wrapper, indexArguments, &second), "");
    // The same managed object must come back from both lookups, not two wrappers around one state.
    EXPECT_EQ(first, second);
    // The wrapper's first field, straight after the object header, holds the native state pointer.
    EXPECT_EQ(*reinterpret_cast<AnimationState**>(reinterpret_cast<char*>(first) + sizeof(MonoObject)),
              &gStates["Walk"]);
    // The map holds two states, so 2 is the first index past the end.
    int past = 2;
    void* pastArguments[] = {&past};
    EXPECT_EQ(Invoke("Animation", "GetStateAtIndex(int)", wrapper, pastArguments),
              "ZorvaEngine.ZorvaException: Animation State out of bounds!");

    // A state's mixing transform must be alive.
    MonoBoolean recursive = 1;
    // The null transform must raise although the state itself is valid.
    void* mixArguments[] = {nullptr, &recursive};
    EXPECT_EQ(Invoke("AnimationState", "AddMixingTransform(ZorvaEngine.Transform,bool)", first, mixArguments),
              "System.NullReferenceException: ");

    // A destroyed state leaves its wrapper without a record: scripts get the null-reference error.
    UInt32 handle = gStates["Walk"].GetWrapperHandle();
    // A handle other than 0 shows that the state knows its wrapper, which it needs in order to
    // clear the wrapper's pointer when it is destroyed.
    ASSERT_NE(handle, 0u);
    // Erasing runs the state's destructor; the managed object in first stays and is read right
    // after.
    gStates.erase("Walk");
    EXPECT_EQ(*reinterpret_cast<AnimationState**>(reinterpret_cast<char*>(first) + sizeof(MonoObject)), nullptr);
    float speed = 2.0f;
    void* speedArguments[] = {&speed};
    EXPECT_EQ(Invoke("AnimationState", "set_speed(single)", first, speedArguments), "System.NullReferenceException: ");
}

TEST_F(AnimationPhysicsBindingsTest, ACurveWithoutItsRecordRaisesInsteadOfCrashing)
{
    MonoClass* curveClass = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "AnimationCurve");
    // Allocation alone runs no constructor, so the managed one is invoked explicitly to create the
    // native curve.
    MonoObject* curve = mono_object_new(mono_domain_get(), curveClass);
    ASSERT_EQ(Invoke("AnimationCurve", ".ctor()", curve, nullptr), "");
    ASSERT_NE(*reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(curve) + sizeof(MonoObject)),
              nullptr);
    // Frees the native curve and must also null the pointer in the object, or the calls below
    // would use freed memory.
    ASSERT_EQ(Invoke("AnimationCurve", "Cleanup()", curve, nullptr), "");
    EXPECT_EQ(*reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(curve) + sizeof(MonoObject)),
              nullptr);
    float time = 0.5f;
    void* timeArguments[] = {&time};
    // These calls take no arguments and can share a loop; Evaluate needs a time and is checked on
    // its own.
    for (const char* call : {"get_length()", "GetKeys()", "get_postWrapMode()"})
        EXPECT_EQ(Invoke("AnimationCurve", call, curve, nullptr), "System.NullReferenceException: ") << call;
    EXPECT_EQ(Invoke("AnimationCurve", "Evaluate(single)", curve, timeArguments),
              "System.NullReferenceException: ");
    // A second clean-up (a finaliser after an explicit one) finds nothing to free.
    EXPECT_EQ(Invoke("AnimationCurve", "Cleanup()", curve, nullptr), "");
}

// ---------------------------------------------------------------------------
// Resources

TEST_F(AnimationPhysicsBindingsTest, ResourcesLoadFindsByPathInAnyCaseAndByComponent)
{
    // A real manager is created and registered, because the binding gets it through the engine's
    // manager lookup.
    ResourceManager* manager = static_cast<ResourceManager*>(
        CreateObjectFromClassID(ClassID_ResourceManager, 0, nullptr, kCreateObjectDefault));
    // The list is inherited from the base fixture, unlike m_GameObjects, which takes game objects.
    m_Objects.push_back(manager->GetInstanceID());
    SetGameManager(kResourceManager, manager);
    TextAsset* text =
        static_cast<TextAsset*>(CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault));
    m_Objects.push_back(text->GetInstanceID());
    BoxCollider& box = NewComponent<BoxCollider>("BoxCollider");
    // The keys are in lower case because the binding lower-cases the requested path before it
    // searches.
    manager->m_Container.insert({"texts/intro", PPtr<Object>(text)});
    manager->m_Container.insert({"prefabs/crate", PPtr<Object>(box.GetGameObject())});
    // A second object under the same path, so the search has to go past the game object when a
    // TextAsset is wanted.
    manager->m_Container.insert({"prefabs/crate", PPtr<Object>(text)});

    // The binding takes the requested type as a System.Type object, so each class is wrapped in
    // its reflection type.
    auto typeOf = [](const char* name)
    { return ReflectionTypeForClass(mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", name)); };
    // "TEXTS/INTRO" as Object matches through the base class, and the same text as Collider finds
    // nothing, having no components. The crate as Collider finds its BoxCollider, again through
    // the base class, and as AudioSource neither entry fits.
    const struct
    {
        const char* path;
        const char* type;
        Object* expected;
    } cases[] = {
        {"texts/intro", "TextAsset", text},        {"Texts/Intro", "TextAsset", text},
        {"TEXTS/INTRO", "Object", text},           {"Texts/Intro", "Collider", nullptr},
        {"Prefabs/Crate", "BoxCollider", &box},    {"Prefabs/Crate", "Collider", &box},
        {"Prefabs/Crate", "TextAsset", text},      {"Prefabs/Crate", "GameObject", box.GetGameObject()},
        {"Prefabs/Crate", "AudioSource", nullptr}, {"missing", "Object", nullptr},
    };
    for (const auto& c : cases)
    {
        void* arguments[] = {NewMonoStringOrEmpty(c.path), typeOf(c.type)};
        MonoObject* result = nullptr;
        ASSERT_EQ(Invoke("Resources", "Load(string,System.Type)", nullptr, arguments, &result), "") << c.path;
        // Comparing wrappers checks the identity of the object found; a case that expects nothing
        // compares with the wrapper for null.
        EXPECT_EQ(result, ScriptingWrapperFor(c.expected)) << c.path << " as " << c.type;
    }

    // The path exists, so the missing type alone causes the exception.
    void* noType[] = {NewMonoStringOrEmpty("texts/intro"), nullptr};
    EXPECT_EQ(Invoke("Resources", "Load(string,System.Type)", nullptr, noType),
              "System.NullReferenceException: ");
}

// ---------------------------------------------------------------------------
// Collisions and hit texture coordinates

namespace
{
template <class T> T FieldValue(MonoObject* object, const char* name)
{
    // Mono copies the field's raw bytes into this variable, so T must have the size and layout of
    // the managed field.
    T value{};
    mono_field_get_value(object, mono_class_get_field_from_name(mono_object_get_class(object), name), &value);
    return value;
}
} // namespace

TEST_F(AnimationPhysicsBindingsTest, CollisionSeenFromEachBody)
{
    // The two colliders are of different classes and sit on separate game objects, so a swapped
    // pair would show up.
    BoxCollider& firstCollider = NewComponent<BoxCollider>("BoxCollider");
    CapsuleCollider& secondCollider = NewComponent<CapsuleCollider>("CapsuleCollider");
    Rigidbody& secondBody = NewComponent<Rigidbody>("Rigidbody");
    CollisionRecord record;
    // The first body has no rigid body on purpose: the second one must then see null.
    record.firstRigidbody = nullptr;
    record.secondRigidbody = &secondBody;
    record.firstCollider = &firstCollider;
    record.secondCollider = &secondCollider;
    record.relativeVelocity = Vector3f(1, 2, 3);
    // The second contact lacks its second collider, to check that null survives in either role.
    record.contacts = {
        {&firstCollider, &secondCollider, Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
        {&firstCollider, nullptr, Vector3f(5, 5, 5), Vector3f(1, 0, 0)},
    };
    MonoObject* first = ScriptingWrapperFor(&firstCollider);
    MonoObject* second = ScriptingWrapperFor(&secondCollider);
    // The first body sees the velocity (1, 2, 3) negated, the second body's parts and the normals
    // as recorded. The second body sees the velocity as recorded, the first body's parts, swapped
    // colliders and normals times -1.
    const struct
    {
        bool secondBodyReceives;
        Vector3f velocity;
        MonoObject* rigidbody;
        MonoObject* collider;
        float normalSign;
        MonoObject* thisColliders[2];
        MonoObject* otherColliders[2];
    } cases[] = {
        {false,
         Vector3f(-1, -2, -3),
         ScriptingWrapperFor(&secondBody),
         second,
         1.0f,
         {first, first},
         {second, nullptr}},
        {true, Vector3f(1, 2, 3), nullptr, first, -1.0f, {second, nullptr}, {first, first}},
    };
    for (const auto& c : cases)
    {
        // Only this flag changes between the cases; the record is otherwise reused as it stands.
        record.secondBodyReceives = c.secondBodyReceives;
        MonoObject* collision = CollisionToManaged(record);
        ASSERT_NE(collision, nullptr);
        EXPECT_EQ(FieldValue<Vector3f>(collision, "m_RelativeVelocity"), c.velocity) << c.secondBodyReceives;
        EXPECT_EQ(FieldValue<MonoObject*>(collision, "m_Rigidbody"), c.rigidbody) << c.secondBodyReceives;
        EXPECT_EQ(FieldValue<MonoObject*>(collision, "m_Collider"), c.collider) << c.secondBodyReceives;
        MonoArray* contacts = FieldValue<MonoArray*>(collision, "m_Contacts");
        // The length must be right before the loop reads elements by address.
        ASSERT_EQ(GetMonoArrayLengthOrZero(contacts), 2);
        for (int i = 0; i < 2; ++i)
        {
            // The contacts are structs stored inline in the array, so each is reached by its size
            // and index: element 1 starts one ScriptingContactPoint after element 0.
            const auto& contact = *reinterpret_cast<const ScriptingContactPoint*>(
                mono_array_addr_with_size(contacts, sizeof(ScriptingContactPoint), i));
            EXPECT_EQ(contact.m_Point, record.contacts[i].point) << i;
            // For the second body the normal (0, 0, 1) must arrive as (0, 0, -1).
            EXPECT_EQ(contact.m_Normal, record.contacts[i].normal * c.normalSign) << i;
            EXPECT_EQ(contact.m_ThisCollider, c.thisColliders[i]) << c.secondBodyReceives << " " << i;
            EXPECT_EQ(contact.m_OtherCollider, c.otherColliders[i]) << c.secondBodyReceives << " " << i;
        }
    }
    // Without contacts the script must still get an array. The separate null test is there because
    // a length of 0 alone would not prove that.
    record.contacts.clear();
    MonoObject* noContacts = CollisionToManaged(record);
    EXPECT_EQ(GetMonoArrayLengthOrZero(FieldValue<MonoArray*>(noContacts, "m_Contacts")), 0);
    EXPECT_NE(FieldValue<MonoArray*>(noContacts, "m_Contacts"), nullptr);
}

TEST_F(AnimationPhysicsBindingsTest, HitTextureCoordinateAsksThePhysicsWithChannelZero)
{
    BoxCollider& box = NewComponent<BoxCollider>("BoxCollider");
    RaycastHit hit{};
    hit.m_Point = Vector3f(1, 2, 3);
    hit.m_UV = Vector2f(0.25f, 0.5f);
    hit.m_FaceID = 7;
    // The field holds the managed wrapper here, as a script sees it after a cast; the binding must
    // turn it back into the native collider.
    hit.m_Collider = ScriptingWrapperFor(&box);
    MonoObject* result = nullptr;
    // For an instance method of a struct, Mono expects a pointer to the raw value as the object,
    // hence the cast of the local's address.
    ASSERT_EQ(
        Invoke("RaycastHit", "get_textureCoord()", reinterpret_cast<MonoObject*>(&hit), nullptr, &result),
        "");
    // With no hook installed the answer is zero, although the hit has a face and coordinates.
    EXPECT_EQ(*static_cast<Vector2f*>(mono_object_unbox(result)), Vector2f(0, 0));

    GetPhysicsScriptingHooks().calculateRaycastTexCoord =
        [](Zorva::Component* collider, const Vector2f& barycentric, const Vector3f& point, int faceID, int channel)
    {
        gRecorded.calls++;
        gRecorded.collider = collider;
        gRecorded.origin = point;
        gRecorded.layerMask = faceID;
        gRecorded.mode = channel;
        // The two parts are swapped on purpose: (0.25, 0.5) must come back as (0.5, 0.25), which
        // shows that the input arrived and the hook's answer was returned.
        return Vector2f(barycentric.y, barycentric.x);
    };
    ASSERT_EQ(
        Invoke("RaycastHit", "get_textureCoord()", reinterpret_cast<MonoObject*>(&hit), nullptr, &result),
        "");
    EXPECT_EQ(*static_cast<Vector2f*>(mono_object_unbox(result)), Vector2f(0.5f, 0.25f));
    EXPECT_EQ(gRecorded.collider, &box);
    EXPECT_EQ(gRecorded.origin, Vector3f(1, 2, 3));
    EXPECT_EQ(gRecorded.layerMask, 7);
    // The property names no channel, so the binding itself must supply 0, not the initial -1.
    EXPECT_EQ(gRecorded.mode, 0);
}

// ---------------------------------------------------------------------------
// AssetBundleCreateRequest

TEST_F(AnimationPhysicsBindingsTest, BundleRequestAnswersItsBundleOnceLoadedWhileItLives)
{
    MonoClass* requestClass =
        mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "AssetBundleCreateRequest");
    // An ASSERT, because the next step allocates an object of this class.
    ASSERT_NE(requestClass, nullptr);
    MonoObject* managed = mono_object_new(mono_domain_get(), requestClass);
    auto* request = new AssetBundleCreateRequest;
    ManagedFirstField<AsyncOperation*>(managed) = request; // the handle holds the one reference
    // The handle keeps the managed object from being collected while only native code refers to
    // it; false means that it is not pinned.
    uint32_t handle = mono_gchandle_new(managed, false);

    MonoObject* result = nullptr;
    // A request still loading must answer null without raising.
    ASSERT_EQ(Invoke("AssetBundleCreateRequest", "get_assetBundle()", managed, nullptr, &result), "");
    EXPECT_EQ(result, nullptr) << "nothing before the load ends";
    EXPECT_FALSE(request->IsDone());

    Object* bundle = CreateObjectFromClassID(ClassID_AssetBundle, 0, nullptr, kCreateObjectDefault);
    // Completing the request by hand stands in for the load, so no bundle file is needed.
    request->Complete(static_cast<AssetBundle*>(bundle));
    EXPECT_TRUE(request->IsDone());
    ASSERT_EQ(Invoke("AssetBundleCreateRequest", "get_assetBundle()", managed, nullptr, &result), "");
    EXPECT_EQ(result, ScriptingWrapperFor(bundle));

    // The request outlives its bundle and must answer null, not a wrapper for the destroyed
    // object.
    DestroyObject(bundle);
    ASSERT_EQ(Invoke("AssetBundleCreateRequest", "get_assetBundle()", managed, nullptr, &result), "");
    EXPECT_EQ(result, nullptr) << "a destroyed bundle";
    // After this the collector is free to take the managed request.
    mono_gchandle_free(handle);
}
