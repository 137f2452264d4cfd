/*
 * Creates, owns and shuts down the OpenGL ES 1.x device and keeps its cached copy of GL state.
 * InitializeGfxDevice asks the registered factory for a surface, checks its API level, probes the
 * capabilities and then builds the device; ShutdownGfxDevice undoes this in reverse. The device
 * only borrows its surface, which a file-wide pointer owns.
 */
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"
#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/LogAssert.h"

GfxDeviceGLES* gGfxDevice = nullptr;

namespace
{
GraphicsSurfaceGLES* NoGraphicsSurface()
{
    return nullptr;
}

CreateGraphicsSurfaceFunc* gCreateGraphicsSurface = &NoGraphicsSurface;
GraphicsSurfaceGLES* gInitializedSurface = nullptr;
} // namespace

void SetCreateGraphicsSurface(CreateGraphicsSurfaceFunc* create)
{
    // Null puts back the factory that returns no surface, so the pointer can be called without a
    // test.
    gCreateGraphicsSurface = create ? create : &NoGraphicsSurface;
}

CreateGraphicsSurfaceFunc* GetCreateGraphicsSurface()
{
    return gCreateGraphicsSurface;
}

unsigned GetGLCompareFunction(int function)
{
    static const GLenum kFunctions[kFuncCount] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                                  GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    // A value outside the table falls back to GL_ALWAYS; index 4 gives GL_LEQUAL.
    return function >= 0 && function < kFuncCount ? kFunctions[function] : GL_ALWAYS;
}

DeviceStateGLES::DeviceStateGLES()
{
    Invalidate();
}

DeviceStateGLES::~DeviceStateGLES()
{
    delete dynamicVBO;
}

// Resets the cached values without any GL call. Most fields get a value that no real setting has,
// such as -1, so that the cache does not claim to know what GL holds. The dynamic vertex buffer
// object is kept.
void DeviceStateGLES::Invalidate()
{
    renderTextureFramebuffer = 0;
    depthFunc = depthWrite = -1;
    blending = srcBlend = dstBlend = srcBlendAlpha = dstBlendAlpha = -1;
    alphaFunc = -1;
    alphaValue = -1.0f;
    culling = -1;
    appBackfaceMode = false;
    normalization = scissor = lighting = -1;
    const ColorRGBAf unknown(-1.0f, -1.0f, -1.0f, -1.0f);
    matDiffuse = matAmbient = matSpecular = matEmissive = ambient = unknown;
    matShininess = -1.0f;
    colorMaterial = -1;
    offsetFactor = offsetUnits = -1000.0f;
    colorWriteMask = -1;
    color = unknown;
    for (TextureUnitStateGLES& unit : textures)
        unit = TextureUnitStateGLES();
    activeTextureUnit = -1;
    texGenPositionMask = texGenNormalMask = 0;
    for (LightStateGLES& light : lights)
        light = LightStateGLES();
    for (int i = 0; i < 4; ++i)
        viewport[i] = scissorRect[i] = 0;
    lastTextureCombiners = nullptr;
    lastTextureSheet = nullptr;
    // The interned states survive, but none is known to be applied any more.
    currentBlendState = nullptr;
    currentDepthState = nullptr;
    currentRasterState = nullptr;
    viewMatrix.SetIdentity();
    worldMatrix.SetIdentity();
    projectionMatrix.SetIdentity();
}

GfxDeviceGLES::GfxDeviceGLES(GraphicsSurfaceGLES* surface)
    : m_Surface(surface), m_Renderer(kGfxRendererOpenGLES), m_TextureCombinerPairCache(false),
      m_ClientArrayMask(0), m_ActiveColorSurface(nullptr), m_ActiveDepthSurface(nullptr)
{
    if (!gGL)
        SetGLESDispatch(nullptr);
    ImmediateModeGLES& immediate = m_State.immediate;
    // Each quad takes six indices and four vertices, so quad 2 writes from index 12 and refers to
    // vertices from 8 on.
    for (int quad = 0; quad < kImmediateQuadCount; ++quad)
        FillQuadIndices(immediate.quadIndices + quad * 6, quad * 4);
    ConsolePrintf("Creating OpenGLES1.x graphics device\n");
    InvalidateState();
    m_Stats.ResetCounters();
}

GfxDeviceGLES::~GfxDeviceGLES()
{
    if (gGfxDevice == this)
        gGfxDevice = nullptr;
}

void GfxDeviceGLES::PresentFrame()
{
    if (m_Surface)
        m_Surface->Present(m_Stats);
}

void GfxDeviceFrameTimer::Start()
{
    m_Start = GetTimeSinceStartup();
    m_Running = true;
}

void GfxDeviceFrameTimer::Stop()
{
    if (!m_Running)
        return;
    // Adds to the total, so several Start and Stop pairs sum up: 10.0 to 10.5 adds 0.5 seconds.
    m_Total += GetTimeSinceStartup() - m_Start;
    m_Running = false;
}

void GfxDeviceGLES::Finish()
{
    gGL->glFinish();
}

bool GfxDeviceGLES::ReadPixels(int x, int y, int width, int height, void* destination)
{
    // Outside the bound framebuffer GL leaves the bytes undefined (zeros here,
    // which look like a black pixel), and a far-off corner overflows the
    // driver's own clipping: only a rectangle wholly inside it is read.
    const RenderSurfaceGLES* bound = m_ActiveColorSurface ? m_ActiveColorSurface : m_ActiveDepthSurface;
    // With no active surface the graphics surface gives the size; with neither it is 0 and the
    // read is refused.
    const int boundWidth = bound ? bound->width : m_Surface ? m_Surface->GetWidth() : 0;
    const int boundHeight = bound ? bound->height : m_Surface ? m_Surface->GetHeight() : 0;
    // Compares x with boundWidth - width because x + width could overflow. At a bound width of 480
    // and a width of 100, the largest x accepted is 380.
    if (destination == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || width > boundWidth ||
        height > boundHeight || x > boundWidth - width || y > boundHeight - height)
        return false;
    // Four bytes per pixel: a 16 by 16 read needs 1024 bytes at destination.
    gGL->glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    return true;
}

bool GfxDeviceGLES::ActiveSurfaceHasColor() const
{
    return !m_ActiveColorSurface || (m_ActiveColorSurface->format != kRTFormatDepth &&
                                     m_ActiveColorSurface->format != kRTFormatDepthOnly);
}

GfxDeviceGLES* CreateGfxDeviceGLES(GraphicsSurfaceGLES* surface)
{
    if (!gGL)
        SetGLESDispatch(nullptr);
    // Probing queries GL, so the surface's context must already exist, and gGL must be set.
    ProbeGraphicsCaps(gGraphicsCaps);
    return new GfxDeviceGLES(surface);
}

bool InitializeGfxDevice()
{
    GraphicsSurfaceGLES* surface = gCreateGraphicsSurface();
    if (!surface)
        return false;
    // The surface is not yet stored anywhere, so a rejected one is deleted here.
    if (surface->GetContextAPILevel() != 1)
    {
        delete surface;
        return false;
    }
    gInitializedSurface = surface;
    gGfxDevice = CreateGfxDeviceGLES(surface);
    return gGfxDevice != nullptr;
}

void ShutdownGfxDevice()
{
    // The device goes first because it still points at the surface. A second call deletes only
    // null pointers, which does nothing.
    delete gGfxDevice;
    gGfxDevice = nullptr;
    delete gInitializedSurface;
    gInitializedSurface = nullptr;
}
