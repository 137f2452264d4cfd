// Pixel conversion and scaling between the uncompressed layouts. Rows go
// through 8-bit RGBA: each source row is unpacked once, then packed into the
// destination's layout. Scaling samples those unpacked rows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The common form between any two layouts, so each format needs just one unpacking and one packing
// case.
struct RGBA
{
    UInt8 r, g, b, a;
};

// Built from single bytes, low byte first, so neither the alignment of p nor the host's byte order
// matters.
UInt16 Read16(const UInt8* p)
{
    return static_cast<UInt16>(p[0] | (p[1] << 8));
}

void Write16(UInt8* p, UInt16 v)
{
    p[0] = static_cast<UInt8>(v);
    p[1] = static_cast<UInt8>(v >> 8);
}

UInt8 Expand4(unsigned v)
{
    // 15 becomes 255 and 8 becomes 136, so the 4-bit range covers the whole byte range.
    return static_cast<UInt8>(v * 17);
}
UInt8 Expand5(unsigned v)
{
    return static_cast<UInt8>((v << 3) | (v >> 2));
}
UInt8 Expand6(unsigned v)
{
    return static_cast<UInt8>((v << 2) | (v >> 4));
}

// out must have room for count pixels. Narrow channels are widened to the full 0 to 255 range, so
// that full intensity stays full in any destination layout.
void UnpackRow(const UInt8* src, int format, int count, RGBA* out)
{
    for (int i = 0; i < count; ++i)
    {
        RGBA& c = out[i];
        switch (format)
        {
        case kTexFormatAlpha8:
            c = {0, 0, 0, src[i]};
            break;
        case kTexFormatARGB4444:
        {
            const unsigned v = Read16(src + i * 2);
            // Alpha is in the top four bits, followed by red, green and blue: 0xF084 gives red 0,
            // green 136, blue 68 and alpha 255.
            c = {Expand4((v >> 8) & 15), Expand4((v >> 4) & 15), Expand4(v & 15), Expand4(v >> 12)};
            break;
        }
        case kTexFormatRGB24:
        case kTexFormatRGB24Alt:
            c = {src[i * 3], src[i * 3 + 1], src[i * 3 + 2], 255};
            break;
        case kTexFormatRGBA32:
            c = {src[i * 4], src[i * 4 + 1], src[i * 4 + 2], src[i * 4 + 3]};
            break;
        case kTexFormatARGB32:
            // Alpha is the first byte in memory here, so the colour channels start one byte later.
            c = {src[i * 4 + 1], src[i * 4 + 2], src[i * 4 + 3], src[i * 4]};
            break;
        case kTexFormatRGB565:
        {
            const unsigned v = Read16(src + i * 2);
            c = {Expand5(v >> 11), Expand6((v >> 5) & 63), Expand5(v & 31), 255};
            break;
        }
        default:
            c = {0, 0, 0, 255};
            break;
        }
    }
}

void PackPixel(const RGBA& c, int format, UInt8* dst)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        dst[0] = c.a;
        break;
    case kTexFormatARGB4444:
        // Narrowing drops the low bits without rounding: 200 becomes 12, which unpacks as 204. A
        // value that came from 4 bits returns unchanged.
        Write16(dst, static_cast<UInt16>((c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4)));
        break;
    case kTexFormatRGB24:
    case kTexFormatRGB24Alt:
        dst[0] = c.r;
        dst[1] = c.g;
        dst[2] = c.b;
        break;
    case kTexFormatRGBA32:
        dst[0] = c.r;
        dst[1] = c.g;
        dst[2] = c.b;
        dst[3] = c.a;
        break;
    case kTexFormatARGB32:
        dst[0] = c.a;
        dst[1] = c.r;
        dst[2] = c.g;
        dst[3] = c.b;
        break;
    case kTexFormatRGB565:
        Write16(dst, static_cast<UInt16>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3)));
        break;
    default:
        break;
    }
}

void PackRow(const RGBA* in, int format, int count, UInt8* dst)
{
    const int bpp = GetBytesFromTextureFormat(format);
    for (int i = 0; i < count; ++i)
        PackPixel(in[i], format, dst + i * bpp);
}

// Works on the common top-left area only; destination pixels outside it keep their contents.
void CopyOverlap(const ImageReference& dst, const ImageReference& src)
{
    const int width = std::min(dst.GetWidth(), src.GetWidth());
    const int height = std::min(dst.GetHeight(), src.GetHeight());
    if (src.GetFormat() == dst.GetFormat())
    {
        // Equal formats are copied as bytes, which also carries float pixels through untouched.
        // Only the pixel bytes of a row are moved, not the padding a pitch may add.
        const size_t bytes = static_cast<size_t>(width) * GetBytesFromTextureFormat(src.GetFormat());
        for (int y = 0; y < height; ++y)
            std::memmove(dst.GetRowPtr(y), src.GetRowPtr(y), bytes);
        return;
    }
    std::vector<RGBA> row(width);
    for (int y = 0; y < height; ++y)
    {
        UnpackRow(src.GetRowPtr(y), src.GetFormat(), width, row.data());
        PackRow(row.data(), dst.GetFormat(), width, dst.GetRowPtr(y));
    }
}

// Both sizes must be non-zero, since they are divisors; BlitImage ensures this by turning away
// images without pixels.
void ScaleNearest(const ImageReference& dst, const ImageReference& src)
{
    const int sw = src.GetWidth(), sh = src.GetHeight(), dw = dst.GetWidth(), dh = dst.GetHeight();
    const int sbpp = GetBytesFromTextureFormat(src.GetFormat());
    const int dbpp = GetBytesFromTextureFormat(dst.GetFormat());
    const bool same = src.GetFormat() == dst.GetFormat();
    // Equal formats copy pixels straight from the source, so the scratch row is needed only for
    // conversion.
    std::vector<RGBA> row(same ? 0 : sw);
    for (int y = 0; y < dh; ++y)
    {
        // Rounds down, so the result stays below sh: 4 rows to 2 read rows 0 and 2, and 2 rows to
        // 4 read 0, 0, 1 and 1. The product is taken in 64 bits to keep it from overflowing.
        const int sy = static_cast<int>(static_cast<SInt64>(y) * sh / dh);
        const UInt8* srcRow = src.GetRowPtr(sy);
        UInt8* dstRow = dst.GetRowPtr(y);
        if (!same)
            UnpackRow(srcRow, src.GetFormat(), sw, row.data());
        for (int x = 0; x < dw; ++x)
        {
            const int sx = static_cast<int>(static_cast<SInt64>(x) * sw / dw);
            if (same)
                std::memcpy(dstRow + x * dbpp, srcRow + sx * sbpp, sbpp);
            else
                PackPixel(row[sx], dst.GetFormat(), dstRow + x * dbpp);
        }
    }
}

// Source position of a destination pixel's centre, as a clamped index and an 8-bit fraction.
struct Tap
{
    int i0, i1, weight;
};

Tap MakeTap(int d, int dstSize, int srcSize)
{
    // Computes (d + 0.5) * srcSize / dstSize - 0.5 in 256ths; the 128 is that last half. Going
    // from 4 to 2, d = 0 gives 256 - 128 = 128, halfway between pixels 0 and 1, and d = 1 gives
    // 640, halfway between 2 and 3.
    const SInt64 fixed =
        ((2 * static_cast<SInt64>(d) + 1) * srcSize * 256) / (2 * static_cast<SInt64>(dstSize)) - 128;
    // Centres beyond the outer source pixels stick to the edge: from 2 to 4, d = 0 gives -64,
    // which becomes 0, and d = 3 gives 320, which becomes 256, pixel 1 with weight 0.
    const SInt64 clamped = std::clamp<SInt64>(fixed, 0, static_cast<SInt64>(srcSize - 1) * 256);
    const int i0 = static_cast<int>(clamped >> 8);
    // The second index stops at the last pixel, so no tap reads past the row or the image.
    return {i0, std::min(i0 + 1, srcSize - 1), static_cast<int>(clamped & 255)};
}

// The weights of the two passes multiply to 65536, which the shift removes, and 32768 rounds to
// nearest. With fx = 128 and fy = 0, 100 and 200 give 150. The largest sum fits easily in an int.
UInt8 Bilinear(int p00, int p01, int p10, int p11, int fx, int fy)
{
    const int top = p00 * (256 - fx) + p01 * fx;
    const int bottom = p10 * (256 - fx) + p11 * fx;
    return static_cast<UInt8>((top * (256 - fy) + bottom * fy + 32768) >> 16);
}

void ScaleFiltered(const ImageReference& dst, const ImageReference& src)
{
    const int sw = src.GetWidth(), sh = src.GetHeight(), dw = dst.GetWidth(), dh = dst.GetHeight();
    // The horizontal taps are the same for every row, so they are worked out once.
    std::vector<Tap> columns(dw);
    for (int x = 0; x < dw; ++x)
        columns[x] = MakeTap(x, dw, sw);
    std::vector<RGBA> row0(sw), row1(sw), out(dw);
    // Remember which source rows are unpacked, since neighbouring output rows often share them
    // when enlarging. -1 matches no row and forces the first load.
    int loaded0 = -1, loaded1 = -1;
    for (int y = 0; y < dh; ++y)
    {
        const Tap rows = MakeTap(y, dh, sh);
        if (loaded0 != rows.i0)
        {
            UnpackRow(src.GetRowPtr(rows.i0), src.GetFormat(), sw, row0.data());
            loaded0 = rows.i0;
        }
        if (loaded1 != rows.i1)
        {
            UnpackRow(src.GetRowPtr(rows.i1), src.GetFormat(), sw, row1.data());
            loaded1 = rows.i1;
        }
        for (int x = 0; x < dw; ++x)
        {
            const Tap& c = columns[x];
            // a and b are the left and right pixels of the upper row, d and e those of the lower
            // one.
            const RGBA &a = row0[c.i0], &b = row0[c.i1], &d = row1[c.i0], &e = row1[c.i1];
            out[x] = {Bilinear(a.r, b.r, d.r, e.r, c.weight, rows.weight),
                      Bilinear(a.g, b.g, d.g, e.g, c.weight, rows.weight),
                      Bilinear(a.b, b.b, d.b, e.b, c.weight, rows.weight),
                      Bilinear(a.a, b.a, d.a, e.a, c.weight, rows.weight)};
        }
        PackRow(out.data(), dst.GetFormat(), dw, dst.GetRowPtr(y));
    }
}
} // namespace

void ImageReference::BlitImage(const ImageReference& source, int mode)
{
    if (!HasPixels() || !source.HasPixels())
        return;
    const bool converting = source.GetFormat() != GetFormat();
    // Checked before any pixel is written, so a refused blit leaves the destination as it was.
    if (converting && (source.GetFormat() == kTexFormatARGBFloat || GetFormat() == kTexFormatARGBFloat))
    {
        ErrorString("Image blit: float pixels cannot be converted to or from another format");
        return;
    }
    const bool sameSize = source.GetWidth() == GetWidth() && source.GetHeight() == GetHeight();
    // With equal sizes the overlap is the whole image, so the scaling modes take this cheaper path
    // too.
    if (mode == kImageBlitCopy || sameSize)
        CopyOverlap(*this, source);
    else if (mode == kImageBlitScaleFiltered && !converting && GetFormat() != kTexFormatARGBFloat)
        ScaleFiltered(*this, source);
    else
        ScaleNearest(*this, source);
}
