// The built-in font rasterised from a TrueType file: character sets, the
// atlas and each glyph's rectangles, sorted kerning, a missing file, and
// glyphs too large for the first sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/FontData.h"

namespace
{
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int SignedLowByte(UInt16 unit)
{
    return static_cast<SInt8>(unit & 0xFF);
}

// Every glyph's uv rectangle inside the texture and apart from every other
// glyph's (a pixel of the sheet belongs to one glyph at most).
void ExpectGlyphsInsideAndApart(const RasterisedFont& font, const char* what)
{
    ASSERT_EQ(font.alpha.size(), static_cast<size_t>(font.width) * font.height) << what;
    std::vector<int> owner(font.alpha.size(), -1);
    for (const CharacterInfo& info : font.characters)
    {
        const int x0 = static_cast<int>(info.uv.x * font.width + 0.5f);
        const int y0 = static_cast<int>(info.uv.y * font.height + 0.5f);
        const int w = static_cast<int>(info.uv.width * font.width + 0.5f);
        const int h = static_cast<int>(info.uv.height * font.height + 0.5f);
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x0 + w <= font.width && y0 + h <= font.height)
            << what << ": U+" << std::hex << info.index << " leaves the " << std::dec << font.width << " x "
            << font.height << " texture";
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
            {
                int& cell = owner[static_cast<size_t>(y) * font.width + x];
                ASSERT_EQ(cell, -1) << what << ": U+" << std::hex << info.index << " overlaps U+" << cell;
                cell = info.index;
            }
    }
}

// A copy of the font file with its em square made smaller: the same outlines
// then render that many times larger at a given pixel size.
std::vector<UInt8> WithUnitsPerEm(const std::string& path, UInt16 unitsPerEm)
{
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, path));
    std::vector<UInt8> bytes(text.begin(), text.end());
    const auto u16 = [&](size_t at) { return static_cast<unsigned>(bytes[at] << 8 | bytes[at + 1]); };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    const unsigned tables = u16(4);
    for (unsigned t = 0; t < tables; ++t)
    {
        const size_t record = 12 + 16 * t;
        if (std::memcmp(&bytes[record], "head", 4) == 0)
        {
            const size_t at = u32(record + 8) + 18;
            bytes[at] = static_cast<UInt8>(unitsPerEm >> 8);
            bytes[at + 1] = static_cast<UInt8>(unitsPerEm & 0xFF);
            return bytes;
        }
    }
    ADD_FAILURE() << path << " has no head table";
    return bytes;
}

class FontDataFileTest : public TempFolderTest
{
};

class FontDataTextureTest : public TextureTest
{
};
} // namespace

TEST(FontData, CharacterSets)
{
    const struct
    {
        const char* text;
        std::vector<int> codes;
    } cases[] = {
        {"a..d", {'a', 'b', 'c', 'd'}},
        {"Hi", {'H', 'i'}},
        {"aab", {'a', 'b'}},
        {"z..a", {}}, // an empty range
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseCharacterSet(c.text), c.codes) << c.text;
    EXPECT_EQ(ParseCharacterSet(" ..~").size(), 95u);
}

TEST(FontData, GlyphsLieInTheAtlasAndKerningIsSorted)
{
    RasterisedFont font;
    std::string error;
    ASSERT_TRUE(RasteriseFont(kDejaVu, 16, ParseCharacterSet(" ..~"), font, error)) << error;
    EXPECT_EQ(font.characters.size(), 95u);
    EXPECT_EQ(font.size, 16);
    EXPECT_GT(font.lineSpacing, 16.0f);
    EXPECT_EQ(font.alpha.size(), static_cast<size_t>(font.width) * font.height);
    for (const CharacterInfo& info : font.characters)
    {
        // Inside the atlas, the top of the glyph at or below the top of the line, the advance set.
        EXPECT_GE(info.uv.x, 0.0f);
        EXPECT_LE(info.uv.x + info.uv.width, 1.0f);
        EXPECT_GE(info.uv.y, 0.0f);
        EXPECT_LE(info.uv.y + info.uv.height, 1.0f);
        EXPECT_LE(info.vert.y, 0.0f) << info.index;
        EXPECT_LE(info.vert.height, 0.0f);
        EXPECT_GT(info.width, 0.0f) << info.index;
        // A drawn glyph has ink in its texture rectangle.
        if (info.index == 'H')
        {
            const int x0 = static_cast<int>(info.uv.x * font.width + 0.5f);
            const int y0 = static_cast<int>(info.uv.y * font.height + 0.5f);
            const int w = static_cast<int>(info.uv.width * font.width + 0.5f);
            const int h = static_cast<int>(info.uv.height * font.height + 0.5f);
            int ink = 0;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    ink += font.alpha[static_cast<size_t>(y) * font.width + x] > 128;
            EXPECT_GT(ink, 10);
        }
    }
    EXPECT_TRUE(std::is_sorted(font.kerning.begin(), font.kerning.end(),
                               [](const Font::KerningPair& a, const Font::KerningPair& b)
                               {
                                   if (SignedLowByte(a.first.first) != SignedLowByte(b.first.first))
                                       return SignedLowByte(a.first.first) < SignedLowByte(b.first.first);
                                   return SignedLowByte(a.first.second) < SignedLowByte(b.first.second);
                               }));
}

TEST(FontData, AMissingFileIsReported)
{
    RasterisedFont font;
    std::string error;
    EXPECT_FALSE(RasteriseFont("/nonexistent/font.ttf", 16, {'a'}, font, error));
    EXPECT_NE(error.find("cannot read the font file"), std::string::npos);
}

TEST(FontData, LargeSizesGetAWiderSheetAndEveryGlyphItsOwnRectangle)
{
    const struct
    {
        int size;
        const char* characters;
        bool wider; // than the 256 pixels of the usual sheet
    } cases[] = {
        {16, " ..~", false},
        {64, " ..~", true},
        {230, " ..~", true},
        {256, " ..~", true},
        // U+2031 alone is wider than 256 pixels at this size.
        {256, "A\xe2\x80\xb1" "B", true},
    };
    for (const auto& c : cases)
    {
        RasterisedFont font;
        std::string error;
        const std::string what = std::to_string(c.size) + " " + c.characters;
        ASSERT_TRUE(RasteriseFont(kDejaVu, c.size, ParseCharacterSet(c.characters), font, error)) << what << error;
        EXPECT_EQ(font.width > 256, c.wider) << what << ": " << font.width;
        EXPECT_LE(font.height, font.width) << what;
        ExpectGlyphsInsideAndApart(font, what.c_str());
    }
}

TEST_F(FontDataFileTest, GlyphsLargerThanTheLargestSheetAreRefusedNamingFontAndCharacter)
{
    // An em square of 64 units for DejaVu's 2048: W renders about 8,000 pixels wide at size 256.
    const std::string path = WriteFile("small-em.ttf", WithUnitsPerEm(kDejaVu, 64));
    RasterisedFont font;
    std::string error;
    EXPECT_FALSE(RasteriseFont(path, 256, ParseCharacterSet("VW"), font, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("U+0056 'V'"), std::string::npos) << error;
    // A moderately small em square (the 945-pixel W) still fits, on a wider sheet.
    const std::string larger = WriteFile("smaller-em.ttf", WithUnitsPerEm(kDejaVu, 512));
    ASSERT_TRUE(RasteriseFont(larger, 256, ParseCharacterSet("A..Z"), font, error)) << error;
    EXPECT_GT(font.width, 256);
    ExpectGlyphsInsideAndApart(font, "512 units to the em");
}

TEST_F(FontDataTextureTest, TheBuiltInFontsTextureIsMadeAtEverySizeTheToolAllows)
{
    for (int size : {16, 229, 230, 256})
    {
        nlohmann::json fields = {
            {"image data", {{"ttf", kDejaVu}, {"size", size}, {"characters", " ..~"}}}};
        Texture2D* texture = NewTexture();
        std::string error;
        ASSERT_TRUE(ApplyFontSource(*texture, fields, error)) << size << ": " << error;
        EXPECT_FALSE(fields.contains("image data"));
        ASSERT_NE(texture->GetRawImageData(), nullptr) << size;
        EXPECT_LE(texture->GetDataWidth(), 4096) << size;
    }
}
