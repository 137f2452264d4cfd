// Texture formats, image views and pixel conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecoders.h"
#include "Tests/Support/LogCapture.h"

// Checks the arithmetic, views and pixel conversions that textures rest on, using images of a few
// pixels whose expected bytes can be worked out by hand. Format codes give the sizes and mip
// offsets, an ImageReference lays a width, height, row stride and format over memory the test
// owns, and blits, padding, downsampling and decoders then write through such memory. Many targets
// are filled with a marker such as 0xEE or 0xAB first, so that bytes left alone can be told from
// bytes written. Each test builds its own data and none depends on another having run.
TEST(TextureFormatTest, ImageSizesOfOnePixelImages)
{
    // Block formats are charged for at least a whole block, or more: one DXT1 pixel takes 8 bytes
    // and one PVRTC pixel takes 32. Uncompressed formats pay for the pixel alone, so RGB565 gives
    // 2.
    const struct
    {
        int format;
        int bytes;
    } cases[] = {
        {kTexFormatDXT1, 8},
        {kTexFormatATC_RGB4, 8},
        {kTexFormatDXT3, 16},
        {kTexFormatDXT5, 16},
        {kTexFormatATC_RGBA8, 16},
        {kTexFormatPVRTC_RGB2, 32},
        {kTexFormatPVRTC_RGBA2, 32},
        {kTexFormatPVRTC_RGB4, 32},
        {kTexFormatPVRTC_RGBA4, 32},
        {kTexFormatETC_RGB4, 8},
        {kTexFormatARGB32, 4},
        {kTexFormatARGBFloat, 16},
        {kTexFormatRGB565, 2},
        {13, 32},
        {16, 32},
        {19, 64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeCompressedImageSize(1, 1, c.format), c.bytes) << "format " << c.format;
}

TEST(TextureFormatTest, MipChainSizesAndCounts)
{
    // The nine levels from 256 x 256 down to 1 x 1 hold 87381 pixels; at 4 bytes each that is
    // 349524.
    EXPECT_EQ(ComputeMipChainSize(256, 256, kTexFormatARGB32), 349524);
    // The longest side decides the count: 256 halves to 1 in nine levels, although 64 gets there
    // sooner. Halving rounds down, so 100 runs 100, 50, 25, 12, 6, 3, 1. The third argument counts
    // as a side too, as 16 gives five levels.
    EXPECT_EQ(CalculateMipMapCount(256, 64, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(100, 60, 1), 7);
    EXPECT_EQ(CalculateMipMapCount(1, 1, 16), 5);
    // Levels of 8 x 2 RGB24: 48, then 4 x 1 (12), 2 x 1 (6), 1 x 1 (3).
    EXPECT_EQ(ComputeMipLevelOffset(8, 2, kTexFormatRGB24, 2), 48 + 12);
    EXPECT_EQ(ComputeMipLevelOffset(0, 8, kTexFormatRGB24, 3), 0);
    // Compressed levels never shrink below their block minimum.
    EXPECT_EQ(ComputeMipChainSize(4, 4, kTexFormatETC_RGB4), 8 * 3);
    UInt32 size = 0;
    // 100000 x 100000 pixels of 16 bytes need 160 billion bytes, more than a UInt32 holds, so the
    // call must fail rather than wrap. The next chain, about 533 million bytes, still fits.
    EXPECT_FALSE(TryComputeImageSize(100000, 100000, kTexFormatARGBFloat, size));
    EXPECT_TRUE(TryComputeMipChainSize(10000, 10000, kTexFormatARGB32, size));
}

TEST(TextureFormatTest, ValidAndCompressedCodes)
{
    // The range runs past both ends and through the gap from 21 to 29, so a wrong bound on either
    // group of codes shows up. Codes 1 to 9 are valid but not compressed.
    for (int code = -1; code <= 40; ++code)
    {
        const bool valid = (code >= 1 && code <= 20) || (code >= 30 && code <= 36);
        const bool compressed = (code >= 10 && code <= 20) || (code >= 30 && code <= 36);
        EXPECT_EQ(IsValidTextureFormat(code), valid) << code;
        EXPECT_EQ(IsCompressedTextureFormat(code), compressed) << code;
    }
}

TEST(ImageReferenceTest, OnlyUncompressedNonEmptyImagesCarryPixels)
{
    UInt8 pixels[64] = {};
    EXPECT_TRUE(ImageReference(2, 2, 8, kTexFormatRGBA32, pixels).HasPixels());
    // Memory and a size are not enough: the format has to be one that the pixel code can address,
    // and Alpha16 is refused along with the block formats.
    EXPECT_FALSE(ImageReference(2, 2, 8, kTexFormatAlpha16, pixels).HasPixels());
    EXPECT_FALSE(ImageReference(0, 2, 8, kTexFormatRGBA32, pixels).HasPixels());
    EXPECT_FALSE(ImageReference(2, 2, 8, kTexFormatDXT1, pixels).HasPixels());
    ImageBuffer buffer(3, 2, kTexFormatRGB24);
    EXPECT_TRUE(buffer.HasPixels());
    // Rows are packed without padding: 3 pixels of 3 bytes make 9, not 12.
    EXPECT_EQ(buffer.GetRowBytes(), 9);
}

TEST(ImageReferenceTest, ClipClampsToTheImage)
{
    std::vector<UInt8> pixels(4 * 4 * 4);
    const ImageReference image(4, 4, 16, kTexFormatRGBA32, pixels.data());
    // Column 3 is the last one, so the width of 5 shrinks to 1, while rows 1 and 2 both fit and
    // the height stays 2.
    const ImageReference clipped = image.ClipImage(3, 1, 5, 2);
    EXPECT_EQ(clipped.GetWidth(), 1);
    EXPECT_EQ(clipped.GetHeight(), 2);
    EXPECT_EQ(clipped.GetRowBytes(), 16);
    // A clipped view shares the parent's memory and keeps its 16-byte stride. It starts one row
    // (16) and three pixels (12) in, at byte 28.
    EXPECT_EQ(clipped.GetImageData(), pixels.data() + 3 * 4 + 16);
    EXPECT_FALSE(image.ClipImage(4, 4, 1, 1).HasPixels());
    // Clipping an image without pixels must cope with the null pointer and still report the
    // format.
    const ImageReference empty = ImageReference(0, 0, 0, kTexFormatRGB565, nullptr).ClipImage(0, 0, 1, 1);
    EXPECT_EQ(empty.GetFormat(), kTexFormatRGB565);
    EXPECT_FALSE(empty.HasPixels());
}

TEST(ImageBlitTest, ConvertsBetweenLayouts)
{
    // One opaque-ish pixel in every layout, converted to RGBA32.
    const struct
    {
        int format;
        std::vector<UInt8> bytes;
        std::vector<UInt8> rgba;
    } cases[] = {
        {kTexFormatAlpha8, {0x80}, {0, 0, 0, 0x80}},
        {kTexFormatARGB4444, {0x23, 0xF1}, {0x11, 0x22, 0x33, 0xFF}}, // 0xF123: A F, R 1, G 2, B 3
        {kTexFormatRGB24, {10, 20, 30}, {10, 20, 30, 255}},
        {kTexFormatRGB24Alt, {10, 20, 30}, {10, 20, 30, 255}},
        {kTexFormatARGB32, {40, 10, 20, 30}, {10, 20, 30, 40}},
        {kTexFormatRGB565, {0x1F, 0xF8}, {255, 0, 255, 255}},
    };
    for (const auto& c : cases)
    {
        std::vector<UInt8> source = c.bytes;
        UInt8 out[4] = {};
        ImageReference to(1, 1, 4, kTexFormatRGBA32, out);
        to.BlitImage(ImageReference(1, 1, int(source.size()), c.format, source.data()), kImageBlitCopy);
        EXPECT_EQ(std::vector<UInt8>(out, out + 4), c.rgba) << "format " << c.format;
    }
}

TEST(ImageBlitTest, CopyModeKeepsTheOverlapOnlyAndRoundTrips)
{
    // 2 x 2 ARGB4444 into 3 x 1 RGBA32 and back into a fresh 2 x 2.
    UInt16 source[4] = {0xF123, 0x8456, 0x0789, 0x1ABC};
    UInt8 wide[12];
    std::memset(wide, 0xEE, sizeof(wide));
    ImageReference rgba(3, 1, 12, kTexFormatRGBA32, wide);
    rgba.BlitImage(ImageReference(2, 2, 4, kTexFormatARGB4444, source), kImageBlitCopy);
    EXPECT_EQ(wide[8], 0xEE); // third column: outside the source
    UInt16 back[4] = {0, 0, 0, 0};
    ImageReference(2, 2, 4, kTexFormatARGB4444, back).BlitImage(rgba, kImageBlitCopy);
    EXPECT_EQ(back[0], 0xF123);
    EXPECT_EQ(back[1], 0x8456);
    EXPECT_EQ(back[2], 0); // second row: outside the 3 x 1 image
}

TEST(ImageBlitTest, ScalingModes)
{
    // A 2 x 1 Alpha8 gradient scaled to 4 x 1.
    UInt8 source[2] = {0, 200};
    UInt8 nearest[4], filtered[4], converted[8];
    ImageReference(4, 1, 4, kTexFormatAlpha8, nearest)
        .BlitImage(ImageReference(2, 1, 2, kTexFormatAlpha8, source), kImageBlitScaleNearest);
    // Each source pixel covers two destination pixels, with no blending.
    EXPECT_EQ(std::vector<UInt8>(nearest, nearest + 4), (std::vector<UInt8>{0, 0, 200, 200}));
    ImageReference(4, 1, 4, kTexFormatAlpha8, filtered)
        .BlitImage(ImageReference(2, 1, 2, kTexFormatAlpha8, source), kImageBlitScaleFiltered);
    // Destination centres fall at -0.25, 0.25, 0.75 and 1.25 in source pixels. The outer two clamp
    // to the edge values and the inner two blend to 50 and 150.
    EXPECT_EQ(std::vector<UInt8>(filtered, filtered + 4), (std::vector<UInt8>{0, 50, 150, 200}));
    // A conversion samples nearest even when filtering was asked for.
    ImageReference(4, 1, 8, kTexFormatARGB4444, converted)
        .BlitImage(ImageReference(2, 1, 2, kTexFormatAlpha8, source), kImageBlitScaleFiltered);
    EXPECT_EQ(converted[1] >> 4, 0);
    // Byte 5 is the high byte of the third pixel, with alpha in its top four bits. Nearest
    // sampling gives 200 >> 4 = 12, where the filtered 150 would give 9.
    EXPECT_EQ(converted[5] >> 4, 200 >> 4);
}

TEST(ImageBlitTest, FloatPixelsAreNotConverted)
{
    LogCapture log;
    float source[4] = {1, 1, 1, 1};
    UInt8 out[4] = {7, 7, 7, 7};
    ImageReference(1, 1, 4, kTexFormatRGBA32, out)
        .BlitImage(ImageReference(1, 1, 16, kTexFormatARGBFloat, source), kImageBlitCopy);
    // A refused conversion leaves the destination as it was and only logs.
    EXPECT_EQ(out[0], 7);
    EXPECT_TRUE(log.Contains("float pixels cannot be converted"));
}

TEST(ImageBufferTest, ReformatConvertsTheContents)
{
    ImageBuffer buffer(2, 1, kTexFormatRGB24);
    const UInt8 rgb[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(buffer.GetImageData(), rgb, 6);
    buffer.Reformat(2, 1, kTexFormatARGB32, kImageBlitCopy);
    ASSERT_EQ(buffer.GetFormat(), kTexFormatARGB32);
    // ARGB32 puts alpha first in memory, so each RGB triple gains a leading 255.
    EXPECT_EQ(std::vector<UInt8>(buffer.GetImageData(), buffer.GetImageData() + 8),
              (std::vector<UInt8>{255, 1, 2, 3, 255, 4, 5, 6}));
}

TEST(ImageEdgesTest, PaddingRepeatsTheLastColumnAndRow)
{
    UInt8 image[4 * 3] = {1, 2, 0, 0, //
                          3, 4, 0, 0, //
                          0, 0, 0, 0};
    // The 2 x 2 content fills out to 4 x 3. The added row repeats the last content row with its
    // padding, so its outer cells hold 4.
    PadImageEdges(ImageReference(4, 3, 4, kTexFormatAlpha8, image), 2, 2);
    EXPECT_EQ(std::vector<UInt8>(image, image + 12),
              (std::vector<UInt8>{1, 2, 2, 2, 3, 4, 4, 4, 3, 4, 4, 4}));
}

TEST(ImageEdgesTest, MipChainIsFilteredHalving)
{
    // 2 x 2 Alpha8 and its 1 x 1 level.
    UInt8 chain[5] = {0, 100, 200, 100, 0xEE};
    DownsampleMipChain(chain, 2, 2, kTexFormatAlpha8);
    // Level 1 follows directly after the four bytes of level 0, and (0 + 100 + 200 + 100) / 4 =
    // 100.
    EXPECT_EQ(chain[4], 100);
}

TEST(ImageEdgesTest, CompressedPaddingCopiesBlockRowsAndZeroesTheRest)
{
    // 8 x 4 DXT1 (two blocks) into 16 x 8 (four blocks a row, two rows).
    std::vector<UInt8> source(16);
    // No source byte is zero, so copied bytes cannot be mistaken for cleared ones.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = UInt8(i + 1);
    std::vector<UInt8> destination(ComputeCompressedImageSize(16, 8, kTexFormatDXT1), 0xEE);
    // A DXT1 block takes 8 bytes, so the source is 16 bytes and the destination 64. The source
    // blocks fill the left half of the first block row, and the other 48 bytes must turn from 0xEE
    // to 0.
    CopyCompressedWithPadding(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 16, 8, true);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), destination.begin()));
    for (size_t i = source.size(); i < destination.size(); ++i)
        EXPECT_EQ(destination[i], 0) << i;
}

TEST(TextureDecoderTest, OnlyPVRTCAndETCAreNativeDecoderFormats)
{
    UInt8 block[16] = {};
    UInt8 out[64];
    std::memset(out, 0xAB, sizeof(out));
    // False here means that the caller must use another decoder, so the output has to stay
    // untouched from its first byte to its last.
    EXPECT_FALSE(DecompressNativeTextureFormat(kTexFormatDXT1, 4, 4, block, 4, 4, out));
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[63], 0xAB);
    // The formats without a decoder still get defined pixels through the general decoder.
    EXPECT_TRUE(DecodeCompressedImage(kTexFormatATC_RGB4, 4, 4, block, 4, 4, out));
    EXPECT_EQ(std::vector<UInt8>(out, out + 4),
              std::vector<UInt8>(kUndecodableTextureColor, kUndecodableTextureColor + 4));
    EXPECT_FALSE(DecodeCompressedImage(kTexFormatRGBA32, 4, 4, block, 4, 4, out));
}
