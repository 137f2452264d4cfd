/*
 * Gives the device tests their device and two ways to look at its work: the GL calls an action
 * makes and the pixels it leaves. Recording and counting share one recorder and reset it first, so
 * a result covers its own action alone.
 */
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"

void GfxDeviceTest::CreateDevice(const GLESProfileDescription* profile)
{
    m_Device = CreateTestDevice(profile, m_Recorder, m_Profile);
}

void GfxDeviceTest::TearDown()
{
    DestroyTestDevice(m_Device, m_Recorder, m_Profile);
}

std::vector<std::string> GfxDeviceTest::Record(const std::function<void()>& action)
{
    m_Recorder.Reset();
    m_Recorder.SetRecording(true);
    action();
    m_Recorder.SetRecording(false);
    // The lines also stay in the recorder until the next reset, so a test may drop this result and
    // ask m_Recorder.GetCalls(name) instead.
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
    ::SetUpPixelCamera(Device());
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
    // glTexImage2D fills whatever texture is bound to the active unit, so this relies on
    // SetTextureParams having left the new name bound.
    gGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}
