/*
 * Sets up views and owned buffers of uncompressed pixels, and pads, halves or copies images in
 * memory. Views share the pixels and pitch of the image they were made from, while a buffer
 * allocates its own block and frees it on destruction. Resizing a buffer and building mip levels
 * both go through BlitImage, which does the conversion and scaling. Block-compressed data has no
 * view, so its padded copy works on raw bytes and block counts instead.
 */
#include "Runtime/Graphics/Image/Image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
bool CarriesPixels(int width, int height, int format)
{
    return width > 0 && height > 0 && format >= 1 && format <= 8;
}

// Block geometry of a block-compressed format for the padded copies.
struct BlockGeometry
{
    int width, height, bytes;
};

BlockGeometry GetBlockGeometry(int format)
{
    if (IsTiledFormat(format))
    {
        const TiledFormatInfo& info = GetTiledFormatInfo(format);
        // Tile area times bits per pixel, in bytes: an 8x8 tile at 2 bits takes 16.
        return {info.tileWidth, info.tileHeight, info.tileWidth * info.tileHeight * info.bitsPerPixel / 8};
    }
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC_RGB4:
    case kTexFormatATC_RGB4:
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return {4, 4, 8};
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return {8, 4, 8};
    default:
        return {4, 4, 16};
    }
}
} // namespace

// Format, size and pitch are stored even when the pixel pointer is refused, so HasPixels is the
// test to make before touching memory.
void ImageReference::Init(int width, int height, int rowBytes, int format, void* pixels)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_Pixels = CarriesPixels(width, height, format) ? static_cast<UInt8*>(pixels) : nullptr;
}

ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    ImageReference clipped;
    if (!HasPixels())
    {
        clipped.m_Format = m_Format;
        return clipped;
    }
    // The origin is clamped first so that the size can be limited to what remains: x = 8 and width
    // 5 in a 10-wide image leave a width of 2. A negative x moves to 0 without shortening the
    // width.
    x = std::clamp(x, 0, m_Width);
    y = std::clamp(y, 0, m_Height);
    width = std::clamp(width, 0, m_Width - x);
    height = std::clamp(height, 0, m_Height - y);
    // The view points into this image and keeps its pitch, so it must not outlive these pixels.
    UInt8* pixels = m_Pixels + x * GetBytesFromTextureFormat(m_Format) + static_cast<size_t>(y) * m_RowBytes;
    clipped.Init(width, height, m_RowBytes, m_Format, pixels);
    return clipped;
}

ImageBuffer::ImageBuffer(int width, int height, int format)
{
    Allocate(width, height, format);
}

ImageBuffer::~ImageBuffer()
{
    std::free(m_Pixels);
}

// Overwrites m_Pixels without freeing it, so the buffer must hold no pixels when this is called.
void ImageBuffer::Allocate(int width, int height, int format)
{
    const int bpp = GetBytesFromTextureFormat(format);
    void* pixels = nullptr;
    // The block has room for one pixel more than the image and is not cleared.
    if (CarriesPixels(width, height, format))
        pixels = std::malloc(bpp + static_cast<size_t>(width) * height * bpp);
    Init(width, height, width * bpp, format, pixels);
    if (pixels && !m_Pixels)
        std::free(pixels);
}

void ImageBuffer::Reformat(int width, int height, int format, int mode)
{
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    // The swaps hand the old pixels to a local buffer, which leaves this one empty for Allocate.
    // The local's destructor frees them after the blit has read them.
    ImageBuffer old;
    std::swap(old.m_Format, m_Format);
    std::swap(old.m_Width, m_Width);
    std::swap(old.m_Height, m_Height);
    std::swap(old.m_RowBytes, m_RowBytes);
    std::swap(old.m_Pixels, m_Pixels);
    Allocate(width, height, format);
    // Pixels the blit does not reach stay uninitialised, such as the border when kImageBlitCopy
    // enlarges the image.
    BlitImage(old, mode);
}

void PadImageEdges(const ImageReference& image, int sourceWidth, int sourceHeight)
{
    if (!image.HasPixels() || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const int bpp = GetBytesFromTextureFormat(image.GetFormat());
    const int width = image.GetWidth();
    sourceWidth = std::min(sourceWidth, width);
    sourceHeight = std::min(sourceHeight, image.GetHeight());
    for (int y = 0; y < sourceHeight; ++y)
    {
        UInt8* row = image.GetRowPtr(y);
        const UInt8* last = row + (sourceWidth - 1) * bpp;
        for (int x = sourceWidth; x < width; ++x)
            std::memcpy(row + x * bpp, last, bpp);
    }
    // Columns are padded first, so the row repeated downwards is already complete to the full
    // width.
    const UInt8* lastRow = image.GetRowPtr(sourceHeight - 1);
    for (int y = sourceHeight; y < image.GetHeight(); ++y)
        std::memcpy(image.GetRowPtr(y), lastRow, static_cast<size_t>(width) * bpp);
}

void DownsampleMipChain(UInt8* pixels, int width, int height, int format)
{
    const int bpp = GetBytesFromTextureFormat(format);
    const int levels = CalculateMipMapCount(width, height, 1);
    UInt8* level = pixels;
    for (int i = 1; i < levels; ++i)
    {
        // Each side halves on its own and stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
        const int w = std::max(width >> (i - 1), 1), h = std::max(height >> (i - 1), 1);
        const int nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        // Levels lie back to back without gaps, so the caller's block must have room for the whole
        // chain.
        UInt8* next = level + static_cast<size_t>(w) * h * bpp;
        ImageReference source(w, h, w * bpp, format, level);
        ImageReference destination(nw, nh, nw * bpp, format, next);
        destination.BlitImage(source, kImageBlitScaleFiltered);
        level = next;
    }
}

void CopyCompressedWithPadding(int format, const UInt8* source, int sourceWidth, int sourceHeight,
                               UInt8* destination, int destinationWidth, int destinationHeight, bool zeroFill)
{
    const BlockGeometry block = GetBlockGeometry(format);
    // Partial blocks count as whole ones: a width of 10 with 4-wide blocks needs 3 columns.
    const int srcColumns = (sourceWidth + block.width - 1) / block.width;
    const int srcRows = (sourceHeight + block.height - 1) / block.height;
    const int dstColumns = (destinationWidth + block.width - 1) / block.width;
    const int dstRows = (destinationHeight + block.height - 1) / block.height;
    // The destination was sized by ComputeCompressedImageSize; never write past it.
    const size_t dstBytes = ComputeCompressedImageSize(destinationWidth, destinationHeight, format);
    const size_t srcRowBytes = static_cast<size_t>(srcColumns) * block.bytes;
    const size_t dstRowBytes = static_cast<size_t>(dstColumns) * block.bytes;
    const size_t copyBytes = std::min(srcRowBytes, dstRowBytes);
    for (int row = 0; row < dstRows; ++row)
    {
        const size_t start = row * dstRowBytes;
        if (start >= dstBytes)
            break;
        const size_t rowBytes = std::min(dstRowBytes, dstBytes - start);
        // Stays 0 for rows below the source, so zeroFill clears them completely; in the other rows
        // it clears only the blocks to the right.
        size_t copied = 0;
        if (row < srcRows)
        {
            copied = std::min(copyBytes, rowBytes);
            std::memcpy(destination + start, source + row * srcRowBytes, copied);
        }
        if (zeroFill)
            std::memset(destination + start + copied, 0, rowBytes - copied);
    }
}
