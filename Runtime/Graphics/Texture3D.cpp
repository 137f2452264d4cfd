/*
 * Limits the base class's image set-up to power-of-two volumes and uploads all slices in one
 * device call, keeping the pixels in memory afterwards.
 */
#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// 0 passes, as in the bit test x AND (x - 1) = 0.
bool IsPowerOfTwoOrZero(int value)
{
    // 64 & 63 is 0 and passes; 96 & 95 is 64 and fails.
    return (value & (value - 1)) == 0;
}
} // namespace

bool Texture3D::InitTexture(int width, int height, int format, unsigned flags, int depth)
{
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    return Texture2D::InitTexture(width, height, format, flags, depth);
}

void Texture3D::UploadTexture(bool forceNew)
{
    // Depth enters the mip count as a third side.
    const int mipCount = m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, m_ImageCount) : 1;
    if (gGfxDevice)
        gGfxDevice->UploadTexture3D(m_TexID, m_ImageData, m_GLWidth, m_GLHeight, m_ImageCount,
                                    m_TextureFormat, mipCount, forceNew);
    ApplySettings();
    m_TextureUploaded = true;
}
