#pragma once
// An OpenGL ES 1.1 surface with no display: an EGL context on Mesa's
// surfaceless platform, made current, and a framebuffer object with an RGBA8
// colour renderbuffer and a depth renderbuffer as the back buffer. Presenting
// flushes GL and keeps the frame's statistics. Frames are read back with
// glReadPixels (GfxDeviceGLES::ReadPixels).
#include <EGL/egl.h>

#include "Runtime/GfxDevice/opengles/GfxDeviceStats.h"
#include "Runtime/GfxDevice/opengles/GraphicsSurfaceGLES.h"

class HeadlessSurfaceGLES : public GraphicsSurfaceGLES
{
public:
    // Null (with the reason logged) when EGL or the framebuffer cannot be had.
    static HeadlessSurfaceGLES* Create(int width, int height);
    ~HeadlessSurfaceGLES() override;

    int GetContextAPILevel() const override { return 1; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    GLuint GetFramebuffer() const override { return m_Framebuffer; }
    bool MakeCurrent() override;
    void Present(const GfxDeviceStats& stats) override;

    int GetPresentCount() const { return m_PresentCount; }
    const GfxDeviceStats& GetLastPresentedStats() const { return m_LastStats; }

private:
    HeadlessSurfaceGLES();
    bool Init(int width, int height);
    void DestroyFramebuffer();

    EGLDisplay m_Display;
    EGLContext m_Context;
    GLuint m_Framebuffer;
    GLuint m_ColorRenderbuffer;
    GLuint m_DepthRenderbuffer;
    int m_Width;
    int m_Height;
    int m_PresentCount;
    GfxDeviceStats m_LastStats;
};
