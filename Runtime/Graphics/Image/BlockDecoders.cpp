// ETC1 and S3TC block decoders, and the dispatch over every compressed format.
#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Image/TextureDecoders.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// Each row runs from the strongest darkening to the strongest brightening. A block picks one row
// for each of its two halves, and every pixel then picks one of the row's four entries.
const int kETC1Modifiers[8][4] = {{-8, -2, 2, 8},       {-17, -5, 5, 17},    {-29, -9, 9, 29},
                                  {-42, -13, 13, 42},   {-60, -18, 18, 60},  {-80, -24, 24, 80},
                                  {-106, -33, 33, 106}, {-183, -47, 47, 183}};
// Index (msb, lsb) to a position in a modifier row.
const int kETC1IndexToPosition[4] = {2, 3, 1, 0};

UInt32 ReadBigEndian32(const UInt8* p)
{
    return static_cast<UInt32>(p[0]) << 24 | static_cast<UInt32>(p[1]) << 16 |
           static_cast<UInt32>(p[2]) << 8 | static_cast<UInt32>(p[3]);
}

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, 16 becomes 128 | 4 = 132 and 0 stays 0.
int Expand5(int v)
{
    return (v << 3) | (v >> 2);
}

// Needed because base plus modifier can leave the byte range by up to 183 in either direction.
UInt8 Clamp255(int v)
{
    return static_cast<UInt8>(std::clamp(v, 0, 255));
}

void StorePixel(UInt8* destination, int destinationWidth, int x, int y, int r, int g, int b, int a)
{
    UInt8* out = destination + (static_cast<size_t>(y) * destinationWidth + x) * 4;
    out[0] = static_cast<UInt8>(r);
    out[1] = static_cast<UInt8>(g);
    out[2] = static_cast<UInt8>(b);
    out[3] = static_cast<UInt8>(a);
}

// The first four bytes hold two base colours, two codewords and two mode bits; the last four hold
// a 2-bit index per pixel. Each pixel is the base colour of its half plus one modifier added
// equally to red, green and blue.
void DecodeETC1Block(const UInt8* block, UInt8* destination, int destinationWidth, int blockX, int blockY)
{
    const UInt32 high = ReadBigEndian32(block);
    const UInt32 indices = ReadBigEndian32(block + 4);
    int base[2][3];
    // Differential mode: the second colour is a small signed step from a 5-bit first colour.
    // Otherwise both colours are stored independently with 4 bits per channel.
    if (high & 2)
    {
        for (int c = 0; c < 3; ++c)
        {
            const int value = (high >> (27 - 8 * c)) & 31;
            int delta = (high >> (24 - 8 * c)) & 7;
            // The step is a 3-bit two's complement number, so 4 to 7 stand for -4 to -1.
            if (delta >= 4)
                delta -= 8;
            base[0][c] = Expand5(value);
            // The mask keeps the sum within 5 bits, so an overflowing sum wraps: 31 + 1 gives 0.
            base[1][c] = Expand5((value + delta) & 31);
        }
    }
    else
    {
        for (int c = 0; c < 3; ++c)
        {
            // Multiplying by 17 copies the 4 bits into both halves of the byte, so 15 becomes 255.
            base[0][c] = ((high >> (28 - 8 * c)) & 15) * 17;
            base[1][c] = ((high >> (24 - 8 * c)) & 15) * 17;
        }
    }
    const int codewords[2] = {static_cast<int>((high >> 5) & 7), static_cast<int>((high >> 2) & 7)};
    const bool flip = (high & 1) != 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            // With flip the halves are the top and bottom two rows, without it the left and right
            // two columns.
            const int sub = flip ? (y >= 2) : (x >= 2);
            // Pixels are numbered down the columns, unlike S3TC's rows. Pixel x = 1, y = 2 is
            // number 6, with its low index bit at bit 6 and its high one at bit 22.
            const int bit = x * 4 + y;
            const int index = ((indices >> (bit + 16)) & 1) << 1 | ((indices >> bit) & 1);
            // With codeword 0, indices 0, 1, 2 and 3 give +2, +8, -2 and -8.
            const int modifier = kETC1Modifiers[codewords[sub]][kETC1IndexToPosition[index]];
            StorePixel(destination, destinationWidth, blockX + x, blockY + y,
                       Clamp255(base[sub][0] + modifier), Clamp255(base[sub][1] + modifier),
                       Clamp255(base[sub][2] + modifier), 255);
        }
}

void Expand565(int color, int out[3])
{
    out[0] = Expand5((color >> 11) & 31);
    // Green has 6 bits, so its top two bits fill the gap: 63 becomes 252 | 3 = 255.
    out[1] = (((color >> 5) & 63) << 2) | (((color >> 5) & 63) >> 4);
    out[2] = Expand5(color & 31);
}

// The colour block of DXT1/3/5; fourColors forces the four-colour mode of DXT3 and DXT5.
void DecodeColorBlock(const UInt8* block, bool fourColors, int colors[4][4])
{
    const int c0 = block[0] | block[1] << 8;
    const int c1 = block[2] | block[3] << 8;
    Expand565(c0, colors[0]);
    Expand565(c1, colors[1]);
    colors[0][3] = colors[1][3] = colors[2][3] = colors[3][3] = 255;
    // For DXT1 the order of the packed 16-bit colours selects the mode, so they are compared
    // before expansion.
    const bool opaqueBlock = fourColors || c0 > c1;
    for (int k = 0; k < 3; ++k)
    {
        if (opaqueBlock)
        {
            // The two extra entries lie at one third and two thirds: endpoints 255 and 0 give 170
            // and 85.
            colors[2][k] = (2 * colors[0][k] + colors[1][k]) / 3;
            colors[3][k] = (colors[0][k] + 2 * colors[1][k]) / 3;
        }
        else
        {
            // Three-colour mode: the third entry is the midpoint, rounded down, and the fourth is
            // black.
            colors[2][k] = (colors[0][k] + colors[1][k]) / 2;
            colors[3][k] = 0;
        }
    }
}

void DecodeDXT5Alpha(const UInt8* block, int alphas[16])
{
    const int a0 = block[0], a1 = block[1];
    // Gathers the six index bytes, lowest first, into 48 bits so that a 3-bit code crossing a byte
    // boundary can be read with one shift.
    UInt64 bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<UInt64>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
    {
        const int code = static_cast<int>((bits >> (3 * i)) & 7);
        // Codes 0 and 1 are the endpoints. If a0 > a1 the other six are interpolated: 210 and 0
        // give 180 for code 2 and 30 for code 7. Otherwise only codes 2 to 5 are, and 6 and 7 mean
        // 0 and 255: endpoints 0 and 100 give 20 for code 2.
        if (code == 0)
            alphas[i] = a0;
        else if (code == 1)
            alphas[i] = a1;
        else if (a0 > a1)
            alphas[i] = (a0 * (8 - code) + a1 * (code - 1)) / 7;
        else if (code == 6)
            alphas[i] = 0;
        else if (code == 7)
            alphas[i] = 255;
        else
            alphas[i] = (a0 * (6 - code) + a1 * (code - 1)) / 5;
    }
}

void DecodeS3TCBlock(int format, const UInt8* block, UInt8* destination, int destinationWidth, int blockX,
                     int blockY)
{
    int alphas[16];
    const UInt8* colorBlock = block;
    if (format == kTexFormatDXT3)
    {
        // Two 4-bit alphas per byte, the low half first: a first byte of 0xF0 gives pixel 0 alpha
        // 0 and pixel 1 alpha 255.
        for (int i = 0; i < 16; ++i)
            alphas[i] = ((block[i / 2] >> (4 * (i & 1))) & 15) * 17;
        colorBlock = block + 8;
    }
    else if (format == kTexFormatDXT5)
    {
        DecodeDXT5Alpha(block, alphas);
        colorBlock = block + 8;
    }
    int colors[4][4];
    DecodeColorBlock(colorBlock, format != kTexFormatDXT1, colors);
    // Two bits per pixel, row by row from the lowest bits: pixel 6 is x = 2, y = 1 and uses bits
    // 12 and 13.
    const UInt32 indices =
        colorBlock[4] | colorBlock[5] << 8 | colorBlock[6] << 16 | static_cast<UInt32>(colorBlock[7]) << 24;
    for (int i = 0; i < 16; ++i)
    {
        const int* c = colors[(indices >> (2 * i)) & 3];
        // alphas is filled only for DXT3 and DXT5; DXT1 pixels come out opaque, the black fourth
        // entry included.
        const int alpha = format == kTexFormatDXT1 ? 255 : alphas[i];
        StorePixel(destination, destinationWidth, blockX + (i & 3), blockY + i / 4, c[0], c[1], c[2], alpha);
    }
}

void FillColor(UInt8* destination, int destinationWidth, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy(destination + (static_cast<size_t>(y) * destinationWidth + x) * 4,
                        kUndecodableTextureColor, 4);
}
} // namespace

// Whole blocks are written, so the destination needs room for both sizes rounded up to 4: a width
// of 5 makes two columns and writes x from 0 to 7.
void DecompressETC1(const UInt8* source, int width, int height, UInt8* destination, int destinationWidth)
{
    const int columns = (width + 3) / 4, rows = (height + 3) / 4;
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx)
            DecodeETC1Block(source + (static_cast<size_t>(by) * columns + bx) * 8, destination,
                            destinationWidth, bx * 4, by * 4);
}

void DecompressS3TC(int format, const UInt8* source, int width, int height, UInt8* destination,
                    int destinationWidth)
{
    // DXT3 and DXT5 put 8 bytes of alpha in front of the 8-byte colour block.
    const int blockBytes = format == kTexFormatDXT1 ? 8 : 16;
    const int columns = (width + 3) / 4, rows = (height + 3) / 4;
    for (int by = 0; by < rows; ++by)
        for (int bx = 0; bx < columns; ++bx)
            DecodeS3TCBlock(format, source + (static_cast<size_t>(by) * columns + bx) * blockBytes,
                            destination, destinationWidth, bx * 4, by * 4);
}

// Handles only PVRTC and ETC1; for any other format, S3TC included, it returns false and leaves
// the destination untouched.
bool DecompressNativeTextureFormat(int format, int width, int height, const UInt8* source,
                                   int destinationWidth, int destinationHeight, UInt8* destination)
{
    if (IsPVRTCFormat(format))
    {
        const bool twoBit = format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2;
        DecompressPVRTC(source, width, height, twoBit, destination);
        return true;
    }
    if (format == kTexFormatETC_RGB4)
    {
        DecompressETC1(source, width, height, destination, destinationWidth);
        return true;
    }
    return false;
}

// False means only that the format is not compressed. A compressed format without a decoder here
// still returns true, with the image filled with kUndecodableTextureColor.
bool DecodeCompressedImage(int format, int width, int height, const UInt8* source, int destinationWidth,
                           int destinationHeight, UInt8* destination)
{
    if (!IsCompressedTextureFormat(format))
        return false;
    if (IsPVRTCFormat(format))
    {
        // The rows are then moved from the last one up, because a row moved to a wider pitch lands
        // on bytes of later rows, which must have moved already. With width 8 and pitch 16, row 3
        // goes from byte 96 to byte 192; row 0 is already in place.
        DecompressNativeTextureFormat(format, width, height, source, destinationWidth, destinationHeight,
                                      destination);
        // The PVRTC rows are width pixels apart: spread them out to the destination's pitch.
        for (int y = height - 1; y > 0 && destinationWidth != width; --y)
            std::memmove(destination + static_cast<size_t>(y) * destinationWidth * 4,
                         destination + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
    }
    else if (format == kTexFormatETC_RGB4)
        DecompressETC1(source, width, height, destination, destinationWidth);
    else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        DecompressS3TC(format, source, width, height, destination, destinationWidth);
    else
        FillColor(destination, destinationWidth, std::min(width, destinationWidth),
                  std::min(height, destinationHeight));
    return true;
}
