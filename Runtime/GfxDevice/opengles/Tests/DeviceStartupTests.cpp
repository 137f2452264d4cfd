/*
 * Tests starting and stopping the graphics device, and the timer that measures device time.
 * Startup asks an installed function for a surface, checks its context and then publishes the
 * device in a global pointer. The cases cover no function at all, a surface of the wrong API level
 * and a working headless surface that is cleared and read back. Each test undoes the global state
 * afterwards.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"
#include "Platform/Clock.h"
#include "Runtime/Utilities/DeviceInfo.h"

namespace
{
// A surface whose context is not OpenGL ES 1.x.
class OtherAPISurface : public GraphicsSurfaceGLES
{
public:
    // Static because startup destroys the surface itself, leaving no object to ask.
    static int sDestroyed;
    ~OtherAPISurface() override { ++sDestroyed; }
    int GetContextAPILevel() const override { return 2; }
    int GetWidth() const override { return 1; }
    int GetHeight() const override { return 1; }
    GLuint GetFramebuffer() const override { return 0; }
    bool MakeCurrent() override { return true; }
    void Present(const GfxDeviceStats&) override {}
};
int OtherAPISurface::sDestroyed = 0;

class DeviceStartup : public ::testing::Test
{
protected:
    // Runs after failed startups too, so shutdown has to cope with there being no device. The
    // capabilities go back to their defaults so that one test's values do not reach the next.
    void TearDown() override
    {
        ShutdownGfxDevice();
        SetCreateGraphicsSurface(nullptr);
        gGraphicsCaps = GraphicsCaps();
    }
    LogCapture m_Log;
};

TEST_F(DeviceStartup, NoSurfaceNoDevice)
{
    EXPECT_FALSE(InitializeGfxDevice());
    EXPECT_EQ(nullptr, gGfxDevice);
}

TEST_F(DeviceStartup, ContextsOfOtherAPIsMakeNoDevice)
{
    SetCreateGraphicsSurface([]() -> GraphicsSurfaceGLES* { return new OtherAPISurface(); });
    const int destroyed = OtherAPISurface::sDestroyed;
    EXPECT_FALSE(InitializeGfxDevice());
    EXPECT_EQ(nullptr, gGfxDevice);
    // A refused surface must still be deleted by startup, exactly once.
    EXPECT_EQ(destroyed + 1, OtherAPISurface::sDestroyed);
}

TEST_F(DeviceStartup, HeadlessSurfaceMakesTheDevice)
{
    SetCreateGraphicsSurface([]() -> GraphicsSurfaceGLES* { return HeadlessSurfaceGLES::Create(16, 16); });
    // Asserted, not just expected, because the lines below use the device pointer.
    ASSERT_TRUE(InitializeGfxDevice());
    ASSERT_NE(nullptr, gGfxDevice);
    EXPECT_EQ(kGfxRendererOpenGLES, gGfxDevice->GetRenderer());
    EXPECT_TRUE(gGfxDevice->IsValidState());
    EXPECT_FALSE(gGfxDevice->IsProjectionFlipped());
    EXPECT_EQ(16, gGfxDevice->GetSurface()->GetWidth());
    EXPECT_FALSE(gGraphicsCaps.rendererString.empty());
    const float red[4] = {1, 0, 0, 1};
    gGfxDevice->Clear(kGfxClearColor, red, 1.0f, 0);
    UInt8 pixel[4] = {};
    // One pixel from the middle of the 16 by 16 surface shows that the clear reached the
    // framebuffer.
    gGfxDevice->ReadPixels(8, 8, 1, 1, pixel);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[1]);
    ShutdownGfxDevice();
    EXPECT_EQ(nullptr, gGfxDevice);
}
} // namespace

// The timer adds up the spans between its starts and stops on the startup clock.
TEST(GfxDeviceFrameTimer, AddsTheStartedSpansOnTheStartupClock)
{
    FakeTimeSource clock;
    // Declared after the clock it refers to, so it is destroyed first.
    ScopedTimeSource scope(clock);
    GfxDeviceFrameTimer timer;
    timer.Stop(); // not started: nothing to add
    EXPECT_EQ(timer.GetTotalTime(), 0.0);
    // The fake clock moves only when advanced, so Start reads this same time.
    const double before = GetTimeSinceStartup();
    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_DOUBLE_EQ(timer.GetStartTime(), before);
    clock.AdvanceSeconds(0.25);
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    clock.AdvanceSeconds(1.0); // stopped: not counted
    timer.Start();
    clock.AdvanceSeconds(0.5);
    timer.Stop();
    // 0.25 + 0.5 seconds; the second spent stopped is left out.
    EXPECT_NEAR(timer.GetTotalTime(), 0.75, 1e-9);
}
