#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"

namespace
{
// A surface whose context is not OpenGL ES 1.x.
class OtherAPISurface : public GraphicsSurfaceGLES
{
public:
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
    EXPECT_EQ(destroyed + 1, OtherAPISurface::sDestroyed);
}

TEST_F(DeviceStartup, HeadlessSurfaceMakesTheDevice)
{
    SetCreateGraphicsSurface([]() -> GraphicsSurfaceGLES* { return HeadlessSurfaceGLES::Create(16, 16); });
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
    gGfxDevice->ReadPixels(8, 8, 1, 1, pixel);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[1]);
    ShutdownGfxDevice();
    EXPECT_EQ(nullptr, gGfxDevice);
}
} // namespace
