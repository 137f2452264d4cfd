/*
 * Turns one string into quads in two passes over the same UTF-16 units. MeasureBlock runs
 * MeasureLine over the lines to find the widest, from which the block's offset and box follow.
 * Generate then walks the units with a pen that starts at that offset, measuring each line again
 * to align it inside the block. The sizes come from the public fields, which Init resets and the
 * caller sets before measuring: a lineSpacing left at 0 puts all lines at the same height. With no
 * font at all, GetBounds and Generate hand back a default box.
 */
#include "Runtime/GUI/TextMeshBuilder.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GUI/Font.h"
#include "Runtime/Utilities/UTF8.h"

namespace
{
// A failed lookup is not remembered: while the pointer is null, each call asks for the font again.
Font* BuiltinFontOnce()
{
    static Font* font = nullptr;
    if (font == nullptr)
        font = GetBuiltinFont("Arial.ttf");
    return font;
}

// A cast rounds toward zero, so a negative value is moved down first: -0.5 gives -1, where the
// bare cast would give 0.
int FloorToInt(float v)
{
    if (v < 0.0f)
        v -= 0.99999994f;
    return static_cast<int>(v);
}
} // namespace

// The font is left alone, so a builder that is reset keeps the one set before.
void TextMeshBuilder::Init()
{
    offsetZ = 0.0f;
    alignment = 0;
    anchor = 0;
    characterSize = 1.0f;
    lineSpacing = 0.0f;
    tabWidth = 0.0f;
    pixelCorrect = false;
    fontSize = 0;
    fontStyle = 0;
    m_Text.clear();
}

void TextMeshBuilder::SetFont(Font* font)
{
    m_Font = font != nullptr ? font : BuiltinFontOnce();
}

Font* TextMeshBuilder::GetFont() const
{
    return m_Font != nullptr ? m_Font : BuiltinFontOnce();
}

void TextMeshBuilder::SetText(const std::string& utf8)
{
    m_Text.clear();
    Utf8ToUtf16(utf8, m_Text);
}

float TextMeshBuilder::GetLineHeight() const
{
    Font* font = GetFont();
    return font != nullptr ? lineSpacing * font->GetLineSpacing(fontSize) * characterSize : 0.0f;
}

// tabWidth must not be 0. The result lies beyond x, so a pen already on a stop moves on by a whole
// tab: with tabWidth 32, x = 10 gives 32 and x = 32 gives 64.
float TextMeshBuilder::GetNextTabStop(float x) const
{
    return tabWidth * static_cast<float>(FloorToInt(x / tabWidth) + 1);
}

float TextMeshBuilder::MeasureLine(int start, int& next) const
{
    const int length = static_cast<int>(m_Text.size());
    if (start >= length || m_Text[start] == 10)
    {
        next = start + 1;
        return 0.0f;
    }
    Font* font = GetFont();
    // Spaces wait in pending and join the width only when a glyph follows, which is how trailing
    // ones drop out.
    float width = 0.0f, pending = 0.0f;
    int i = start;
    for (; i < length && m_Text[i] != 10; ++i)
    {
        const UInt16 u = m_Text[i];
        if (u == 9)
            pending += GetNextTabStop(width + pending);
        else if (u == 32)
            pending += font->GetGlyphAdvance(32, fontSize, fontStyle);
        else
        {
            width += (font->GetGlyphAdvance(u, fontSize, fontStyle) + pending) * characterSize;
            pending = 0.0f;
        }
    }
    // i stands on the line feed or at the end of the text. In the second case next becomes length
    // + 1, which still ends MeasureBlock's loop.
    next = i + 1;
    return width;
}

void TextMeshBuilder::MeasureBlock(float& xOffset, float& yOffset, float& maxWidth, AABB& box) const
{
    const int length = static_cast<int>(m_Text.size());
    int lines = 0;
    maxWidth = 0.0f;
    for (int start = 0; start < length;)
    {
        int next = 0;
        maxWidth = std::max(maxWidth, MeasureLine(start, next));
        ++lines;
        start = next;
    }
    const float height = GetLineHeight() * static_cast<float>(lines);
    // Anchors outside 0..8 are treated as 0 (upper left).
    const int a = anchor >= 0 && anchor <= 8 ? anchor : 0;
    // Anchors count across, then down: 5 is column 2, row 1, so a block 40 wide and 32 high gets
    // the offsets -40 and 16. y grows upward here, so yOffset is the block's top edge.
    const int column = a % 3, row = a / 3;
    xOffset = column == 0 ? 0.0f : (column == 1 ? -maxWidth / 2.0f : -maxWidth);
    yOffset = row == 0 ? 0.0f : (row == 1 ? height / 2.0f : height);
    const Vector3f minimum(xOffset, yOffset - height, offsetZ);
    const Vector3f maximum(xOffset + maxWidth, yOffset, offsetZ);
    box = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

void TextMeshBuilder::GetBounds(AABB& box)
{
    Font* font = GetFont();
    if (font == nullptr)
    {
        box = AABB();
        return;
    }
    font->PrepareTextGlyphs(m_Text.data(), static_cast<int>(m_Text.size()), fontSize, fontStyle);
    float xOffset, yOffset, maxWidth;
    MeasureBlock(xOffset, yOffset, maxWidth, box);
}

void TextMeshBuilder::Generate(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount,
                               AABB& box)
{
    vertexCount = indexCount = 0;
    Font* font = GetFont();
    if (font == nullptr)
    {
        box = AABB();
        return;
    }
    font->PrepareTextGlyphs(m_Text.data(), static_cast<int>(m_Text.size()), fontSize, fontStyle);
    float xOffset, yOffset, maxWidth;
    MeasureBlock(xOffset, yOffset, maxWidth, box);

    const bool snap = pixelCorrect && !font->IsGridFont();
    auto snapped = [snap](float v) { return snap ? std::floor(v + 0.5f) : v; };
    float penX = xOffset, penY = yOffset;
    const float z = offsetZ;
    bool lineStart = true;
    const bool kerning = font->HasKerningPairs();
    // Keeps four vertices for a unit without a glyph, so that unit i's vertices start at 4 * i. No
    // index refers to them, so u and v stay unwritten.
    auto writeEmpty = [&]()
    {
        for (int k = 0; k < 4; ++k)
        {
            TextVertex& v = vertices[vertexCount + k];
            v.x = snapped(penX);
            v.y = snapped(penY);
            v.z = z;
        }
        vertexCount += 4;
    };

    const int length = static_cast<int>(m_Text.size());
    for (int i = 0; i < length; ++i)
    {
        const UInt16 u = m_Text[i];
        // Runs before the unit is examined, so a line that begins with a space is shifted too. The
        // line feed returns the pen to xOffset, which keeps the shifts from adding up over the
        // lines.
        if (lineStart)
        {
            int next = 0;
            const float lineWidth = MeasureLine(i, next);
            if (alignment == 1)
                penX += (maxWidth - lineWidth) * 0.5f;
            else if (alignment == 2)
                penX += maxWidth - lineWidth;
        }
        if (u == 32)
        {
            writeEmpty();
            penX += font->GetGlyphAdvance(32, fontSize, fontStyle) * characterSize;
            lineStart = false;
            continue;
        }
        if (u == 9)
        {
            // Stops count from the block's left edge, so xOffset is taken off before the lookup
            // and added back after it.
            penX = xOffset + GetNextTabStop(penX - xOffset);
            writeEmpty();
            lineStart = false;
            continue;
        }
        if (u == 10)
        {
            penX = xOffset;
            penY -= GetLineHeight();
            writeEmpty();
            lineStart = true;
            continue;
        }
        Rectf vert, uv;
        bool flipped = false;
        font->GetGlyphRects(u, fontSize, fontStyle, vert, uv, flipped);
        vert.x *= characterSize;
        vert.y *= characterSize;
        vert.width *= characterSize;
        vert.height *= characterSize;
        // The pen itself moves, so the kerning carries over to the rest of the line.
        if (i > 0 && kerning)
            if (const Font::KerningPair* pair = font->FindKerningPair(m_Text[i - 1], u))
                penX += characterSize * pair->second;
        TextVertex* v = vertices + vertexCount;
        const float x0 = penX + vert.x, x1 = penX + vert.x + vert.width;
        const float y0 = penY + vert.y, y1 = penY + vert.y + vert.height;
        v[0] = {snapped(x0), snapped(y0), z, 0, 0};
        v[1] = {snapped(x1), snapped(y0), z, 0, 0};
        v[2] = {snapped(x1), snapped(y1), z, 0, 0};
        v[3] = {snapped(x0), snapped(y1), z, 0, 0};
        // A flipped glyph exchanges the texture corners of vertices 0 and 2; vertices 1 and 3 are
        // the same either way.
        TextVertex& topLeft = flipped ? v[2] : v[0];
        TextVertex& bottomRight = flipped ? v[0] : v[2];
        topLeft.u = uv.x;
        topLeft.v = uv.y + uv.height;
        v[1].u = uv.x + uv.width;
        v[1].v = uv.y + uv.height;
        bottomRight.u = uv.x + uv.width;
        bottomRight.v = uv.y;
        v[3].u = uv.x;
        v[3].v = uv.y;
        const UInt16 base = static_cast<UInt16>(vertexCount);
        const UInt16 quad[6] = {static_cast<UInt16>(base + 1), static_cast<UInt16>(base + 2), base,
                                static_cast<UInt16>(base + 2), static_cast<UInt16>(base + 3), base};
        std::copy(quad, quad + 6, indices + indexCount);
        vertexCount += 4;
        indexCount += 6;
        penX += font->GetGlyphAdvance(u, fontSize, fontStyle) * characterSize;
        // With an advance of 7.4 the pen goes 0, 7, 14, so each glyph starts on a whole position.
        if (snap)
            penX = std::floor(penX + 0.5f);
        lineStart = false;
    }
}
