// Cameras: viewports and validity, the stored form's repairs, projection and
// unprojection, and the render order the render manager keeps.
#include "Runtime/Camera/Tests/CameraTestSupport.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/ShaderGlobals.h"

#include <cstring>

namespace
{
// The viewport is scaled by the 480 x 320 window and then clipped to it; a result without width
// makes the camera invalid. For {-0.5, 0, 1, 1} the span runs from -240 to 240 and the clip leaves
// 0 to 240. The second table varies the projection settings of the same camera.
TEST_F(CameraTest, ScreenViewportRectAndValidity)
{
    struct Case
    {
        Rectf viewport;
        Rectf expected;
        bool valid;
    } cases[] = {
        {{0, 0, 1, 1}, {0, 0, 480, 320}, true},
        {{0.5f, 0.5f, 1, 1}, {240, 160, 240, 160}, true}, // clipped to the window
        {{1.5f, 0, 1, 1}, {720, 0, 0, 320}, false},        // wholly right of the window
        {{0, 0, 0, 1}, {0, 0, 0, 320}, false},
        {{-0.5f, 0, 1, 1}, {0, 0, 240, 320}, true},
    };
    Camera& camera = NewCamera("camera");
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        EXPECT_EQ(camera.GetScreenViewportRect(), c.expected) << c.viewport.x << "," << c.viewport.y;
        EXPECT_EQ(camera.IsValidToRender(), c.valid) << c.viewport.x << "," << c.viewport.y;
    }
    // Back to the whole window, so that the settings below alone decide the validity.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));

    struct Settings
    {
        const char* name;
        float nearClip, farClip, size;
        bool orthographic;
        bool valid;
    } settings[] = {
        {"defaults", 0.3f, 1000, 100, false, true},
        {"near = far", 5, 5, 100, false, false},
        {"orthographic size 0", 0.3f, 1000, 0, true, false},
        {"orthographic near 0", 0, 1000, 5, true, true},
        {"perspective near 0", 0, 1000, 100, false, false},
    };
    // Each row sets all four values, so nothing carries over from the row before. A near plane of
    // 0 is refused for a perspective camera but accepted for an orthographic one.
    for (const Settings& s : settings)
    {
        camera.SetNear(s.nearClip);
        camera.SetFar(s.farClip);
        camera.SetOrthographicSize(s.size);
        camera.SetOrthographic(s.orthographic);
        EXPECT_EQ(camera.IsValidToRender(), s.valid) << s.name;
    }
}

// The viewport starts at 1.5 window widths and is clipped to width 0. The empty log covers both
// sides: the camera sends no OnPreCull, and the box in front of it never becomes visible.
TEST_F(CameraTest, AnInvalidCameraNeitherCullsNorRenders)
{
    Camera& camera = NewCamera("camera");
    camera.SetNormalizedViewportRect(Rectf(1.5f, 0, 1, 1));
    NewRenderer("box", Vector3f(0, 0, 5));
    RenderFrame();
    EXPECT_TRUE(CameraTestLog().empty());
    EXPECT_TRUE(camera.GetVisibleList().empty());
}

TEST_F(CameraTest, LoadingRepairsClearFlagsAndClipPlanes)
{
    // 16640 is 16384 + 256 and loads as 2, as 16384 alone does, so the larger bit decides when
    // both are set. 0 becomes 4, the out-of-range 7 becomes 1, and 2 and 4 pass unchanged.
    struct Case
    {
        UInt32 stored, loaded;
    } cases[] = {{256, 3}, {16384, 2}, {16640, 2}, {0, 4}, {7, 1}, {2, 2}, {4, 4}};
    Camera& camera = NewCamera("camera");
    for (const Case& c : cases)
    {
        camera.SetClearFlags(c.stored);
        camera.AwakeAfterLoad(1);
        EXPECT_EQ(camera.GetClearFlags(), c.loaded) << c.stored;
    }

    // Both planes are out of range here. Near is raised to 0.01 and far ends at 0.02, so the
    // repaired planes stay 0.01 apart and the depth range is never empty or reversed.
    camera.SetNear(0.001f);
    camera.SetFar(-3);
    camera.CheckConsistency();
    EXPECT_FLOAT_EQ(camera.GetNear(), 0.01f);
    EXPECT_FLOAT_EQ(camera.GetFar(), 0.02f);
    // An orthographic camera may keep a near plane at or behind it.
    camera.SetOrthographic(true);
    // -2 lies below the 0.01 that the perspective camera was raised to, and must survive the check
    // unchanged.
    camera.SetNear(-2);
    camera.SetFar(10);
    camera.CheckConsistency();
    EXPECT_FLOAT_EQ(camera.GetNear(), -2.0f);
}

TEST_F(CameraTest, ProjectionAndRaysOnAPortraitScreen)
{
    m_RenderManager->SetWindowRect(Rectf(0, 0, 320, 480));
    Camera& camera = NewCamera("camera");
    // The point lies 5 in front of the camera. With a vertical field of view of 60 degrees, half
    // the height covers 5 * tan(30) = 2.887 units, so one unit is 240 / 2.887 = 83.14 pixels: 160
    // + 83.14 and 240 + 83.14. The aspect cancels out, which gives x the same scale. z is the
    // distance in world units, not a depth-buffer value.
    const Vector3f screen = camera.WorldToScreenPoint(Vector3f(1, 1, 5));
    EXPECT_NEAR(screen.x, 243.14f, 0.01f);
    EXPECT_NEAR(screen.y, 323.14f, 0.01f);
    EXPECT_NEAR(screen.z, 5.0f, 1e-4f);

    // (160, 240) is the middle of the window, so the ray runs straight along +z. It starts on the
    // near plane at 0.3, not at the camera's position.
    const Ray ray = camera.ScreenPointToRay(Vector2f(160, 240));
    EXPECT_NEAR(ray.m_Origin.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ray.m_Origin.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ray.m_Origin.z, 0.3f, 1e-5f);
    EXPECT_NEAR(ray.m_Direction.z, 1.0f, 1e-5f);

    // Back again: the screen point at its distance is the world point.
    const Vector3f world = camera.ScreenToWorldPoint(screen);
    EXPECT_NEAR(world.x, 1.0f, 1e-3f);
    EXPECT_NEAR(world.y, 1.0f, 1e-3f);
    EXPECT_NEAR(world.z, 5.0f, 1e-3f);

    // Moving the camera refreshes its matrices through "OnTransformChanged".
    camera.GetGameObject()->QueryComponent<Transform>()->SetPosition(Vector3f(1, 1, 0));
    // The camera now stands at x = 1, y = 1, so the same world point lies on its axis and lands in
    // the middle of the window. Stale matrices would still give 243.14 and 323.14.
    const Vector3f centred = camera.WorldToScreenPoint(Vector3f(1, 1, 5));
    EXPECT_NEAR(centred.x, 160.0f, 0.01f);
    EXPECT_NEAR(centred.y, 240.0f, 0.01f);
}

// A window without area leaves nothing to unproject through. The ray then falls back to the
// camera's own position and forward direction, and the screen point has no influence on it.
TEST_F(CameraTest, ARayWithoutAViewportStartsAtTheCamera)
{
    m_RenderManager->SetWindowRect(Rectf(0, 0, 0, 0));
    Camera& camera = NewCamera("camera", 0, Vector3f(2, 3, 4));
    const Ray ray = camera.ScreenPointToRay(Vector2f(10, 10));
    EXPECT_EQ(ray.m_Origin, Vector3f(2, 3, 4));
    EXPECT_EQ(ray.m_Direction, Vector3f(0, 0, 1));
}

// Depth sorts the cameras within a group, and equal depths keep the order of their creation. The
// textured camera has the greatest depth, 5, yet renders first, because the off-screen group is
// walked before the on-screen one.
TEST_F(CameraTest, CamerasRenderInDepthOrderOffscreenFirst)
{
    NewCamera("first zero", 0);
    NewCamera("minus one", -1);
    NewCamera("second zero", 0);
    Camera& textured = NewCamera("textured", 5);
    RenderTexture* texture =
        static_cast<RenderTexture*>(CreateObjectFromClassID(ClassID_RenderTexture, 0, nullptr, kCreateObjectDefault));
    texture->Reset();
    textured.SetTargetTexture(texture);
    // Creation put the camera in the order before it had a texture; inserting it again lets the
    // target count.
    Reinsert(textured);

    RenderFrame();
    EXPECT_EQ(Logged("OnPreRender"),
              (std::vector<std::string>{"textured", "minus one", "first zero", "second zero"}));
    // Each camera that began with OnPreCull also reached OnPostRender, in the same order.
    EXPECT_EQ(Logged("OnPreCull"), Logged("OnPostRender"));
    // The off-screen camera's viewport follows its texture (256 x 256 by default).
    EXPECT_EQ(textured.GetScreenViewportRect(), Rectf(0, 0, 256, 256));
    DestroyObject(texture);
}

// Disabling takes effect within the running walk, so "second" is skipped although its turn was
// still to come. Enabling does not: "late" joins the list after the walk and renders from the next
// frame on.
TEST_F(CameraTest, ChangesDuringRenderingWaitForTheEndOfTheWalk)
{
    Camera& first = NewCamera("first", 0);
    Camera& second = NewCamera("second", 1);
    Camera& late = NewCamera("late", 2);
    late.SetEnabled(false);
    // "first" disables "second" before it culls, and enables "late".
    first.GetGameObject()->QueryComponent<CameraListener>()->onPreCull = [&]
    {
        second.SetEnabled(false);
        late.SetEnabled(true);
    };
    RenderFrame();
    EXPECT_EQ(Logged("OnPreRender"), (std::vector<std::string>{"first"}));
    // The count was 2 before the walk as well, so it can't tell which cameras are left; the next
    // frame's log does.
    EXPECT_EQ(m_RenderManager->GetOnscreenCameras().size(), 2u);

    CameraTestLog().clear();
    // Without the callback the second frame shows the settled list, with no further changes made
    // during its walk.
    first.GetGameObject()->QueryComponent<CameraListener>()->onPreCull = nullptr;
    RenderFrame();
    EXPECT_EQ(Logged("OnPreRender"), (std::vector<std::string>{"first", "late"}));
}

// The enabled state has to be looked at again after OnPreCull returns, since the script may have
// changed it; the camera then stops before OnPreRender.
TEST_F(CameraTest, ACameraDisabledInItsOwnPreCullDoesNotRender)
{
    Camera& camera = NewCamera("camera");
    camera.GetGameObject()->QueryComponent<CameraListener>()->onPreCull = [&] { camera.SetEnabled(false); };
    RenderFrame();
    EXPECT_EQ(Logged("OnPreCull"), (std::vector<std::string>{"camera"}));
    EXPECT_TRUE(Logged("OnPreRender").empty());
}

// After a frame the current camera is the last one rendered, here the one with depth 1. Destroying
// it must not leave a dangling pointer: the first on-screen camera takes its place, or null when
// none is left.
TEST_F(CameraTest, DestroyingTheCurrentCameraMakesTheFirstOnscreenCameraCurrent)
{
    Camera& first = NewCamera("first", 0);
    NewCamera("second", 1);
    RenderFrame();
    Camera* last = m_RenderManager->GetCurrentCamera();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetName(), "second");
    DestroyObjectAndComponents(last->GetGameObject(), true);
    EXPECT_EQ(m_RenderManager->GetCurrentCamera(), &first);
    DestroyObjectAndComponents(first.GetGameObject(), true);
    EXPECT_EQ(m_RenderManager->GetCurrentCamera(), nullptr);
    // A frame without cameras, and with no current one, has to run through as well.
    RenderFrame();
}
} // namespace

namespace
{
TEST_F(CameraTest, LightmapsBeyondTheSettingsSwitchLightmapsOff)
{
    const int on = ShaderKeywordIndex("LIGHTMAP_ON");
    const int off = ShaderKeywordIndex("LIGHTMAP_OFF");
    // The keyword is switched on beforehand, so the call has to clear it and not merely set
    // LIGHTMAP_OFF. The mask below leaves other global keywords out of the comparison.
    Tintlore::SetGlobalKeyword(on, true);
    EXPECT_FALSE(SetupLightmaps(nullptr, 0, Vector4f(1, 1, 0, 0), true));
    EXPECT_EQ(Tintlore::GetGlobalKeywords() & ((1u << on) | (1u << off)), 1u << off);

    auto* settings =
        static_cast<LightmapSettings*>(CreateObjectFromClassID(ClassID_LightmapSettings, 0, nullptr, kCreateObjectDefault));
    // The first call left LIGHTMAP_OFF set, so the starting state is made again for settings that
    // exist but hold no entry.
    Tintlore::SetGlobalKeyword(on, true);
    EXPECT_FALSE(SetupLightmaps(settings, 3, Vector4f(1, 1, 0, 0), true)); // no entry 3
    EXPECT_EQ(Tintlore::GetGlobalKeywords() & ((1u << on) | (1u << off)), 1u << off);
    DestroyObject(settings);
}
} // namespace

namespace
{
TEST_F(CameraTest, StoredForm)
{
    Camera& camera = NewCamera("camera");
    camera.SetClearFlags(2);
    camera.SetDepth(-3.5f);
    camera.SetCullingMask(0x00FF00F0u);
    camera.SetFov(45);

    TypeTree tree;
    GenerateTypeTree(camera, tree, 0, sizeof(Camera));
    EXPECT_EQ(tree.m_Type, "Camera");
    EXPECT_EQ(tree.m_Version, 2);
    std::vector<std::string> names;
    for (const TypeTree& field : tree.m_Children)
        names.push_back(field.m_Name);
    // The names and their order describe the stored format; a renamed or moved field would no
    // longer match data that is already saved.
    EXPECT_EQ(names, (std::vector<std::string>{"m_GameObject", "m_Enabled", "m_ClearFlags", "m_BackGroundColor",
                                               "m_NormalizedViewPortRect", "near clip plane", "far clip plane",
                                               "field of view", "orthographic", "orthographic size", "m_Depth",
                                               "m_CullingMask", "m_RenderingPath", "m_TargetTexture"}));
    for (const TypeTree& field : tree.m_Children)
        if (field.m_Name == "m_CullingMask")
        {
            EXPECT_EQ(field.m_Type, "BitField");
            EXPECT_EQ(field.m_Version, 2);
        }

    std::vector<UInt8> bytes;
    WriteObjectToVector(camera, bytes, 0);
    // Behaviour part (reference, enabled byte, alignment), then the fields at fixed places.
    ASSERT_EQ(bytes.size(), 88u);
    // Copying the bytes avoids reading through a pointer of the wrong type or alignment. The size
    // assertion above keeps the offsets used below inside the vector.
    auto word = [&](size_t offset)
    {
        UInt32 value;
        memcpy(&value, &bytes[offset], 4);
        return value;
    };
    auto real = [&](size_t offset)
    {
        float value;
        memcpy(&value, &bytes[offset], 4);
        return value;
    };
    EXPECT_EQ(word(12), 2u);              // clear flags
    EXPECT_EQ(real(56), 45.0f);           // field of view
    EXPECT_EQ(real(68), -3.5f);           // depth
    EXPECT_EQ(word(72), 0x00FF00F0u);     // culling mask

    // The copy starts with depth 0 and its own defaults, so equal bytes after the round trip mean
    // that reading restored the values set above.
    Camera& copy = NewCamera("copy");
    ReadObjectFromVector(copy, bytes, 0);
    std::vector<UInt8> again;
    WriteObjectToVector(copy, again, 0);
    EXPECT_EQ(bytes, again);
}
} // namespace
