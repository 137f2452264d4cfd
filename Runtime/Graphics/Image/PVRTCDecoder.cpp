// PVRTC 2 and 4 bits per pixel. Each output pixel blends two colours, each
// interpolated bilinearly from the four blocks around the pixel, by the
// pixel's modulation value. Consecutive pixels usually share their four
// blocks, so the unpacked neighbourhood is kept while it stays the same.
#include <algorithm>
#include <cstring>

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

// Morton order of the block grid; the longer side's remaining bits go on top.
UInt32 TwiddleBlockIndex(UInt32 by, UInt32 bx, UInt32 xBlocks, UInt32 yBlocks)
{
    const UInt32 minimum = std::min(xBlocks, yBlocks);
    UInt32 longer = yBlocks >= xBlocks ? by : bx;
    UInt32 result = 0;
    UInt32 destinationBit = 1;
    int shift = 0;
    for (UInt32 s = 1; s < minimum; s <<= 1)
    {
        if (by & s)
            result |= destinationBit;
        if (bx & s)
            result |= destinationBit << 1;
        destinationBit <<= 2;
        ++shift;
    }
    longer >>= shift;
    return result | (longer << (2 * shift));
}

// Colours A and B of a block as 5-5-5-4 (R, G, B, A).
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

struct Neighbourhood
{
    int colorA[4][4]; // P, Q, R, S
    int colorB[4][4];
    int deltaA[2][4]; // Q - P, S - R
    int deltaB[2][4];
    int values[8][16];
    int modes[8][16];
};

void UnpackModulation(UInt32 modulation, int mode, bool twoBit, int startX, int startY, Neighbourhood& n)
{
    if (!twoBit)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                n.modes[startY + y][startX + x] = mode;
                n.values[startY + y][startX + x] = modulation & 3;
                modulation >>= 2;
            }
        return;
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            n.modes[startY + y][startX + x] = mode;
            if (mode == 1)
            {
                n.values[startY + y][startX + x] = 0;
                if (((x ^ y) & 1) == 0)
                {
                    n.values[startY + y][startX + x] = modulation & 3;
                    modulation >>= 2;
                }
            }
            else
            {
                n.values[startY + y][startX + x] = (modulation & 1) ? 3 : 0;
                modulation >>= 1;
            }
        }
}

void UnpackNeighbourhood(const UInt8* source, const UInt32 blocks[4], bool twoBit, Neighbourhood& n)
{
    const int blockWidth = twoBit ? 8 : 4;
    for (int i = 0; i < 4; ++i)
    {
        const UInt8* block = source + static_cast<size_t>(blocks[i]) * 8;
        const UInt32 modulation = ReadWord(block);
        const UInt32 color = ReadWord(block + 4);
        int colors[2][4];
        UnpackColors(color, colors);
        std::memcpy(n.colorA[i], colors[0], sizeof(colors[0]));
        std::memcpy(n.colorB[i], colors[1], sizeof(colors[1]));
        UnpackModulation(modulation, color & 1, twoBit, (i & 1) * blockWidth, (i >> 1) * 4, n);
    }
    for (int k = 0; k < 4; ++k)
    {
        n.deltaA[0][k] = n.colorA[1][k] - n.colorA[0][k];
        n.deltaA[1][k] = n.colorA[3][k] - n.colorA[2][k];
        n.deltaB[0][k] = n.colorB[1][k] - n.colorB[0][k];
        n.deltaB[1][k] = n.colorB[3][k] - n.colorB[2][k];
    }
}

void Interpolate(const int colors[4][4], const int deltas[2][4], int u, int v, bool twoBit, int out[4])
{
    const int scale = twoBit ? 8 : 4;
    for (int k = 0; k < 4; ++k)
    {
        const int t1 = colors[0][k] * scale + u * deltas[0][k];
        const int t2 = colors[2][k] * scale + u * deltas[1][k];
        out[k] = t1 * 4 + v * (t2 - t1);
    }
    const int colorShift = twoBit ? 2 : 1;
    for (int k = 0; k < 3; ++k)
    {
        out[k] >>= colorShift;
        out[k] += out[k] >> 5;
    }
    if (twoBit)
        out[3] >>= 1;
    out[3] += out[3] >> 4;
}

int ModulationAt(const Neighbourhood& n, int x, int y, bool twoBit, bool& punchThrough)
{
    const int ly = (y & 3) | ((~y & 2) << 1);
    const int lx = twoBit ? (x & 7) | ((~x & 4) << 1) : (x & 3) | ((~x & 2) << 1);
    punchThrough = false;
    const int value = n.values[ly][lx];
    if (n.modes[ly][lx] == 0)
        return kModulationTable0[value];
    if (!twoBit)
    {
        punchThrough = value == 2;
        return kModulationTable1[value];
    }
    if (((lx ^ ly) & 1) == 0)
        return kModulationTable0[value];
    return (kModulationTable0[n.values[ly - 1][lx]] + kModulationTable0[n.values[ly + 1][lx]] +
            kModulationTable0[n.values[ly][lx - 1]] + kModulationTable0[n.values[ly][lx + 1]] + 2) /
           4;
}
} // namespace

void DecompressPVRTC(const UInt8* source, int width, int height, bool twoBit, UInt8* destination)
{
    const int blockWidth = twoBit ? 8 : 4;
    const UInt32 xBlocks = std::max(width / blockWidth, 2);
    const UInt32 yBlocks = std::max(height / 4, 2);
    Neighbourhood n;
    UInt32 current[4] = {~0u, ~0u, ~0u, ~0u};
    for (int y = 0; y < height; ++y)
    {
        const UInt32 by = static_cast<UInt32>(((y - 2) & (height - 1)) / 4);
        const UInt32 by1 = (by + 1) & (yBlocks - 1);
        const int v = (y + 2) & 3;
        for (int x = 0; x < width; ++x)
        {
            const UInt32 bx = static_cast<UInt32>(((x - blockWidth / 2) & (width - 1)) / blockWidth);
            const UInt32 bx1 = (bx + 1) & (xBlocks - 1);
            const UInt32 blocks[4] = {
                TwiddleBlockIndex(by, bx, xBlocks, yBlocks), TwiddleBlockIndex(by, bx1, xBlocks, yBlocks),
                TwiddleBlockIndex(by1, bx, xBlocks, yBlocks), TwiddleBlockIndex(by1, bx1, xBlocks, yBlocks)};
            if (std::memcmp(blocks, current, sizeof(blocks)) != 0)
            {
                UnpackNeighbourhood(source, blocks, twoBit, n);
                std::memcpy(current, blocks, sizeof(blocks));
            }
            const int u = twoBit ? (x + 4) & 7 : (x + 2) & 3;
            int a[4], b[4];
            Interpolate(n.colorA, n.deltaA, u, v, twoBit, a);
            Interpolate(n.colorB, n.deltaB, u, v, twoBit, b);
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
