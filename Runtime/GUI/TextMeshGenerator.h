#pragma once
// TextMeshGenerator2: the immediate-mode GUI's cache of laid-out texts. Each
// entry holds its layout parameters, a copy of the text, a mesh of glyph quads
// in GUI pixels (y down, origin at the start of the first line, one slot of
// four vertices per character plus an end slot), the pen position before each
// character and after the last, and its bounds. Style drawing asks the cache
// for a text, measures it, places the cursor and draws the mesh. Entries
// unused for 6 frames are collected once a frame. Main thread only.
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/MathTypes/Vector2.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Utilities/BaseTypes.h"

class Font;
class Mesh;
struct VertexChannelAssigns;

class TextMeshGenerator2
{
public:
    enum
    {
        kMaxCharacters = 16382, // 4 x (n + 1) vertices within 16-bit indices
        kUnusedFrames = 6,
    };
    ~TextMeshGenerator2();

    static TextMeshGenerator2& Get(const UInt16* text, int length, Font* font, int alignment, float wrapWidth,
                                   float tabSize, int fontSize, int fontStyle);
    static void Flush();
    static void GarbageCollect();
    static size_t GetCacheSize();

    Font* GetFont() const;
    Vector2f GetTextOffset(const Rectf& r) const;
    Vector2f GetCursorPosition(const Rectf& r, int index) const;
    int GetCursorIndex(const Rectf& r, const Vector2f& p) const;
    // Draws the mesh with the current pass and marks the entry used.
    void Render(const VertexChannelAssigns& channels);

    const Rectf& GetBounds() const { return m_Bounds; }
    Mesh* GetMesh() const { return m_Mesh; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }

private:
    TextMeshGenerator2() = default;
    void Generate();
    int HorizontalClass() const { return m_Alignment % 3; }
    void AlignLine(std::vector<Vector3f>& vertices, float width, int first, int last);

    float m_WrapWidth = 0.0f;
    int m_Alignment = 0;
    float m_TabSize = 0.0f;
    PPtr<Font> m_Font;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    Rectf m_Bounds;
    std::vector<UInt16> m_Text;
    Mesh* m_Mesh = nullptr;
    std::vector<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
};

// Fills the player's collection and flush steps and the clean-up's flush.
void InstallTextMeshHooks();
