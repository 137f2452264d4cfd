#pragma once
// Images in memory. An ImageReference is a view (format, size, row pitch,
// pixels) that owns nothing; an ImageBuffer owns its pixels. Only the
// uncompressed formats 1 to 8 carry pixels: a view or buffer of any other
// format, or of an empty size, has none, and operations on it do nothing.
//
// BlitImage copies pixels from one view into another, converting between the
// formats' layouts and optionally scaling (Runtime/Graphics/Image/ImageBlit.cpp).
// Missing channels read as 0 for colour and 255 for alpha; the float format
// can only be copied as it is.
#include "Runtime/Graphics/Image/TextureFormat.h"

enum BlitMode
{
    // The overlapping top-left rectangle, converted; no scaling.
    kImageBlitCopy = 0,
    // The whole source scaled to the destination with nearest sampling.
    kImageBlitScaleNearest = 1,
    // Scaled with bilinear filtering when the formats match, nearest otherwise.
    kImageBlitScaleFiltered = 2,
};

class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, int format, void* pixels)
    {
        Init(width, height, rowBytes, format, pixels);
    }

    // Keeps the pixel pointer only for a non-empty image of format 1 to 8.
    void Init(int width, int height, int rowBytes, int format, void* pixels);

    int GetFormat() const { return m_Format; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    UInt8* GetImageData() const { return m_Pixels; }
    UInt8* GetRowPtr(int y) const { return m_Pixels + static_cast<size_t>(y) * m_RowBytes; }
    bool HasPixels() const { return m_Pixels != nullptr; }

    // This image is the destination; nothing when either has no pixels.
    void BlitImage(const ImageReference& source, int mode);
    // A view of a sub-rectangle, clamped to the image.
    ImageReference ClipImage(int x, int y, int width, int height) const;

protected:
    int m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    UInt8* m_Pixels = nullptr;
};

class ImageBuffer : public ImageReference
{
public:
    ImageBuffer() = default;
    ImageBuffer(int width, int height, int format);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // A new size or format: the old contents are blitted into the new pixels with the mode.
    void Reformat(int width, int height, int format, int mode);

private:
    void Allocate(int width, int height, int format);
};

// Rows past sourceHeight repeat the last valid row, columns past sourceWidth the row's last valid pixel.
void PadImageEdges(const ImageReference& image, int sourceWidth, int sourceHeight);

// Levels 1 to n - 1 of one image built in place from level 0 (filtered halving).
void DownsampleMipChain(UInt8* pixels, int width, int height, int format);

// Copies the source's blocks into the top-left of a larger block image; with
// zeroFill the rest of the destination is cleared.
void CopyCompressedWithPadding(int format, const UInt8* source, int sourceWidth, int sourceHeight,
                               UInt8* destination, int destinationWidth, int destinationHeight,
                               bool zeroFill);
