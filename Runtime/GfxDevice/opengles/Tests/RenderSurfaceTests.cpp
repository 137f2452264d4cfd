// Render surfaces: storage, switching between the device's framebuffer and
// the shell's, copies of the frame into a texture.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/TextureReadback.h"

namespace
{
using Lines = std::vector<std::string>;
typedef std::vector<int> Pixel;

Pixel PixelAt(const std::vector<UInt8>& rgba, int width, int x, int y)
{
    // Rows are tightly packed with four bytes a pixel: at width 16, pixel (5, 5) starts at byte (5
    // * 16 + 5) * 4 = 340. The coordinates are not checked against the buffer.
    const UInt8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The PowerVR profile without some of its extensions.
GLESProfileDescription PowerVRWithout(std::initializer_list<const char*> removed)
{
    GLESProfileDescription description = GetPowerVRProfileDescription();
    for (const char* extension : removed)
    {
        // The search is for plain text, not whole words, so pass complete extension names. A name
        // that is not listed changes nothing, and an erased one leaves its surrounding spaces
        // behind.
        const size_t at = description.extensions.find(extension);
        if (at != std::string::npos)
            description.extensions.erase(at, std::string(extension).size());
    }
    return description;
}

// Tests get a colour and depth pair from MakeTarget and give it back through Destroy. They switch
// to the back buffer before that, except where destroying an active surface is itself the test.
class RenderSurface : public GfxDeviceTest
{
protected:
    // The byte counts are written by the create calls and passed back on destruction, so that the
    // device's total returns to zero.
    struct Target
    {
        RenderSurfaceGLES* color = nullptr;
        RenderSurfaceGLES* depth = nullptr;
        int colorBytes = 0;
        int depthBytes = 0;
    };
    Target MakeTarget(int size, int format = kRTFormatARGB32)
    {
        Target target;
        target.color = Device().CreateRenderColorSurface(Device().CreateTextureID(), size, size, format, true,
                                                         false, false, target.colorBytes);
        // Depth is given texture name 0 and is kept in a renderbuffer instead, as the first test
        // checks.
        target.depth = Device().CreateRenderDepthSurface(0, size, size, 1, true, false, target.depthBytes);
        return target;
    }
    void Destroy(Target& target)
    {
        Device().DestroyRenderSurface(target.color, target.colorBytes);
        Device().DestroyRenderSurface(target.depth, target.depthBytes);
    }
    GLint BoundFramebuffer()
    {
        // Asks GL rather than the device's own record. The -1 is no framebuffer name, so a query
        // that writes nothing cannot pass for a match.
        GLint bound = -1;
        gGL->glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        return bound;
    }
    void ClearTo(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1.0f};
        Device().SetViewport(0, 0, 16, 16);
        // A GL clear is limited by the scissor rectangle, so it has to be off for the whole target
        // to be filled.
        Device().DisableScissor();
        Device().Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0);
    }
};
} // namespace

TEST_F(RenderSurface, DrawsIntoTheSurfaceAndSwitchesBack)
{
    Target target = MakeTarget(16);
    ASSERT_NE(target.color, nullptr);
    ASSERT_NE(target.depth, nullptr);
    // ARGB32 takes 4 bytes a pixel and this depth surface 2: 1024 + 512 = 1536 bytes, which is the
    // 16 * 16 * 6 of the total.
    EXPECT_EQ(target.colorBytes, 16 * 16 * 4);
    EXPECT_EQ(target.depthBytes, 16 * 16 * 2);
    EXPECT_EQ(Device().GetRenderSurfaceBytes(), 16 * 16 * 6);
    EXPECT_NE(target.depth->renderbuffer, 0u);

    ASSERT_TRUE(Device().SetRenderTargets(target.color, target.depth, 0));
    EXPECT_EQ(Device().GetActiveRenderColorSurface(), target.color);
    EXPECT_EQ(BoundFramebuffer(), GLint(Device().GetState().renderTextureFramebuffer));
    ClearTo(1.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Device().SetRenderTargets(nullptr, nullptr, 0));
    // Going back means binding the test surface's own framebuffer, whatever its name is.
    EXPECT_EQ(BoundFramebuffer(), GLint(GetTestSurface().GetFramebuffer()));
    EXPECT_EQ(Device().GetFrameStats().renderTargetSwitches, 2);
    // The texture is read only after the switch back, when it is no longer the target being drawn
    // into.
    EXPECT_EQ(PixelAt(ReadTexture(target.color->textureID, 16, 16), 16, 5, 5), (Pixel{255, 0, 0, 255}));
    Destroy(target);
    EXPECT_EQ(Device().GetRenderSurfaceBytes(), 0);
}

TEST_F(RenderSurface, TheSameTargetsAgainChangeNothing)
{
    Target target = MakeTarget(16);
    EXPECT_TRUE(Device().SetRenderTargets(target.color, target.depth, 0));
    // Starts out true, so the false checked below can only come from the second call.
    bool changed = true;
    EXPECT_EQ(CountCalls([&] { changed = Device().SetRenderTargets(target.color, target.depth, 0); }), 0);
    EXPECT_FALSE(changed);
    // Leaves the surfaces before they go; destroying an active one takes the warning path tested
    // next.
    Device().SetRenderTargets(nullptr, nullptr, 0);
    Destroy(target);
}

TEST_F(RenderSurface, DestroyingTheActiveSurfaceSwitchesToTheBackBuffer)
{
    Target target = MakeTarget(16);
    ASSERT_TRUE(Device().SetRenderTargets(target.color, target.depth, 0));
    // No switch is made beforehand: the destroy call has to bind the back buffer itself, and it
    // also nulls the pointer it was given.
    Device().DestroyRenderSurface(target.color, target.colorBytes);
    EXPECT_EQ(target.color, nullptr);
    EXPECT_TRUE(m_Log.Contains(
        "RenderTexture warning: Destroying active render texture. Switching to main context."));
    EXPECT_EQ(Device().GetActiveRenderColorSurface(), nullptr);
    EXPECT_EQ(BoundFramebuffer(), GLint(GetTestSurface().GetFramebuffer()));
    Device().DestroyRenderSurface(target.depth, target.depthBytes);
    // A null surface is accepted and must not reach GL at all.
    RenderSurfaceGLES* none = nullptr;
    EXPECT_EQ(CountCalls([&] { Device().DestroyRenderSurface(none, 0); }), 0);
}

TEST_F(RenderSurface, ResolveCopiesTheBoundFrameIntoTheTexture)
{
    Target target = MakeTarget(16);
    SetUpPixelCamera();
    // No render target has been set, so the green goes to the back buffer, and the texture can
    // only get it through the resolve.
    ClearTo(0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(Device().ResolveColorSurface(target.color, target.depth, 0, 0, 16, 16));
    EXPECT_EQ(PixelAt(ReadTexture(target.color->textureID, 16, 16), 16, 8, 8), (Pixel{0, 255, 0, 255}));
    // Without a colour surface there is nothing to copy into, and the answer is false.
    EXPECT_FALSE(Device().ResolveColorSurface(nullptr, target.depth, 0, 0, 16, 16));
    Destroy(target);
}

TEST_F(RenderSurface, DefaultFormatFollowsTheActiveSurface)
{
    EXPECT_EQ(Device().GetDefaultRenderTextureFormat(), kRTFormatARGB32);
    ASSERT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[kRTFormatRGB565]);
    Target target = MakeTarget(16, kRTFormatRGB565);
    // RGB565 packs a pixel into 2 bytes, half of what ARGB32 takes.
    EXPECT_EQ(target.colorBytes, 16 * 16 * 2);
    Device().SetRenderTargets(target.color, target.depth, 0);
    // The default now follows the active surface, where the back buffer gave ARGB32 above.
    EXPECT_EQ(Device().GetDefaultRenderTextureFormat(), kRTFormatRGB565);
    Device().SetRenderTargets(nullptr, nullptr, 0);
    Destroy(target);
}

TEST_F(RenderSurface, SurfacesTheDeviceCannotMakeAreRefused)
{
    // Starts at -1 so that the 0 below shows a refusal writes the count as well.
    int bytes = -1;
    EXPECT_EQ(Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, kRTFormatARGB32, true,
                                                true, false, bytes),
              nullptr); // cube
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16, kRTFormatDepth, true,
                                                false, false, bytes),
              nullptr); // not a supported colour format here
    // Mip maps are not rendered into on this device.
    RenderSurfaceGLES* surface = Device().CreateRenderColorSurface(Device().CreateTextureID(), 16, 16,
                                                                   kRTFormatARGB32, true, false, true, bytes);
    // The wish for mip maps is dropped, not refused: the surface is made with one level and
    // counted as 16 * 16 * 4 = 1024 bytes, without the further third a full chain would add.
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->hasMipMaps);
    EXPECT_EQ(bytes, 16 * 16 * 4);
    Device().DestroyRenderSurface(surface, bytes);
}

TEST_F(RenderSurface, DepthStorageFollowsTheDepth24Extension)
{
    const GLESProfileDescription withoutDepth24 = PowerVRWithout({"GL_OES_depth24"});
    for (const GLESProfileDescription* profile : {&GetPowerVRProfileDescription(), &withoutDepth24})
    {
        // SetUp has already made a device, so each pass replaces the one before it. The last is
        // left to the fixture's TearDown.
        TearDown();
        CreateDevice(profile);
        // The expectation follows the probed capability, so the same checks serve both profiles.
        const bool depth24 = gGraphicsCaps.hasRenderTargetDepth24;
        int bytes = 0;
        RenderSurfaceGLES* depth = nullptr;
        Record([&] { depth = Device().CreateRenderDepthSurface(0, 8, 8, 2, true, false, bytes); });
        ASSERT_NE(depth, nullptr);
        // 24-bit depth is counted as 4 bytes a pixel: 8 * 8 * 4 = 256 bytes, against 128 for
        // 16-bit depth.
        EXPECT_EQ(bytes, 8 * 8 * (depth24 ? 4 : 2));
        EXPECT_EQ(m_Recorder.GetCalls("glRenderbufferStorageOES"),
                  (Lines{FormatGLCall("glRenderbufferStorageOES", GL_RENDERBUFFER_OES,
                                      depth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16_OES, 8, 8)}));
        Device().DestroyRenderSurface(depth, bytes);
    }
}

TEST_F(RenderSurface, NonPowerOfTwoSurfacesNeedNonPowerOfTwoSupport)
{
    TearDown();
    // The limited extension is what gives this profile level 1, so without it the level falls to
    // 0.
    const GLESProfileDescription withoutNPOT = PowerVRWithout({"GL_APPLE_texture_2D_limited_npot"});
    CreateDevice(&withoutNPOT);
    ASSERT_EQ(gGraphicsCaps.npotLevel, 0);
    int bytes = -1;
    // 12 is not a power of two, so colour and depth are both refused at this level.
    EXPECT_EQ(Device().CreateRenderColorSurface(Device().CreateTextureID(), 12, 12, kRTFormatARGB32, false,
                                                false, false, bytes),
              nullptr);
    EXPECT_EQ(Device().CreateRenderDepthSurface(0, 12, 12, 1, false, false, bytes), nullptr);
    EXPECT_EQ(bytes, 0);
    // Refused surfaces must not add to the device's total.
    EXPECT_EQ(Device().GetRenderSurfaceBytes(), 0);
}
