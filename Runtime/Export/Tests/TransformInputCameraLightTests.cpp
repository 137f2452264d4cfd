// Camera and Light as scripts reach them: the main-camera search, and what the
// bindings hand to the rendering subsystem's hooks (or log without them).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Export/CameraLightBindings.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// What the hooks were asked, in order.
std::vector<std::string> gCalls;

// %g drops trailing zeros, which the expected texts count on: 45.0f gives "fov 45" and 0.5f gives
// "near 0.5". An empty name leaves just a space and the number, which is how the colour parts are
// chained.
std::string Text(const char* name, float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s %g", name, value);
    return buffer;
}

// The setters, the re-sort and the ray each add one entry to gCalls. getFieldOfView and
// worldToScreenPoint only answer, so they show up in the probe's text and not in the recorded
// calls.
CameraLightBindingHooks RecordingHooks()
{
    CameraLightBindingHooks hooks;
    // Differs from the 45 the probe sets, so a getter that returned the value last set would be
    // noticed.
    hooks.getFieldOfView = [](Behaviour&) { return 33.0f; };
    hooks.setFieldOfView = [](Behaviour&, float v) { gCalls.push_back(Text("fov", v)); };
    hooks.setNearClipPlane = [](Behaviour&, float v) { gCalls.push_back(Text("near", v)); };
    hooks.setFarClipPlane = [](Behaviour&, float v) { gCalls.push_back(Text("far", v)); };
    hooks.setOrthographicSize = [](Behaviour&, float v) { gCalls.push_back(Text("ortho", v)); };
    hooks.setDepth = [](Behaviour&, float v) { gCalls.push_back(Text("depth", v)); };
    hooks.reinsertInRenderOrder = [](Behaviour&) { gCalls.push_back("reinsert"); };
    hooks.setCullingMask = [](Behaviour&, UInt32 mask) { gCalls.push_back("mask " + std::to_string(mask)); };
    // Both coordinates go into a single entry, "ray x 10 y 20". The ray starts at the given point
    // with z = -1 and runs along +z.
    hooks.screenPointToRay = [](Behaviour&, const Vector2f& p) {
        gCalls.push_back(Text("ray x", p.x) + Text(" y", p.y));
        return Ray(Vector3f(p.x, p.y, -1), Vector3f(0, 0, 1));
    };
    // x and y are scaled and z is passed on, so a result that skipped the hook or mixed up the
    // axes would stand out.
    hooks.worldToScreenPoint = [](Behaviour&, const Vector3f& p) { return Vector3f(p.x * 10, p.y * 10, p.z); };
    hooks.setLightRange = [](Behaviour&, float v) { gCalls.push_back(Text("range", v)); };
    hooks.setLightIntensity = [](Behaviour&, float v) { gCalls.push_back(Text("intensity", v)); };
    hooks.setLightColor = [](Behaviour&, const ColorRGBAf& c) {
        gCalls.push_back(Text("color", c.r) + Text("", c.g) + Text("", c.b) + Text("", c.a));
    };
    return hooks;
}

// The separator goes in front of each item but the first. No calls at all give an empty text.
std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : "|") + item;
    return text;
}
} // namespace

class CameraLightBindingTest : public ScriptedFrameTest
{
protected:
    void SetUp() override
    {
        ScriptedFrameTest::SetUp();
        m_Probe = ScriptClass("TransformInputProbe", "ZorvaTests");
        // gCalls is shared by the tests in this file, so entries left by an earlier one would
        // spoil the next comparison.
        gCalls.clear();
    }

    void TearDown() override
    {
        // The hooks tables are locals of the test bodies and already gone when this runs, so they
        // are taken out before the base class tears down.
        SetCameraLightBindingHooks(nullptr);
        ScriptedFrameTest::TearDown();
    }

    // A game object with the tag and a camera (or light) component.
    template <class T> T& NewWith(const char* name, int classID, UInt16 tag = 0)
    {
        Zorva::GameObject& gameObject = NewGameObject(name);
        gameObject.SetTag(tag);
        std::string error;
        Zorva::Component* component = ProduceComponent(gameObject, classID, nullptr, &error);
        EXPECT_NE(component, nullptr) << error;
        // The cast is not checked at run time, so T has to fit classID. Behaviour serves for both
        // the cameras and the lights here.
        return *static_cast<T*>(component);
    }

    std::string Probe(const char* method, std::vector<void*> arguments = {})
    {
        return CallStaticString(m_Probe, method, arguments.data(), static_cast<int>(arguments.size()));
    }

    // The answer is the camera's instance id as text, to be compared with Id(), or "null" when no
    // camera qualifies.
    std::string MainCamera() { return Probe("MainCameraName"); }
    static std::string Id(Object& object) { return std::to_string(object.GetInstanceID()); }

    MonoClass* m_Probe = nullptr;
};

TEST_F(CameraLightBindingTest, MainCameraIsTheFirstEnabledTaggedCamera)
{
    EXPECT_EQ(MainCamera(), "null");

    Behaviour& untagged = NewWith<Behaviour>("untagged", ClassID_Camera);
    EXPECT_EQ(MainCamera(), "null");

    Behaviour& disabled = NewWith<Behaviour>("disabled", ClassID_Camera, kMainCameraTag);
    disabled.SetEnabled(false);
    EXPECT_EQ(MainCamera(), "null");

    // Carries the right tag and comes before the first usable camera, so a search that went by tag
    // alone could stop at it.
    NewWith<Behaviour>("tagged without camera", ClassID_Light, kMainCameraTag);
    Behaviour& first = NewWith<Behaviour>("first", ClassID_Camera, kMainCameraTag);
    Behaviour& second = NewWith<Behaviour>("second", ClassID_Camera, kMainCameraTag);
    EXPECT_EQ(MainCamera(), Id(first));

    // The camera component itself stays enabled; an inactive game object is enough to rule it out.
    first.GetGameObject()->Deactivate(kDeactivateFromScript);
    EXPECT_EQ(MainCamera(), Id(second));
    // Enabled last but created before "second", and still expected to win, so the order of
    // enabling does not decide.
    disabled.SetEnabled(true);
    EXPECT_EQ(MainCamera(), Id(disabled));
    (void)untagged;
}

TEST_F(CameraLightBindingTest, CameraCallsReachTheHooks)
{
    CameraLightBindingHooks hooks = RecordingHooks();
    SetCameraLightBindingHooks(&hooks);
    Behaviour& camera = NewWith<Behaviour>("camera", ClassID_Camera);
    // "none" stands for a call that raised nothing. The 33 is the hook's answer, the ray reads as
    // origin 10,20,-1 and direction 0,0,1, and the point (1, 2, 3) comes back from the hook as
    // 10,20,3.
    EXPECT_EQ(Probe("CameraCalls", {ScriptingWrapperFor(&camera)}),
              "none 33 none none none none none 10,20,-1/0,0,1 10,20,3");
    // The screen point's z is not passed; a camera that renders is re-sorted after its depth changes.
    EXPECT_EQ(Joined(gCalls), "fov 45|near 0.5|far 500|ortho 7|depth 3|reinsert|mask 4294967294|ray x 10 y 20");
}

TEST_F(CameraLightBindingTest, DepthOfACameraThatDoesNotRenderIsNotResorted)
{
    CameraLightBindingHooks hooks = RecordingHooks();
    SetCameraLightBindingHooks(&hooks);
    Behaviour& disabled = NewWith<Behaviour>("disabled", ClassID_Camera);
    disabled.SetEnabled(false);
    Behaviour& inactive = NewWith<Behaviour>("inactive", ClassID_Camera);
    inactive.GetGameObject()->Deactivate(kDeactivateFromScript);
    Behaviour& rendering = NewWith<Behaviour>("rendering", ClassID_Camera);

    // The depth reaches the hook in all three rows. Only the camera that is enabled on an active
    // game object is re-sorted as well.
    const struct
    {
        Behaviour* camera;
        float depth;
        const char* expected;
    } cases[] = {
        {&disabled, 1, "depth 1"},
        {&inactive, 2, "depth 2"},
        {&rendering, -1, "depth -1|reinsert"},
    };
    for (const auto& c : cases)
    {
        // Cleared for each row, so an expected text covers that row's call alone.
        gCalls.clear();
        float depth = c.depth;
        EXPECT_EQ(Probe("SetDepth", {ScriptingWrapperFor(c.camera), &depth}), "none");
        EXPECT_EQ(Joined(gCalls), c.expected);
    }
}

TEST_F(CameraLightBindingTest, LightRangeIsClampedBeforeTheHook)
{
    CameraLightBindingHooks hooks = RecordingHooks();
    SetCameraLightBindingHooks(&hooks);
    Behaviour& light = NewWith<Behaviour>("light", ClassID_Light);
    // NaN is neither below nor above 0, so a clamp that only asked whether the range is less than
    // 0 would let it through. The expected 0 rules that out.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float range;
        float intensity;
        const char* expected;
    } cases[] = {
        // The intensity's clamp to 0 to 8 is the light's own.
        {-1, 10, "range 0|intensity 10|color 0.25 0.5 0.75 1"},
        {nan, 0.5f, "range 0|intensity 0.5|color 0.25 0.5 0.75 1"},
        {0, -3, "range 0|intensity -3|color 0.25 0.5 0.75 1"},
        {12.5f, 8, "range 12.5|intensity 8|color 0.25 0.5 0.75 1"},
    };
    for (const auto& c : cases)
    {
        gCalls.clear();
        float range = c.range, intensity = c.intensity;
        EXPECT_EQ(Probe("LightCalls", {ScriptingWrapperFor(&light), &range, &intensity}), "none none none");
        EXPECT_EQ(Joined(gCalls), c.expected) << c.range;
    }
}

TEST_F(CameraLightBindingTest, WithoutHooksCallsLogAndChangeNothing)
{
    // The seam's own answers, with the render subsystem's hooks taken out.
    SetCameraLightBindingHooks(nullptr);
    Behaviour& camera = NewWith<Behaviour>("camera", ClassID_Camera);
    Behaviour& light = NewWith<Behaviour>("light", ClassID_Light);
    // Created after the camera and the light, so the count below covers the probe's calls and not
    // the set-up.
    LogCapture log;
    // Setters pass without an exception and reads give zeros, down to a ray with no direction, so
    // scripts keep running without a renderer.
    EXPECT_EQ(Probe("CameraCalls", {ScriptingWrapperFor(&camera)}), "none 0 none none none none none 0,0,0/0,0,0 0,0,0");
    float range = 2, intensity = 1;
    EXPECT_EQ(Probe("LightCalls", {ScriptingWrapperFor(&light), &range, &intensity}), "none none none");
    const char* calls[] = {"Camera.fieldOfView", "Camera.nearClipPlane", "Camera.farClipPlane",
                           "Camera.orthographicSize", "Camera.depth", "Camera.cullingMask",
                           "Camera.ScreenPointToRay", "Camera.WorldToScreenPoint", "Light.range",
                           "Light.intensity", "Light.color"};
    for (const char* call : calls)
        EXPECT_TRUE(log.Contains(std::string(call) + " is not available")) << call;
    // One error per call: fieldOfView is set and read.
    EXPECT_EQ(log.Count(), 12u);
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(CameraLightBindingTest, MissingComponentsRaiseBeforeAnyHook)
{
    CameraLightBindingHooks hooks = RecordingHooks();
    SetCameraLightBindingHooks(&hooks);
    Behaviour& camera = NewWith<Behaviour>("camera", ClassID_Camera);
    Behaviour& light = NewWith<Behaviour>("light", ClassID_Light);
    // Both wrappers are made while the components exist, because the probe needs a managed object
    // that outlives its native one.
    MonoObject* cameraWrapper = ScriptingWrapperFor(&camera);
    MonoObject* lightWrapper = ScriptingWrapperFor(&light);
    DestroyObjectAndComponents(camera.GetGameObject(), true);
    DestroyObjectAndComponents(light.GetGameObject(), true);

    float depth = 1, range = 1, intensity = 1;
    EXPECT_EQ(Probe("SetDepth", {cameraWrapper, &depth}), "NullReferenceException:");
    EXPECT_EQ(Probe("LightCalls", {lightWrapper, &range, &intensity}),
              "NullReferenceException: NullReferenceException: NullReferenceException:");
    // The exception has to come before the binding turns to its hooks, so not even a clamped range
    // may be recorded.
    EXPECT_TRUE(gCalls.empty());
}
