/*
 * Validates the size of a cube map and leaves storage to Texture2D with six images, then at upload
 * hands those faces to the graphics device and forces the wrap mode to clamp.
 */
#include "Runtime/Graphics/CubemapTexture.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Cubemap)
IMPLEMENT_OBJECT_SERIALIZE(Cubemap)

namespace
{
bool IsPowerOfTwoOrZero(int value)
{
    // Subtracting 1 flips the lowest set bit and those below it, so only a single-bit value or 0
    // gives 0: 64 & 63 is 0, but 96 & 95 is 64.
    return (value & (value - 1)) == 0;
}
} // namespace

bool Cubemap::InitTexture(int width, int height, int format, unsigned flags, int)
{
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, width, format, flags, 6);
}

void Cubemap::UploadTexture(bool forceNew)
{
    // Returning here leaves m_TextureUploaded and the wrap mode as they were.
    if (!gGraphicsCaps.hasCubeMap)
        return;
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != 6)
        AssertString("GetGLWidth() != GetGLHeight() || m_ImageCount != 6");
    if (gGfxDevice)
        gGfxDevice->UploadTextureCube(m_TexID, m_ImageData, m_CompleteImageSize, m_GLWidth, m_TextureFormat,
                                      CountMipmaps(), forceNew);
    // Set before ApplySettings so that the call works with clamping, whatever wrap mode the
    // settings held.
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    ApplySettings();
    m_TextureUploaded = true;
}
