// The immediate-mode GUI's cache of laid-out texts over a font whose glyphs
// are 8 pixels wide and advance by 8, with 16-pixel lines: layout, wrapping,
// tabs, alignment, cursor lookups and the collection of unused entries.
#include <gtest/gtest.h>

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GUI/Font.h"
#include "Runtime/GUI/TextMeshGenerator.h"
#include "Runtime/Utilities/UTF8.h"

namespace
{
class TextMeshTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Font = static_cast<Font*>(CreateObjectFromClassID(ClassID_Font, 0, nullptr, kCreateObjectDefault));
        m_Font->Reset();
        m_Font->m_GridFont = false;
        m_Font->m_LineSpacing = 16.0f;
        for (int c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.uv = Rectf(0.0f, 0.0f, 0.5f, 0.5f);
            info.vert = Rectf(0.0f, 0.0f, 8.0f, -12.0f);
            info.width = 8.0f;
            m_Font->m_CharacterRects.push_back(info);
        }
        m_Font->AwakeAfterLoad(0);
    }
    void TearDown() override
    {
        TextMeshGenerator2::Flush();
        DestroyObject(m_Font);
        CameraTest::TearDown();
    }
    TextMeshGenerator2& Text(const char* text, int alignment = 0, float wrapWidth = 0.0f)
    {
        std::vector<UInt16> units;
        Utf8ToUtf16(std::string(text), units);
        return TextMeshGenerator2::Get(units.data(), static_cast<int>(units.size()), m_Font, alignment, wrapWidth,
                                       16.0f, 0, 0);
    }
    // The top-left corner of character i's quad.
    static Vector3f Corner(TextMeshGenerator2& entry, int i) { return entry.GetMesh()->GetVertices()[4 * i]; }

    Font* m_Font = nullptr;
};
} // namespace

TEST_F(TextMeshTest, AnEmptyTextHasOnlyItsEndSlot)
{
    TextMeshGenerator2& entry = Text("");
    EXPECT_EQ(entry.GetMesh()->GetVertexCount(), 4);
    EXPECT_EQ(entry.GetCursorPositions().size(), 1u);
    std::vector<UInt32> triangles;
    entry.GetMesh()->GetTriangles(triangles);
    EXPECT_TRUE(triangles.empty());
    const Rectf& b = entry.GetBounds();
    EXPECT_EQ(b.x, 0.0f);
    EXPECT_EQ(b.y, 0.0f);
    EXPECT_EQ(b.width, 0.0f);
    EXPECT_EQ(b.height, 16.0f);
}

TEST_F(TextMeshTest, LayoutOfWordsSpacesTabsAndLines)
{
    const struct
    {
        const char* text;
        int alignment;
        float wrap;
        float boundsX, boundsWidth, boundsHeight;
        int character;     // whose top-left corner is checked
        float cornerX, cornerY;
    } cases[] = {
        // Trailing spaces do not widen a line.
        {"ab", 0, 0, 0, 16, 16, 1, 8, 0},
        {"ab   ", 0, 0, 0, 16, 16, 1, 8, 0},
        // A tab at 16 goes to the next stop, 32.
        {"ab\tc", 0, 0, 0, 40, 16, 3, 32, 0},
        // A word longer than the wrap width breaks before the glyph that crosses it.
        {"abcdef", 0, 20, 0, 16, 48, 2, 0, 16},
        // Wrapping at a space: the next word starts the next line; the spaces stay above and,
        // like the word that moved down, do not count in the upper line's width.
        {"ab  cd", 0, 40, 0, 16, 32, 4, 0, 16},
        // Right-aligned lines end at 0.
        {"abc\nd", 2, 0, -24, 24, 32, 4, -8, 16},
        {"abc\nd", 2, 0, -24, 24, 32, 0, -24, 0},
        // Centred: the bounds straddle 0.
        {"abcd", 1, 0, -16, 32, 16, 0, -16, 0},
    };
    for (const auto& c : cases)
    {
        TextMeshGenerator2& entry = Text(c.text, c.alignment, c.wrap);
        const Rectf& b = entry.GetBounds();
        EXPECT_EQ(b.x, c.boundsX) << c.text;
        EXPECT_EQ(b.width, c.boundsWidth) << c.text;
        EXPECT_EQ(b.height, c.boundsHeight) << c.text;
        const Vector3f corner = Corner(entry, c.character);
        EXPECT_EQ(corner.x, c.cornerX) << c.text;
        EXPECT_EQ(corner.y, c.cornerY) << c.text;
    }
}

TEST_F(TextMeshTest, WrappedSpacesStayOnTheLineAbove)
{
    TextMeshGenerator2& entry = Text("ab  cd", 0, 40);
    // The spaces' slots sit on the first line after "ab".
    EXPECT_EQ(Corner(entry, 2).y, 0.0f);
    EXPECT_EQ(Corner(entry, 3).y, 0.0f);
    EXPECT_EQ(entry.GetCursorPositions()[4].x, 0.0f);
    EXPECT_EQ(entry.GetCursorPositions()[4].y, 16.0f);
}

TEST_F(TextMeshTest, CursorIndexAroundTheText)
{
    TextMeshGenerator2& entry = Text("abc\nde");
    const Rectf r(100, 50, 200, 100);
    const struct
    {
        Vector2f point;
        int index;
    } cases[] = {
        {Vector2f(50, 55), 0},    // left of the first character
        {Vector2f(109, 55), 1},   // nearer the second character's start
        {Vector2f(300, 55), 3},   // right of the first line: its end
        {Vector2f(101, 70), 4},   // start of the second line
        {Vector2f(150, 400), 6},  // below the last line: the last index
        {Vector2f(150, 0), 0},    // above the text
    };
    for (const auto& c : cases)
        EXPECT_EQ(entry.GetCursorIndex(r, c.point), c.index) << c.point.x << "," << c.point.y;
    const Vector2f p = entry.GetCursorPosition(r, 99);
    EXPECT_EQ(p.x, 116.0f); // clamped to the end: "de" on the second line
    EXPECT_EQ(p.y, 66.0f);
}

TEST_F(TextMeshTest, TheCacheFindsEntriesAndCollectsUnusedOnes)
{
    TextMeshGenerator2& first = Text("label", 0);
    EXPECT_EQ(&Text("label", 9), &first); // alignment 9 matches any
    EXPECT_NE(&Text("label", 2), &first);
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 2u);
    for (int frame = 1; frame <= 5; ++frame)
    {
        m_TimeManager->Update();
        Text("label", 0); // keeps the first in use
        TextMeshGenerator2::GarbageCollect();
    }
    // The right-aligned entry was made at frame 0 and not used since.
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 2u);
    m_TimeManager->Update();
    TextMeshGenerator2::GarbageCollect();
    EXPECT_EQ(TextMeshGenerator2::GetCacheSize(), 1u);
    EXPECT_EQ(&Text("label", 0), &first);
}
