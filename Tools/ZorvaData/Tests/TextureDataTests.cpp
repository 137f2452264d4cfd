// Texture2D objects built from PNG files by the data build tool, loaded and
// uploaded by the engine.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// Every test starts with a small PNG in a folder of its own. The tests build a data file there and
// then make that folder the current directory, so that the file can be loaded by its bare name.
class TextureDataTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        char pattern[] = "/tmp/zorva-texdata-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // 4 x 2 RGB: the top file row red, red, green, green; the bottom row blue, blue, white, white.
        PngDescription png;
        png.width = 4;
        png.height = 2;
        png.colorType = 2;                                                // RGB
        // Three bytes a pixel and twelve a row, top row first. The two rows differ, and so do the
        // halves of the bottom one, so a flipped or shifted image shows up in the texels.
        png.rows = {255, 0, 0,   255, 0, 0,   0,   255, 0,   0,   255, 0, //
                    0,   0, 255, 0,   0, 255, 255, 255, 255, 255, 255, 255};
        const std::vector<UInt8> bytes = WritePng(png);
        m_Png = m_Folder + "/logo.png";
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), m_Png));
    }
    void TearDown() override
    {
        // The tests may have moved into the folder, so the current directory is reset before the
        // folder is deleted.
        SetCurrentDirectory("");
        DeleteFileOrDirectory(m_Folder);
        TextureTest::TearDown();
    }
    // Wraps a list of objects into a description of one file, "textures.assets", the name the
    // tests load from afterwards.
    static json Textures(const json& objects)
    {
        return {{"files", json::array({{{"name", "textures.assets"}, {"objects", objects}}})}};
    }

    std::string m_Folder;
    std::string m_Png;
};
} // namespace

TEST_F(TextureDataTest, PngBuiltTextureLoadsAndUploads)
{
    std::string error;
    // Two textures share one PNG: the first has mip levels and keeps its pixels, the second is
    // marked unreadable and is expected to drop them after the upload.
    const json description = Textures(
        json::array({{{"name", "logo"},
                      {"class", "Texture2D"},
                      {"pathID", 1},
                      {"fields", {{"m_Name", "logo"}, {"m_MipMap", true}, {"image data", {{"png", m_Png}}}}}},
                     {{"name", "dropped"},
                      {"class", "Texture2D"},
                      {"pathID", 2},
                      {"fields", {{"m_IsReadable", false}, {"image data", {{"png", m_Png}}}}}}}));
    ASSERT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;

    // The device comes before the first load, because the textures are expected to be uploaded as
    // soon as they have been resolved.
    CreateDevice();
    PathNamePersistentManager manager(2);
    SetCurrentDirectory(m_Folder);
    auto load = [&](SInt32 pathID)
    {
        return dynamic_zorva_cast<Texture2D>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("textures.assets", pathID))
                .Resolve());
    };
    Texture2D* logo = load(1);
    ASSERT_NE(logo, nullptr);
    EXPECT_STREQ(logo->GetName(), "logo");
    EXPECT_EQ(logo->GetDataWidth(), 4);
    EXPECT_EQ(logo->GetDataHeight(), 2);
    EXPECT_EQ(logo->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_TRUE(logo->HasMipMap());
    EXPECT_EQ(logo->GetCompleteImageSize(), ComputeMipChainSize(4, 2, kTexFormatARGB32));
    ASSERT_TRUE(logo->IsUploaded());
    // Texture row 0 is the file's bottom row (blue, blue, white, white); row 1 starts red.
    const std::vector<UInt8> level0 = ReadBack(logo->GetTextureID(), 4, 2);
    // Twelve bytes are three texels of four bytes, read back as RGBA: blue, blue, white.
    EXPECT_EQ(std::vector<UInt8>(level0.begin(), level0.begin() + 12),
              (std::vector<UInt8>{0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    // Row 1 starts at byte 16, after four texels of four bytes. Red here shows that the file's top
    // row became the texture's upper row.
    EXPECT_EQ(std::vector<UInt8>(level0.begin() + 16, level0.begin() + 20),
              (std::vector<UInt8>{255, 0, 0, 255}));
    ImageReference smallest;
    // Level 2 is the last of the chain: 4 x 2, then 2 x 1, then 1 x 1, as a side stops shrinking
    // at 1.
    ASSERT_TRUE(logo->GetImageReference(smallest, 0, 2));
    EXPECT_EQ(smallest.GetWidth(), 1);

    // Unreadable: the pixels go after the upload, and a master texture limit
    // change reads them from the file again, keeping the filter set at run time.
    Texture2D* dropped = load(2);
    ASSERT_NE(dropped, nullptr);
    EXPECT_TRUE(dropped->IsUploaded());
    EXPECT_EQ(dropped->GetRawImageData(), nullptr);
    dropped->SetFilterMode(kTexFilterNearest);
    // The recorded glTexImage2D calls prove that the texture really was uploaded again; IsUploaded
    // alone would also be true if nothing had happened.
    const std::vector<std::string> uploads =
        RecordCalls("glTexImage2D", [&] { Texture::SetMasterTextureLimit(1, true); });
    EXPECT_FALSE(uploads.empty());
    EXPECT_TRUE(dropped->IsUploaded());
    EXPECT_EQ(dropped->GetRawImageData(), nullptr);
    EXPECT_EQ(dropped->GetSettings().m_FilterMode, kTexFilterNearest);
    EXPECT_EQ(dropped->GetDataWidth(), 4);

    // Both objects are destroyed while the manager that loaded them still exists; it goes only at
    // the end of the test.
    DestroyObject(logo);
    DestroyObject(dropped);
}

TEST_F(TextureDataTest, BadImageSourcesAreRefused)
{
    const std::string notPng = m_Folder + "/text.png";
    const std::string text = "not an image";
    ASSERT_TRUE(WriteBytesToFile(text.data(), int(text.size()), notPng));
    // A good PNG cut short, and one whose header chunk fails its checksum.
    std::string png;
    ASSERT_TRUE(ReadWholeFile(png, m_Png));
    const std::string cut = m_Folder + "/cut.png", badCrc = m_Folder + "/crc.png";
    // The signature takes 8 bytes and the whole IHDR chunk 25, so 40 bytes end inside the next
    // chunk's header. The decoder accepts the start and then runs out of data.
    ASSERT_TRUE(WriteBytesToFile(png.data(), 40, cut));
    // Offset 29 is 8 bytes of signature, 4 of length, 4 of type and 13 of header data, which makes
    // it the first CRC byte. The header's values stay intact, so only the checksum can fail.
    png[29] ^= 0x55; // inside the IHDR chunk's CRC
    ASSERT_TRUE(WriteBytesToFile(png.data(), int(png.size()), badCrc));
    // Each error is a part of the expected message. The sizes 12 and 2 test separate rules: 12 is
    // in range but no power of two, while 2 is a power of two below the range. The Transform row
    // shows that a valid image source is still refused for another class.
    const struct
    {
        const char* className;
        json imageData;
        const char* error;
    } cases[] = {
        {"Texture2D", {{"png", m_Folder + "/missing.png"}}, "cannot read the PNG file"},
        {"Texture2D", {{"png", notPng}}, "cannot be decoded as a PNG image: not a PNG file (no PNG signature)"},
        {"Texture2D", {{"png", cut}}, "cut.png' cannot be decoded as a PNG image: unexpected end of PNG data"},
        {"Texture2D", {{"png", badCrc}}, "crc.png' cannot be decoded as a PNG image: IHDR: CRC error"},
        {"Texture2D", {{"jpeg", m_Png}}, "must be {\"png\": \"path\"}"},
        {"Transform", {{"png", m_Png}}, "must be {\"png\": \"path\"}"},
        {"Texture2D", {{"dot", 12}}, "takes a power of two from 4 to 256, not 12"},
        {"Texture2D", {{"dot", 2}}, "takes a power of two from 4 to 256, not 2"},
        {"Texture2D", {{"dot", "big"}}, "takes a power of two from 4 to 256, not \"big\""},
        // Sizes past an int, which an int would take as 4 and 16.
        {"Texture2D", {{"dot", 4294967300ull}}, "takes a power of two from 4 to 256, not 4294967300"},
        {"Texture2D", {{"ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}, {"size", 4294967312ull}}, "\"size\" must be a whole number of pixels from 1 to 256, not 4294967312"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        const json description =
            Textures(json::array({{{"class", c.className}, {"fields", {{"image data", c.imageData}}}}}));
        EXPECT_FALSE(BuildDataFiles(description, m_Folder, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// The particles' soft dot: opaque white over its middle, fading to clear at the rim.
TEST_F(TextureDataTest, SoftDotFadesFromItsMiddle)
{
    std::string error;
    const json description = Textures(json::array(
        {{{"name", "dot"}, {"class", "Texture2D"}, {"pathID", 1}, {"fields", {{"m_Name", "dot"}, {"image data", {{"dot", 16}}}}}}}));
    ASSERT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;
    PathNamePersistentManager manager(2);
    SetCurrentDirectory(m_Folder);
    Texture2D* dot = dynamic_zorva_cast<Texture2D>(
        PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("textures.assets", 1)).Resolve());
    ASSERT_NE(dot, nullptr);
    ASSERT_EQ(dot->GetDataWidth(), 16);
    ASSERT_EQ(dot->GetTextureFormat(), kTexFormatARGB32);
    // No device is created in this test: the texels are read from the texture's own memory, so it
    // has to stay readable.
    const UInt8* texels = dot->GetRawImageData();
    ASSERT_NE(texels, nullptr);
    // In ARGB32 the alpha is the first of a texel's four bytes. For (7, 8) the index is (8 * 16 +
    // 7) * 4 = 540.
    auto alpha = [&](int x, int y) { return int(texels[(y * 16 + x) * 4]); };
    // With 16 texels a side the centre lies between texels 7 and 8, so (7, 8) is one of the four
    // that touch it. The checks below compare x = 0, 3 and 5 on row 7, going inwards.
    EXPECT_EQ(alpha(7, 8), 255);
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_LT(alpha(0, 7), 16) << "nearly clear at the rim";
    EXPECT_GT(alpha(3, 7), 0);
    EXPECT_LT(alpha(3, 7), 255) << "between middle and rim";
    EXPECT_GE(alpha(5, 7), alpha(3, 7)) << "falls outwards";
    // The AND of three bytes is 255 only if each of them is. Clear texels are checked too, because
    // a dark colour there would show as a fringe when the texture is filtered.
    for (int i = 0; i < 16 * 16; ++i)
        EXPECT_EQ(texels[i * 4 + 1] & texels[i * 4 + 2] & texels[i * 4 + 3], 255) << "texel " << i << " is white";
    DestroyObject(dot);
}
