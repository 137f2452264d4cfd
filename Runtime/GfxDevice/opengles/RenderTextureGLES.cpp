// Render surfaces of GfxDeviceGLES: the colour and depth storage of render
// textures (GL textures or renderbuffers) attached to the device's one
// framebuffer object, the switch between it and the shell's framebuffer, and
// copies of the bound frame into a texture.
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsSurfaceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
bool IsDepthOnlyFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatDepthOnly;
}

// The range test comes first because the format indexes the capability array.
bool IsSupportedRenderFormat(int format)
{
    return format >= 0 && format < kRenderTextureFormatCount &&
           gGraphicsCaps.supportsRenderTextureFormat[format];
}

// GL can hold several error flags and hands out one per call, so a single read could leave an old
// error to be taken for a new one.
void ClearGLErrors()
{
    while (gGL->glGetError() != GL_NO_ERROR)
    {
    }
}

// GL format, type and bytes per pixel of a colour RenderTextureFormat.
void ColorStorage(int format, GLenum& glFormat, GLenum& type, int& bytesPerPixel)
{
    // The defaults describe 32-bit RGBA; the 4444 and 1555 cases change only the type and size,
    // and unlisted formats keep the defaults.
    glFormat = GL_RGBA;
    type = GL_UNSIGNED_BYTE;
    bytesPerPixel = 4;
    switch (format)
    {
    case kRTFormatRGB565:
        glFormat = GL_RGB;
        type = GL_UNSIGNED_SHORT_5_6_5;
        bytesPerPixel = 2;
        break;
    case kRTFormatARGB4444:
        type = GL_UNSIGNED_SHORT_4_4_4_4;
        bytesPerPixel = 2;
        break;
    case kRTFormatARGB1555:
        type = GL_UNSIGNED_SHORT_5_5_5_1;
        bytesPerPixel = 2;
        break;
    default:
        break;
    }
}
} // namespace

// Creates the one framebuffer object that render textures take turns in. Repeated calls are cheap,
// and the name stays 0 when the device cannot render to textures.
void GfxDeviceGLES::EnsureRenderTextureFramebuffer()
{
    if (m_State.renderTextureFramebuffer != 0 || !gGraphicsCaps.hasRenderToTexture)
        return;
    GLuint framebuffer = 0;
    gGL->glGenFramebuffersOES(1, &framebuffer);
    m_State.renderTextureFramebuffer = framebuffer;
}

// Returns null with bytes at 0 when the request cannot be met. Otherwise the caller owns the
// surface and must hand the same byte count to DestroyRenderSurface, or m_RenderSurfaceBytes
// drifts.
RenderSurfaceGLES* GfxDeviceGLES::CreateRenderColorSurface(int textureID, int width, int height, int format,
                                                           bool isPOT, bool isCube, bool mipMaps, int& bytes)
{
    EnsureRenderTextureFramebuffer();
    bytes = 0;
    if (!gGraphicsCaps.hasRenderToTexture || (!isPOT && gGraphicsCaps.npotLevel == 0) || isCube ||
        !IsSupportedRenderFormat(format))
        return nullptr;
    RenderSurfaceGLES* surface = new RenderSurfaceGLES();
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->isPOT = isPOT;
    surface->isColor = true;
    surface->format = format;
    surface->isCube = isCube;
    // Cube targets were turned away above, so isCube is false here and the flag stays off when the
    // driver cannot build mipmaps.
    surface->hasMipMaps = gGraphicsCaps.hasRenderTextureMipMaps ? mipMaps : isCube;
    // Depth-only formats have no colour storage; without a texture name there is nothing to store into.
    if (IsDepthOnlyFormat(format) || textureID == 0)
        return surface;

    GLenum glFormat, type;
    int bytesPerPixel;
    ColorStorage(format, glFormat, type, bytesPerPixel);
    SetTexture(0, textureID, kTexDim2D);
    // GL's default minification filter expects mipmaps, and a texture without them would count as
    // incomplete. Edge clamping is what limited support for non-power-of-two sizes demands.
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Null data reserves the storage and leaves its contents undefined. OpenGL ES wants the
    // internal format equal to the pixel format, hence glFormat twice.
    gGL->glTexImage2D(GL_TEXTURE_2D, 0, glFormat, width, height, 0, glFormat, type, nullptr);
    bytes = width * height * bytesPerPixel;
    if (surface->hasMipMaps)
    {
        gGL->glGenerateMipmapOES(GL_TEXTURE_2D);
        // The smaller levels add a quarter, a sixteenth and so on, about a third in all: 256 x 256
        // at 4 bytes is 262144, plus 87381.
        bytes += bytes / 3;
    }
    m_RenderSurfaceBytes += bytes;
    return surface;
}

// Gives a depth texture when there is a texture name, a renderbuffer when only a depth format is
// given, and a surface without storage when both are 0. That last one still matters, because
// SwitchRenderTargets goes off screen only when it gets both a colour and a depth surface.
RenderSurfaceGLES* GfxDeviceGLES::CreateRenderDepthSurface(int textureID, int width, int height,
                                                           int depthFormat, bool isPOT, bool, int& bytes)
{
    EnsureRenderTextureFramebuffer();
    bytes = 0;
    if (!gGraphicsCaps.hasRenderToTexture || (!isPOT && gGraphicsCaps.npotLevel == 0))
        return nullptr;
    RenderSurfaceGLES* surface = new RenderSurfaceGLES();
    surface->textureID = textureID;
    surface->width = width;
    surface->height = height;
    surface->isPOT = isPOT;
    surface->isColor = false;
    surface->format = depthFormat;
    if (textureID != 0)
    {
        SetTexture(0, textureID, kTexDim2D);
        gGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16_OES, width, height, 0,
                          GL_DEPTH_COMPONENT16_OES, GL_UNSIGNED_BYTE, nullptr);
        bytes = width * height * 2;
    }
    else if (depthFormat != 0)
    {
        // Format 2 asks for 24 bits and falls back to 16 where the driver lacks them; other
        // non-zero formats get 16.
        const bool depth24 = depthFormat == 2 && gGraphicsCaps.hasRenderTargetDepth24;
        GLuint renderbuffer = 0;
        gGL->glGenRenderbuffersOES(1, &renderbuffer);
        gGL->glBindRenderbufferOES(GL_RENDERBUFFER_OES, renderbuffer);
        gGL->glRenderbufferStorageOES(GL_RENDERBUFFER_OES,
                                      depth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16_OES, width,
                                      height);
        surface->renderbuffer = renderbuffer;
        // A 24-bit texel is counted as 4 bytes: 512 x 512 counts 1048576 bytes, against 524288 at
        // 16 bits.
        bytes = width * height * (depth24 ? 4 : 2);
    }
    m_RenderSurfaceBytes += bytes;
    return surface;
}

// Takes the pointer by reference and nulls it, so the caller's copy does not dangle. The byte
// count must be the one reported at creation.
void GfxDeviceGLES::DestroyRenderSurface(RenderSurfaceGLES*& surface, int bytes)
{
    if (!surface)
        return;
    m_RenderSurfaceBytes -= bytes;
    if (surface->textureID != 0)
        DeleteTexture(surface->textureID);
    if (surface == m_ActiveColorSurface || surface == m_ActiveDepthSurface)
    {
        WarningString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // Clears the device's active pointers before the surface is freed. Both targets are
        // dropped even if only one of them is being destroyed.
        SwitchRenderTargets(nullptr, nullptr, -1);
    }
    if (surface->renderbuffer != 0)
    {
        const GLuint renderbuffer = surface->renderbuffer;
        gGL->glDeleteRenderbuffersOES(1, &renderbuffer);
    }
    delete surface;
    surface = nullptr;
    // GL unbinds deleted names and may hand them out again, so a cached binding could wrongly
    // match a new object.
    InvalidateState();
}

// False means that the targets were already bound, not that something failed.
bool GfxDeviceGLES::SetRenderTargets(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int face)
{
    EnsureRenderTextureFramebuffer();
    if (!SwitchRenderTargets(color, depth, face))
        return false;
    // The colour mask depends on whether the target has colour.
    m_State.currentBlendState = nullptr;
    return true;
}

// Binds the shared framebuffer when both surfaces are given and the shell's when either is null.
bool GfxDeviceGLES::SwitchRenderTargets(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int face)
{
    if (color == m_ActiveColorSurface && depth == m_ActiveDepthSurface && face == m_ActiveCubeFace)
        return false;
    // -1 means not yet known. The framebuffer bound at the first switch is taken for the shell's,
    // so that switch must happen while it is still bound. Assuming 0 would not do:
    // HeadlessSurfaceGLES draws into a generated framebuffer.
    if (m_ShellFramebuffer == -1)
    {
        GLint bound = 0;
        gGL->glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        m_ShellFramebuffer = bound;
    }
    ++m_Stats.renderTargetSwitches;
    if (color && depth)
    {
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_State.renderTextureFramebuffer);
        // A colour surface with no storage goes this way too: attaching texture 0 removes what the
        // previous target left in the shared framebuffer.
        if (color->textureID != 0 || color->renderbuffer == 0)
            gGL->glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D,
                                           color->textureID, 0);
        else
            gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                              GL_RENDERBUFFER_OES, color->renderbuffer);
        if (depth->textureID != 0)
            gGL->glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES, GL_TEXTURE_2D,
                                           depth->textureID, 0);
        else
            gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES,
                                              GL_RENDERBUFFER_OES, depth->renderbuffer);
    }
    else
    {
        // Old errors are dropped so that the check after the query speaks for that query alone. If
        // it fails, the shell's framebuffer is assumed bound and nothing is detached.
        ClearGLErrors();
        GLint bound = m_ShellFramebuffer;
        gGL->glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
        if (gGL->glGetError() != GL_NO_ERROR)
            bound = m_ShellFramebuffer;
        // Something other than the shell's framebuffer is bound, so its colour and depth are
        // detached before leaving; otherwise it would keep hold of the surfaces' storage.
        if (bound != m_ShellFramebuffer)
        {
            GLint type = 0;
            gGL->glGetFramebufferAttachmentParameterivOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE_OES, &type);
            if (type == GL_RENDERBUFFER_OES)
                gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES,
                                                  GL_RENDERBUFFER_OES, 0);
            else
                gGL->glFramebufferTexture2DOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, 0,
                                               0);
            gGL->glFramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_DEPTH_ATTACHMENT_OES,
                                              GL_RENDERBUFFER_OES, 0);
        }
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, m_ShellFramebuffer);
    }
    // Drawing touched only level 0, so the smaller levels of the target just left are rebuilt.
    // This waits until the framebuffer has changed and must precede the update of the active
    // pointers.
    RenderSurfaceGLES* previous = m_ActiveColorSurface;
    if (previous && previous->isPOT && previous->hasMipMaps && previous->textureID != 0)
    {
        SetTexture(0, previous->textureID, kTexDim2D);
        gGL->glGenerateMipmapOES(GL_TEXTURE_2D);
    }
    m_ActiveColorSurface = color;
    m_ActiveDepthSurface = depth;
    m_ActiveCubeFace = face;
    return true;
}

// Lets the shell resolve a multisampled frame first and otherwise copies from the bound
// framebuffer, so the source must still be bound. The depth surface matters only to the shell's
// resolve.
bool GfxDeviceGLES::ResolveColorSurface(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, int x, int y,
                                        int width, int height)
{
    if (!color)
        return false;
    const GLuint colorTexture = IsDepthOnlyFormat(color->format) ? 0 : color->textureID;
    if (m_Surface && m_Surface->ResolveMultisampleSurface(m_State.renderTextureFramebuffer, colorTexture,
                                                          color->renderbuffer, depth ? depth->textureID : 0,
                                                          depth ? depth->renderbuffer : 0))
        return true;
    SetTexture(0, color->textureID, kTexDim2D);
    gGL->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The rectangle lands at the texture's origin: a source corner at (16, 32) is written to (0,
    // 0).
    gGL->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    return true;
}

// Without an active target the answer comes from whichever renderbuffer is bound, which is why
// HeadlessSurfaceGLES leaves its colour renderbuffer bound.
int GfxDeviceGLES::GetDefaultRenderTextureFormat()
{
    int format = kRTFormatARGB32;
    if (m_ActiveColorSurface)
        format = m_ActiveColorSurface->format;
    else if (gGL->glGetRenderbufferParameterivOES)
    {
        GLint internalFormat = 0;
        gGL->glGetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_INTERNAL_FORMAT_OES,
                                             &internalFormat);
        // An internal format not listed, or the 0 left by a failed query, counts as ARGB32.
        format = internalFormat == GL_RGBA4_OES     ? kRTFormatARGB4444
                 : internalFormat == GL_RGB5_A1_OES ? kRTFormatARGB1555
                 : internalFormat == GL_RGB565_OES  ? kRTFormatRGB565
                                                    : kRTFormatARGB32;
    }
    // ARGB32 is the last resort and is returned without a support check of its own.
    return IsSupportedRenderFormat(format) ? format : kRTFormatARGB32;
}
