/*
 * Turns a render texture's description into a colour and a depth surface of the GL device and
 * binds them as the drawing target. AwakeAfterLoad repairs a loaded description and puts the
 * object on the shared list. SetActive calls Create on first use and passes the surfaces to
 * SetActiveSurfaces, which binds them and records the texture in gActiveRenderTexture. The setters
 * change the description without checking it, so Create checks it again before asking the device
 * for anything. Release drops the surfaces but keeps the description, so the same object can be
 * created again later.
 */
#include "Runtime/Graphics/RenderTexture.h"

#include <algorithm>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GraphicsSurfaceGLES.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
RenderTexture* gActiveRenderTexture = nullptr;
List<RenderTexture> gRenderTextures;
BackBufferRectQuery* gBackBufferRectQuery = nullptr;

bool IsPowerOfTwo(int value)
{
    // A power of two has one bit set, so clearing its lowest bit leaves nothing: 64 & 63 is 0,
    // while 96 & 95 is 64. The first test keeps out zero and negative values.
    return value > 0 && (value & (value - 1)) == 0;
}

int NextPowerOfTwo(int value)
{
    // A value of 1 or less gives 1. The cap at 1 << 30 ends the loop before the shift could
    // overflow an int.
    int p = 1;
    while (p < value && p < (1 << 30))
        p <<= 1;
    return p;
}

// The nearer of the powers of two around the side; a tie goes up.
int NearestPowerOfTwo(int side)
{
    // For 300, p is 512 and 44 < 212 picks 256. For 384 both distances are 128, so the strict
    // comparison picks 512. For 1, p is 1 and stays.
    const int p = NextPowerOfTwo(side);
    return side - p / 2 < p - side ? p / 2 : p;
}

Rectf BackBufferRect()
{
    // An installed query takes precedence over the device's surface size. With neither a query nor
    // a surface the rectangle is empty.
    if (gBackBufferRectQuery != nullptr)
        return gBackBufferRectQuery();
    GraphicsSurfaceGLES* surface = gGfxDevice != nullptr ? gGfxDevice->GetSurface() : nullptr;
    return surface != nullptr ? Rectf(0.0f, 0.0f, float(surface->GetWidth()), float(surface->GetHeight()))
                              : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}
} // namespace

bool IsDepthRTFormat(int format)
{
    return format == kRTFormatDepth || format == kRTFormatDepthOnly;
}

void SetBackBufferRectQuery(BackBufferRectQuery* query)
{
    gBackBufferRectQuery = query;
}

IMPLEMENT_CLASS(RenderTexture)
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

RenderTexture::RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode), m_Width(256), m_Height(256), m_ColorFormat(kRTFormatARGB32), m_DepthFormat(2),
      m_IsPowerOfTwo(false), m_IsCubemap(false), m_MipMap(false),
      m_DepthTextureID(GfxDeviceGLES::CreateTextureID()), m_ColorSurface(nullptr), m_DepthSurface(nullptr),
      m_ColorSurfaceBytes(0), m_DepthSurfaceBytes(0), m_ListNode(this), m_DepthIsTexture(false)
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    // Release also clears gActiveRenderTexture when it points here, so the global does not outlive
    // the object.
    Release();
    m_ListNode.RemoveFromList();
}

void RenderTexture::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // The sides must be positive before the rounding below and before UpdateTexelSize divides by
    // them.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    if (m_IsPowerOfTwo)
    {
        // Each side is rounded by itself: 300 x 200 becomes 256 x 256, and 300 x 100 becomes 256 x
        // 128.
        m_Width = NearestPowerOfTwo(m_Width);
        m_Height = NearestPowerOfTwo(m_Height);
    }
    if (IsDepthRTFormat(m_ColorFormat))
        m_MipMap = false;
    // This follows the rounding, so the height copies a width that is already final.
    if (m_IsCubemap)
        m_Height = m_Width;
    // Repeat wrapping survives only on a power-of-two texture with a colour format.
    if ((!m_IsPowerOfTwo && m_TextureSettings.m_WrapMode == kTexWrapRepeat) || IsDepthRTFormat(m_ColorFormat))
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    // From here on ReleaseAll reaches this texture.
    gRenderTextures.PushBack(m_ListNode);
    UpdateTexelSize();
}

void RenderTexture::UpdateTexelSize()
{
    SetUVScale(1.0f, 1.0f);
    NotifyUVScaleChanged();
    // SetWidth and SetHeight accept zero, so the division is guarded; the earlier texel size then
    // stays. A 256 x 128 texture gets 1/256 and 1/128.
    if (m_Width != 0 && m_Height != 0)
        SetTexelSize(1.0f / m_Width, 1.0f / m_Height);
}

bool RenderTexture::IsEnabled()
{
    return gGraphicsCaps.hasRenderToTexture;
}

bool RenderTexture::Create()
{
    if (!IsEnabled() || gGfxDevice == nullptr)
        return false;
    GfxDeviceGLES& device = *gGfxDevice;
    // The old surfaces are given up before the description is checked, so a refused call does not
    // keep the earlier ones.
    device.DestroyRenderSurface(m_ColorSurface, m_ColorSurfaceBytes);
    device.DestroyRenderSurface(m_DepthSurface, m_DepthSurfaceBytes);
    m_ColorSurfaceBytes = m_DepthSurfaceBytes = 0;

    // Create does not round as AwakeAfterLoad does: a side of 300 given through SetWidth is
    // refused here.
    if (m_IsPowerOfTwo && (!IsPowerOfTwo(m_Width) || !IsPowerOfTwo(m_Height)))
    {
        ErrorString("RenderTexture.Create failed: width or height is not a power of two");
        return false;
    }
    if (m_Width <= 0 || m_Height <= 0)
    {
        ErrorString("RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    if (m_IsCubemap && (!m_IsPowerOfTwo || m_Width != m_Height))
    {
        ErrorString(
            "RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    const int maxSize = gGraphicsCaps.maxRenderTextureSize;
    if (m_Width > maxSize || m_Height > maxSize)
    {
        // Only power-of-two textures are shrunk to the device's limit; others are refused.
        if (!m_IsPowerOfTwo)
        {
            ErrorString("RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // The loop below never takes a side under 4, so with a limit of 3 or less it would not
        // end.
        if (maxSize <= 3)
        {
            ErrorString("RenderTexture.Create failed: maxRenderTextureSize is too small");
            return false;
        }
        // Both sides are halved together: with a limit of 2048, 4096 x 1024 becomes 2048 x 512.
        // The floor can raise a short side, so 4096 x 1 becomes 2048 x 4. The description itself
        // is changed and keeps the smaller size.
        while (m_Width > maxSize || m_Height > maxSize)
        {
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        }
    }
    // The range tests come first because the format is the index into the support table.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRenderTextureFormatCount ||
        !gGraphicsCaps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ErrorString("RenderTexture.Create failed: format unsupported.");
        return false;
    }

    // This device cannot make depth surfaces into textures: the colour surface
    // takes the texture and the depth surface stays a renderbuffer.
    m_DepthIsTexture = false;
    m_ColorSurface =
        device.CreateRenderColorSurface(m_TexID, m_Width, m_Height, m_ColorFormat, m_IsPowerOfTwo,
                                        m_IsCubemap, m_MipMap, m_ColorSurfaceBytes);
    m_DepthSurface =
        device.CreateRenderDepthSurface(0, m_Width, m_Height, m_DepthFormat, m_IsPowerOfTwo,
                                        m_ColorFormat == kRTFormatDepthOnly, m_DepthSurfaceBytes);
    // One surface is enough, which is also the test IsCreated makes.
    if (m_ColorSurface == nullptr && m_DepthSurface == nullptr)
    {
        ErrorString("RenderTexture.Create failed");
        return false;
    }
    ApplySettings();
    // The sides may have been halved above, so the texel size is worked out again.
    UpdateTexelSize();
    return true;
}

void RenderTexture::ApplySettings()
{
    if (IsDepthRTFormat(m_ColorFormat) || m_DepthIsTexture)
        m_TextureSettings.m_Aniso = 0;
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), m_MipMap);
    if (m_DepthIsTexture)
        m_TextureSettings.Apply(m_DepthTextureID, GetDimension(), m_MipMap);
    NotifyMipBiasChanged();
}

void RenderTexture::Release()
{
    // This runs even for a texture without surfaces. Only the record is cleared here; ReleaseAll
    // avoids the error by selecting the back buffer first.
    if (gActiveRenderTexture == this)
    {
        ErrorString("Releasing render texture that is set to be RenderTexture.active!");
        gActiveRenderTexture = nullptr;
    }
    if (!IsCreated() || gGfxDevice == nullptr)
        return;
    gGfxDevice->DestroyRenderSurface(m_ColorSurface, m_ColorSurfaceBytes);
    gGfxDevice->DestroyRenderSurface(m_DepthSurface, m_DepthSurfaceBytes);
    m_ColorSurfaceBytes = m_DepthSurfaceBytes = 0;
}

void RenderTexture::SetActive(RenderTexture* texture, int face, int flags)
{
    if (IsEnabled() && texture != nullptr && !texture->IsCreated())
        texture->Create();
    // A texture whose creation just failed is treated like null, so drawing goes to the back
    // buffer.
    if (texture != nullptr && texture->IsCreated())
        SetActiveSurfaces(texture->m_ColorSurface, texture->m_DepthSurface, texture, texture->m_Width,
                          texture->m_Height, face, flags);
    else
        SetActiveSurfaces(nullptr, nullptr, nullptr, 0, 0, face, flags);
}

RenderTexture* RenderTexture::GetActive()
{
    return gActiveRenderTexture;
}

bool RenderTexture::SetActiveSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth,
                                      RenderTexture* texture, int width, int height, int face, int flags)
{
    if (gGfxDevice == nullptr)
        return false;
    GfxDeviceGLES& device = *gGfxDevice;
    if (!IsEnabled())
        color = depth = nullptr;
    // The old targets must be read before SetRenderTargets replaces them, or the comparison below
    // would always find them equal.
    RenderSurfaceGLES* previousColor = device.GetActiveRenderColorSurface();
    RenderSurfaceGLES* previousDepth = device.GetActiveRenderDepthSurface();
    device.SetRenderTargets(color, depth, face);
    // Choosing another face of the same cube map ends here: the face was passed to the device
    // above, but the viewport and the flip stay as they were and the result is false.
    if (color == previousColor && depth == previousDepth)
        return false;
    gActiveRenderTexture = texture;
    if ((flags & 1) == 0)
    {
        if (color != nullptr || depth != nullptr)
            device.SetViewport(0, 0, width, height);
        else
        {
            // The back buffer ignores the width and height arguments, which SetActive passes as 0
            // for it.
            const Rectf rect = BackBufferRect();
            device.SetViewport(int(rect.x), int(rect.y), int(rect.width), int(rect.height));
        }
    }
    device.SetRenderTargetFlip(color != nullptr || depth != nullptr);
    return true;
}

void RenderTexture::ReleaseAll()
{
    SetActive(nullptr);
    // Textures stay on the list, since Release touches only their surfaces; SetActive can create
    // them again.
    for (ListNode<RenderTexture>* node = gRenderTextures.front(); node != gRenderTextures.end();)
    {
        ListNode<RenderTexture>* next = node->GetNext();
        node->GetData()->Release();
        node = next;
    }
}

void RenderTexture::SetWidth(int width)
{
    if (IsCreated())
    {
        ErrorString("Resizing of render texture that is loaded not supported!");
        return;
    }
    // The value is stored as given. Rounding happens in AwakeAfterLoad and the range check in
    // Create.
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (IsCreated())
    {
        ErrorString("Resizing of render texture that is loaded not supported!");
        return;
    }
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetDepthFormat(int format)
{
    if (IsCreated())
    {
        ErrorString("Setting depth of render texture that is loaded not supported!");
        return;
    }
    m_DepthFormat = format;
}

void RenderTexture::SetColorFormat(int format)
{
    if (IsCreated())
    {
        ErrorString("Changing format of render texture that is loaded not supported!");
        return;
    }
    // The default is replaced by the device's real format now, so that GetColorFormat and Create
    // see a concrete one. Without a device the default value is stored.
    if (format == kRTFormatDefault && gGfxDevice != nullptr)
        format = gGfxDevice->GetDefaultRenderTextureFormat();
    m_ColorFormat = format;
    if (IsDepthRTFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetIsCubemap(bool cubemap)
{
    if (IsCreated())
    {
        ErrorString("Setting cubemap mode of render texture that is loaded not supported!");
        return;
    }
    // The sides are not made square here; Create refuses a cube map with unequal sides or without
    // the power-of-two flag.
    m_IsCubemap = cubemap;
}

void RenderTexture::SetIsPowerOfTwo(bool powerOfTwo)
{
    // Setting the same value again returns early and so keeps the surfaces and their contents.
    if (m_IsPowerOfTwo == powerOfTwo)
        return;
    m_IsPowerOfTwo = powerOfTwo;
    if (IsCreated())
    {
        // The contents are lost. If the sides do not suit the new flag, as 300 x 200 with
        // power-of-two on, Create fails and the texture is left without surfaces.
        Release();
        Create();
    }
}

void RenderTexture::GrabPixels(int x, int y, int width, int height)
{
    if (gGfxDevice == nullptr || (!IsCreated() && !Create()))
        return;
    // A start left of the frame buffer shortens the copy: x = -10 with width 100 becomes x = 0
    // with width 90. The same goes for y.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // The limit is applied after the shift above. A rectangle that lay wholly at negative
    // coordinates has no size left and is dropped by the next test.
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    if (width <= 0 || height <= 0)
        return;
    gGfxDevice->ResolveColorSurface(m_ColorSurface, m_DepthSurface, x, y, width, height);
}

void RenderTexture::SetGlobalTexture(int propertyName)
{
    Tintlore::TexEnv* env = Tintlore::GetGlobalProperties().SetTexture(FastPropertyName(propertyName), this);
    if (env != nullptr)
        env->ResetTransform();
}
