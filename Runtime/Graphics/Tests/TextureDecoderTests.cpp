// Software decoders against values worked out by hand from the block layouts.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Graphics/Image/TextureDecoders.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
typedef std::vector<int> Pixel;

// A block of PVRTC: modulation word, then colour word, both little-endian.
void PutBlock(std::vector<UInt8>& data, int index, UInt32 modulation, UInt32 color)
{
    for (int i = 0; i < 4; ++i)
    {
        data[index * 8 + i] = UInt8(modulation >> (8 * i));
        data[index * 8 + 4 + i] = UInt8(color >> (8 * i));
    }
}

Pixel At(const std::vector<UInt8>& rgba, int width, int x, int y)
{
    const UInt8* p = &rgba[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Colour A opaque (31, 0, 16 -> 17), colour B translucent (30 -> 31, 31, 31, alpha 14).
const UInt32 kTwoColors = 0x7FFFu << 16 | 0xFC10u;
} // namespace

TEST(PVRTCDecoderTest, FourBitModulationOfUniformBlocks)
{
    struct Case
    {
        UInt32 modeBit;
        Pixel pixels[4]; // row 0, x = 0..3: modulation values 0, 3, 1, 2
    } cases[] = {
        {0, {{255, 0, 140, 255}, {255, 255, 255, 238}, {255, 95, 183, 248}, {255, 159, 211, 244}}},
        // Mode 1: {0, 4, 4, 8}, and value 2 is punch-through.
        {1, {{255, 0, 140, 255}, {255, 255, 255, 238}, {255, 127, 197, 246}, {255, 127, 197, 0}}},
    };
    for (const Case& c : cases)
    {
        std::vector<UInt8> data(32);
        for (int block = 0; block < 4; ++block)
            PutBlock(data, block, 0x9C, kTwoColors | c.modeBit);
        std::vector<UInt8> out(8 * 8 * 4);
        ASSERT_TRUE(
            DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, 8, 8, data.data(), 8, 8, out.data()));
        for (int x = 0; x < 4; ++x)
        {
            EXPECT_EQ(At(out, 8, x, 0), c.pixels[x]) << "mode " << c.modeBit << " x " << x;
            EXPECT_EQ(At(out, 8, x + 4, 4), c.pixels[x]) << "every block is the same";
        }
    }
}

TEST(PVRTCDecoderTest, ColoursBlendBetweenNeighbouringBlocks)
{
    // 8 x 8 at 4 bpp: a 2 x 2 grid, twiddled as index = by | bx << 1. Only
    // block (0, 0) has a colour (opaque red 31); modulation 0 everywhere.
    std::vector<UInt8> data(32);
    for (int block = 0; block < 4; ++block)
        PutBlock(data, block, 0, block == 0 ? 0x8000FC00u : 0x80008000u);
    std::vector<UInt8> out(8 * 8 * 4);
    DecompressPVRTC(data.data(), 8, 8, false, out.data());
    EXPECT_EQ(At(out, 8, 2, 2), (Pixel{255, 0, 0, 255})); // the block's centre
    EXPECT_EQ(At(out, 8, 4, 2), (Pixel{127, 0, 0, 255})); // halfway to block (1, 0)
    EXPECT_EQ(At(out, 8, 0, 0), (Pixel{63, 0, 0, 255}));  // a quarter: wraps to blocks (1, 1) and (0, 0)
}

TEST(PVRTCDecoderTest, WideGridsTwiddleTheShorterSideAndAppendTheRest)
{
    // 16 x 8 at 4 bpp: 4 x 2 blocks. Block (2, 0) is at index 4 (column bit 1
    // above the interleaved bits), block (1, 1) at index 3.
    std::vector<UInt8> data(ComputeCompressedImageSize(16, 8, kTexFormatPVRTC_RGB4));
    ASSERT_EQ(data.size(), 64u);
    for (int block = 0; block < 8; ++block)
        PutBlock(data, block, 0, block == 4 ? 0x8000FC00u : block == 3 ? 0x800083E0u : 0x80008000u);
    std::vector<UInt8> out(16 * 8 * 4);
    DecompressPVRTC(data.data(), 16, 8, false, out.data());
    EXPECT_EQ(At(out, 16, 10, 2), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(out, 16, 6, 6), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(At(out, 16, 2, 2), (Pixel{0, 0, 0, 255}));
}

TEST(PVRTCDecoderTest, SidesThatAreNotPowersOfTwoGetTheFixedColour)
{
    // 12 x 12 has no block order; bad data must not read outside its blocks.
    std::vector<UInt8> data(ComputeCompressedImageSize(12, 12, kTexFormatPVRTC_RGB4), 0xFF);
    std::vector<UInt8> out(12 * 12 * 4);
    DecompressPVRTC(data.data(), 12, 12, false, out.data());
    const Pixel fixed(kUndecodableTextureColor, kUndecodableTextureColor + 4);
    EXPECT_EQ(At(out, 12, 0, 0), fixed);
    EXPECT_EQ(At(out, 12, 11, 11), fixed);
}

TEST(PVRTCDecoderTest, TwoByTwoImageUsesATwoByTwoBlockGrid)
{
    std::vector<UInt8> data(ComputeCompressedImageSize(2, 2, kTexFormatPVRTC_RGB4));
    ASSERT_EQ(data.size(), 32u);
    for (int block = 0; block < 4; ++block)
        PutBlock(data, block, 0, block == 0 ? 0x8000FC00u : 0x80008000u);
    std::vector<UInt8> out(2 * 2 * 4);
    DecompressPVRTC(data.data(), 2, 2, false, out.data());
    EXPECT_EQ(At(out, 2, 0, 0)[0], 63); // (P + Q + R + S) / 4 of red 31
    EXPECT_EQ(At(out, 2, 1, 1)[0], 15); // P / 16
}

TEST(PVRTCDecoderTest, TwoBitModes)
{
    // 16 x 8 at 2 bpp: 8 x 4 blocks, a 2 x 2 grid of identical blocks.
    std::vector<UInt8> data(32);
    // Mode 0: one bit per pixel; pixel (1, 0) set.
    for (int block = 0; block < 4; ++block)
        PutBlock(data, block, 1u << 1, kTwoColors);
    std::vector<UInt8> out(16 * 8 * 4);
    DecompressPVRTC(data.data(), 16, 8, true, out.data());
    EXPECT_EQ(At(out, 16, 0, 0), (Pixel{255, 0, 140, 255}));
    EXPECT_EQ(At(out, 16, 1, 0), (Pixel{255, 255, 255, 238}));
    EXPECT_EQ(At(out, 16, 9, 4), (Pixel{255, 255, 255, 238}));

    // Mode 1: pixels with even x + y store two bits; the others average their
    // four neighbours. Only pixel (2, 0) stores 3.
    for (int block = 0; block < 4; ++block)
        PutBlock(data, block, 3u << 2, kTwoColors | 1);
    DecompressPVRTC(data.data(), 16, 8, true, out.data());
    EXPECT_EQ(At(out, 16, 2, 0), (Pixel{255, 255, 255, 238}));
    EXPECT_EQ(At(out, 16, 1, 0), (Pixel{255, 63, 168, 250})); // (8 + 2) / 4 = 2
    EXPECT_EQ(At(out, 16, 0, 0), (Pixel{255, 0, 140, 255}));
}

TEST(ETC1DecoderTest, IndividualAndDifferentialBlocks)
{
    // Individual: left half red 15 codeword 0, right half green 15 codeword 7, side by side.
    const UInt8 individual[8] = {0xF0, 0x0F, 0x00, 0x1C, 0x81, 0x00, 0x80, 0x10};
    // Differential, flipped: top red 16 codeword 1, bottom red 15 and blue 3 codeword 0.
    const UInt8 differential[8] = {0x87, 0x00, 0x03, 0x23, 0, 0, 0, 0};
    std::vector<UInt8> out(4 * 4 * 4);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatETC_RGB4, 4, 4, individual, 4, 4, out.data()));
    EXPECT_EQ(At(out, 4, 0, 0), (Pixel{255, 2, 2, 255})); // index 0: +2
    EXPECT_EQ(At(out, 4, 1, 0), (Pixel{255, 8, 8, 255})); // index 1: +8
    EXPECT_EQ(At(out, 4, 2, 0), (Pixel{0, 208, 0, 255})); // index 2: -47
    EXPECT_EQ(At(out, 4, 3, 3), (Pixel{0, 72, 0, 255}));  // index 3: -183
    DecompressETC1(differential, 4, 4, out.data(), 4);
    EXPECT_EQ(At(out, 4, 3, 1), (Pixel{137, 5, 5, 255}));
    EXPECT_EQ(At(out, 4, 0, 2), (Pixel{125, 2, 26, 255}));
}

TEST(S3TCDecoderTest, ColourAndAlphaBlocks)
{
    // Red and blue ends; pixels 0..3 take indices 0..3.
    const UInt8 dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0, 0, 0};
    std::vector<UInt8> out(4 * 4 * 4);
    DecompressS3TC(kTexFormatDXT1, dxt1, 4, 4, out.data(), 4);
    EXPECT_EQ(At(out, 4, 0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(At(out, 4, 1, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(At(out, 4, 2, 0), (Pixel{170, 0, 85, 255}));
    EXPECT_EQ(At(out, 4, 3, 0), (Pixel{85, 0, 170, 255}));
    // The same ends swapped: three colours and black.
    const UInt8 threeColors[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0, 0, 0};
    DecompressS3TC(kTexFormatDXT1, threeColors, 4, 4, out.data(), 4);
    EXPECT_EQ(At(out, 4, 2, 0), (Pixel{127, 0, 127, 255}));
    EXPECT_EQ(At(out, 4, 3, 0), (Pixel{0, 0, 0, 255}));

    UInt8 dxt5[16] = {255, 0, 0x88, 0x0E, 0, 0, 0, 0};
    std::copy(dxt1, dxt1 + 8, dxt5 + 8);
    DecompressS3TC(kTexFormatDXT5, dxt5, 4, 4, out.data(), 4);
    EXPECT_EQ(At(out, 4, 0, 0)[3], 255);
    EXPECT_EQ(At(out, 4, 1, 0)[3], 0);
    EXPECT_EQ(At(out, 4, 2, 0)[3], 218);
    EXPECT_EQ(At(out, 4, 3, 0)[3], 36);
    EXPECT_EQ(At(out, 4, 3, 0)[0], 85);
}
