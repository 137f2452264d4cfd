#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"

HeadlessSurfaceGLES& GetTestSurface()
{
    static HeadlessSurfaceGLES* surface = HeadlessSurfaceGLES::Create(kTestSurfaceSize, kTestSurfaceSize);
    if (!surface)
    {
        ADD_FAILURE() << "no headless OpenGL ES 1.1 surface";
        std::abort();
    }
    return *surface;
}

void GfxDeviceTest::CreateDevice(const GLESProfileDescription* profile)
{
    HeadlessSurfaceGLES& surface = GetTestSurface();
    surface.MakeCurrent();
    while (gGL->glGetError() != GL_NO_ERROR)
    {
    }
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, surface.GetFramebuffer());
    if (profile)
    {
        m_Profile = std::make_unique<GLESCapabilityProfile>(*profile);
        m_Profile->Begin();
    }
    m_Recorder.Begin();
    gGraphicsCaps = GraphicsCaps();
    m_Device = CreateGfxDeviceGLES(&surface);
    gGfxDevice = m_Device;
    m_Recorder.Reset();
}

void GfxDeviceTest::TearDown()
{
    // Nothing the device does may leave a GL error behind.
    if (m_Device)
    {
        EXPECT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());
    }
    delete m_Device;
    m_Device = nullptr;
    gGfxDevice = nullptr;
    m_Recorder.End();
    if (m_Profile)
        m_Profile->End();
    gGraphicsCaps = GraphicsCaps();
}

std::vector<std::string> GfxDeviceTest::Record(const std::function<void()>& action)
{
    m_Recorder.Reset();
    m_Recorder.SetRecording(true);
    action();
    m_Recorder.SetRecording(false);
    return m_Recorder.GetCalls();
}

int GfxDeviceTest::CountCalls(const std::function<void()>& action)
{
    m_Recorder.Reset();
    action();
    return m_Recorder.GetCallCount();
}

void GfxDeviceTest::SetUpPixelCamera()
{
    GfxDeviceGLES& device = Device();
    device.SetViewport(0, 0, kTestSurfaceSize, kTestSurfaceSize);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, kTestSurfaceSize, 0.0f, kTestSurfaceSize, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    GfxBlendState blend;
    device.SetBlendState(device.CreateBlendState(blend), 0.0f);
    GfxDepthState depth;
    depth.depthFunc = kFuncDisabled;
    depth.depthWrite = false;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
}

std::vector<int> GfxDeviceTest::ReadPixel(int x, int y)
{
    UInt8 rgba[4] = {};
    Device().ReadPixels(x, y, 1, 1, rgba);
    return {rgba[0], rgba[1], rgba[2], rgba[3]};
}

int GfxDeviceTest::MakeSolidTexture(UInt8 r, UInt8 g, UInt8 b, UInt8 a)
{
    GfxDeviceGLES& device = Device();
    const int texture = device.CreateTextureID();
    const UInt8 pixels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    device.SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);
    gGL->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}
