#pragma once
// TextMeshBuilder: lays a string out into glyph quads for GUIText. It
// measures the lines, places the block around its anchor, aligns each line,
// applies tabs, kerning and (pixel-correct rectangle fonts) snapping, and
// writes vertices {position, uv}, 16-bit indices and the block's box straight
// into the caller's buffer, which holds 4 vertices and 6 indices per code unit.
// A unit the font lacks still writes a degenerate quad. Main thread only.
#include <string>
#include <vector>

#include "Runtime/MathTypes/AABB.h"
#include "Runtime/Utilities/BaseTypes.h"

class Font;

struct TextVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(TextVertex) == 20, "a text vertex is a position and one texture coordinate");

class TextMeshBuilder
{
public:
    TextMeshBuilder() { Init(); }
    void Init();

    // Null stands for the built-in font.
    void SetFont(Font* font);
    Font* GetFont() const;
    void SetText(const std::string& utf8);
    std::vector<UInt16>& GetText() { return m_Text; }

    float GetLineHeight() const;
    float GetNextTabStop(float x) const;
    // The line's width (trailing spaces and tabs not counted) and the index after its end.
    float MeasureLine(int start, int& next) const;
    void GetBounds(AABB& box);
    void Generate(TextVertex* vertices, UInt16* indices, int& vertexCount, int& indexCount, AABB& box);

    float offsetZ;
    SInt16 alignment;
    SInt16 anchor;
    float characterSize;
    float lineSpacing;
    float tabWidth;
    bool pixelCorrect;
    int fontSize;
    int fontStyle;

private:
    // The block's offset from the anchor, its widest line and its box.
    void MeasureBlock(float& xOffset, float& yOffset, float& maxWidth, AABB& box) const;

    std::vector<UInt16> m_Text;
    Font* m_Font = nullptr;
};
