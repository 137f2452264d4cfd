// Texture2D: image data, its layout checks, serialization and pixel access.
// Uploads and the pending-upload queue are in Texture2DUpload.cpp.
#include "Runtime/Graphics/Texture2D.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecoders.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Texture2D)
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

Texture2D::Texture2D(BaseAllocator* allocator, ObjectCreationMode mode)
    : Texture(allocator, mode), m_ImageData(nullptr), m_Width(0), m_Height(0),
      m_TextureFormat(kTexFormatARGB32), m_CompleteImageSize(0),
      m_UnscaledTexID(GfxDeviceGLES::CreateTextureID()), m_ImageCount(0), m_TextureDimension(0), m_GLWidth(0),
      m_GLHeight(0), m_MipMap(false), m_PowerOfTwo(true), m_TextureUploaded(false),
      m_UnscaledTextureUploaded(false), m_IsReadable(true), m_ReadAllowed(true), m_SkipReload(false)
{
}

// The base class leaves the sampling settings alone, so they are reset here.
void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

int Texture2D::MipCountFor(int width, int height) const
{
    return m_MipMap ? CalculateMipMapCount(width, height, 1) : 1;
}

// Levels held in m_ImageData, counted from the stored size. CountMipmaps counts from the
// power-of-two GPU size instead, so the two can differ.
int Texture2D::CountDataMipmaps() const
{
    return MipCountFor(m_Width, m_Height);
}

int Texture2D::CountMipmaps() const
{
    return MipCountFor(m_GLWidth, m_GLHeight);
}

// Images lie one after another, each with its full mip chain. With 1000 bytes per image, image 2
// starts at 2000 and the level's offset is added to that. Widening before the product keeps it
// from overflowing an int.
size_t Texture2D::ImageOffset(int imageIndex, int mipLevel) const
{
    return static_cast<size_t>(imageIndex) * m_CompleteImageSize +
           ComputeMipLevelOffset(m_Width, m_Height, m_TextureFormat, mipLevel);
}

// Must run whenever the size changes. An image of 100 x 60 gets a GPU size of 128 x 64 and texel
// sizes of 1/128 and 1/64.
void Texture2D::SetGPUSize()
{
    m_PowerOfTwo = ::IsPowerOfTwo(m_Width) && ::IsPowerOfTwo(m_Height);
    m_GLWidth = static_cast<int>(NextPowerOfTwoAtLeast(m_Width));
    m_GLHeight = static_cast<int>(NextPowerOfTwoAtLeast(m_Height));
    SetTexelSize(1.0f / m_GLWidth, 1.0f / m_GLHeight);
}

// All checks and the allocation come before the first change to the object, so a false result
// leaves the old pixels and size as they were. The new pixels are not initialized.
bool Texture2D::InitTexture(int width, int height, int format, unsigned flags, int imageCount)
{
    if (width < 0 || width > kMaxTextureSide || height < 0 || height > kMaxTextureSide)
    {
        ErrorStringObject("Texture has out of range widht / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const bool mipMaps = (flags & kMipmapMask) != 0;
    UInt32 imageSize = 0;
    const bool sized = mipMaps ? TryComputeMipChainSize(width, height, format, imageSize)
                               : TryComputeImageSize(width, height, format, imageSize);
    // Computed in 64 bits so that many large images cannot wrap around. A negative count is taken
    // as 0 here, since the unsigned cast would make it huge, and is refused just below.
    const UInt64 total = static_cast<UInt64>(imageSize) * static_cast<UInt64>(std::max(imageCount, 0)) +
                         GetBytesFromTextureFormat(format);
    if (!sized || imageCount < 0 || total > 0x7FFFFFFFu)
        return false;
    UInt8* data = static_cast<UInt8*>(std::malloc(total));
    if (!data)
        return false;

    // The old pixels go even when the GPU textures are kept.
    if (flags & kNoDestroyGPUTextures)
    {
        // The uploaded flags stay set on this path, because the GPU textures still exist.
        std::free(m_ImageData);
        m_ImageData = nullptr;
    }
    else
        DestroyTexture();
    m_TextureDimension = kTexDim2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_MipMap = mipMaps;
    m_ImageCount = imageCount;
    m_CompleteImageSize = static_cast<int>(imageSize);
    m_ImageData = data;
    SetGPUSize();
    return true;
}

// Frees the pixels and the GPU textures but keeps both texture names for a later upload, along
// with size, format and image count. A repeated call finds a null pointer and cleared flags and
// does nothing.
void Texture2D::DestroyTexture()
{
    std::free(m_ImageData);
    m_ImageData = nullptr;
    // With no device there is nothing to delete, so only the flags are cleared.
    if (!gGfxDevice)
    {
        m_TextureUploaded = m_UnscaledTextureUploaded = false;
        return;
    }
    if (m_TextureUploaded)
    {
        gGfxDevice->DeleteTexture(m_TexID);
        m_TextureUploaded = false;
    }
    if (m_UnscaledTextureUploaded)
    {
        gGfxDevice->DeleteTexture(m_UnscaledTexID);
        m_UnscaledTextureUploaded = false;
    }
}

// Recomputes the image size from the loaded fields and requires both the stored size and the byte
// count to agree: 6 images of 64 bytes need exactly 384.
bool Texture2D::IsLoadedLayoutValid(UInt32 byteCount) const
{
    if (m_Width < 0 || m_Width > kMaxTextureSide || m_Height < 0 || m_Height > kMaxTextureSide ||
        m_ImageCount < 0 || !IsValidTextureFormat(m_TextureFormat))
        return false;
    UInt32 expected = 0;
    const bool sized = m_MipMap ? TryComputeMipChainSize(m_Width, m_Height, m_TextureFormat, expected)
                                : TryComputeImageSize(m_Width, m_Height, m_TextureFormat, expected);
    if (!sized || static_cast<UInt32>(m_CompleteImageSize) != expected)
        return false;
    // The limit includes the extra element that ReadImageData allocates, so its 32-bit sum cannot
    // wrap.
    const UInt64 total = static_cast<UInt64>(expected) * static_cast<UInt64>(m_ImageCount);
    return total == byteCount && total + GetBytesFromTextureFormat(m_TextureFormat) <= 0x7FFFFFFFu;
}

// The size, format and image count must have been read already, as the byte count is checked
// against them.
void Texture2D::ReadImageData(BinaryReadTransfer& transfer, UInt32 byteCount)
{
    DestroyTexture();
    if (!IsLoadedLayoutValid(byteCount))
    {
        ErrorStringObject(FormatString("Texture '%s' has image data that does not match its size and format "
                                       "(%d x %d, format %d, %d images of %d bytes, %u bytes stored)",
                                       GetName(), m_Width, m_Height, m_TextureFormat, m_ImageCount,
                                       m_CompleteImageSize, byteCount),
                          GetInstanceID());
        // The pixels are not kept, but their bytes still have to be passed over before whatever
        // follows them is read.
        transfer.TransferTypelessDataBytes(byteCount, nullptr);
        // With an image count of 0 the accessors refuse every index.
        m_Width = m_Height = m_ImageCount = m_CompleteImageSize = 0;
        SetGPUSize();
        return;
    }
    SetGPUSize();
    if (byteCount == 0)
        return;
    m_ImageData = static_cast<UInt8*>(std::malloc(byteCount + GetBytesFromTextureFormat(m_TextureFormat)));
    transfer.TransferTypelessDataBytes(byteCount, m_ImageData);
}

// Gives a view into m_ImageData, not a copy: writes through it change the texture's pixels, and it
// dangles once InitTexture, DestroyTexture or a load frees them. Compressed formats are refused
// because they have no rows of single pixels.
bool Texture2D::GetImageReference(ImageReference& image, int imageIndex, int mipLevel)
{
    if (!m_ImageData || IsCompressedTextureFormat(m_TextureFormat) || imageIndex < 0 ||
        imageIndex >= m_ImageCount || mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return false;
    // A side never drops below 1: level 3 of 256 x 4 is 32 x 1.
    const int width = std::max(m_Width >> mipLevel, 1);
    const int height = std::max(m_Height >> mipLevel, 1);
    image.Init(width, height, GetRowBytesFromWidthAndFormat(width, m_TextureFormat), m_TextureFormat,
               m_ImageData + ImageOffset(imageIndex, mipLevel));
    return true;
}

// Picks the mip level nearest the wanted size, led by the side that shrinks more. From 256 x 256
// to 64 x 128 the differences are 2 and 1, so level 2 is used. A larger destination gives level 0,
// and the last stored level is the upper limit.
int Texture2D::SourceLevelFor(int destinationWidth, int destinationHeight) const
{
    auto log2 = [](int value)
    {
        // The exponent of the size rounded up to a power of two: 100 counts as 128 and gives 7.
        int bits = 0;
        while ((1u << bits) < NextPowerOfTwoAtLeast(std::max(value, 1)))
            ++bits;
        return bits;
    };
    const int level =
        std::max({0, log2(m_Width) - log2(destinationWidth), log2(m_Height) - log2(destinationHeight)});
    return std::min(level, CountDataMipmaps() - 1);
}

bool Texture2D::ExtractImage(ImageReference& destination, int imageIndex, bool scale) const
{
    if (!m_ImageData)
    {
        ErrorString("Texture is not accessible.");
        return false;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    const int level = SourceLevelFor(destination.GetWidth(), destination.GetHeight());
    const int width = std::max(m_Width >> level, 1);
    const int height = std::max(m_Height >> level, 1);
    UInt8* levelData = m_ImageData + ImageOffset(imageIndex, level);

    ImageReference source;
    // Declared outside the branch because the source image points into it and is still read by the
    // blits below.
    std::vector<UInt8> decoded;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        // Compressed formats decode in blocks of 4 x 4, so both sides are rounded up: a width of
        // 10 needs 12. The clip afterwards hides the extra columns and rows.
        const int pitch = (width + 3) & ~3, rows = (height + 3) & ~3;
        decoded.assign(static_cast<size_t>(pitch) * rows * 4, 0);
        DecodeCompressedImage(m_TextureFormat, width, height, levelData, pitch, rows, decoded.data());
        source = ImageReference(pitch, rows, pitch * 4, kTexFormatRGBA32, decoded.data())
                     .ClipImage(0, 0, width, height);
    }
    else
        source.Init(width, height, GetRowBytesFromWidthAndFormat(width, m_TextureFormat), m_TextureFormat,
                    levelData);

    if (scale)
        destination.BlitImage(source, kImageBlitScaleFiltered);
    else
    {
        // The padding works from the edge of the copied area, so it has to follow the copy.
        destination.BlitImage(source, kImageBlitCopy);
        PadImageEdges(destination, source.GetWidth(), source.GetHeight());
    }
    return true;
}

// Overwrites the smaller levels of each image in place from its level 0, so anything written to
// them by hand is lost.
void Texture2D::RebuildMipMaps()
{
    if (!m_ImageData || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ErrorString("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    for (int image = 0; image < m_ImageCount; ++image)
        DownsampleMipChain(m_ImageData + ImageOffset(image, 0), m_Width, m_Height, m_TextureFormat);
}

// The levels are rebuilt first, so that the upload takes the new ones.
void Texture2D::UpdateImageData()
{
    RebuildMipMaps();
    UploadTexture(false);
}

// Replaces the base version because this class can own two GPU textures, and both must sample
// alike. The second is touched only once it has been uploaded.
void Texture2D::ApplySettings()
{
    const int dimension = GetDimension();
    m_TextureSettings.Apply(m_TexID, dimension, m_MipMap);
    if (m_UnscaledTextureUploaded)
        m_TextureSettings.Apply(m_UnscaledTexID, dimension, m_MipMap);
    NotifyMipBiasChanged();
}
