/*
 * Creates an OpenGL ES 1.x context that needs no window, with a framebuffer object standing in for
 * the back buffer. Create runs Init, which goes from display to context to GL function table to
 * framebuffer, each step relying on the one before. A failed step makes Create delete the
 * half-built object, and the destructor then releases whatever was reached. GL calls go through
 * the shared gGL table and act on the current context, so Present and the teardown make their own
 * context current first.
 */
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"

#include <EGL/eglext.h>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
EGLDisplay GetSurfacelessDisplay()
{
    // An extension function has to be looked up at run time. A null result becomes EGL_NO_DISPLAY,
    // which Init reports as a failure.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay)
        return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// A configuration is only needed when the driver cannot make a context without one.
EGLConfig ChooseConfig(EGLDisplay display)
{
    // EGL looks for window-capable configurations unless told otherwise, and a platform without
    // windows need not have one, so pbuffer support is asked for instead.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (eglChooseConfig(display, attributes, &config, 1, &count) && count > 0)
        return config;
    return EGL_NO_CONFIG_KHR;
}
} // namespace

HeadlessSurfaceGLES::HeadlessSurfaceGLES()
    : m_Display(EGL_NO_DISPLAY), m_Context(EGL_NO_CONTEXT), m_Framebuffer(0), m_ColorRenderbuffer(0),
      m_DepthRenderbuffer(0), m_Width(0), m_Height(0), m_PresentCount(0)
{
}

HeadlessSurfaceGLES* HeadlessSurfaceGLES::Create(int width, int height)
{
    HeadlessSurfaceGLES* surface = new HeadlessSurfaceGLES();
    if (!surface->Init(width, height))
    {
        delete surface;
        return nullptr;
    }
    return surface;
}

bool HeadlessSurfaceGLES::Init(int width, int height)
{
    if (width <= 0 || height <= 0)
    {
        ErrorString(FormatString("Headless GL surface: invalid size %d x %d", width, height));
        return false;
    }
    m_Display = GetSurfacelessDisplay();
    EGLint major = 0, minor = 0;
    // Initialising a display again is harmless in EGL, so a second surface can pass through here
    // while the first one is alive.
    if (m_Display == EGL_NO_DISPLAY || !eglInitialize(m_Display, &major, &minor))
    {
        ErrorString("Headless GL surface: no EGL surfaceless display");
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    m_Context = eglCreateContext(m_Display, ChooseConfig(m_Display), EGL_NO_CONTEXT, contextAttributes);
    if (m_Context == EGL_NO_CONTEXT || !MakeCurrent())
    {
        ErrorString(
            FormatString("Headless GL surface: no OpenGL ES 1.1 context (EGL error 0x%x)", eglGetError()));
        return false;
    }
    // Runs only once the context is current, and keeps a table that is already installed.
    if (!gGL)
        SetGLESDispatch(nullptr);
    // Framebuffer objects are an extension in OpenGL ES 1.x, so their entries can be null and are
    // tested before the first call.
    if (!gGL->glGenFramebuffersOES || !gGL->glRenderbufferStorageOES)
    {
        ErrorString("Headless GL surface: the context has no framebuffer objects");
        return false;
    }

    m_Width = width;
    m_Height = height;
    gGL->glGenFramebuffersOES(1, &m_Framebuffer);
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_Framebuffer);
    gGL->glGenRenderbuffersOES(1, &m_ColorRenderbuffer);
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_ColorRenderbuffer);
    gGL->glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES,
                                      m_ColorRenderbuffer);
    gGL->glGenRenderbuffersOES(1, &m_DepthRenderbuffer);
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_DepthRenderbuffer);
    gGL->glRenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_DEPTH_COMPONENT16_OES, width, height);
    gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_RENDERBUFFER_OES,
                                      m_DepthRenderbuffer);
    const GLenum status = gGL->glCheckFramebufferStatusOES(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
    {
        ErrorString(FormatString("Headless GL surface: framebuffer incomplete (0x%x)", status));
        return false;
    }
    // The colour renderbuffer stays bound: it is what a present shows.
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_ColorRenderbuffer);
    // A context first made current without a surface starts with an empty viewport, so the size
    // has to be set here.
    gGL->glViewport(0, 0, width, height);
    return true;
}

HeadlessSurfaceGLES::~HeadlessSurfaceGLES()
{
    if (m_Context != EGL_NO_CONTEXT)
    {
        // The object names belong to this context; deleting them under another one could hit that
        // context's objects. If it cannot be made current, destroying the context frees them, as
        // it shares with no other.
        if (MakeCurrent())
            DestroyFramebuffer();
        eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(m_Display, m_Context);
    }
    // The display stays initialised: other surfaces of the process share it.
}

void HeadlessSurfaceGLES::DestroyFramebuffer()
{
    // The table may still be null when Init failed early; no names exist then.
    if (!gGL || !gGL->glDeleteFramebuffersOES)
        return;
    gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    if (m_Framebuffer)
        gGL->glDeleteFramebuffersOES(1, &m_Framebuffer);
    if (m_ColorRenderbuffer)
        gGL->glDeleteRenderbuffersOES(1, &m_ColorRenderbuffer);
    if (m_DepthRenderbuffer)
        gGL->glDeleteRenderbuffersOES(1, &m_DepthRenderbuffer);
    m_Framebuffer = m_ColorRenderbuffer = m_DepthRenderbuffer = 0;
}

bool HeadlessSurfaceGLES::MakeCurrent()
{
    return eglMakeCurrent(m_Display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_Context) == EGL_TRUE;
}

void HeadlessSurfaceGLES::Present(const GfxDeviceStats& stats)
{
    MakeCurrent();
    // Creating a render texture's depth surface binds another renderbuffer, so the colour one is
    // bound again.
    gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, m_ColorRenderbuffer);
    gGL->glFlush();
    m_LastStats = stats;
    ++m_PresentCount;
}
