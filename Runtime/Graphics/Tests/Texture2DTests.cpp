/*
 * Follows the texture asset from its memory layout through upload, storage and loading to pixel
 * extraction and mip maps. Tests that create a device look at the recorded GL calls or read texels
 * back; the others check the pixels in main memory and the log. Loading tests patch single fields
 * of a stored texture by byte offset, so those offsets have to move along with any change to the
 * stored layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
typedef std::vector<int> Pixel;

// The width is that of the image read back, which can exceed the texture's own. With width 128,
// texel (99, 10) starts at byte (10 * 128 + 99) * 4 = 5516. Coordinates are not checked against
// the vector.
Pixel PixelAt(const std::vector<UInt8>& rgba, int width, int x, int y)
{
    const UInt8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// ARGB32 texels (255, x, y, 7).
void FillCoordinates(Texture2D& texture)
{
    // Rows are walked without gaps, four bytes a texel, so the texture must have a four-byte
    // format. Coordinates are stored in one byte each and stay distinct only below 256. Alpha
    // comes first in memory, so a texel reads back as RGBA (x, y, 7, 255).
    UInt8* p = texture.GetRawImageData();
    for (int y = 0; y < texture.GetDataHeight(); ++y)
        for (int x = 0; x < texture.GetDataWidth(); ++x, p += 4)
        {
            p[0] = 255;
            p[1] = UInt8(x);
            p[2] = UInt8(y);
            p[3] = 7;
        }
}

// A 1 x 1 RGBA32 texture named "t", as the writer lays it out.
const std::vector<UInt8> kOnePixelTexture = {
    1, 0, 0, 0, 't', 0, 0, 0, // m_Name, aligned
    1, 0, 0, 0,               // m_Width
    1, 0, 0, 0,               // m_Height
    4, 0, 0, 0,               // m_CompleteImageSize
    4, 0, 0, 0,               // m_TextureFormat (RGBA32)
    0, 1, 1, 0,               // m_MipMap, m_IsReadable, m_ReadAllowed, alignment
    1, 0, 0, 0,               // m_ImageCount
    2, 0, 0, 0,               // m_TextureDimension
    1, 0, 0, 0, 1,   0, 0, 0, // m_FilterMode, m_Aniso
    0, 0, 0, 0, 0,   0, 0, 0, // m_MipBias, m_WrapMode
    0, 0, 0, 0,               // m_LightmapFormat
    4, 0, 0, 0, 9,   8, 7, 6, // image data
};

// Writes in the machine's byte order, which agrees with the table above on a little-endian one.
// The vector must reach at least four bytes past the offset.
void Put32(std::vector<UInt8>& bytes, size_t offset, UInt32 value)
{
    std::memcpy(&bytes[offset], &value, 4);
}
} // namespace

// The limit of 10000 is itself accepted and 10001 is not, for each side separately. A refusal logs
// exactly one message, tied to the texture's instance ID, and leaves a new texture without pixels.
TEST_F(TextureTest, InitTextureRefusesOutOfRangeSidesAndUnusedFormats)
{
    const struct
    {
        int width, height, format;
        const char* message; // null: accepted
    } cases[] = {
        {10000, 1, kTexFormatARGB32, nullptr},
        {1, 10000, kTexFormatAlpha8, nullptr},
        {10001, 1, kTexFormatARGB32, "out of range widht / height"},
        {1, 10001, kTexFormatARGB32, "out of range widht / height"},
        {-1, 4, kTexFormatARGB32, "out of range widht / height"},
        {4, 4, 21, "TextureFormat is invalid!"},
        {4, 4, 29, "TextureFormat is invalid!"},
        {4, 4, 0, "TextureFormat is invalid!"},
        {4, 4, 37, "TextureFormat is invalid!"},
    };
    for (const auto& c : cases)
    {
        Texture2D* texture = NewTexture();
        m_Log.Clear();
        const bool accepted = texture->InitTexture(c.width, c.height, c.format, 0, 1);
        EXPECT_EQ(accepted, c.message == nullptr) << c.width << " x " << c.height << " format " << c.format;
        if (c.message)
        {
            // An assertion that stops the test, because the first message is read below.
            ASSERT_EQ(m_Log.Count(), 1u);
            EXPECT_TRUE(m_Log.Contains(c.message));
            EXPECT_EQ(m_Log.Messages()[0].instanceID, texture->GetInstanceID());
            EXPECT_EQ(texture->GetRawImageData(), nullptr);
        }
    }
}

TEST_F(TextureTest, InitTextureOverflowFailsSilentlyAndKeepsTheTexture)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
    UInt8* before = texture->GetRawImageData();
    m_Log.Clear();
    // Both sides are within the limit, so it is the total that fails: 10000 * 10000 texels of 16
    // bytes are 1.6 billion bytes for one image, and twenty images exceed 32 bits.
    EXPECT_FALSE(texture->InitTexture(10000, 10000, kTexFormatARGBFloat, 0, 20));
    EXPECT_FALSE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, -1));
    EXPECT_EQ(m_Log.Count(), 0u);
    // The same pointer and width show that a failed call gives up before it touches the existing
    // pixels.
    EXPECT_EQ(texture->GetRawImageData(), before);
    EXPECT_EQ(texture->GetDataWidth(), 2);
}

TEST_F(TextureTest, NonPowerOfTwoTextureUploadsScaledAndPaddedCopies)
{
    CreateDevice();
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatARGB32, 0, 1));
    // Each side is rounded up to the next power of two, 100 to 128 and 60 to 64, and the texel
    // size follows these GPU sides and not the 100 x 60 of the data.
    EXPECT_EQ(texture->GetGLWidth(), 128);
    EXPECT_EQ(texture->GetGLHeight(), 64);
    EXPECT_FALSE(texture->IsPowerOfTwo());
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 128);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 64);
    FillCoordinates(*texture);
    texture->UpdateImageDataNoMipRebuild();

    ASSERT_TRUE(texture->IsUploaded());
    ASSERT_TRUE(texture->IsPaddedUploaded());
    // The padded copy is the one the texture ID stands for. As its image fills just part of the
    // GPU texture, the UV scale shrinks to 100 / 128 = 0.78125 and 60 / 64 = 0.9375.
    EXPECT_EQ(texture->GetTextureID(), texture->GetPaddedTextureID());
    EXPECT_FLOAT_EQ(texture->GetUVScaleX(), 100.0f / 128);
    EXPECT_FLOAT_EQ(texture->GetUVScaleY(), 60.0f / 64);

    const std::vector<UInt8> padded = ReadBack(texture->GetPaddedTextureID(), 128, 64);
    EXPECT_EQ(PixelAt(padded, 128, 99, 10), (Pixel{99, 10, 7, 255}));
    EXPECT_EQ(PixelAt(padded, 128, 127, 10), (Pixel{99, 10, 7, 255})); // the last column repeated
    EXPECT_EQ(PixelAt(padded, 128, 5, 63), (Pixel{5, 59, 7, 255}));    // the last row repeated
    EXPECT_EQ(PixelAt(padded, 128, 127, 63), (Pixel{99, 59, 7, 255}));

    // The scaled copy fills the whole GPU size with filtering.
    const std::vector<UInt8> scaled = ReadBack(texture->GetScaledTextureID(), 128, 64);
    EXPECT_EQ(PixelAt(scaled, 128, 0, 0), (Pixel{0, 0, 7, 255}));
    EXPECT_EQ(PixelAt(scaled, 128, 127, 63), (Pixel{99, 59, 7, 255}));
    // Scaling maps the middle onto the middle: column 64 comes from about 64 * 100 / 128 = 50 and
    // row 32 from about 32 * 60 / 64 = 30.
    EXPECT_EQ(PixelAt(scaled, 128, 64, 32), (Pixel{50, 30, 7, 255}));
}

// A 4 x 4 texture has three levels, of side 4, 2 and 1. A limit of 5 would skip them all, so the
// skip has to stop at two and send the 1 x 1 level as level 0.
TEST_F(TextureTest, MipSkipLargerThanTheLevelCountUploadsTheLastLevelAsLevelZero)
{
    CreateDevice();
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask, 1));
    std::memset(texture->GetRawImageData(), 200, texture->GetCompleteImageSize());
    Texture::SetMasterTextureLimit(5, false);
    // This is not the address of the pixels that are sent, so the comparison relies on the
    // recorded text being the same for both pointers.
    const void* const anyData = texture;
    const std::vector<std::string> uploads =
        RecordCalls("glTexImage2D", [&] { texture->UploadTexture(false); });
    EXPECT_EQ(uploads, (std::vector<std::string>{FormatGLCall("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 1, 1,
                                                              0, GL_RGBA, GL_UNSIGNED_BYTE, anyData)}));
}

// Comparing with fixed bytes catches a layout change made to writer and reader alike, which a
// round trip alone would let through.
TEST_F(TextureTest, SerializedLayoutMatchesTheFixtureAndRoundTrips)
{
    Texture2D* texture = NewTexture();
    texture->SetName("t");
    ASSERT_TRUE(texture->InitTexture(1, 1, kTexFormatRGBA32, 0, 1));
    const UInt8 pixel[4] = {9, 8, 7, 6};
    std::memcpy(texture->GetRawImageData(), pixel, 4);
    std::vector<UInt8> written;
    WriteObjectToVector(*texture, written, 0);
    EXPECT_EQ(written, kOnePixelTexture);

    // A texture with mip maps, two images and changed settings: write, read, write.
    Texture2D* source = NewTexture();
    ASSERT_TRUE(source->InitTexture(4, 2, kTexFormatARGB4444, Texture2D::kMipmapMask, 2));
    // The complete image size covers one image with its levels, hence the factor of two for two
    // images. The varying bytes would expose a shifted or shortened copy.
    for (int i = 0; i < source->GetCompleteImageSize() * 2; ++i)
        source->GetRawImageData()[i] = UInt8(i * 7);
    source->GetSettings() = GLTextureSettings{2, 3, 0.5f, 1};
    source->SetIsReadable(false);
    std::vector<UInt8> first, second;
    WriteObjectToVector(*source, first, 0);
    Texture2D* copy = NewTexture();
    ReadObjectFromVector(*copy, first, 0);
    EXPECT_EQ(copy->GetDataWidth(), 4);
    EXPECT_EQ(copy->GetImageCount(), 2);
    EXPECT_TRUE(copy->HasMipMap());
    EXPECT_EQ(copy->GetGLWidth(), 4);
    WriteObjectToVector(*copy, second, 0);
    // Comparing the two written forms covers the settings and pixels too, which are not checked
    // one by one above.
    EXPECT_EQ(first, second);
}

TEST_F(TextureTest, ImageLayoutsThatDoNotMatchTheirBytesLoadEmpty)
{
    // Each row replaces one 32-bit field of the valid texture. The image count is picked for its
    // overflow: 0x40000001 images of 4 bytes are 0x100000004, which wraps to 4 in 32 bits and
    // would then equal the stored byte count. A size of 3 is one byte short of an RGBA32 texel.
    const struct
    {
        const char* what;
        size_t offset;
        UInt32 value;
    } cases[] = {
        {"width above 10000", 8, 10001},
        {"stored size below the format's", 16, 3},
        {"unused format", 20, 21},
        {"no rows but a stored pixel", 12, 0},
        {"image count overflowing the size", 28, 0x40000001},
        {"byte count not matching", 56, 2},
    };
    for (const auto& c : cases)
    {
        std::vector<UInt8> bytes = kOnePixelTexture;
        Put32(bytes, c.offset, c.value);
        Texture2D* texture = NewTexture();
        m_Log.Clear();
        ReadObjectFromVector(*texture, bytes, 0);
        // A mismatch drops the whole layout, width included, so that no size is left without
        // pixels to back it.
        EXPECT_EQ(texture->GetRawImageData(), nullptr) << c.what;
        EXPECT_EQ(texture->GetDataWidth(), 0) << c.what;
        EXPECT_TRUE(m_Log.Contains("does not match its size and format")) << c.what;
    }
}

TEST_F(TextureTest, TextureWithoutImagesHasNothingToUpload)
{
    CreateDevice();
    std::vector<UInt8> bytes = kOnePixelTexture;
    Put32(bytes, 28, 0); // m_ImageCount
    // The byte count sits at 56 to 59, so cutting at 60 removes the pixel and keeps the count,
    // which is then set to zero.
    bytes.resize(60);
    Put32(bytes, 56, 0); // no bytes stored
    Texture2D* texture = NewTexture();
    ReadObjectFromVector(*texture, bytes, 0);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    // Zero images with zero bytes agree with each other, so unlike the mismatches above the width
    // survives loading. The lack of pixels is reported when the texture is awakened.
    EXPECT_EQ(texture->GetDataWidth(), 1);
    texture->AwakeAfterLoad(1);
    EXPECT_TRUE(m_Log.Contains("No Texture memory available to upload"));
    EXPECT_FALSE(texture->IsUploaded());

    // The same made in code: the pixel of padding is there, but no image.
    Texture2D* made = NewTexture();
    // An image count of zero is accepted, while -1 is refused.
    ASSERT_TRUE(made->InitTexture(4, 4, kTexFormatRGBA32, 0, 0));
    m_Log.Clear();
    EXPECT_TRUE(RecordCalls("glTexImage2D", [&] { made->UploadTexture(false); }).empty());
    EXPECT_TRUE(m_Log.Contains("No Texture memory available to upload"));
}

TEST_F(TextureTest, QueuedUploadsAndTexturesDestroyedWhileQueued)
{
    CreateDevice();
    Texture2D* kept = NewTexture();
    Texture2D* destroyed = NewTexture();
    for (Texture2D* texture : {kept, destroyed})
    {
        ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
        std::memset(texture->GetRawImageData(), 90, 16);
    }
    // On the loading thread the textures are just queued; uploading is left to
    // UploadPendingTextures, called below on the thread that created the device. Joining before
    // the count is read makes it certain that both have been queued.
    std::thread loader(
        [&]
        {
            kept->AwakeOnLoadingThread();
            destroyed->AwakeOnLoadingThread();
        });
    loader.join();
    EXPECT_EQ(Texture2D::GetPendingUploadCount(), 2);
    // Destruction must take the texture out of the queue, or the upload below would reach a
    // destroyed object.
    DestroyObject(destroyed);
    EXPECT_EQ(Texture2D::GetPendingUploadCount(), 1);
    Texture2D::UploadPendingTextures();
    EXPECT_EQ(Texture2D::GetPendingUploadCount(), 0);
    EXPECT_TRUE(kept->IsUploaded());
    // Its awakening after integration does not upload it again.
    const int uploads = int(RecordCalls("glTexImage2D", [&] { kept->AwakeAfterLoad(3); }).size());
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(PixelAt(ReadBack(kept->GetTextureID(), 2, 2), 2, 1, 1), (Pixel{90, 90, 90, 90}));
}

TEST_F(TextureTest, UnreadableTexturesDropTheirPixelsAfterUpload)
{
    CreateDevice();
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
    // Clearing the flag does not free anything by itself; the pixels go once the upload has used
    // them.
    texture->SetIsReadable(false);
    texture->UpdateImageDataNoMipRebuild();
    EXPECT_TRUE(texture->IsUploaded());
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetCompleteImageSize(), 0);
    m_Log.Clear();
    // With the pixels gone a second upload has no source, so it must report that and not read
    // freed memory.
    texture->UploadTexture(false);
    EXPECT_TRUE(m_Log.Contains("No Texture memory available to upload"));
}

TEST_F(TextureTest, AwakeningUploadsOnlyWhatItMust)
{
    CreateDevice();
    // A texture that was never given a size has nothing to upload, and awakening it must not log
    // anything.
    Texture2D* empty = NewTexture();
    empty->AwakeAfterLoad(4);
    EXPECT_EQ(m_Log.Count(), 0u);

    // Old data with dimension 1 uploads as a 2D texture.
    Texture2D* old = NewTexture();
    ASSERT_TRUE(old->InitTexture(1, 1, kTexFormatAlpha8, 0, 1));
    std::vector<UInt8> bytes;
    WriteObjectToVector(*old, bytes, 0);
    // The same offset means the image count in the named fixture. An empty name takes 4 bytes
    // instead of 8, so each later field moves down by 4 and the dimension goes from 32 to 28.
    Put32(bytes, 28, 1); // m_TextureDimension, after the 4-byte empty name
    ReadObjectFromVector(*old, bytes, 0);
    // Loading keeps the old value of 1; it is the awakening below that turns it into 2 before
    // uploading, without a complaint about the dimension.
    ASSERT_EQ(old->GetDimension(), 1);
    old->AwakeAfterLoad(1);
    EXPECT_EQ(old->GetDimension(), 2);
    EXPECT_TRUE(old->IsUploaded());
    EXPECT_FALSE(m_Log.Contains("Incorrect texture dimension"));
}

TEST_F(TextureTest, ExtractImageScalesOrPadsAndDecodesCompressedLevels)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(2, 1, kTexFormatAlpha8, 0, 1));
    texture->GetRawImageData()[0] = 0;
    texture->GetRawImageData()[1] = 200;
    UInt8 scaled[4], padded[4];
    ImageReference scaledImage(4, 1, 4, kTexFormatAlpha8, scaled),
        paddedImage(4, 1, 4, kTexFormatAlpha8, padded);
    ASSERT_TRUE(texture->ExtractImage(scaledImage, 0, true));
    ASSERT_TRUE(texture->ExtractImage(paddedImage, 0, false));
    // Scaling two texels to four puts the middle ones at 0.25 and 0.75 between the sources: 0.25 *
    // 200 = 50 and 0.75 * 200 = 150. The ends are clamped to 0 and 200. Padding instead copies
    // both texels and repeats the last one.
    EXPECT_EQ(std::vector<UInt8>(scaled, scaled + 4), (std::vector<UInt8>{0, 50, 150, 200}));
    EXPECT_EQ(std::vector<UInt8>(padded, padded + 4), (std::vector<UInt8>{0, 200, 200, 200}));

    // An ETC1 block of one colour (individual mode, red 15, indices 0: +2).
    Texture2D* etc = NewTexture();
    ASSERT_TRUE(etc->InitTexture(4, 4, kTexFormatETC_RGB4, 0, 1));
    const UInt8 block[8] = {0xF0, 0xF0, 0x00, 0x00, 0, 0, 0, 0};
    std::memcpy(etc->GetRawImageData(), block, 8);
    UInt8 rgba[16];
    ImageReference rgbaImage(2, 2, 8, kTexFormatRGBA32, rgba);
    ASSERT_TRUE(etc->ExtractImage(rgbaImage, 0, true));
    // The +2 lifts blue from 0 to 2, while red and green are already at 255 and stay clamped. The
    // format has no alpha, so it reads as 255.
    EXPECT_EQ(std::vector<UInt8>(rgba, rgba + 4), (std::vector<UInt8>{255, 255, 2, 255}));

    Texture2D* none = NewTexture();
    EXPECT_FALSE(none->ExtractImage(rgbaImage, 0, true));
    EXPECT_TRUE(m_Log.Contains("Texture is not accessible."));
    ImageReference level;
    // A direct view of a level is refused for this compressed format, whereas ExtractImage decodes
    // it into the caller's memory.
    EXPECT_FALSE(etc->GetImageReference(level, 0, 0));
}

TEST_F(TextureTest, MipMapsAreRebuiltFromLevelZero)
{
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatAlpha8, Texture2D::kMipmapMask, 1));
    const UInt8 levelZero[4] = {0, 100, 200, 100};
    std::memcpy(texture->GetRawImageData(), levelZero, 4);
    texture->RebuildMipMaps();
    // Level one follows the four bytes of level zero and holds their average, (0 + 100 + 200 +
    // 100) / 4 = 100.
    EXPECT_EQ(texture->GetRawImageData()[4], 100);
    ImageReference level;
    ASSERT_TRUE(texture->GetImageReference(level, 0, 1));
    EXPECT_EQ(level.GetWidth(), 1);
    // The reference points into the texture's own memory and is not a copy, so writing through it
    // would change the texture.
    EXPECT_EQ(level.GetImageData(), texture->GetRawImageData() + 4);

    Texture2D* compressed = NewTexture();
    ASSERT_TRUE(compressed->InitTexture(4, 4, kTexFormatDXT1, Texture2D::kMipmapMask, 1));
    // For a compressed format the rebuild logs a message in place of new levels.
    compressed->RebuildMipMaps();
    EXPECT_TRUE(m_Log.Contains("Rebuilding mipmaps of compressed textures is not supported"));
}
