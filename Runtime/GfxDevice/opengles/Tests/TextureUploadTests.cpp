// Texture upload: GL formats, conversions, software decoding where the GPU
// lacks a format (checked against Mesa's own decoding where it has one), and
// the levels that are left out.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/Tests/TextureReadback.h"
#include "Runtime/Graphics/Image/TextureDecoders.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// Channels in R, G, B, A order. They are int rather than UInt8 so that a table entry can hold -1
// for a channel that is not compared.
typedef std::vector<int> Pixel;
using Lines = std::vector<std::string>;

// Holds its own address, so it is non-null without pointing at texels. It fills the data argument
// of expected calls, whose text does not depend on the actual address.
const void* const kAnyData = &kAnyData;

// Expects tightly packed RGBA rows and does no bounds check. With width 4, the texel (1, 2) starts
// at byte (2 * 4 + 1) * 4 = 36.
Pixel PixelAt(const std::vector<UInt8>& rgba, int width, int x, int y)
{
    const UInt8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Random ETC1 blocks whose differential colours stay in range (the standard leaves the rest undefined).
std::vector<UInt8> RandomETC1(int blocks, unsigned seed)
{
    // std::mt19937 gives the same sequence for the same seed on every platform, so a failing block
    // can be reproduced.
    std::mt19937 random(seed);
    std::vector<UInt8> data(blocks * 8);
    for (int b = 0; b < blocks; ++b)
    {
        UInt8* block = &data[b * 8];
        for (int i = 0; i < 8; ++i)
            block[i] = UInt8(random());
        // Bit 1 of byte 3 selects the differential mode, where each of the first three bytes is a
        // 5-bit base and a signed 3-bit delta. Blocks in the other mode need no repair, as their
        // colours are two independent 4-bit values.
        if (block[3] & 2)
            for (int c = 0; c < 3; ++c)
            {
                int base = block[c] >> 3, delta = block[c] & 7;
                // Sign-extends the three bits: 4 to 7 become -4 to -1.
                if (delta >= 4)
                    delta -= 8;
                // The second colour is base + delta and has to fit in 5 bits. Base 30 with delta 3
                // would give 33, so the byte becomes 30 << 3 = 240, which keeps the base and
                // clears the delta.
                if (base + delta < 0 || base + delta > 31)
                    block[c] = UInt8(base << 3); // delta 0
            }
    }
    return data;
}

// Upload goes through the device, while Draw reads the result back with raw GL calls, so a test
// can check both the recorded calls and the texels that arrived.
class TextureUpload : public GfxDeviceTest
{
protected:
    // Creates a new texture for each call and returns its ID. The skip argument is the number of
    // top mip levels to leave out.
    int Upload(const void* pixels, int width, int height, int format, int mipCount = 1, int skip = 0)
    {
        const int texture = Device().CreateTextureID();
        Device().UploadTexture2D(texture, kTexDim2D, static_cast<const UInt8*>(pixels), width, height, format,
                                 mipCount, true, skip);
        return texture;
    }
    std::vector<UInt8> Draw(int texture, int width, int height)
    {
        std::vector<UInt8> pixels = DrawTexture(texture, width, height);
        // DrawTexture changes bindings and enables behind the device's back. Without this, a later
        // device call in the same test could trust a cached binding that no longer holds.
        Device().InvalidateState();
        return pixels;
    }
};

// Runs the same helpers on a device made from the PowerVR profile, whose size limit and compressed
// formats differ from the default device's. SetUp replaces the base version rather than extending
// it.
class PowerVRTextureUpload : public TextureUpload
{
protected:
    void SetUp() override { CreateDevice(&GetPowerVRProfileDescription()); }
};
} // namespace

TEST_F(TextureUpload, FormatsGLCannotTakeAreConvertedFirst)
{
    // The nibbles are A = F, R = 1, G = 2, B = 3. Widening a nibble to a byte multiplies it by 17,
    // hence 17, 34, 51 and 255 in the table.
    const UInt16 argb4444 = 0xF123;
    // The upload is 8 bits per texel, so only the high byte, 0xAB, is expected back.
    const UInt16 alpha16 = 0xAB12;
    // Red and blue are at their maximum of 31 and green is 0, which draws as 255, 0, 255.
    const UInt16 rgb565 = 0xF81F;
    // The bytes lie in memory as A, R, G, B, so alpha 200 has to move from the first place to the
    // last.
    const UInt8 argb32[4] = {200, 10, 20, 30};
    const UInt8 rgbAlt[3] = {40, 50, 60};
    const struct
    {
        const char* name;
        const void* pixel;
        int format;
        std::string upload;
        Pixel drawn; // -1: not compared
    } cases[] = {
        {"ARGB32",
         argb32,
         kTexFormatARGB32,
         FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      kAnyData),
         {10, 20, 30, 200}},
        {"ARGB4444",
         &argb4444,
         kTexFormatARGB4444,
         FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                      kAnyData),
         {17, 34, 51, 255}},
        {"RGB24Alt",
         rgbAlt,
         kTexFormatRGB24Alt,
         FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, kAnyData),
         {40, 50, 60, 255}},
        {"Alpha16",
         &alpha16,
         kTexFormatAlpha16,
         FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_ALPHA, 1, 1, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                      kAnyData),
         {-1, -1, -1, 0xAB}},
        {"RGB565",
         &rgb565,
         kTexFormatRGB565,
         FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                      kAnyData),
         {255, 0, 255, 255}},
    };
    for (const auto& c : cases)
    {
        int texture = 0;
        Record([&] { texture = Upload(c.pixel, 1, 1, c.format); });
        EXPECT_EQ(m_Recorder.GetCalls("glTexImage2D"), Lines{c.upload}) << c.name;
        const Pixel drawn = PixelAt(Draw(texture, 1, 1), 1, 0, 0);
        for (int i = 0; i < 4; ++i)
        {
            // An alpha texture under GL_REPLACE leaves the incoming fragment colour alone, and
            // DrawTexture does not set that colour. Alpha16 therefore has only its alpha compared.
            if (c.drawn[i] >= 0)
            {
                EXPECT_EQ(drawn[i], c.drawn[i]) << c.name << " channel " << i;
            }
        }
    }
}

TEST_F(TextureUpload, SkippedTopLevelsShiftTheChainDown)
{
    // 4 x 4 with three levels and a skip of 5: only the 1 x 1 level, as level 0.
    std::vector<UInt8> chain(ComputeMipChainSize(4, 4, kTexFormatRGBA32), 0);
    // The 4 x 4 level takes 64 bytes and the 2 x 2 level 16, so the 1 x 1 level starts at byte 80.
    // It is the only non-zero texel, so drawing 222 proves which level was uploaded.
    std::memset(&chain[64 + 16], 222, 4);
    int texture = 0;
    // The skip is larger than the chain. The last level still has to be uploaded, rather than
    // nothing at all.
    Record([&] { texture = Upload(chain.data(), 4, 4, kTexFormatRGBA32, 3, 5); });
    EXPECT_EQ(m_Recorder.GetCalls("glTexImage2D"),
              (Lines{FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA,
                                  GL_UNSIGNED_BYTE, kAnyData)}));
    EXPECT_EQ(m_Recorder.GetCalls("glTexParameteri"),
              (Lines{FormatGLCall("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, 0)}));
    EXPECT_EQ(PixelAt(Draw(texture, 1, 1), 1, 0, 0), (Pixel{222, 222, 222, 222}));
}

TEST_F(PowerVRTextureUpload, LevelsLargerThanTheGPUAllowsAreLeftOutAndTheRestShift)
{
    // 2048 x 2048 on a device of at most 1024: level 1 becomes GL level 0, and the chain stays complete.
    std::vector<UInt8> chain(ComputeMipChainSize(2048, 2048, kTexFormatAlpha8), 0);
    // 2048 is 2 to the 11th, so the full chain has 12 levels. Dropping the first leaves 11, from
    // 1024 down to 1, which land on GL levels 0 to 10.
    Record([&] { Upload(chain.data(), 2048, 2048, kTexFormatAlpha8, 12, 0); });
    const Lines uploads = m_Recorder.GetCalls("glTexImage2D");
    // Has to stop the test on failure, because front() and back() below are undefined on an empty
    // list.
    ASSERT_EQ(uploads.size(), 11u);
    EXPECT_EQ(uploads.front(), FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_ALPHA, 1024, 1024, 0,
                                            GL_ALPHA, GL_UNSIGNED_BYTE, kAnyData));
    EXPECT_EQ(uploads.back(), FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 10, GL_ALPHA, 1, 1, 0, GL_ALPHA,
                                           GL_UNSIGNED_BYTE, kAnyData));
}

TEST_F(TextureUpload, ETC1DecodedInSoftwareMatchesMesaTexelForTexel)
{
    const int size = 32;
    // 32 x 32 texels are 8 x 8 blocks of 4 x 4 texels, or 64 blocks of 8 bytes.
    const std::vector<UInt8> etc = RandomETC1((size / 4) * (size / 4), 1234);
    int texture = 0;
    Record([&] { texture = Upload(etc.data(), size, size, kTexFormatETC_RGB4); });
    // Has to stop the test on failure: if the device had decoded the texture itself, the
    // comparison below would say nothing about Mesa's decoder.
    ASSERT_EQ(m_Recorder.GetCalls("glCompressedTexImage2D").size(), 1u) << "Mesa takes ETC1 itself";
    const std::vector<UInt8> mesa = Draw(texture, size, size);
    std::vector<UInt8> ours(size * size * 4);
    ASSERT_TRUE(
        DecompressNativeTextureFormat(kTexFormatETC_RGB4, size, size, etc.data(), size, size, ours.data()));
    // Every mismatch is counted, because the increment comes before the comparison with 3, but
    // only the first three are printed.
    int mismatches = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (PixelAt(mesa, size, x, y) != PixelAt(ours, size, x, y) && ++mismatches <= 3)
            {
                ADD_FAILURE() << "texel (" << x << ", " << y << "): Mesa "
                              << testing::PrintToString(PixelAt(mesa, size, x, y)) << ", ours "
                              << testing::PrintToString(PixelAt(ours, size, x, y));
            }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(TextureUpload, DXT1ThatTheDriverListsButRefusesIsDecoded)
{
    // Mesa lists DXT1 for OpenGL ES 1.1 but refuses the upload: the probe finds out.
    EXPECT_FALSE(gGraphicsCaps.supportsTextureFormat[kTexFormatDXT1]);
    std::mt19937 random(99);
    // 16 x 16 texels make 16 blocks of 8 bytes. DXT1 chooses between its two palette modes by
    // comparing the block's two endpoint colours, so random bytes can reach either.
    std::vector<UInt8> dxt(ComputeCompressedImageSize(16, 16, kTexFormatDXT1));
    for (UInt8& byte : dxt)
        byte = UInt8(random());
    int texture = 0;
    Record([&] { texture = Upload(dxt.data(), 16, 16, kTexFormatDXT1); });
    // The format is ruled out by the capability table, so the upload must not even try the
    // compressed path.
    EXPECT_TRUE(m_Recorder.GetCalls("glCompressedTexImage2D").empty());
    std::vector<UInt8> ours(16 * 16 * 4);
    DecompressS3TC(kTexFormatDXT1, dxt.data(), 16, 16, ours.data(), 16);
    EXPECT_EQ(Draw(texture, 16, 16), ours);
}

TEST_F(PowerVRTextureUpload, FormatsTheGPULacksAreDecodedWithAWarning)
{
    // Four blocks cover the 8 x 8 texels that every case uploads.
    const std::vector<UInt8> etc = RandomETC1(4, 7);
    std::vector<UInt8> dxt5(ComputeCompressedImageSize(8, 8, kTexFormatDXT5));
    std::mt19937 random(5);
    for (UInt8& byte : dxt5)
        byte = UInt8(random());
    const std::vector<UInt8> atc(ComputeCompressedImageSize(8, 8, kTexFormatATC_RGBA8), 0x5A);
    const struct
    {
        const char* warning;
        // A reference, so the vectors have to outlive the table; they are locals declared before
        // it.
        const std::vector<UInt8>& data;
        int format;
    } cases[] = {
        {"WARNING: ETC texture format is not supported, decompressing texture", etc, kTexFormatETC_RGB4},
        {"WARNING: DXT texture format is not supported, decompressing texture", dxt5, kTexFormatDXT5},
        {"WARNING: ATC texture format is not supported, decompressing texture", atc, kTexFormatATC_RGBA8},
    };
    for (const auto& c : cases)
    {
        int texture = 0;
        Record([&] { texture = Upload(c.data.data(), 8, 8, c.format); });
        // The log is not cleared between cases. Each warning names a different format, so an
        // earlier case cannot satisfy a later one.
        EXPECT_NE(m_Log.ConsoleText().find(c.warning), std::string::npos) << c.warning;
        EXPECT_TRUE(m_Recorder.GetCalls("glCompressedTexImage2D").empty());
        EXPECT_EQ(m_Recorder.GetCalls("glTexImage2D"),
                  (Lines{FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA,
                                      GL_UNSIGNED_BYTE, kAnyData)}));
        // The expected texels come from calling the decoder directly, so this checks that its
        // output reaches the texture unchanged, not that the decoder is right.
        std::vector<UInt8> expected(8 * 8 * 4);
        DecodeCompressedImage(c.format, 8, 8, c.data.data(), 8, 8, expected.data());
        EXPECT_EQ(Draw(texture, 8, 8), expected) << c.warning;
    }
}

TEST_F(TextureUpload, PVRTCIsDecodedWhereTheGPULacksIt)
{
    std::vector<UInt8> pvrtc(ComputeMipChainSize(8, 8, kTexFormatPVRTC_RGB4));
    // PVRTC at 4 bits per texel stores at least 8 x 8 texels, which is 32 bytes. The 4 x 4, 2 x 2
    // and 1 x 1 levels therefore take as much as the 8 x 8 one.
    ASSERT_EQ(pvrtc.size(), 4u * 32);
    std::mt19937 random(11);
    for (UInt8& byte : pvrtc)
        byte = UInt8(random());
    int texture = 0;
    Record([&] { texture = Upload(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGB4, 4); });
    EXPECT_NE(
        m_Log.ConsoleText().find("WARNING: PVRTC texture format is not supported, decompressing texture"),
        std::string::npos);
    const Lines uploads = m_Recorder.GetCalls("glTexImage2D");
    ASSERT_EQ(uploads.size(), 4u); // 8 x 8 down to 1 x 1, each decoded from its own 32 bytes
    EXPECT_EQ(uploads[3], FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 3, GL_RGBA, 1, 1, 0, GL_RGBA,
                                       GL_UNSIGNED_BYTE, kAnyData));
    // Only level 0 is compared: DrawTexture sets a minification filter that ignores the other
    // levels.
    std::vector<UInt8> expected(8 * 8 * 4);
    DecompressPVRTC(pvrtc.data(), 8, 8, false, expected.data());
    EXPECT_EQ(Draw(texture, 8, 8), expected);
}

TEST_F(PowerVRTextureUpload, PVRTCGoesToTheGPUWhereItHasIt)
{
    // Two levels of 32 bytes each. The 4 x 4 level is padded to the minimum size, so both expected
    // calls carry an image size of 32.
    std::vector<UInt8> pvrtc(32 + 32, 0);
    Record([&] { Upload(pvrtc.data(), 8, 8, kTexFormatPVRTC_RGB4, 2); });
    EXPECT_EQ(m_Recorder.GetCalls("glCompressedTexImage2D"),
              (Lines{FormatGLCall("glCompressedTexImage2D", GL_TEXTURE_2D, 0,
                                  GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 8, 8, 0, 32, kAnyData),
                     FormatGLCall("glCompressedTexImage2D", GL_TEXTURE_2D, 1,
                                  GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 4, 4, 0, 32, kAnyData)}));
    EXPECT_EQ(m_Log.ConsoleText().find("WARNING"), std::string::npos);
}

TEST_F(TextureUpload, SubImagesAreConvertedAndCompressedOnesRefused)
{
    const std::vector<UInt8> clear(4 * 4 * 4, 0);
    const int texture = Upload(clear.data(), 4, 4, kTexFormatRGBA32);
    const UInt8 argb[8] = {255, 1, 2, 3, 128, 4, 5, 6};
    // Writes a 2 x 1 rectangle at (1, 2) of level 0, with its bytes in A, R, G, B order. The texel
    // at (0, 2), just left of it, has to stay clear.
    Device().UploadTextureSubData2D(texture, argb, 0, 1, 2, 2, 1, kTexFormatARGB32);
    const std::vector<UInt8> pixels = Draw(texture, 4, 4);
    EXPECT_EQ(PixelAt(pixels, 4, 1, 2), (Pixel{1, 2, 3, 255}));
    EXPECT_EQ(PixelAt(pixels, 4, 2, 2), (Pixel{4, 5, 6, 128}));
    EXPECT_EQ(PixelAt(pixels, 4, 0, 2), (Pixel{0, 0, 0, 0}));

    // The refusal has to come before any GL call, and the message gives the format as its number.
    const int calls = CountCalls(
        [&] { Device().UploadTextureSubData2D(texture, clear.data(), 0, 0, 0, 4, 4, kTexFormatDXT1); });
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(m_Log.Contains("sub-image upload does not support format 10"));
}

TEST_F(TextureUpload, OtherDimensionsAreReported)
{
    const UInt8 pixel[4] = {};
    const int texture = Device().CreateTextureID();
    // The dimension is rejected before GL is touched, and the message prints its numeric value.
    EXPECT_EQ(
        CountCalls(
            [&] { Device().UploadTexture2D(texture, kTexDim3D, pixel, 1, 1, kTexFormatRGBA32, 1, true, 0); }),
        0);
    EXPECT_TRUE(m_Log.Contains("Incorrect texture dimension! (dimension = 3)"));
    // For these two entry points only the messages are checked, not the number of GL calls.
    Device().UploadTextureCube(texture, pixel, 4, 1, kTexFormatRGBA32, 1, true);
    Device().UploadTexture3D(texture, pixel, 1, 1, 1, kTexFormatRGBA32, 1, true);
    EXPECT_TRUE(m_Log.Contains("Cube textures are not supported by OpenGLES!"));
    EXPECT_TRUE(m_Log.Contains("3D textures are not supported by OpenGLES!"));
}
