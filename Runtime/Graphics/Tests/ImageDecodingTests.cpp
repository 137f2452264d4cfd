// JPEG and PNG bytes into textures, and PNG encoding.
#include <gtest/gtest.h>

#include <cstring>

#include <png.h>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/TempFolder.h"

namespace
{
// Holds ints, not bytes, so that a failed comparison prints numbers instead of characters.
typedef std::vector<int> Bytes;

// The texture's pixel (x, y) (row 0 at the bottom), as its format stores it.
Bytes TexelAt(Texture2D& texture, int x, int y)
{
    ImageReference image;
    // Without an image the result is empty, which differs from any expected texel. Tests that
    // index into the result rely on there being an image.
    if (!texture.GetImageReference(image, 0, 0))
        return {};
    const int bpp = GetBytesFromTextureFormat(image.GetFormat());
    const UInt8* p = image.GetRowPtr(y) + x * bpp;
    return Bytes(p, p + bpp);
}

// Sets only size and rows and leaves the other fields at their defaults. Tests for other colour
// types change those afterwards, so the rows passed in must already suit the final type and bit
// depth.
PngDescription RGBA(int width, int height, std::vector<UInt8> rows)
{
    PngDescription png;
    png.width = width;
    png.height = height;
    png.rows = std::move(rows);
    return png;
}

// The rows of a PNG as libpng reads them with no transformation, top first.
std::vector<std::vector<UInt8>> ReadPngRows(const std::vector<UInt8>& bytes, int& colorType)
{
    // libpng's simplified API wants the structure zeroed and its version set before reading
    // begins; otherwise the call below fails.
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::vector<UInt8>> rows;
    // On failure the caller gets no rows and colorType keeps its old value.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return rows;
    // Must be read before the next line replaces the file's own format with the requested one.
    // Only alpha is looked at: 6 is PNG's RGBA and 2 its RGB, so a grey file without alpha would
    // also report 2.
    colorType = (image.format & PNG_FORMAT_FLAG_ALPHA) ? 6 : 2;
    // Has to be set before the buffer is sized, because PNG_IMAGE_SIZE works from the format. It
    // makes each row width x 4 bytes, which the slicing below counts on.
    image.format = PNG_FORMAT_RGBA;
    std::vector<UInt8> pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first.
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    for (UInt32 y = 0; y < image.height; ++y)
        rows.emplace_back(pixels.begin() + y * image.width * 4, pixels.begin() + (y + 1) * image.width * 4);
    return rows;
}

class ImageDecodingTest : public TextureTest
{
};
} // namespace

TEST_F(ImageDecodingTest, PngRowsAreFlippedIntoARGB32)
{
    // 3 x 2: the top file row red, green, blue; the bottom row translucent greys.
    const std::vector<UInt8> png =
        WritePng(RGBA(3, 2, {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255, //
                             10,  10, 10, 128, 20, 20,  20, 64,  30, 30, 30,  0}));
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(DecodePNGIntoTexture(*texture, png.data(), png.size()));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(texture->GetDataWidth(), 3);
    EXPECT_EQ(texture->GetDataHeight(), 2);
    EXPECT_EQ(TexelAt(*texture, 0, 0), (Bytes{128, 10, 10, 10})); // texture row 0 = the file's last row
    // A fully transparent pixel keeps its colour: 30 is neither cleared nor multiplied by the
    // alpha of 0.
    EXPECT_EQ(TexelAt(*texture, 2, 0), (Bytes{0, 30, 30, 30}));
    EXPECT_EQ(TexelAt(*texture, 1, 1), (Bytes{255, 0, 255, 0}));
}

TEST_F(ImageDecodingTest, PngColourTypesAllBecomeARGB32)
{
    PngDescription palette = RGBA(1, 1, {0});
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {200, 100, 50};
    // Differs from the palette case only in its tRNS alpha, so the two expected texels, 255 and 77
    // in the first byte, show that chunk's effect alone.
    PngDescription keyed = palette;
    keyed.paletteAlpha = {77};
    // Two bytes a channel, high byte first. The decoder keeps the high ones, so red 0x1234 becomes
    // 0x12 and alpha 0xDEF0 becomes 0xDE.
    PngDescription sixteen = RGBA(1, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    sixteen.bitDepth = 16;
    // The bits are 00 01 10 11, one grey level for each of the four pixels. Level 2 of 0..3 widens
    // to 2 x 85 = 170, which the case checks at x = 2.
    PngDescription twoBitGrey = RGBA(4, 1, {0x1B}); // 0, 1, 2, 3
    twoBitGrey.colorType = PNG_COLOR_TYPE_GRAY;
    twoBitGrey.bitDepth = 2;
    PngDescription greyAlpha = RGBA(1, 1, {90, 45});
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    PngDescription rgb = RGBA(1, 1, {1, 2, 3});
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    PngDescription interlaced = RGBA(1, 1, {4, 5, 6, 7});
    interlaced.interlaced = true;

    const struct
    {
        const char* name;
        PngDescription png;
        // The column to check; the images in the table are one row high.
        int x;
        Bytes texel;
    } cases[] = {
        {"palette", palette, 0, {255, 200, 100, 50}},
        {"palette with tRNS", keyed, 0, {77, 200, 100, 50}},
        {"16 bits per channel", sixteen, 0, {0xDE, 0x12, 0x56, 0x9A}},
        {"2-bit grey", twoBitGrey, 2, {255, 170, 170, 170}},
        {"grey and alpha", greyAlpha, 0, {45, 90, 90, 90}},
        {"RGB", rgb, 0, {255, 1, 2, 3}},
        {"interlaced", interlaced, 0, {7, 4, 5, 6}},
    };
    for (const auto& c : cases)
    {
        const std::vector<UInt8> bytes = WritePng(c.png);
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(DecodePNGIntoTexture(*texture, bytes.data(), bytes.size())) << c.name;
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatARGB32) << c.name;
        EXPECT_EQ(TexelAt(*texture, c.x, 0), c.texel) << c.name;
    }
}

TEST_F(ImageDecodingTest, GammaChunkIsCorrectedForScreenGammaTwo)
{
    PngDescription plain = RGBA(1, 1, {128});
    plain.colorType = PNG_COLOR_TYPE_GRAY;
    PngDescription withGamma = plain;
    withGamma.gamma = 1.0 / 2.2;
    Texture2D* texture = NewTexture();
    std::vector<UInt8> bytes = WritePng(plain);
    ASSERT_TRUE(DecodePNGIntoTexture(*texture, bytes.data(), bytes.size()));
    // Index 1 is red, as alpha comes first in ARGB32. With no gamma chunk the value passes through
    // unchanged.
    EXPECT_EQ(TexelAt(*texture, 0, 0)[1], 128);
    // The same grey level with only the gamma chunk added, decoded into the same texture, so a
    // change in the value comes from that chunk.
    bytes = WritePng(withGamma);
    ASSERT_TRUE(DecodePNGIntoTexture(*texture, bytes.data(), bytes.size()));
    // 128 / 255 raised to 1 / (0.4545 x 2.0) = 1.1: about 119.
    EXPECT_NEAR(TexelAt(*texture, 0, 0)[1], 119, 1);
}

TEST_F(ImageDecodingTest, TextureWithTheSameSizeIsFilledInPlaceAndKeepsMipMaps)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatARGB32, Texture2D::kMipmapMask, 1));
    // Kept so that the check after the decode can tell filling the existing pixels from allocating
    // new ones. Code that holds this pointer depends on the difference.
    const UInt8* data = texture->GetRawImageData();
    const std::vector<UInt8> png = WritePng(RGBA(2, 2, std::vector<UInt8>(16, 99)));
    ASSERT_TRUE(DecodePNGIntoTexture(*texture, png.data(), png.size()));
    EXPECT_EQ(texture->GetRawImageData(), data);
    EXPECT_TRUE(texture->HasMipMap());
    // This image also has 16 bytes of pixels, but as 4 x 1 instead of 2 x 2. Equal byte counts are
    // not equal sizes, so the texture has to take the new dimensions while it keeps its choice of
    // having mip maps.
    const std::vector<UInt8> larger = WritePng(RGBA(4, 1, std::vector<UInt8>(16, 99)));
    ASSERT_TRUE(DecodePNGIntoTexture(*texture, larger.data(), larger.size()));
    EXPECT_EQ(texture->GetDataWidth(), 4);
    EXPECT_TRUE(texture->HasMipMap());
    EXPECT_EQ(texture->GetCompleteImageSize(), ComputeMipChainSize(4, 1, kTexFormatARGB32));
}

TEST_F(ImageDecodingTest, UndecodableBytesGiveTheQuestionMark)
{
    // The loader is expected to upload its result, and IsUploaded is checked below, so there must
    // be a device first.
    CreateDevice();
    const UInt8 garbage[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22};
    // Size 0 stands for an empty download, the full size for data that is neither PNG nor JPEG;
    // both must end in the same image.
    for (size_t size : {size_t(0), sizeof(garbage)})
    {
        Texture2D* texture = NewTexture();
        m_Log.Clear();
        // The loader returns true although nothing was decoded, so a caller cannot learn from the
        // result that the bytes were bad.
        EXPECT_TRUE(LoadImageIntoTexture(*texture, garbage, size));
        EXPECT_EQ(m_Log.Count(), 0u) << "decoding failures are silent";
        ASSERT_EQ(texture->GetDataWidth(), 8);
        EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
        EXPECT_FALSE(texture->HasMipMap());
        EXPECT_TRUE(texture->IsUploaded());
        // 192 is 8 x 8 pixels of 3 bytes, the whole RGB24 image without mip maps.
        EXPECT_EQ(0, std::memcmp(texture->GetRawImageData(), GetErrorImagePixels(), 192));
    }
    const UInt8* pixels = GetErrorImagePixels();
    // Tells red from the background by the green byte alone, which is 0 in the red pixels. Row 0
    // is the bottom, so (3, 0) reads byte 3 x 3 + 1 = 10.
    auto isRed = [&](int x, int row) { return pixels[(row * 8 + x) * 3 + 1] == 0; };
    // The dot at the bottom, the gap above it, the top of the hook.
    EXPECT_TRUE(isRed(3, 0) && isRed(4, 1) && !isRed(2, 0));
    EXPECT_TRUE(!isRed(3, 2) && !isRed(4, 2));
    EXPECT_TRUE(isRed(2, 7) && isRed(5, 7) && !isRed(1, 7) && !isRed(6, 7));
}

TEST_F(ImageDecodingTest, OversizedImagesAreRefusedBeforeAllocation)
{
    Texture2D* texture = NewTexture();
    // A texture of known size acts as the witness: if a refused image had been given storage
    // first, the width would no longer be 1.
    ASSERT_TRUE(texture->InitTexture(1, 1, kTexFormatARGB32, 0, 1));
    PngDescription tooWide;
    tooWide.width = 10001;
    tooWide.height = 1;
    tooWide.colorType = PNG_COLOR_TYPE_GRAY;
    tooWide.bitDepth = 1;
    // At one bit a pixel, 10001 pixels need 1251 bytes when rounded up, so even an image over the
    // limit costs the test little memory.
    tooWide.rows.assign(1251, 0);
    PngDescription tooMany = tooWide; // 64 million pixels within the side limit
    // Each side is below the one refused above, so only the pixel count can rule this image out. A
    // row is 8000 / 8 = 1000 bytes.
    tooMany.width = tooMany.height = 8000;
    tooMany.rows.assign(1000 * 8000, 0);
    for (const PngDescription& description : {tooWide, tooMany})
    {
        const std::vector<UInt8> bytes = WritePng(description);
        EXPECT_FALSE(DecodePNGIntoTexture(*texture, bytes.data(), bytes.size())) << description.width;
        EXPECT_EQ(texture->GetDataWidth(), 1);
    }
}

TEST_F(ImageDecodingTest, JpegDecodesToRGB24AndSurvivesTruncation)
{
    const int size = 64;
    std::vector<UInt8> rows(size * size * 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            UInt8* p = &rows[(y * size + x) * 3];
            // Row 0 is the top of the file here. The two halves differ strongly in red and blue,
            // so a flipped image or swapped channels would miss the tolerances below by far.
            p[0] = y < size / 2 ? 240 : 20; // red top half
            p[1] = 40;
            p[2] = y < size / 2 ? 20 : 240; // blue bottom half
        }
    const std::vector<UInt8> jpeg = WriteJpeg(size, size, 3, rows, 95);
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(DecodeJPEGIntoTexture(*texture, jpeg.data(), jpeg.size()));
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGB24);
    // JPEG is lossy, so the colours are compared within 6 even at quality 95. The column and rows
    // checked lie far from the edge between the halves, where the error is larger.
    EXPECT_NEAR(TexelAt(*texture, 5, size - 1)[0], 240, 6); // the file's top row is the texture's last
    EXPECT_NEAR(TexelAt(*texture, 5, 0)[2], 240, 6);

    // Cut halfway through the entropy-coded data (after the start-of-scan
    // marker): the decoder is handed an end marker and finishes the image,
    // whose top rows are intact.
    size_t scan = 0;
    // Stops at the first FF DA pair. Zero can mean not found, because a JPEG begins with its FF D8
    // marker and never with a scan.
    for (size_t i = 0; i + 1 < jpeg.size() && scan == 0; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            scan = i;
    ASSERT_NE(scan, 0u);
    Texture2D* truncated = NewTexture();
    m_Log.Clear();
    // Passes everything before the scan and half of what follows. For a scan at 600 in a file of
    // 1000 bytes that would be 600 + 200 = 800.
    ASSERT_TRUE(DecodeJPEGIntoTexture(*truncated, jpeg.data(), scan + (jpeg.size() - scan) / 2));
    EXPECT_EQ(truncated->GetDataWidth(), size);
    // The last texture row is the first one in the file, so it was decoded before the data ran
    // out. Nothing is checked about the rows after the cut.
    EXPECT_NEAR(TexelAt(*truncated, 5, size - 1)[0], 240, 6);
    // Cutting the data short is not reported: the decoder succeeds and leaves the log empty.
    EXPECT_EQ(m_Log.Count(), 0u);
    // A file cut before its header ends is no image.
    EXPECT_FALSE(DecodeJPEGIntoTexture(*truncated, jpeg.data(), scan / 2));

    // A one-component JPEG also comes out with three colour bytes, which must be equal. The 64 x
    // 64 texture from the first decode is used again, so this decode changes its size too.
    const std::vector<UInt8> grey = WriteJpeg(8, 8, 1, std::vector<UInt8>(64, 77), 95);
    ASSERT_TRUE(DecodeJPEGIntoTexture(*texture, grey.data(), grey.size()));
    const Bytes texel = TexelAt(*texture, 3, 3);
    EXPECT_EQ(texel[0], texel[1]);
    EXPECT_EQ(texel[1], texel[2]);
    EXPECT_NEAR(texel[0], 77, 2);
}

TEST_F(ImageDecodingTest, EncodingWritesTheTopRowFirst)
{
    ImageBuffer image(2, 2, kTexFormatARGB32);
    // Rows are given bottom first with alpha leading, while a PNG has the top row first with alpha
    // last. Encoding therefore has to reverse the rows and move each alpha: 64, 7, 8, 9 becomes 7,
    // 8, 9, 64 in the first file row.
    const UInt8 argb[16] = {255, 1, 2, 3, 128, 4,  5,  6,   // bottom row
                            64,  7, 8, 9, 0,   10, 11, 12}; // top row
    std::memcpy(image.GetImageData(), argb, 16);
    std::vector<UInt8> bytes;
    ASSERT_TRUE(EncodeImageToPNG(image, bytes));
    // A value that is no PNG colour type, so a failed read cannot look like a result.
    int colorType = -1;
    const auto rows = ReadPngRows(bytes, colorType);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(colorType, 6);
    EXPECT_EQ(rows[0], (std::vector<UInt8>{7, 8, 9, 64, 10, 11, 12, 0}));
    EXPECT_EQ(rows[1], (std::vector<UInt8>{1, 2, 3, 255, 4, 5, 6, 128}));

    // RGB565 has no alpha, so the file should be written without an alpha channel.
    ImageBuffer rgb565(1, 1, kTexFormatRGB565);
    const UInt16 white = 0xFFFF;
    std::memcpy(rgb565.GetImageData(), &white, 2);
    ASSERT_TRUE(EncodeImageToPNG(rgb565, bytes));
    // Only the colour type matters here. Both bytes and colorType still held the first image's
    // values, so getting 2 also shows that the encoder replaced the old contents instead of
    // appending to them.
    ReadPngRows(bytes, colorType);
    EXPECT_EQ(colorType, 2);
    // A reference to no image makes the encoder return false instead of writing an empty file.
    EXPECT_FALSE(EncodeImageToPNG(ImageReference(), bytes));
}

TEST_F(ImageDecodingTest, WrittenPngDecodesBackIntoATexture)
{
    const TempFolder folder; // removed however the test ends
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.PathOf("shot.png");
    // One row only, so this round trip checks the path through the file and the channel order, not
    // the flipping of rows.
    ImageBuffer image(3, 1, kTexFormatRGB24);
    const UInt8 rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(image.GetImageData(), rgb, 9);
    ASSERT_TRUE(WriteImageAsPNG(image, path));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(bytes, path));
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(DecodePNGIntoTexture(*texture, reinterpret_cast<const UInt8*>(bytes.data()), bytes.size()));
    // The source has no alpha, so decoding supplies 255 in front of the last pixel's 7, 8, 9.
    EXPECT_EQ(TexelAt(*texture, 2, 0), (Bytes{255, 7, 8, 9}));
}
