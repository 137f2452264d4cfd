/*
 * Tests the link between native engine objects and their managed wrappers, and the conversions
 * used when values cross between the two sides. A bound wrapper holds the object's instance ID and
 * a cached pointer, while the native object keeps a GC handle; the tests follow these through
 * creation, a second bind, destruction and lookup by ID alone. Equality and null tests are run
 * through managed probe classes, so that the script's view is checked along with the native one.
 * The remaining tests cover exceptions raised from native code, value types, strings, arrays,
 * class IDs and boxed booleans.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Tests/Support/LogCapture.h"

class ManagedWrapperTest : public ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        CreateManager();
        m_Probe = ScriptClass("EqualityProbe", "ZorvaTests");
    }

    // The cast is unchecked, so the class ID must name T or a class derived from it.
    template <class T> T& Create(int classID)
    {
        Object* object = CreateObjectFromClassID(classID, 0, nullptr, kCreateObjectDefault);
        // The ID is noted and not the pointer, because a test may destroy the object itself and
        // leave the pointer dangling.
        m_Objects.push_back(object->GetInstanceID());
        return *static_cast<T*>(object);
    }
    // The count says how many of the two arguments are passed; with 1 the second is ignored.
    bool ProbeBool(const char* method, MonoObject* a, MonoObject* b = nullptr, int count = 1)
    {
        void* arguments[] = {a, b};
        return *static_cast<MonoBoolean*>(mono_object_unbox(CallStatic(m_Probe, method, arguments, count))) !=
               0;
    }

    MonoClass* m_Probe = nullptr;
};

TEST_F(ManagedWrapperTest, WrapperIsMadeOnceFromTheClassTableAndBound)
{
    TextAsset& asset = Create<TextAsset>(ClassID_TextAsset);
    MonoObject* wrapper = ScriptingWrapperFor(&asset);
    ASSERT_NE(wrapper, nullptr);
    // A second request, by object or by ID, gives the same managed object, so references to it
    // stay identical in scripts.
    EXPECT_EQ(ScriptingWrapperFor(&asset), wrapper);
    EXPECT_EQ(ScriptingWrapperForInstanceID(asset.GetInstanceID()), wrapper);
    EXPECT_STREQ(mono_class_get_name(mono_object_get_class(wrapper)), "TextAsset");
    EXPECT_EQ(GetManagedInstanceID(wrapper), asset.GetInstanceID());
    EXPECT_EQ(GetManagedCachedPointer(wrapper), &asset);
    EXPECT_NE(asset.GetGCHandle(), 0u);
    EXPECT_EQ(ManagedWrapperToObject<TextAsset>(wrapper), &asset);

    EXPECT_EQ(ScriptingWrapperFor(nullptr), nullptr);
    EXPECT_EQ(ScriptingWrapperForInstanceID(0), nullptr);
    // A script behaviour gets its wrapper only as its script instance.
    EXPECT_EQ(ScriptingWrapperFor(&Create<Object>(ClassID_MonoBehaviour)), nullptr);
}

TEST_F(ManagedWrapperTest, AnObjectBoundAlreadyKeepsItsWrapper)
{
    TextAsset& asset = Create<TextAsset>(ClassID_TextAsset);
    MonoObject* first = ScriptingWrapperFor(&asset);
    MonoObject* second = NewManagedWrapperForClassID(ClassID_TextAsset);
    // The first binding wins: the bind returns the existing wrapper and leaves the second one
    // untouched, with a null pointer and ID 0. Callers therefore have to go on with the returned
    // wrapper, not the one they passed in.
    EXPECT_EQ(BindManagedInstance(second, &asset), first);
    EXPECT_EQ(GetManagedCachedPointer(second), nullptr);
    EXPECT_EQ(GetManagedInstanceID(second), 0);
}

// A destroyed object's wrapper equals null, is false, keeps its instance ID and raises on use.
TEST_F(ManagedWrapperTest, WrapperOfADestroyedObjectEqualsNull)
{
    TextAsset& asset = Create<TextAsset>(ClassID_TextAsset);
    asset.SetScriptText("hello", false);
    // Read before the destruction, after which the reference to the asset may no longer be used.
    const SInt32 instanceID = asset.GetInstanceID();
    MonoObject* wrapper = ScriptingWrapperFor(&asset);
    void* arguments[] = {wrapper};
    EXPECT_FALSE(ProbeBool("EqualsNull", wrapper));
    EXPECT_TRUE(ProbeBool("Alive", wrapper));
    EXPECT_EQ(CallStaticString(m_Probe, "ReadText", arguments, 1), "hello");

    DestroyObject(&asset);
    // Destroying the object clears the pointer in its wrapper, while the managed object itself
    // lives on as long as a script refers to it.
    EXPECT_EQ(GetManagedCachedPointer(wrapper), nullptr);
    EXPECT_TRUE(ProbeBool("EqualsNull", wrapper));
    EXPECT_FALSE(ProbeBool("Alive", wrapper));
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(CallStatic(m_Probe, "InstanceID", arguments, 1))),
              instanceID);
    // The probe catches the exception and returns it as text, so the call itself still succeeds.
    EXPECT_EQ(CallStaticString(m_Probe, "ReadText", arguments, 1), "NullReferenceException()");
}

TEST_F(ManagedWrapperTest, EqualityIsDecidedByTheEngine)
{
    TextAsset& first = Create<TextAsset>(ClassID_TextAsset);
    TextAsset& second = Create<TextAsset>(ClassID_TextAsset);
    MonoObject* a = ScriptingWrapperFor(&first);
    MonoObject* b = ScriptingWrapperFor(&second);
    MonoClass* objectClass = GetMonoManager().GetCommonClasses().engineObject;
    // Made without running a constructor: the fields are zero, so there is neither a cached
    // pointer nor an instance ID. Such a wrapper counts as null, which is why two different ones
    // are equal to each other and to null, but not to a bound wrapper.
    MonoObject* unboundA = mono_object_new(mono_domain_get(), objectClass);
    MonoObject* unboundB = mono_object_new(mono_domain_get(), objectClass);
    MonoObject* notAnEngineObject = reinterpret_cast<MonoObject*>(mono_string_new(mono_domain_get(), "x"));
    const struct
    {
        MonoObject* left;
        MonoObject* right;
        bool equal;
    } cases[] = {
        {a, a, true},        {a, b, false},        {unboundA, unboundB, true}, {unboundA, nullptr, true},
        {a, nullptr, false}, {a, unboundA, false},
    };
    for (const auto& c : cases)
    {
        // The managed comparison and the native function must give the same answer for each pair.
        EXPECT_EQ(ProbeBool("Same", c.left, c.right, 2), c.equal);
        EXPECT_EQ(CompareBaseObjects(c.left, c.right), c.equal);
    }
    EXPECT_FALSE(ProbeBool("EqualsObject", a, notAnEngineObject, 2)); // taken as null
    // The string again stands for null, and here the left side counts as null too, so the two are
    // equal.
    EXPECT_TRUE(ProbeBool("EqualsObject", unboundA, notAnEngineObject, 2));
}

// Without a cached pointer the instance ID is resolved, and the class checked.
TEST_F(ManagedWrapperTest, UnboundWrapperFindsItsObjectByInstanceID)
{
    TextAsset& asset = Create<TextAsset>(ClassID_TextAsset);
    Zorva::GameObject& gameObject = Create<Zorva::GameObject>(ClassID_GameObject);
    MonoObject* wrapper = NewManagedWrapperForClassID(ClassID_TextAsset);
    // Only the ID is set, so the cached pointer stays null and the lookup has to go through the
    // ID.
    EngineObjectFields(wrapper).m_InstanceID = asset.GetInstanceID();
    EXPECT_EQ(ManagedWrapperToObject<TextAsset>(wrapper), &asset);
    EngineObjectFields(wrapper).m_InstanceID = gameObject.GetInstanceID();
    // The ID belongs to a live game object, but that is no TextAsset: the typed lookup gives null
    // instead of a wrongly cast pointer. The untyped lookup below returns the same object.
    EXPECT_EQ(ManagedWrapperToObject<TextAsset>(wrapper), nullptr);
    EXPECT_EQ(ManagedWrapperToObject(wrapper), &gameObject);
    EXPECT_EQ(ManagedWrapperToObject(nullptr), nullptr);
}

// Each raiser leaves the native body through its destructors and reaches the script as its exception.
TEST_F(ManagedWrapperTest, RaisersReachTheScriptAfterTheNativeDestructorsRan)
{
    MonoClass* probe = ScriptClass("NativeProbe", "ZorvaTests");
    const struct
    {
        int kind;
        const char* expected;
    } cases[] = {
        {0, "ZorvaEngine.ZorvaException:Index out of bounds."},
        {1, "System.NullReferenceException:"},
        {2, "System.NullReferenceException:Index out of bounds."},
        {3, "System.IndexOutOfRangeException:Index out of bounds."},
        {4, "System.Security.SecurityException:Index out of bounds."},
        {5, "System.ArgumentException:Index out of bounds."},
        {6, "returned"},
    };
    for (const auto& c : cases)
    {
        // The counter is global and keeps growing, so the difference is checked: one guard
        // destroyed per call, also for kind 6, which returns without raising. An exception that
        // skipped the native destructors would leave the counter unchanged.
        const int before = gTestGuardDestructions;
        int kind = c.kind;
        void* arguments[] = {&kind, mono_string_new(mono_domain_get(), "Index out of bounds.")};
        EXPECT_EQ(CallStaticString(probe, "CatchRaise", arguments, 2), c.expected);
        EXPECT_EQ(gTestGuardDestructions, before + 1) << c.kind;
    }
}

TEST_F(ManagedWrapperTest, RaisedMessagesAreCutToTheExceptionBuffer)
{
    MonoClass* probe = ScriptClass("NativeProbe", "ZorvaTests");
    const std::string longText(6000, 'x');
    int kind = 0;
    void* arguments[] = {&kind, mono_string_new(mono_domain_get(), longText.c_str())};
    const std::string caught = CallStaticString(probe, "CatchRaise", arguments, 2);
    // Of the 6000 characters 5119 remain, which with a terminating zero fill 5120 bytes. The class
    // name in front is not part of that count.
    EXPECT_EQ(caught, "ZorvaEngine.ZorvaException:" + std::string(5119, 'x'));
}

// Value types cross by reference and come back through the result storage.
TEST_F(ManagedWrapperTest, ValueTypesCrossInTheNativeLayout)
{
    MonoClass* probe = ScriptClass("NativeProbe", "ZorvaTests");
    Vector3f value(1.0f, -2.0f, 3.5f);
    float factor = 2.0f;
    // Mono takes value-type arguments as pointers to the raw values, not as boxed objects.
    void* arguments[] = {&value, &factor};
    MonoObject* scaled = CallStatic(probe, "Scale", arguments, 2);
    ASSERT_NE(scaled, nullptr);
    // The unboxed bytes are read directly as a Vector3f, which works only while the managed struct
    // has the same fields in the same order. The products are exact in float, so no tolerance is
    // needed.
    EXPECT_EQ(*static_cast<Vector3f*>(mono_object_unbox(scaled)), Vector3f(2.0f, -4.0f, 7.0f));
    MonoObject* unitY = CallStatic(probe, "UnitY", nullptr, 0);
    EXPECT_EQ(*static_cast<Vector3f*>(mono_object_unbox(unitY)), Vector3f(0.0f, 1.0f, 0.0f));
}

TEST_F(ManagedWrapperTest, StringsConvertBothWays)
{
    const std::string ascii256(256, 'a');
    const std::string ascii257(257, 'b');
    const char* accented = "caf\xC3\xA9";
    // The accented letter takes two bytes in UTF-8 but one managed character, so this text has 305
    // bytes and 304 characters. A conversion that mixed up the two lengths would cut it or run
    // past its end.
    const std::string longAccented = std::string(300, 'c') + accented;
    for (const std::string& text : {ascii256, ascii257, std::string(accented), longAccented, std::string()})
    {
        MonoString* string = NewMonoStringFromStdString(text);
        EXPECT_EQ(MonoStringToStdString(string), text);
        // The view read without a heap allocation holds the same text.
        const MonoStringText view(string);
        EXPECT_EQ(view.View(), text);
    }
    // A null string reads as empty text in both conversions.
    EXPECT_EQ(MonoStringToStdString(nullptr), "");
    EXPECT_EQ(MonoStringText(nullptr).View(), "");
    // A second view of another length does not show what a first one held.
    const MonoStringText first(NewMonoStringFromStdString("SkinnedMeshRenderer"));
    const MonoStringText second(NewMonoStringFromStdString("Mesh"));
    // Both views are alive here, so making the second must not have overwritten the text of the
    // first.
    EXPECT_EQ(first.View(), "SkinnedMeshRenderer");
    EXPECT_EQ(second.View(), "Mesh");

    // None of these is well-formed UTF-8. The whole text is dropped, so the readable letters of
    // the first are not kept either, and the result is an empty string, not null.
    const char* invalid[] = {"caf\xE9", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF"};
    for (const char* text : invalid)
    {
        MonoString* string = NewMonoStringOrEmpty(text);
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(mono_string_length(string), 0) << text;
    }
    EXPECT_EQ(mono_string_length(NewMonoStringOrEmpty(nullptr)), 0);
    // The length is given in bytes: this is a single well-formed character of four.
    EXPECT_TRUE(IsValidManagedStringText("\xF0\x9F\x98\x80", 4));
}

TEST_F(ManagedWrapperTest, ArraysClassesAndBoxes)
{
    const int values[] = {4, 5, 6};
    MonoArray* array = NewManagedArrayFromData(values, 3, mono_get_int32_class());
    ASSERT_EQ(GetMonoArrayLength(array), 3);
    EXPECT_EQ(mono_array_get(array, int, 2), 6);
    // Null data gives an empty array even though the count says 3, so nothing is read through the
    // pointer.
    EXPECT_EQ(GetMonoArrayLength(NewManagedArrayFromData(nullptr, 3, mono_get_int32_class())), 0);
    EXPECT_EQ(GetMonoArrayLengthOrZero(nullptr), 0);

    // Script classes have no class ID of their own: scriptable objects and script behaviours alike
    // map to MonoBehaviour's. A class outside the engine's hierarchy, such as string, gives -1.
    const struct
    {
        MonoClass* klass;
        int classID;
    } cases[] = {
        {GetMonoManager().GetCommonClasses().engineObject, ClassID_Object},
        {GetMonoManager().GetCommonClasses().scriptableObject, ClassID_MonoBehaviour},
        {ScriptClass("DataObject"), ClassID_MonoBehaviour},
        {ScriptClass("PlainStart"), ClassID_MonoBehaviour},
        {mono_get_string_class(), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetClassIDForManagedClass(c.klass), c.classID) << mono_class_get_name(c.klass);

    MonoClass* klass = ScriptClass("PlainStart");
    EXPECT_EQ(ClassFromReflectionType(ReflectionTypeForClass(klass)), klass);
    EXPECT_EQ(ClassFromReflectionType(nullptr), nullptr);
    MonoBoolean yes = 1, no = 0;
    int one = 1;
    EXPECT_TRUE(IsBoxedTrue(mono_value_box(mono_domain_get(), mono_get_boolean_class(), &yes)));
    EXPECT_FALSE(IsBoxedTrue(mono_value_box(mono_domain_get(), mono_get_boolean_class(), &no)));
    // The boxed type has to be boolean: an integer 1 is not taken as true, although its value is
    // not zero.
    EXPECT_FALSE(IsBoxedTrue(mono_value_box(mono_domain_get(), mono_get_int32_class(), &one)));
}
