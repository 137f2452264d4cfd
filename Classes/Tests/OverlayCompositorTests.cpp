#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include "Classes/OverlayCompositor.h"
#include "Classes/ShellState.h"
#include "Classes/iPhoneGlesSupport.h"
#include "Classes/iPhonePlayerInit.h"
#include "Platform/Application.h"
#include "Platform/PlatformViews.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
class OverlayCompositorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPlatformVideo(true));
        ResetShellState();
        InitScreenManager();
        SetMainScreen(320, 480, 1.0f);
        int width = 0, height = 0, api = 0;
        ASSERT_TRUE(CreateWindowAndGLView(width, height, api));
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 480);
    }
    void TearDown() override
    {
        ReleaseOverlayTexture();
        DestroyWindowAndGLView();
        ReleaseScreenManager();
        ResetShellState();
    }
    // The surface's pixel at window point (x, y) of a portrait surface, as RGBA.
    static uint32_t Read(int x, int y)
    {
        uint8_t rgba[4] = {};
        gGL->glReadPixels(x, 480 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
    }
};
} // namespace

TEST_F(OverlayCompositorTest, ViewsBlendOverTheFrameInTheViewsOrientation)
{
    const GLuint framebuffer = GetGLSurface().framebuffer;
    PlatformView red({0, 0, 40, 20});
    red.SetBackgroundColor({1, 0, 0, 1});
    red.SetAlpha(0.5f);
    const struct
    {
        int orientation;
        int x, y;         // a pixel the view covers
        int outX, outY;   // one it does not
    } cases[] = {
        {1, 5, 5, 60, 5},
        {2, 314, 474, 5, 5}, // upside down: the window's top left shows at the bottom right
    };
    for (const auto& c : cases)
    {
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        gGL->glClearColor(0, 0, 1, 1);
        gGL->glClear(GL_COLOR_BUFFER_BIT);
        CompositeOverlay(framebuffer, 320, 480, c.orientation); // no views yet: nothing drawn
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        EXPECT_EQ(Read(c.x, c.y), 0x0000FFFFu);
        GetApplicationWindow().AddSubview(red);
        CompositeOverlay(framebuffer, 320, 480, c.orientation);
        EXPECT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError()) << c.orientation;
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        // Half red over blue, within the steps of the surface's 16-bit colours.
        const uint32_t mixed = Read(c.x, c.y);
        EXPECT_NEAR(int(mixed >> 24), 128, 5) << c.orientation;
        EXPECT_NEAR(int((mixed >> 8) & 0xFF), 127, 5) << c.orientation;
        EXPECT_EQ(Read(c.outX, c.outY), 0x0000FFFFu) << c.orientation;
        red.RemoveFromSuperview();
    }
}

// Paused presents draw no game frame: the views go over the kept frame again,
// without piling up, and a view taken away during the pause leaves the game's
// frame as it was.
TEST_F(OverlayCompositorTest, PausedPresentsBlendTheViewsOverTheKeptFrame)
{
    const GLuint framebuffer = GetGLSurface().framebuffer;
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gGL->glClearColor(0, 0, 1, 1);
    gGL->glClear(GL_COLOR_BUFFER_BIT);
    PlatformView red({0, 0, 40, 20});
    red.SetBackgroundColor({1, 0, 0, 1});
    red.SetAlpha(0.5f);
    GetApplicationWindow().AddSubview(red);
    PresentContext();
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    const uint32_t mixed = Read(5, 5);
    EXPECT_NEAR(int(mixed >> 24), 128, 5);
    for (int tick = 0; tick < 3; ++tick)
    {
        PresentPausedFrame();
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        EXPECT_EQ(Read(5, 5), mixed) << tick;
        EXPECT_EQ(Read(200, 300), 0x0000FFFFu) << tick;
    }
    red.RemoveFromSuperview();
    PresentPausedFrame();
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    EXPECT_EQ(Read(5, 5), 0x0000FFFFu);
    EXPECT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());
}

// The views may come only after the last game frame (the interface opens
// between frames and pauses the player): the first paused present keeps that
// frame, so that a see-through view does not darken a little more each tick.
TEST_F(OverlayCompositorTest, ViewsShownAfterTheLastGameFrameDoNotPileUp)
{
    const GLuint framebuffer = GetGLSurface().framebuffer;
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gGL->glClearColor(0, 0, 1, 1);
    gGL->glClear(GL_COLOR_BUFFER_BIT);
    PresentContext(); // the game's frame, no views over it
    PlatformView shade({0, 0, 320, 480});
    shade.SetBackgroundColor({0, 0, 0, 0.3f});
    GetApplicationWindow().AddSubview(shade);
    uint32_t first = 0;
    for (int tick = 0; tick < 4; ++tick)
    {
        PresentPausedFrame();
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        const uint32_t seen = Read(200, 300);
        if (tick == 0)
        {
            first = seen;
            EXPECT_NEAR(int((seen >> 8) & 0xFF), 178, 5); // 70 % of the blue
        }
        EXPECT_EQ(seen, first) << tick;
    }
    shade.RemoveFromSuperview();
    PresentPausedFrame();
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    EXPECT_EQ(Read(200, 300), 0x0000FFFFu);
    EXPECT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());
}

// The engine numbers its textures itself and deletes them when a level goes:
// the overlay's textures must never be among those numbers, or a level change
// takes the overlay's picture with it (a black frame, and GL refusing the
// next partial upload into a texture that no longer has storage).
TEST_F(OverlayCompositorTest, TheEnginesTexturesLeaveTheOverlaysTexturesAlone)
{
    const GLuint framebuffer = GetGLSurface().framebuffer;
    PlatformView red({0, 0, 40, 20});
    red.SetBackgroundColor({1, 0, 0, 1});
    GetApplicationWindow().AddSubview(red);
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gGL->glClearColor(0, 0, 1, 1);
    gGL->glClear(GL_COLOR_BUFFER_BIT);
    KeepFrameUnderOverlay(framebuffer, 320, 480);
    CompositeOverlay(framebuffer, 320, 480, 1);
    ASSERT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());

    // A level's worth of engine textures made, filled and deleted.
    const unsigned char white[4] = {255, 255, 255, 255};
    for (int i = 0; i < 64; ++i)
    {
        const GLuint name = GLuint(GfxDeviceGLES::CreateTextureID());
        gGL->glBindTexture(GL_TEXTURE_2D, name);
        gGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        gGL->glDeleteTextures(1, &name);
    }
    gGL->glBindTexture(GL_TEXTURE_2D, 0);

    // The view changes and is drawn again: a partial upload into its texture.
    red.SetBackgroundColor({0, 1, 0, 1});
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    gGL->glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(PutBackFrameUnderOverlay(framebuffer, 320, 480));
    CompositeOverlay(framebuffer, 320, 480, 1);
    EXPECT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
    EXPECT_EQ(Read(5, 5), 0x00FF00FFu);     // the view, green now
    EXPECT_EQ(Read(200, 300), 0x0000FFFFu); // the kept frame around it
    red.RemoveFromSuperview();
}
