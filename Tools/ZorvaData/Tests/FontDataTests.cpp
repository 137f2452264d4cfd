// The built-in font rasterised from a TrueType file: character sets, the
// atlas and each glyph's rectangles, sorted kerning, and a missing file.
#include <gtest/gtest.h>

#include <algorithm>

#include "Tools/ZorvaData/FontData.h"

namespace
{
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

int SignedLowByte(UInt16 unit)
{
    return static_cast<SInt8>(unit & 0xFF);
}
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
