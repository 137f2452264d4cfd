// Lens flares: the texture layouts, the element vertices, the screen test,
// the registry's slots and per-camera fades (occlusion through the physics
// manager, play and edit mode), and the draw.
#include <gtest/gtest.h>

#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderTestSupport.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Texture2D.h"

// Defined with the classes; the start-up list leaves them out.
void RegisterClass_Flare();
void RegisterClass_LensFlare();

namespace
{
const float kTexel = 1.0f / 128.0f; // half a texel of a 64 x 64 texture

// The expected values are the cell's edges moved inwards by half a texel. Layout 5 is a 4 x 4
// grid: image 6 is column 2, row 1, so s runs from 0.5 to 0.75 and t from 0.25 to 0.5 before the
// inset. In layout 1 the small images count on from 3 in two columns, each cell 0.25 by 0.125:
// image 6 is 3 + 2 * 1 + 1, thus column 1, row 1.
TEST(FlareLayout, ImageRectangles)
{
    struct Case
    {
        int layout;
        UInt32 image;
        FlareImageRect expected; // s start, t start, s end, t end
    } cases[] = {
        {3, 3, {0.5f + kTexel, 0.5f + kTexel, 1 - kTexel, 1 - kTexel}},
        {3, 0, {kTexel, kTexel, 0.5f - kTexel, 0.5f - kTexel}},
        {2, 0, {kTexel, kTexel, 1 - kTexel, 1 - kTexel}},
        {5, 6, {0.5f + kTexel, 0.25f + kTexel, 0.75f - kTexel, 0.5f - kTexel}},
        {0, 0, {kTexel, kTexel, 1 - kTexel, 0.5f - kTexel}},
        {0, 4, {0.5f + kTexel, 0.75f + kTexel, 1 - kTexel, 1 - kTexel}},
        // Layout 1's three large images have no inset on their start sides.
        {1, 0, {0, 0, 1 - kTexel, 0.5f - kTexel}},
        {1, 2, {0, 0.75f, 0.5f - kTexel, 1 - kTexel}},
        {1, 3, {0.5f + kTexel, 0.5f + kTexel, 0.75f - kTexel, 0.625f - kTexel}},
        {1, 6, {0.75f + kTexel, 0.625f + kTexel, 1 - kTexel, 0.75f - kTexel}},
    };
    for (const Case& c : cases)
    {
        const FlareImageRect r = GetFlareImageRect(c.layout, c.image, kTexel, kTexel);
        EXPECT_FLOAT_EQ(r.sStart, c.expected.sStart) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.tStart, c.expected.tStart) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.sEnd, c.expected.sEnd) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.tEnd, c.expected.tEnd) << c.layout << "/" << c.image;
    }
}

// Points are in viewport units with the depth in z. The borders 0 and 1 are themselves off screen,
// and so is a depth equal to the far distance of 100. A directional flare skips the depth test, so
// 5000 passes, but it must still lie inside the borders.
TEST(FlareScreenTest, EdgesAndTheFarPlane)
{
    struct Case
    {
        Vector3f v;
        bool directional;
        bool visible;
    } cases[] = {
        {{0.5f, 0.5f, 10}, false, true},    {{0.0f, 0.5f, 10}, false, false}, {{1.0f, 0.5f, 10}, false, false},
        {{0.5f, 0.0f, 10}, false, false},   {{0.5f, 1.0f, 10}, false, false}, {{0.5f, 0.5f, 99.9f}, false, true},
        {{0.5f, 0.5f, 100}, false, false},  {{0.5f, 0.5f, 5000}, true, true}, {{0.0f, 0.5f, 1}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFlareOnScreen(c.v, c.directional, 100.0f), c.visible)
            << c.v.x << " " << c.v.y << " " << c.v.z << " " << c.directional;
}

const char* const kFlareShader = R"(Shader "Test/Flare" {
SubShader { Pass {
  BindChannels { Bind "Vertex", vertex  Bind "Color", color  Bind "TexCoord", TexCoord0 }
  SetTexture [_FlareTexture] { combine texture * primary }
} } })";

// At file scope because the hooks installed in SetUp are lambdas without captures, which cannot
// reach members of the fixture.
Shader* gFlareShader = nullptr;
bool gPlayMode = true;

class FlareTest : public RenderTest
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterClass_Flare();
        RegisterClass_LensFlare();
    }
    void SetUp() override
    {
        RenderTest::SetUp();
        gFlareShader = NewShader(kFlareShader);
        SetFlareShaderLookup([] { return gFlareShader; });
        // The flag outlives a test and several tests leave it false, so each one starts again from
        // play mode.
        gPlayMode = true;
        SetFlarePlayModeQuery([] { return gPlayMode; });
        GetManagerTable().FillClassIDs();
    }
    void TearDown() override
    {
        // Instance IDs are kept instead of pointers, so an object that is already gone resolves to
        // null and is skipped. Textures from NewTexture64 are in this list as well.
        for (SInt32 id : m_Flares)
            if (Object* flare = InstanceIDToObject(id))
                DestroyObject(flare);
        if (m_Physics != nullptr)
        {
            // Taken out of the manager table before it is destroyed, so the table does not keep a
            // pointer to a dead manager.
            SetGameManager(kPhysicsManager, nullptr);
            DestroyObject(m_Physics);
        }
        SetFlareShaderLookup(nullptr);
        SetFlarePlayModeQuery(nullptr);
        RenderTest::TearDown();
    }

    // Texture may be null, which gives a flare that has nothing to draw with. TearDown destroys
    // the flare.
    Flare& NewFlare(Texture* texture)
    {
        auto* flare = static_cast<Flare*>(CreateObjectFromClassID(ClassID_Flare, 0, nullptr, kCreateObjectDefault));
        flare->Reset();
        flare->AwakeAfterLoad(4);
        flare->m_FlareTexture = PPtr<Texture>(texture);
        m_Flares.push_back(flare->GetInstanceID());
        return *flare;
    }
    Texture2D* NewTexture64()
    {
        auto* texture =
            static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
        texture->Reset();
        texture->AwakeAfterLoad(4);
        texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1);
        m_Flares.push_back(texture->GetInstanceID());
        return texture;
    }
    // Activation comes last, so the component becomes active with its position, flare and kind
    // already set. A test that changes the lens afterwards calls UpdateFlare before its next Step.
    LensFlare& NewLensFlare(const char* name, const Vector3f& position, Flare& flare, bool directional = false)
    {
        Zorva::GameObject& gameObject = NewGameObject(name, false);
        Attach<Transform>(gameObject).SetPosition(position);
        LensFlare& lens = Attach<LensFlare>(gameObject);
        lens.Reset();
        lens.m_Flare = PPtr<Flare>(&flare);
        lens.m_Directional = directional;
        gameObject.Activate();
        return lens;
    }
    Camera& NewFlareCamera()
    {
        Camera& camera = NewCamera("camera");
        Attach<FlareLayer>(*camera.GetGameObject());
        // The layer is attached after the camera has been made, so the object is switched off and
        // on again to run activation with the layer present.
        camera.GetGameObject()->Deactivate(0);
        camera.GetGameObject()->Activate();
        m_Current = &camera;
        return camera;
    }
    // -1 means that the camera has no fades or that the handle is out of range. No real fade has
    // this value, so a missing record cannot pass for a flare that has faded to 0.
    float Fade(Camera& camera, int handle)
    {
        const std::vector<float>* fades = GetFlareRegistry().GetFades(camera);
        return fades != nullptr && size_t(handle) < fades->size() ? (*fades)[size_t(handle)] : -1.0f;
    }
    // One frame of the given play time: the visibility step of the current camera.
    void Step(float delta)
    {
        // The time manager is given absolute time, so the deltas are summed here. Only m_Current
        // is updated; a second camera needs a Step of its own.
        m_Time += delta;
        m_TimeManager->SetTime(m_Time);
        m_RenderManager->SetCurrentCamera(m_Current);
        GetFlareRegistry().UpdateVisibility();
    }
    // Only the occlusion test calls this; the others run without a physics manager, and TearDown
    // allows for that.
    void AddPhysics()
    {
        m_Physics = static_cast<PhysicsManager*>(CreateDefaultGameManager(ClassID_PhysicsManager));
        SetGameManager(kPhysicsManager, m_Physics);
        m_Physics->AwakeAfterLoad(0);
    }

    std::vector<SInt32> m_Flares;
    Camera* m_Current = nullptr;
    PhysicsManager* m_Physics = nullptr;
    double m_Time = 1.0;
};

TEST_F(FlareTest, ElementsSlideThroughTheCentreWithTheirImage)
{
    Flare& flare = NewFlare(NewTexture64());
    flare.m_TextureLayout = 3;
    // Fog, zoom and light colour are turned off so that the expected numbers follow from position,
    // depth and size alone.
    flare.m_UseFog = false;
    FlareElement element;
    element.m_ImageIndex = 3;
    element.m_Zoom = false;
    element.m_UseLightColor = false;
    element.m_Color = ColorRGBAf(1, 1, 1, 1);
    flare.m_Elements.clear();
    for (float position : {0.0f, 1.0f, 2.0f})
    {
        element.m_Position = position;
        flare.m_Elements.push_back(element);
    }
    const Vector3f p(2.0f, -1.0f, -10.0f);
    FlareVertex vertices[12];
    // Three elements of four vertices each. An element's centre is p * (1 - position): position 2
    // turns (2, -1) into (-2, 1).
    ASSERT_EQ(WriteFlareVertices(flare, p, 1.0f, FlareEntry(), vertices), 12);
    // Writing the vertices also prepares the flare: half a texel of 64 is 0.5 / 64 = 1/128.
    EXPECT_FLOAT_EQ(flare.m_HalfTexelX, kTexel);
    struct Case
    {
        int element;
        float cx, cy;
    } cases[] = {{0, 2, -1}, {1, 0, 0}, {2, -2, 1}}; // at the source, the centre, mirrored
    for (const Case& c : cases)
    {
        const FlareVertex* v = vertices + 4 * c.element;
        const float k = 0.5f * -10.0f * 0.01f; // size * depth * 0.01, negative in front
        // k is -0.05, so subtracting it moves outwards: for the first element vertex 0 lies at x =
        // 2.05 and vertex 2 at 1.95.
        EXPECT_FLOAT_EQ(v[0].x, c.cx - k) << c.element;
        EXPECT_FLOAT_EQ(v[0].y, c.cy - k) << c.element;
        EXPECT_FLOAT_EQ(v[2].x, c.cx + k) << c.element;
        EXPECT_FLOAT_EQ(v[2].y, c.cy + k) << c.element;
        EXPECT_FLOAT_EQ(v[0].z, -10.0f);
        // Image 3 of the 2 x 2 grid: s from 0.5 + 1/128 to 1 - 1/128, v from 0.5 - 1/128 down to 1/128.
        EXPECT_FLOAT_EQ(v[0].u, 1 - kTexel);
        // The vertical coordinate is flipped, v = 1 - t: the image's t start of 0.5 + 1/128
        // becomes 0.5 - 1/128 at vertex 0, and its t end of 1 - 1/128 becomes 1/128 at vertex 2.
        EXPECT_FLOAT_EQ(v[1].u, 0.5f + kTexel);
        EXPECT_FLOAT_EQ(v[0].v, 0.5f - kTexel);
        EXPECT_FLOAT_EQ(v[2].v, kTexel);
    }
}

TEST_F(FlareTest, AnOccludedFlareFadesOutOverTwoThirdsOfASecondOfPlayAndAtOnceInEditMode)
{
    AddPhysics();
    Camera& camera = NewFlareCamera();
    LensFlare& lens = NewLensFlare("source", Vector3f(0, 0, 20), NewFlare(NewTexture64()));
    ASSERT_NE(lens.GetHandle(), -1);
    const int handle = lens.GetHandle();
    // Half a second is more than the fade-in needs, so the fade is capped at 1 and the count below
    // starts from a full flare.
    Step(0.5f); // visible: fades in within a third of a second
    ASSERT_FLOAT_EQ(Fade(camera, handle), 1.0f);

    Zorva::GameObject& wall = NewGameObject("wall");
    // Halfway between the camera and the source at z = 20, so the wall's box blocks the ray.
    Attach<Transform>(wall).SetPosition(Vector3f(0, 0, 10));
    Attach<BoxCollider>(wall).Reset();
    int frames = 0;
    // The limit of 100 frames ends the loop when the wall fails to hide the source; the frame
    // count then fails the test.
    while (Fade(camera, handle) > 0.0f && frames < 100)
    {
        Step(0.02f);
        ++frames;
    }
    // A full fade in two thirds of a second is 1.5 per second, or 0.03 per 0.02 s step. After 33
    // steps 0.01 is left, and the 34th reaches 0.
    EXPECT_EQ(frames, 34);

    // Edit mode: one frame each way.
    gPlayMode = false;
    DestroyObjectAndComponents(&wall, true);
    // In play mode a step this short would bring back only a small part of the fade, so a value of
    // 1 shows that edit mode does not wait.
    Step(0.02f);
    EXPECT_FLOAT_EQ(Fade(camera, handle), 1.0f);
    Zorva::GameObject& wall2 = NewGameObject("wall2");
    Attach<Transform>(wall2).SetPosition(Vector3f(0, 0, 10));
    Attach<BoxCollider>(wall2).Reset();
    Step(0.02f);
    EXPECT_FLOAT_EQ(Fade(camera, handle), 0.0f);

    // The ray passes through ignored layers; a source on an ignored layer keeps its fade.
    Zorva::GameObject& glass = NewGameObject("glass");
    glass.SetLayer(8);
    Attach<Transform>(glass).SetPosition(Vector3f(0, 0, 12));
    Attach<BoxCollider>(glass).Reset();
    // With the second wall gone, the glass on layer 8 is the only thing left in the ray's way.
    DestroyObjectAndComponents(&wall2, true);
    lens.m_IgnoreLayers.m_Bits = 1u << 8;
    lens.UpdateFlare();
    Step(0.02f);
    EXPECT_FLOAT_EQ(Fade(camera, handle), 1.0f);
    // This replaces the mask, so the glass is no longer ignored and blocks the ray again. In edit
    // mode that would drop the fade to 0 in a single step; that it stays at 1 shows the source was
    // passed over.
    lens.m_IgnoreLayers.m_Bits = 1u << 0;
    lens.UpdateFlare();
    Step(0.02f);
    EXPECT_FLOAT_EQ(Fade(camera, handle), 1.0f) << "the source's own layer ignored: the fade is left alone";
}

TEST_F(FlareTest, DirectionalFlaresHaveNoDistancePositionalOnesEndAtTheFarPlane)
{
    // Edit mode lets one Step bring each fade to its final value, so the test needs no run of
    // frames.
    gPlayMode = false;
    Camera& camera = NewFlareCamera();
    camera.SetFar(50.0f);
    Flare& flare = NewFlare(NewTexture64());
    // A directional source lies against the direction it faces: facing the camera (-z), ahead.
    LensFlare& sun = NewLensFlare("sun", Vector3f(0, 0, 1000), flare, true);
    // Half a turn about y makes the source face -z. The lens is already active at this point,
    // hence the UpdateFlare that follows.
    sun.GetGameObject()->QueryComponent<Transform>()->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f));
    sun.UpdateFlare();
    // With the far plane at 50, depth 49 is just inside and depth 50 is already out, while the
    // directional source at 1000 is not measured against it.
    LensFlare& near = NewLensFlare("near", Vector3f(0, 0, 49), flare);
    LensFlare& far = NewLensFlare("far", Vector3f(0, 0, 50), flare);
    Step(0.02f);
    EXPECT_FLOAT_EQ(Fade(camera, sun.GetHandle()), 1.0f);
    EXPECT_FLOAT_EQ(Fade(camera, near.GetHandle()), 1.0f);
    EXPECT_FLOAT_EQ(Fade(camera, far.GetHandle()), 0.0f);
}

TEST_F(FlareTest, ADeletedSlotIsReusedWithFadeZero)
{
    gPlayMode = false;
    Camera& camera = NewFlareCamera();
    Camera& other = NewCamera("other", 1);
    Attach<FlareLayer>(*other.GetGameObject());
    other.GetGameObject()->Deactivate(0);
    other.GetGameObject()->Activate();
    LensFlare& first = NewLensFlare("first", Vector3f(0, 0, 20), NewFlare(NewTexture64()));
    const int handle = first.GetHandle();
    Step(0.02f);
    // Each camera keeps its own fades, so the second one has to be stepped too before both hold 1
    // for the same handle.
    m_Current = &other;
    Step(0.02f);
    ASSERT_FLOAT_EQ(Fade(camera, handle), 1.0f);
    ASSERT_FLOAT_EQ(Fade(other, handle), 1.0f);
    // Disabling the component frees its slot, and the next AddFlare hands out the same handle.
    // Both cameras must then read 0 without another Step, or a new flare would start with the
    // brightness of the old one.
    first.SetEnabled(false);
    EXPECT_FALSE(GetFlareRegistry().GetEntries()[size_t(handle)].used);
    EXPECT_EQ(GetFlareRegistry().AddFlare(), handle);
    EXPECT_FLOAT_EQ(Fade(camera, handle), 0.0f);
    EXPECT_FLOAT_EQ(Fade(other, handle), 0.0f);
    // This slot was taken straight from the registry and no LensFlare owns it, so the test has to
    // give it back itself.
    GetFlareRegistry().DeleteFlare(handle);
}

TEST_F(FlareTest, TheCameraDrawsItsFlaresAndSkipsATexturelessFirstFlare)
{
    gPlayMode = false;
    Camera& camera = NewFlareCamera();
    // A solid colour clear keeps the skybox from adding to the draw calls counted below.
    camera.SetClearFlags(kClearSolidColor);
    Flare& textured = NewFlare(NewTexture64());
    Flare& bare = NewFlare(nullptr);
    NewLensFlare("bare", Vector3f(0, 0, 20), bare); // no texture before any pass: skipped
    Step(0.02f);
    // The counters are reset right before each frame, so the expected numbers cover that frame
    // alone.
    m_Device->ResetFrameStats();
    RenderFrame();
    EXPECT_EQ(Stats().drawCalls, 0) << "nothing to draw the texture-less flare with";
    EXPECT_FLOAT_EQ(bare.m_HalfTexelX, -1.0f) << "not even prepared";

    // The bare flare stays registered ahead of this one, so the single draw call also shows that
    // skipping it does not end the loop over the flares.
    NewLensFlare("textured", Vector3f(1, 0, 20), textured);
    Step(0.02f);
    m_Device->ResetFrameStats();
    RenderFrame();
    EXPECT_EQ(Stats().drawCalls, 1) << "the textured flare's elements in one chunk";
    EXPECT_FLOAT_EQ(textured.m_HalfTexelX, kTexel);
}
} // namespace
