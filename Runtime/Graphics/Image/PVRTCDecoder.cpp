// PVRTC 2 and 4 bits per pixel. Each output pixel blends two colours, each
// interpolated bilinearly from the four blocks around the pixel, by the
// pixel's modulation value. Every block is unpacked once up front; the 2 x 2
// neighbourhood and its colour differences are kept while consecutive pixels
// fall into the same four blocks.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/TextureDecoders.h"

namespace
{
const int kModulationTable0[4] = {0, 3, 5, 8};
const int kModulationTable1[4] = {0, 4, 4, 8};

UInt32 ReadWord(const UInt8* p)
{
    return static_cast<UInt32>(p[0]) | static_cast<UInt32>(p[1]) << 8 | static_cast<UInt32>(p[2]) << 16 |
           static_cast<UInt32>(p[3]) << 24;
}

// Morton order of the block grid: bit k of the row goes to bit 2k, bit k of
// the column to bit 2k + 1, for the bits below the shorter side's count; the
// longer side's remaining bits go on top. Row and column parts never overlap,
// so each is tabulated once and the index is their OR.
std::vector<UInt32> TwiddleParts(UInt32 count, UInt32 xBlocks, UInt32 yBlocks, bool column)
{
    const UInt32 minimum = std::min(xBlocks, yBlocks);
    const bool longer = column ? xBlocks > yBlocks : yBlocks >= xBlocks;
    std::vector<UInt32> parts(count);
    for (UInt32 coordinate = 0; coordinate < count; ++coordinate)
    {
        UInt32 part = 0;
        int shift = 0;
        for (UInt32 s = 1; s < minimum; s <<= 1, ++shift)
            if (coordinate & s)
                part |= 1u << (2 * shift + (column ? 1 : 0));
        if (longer)
            part |= (coordinate >> shift) << (2 * shift);
        parts[coordinate] = part;
    }
    return parts;
}

// One block: colours A and B as 5-5-5-4 (R, G, B, A), its mode bit and its
// modulation values (4 x 4 at 4 bpp, 8 x 4 at 2 bpp; unstored 2-bpp values 0).
struct Block
{
    int colors[2][4];
    int mode;
    UInt8 values[4][8];
};

void UnpackColors(UInt32 colorWord, int colors[2][4])
{
    const UInt32 raw[2] = {colorWord & 0xFFFE, colorWord >> 16};
    for (int i = 0; i < 2; ++i)
    {
        const UInt32 h = raw[i];
        int* c = colors[i];
        if (h & 0x8000)
        {
            c[0] = (h >> 10) & 0x1F;
            c[1] = (h >> 5) & 0x1F;
            c[2] = h & 0x1F;
            if (i == 0)
                c[2] |= c[2] >> 4;
            c[3] = 0xF;
        }
        else
        {
            c[0] = (h >> 7) & 0x1E;
            c[0] |= c[0] >> 4;
            c[1] = (h >> 3) & 0x1E;
            c[1] |= c[1] >> 4;
            c[2] = (h & 0xF) << 1;
            c[2] |= i == 0 ? c[2] >> 3 : c[2] >> 4;
            c[3] = (h >> 11) & 0xE;
        }
    }
}

void UnpackModulation(UInt32 modulation, bool twoBit, Block& block)
{
    const int width = twoBit ? 8 : 4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < width; ++x)
        {
            UInt8& value = block.values[y][x];
            if (!twoBit)
            {
                value = modulation & 3;
                modulation >>= 2;
            }
            else if (block.mode == 0)
            {
                value = (modulation & 1) ? 3 : 0;
                modulation >>= 1;
            }
            else if (((x ^ y) & 1) == 0)
            {
                value = modulation & 3;
                modulation >>= 2;
            }
            else
                value = 0;
        }
}

std::vector<Block> UnpackBlocks(const UInt8* source, UInt32 count, bool twoBit)
{
    std::vector<Block> blocks(count);
    for (UInt32 i = 0; i < count; ++i)
    {
        const UInt32 modulation = ReadWord(source + i * 8);
        const UInt32 color = ReadWord(source + i * 8 + 4);
        UnpackColors(color, blocks[i].colors);
        blocks[i].mode = color & 1;
        UnpackModulation(modulation, twoBit, blocks[i]);
    }
    return blocks;
}

// The four blocks around a pixel: P, Q (right of P), R (below P), S.
struct Neighbourhood
{
    const Block* blocks[4];
    int blockWidth;

    // A value of the 2 x 2 working area (x in 0 .. 2 x block width, y in 0 .. 8).
    int Value(int x, int y) const
    {
        const Block& block = *blocks[(x >= blockWidth ? 1 : 0) | (y >= 4 ? 2 : 0)];
        return block.values[y & 3][x & (blockWidth - 1)];
    }
    int Mode(int x, int y) const { return blocks[(x >= blockWidth ? 1 : 0) | (y >= 4 ? 2 : 0)]->mode; }
};

// Along one row of one neighbourhood a colour channel is base + u x slope
// (before the final shifts): t1 = P x scale + u (Q - P), t2 = R x scale +
// u (S - R), t = 4 t1 + v (t2 - t1) with v fixed.
struct RowBlend
{
    int base[2][4]; // colour A, colour B
    int slope[2][4];
};

void PrepareRowBlend(const Neighbourhood& n, int v, bool twoBit, RowBlend& blend)
{
    const int scale = twoBit ? 8 : 4;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
        {
            const int p = n.blocks[0]->colors[c][k], q = n.blocks[1]->colors[c][k];
            const int r = n.blocks[2]->colors[c][k], s = n.blocks[3]->colors[c][k];
            const int dPQ = q - p, dRS = s - r;
            blend.base[c][k] = 4 * scale * p + v * scale * (r - p);
            blend.slope[c][k] = 4 * dPQ + v * (dRS - dPQ);
        }
}

// Colours A and B at u, widened from 5.5.5.4 to 8 bits a channel.
inline void BlendAt(const RowBlend& blend, int u, bool twoBit, int out[2][4])
{
    const int colorShift = twoBit ? 2 : 1, alphaShift = twoBit ? 1 : 0;
    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < 3; ++k)
        {
            const int value = (blend.base[c][k] + u * blend.slope[c][k]) >> colorShift;
            out[c][k] = value + (value >> 5);
        }
        const int alpha = (blend.base[c][3] + u * blend.slope[c][3]) >> alphaShift;
        out[c][3] = alpha + (alpha >> 4);
    }
}

int ModulationAt(const Neighbourhood& n, int x, int y, bool twoBit, bool& punchThrough)
{
    const int ly = (y & 3) | ((~y & 2) << 1);
    const int lx = twoBit ? (x & 7) | ((~x & 4) << 1) : (x & 3) | ((~x & 2) << 1);
    punchThrough = false;
    const int value = n.Value(lx, ly);
    if (n.Mode(lx, ly) == 0)
        return kModulationTable0[value];
    if (!twoBit)
    {
        punchThrough = value == 2;
        return kModulationTable1[value];
    }
    if (((lx ^ ly) & 1) == 0)
        return kModulationTable0[value];
    return (kModulationTable0[n.Value(lx, ly - 1)] + kModulationTable0[n.Value(lx, ly + 1)] +
            kModulationTable0[n.Value(lx - 1, ly)] + kModulationTable0[n.Value(lx + 1, ly)] + 2) /
           4;
}
} // namespace

void DecompressPVRTC(const UInt8* source, int width, int height, bool twoBit, UInt8* destination)
{
    if (width <= 0 || height <= 0)
        return;
    // The block order is only defined for power-of-two sides; other sizes (bad data) get the fixed colour.
    if ((width & (width - 1)) != 0 || (height & (height - 1)) != 0)
    {
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
            std::memcpy(destination + i * 4, kUndecodableTextureColor, 4);
        return;
    }
    const int blockWidth = twoBit ? 8 : 4;
    const UInt32 xBlocks = std::max(width / blockWidth, 2);
    const UInt32 yBlocks = std::max(height / 4, 2);
    const std::vector<Block> blocks = UnpackBlocks(source, xBlocks * yBlocks, twoBit);
    const std::vector<UInt32> rowParts = TwiddleParts(yBlocks, xBlocks, yBlocks, false);
    const std::vector<UInt32> columnParts = TwiddleParts(xBlocks, xBlocks, yBlocks, true);
    Neighbourhood n = {{nullptr, nullptr, nullptr, nullptr}, blockWidth};
    RowBlend blend;
    for (int y = 0; y < height; ++y)
    {
        const UInt32 by = static_cast<UInt32>(((y - 2) & (height - 1)) / 4);
        const UInt32 by1 = (by + 1) & (yBlocks - 1);
        const int v = (y + 2) & 3;
        UInt32 lastBx = ~0u;
        for (int x = 0; x < width; ++x)
        {
            const UInt32 bx = static_cast<UInt32>(((x - blockWidth / 2) & (width - 1)) / blockWidth);
            if (bx != lastBx)
            {
                lastBx = bx;
                const UInt32 bx1 = (bx + 1) & (xBlocks - 1);
                n.blocks[0] = &blocks[rowParts[by] | columnParts[bx]];
                n.blocks[1] = &blocks[rowParts[by] | columnParts[bx1]];
                n.blocks[2] = &blocks[rowParts[by1] | columnParts[bx]];
                n.blocks[3] = &blocks[rowParts[by1] | columnParts[bx1]];
                PrepareRowBlend(n, v, twoBit, blend);
            }
            const int u = twoBit ? (x + 4) & 7 : (x + 2) & 3;
            int colors[2][4];
            BlendAt(blend, u, twoBit, colors);
            const int* a = colors[0];
            const int* b = colors[1];
            bool punchThrough;
            const int modulation = ModulationAt(n, x, y, twoBit, punchThrough);
            UInt8* out = destination + (static_cast<size_t>(y) * width + x) * 4;
            for (int k = 0; k < 4; ++k)
                out[k] = static_cast<UInt8>((a[k] * 8 + modulation * (b[k] - a[k])) >> 3);
            if (punchThrough)
                out[3] = 0;
        }
    }
}
