#pragma once
// Font (class 128): the engine's font asset. A texture holds the glyphs; a grid
// font cuts it into m_FontCountX x m_FontCountY equal cells (one unit each),
// a rectangle font keeps one CharacterInfo per character with its own texture
// and vertex rectangles and advance in pixels. The font answers the glyph,
// advance, kerning and line-spacing queries of the three text producers.
// Dynamic fonts (m_ConvertCase -2) are not supported on this platform: they
// report it at awake and act as rectangle fonts without characters.
//
// Bad data is refused at awake: a grid with a count of 0 or less logs an error
// naming the font and answers empty glyphs; kerning pairs are sorted into the
// order their search uses. Main thread only.
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

class Texture;
namespace Zorva
{
class Material;
}

struct CharacterInfo
{
    int index = -1; // glyph index; -1 until the tables are built
    Rectf uv;       // texture rectangle, 0..1
    Rectf vert;     // relative to the pen, pixels; vert.y is the edge drawn with the top of uv
    float width = 0.0f;
    int size = 0;
    int style = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        UInt32 stored = static_cast<UInt32>(index);
        transfer.Transfer(stored, "index");
        index = static_cast<int>(stored);
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(width, "width");
    }
};

struct KerningEntry
{
    UInt16 first = 0;
    UInt16 second = 0;
    float value = 0.0f;
};

// The kerning table: stored as a "map" of ((first, second), value) pairs.
struct KerningValues
{
    std::vector<std::pair<std::pair<UInt16, UInt16>, float>> entries;
};
template <> struct SerializeTraits<KerningValues>
{
    static const char* GetTypeString() { return "map"; }
    template <class TransferFunction> static void Transfer(KerningValues& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr int kMinimumStreamSize = 4;
};

class Font : public NamedObject
{
    REGISTER_DERIVED_CLASS(Font, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kDynamicFont = -2,
        kGlyphTableSize = 256,
    };
    typedef std::pair<std::pair<UInt16, UInt16>, float> KerningPair;

    Font(BaseAllocator* allocator, ObjectCreationMode mode);
    void Reset() override;
    void AwakeAfterLoad(int mode) override;

    int GetGlyphIndex(int code) const;
    void GetGlyphRects(int code, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetGlyphAdvance(int code, int size, int style) const;
    float GetTabUnitWidth() const;
    float GetLineSpacing(int size) const;
    float GetGridPixelScale() const;
    bool PrepareTextGlyphs(const UInt16* text, int length, int size, int style);
    bool HasKerningPairs() const { return !m_KerningValues.entries.empty(); }
    // The entry for (previous unit, current unit), matched on their low bytes; null when none.
    const KerningPair* FindKerningPair(UInt16 first, UInt16 second) const;

    void RebuildGlyphTables();
    bool ResetGlyphTexture();

    bool IsGridFont() const { return m_GridFont; }
    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    // False after an awake refused the grid counts.
    bool HasValidGrid() const { return m_ValidGrid; }
    Zorva::Material* GetMaterial() const;
    Texture* GetTexture() const;

    // Fields, public for the data tool and tests.
    KerningValues m_KerningValues;
    std::vector<std::pair<int, float>> m_PerCharacterKerning;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 0.1f;
    int m_AsciiStartOffset = 0;
    int m_FontCountX = 16;
    int m_FontCountY = 16;
    int m_FontSize = 0;
    int m_ConvertCase = 0;
    PPtr<Zorva::Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    bool m_GridFont = true;
    std::vector<CharacterInfo> m_CharacterRects;
    std::vector<char> m_FontData;
    std::vector<std::string> m_FontNames;
    UInt32 m_DefaultStyle = 0;
    float m_Ascent = 0.0f;

private:
    void StoreGlyph(const CharacterInfo& info);
    const CharacterInfo* FindCharacter(int code, int& size, int& style) const;
    void SortKerningValues();

    // Glyph index and factor, sorted by index.
    std::vector<std::pair<int, float>> m_PerCharacterLookup;
    std::vector<CharacterInfo> m_GlyphCache;
    std::vector<CharacterInfo> m_GlyphTable;
    int m_GlyphTextureWidth = 256;
    int m_GlyphTextureHeight = 256;
    bool m_ValidGrid = true;
};

// The built-in font resource of that name ("Arial.ttf"), or null.
Font* GetBuiltinFont(const char* name);

template <class TransferFunction> void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_FontCountX, "m_FontCountX");
    transfer.Transfer(m_FontCountY, "m_FontCountY");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning", 0x40000);
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font keeps no characters from its file.
    if (m_ConvertCase == kDynamicFont)
    {
        std::vector<CharacterInfo> none;
        transfer.Transfer(none, "m_CharacterRects", 1);
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects", 1);
    }
    transfer.Transfer(m_Texture, "m_Texture", 1);
    transfer.Transfer(m_KerningValues, "m_KerningValues", 1);
    transfer.Transfer(m_GridFont, "m_GridFont", 1);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", 1);
    transfer.Align();
    float fontSize = static_cast<float>(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", 1);
    m_FontSize = static_cast<int>(fontSize);
    transfer.Transfer(m_Ascent, "m_Ascent", 1);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(m_FontNames, "m_FontNames", 1);
}
