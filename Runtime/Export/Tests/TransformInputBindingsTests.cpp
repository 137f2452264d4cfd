// Transform and Input as scripts reach them: the managed probe does what a
// script would, the engine side is checked directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/DeviceOrientation.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"

namespace
{
// Drives one managed probe class against real transforms, the input manager, the touch table and
// device orientation, and compares its answers with the engine's own getters or with values worked
// out by hand. The probe mostly answers in text, so the helpers turn comma-separated numbers and
// engine math types into plain float lists that one comparison can take. The fixture looks the
// probe up before each test and carries the calls to it. The touch and orientation tests also
// start and stop state that lives outside the fixture, so the order of their calls matters.
std::vector<float> Floats(const std::string& text)
{
    std::vector<float> values;
    std::stringstream stream(text);
    std::string item;
    // An empty text gives no items, so the list stays empty and the size check in ExpectNear
    // reports it. strtof turns a piece that is not a number, such as an exception name, into 0
    // instead of failing.
    while (std::getline(stream, item, ','))
        values.push_back(std::strtof(item.c_str(), nullptr));
    return values;
}

// Several values separated by spaces read as one list.
std::string Flat(std::string text)
{
    // The text is a copy, so it can be changed in place: "1,0,0 1,0,1" becomes "1,0,0,1,0,1",
    // which Floats reads as six values. Two spaces in a row would leave an empty item between
    // them, read as 0.
    for (char& c : text)
        if (c == ' ')
            c = ',';
    return text;
}

std::vector<float> Floats(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// ExpectNear compares by index, so x, y, z, w has to be the order in which the probe prints a
// quaternion.
std::vector<float> Floats(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

std::vector<float> Floats(const Matrix4x4f& m)
{
    // Takes the 16 floats in memory order without transposing, so the probe's text has to list the
    // elements in that same order.
    return std::vector<float>(m.m_Data, m.m_Data + 16);
}

// A size mismatch ends only this helper, because ASSERT_EQ returns from the function it stands in;
// the calling test goes on. That early return also keeps the loop from reading past a shorter
// actual list. A tolerance of 0 demands equal values.
void ExpectNear(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance,
                const std::string& what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " [" << i << "]";
}
} // namespace

class TransformInputBindingTest : public ScriptedFrameTest
{
protected:
    void SetUp() override
    {
        ScriptedFrameTest::SetUp();
        m_Probe = ScriptClass("TransformInputProbe", "ZorvaTests");
    }

    Transform& NewTransform(const char* name)
    {
        // Relies on a new game object already having a Transform, since the query result is
        // dereferenced at once. The reference is good only until that object is destroyed.
        return *NewGameObject(name).QueryComponent<Transform>();
    }

    static MonoObject* Wrap(Object* object) { return ScriptingWrapperFor(object); }
    static MonoString* Text(const char* text) { return mono_string_new(mono_domain_get(), text); }
    // The probe reports objects by instance id, so the expected texts can tell apart objects that
    // share a name.
    static std::string Id(Object& object) { return std::to_string(object.GetInstanceID()); }

    // Mono takes object references as they are and value types by the address of a variable.
    // Callers therefore copy const table entries into locals, which have to live until the call
    // returns. The vector is taken by value so that data() gives a writable array.
    std::string Probe(const char* method, std::vector<void*> arguments = {})
    {
        return CallStaticString(m_Probe, method, arguments.data(), static_cast<int>(arguments.size()));
    }

    // Null until SetUp has run. gtest builds a new fixture object for each test, so the pointer is
    // looked up afresh every time.
    MonoClass* m_Probe = nullptr;
};

TEST_F(TransformInputBindingTest, GettersReadTheHierarchy)
{
    Transform& parent = NewTransform("parent");
    Transform& child = NewTransform("child");
    parent.SetPosition(Vector3f(1, 2, 3));
    parent.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.0f));
    // Together with the child's turn about x, the uneven scale shears the child in world space, a
    // case that one factor per axis cannot describe exactly.
    parent.SetLocalScale(Vector3f(2, 2, 3));
    child.SetParent(&parent, 0);
    // Set after parenting, so these values are relative to the parent whatever SetParent did to
    // the earlier ones.
    child.SetLocalPosition(Vector3f(1, 0, 0));
    child.SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.5f));

    const Vector3f point(1, 2, 3);
    const struct
    {
        const char* property;
        std::vector<float> expected;
    } cases[] = {
        {"position", Floats(child.GetPosition())},
        {"localPosition", Floats(child.GetLocalPosition())},
        {"rotation", Floats(child.GetRotation())},
        {"localRotation", Floats(child.GetLocalRotation())},
        {"localEulerAngles", Floats(child.GetLocalEulerAngles())},
        {"localScale", Floats(child.GetLocalScale())},
        {"lossyScale", Floats(child.GetWorldScaleLossy())},
        {"localToWorldMatrix", Floats(child.GetLocalToWorldMatrix())},
        {"worldToLocalMatrix", Floats(child.GetWorldToLocalMatrix())},
        {"TransformPoint", Floats(child.TransformPoint(point))},
        {"InverseTransformPoint", Floats(child.InverseTransformPoint(point))},
        {"TransformDirection", Floats(child.TransformDirection(point))},
        {"InverseTransformDirection", Floats(child.InverseTransformDirection(point))},
    };
    // Zero tolerance: the probe must report the very floats the engine computed, so its text has
    // to carry enough digits to read back exactly.
    for (const auto& c : cases)
        ExpectNear(c.expected, Floats(Probe("Read", {Wrap(&child), Text(c.property)})), 0.0f, c.property);
    // The world position is not just the stored local one.
    EXPECT_NE(Floats(child.GetPosition()), Floats(child.GetLocalPosition()));
}

// Writes go through the managed property and reads through the native getter. The parent is
// shifted and turned, so a world setter that stored its value as the local one would read back
// wrong.
TEST_F(TransformInputBindingTest, SettersWriteTheHierarchy)
{
    Transform& parent = NewTransform("parent");
    Transform& child = NewTransform("child");
    parent.SetPosition(Vector3f(5, 0, 0));
    parent.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.7f));
    child.SetParent(&parent, 0);

    // Sine and cosine of 45 degrees: (0, s, 0, s) is a quarter turn about y, and of unit length
    // because 0.5 + 0.5 = 1.
    const float s = std::sqrt(0.5f);
    const struct
    {
        const char* property;
        // w counts only in the two quaternion rows. The others pass 0, because the probe's Write
        // is given four floats whatever the property.
        float x, y, z, w;
        std::vector<float> (*read)(Transform&);
        std::vector<float> expected;
    } cases[] = {
        {"position", 1, 2, 3, 0, [](Transform& t) { return Floats(t.GetPosition()); }, {1, 2, 3}},
        {"localPosition", 4, 5, 6, 0, [](Transform& t) { return Floats(t.GetLocalPosition()); }, {4, 5, 6}},
        {"rotation", 0, s, 0, s, [](Transform& t) { return Floats(t.GetRotation()); }, {0, s, 0, s}},
        {"localRotation", s, 0, 0, s, [](Transform& t) { return Floats(t.GetLocalRotation()); }, {s, 0, 0, s}},
        {"localEulerAngles", 0, 90, 0, 0, [](Transform& t) { return Floats(t.GetLocalEulerAngles()); }, {0, 90, 0}},
        {"localScale", 2, 3, 4, 0, [](Transform& t) { return Floats(t.GetLocalScale()); }, {2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        float x = c.x, y = c.y, z = c.z, w = c.w;
        EXPECT_EQ(Probe("Write", {Wrap(&child), Text(c.property), &x, &y, &z, &w}), "done");
        // The world rows go through the parent's rotation and back, which costs some rounding,
        // hence the tolerance.
        ExpectNear(c.expected, c.read(child), 1e-5f, c.property);
    }
    // The localScale row left (2, 3, 4), three different factors, so writing the property must
    // also have moved the transform into the non-uniform class.
    EXPECT_EQ(child.GetScaleClass(), Transform::kNonUniformScaleTransform);
}

TEST_F(TransformInputBindingTest, DestroyedTransformRaisesTheEmptyNullReference)
{
    Transform& transform = NewTransform("doomed");
    // Taken while the transform still exists; after the destruction this managed object is all the
    // probe has to call on.
    MonoObject* wrapper = Wrap(&transform);
    DestroyObjectAndComponents(transform.GetGameObject(), true);
    // The type name and a colon with nothing after it: the exception carries no message. The
    // expected text repeats it five times, parted by spaces.
    const std::string raised = "NullReferenceException:";
    EXPECT_EQ(Probe("CallsOnDead", {wrapper}),
              raised + " " + raised + " " + raised + " " + raised + " " + raised);
}

TEST_F(TransformInputBindingTest, ParentingRootAndCycles)
{
    Transform& parent = NewTransform("parent");
    Transform& child = NewTransform("child");
    parent.SetPosition(Vector3f(3, 0, 0));
    // Under a parent at x = 3 the child needs a local x of -2 to stay at world x = 1, so keeping
    // the world position means rewriting the local one.
    child.SetPosition(Vector3f(1, 1, 1));
    const std::string p = Id(parent);
    EXPECT_EQ(Probe("Parenting", {Wrap(&child), Wrap(&parent)}),
              p + "/" + p + "/1/1 TTF NullReferenceException: null null/0");
    // Reparenting keeps the world position.
    ExpectNear({1, 1, 1}, Floats(child.GetPosition()), 1e-6f, "child position");
    // The parent must still be a root at the end; a link from it to its own child would have
    // closed a loop.
    EXPECT_EQ(parent.GetParent(), nullptr);
}

TEST_F(TransformInputBindingTest, GetChildBoundsFindAndEnumeration)
{
    Transform& root = NewTransform("root");
    Transform* children[3];
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
    {
        children[i] = &NewTransform(names[i]);
        children[i]->SetParent(&root, Transform::kWorldPositionStays);
    }
    Transform& grandchild = NewTransform("deep");
    grandchild.SetParent(children[1], Transform::kWorldPositionStays);

    // With three children the valid indices are 0 to 2, so -1 and 3 are the nearest misses on
    // either side, and both raise the same message.
    const struct
    {
        int index;
        std::string expected;
    } indices[] = {
        {0, Id(*children[0])},
        {2, Id(*children[2])},
        {-1, "ZorvaException:Transform child out of bounds"},
        {3, "ZorvaException:Transform child out of bounds"},
    };
    for (const auto& c : indices)
    {
        int index = c.index;
        EXPECT_EQ(Probe("GetChildAt", {Wrap(&root), &index}), c.expected) << c.index;
    }

    // A bare name is matched against direct children only, and each slash goes one level down:
    // "b/deep" is found while "deep" is not. A path whose first part is missing gives null as
    // well. The probe answers twice, and both answers must agree.
    const struct
    {
        const char* path;
        std::string expected;
    } paths[] = {{"b", Id(*children[1])}, {"b/deep", Id(grandchild)}, {"deep", "null"}, {"x/deep", "null"}};
    for (const auto& c : paths)
        EXPECT_EQ(Probe("Find", {Wrap(&root), Text(c.path)}), c.expected + "/" + c.expected) << c.path;

    // The detaching run changes root, so it comes last. Its step 0 yields a and removes it, b and
    // c move to indices 0 and 1, and step 1 therefore yields c.
    MonoBoolean keep = 0, detach = 1;
    EXPECT_EQ(Probe("Enumerate", {Wrap(&root), &keep}), Id(*children[0]) + "," + Id(*children[1]) + "," + Id(*children[2]));
    // The count is read at every step: removing the first child skips the second.
    EXPECT_EQ(Probe("Enumerate", {Wrap(&root), &detach}), Id(*children[0]) + "," + Id(*children[2]));
}

TEST_F(TransformInputBindingTest, DetachChildrenKeepsWorldPositions)
{
    Transform& root = NewTransform("root");
    root.SetPosition(Vector3f(10, 0, 0));
    root.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.3f));
    std::vector<Transform*> children;
    for (int i = 0; i < 3; ++i)
    {
        children.push_back(&NewTransform("child"));
        children.back()->SetParent(&root, 0);
        children.back()->SetLocalPosition(Vector3f(float(i), 1, 0));
    }
    // Recorded while the children are still attached. Child 0 has the local position (0, 1, 0) but
    // stands at (10, 1, 0) in the world, so a detach that merely kept local values would be off by
    // 10.
    std::vector<std::vector<float>> before;
    for (Transform* child : children)
        before.push_back(Floats(child->GetPosition()));

    EXPECT_EQ(Probe("Detach", {Wrap(&root)}), "0");
    for (size_t i = 0; i < children.size(); ++i)
    {
        EXPECT_EQ(children[i]->GetParent(), nullptr);
        ExpectNear(before[i], Floats(children[i]->GetPosition()), 1e-5f, "child " + std::to_string(i));
    }
}

TEST_F(TransformInputBindingTest, LookAtAndItsDegenerateTargets)
{
    Transform& transform = NewTransform("looker");
    transform.SetPosition(Vector3f(1, 1, 1));
    // Something other than the identity, so a LookAt that reset the rotation could not pass for
    // one that left it alone.
    transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.4f));
    const Quaternionf start = transform.GetRotation();

    // Its own position, or a target with no direction at all: the rotation stays.
    const float nan = std::nanf("");
    const float unchanged[][3] = {{1, 1, 1}, {nan, 1, 1}};
    for (const auto& target : unchanged)
    {
        float x = target[0], y = target[1], z = target[2];
        Probe("LookAt", {Wrap(&transform), &x, &y, &z});
        ExpectNear(Floats(start), Floats(transform.GetRotation()), 0.0f, "unchanged");
    }

    // The last row by hand: (4, 1, 5) minus the position (1, 1, 1) is (3, 0, 4), of length 5,
    // which gives the forward (0.6, 0, 0.8).
    const struct
    {
        float x, y, z;
        std::vector<float> forward;
    } cases[] = {
        {1, 5, 1, {0, 1, 0}},  // straight up, parallel to the up vector
        {1, -2, 1, {0, -1, 0}}, // straight down
        {4, 1, 5, {0.6f, 0, 0.8f}},
    };
    for (const auto& c : cases)
    {
        float tx = c.x, ty = c.y, tz = c.z;
        ExpectNear(c.forward, Floats(Probe("LookAt", {Wrap(&transform), &tx, &ty, &tz})), 1e-5f, "look at");
    }
}

TEST_F(TransformInputBindingTest, RotateTranslateAndRotateAround)
{
    Transform& a = NewTransform("a");
    Transform& b = NewTransform("b");
    std::string both = Probe("RotateBothSpaces", {Wrap(&a), Wrap(&b)});
    // One answer holds both results, parted by a space: the first list ends before it and the
    // second starts one character after it.
    std::string first = both.substr(0, both.find(' '));
    ExpectNear(Floats(first), Floats(both.substr(both.find(' ') + 1)), 1e-6f, "world against self");

    // The answer is a position and then a forward. A quarter turn about +y carries +x to -z and +z
    // to +x, hence 0, 0, -1 and 1, 0, 0.
    Transform& orbiting = NewTransform("orbiting");
    // (1, 0, 0) turned a quarter about +y around the origin, and the forward axis with it.
    ExpectNear({0, 0, -1, 1, 0, 0}, Floats(Flat(Probe("RotateAround", {Wrap(&orbiting)}))), 1e-5f, "rotate around");

    Transform& mover = NewTransform("mover");
    Transform& frame = NewTransform("frame");
    // 1.5707964 is a quarter turn in radians. About +y it points the mover's forward at +x; the
    // negative turn about +x points the frame's forward at +y.
    mover.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
    frame.SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), -1.5707964f));
    // Nine numbers, the position after each of three moves. The moves add up, so each triple keeps
    // what the one before it reached.
    std::string moves = Flat(Probe("Translate", {Wrap(&mover), Wrap(&frame)}));
    // Own forward is +x; then world +z; then the frame's forward, +y.
    ExpectNear({1, 0, 0, 1, 0, 1, 1, 1, 1}, Floats(moves), 1e-5f, "translate");
}

TEST_F(TransformInputBindingTest, KeysAndMouseButtonsReadTheInputManager)
{
    InputManager& input = *GetInputManager();
    input.SetKeyState('a', true); // held and pressed this frame
    input.SetKeyState(kFirstMouseButtonKeyCode + 1, true);
    input.SetKeyState(kFirstMouseButtonKeyCode + 2, true);
    // Ends the pressed-this-frame state but keeps keys held: 'a' and button 1 now count as held
    // only. Changes made below this line belong to the current frame, so moving a call across it
    // changes the expected letters.
    input.EndFrame();
    input.SetKeyState(kFirstMouseButtonKeyCode + 2, false); // released this frame
    input.SetKeyState('b', true);
    input.SetKeyState(kFirstMouseButtonKeyCode, true);
    input.SetMousePosition(Vector2f(12.5f, 40));

    // Two letters, held and then pressed this frame: 'a' went down before EndFrame and gives TF,
    // 'b' after it and gives TT. 529 is the last code accepted; 530 and negative codes raise.
    const struct
    {
        int code;
        const char* expected;
    } keys[] = {
        {0, "FF"},
        {'a', "TF"},
        {'b', "TT"},
        {'c', "FF"},
        {529, "FF"},
        {530, "ZorvaException:Invalid KeyCode enum."},
        {-1, "ZorvaException:Invalid KeyCode enum."},
    };
    for (const auto& c : keys)
    {
        int code = c.code;
        EXPECT_EQ(Probe("Keys", {&code}), c.expected) << c.code;
    }
    // Buttons -1 to 3, then the extremes: any number is accepted, 322 and those past the key range are up.
    EXPECT_EQ(Probe("MouseButtons"), "--- HD- H-- --U --- --- --- 12.5,40,0");
}

TEST_F(TransformInputBindingTest, TouchesComeFromTheTouchTable)
{
    InitPlatformInput();
    // The two exceptions are expected both with an empty table and, further down, with two touches
    // in it.
    EXPECT_EQ(Probe("Touches"), "0 ZorvaException:Index out of bounds. ZorvaException:Index out of bounds.");

    std::vector<ReportedTouch> changed(2);
    changed[0].identity = 11;
    changed[0].location = Vector2f(10, 20);
    changed[1].identity = 22;
    changed[1].location = Vector2f(30, 40);
    HandleTouchEvent(changed, {11, 22});
    AgeTouches();

    // Indexed by the touch's phase, so the names have to stand in the order of the phase values.
    const char* kPhaseNames[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
    // Built from the native table instead of written out, so the test pins down that both sides
    // agree, not which finger ids or phases the table assigns.
    std::string expected = std::to_string(GetTouchCount());
    ASSERT_EQ(GetTouchCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        Touch touch;
        ASSERT_TRUE(GetTouch(i, touch));
        std::ostringstream text;
        text << " " << touch.fingerId << ":" << touch.position.x << "," << touch.position.y << ":"
             << kPhaseNames[touch.phase];
        expected += text.str();
    }
    EXPECT_EQ(Probe("Touches"),
              expected + " ZorvaException:Index out of bounds. ZorvaException:Index out of bounds.");
    ShutdownPlatformInput();
}

TEST_F(TransformInputBindingTest, DeviceOrientationStartsTheNotifications)
{
    // Makes sure notifications are off whatever ran before. With them off, the 3 set next is not
    // reported and the native getter still answers Unknown; the managed read then starts them and
    // gets 3.
    EndDeviceOrientationNotifications();
    SetDeviceOrientation(3);
    EXPECT_EQ(GetDeviceOrientation(), kDeviceOrientationUnknown);
    MonoObject* result = CallStatic(m_Probe, "Orientation", nullptr, 0);
    // The result is a boxed int; unboxing gives a pointer to the value inside the managed object.
    EXPECT_EQ(*static_cast<int*>(mono_object_unbox(result)), 3);
    EXPECT_TRUE(AreDeviceOrientationNotificationsRunning());
    EndDeviceOrientationNotifications();
}
