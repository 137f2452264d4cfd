// Fonts: glyph rectangles of grid and rectangle fonts, glyph indices under case
// conversion, line spacing, override errors, kerning lookups, the refused grid
// and the dynamic font's awake; the text mesh builder's layout; GUIText's
// placement.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GUI/Font.h"
#include "Runtime/GUI/GUIText.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/GUI/TextMeshBuilder.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Base of the font, layout and GUIText tests. It owns the fonts it creates; references from
// NewFont stay valid as m_Fonts grows, since the vector moves only pointers.
class FontTest : public ObjectModelTest
{
protected:
    void TearDown() override
    {
        for (Font* font : m_Fonts)
            DestroyObject(font);
        m_Fonts.clear();
        ObjectModelTest::TearDown();
    }
    Font& NewFont()
    {
        auto* font = static_cast<Font*>(CreateObjectFromClassID(ClassID_Font, 0, nullptr, kCreateObjectDefault));
        font->Reset();
        m_Fonts.push_back(font);
        return *font;
    }
    // A rectangle font whose characters 'a'..'z' advance by 1 and are 1 x 1, and the space by 1.
    Font& NewUnitFont(float advance = 1.0f)
    {
        Font& font = NewFont();
        font.m_GridFont = false;
        font.m_LineSpacing = 2.0f;
        // Only these six codes have a record, so a text with another letter needs it added here
        // first. Line spacing 2 and glyph height 1 differ, so a test can tell a line step from a
        // quad's height.
        for (int c : {32, int('a'), int('b'), int('x'), int('A'), int('V')})
        {
            CharacterInfo info;
            info.index = c;
            info.uv = Rectf(0.0f, 0.0f, 0.5f, 0.5f);
            info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
            info.width = advance;
            font.m_CharacterRects.push_back(info);
        }
        font.AwakeAfterLoad(0);
        return font;
    }
    std::vector<Font*> m_Fonts;
};

void ExpectRect(const Rectf& r, float x, float y, float w, float h)
{
    EXPECT_NEAR(r.x, x, 1e-6f);
    EXPECT_NEAR(r.y, y, 1e-6f);
    EXPECT_NEAR(r.width, w, 1e-6f);
    EXPECT_NEAR(r.height, h, 1e-6f);
}
} // namespace

TEST_F(FontTest, GridGlyphRectangles)
{
    Font& font = NewFont();
    font.AwakeAfterLoad(0);
    Rectf vert, uv;
    // It starts as true, so the check below proves that GetGlyphRects wrote it.
    bool flipped = true;
    font.GetGlyphRects(17, 0, 0, vert, uv, flipped);
    // Cells are numbered along rows from the top of the texture. In a 16 x 16 grid code 17 is
    // column 1 of row 1: u = 1/16 and v = 1 - 2/16 = 0.875. Code 0 is in the top row, at v =
    // 15/16.
    ExpectRect(uv, 0.0625f, 0.875f, 0.0625f, 0.0625f);
    ExpectRect(vert, 0, 0, 1, -1);
    EXPECT_FALSE(flipped);
    font.GetGlyphRects(0, 0, 0, vert, uv, flipped);
    ExpectRect(uv, 0.0f, 0.9375f, 0.0625f, 0.0625f);
}

TEST_F(FontTest, GlyphIndexUnderCaseConversion)
{
    const struct
    {
        int convertCase;
        int code;
        int index;
    } cases[] = {
        {1, 'a', 33},   // upper case: 'A' - 32
        {1, 'A', 33},
        {1, 200, -88},  // the low byte as signed -56, minus 32
        {2, 'A', 65},   // lower case: 'a' - 32
        {0, 'a', 65},   // no conversion
        {0, 0x141, 289}, // full code without conversion
    };
    Font& font = NewFont();
    font.m_AsciiStartOffset = 32;
    for (const auto& c : cases)
    {
        // The mode is read by each query, so one font serves all rows without an awake. Mode 1
        // works on the low byte alone, while mode 0 leaves the code whole: 0x141 is 321, less 32
        // gives 289.
        font.m_ConvertCase = c.convertCase;
        EXPECT_EQ(font.GetGlyphIndex(c.code), c.index) << c.convertCase << " " << c.code;
    }
    // Index -88 is in no table slot: an empty rectangle glyph.
    font.m_GridFont = false;
    font.m_ConvertCase = 1;
    font.AwakeAfterLoad(0);
    // Filled with ones, so the zeros expected below must have been written by the call.
    Rectf vert(1, 1, 1, 1), uv(1, 1, 1, 1);
    bool flipped = false;
    font.GetGlyphRects(200, 0, 0, vert, uv, flipped);
    ExpectRect(vert, 0, 0, 0, 0);
    ExpectRect(uv, 0, 0, 0, 0);
    EXPECT_EQ(font.GetGlyphAdvance(200, 0, 0), 0.0f);
}

TEST_F(FontTest, LineSpacingScalesWithTheSize)
{
    Font& font = NewFont();
    font.m_LineSpacing = 18.0f;
    font.m_FontSize = 12;
    // The stored spacing is scaled by the asked size over the font size: 18 x 24 / 12 = 36. Size 0
    // asks for the font's own, and a font size of 0 leaves the spacing unscaled instead of
    // dividing by it.
    EXPECT_FLOAT_EQ(font.GetLineSpacing(24), 36.0f);
    EXPECT_FLOAT_EQ(font.GetLineSpacing(0), 18.0f);
    font.m_FontSize = 0;
    EXPECT_FLOAT_EQ(font.GetLineSpacing(24), 18.0f);
}

TEST_F(FontTest, SizeOverridesOfAStoredFontAreRefusedOncePerQuery)
{
    Font& font = NewUnitFont(3.0f);
    font.m_FontSize = 12;
    LogCapture log;
    EXPECT_FLOAT_EQ(font.GetGlyphAdvance('a', 12, 0), 3.0f); // its own size is no override
    EXPECT_EQ(log.Count(), 0u);
    // Size 13 differs from the font's 12, so it is refused with one message, yet the answer is
    // still the stored advance. The next refused query logs again: the error isn't limited to once
    // per font.
    EXPECT_FLOAT_EQ(font.GetGlyphAdvance('a', 13, 0), 3.0f);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "Font size and style overrides are only supported for dynamic fonts.");
    Rectf vert, uv;
    bool flipped;
    font.GetGlyphRects('a', 13, 0, vert, uv, flipped);
    EXPECT_EQ(log.Count(), 2u);
    ExpectRect(vert, 0, 0, 1, -1);
}

TEST_F(FontTest, KerningPairsAreFoundByTheirLowBytesWhateverTheStoredOrder)
{
    Font& font = NewUnitFont();
    // Stored out of the search's order: 'V' 'A' first, and a pair whose first byte is negative.
    font.m_KerningValues.entries = {{{'V', 'A'}, -0.5f}, {{'A', 'V'}, -1.0f}, {{0xE9, 'a'}, 0.25f}};
    font.AwakeAfterLoad(0);
    // The two misses each share a half with stored pairs: 'A' opens one pair and closes another,
    // and 'V' closes one. A hit needs both bytes, and 'a' doesn't pass for 'A'.
    const struct
    {
        UInt16 first, second;
        bool found;
        float value;
    } cases[] = {
        {'A', 'V', true, -1.0f},
        {0x141, 'V', true, -1.0f}, // low byte 'A'
        {'V', 'A', true, -0.5f},
        {0xE9, 'a', true, 0.25f},
        {'A', 'A', false, 0.0f},
        {'a', 'V', false, 0.0f},
    };
    for (const auto& c : cases)
    {
        const Font::KerningPair* pair = font.FindKerningPair(c.first, c.second);
        EXPECT_EQ(pair != nullptr, c.found) << c.first << "," << c.second;
        // The guard keeps a failed row from reading through null, so the remaining rows still run.
        if (pair != nullptr && c.found)
        {
            EXPECT_EQ(pair->second, c.value);
        }
    }
}

TEST_F(FontTest, CharactersWithoutIndexTakeTheirPositionAndLaterRecordsWin)
{
    Font& font = NewFont();
    font.m_GridFont = false;
    // The first two records keep the default index, which awake replaces by their position, 0 and
    // 1. The third claims index 1 outright and so collides with the second; its advance of 5 must
    // win over 2.
    CharacterInfo first, second, again;
    first.width = 1.0f;
    second.width = 2.0f;
    again.index = 1;
    again.width = 5.0f;
    font.m_CharacterRects = {first, second, again};
    font.AwakeAfterLoad(0);
    EXPECT_EQ(font.m_CharacterRects[0].index, 0);
    EXPECT_EQ(font.m_CharacterRects[1].index, 1);
    EXPECT_FLOAT_EQ(font.GetGlyphAdvance(0, 0, 0), 1.0f);
    EXPECT_FLOAT_EQ(font.GetGlyphAdvance(1, 0, 0), 5.0f);
}

TEST_F(FontTest, GridCountsOfZeroOrLessAreRefusedAtAwake)
{
    for (int count : {0, -3})
    {
        Font& font = NewFont();
        font.SetName("Broken");
        // Only the column count is broken. A cell's width is one over this count, so 0 would
        // divide by zero and -3 would give cells of negative width.
        font.m_FontCountX = count;
        LogCapture log;
        font.AwakeAfterLoad(0);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_NE(log.Messages()[0].message.find("Font 'Broken'"), std::string::npos);
        Rectf vert(1, 1, 1, 1), uv(1, 1, 1, 1);
        bool flipped;
        font.GetGlyphRects(17, 0, 0, vert, uv, flipped);
        ExpectRect(vert, 0, 0, 0, 0);
        ExpectRect(uv, 0, 0, 0, 0);
        EXPECT_TRUE(std::isfinite(font.GetGridPixelScale()));
    }
}

TEST_F(FontTest, ADynamicFontReportsItselfAndGetsADefaultName)
{
    // The font starts with six character records and no names, so both the emptied table and the
    // added name come from the second awake.
    Font& font = NewUnitFont();
    font.m_ConvertCase = Font::kDynamicFont;
    LogCapture log;
    font.AwakeAfterLoad(0);
    EXPECT_EQ(font.m_FontNames, std::vector<std::string>{"Arial"});
    EXPECT_TRUE(log.Contains("Font does not contain font names!"));
    EXPECT_TRUE(log.Contains("Dynamic Font Rendering is not supported on this platform!"));
    // Its characters are gone.
    EXPECT_TRUE(font.m_CharacterRects.empty());
    EXPECT_EQ(font.GetGlyphAdvance('a', 0, 0), 0.0f);
}

// The text mesh builder over the unit font.
namespace
{
class TextLayoutTest : public FontTest
{
protected:
    TextMeshBuilder Builder(Font& font, const char* text)
    {
        TextMeshBuilder builder;
        builder.SetFont(&font);
        builder.SetText(text);
        builder.lineSpacing = 1.0f;
        builder.tabWidth = 4.0f;
        return builder;
    }
    struct Output
    {
        std::vector<TextVertex> vertices;
        std::vector<UInt16> indices;
        AABB box;
    };
    Output Generate(TextMeshBuilder& builder)
    {
        const size_t n = builder.GetText().size();
        Output out;
        // One element more than four vertices and six indices per unit, so that data() points at
        // storage even for an empty text. Afterwards the vectors are cut to the counts Generate
        // gave, and the tests check their sizes.
        out.vertices.resize(4 * n + 1);
        out.indices.resize(6 * n + 1);
        int vertexCount = 0, indexCount = 0;
        builder.Generate(out.vertices.data(), out.indices.data(), vertexCount, indexCount, out.box);
        out.vertices.resize(vertexCount);
        out.indices.resize(indexCount);
        return out;
    }
};
} // namespace

TEST_F(TextLayoutTest, EmptyTextGivesNothing)
{
    TextMeshBuilder builder = Builder(NewUnitFont(), "");
    Output out = Generate(builder);
    EXPECT_TRUE(out.vertices.empty());
    EXPECT_TRUE(out.indices.empty());
    EXPECT_EQ(out.box, AABB());
}

TEST_F(TextLayoutTest, TabsAddTheNextStopToThePendingWidth)
{
    TextMeshBuilder builder = Builder(NewUnitFont(), "a\tb");
    int next = 0;
    // Measuring adds the stop at 4 to the pending width 1 of 'a', then 1 for 'b', which makes 6.
    // Drawing puts the pen at the stop itself, so 'b' covers 4 to 5 and the box is wider than the
    // quads.
    EXPECT_FLOAT_EQ(builder.MeasureLine(0, next), 6.0f);
    EXPECT_EQ(next, 4);
    Output out = Generate(builder);
    ASSERT_EQ(out.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(out.vertices[8].x, 4.0f); // b starts at the tab stop
    EXPECT_FLOAT_EQ(out.box.m_Extent.x * 2.0f, 6.0f);
}

TEST_F(TextLayoutTest, TrailingSpacesAreNotMeasuredButStillAdvance)
{
    TextMeshBuilder builder = Builder(NewUnitFont(), "x   ");
    int next = 0;
    EXPECT_FLOAT_EQ(builder.MeasureLine(0, next), 1.0f);
    Output out = Generate(builder);
    // Each unit, spaces included, gets four vertices, but only 'x' gets indices. The pen before
    // the last space is at 1 + 1 + 1 = 3, while the measured width stops at 1.
    ASSERT_EQ(out.vertices.size(), 16u);
    EXPECT_EQ(out.indices.size(), 6u);
    EXPECT_FLOAT_EQ(out.vertices[12].x, 3.0f); // the last space's vertices sit at the pen
}

TEST_F(TextLayoutTest, ALineFeedMovesThePenButAddsNoLine)
{
    TextMeshBuilder builder = Builder(NewUnitFont(), "ab\n");
    Output out = Generate(builder);
    // The line feed has four vertices of its own, placed at the pen after it moved: back to x 0
    // and down by 2.
    ASSERT_EQ(out.vertices.size(), 12u);
    EXPECT_FLOAT_EQ(out.vertices[8].x, 0.0f);
    EXPECT_FLOAT_EQ(out.vertices[8].y, -2.0f); // one line height down
    // One line of height 2 (line spacing 2 x factor 1).
    EXPECT_FLOAT_EQ(out.box.m_Extent.y * 2.0f, 2.0f);
}

TEST_F(TextLayoutTest, GlyphQuadsTexturesAndKerning)
{
    Font& font = NewUnitFont();
    font.m_KerningValues.entries = {{{'A', 'V'}, -0.25f}};
    font.m_CharacterRects[0].flipped = false;
    font.AwakeAfterLoad(0);
    TextMeshBuilder builder = Builder(font, "AV");
    Output out = Generate(builder);
    ASSERT_EQ(out.vertices.size(), 8u);
    EXPECT_FLOAT_EQ(out.vertices[4].x, 0.75f); // advance 1, kerning -0.25
    // The uv rectangle spans 0 to 0.5 both ways and v runs up, so the glyph's upper left vertex
    // has v 0.5, and the opposite one, vertex 2, has u 0.5 and v 0.
    EXPECT_FLOAT_EQ(out.vertices[0].u, 0.0f);
    EXPECT_FLOAT_EQ(out.vertices[0].v, 0.5f);
    EXPECT_FLOAT_EQ(out.vertices[2].u, 0.5f);
    EXPECT_FLOAT_EQ(out.vertices[2].v, 0.0f);
    EXPECT_EQ(out.indices, (std::vector<UInt16>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
}

TEST_F(TextLayoutTest, AnchorsAndAlignment)
{
    // Text "ab" is 2 wide and 2 high, so the anchor shifts it by 1 for the centre and by 2 for the
    // far corner. Alignment works on what a line lacks to the widest one: 'a' is short by 1 and
    // starts at 1 or at 0.5. The box covers the widest line, so its min x stays 0.
    const struct
    {
        int anchor;
        int alignment;
        const char* text;
        float firstX; // x of the first glyph's first vertex
        float boxMinX, boxMaxY;
    } cases[] = {
        {0, 0, "ab", 0.0f, 0.0f, 0.0f},
        {4, 0, "ab", -1.0f, -1.0f, 1.0f},   // centred: half the width left, half the height up
        {8, 0, "ab", -2.0f, -2.0f, 2.0f},   // lower right
        {0, 2, "a\nab", 1.0f, 0.0f, 0.0f},  // the short line ends at the right edge
        {0, 1, "a\nab", 0.5f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        TextMeshBuilder builder = Builder(NewUnitFont(), c.text);
        builder.anchor = static_cast<SInt16>(c.anchor);
        builder.alignment = static_cast<SInt16>(c.alignment);
        Output out = Generate(builder);
        ASSERT_FALSE(out.vertices.empty());
        EXPECT_FLOAT_EQ(out.vertices[0].x, c.firstX) << c.anchor << "/" << c.alignment;
        EXPECT_FLOAT_EQ(out.box.GetMin().x, c.boxMinX) << c.anchor << "/" << c.alignment;
        EXPECT_FLOAT_EQ(out.box.GetMax().y, c.boxMaxY) << c.anchor << "/" << c.alignment;
    }
}

// GUIText placement and its limits, over the unit font.
namespace
{
class GUITextTest : public TextLayoutTest
{
protected:
    // The position is a fraction of the camera rectangle, so 0.5 of 480 lands on pixel 240. The
    // font advances 10 per character, unlike the 1 of the layout tests.
    GUIText& NewText(const char* text, const Vector3f& position)
    {
        Zorva::GameObject& gameObject = NewGameObject("text");
        Attach<Transform>(gameObject).SetPosition(position);
        GUIText& element = Attach<GUIText>(gameObject);
        element.m_Text = text;
        element.m_Font = &NewUnitFont(10.0f);
        return element;
    }
};
} // namespace

TEST_F(GUITextTest, PixelCorrectTextIsCentredOnItsAnchor)
{
    GUIText& text = NewText("ab", Vector3f(0.5f, 0.5f, 0.0f));
    text.m_Anchor = 4;
    // No render manager: the camera rectangle stands for the window.
    const Rectf r = text.GetScreenRectangle(Rectf(0, 0, 480, 320));
    EXPECT_FLOAT_EQ(r.x + r.width / 2, 240.0f);
    EXPECT_FLOAT_EQ(r.y + r.height / 2, 160.0f);
    EXPECT_FLOAT_EQ(r.width, 20.0f);
    EXPECT_FLOAT_EQ(r.height, 2.0f);
    text.m_Text.clear();
    const Rectf empty = text.GetScreenRectangle(Rectf(0, 0, 480, 320));
    EXPECT_EQ(empty.width, 0.0f);
    EXPECT_EQ(empty.height, 0.0f);
}

TEST_F(GUITextTest, NormalizedTextScalesRectangleFontsAndOffsetsByPixels)
{
    GUIText& text = NewText("a", Vector3f(0.0f, 0.0f, 0.0f));
    text.m_PixelCorrect = false;
    text.m_PixelOffset = Vector2f(10.0f, 0.0f);
    const Rectf r = text.GetScreenRectangle(Rectf(0, 0, 480, 320));
    // Advance 10 x 0.1 x 0.05 of the width; moved by 10 pixels.
    EXPECT_NEAR(r.width, 10.0f * 0.1f * 0.05f * 480.0f, 1e-3f);
    EXPECT_NEAR(r.x, 10.0f, 1e-3f);
}

TEST_F(GUITextTest, OverlongTextIsCutAtThe16BitLimitAndLoggedOnce)
{
    GUIText& text = NewText("", Vector3f(0.0f, 0.0f, 0.0f));
    text.m_Text.assign(GUIText::kMaxDrawnUnits + 5, 'a');
    LogCapture log;
    TextMeshBuilder builder;
    // Four vertices per unit under 16-bit indices cap the length a mesh can address, so the
    // builder gets just kMaxDrawnUnits units of the longer text.
    text.FillTextMeshBuilder(builder, text.m_Font);
    EXPECT_EQ(builder.GetText().size(), static_cast<size_t>(GUIText::kMaxDrawnUnits));
    text.FillTextMeshBuilder(builder, text.m_Font);
    // The second fill cuts the same text again without a second message, so a text drawn
    // repeatedly doesn't flood the log.
    EXPECT_EQ(log.Count(), 1u);
}
