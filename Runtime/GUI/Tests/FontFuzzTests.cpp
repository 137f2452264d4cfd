// Mutated stored fonts: a font read back from damaged bytes answers every
// glyph, advance, kerning and layout query without taking the process down,
// and the text mesh it makes stays inside its buffers.
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GUI/Font.h"
#include "Runtime/GUI/TextMeshBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Mutation.h"

namespace
{
// The seed is fixed, so each run makes the same mutations and a reported iteration comes up again.
// The generator's state runs on through the loop, so a given iteration can be reached only by
// running the ones before it.
const unsigned kFontFuzzSeed = 20261219;

class FontFuzz : public ObjectModelTest
{
protected:
    // The fixture owns its fonts and destroys them before the base TearDown. A font must not stay
    // in m_Made once it is destroyed, or it would be destroyed twice.
    void TearDown() override
    {
        for (Font* font : m_Made)
            DestroyObject(font);
        m_Made.clear();
        ObjectModelTest::TearDown();
    }
    Font& Made()
    {
        auto* font = static_cast<Font*>(CreateObjectFromClassID(ClassID_Font, 0, nullptr, kCreateObjectDefault));
        font->Reset();
        m_Made.push_back(font);
        return *font;
    }
    std::vector<Font*> m_Made;
};

// Stored start offsets at the ends of the range: codes wrap as 32-bit numbers
// (no overflow) and name no glyph.
TEST_F(FontFuzz, StartOffsetsAtTheEndsOfTheRangeNameNoGlyph)
{
    // The expected index is the 32-bit difference of code and offset. For INT_MIN, 97 + 2^31 wraps
    // to -2147483551; for INT_MAX, code -2 gives INT_MAX itself; the plain offset 32 gives 65. The
    // unsigned casts matter, since a signed subtraction would overflow in the first two rows.
    const struct
    {
        int offset;
        int code;
        int index;
    } cases[] = {
        {INT_MIN, 'a', int(UInt32('a') - UInt32(INT_MIN))},
        {INT_MAX, -2, int(UInt32(-2) - UInt32(INT_MAX))},
        {32, 'a', 'a' - 32},
    };
    for (const auto& c : cases)
    {
        Font& font = Made();
        font.m_GridFont = false;
        font.m_AsciiStartOffset = c.offset;
        font.m_PerCharacterKerning = {{c.code, 1.5f}};
        font.AwakeAfterLoad(0);
        EXPECT_EQ(font.GetGlyphIndex(c.code), c.index) << c.offset;
        // Case conversion is read at query time, so no second awake is needed. It is asked for 'a'
        // in every row, also where the row's own code is -2.
        font.m_ConvertCase = 1;
        EXPECT_EQ(font.GetGlyphIndex('a'), int(UInt32('A') - UInt32(c.offset))) << c.offset;
    }
}

TEST_F(FontFuzz, MutatedStoredFontsAnswerEveryQueryAndLayOutText)
{
    // A rectangle font with kerning and per-character kerning, and a grid font.
    Font& rectangles = Made();
    rectangles.m_GridFont = false;
    rectangles.m_LineSpacing = 12.0f;
    rectangles.m_AsciiStartOffset = 32;
    for (int c : {32, int('a'), int('b'), int('A'), int('V'), 0xE9, 0x263A})
    {
        CharacterInfo info;
        info.index = c;
        info.uv = Rectf(0.1f, 0.2f, 0.25f, 0.25f);
        info.vert = Rectf(0.0f, 1.0f, 7.0f, -9.0f);
        info.width = 8.0f;
        rectangles.m_CharacterRects.push_back(info);
    }
    rectangles.m_KerningValues.entries = {{{'A', 'V'}, -1.5f}, {{'a', 'b'}, 0.5f}};
    rectangles.m_PerCharacterKerning = {{'a', 1.1f}, {'V', 0.9f}};
    rectangles.m_FontNames = {"Fuzz Sans"};
    Font& grid = Made();
    grid.m_FontCountX = 8;
    grid.m_FontCountY = 4;
    grid.m_ConvertCase = 1;
    // Both seed fonts are stored without an awake. They stay at the front of m_Made, before the
    // font of the running iteration.
    std::vector<std::vector<UInt8>> corpus(2);
    WriteObjectToVector(rectangles, corpus[0], 0);
    WriteObjectToVector(grid, corpus[1], 0);

    // The lengths are given because the last two entries begin with zero bytes, at which a plain C
    // string would end and leave the entry empty.
    const std::vector<std::string> dictionary = {std::string("\xFF\xFF\xFF\x7F", 4), std::string("\xFE\xFF\xFF\xFF", 4),
                                                 std::string("\0\0\xC0\x7F", 4), std::string("\0\0\x80\x7F", 4)};
    // The final 0 is one of the 11 units handed to PrepareTextGlyphs, not a terminator.
    const UInt16 text[] = {'a', 'b', ' ', 'A', 'V', '\t', 0xE9, '\n', 0x263A, 0xFFFF, 0};
    std::mt19937 random(kFontFuzzSeed);
    LogCapture log; // refusals are logged; keep them off the console
    for (int i = 0; i < 300; ++i)
    {
        std::vector<UInt8> bytes = mutation::Mutate(corpus[random() % corpus.size()], random, dictionary);
        Font& font = Made();
        // No result is checked here or in the queries below: a damaged font may answer anything as
        // long as each call returns.
        ReadObjectFromVector(font, bytes, 0);
        font.AwakeAfterLoad(0);
        for (UInt16 code : text)
        {
            Rectf vert, uv;
            bool flipped = false;
            font.GetGlyphIndex(code);
            font.GetGlyphRects(code, 0, 0, vert, uv, flipped);
            font.GetGlyphAdvance(code, 0, 0);
            font.FindKerningPair('A', code);
        }
        font.GetLineSpacing(0);
        font.GetTabUnitWidth();
        font.PrepareTextGlyphs(text, int(std::size(text)), 0, 0);

        TextMeshBuilder builder;
        builder.SetFont(&font);
        builder.SetText("ab AV\t\xC3\xA9\n\xE2\x98\xBA x");
        builder.lineSpacing = 1.0f;
        builder.tabWidth = 4.0f;
        const size_t n = builder.GetText().size();
        // Four vertices and six indices per text unit are the builder's upper bound, given here
        // without slack.
        std::vector<TextVertex> vertices(4 * n);
        std::vector<UInt16> indices(6 * n);
        int vertexCount = 0, indexCount = 0;
        AABB box;
        builder.Generate(vertices.data(), indices.data(), vertexCount, indexCount, box);
        ASSERT_LE(size_t(vertexCount), vertices.size()) << "iteration " << i;
        ASSERT_LE(size_t(indexCount), indices.size()) << "iteration " << i;
        log.Clear();
        // The fonts of earlier iterations are let go at once.
        DestroyObject(&font);
        // Made() pushed this font last, so the entry dropped is its own; left in, TearDown would
        // destroy it again.
        m_Made.pop_back();
    }
}
} // namespace
