/*
 * Turns character codes into glyph rectangles, advances and kerning pairs. AwakeAfterLoad derives
 * the search tables from the stored data: it sorts the kerning, and RebuildGlyphTables spreads the
 * rectangles over a directly indexed table and a sorted cache. Queries map a code through
 * GetGlyphIndex, then compute a grid cell or go to FindCharacter, so they depend on loading having
 * run. Dynamic fonts have no glyph rendering here and end up with empty tables and a cleared
 * texture.
 */
#include "Runtime/GUI/Font.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Font)
IMPLEMENT_OBJECT_SERIALIZE(Font)

namespace
{
// A code less the stored start offset, wrapping as 32-bit arithmetic does: a
// stored offset far out of range names no glyph instead of overflowing.
int OffsetCode(int code, int offset)
{
    return static_cast<int>(static_cast<UInt32>(code) - static_cast<UInt32>(offset));
}

// Kerning pairs are ordered and matched by the low byte of each unit, signed.
int KerningKey(UInt16 unit)
{
    // For example 0x00E9 gives -23 and sorts before every ASCII letter, while 0x0141 and 0x0041
    // both give 65 and count as the same character.
    return static_cast<SInt8>(unit & 0xFF);
}

// Sorting and FindKerningPair must share this order, or the binary search would miss pairs.
bool KerningLess(const std::pair<UInt16, UInt16>& a, const std::pair<UInt16, UInt16>& b)
{
    if (KerningKey(a.first) != KerningKey(b.first))
        return KerningKey(a.first) < KerningKey(b.first);
    return KerningKey(a.second) < KerningKey(b.second);
}

// Indices compare as unsigned, so negative ones sort last. Two entries are the same glyph when
// neither is less than the other.
bool CacheLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (static_cast<UInt32>(a.index) != static_cast<UInt32>(b.index))
        return static_cast<UInt32>(a.index) < static_cast<UInt32>(b.index);
    if (a.size != b.size)
        return a.size < b.size;
    return a.style < b.style;
}
} // namespace

Font::Font(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_GlyphTable(kGlyphTableSize)
{
}

void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    // Sixteen by sixteen cells make 256 glyphs, one for each byte value.
    m_FontCountX = 16;
    m_FontCountY = 16;
    m_ConvertCase = 0;
}

// FindKerningPair returns the first of several equal keys, so with a stable sort the pair stored
// first wins.
void Font::SortKerningValues()
{
    // The search orders by low bytes; stored order may differ, so sort once (stably: equal keys keep theirs).
    std::stable_sort(m_KerningValues.entries.begin(), m_KerningValues.entries.end(),
                     [](const KerningPair& a, const KerningPair& b) { return KerningLess(a.first, b.first); });
}

void Font::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    m_PerCharacterLookup.clear();
    for (const std::pair<int, float>& entry : m_PerCharacterKerning)
    {
        // Keys are stored with the offset already taken off, because GetGlyphAdvance searches with
        // the result of GetGlyphIndex.
        const int index = OffsetCode(entry.first, m_AsciiStartOffset);
        auto at = std::lower_bound(m_PerCharacterLookup.begin(), m_PerCharacterLookup.end(), index,
                                   [](const std::pair<int, float>& e, int i) { return e.first < i; });
        // Of several entries for one character the first is kept.
        if (at == m_PerCharacterLookup.end() || at->first != index)
            m_PerCharacterLookup.insert(at, std::make_pair(index, entry.second));
    }
    SortKerningValues();
    RebuildGlyphTables();

    m_ValidGrid = !m_GridFont || (m_FontCountX > 0 && m_FontCountY > 0);
    if (!m_ValidGrid)
        ErrorStringObject(FormatString("Font '%s' has a glyph grid of %d x %d cells; its glyphs stay empty.",
                                       GetName(), m_FontCountX, m_FontCountY),
                          GetInstanceID());

    // Text meshes (class 102) would be rebuilt here; this build has none.
    if (m_ConvertCase == kDynamicFont)
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        ErrorString("Dynamic Font Rendering is not supported on this platform!");
        // Drops the stored rectangles as well, so later lookups in this font find an empty entry
        // or none.
        ResetGlyphTexture();
    }
}

void Font::RebuildGlyphTables()
{
    m_GlyphTable.assign(kGlyphTableSize, CharacterInfo());
    m_GlyphCache.clear();
    for (size_t p = 0; p < m_CharacterRects.size(); ++p)
    {
        // An index of -1 stands for the position in the list. It is written back, so a later
        // rebuild sees the resolved number.
        if (m_CharacterRects[p].index == -1)
            m_CharacterRects[p].index = static_cast<int>(p);
        StoreGlyph(m_CharacterRects[p]);
    }
}

// Plain glyphs go into the direct table, where a later duplicate overwrites an earlier one. Glyphs
// with a size, a style or an index outside the table go into the cache, where the first one stays.
void Font::StoreGlyph(const CharacterInfo& info)
{
    // As unsigned, a negative index becomes huge and fails this one comparison.
    if (static_cast<UInt32>(info.index) < kGlyphTableSize && info.size == 0 && info.style == 0)
    {
        m_GlyphTable[info.index] = info;
        return;
    }
    auto at = std::lower_bound(m_GlyphCache.begin(), m_GlyphCache.end(), info, CacheLess);
    if (at == m_GlyphCache.end() || CacheLess(info, *at))
        m_GlyphCache.insert(at, info);
}

bool Font::ResetGlyphTexture()
{
    m_CharacterRects.clear();
    RebuildGlyphTables();
    if (m_GlyphTextureWidth > 4096 || m_GlyphTextureHeight > 4096)
    {
        ErrorString("Failed to generate dynamic font texture, because all the needed characters do not fit onto a "
                    "single texture. Try using less text or a smaller font size.");
        // Brought back to the limit, so that the next call gets past this check.
        m_GlyphTextureWidth = m_GlyphTextureHeight = 4096;
        return false;
    }
    Texture2D* texture = dynamic_zorva_cast<Texture2D>(m_Texture.Resolve());
    if (texture == nullptr)
        return false;
    // Its contents exist only on the device: reloads of all textures pass it by.
    texture->SetSkipReload(true);
    if (texture->GetDataWidth() != m_GlyphTextureWidth || texture->GetDataHeight() != m_GlyphTextureHeight)
        if (!texture->InitTexture(m_GlyphTextureWidth, m_GlyphTextureHeight, kTexFormatAlpha8, 0, 1))
            return false;
    // Alpha8 takes one byte per pixel, so width times height is the whole image.
    if (UInt8* data = texture->GetRawImageData())
        std::memset(data, 0, static_cast<size_t>(m_GlyphTextureWidth) * m_GlyphTextureHeight);
    texture->UpdateImageDataNoMipRebuild();
    if (PlayerSubsystemHooks& hooks = GetPlayerSubsystemHooks(); hooks.flushTextMeshes != nullptr)
        hooks.flushTextMeshes();
    return true;
}

int Font::GetGlyphIndex(int code) const
{
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        // Case conversion works on the signed low byte only. With mode 1, 'a' (97) becomes 65, and
        // a code of 0xE9 becomes -23 before the offset is taken off.
        int c = static_cast<SInt8>(code & 0xFF);
        if (m_ConvertCase == 1 && c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        else if (m_ConvertCase == 2 && c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        return OffsetCode(c, m_AsciiStartOffset);
    }
    return OffsetCode(code, m_AsciiStartOffset);
}

// Changes size and style in place: the font's own size becomes 0, so it finds the plain glyph. A
// hit in the table is never null, even for a character without a glyph. The pointer holds only
// until the tables change.
const CharacterInfo* Font::FindCharacter(int code, int& size, int& style) const
{
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
        size = style = 0;
    }
    const int index = GetGlyphIndex(code);
    if (static_cast<UInt32>(index) < kGlyphTableSize && size == 0 && style == 0)
        return &m_GlyphTable[index];
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    auto at = std::lower_bound(m_GlyphCache.begin(), m_GlyphCache.end(), key, CacheLess);
    return at != m_GlyphCache.end() && !CacheLess(key, *at) ? &*at : nullptr;
}

void Font::GetGlyphRects(int code, int size, int style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    flipped = false;
    if (m_GridFont)
    {
        if (!m_ValidGrid || m_FontCountX <= 0 || m_FontCountY <= 0)
        {
            vert = uv = Rectf();
            return;
        }
        vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        // In a 16 by 16 grid index 65 is column 1, row 4, so x is 0.0625, the top edge is 0.75 and
        // y is 0.6875. Rows count down from the top.
        const UInt32 i = static_cast<UInt32>(GetGlyphIndex(code));
        const SInt16 column = static_cast<SInt16>(i % static_cast<UInt32>(m_FontCountX));
        const SInt16 row = static_cast<SInt16>(i / static_cast<UInt32>(m_FontCountX));
        const float cellX = 1.0f / static_cast<float>(m_FontCountX);
        const float cellY = 1.0f / static_cast<float>(m_FontCountY);
        uv.x = static_cast<float>(column) * cellX;
        const float top = 1.0f - static_cast<float>(row) * cellY;
        uv.y = top - cellY;
        uv.height = top - uv.y;
        // Taken as the difference of rounded edges, so it can differ from cellX in the last bits.
        uv.width = (cellX + uv.x) - uv.x;
        return;
    }
    const CharacterInfo* info = FindCharacter(code, size, style);
    if (info == nullptr)
    {
        vert = uv = Rectf();
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

// Grid glyphs are 1 unit wide unless the per-character list says otherwise. Other fonts use the
// glyph's own width, or 0 when there is no glyph.
float Font::GetGlyphAdvance(int code, int size, int style) const
{
    if (m_GridFont)
    {
        const int index = GetGlyphIndex(code);
        auto at = std::lower_bound(m_PerCharacterLookup.begin(), m_PerCharacterLookup.end(), index,
                                   [](const std::pair<int, float>& e, int i) { return e.first < i; });
        if (at != m_PerCharacterLookup.end() && at->first == index)
            return at->second * m_Kerning;
        return m_Kerning;
    }
    const CharacterInfo* info = FindCharacter(code, size, style);
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

float Font::GetTabUnitWidth() const
{
    // Grid fonts measure the tab character itself, the others a space.
    return GetGlyphAdvance(m_GridFont ? 9 : 32, 0, 0);
}

float Font::GetLineSpacing(int size) const
{
    // Size 0 means the font's own size, and the second test avoids a division by zero. Otherwise
    // spacing scales with size: 0.1 at size 16 becomes 0.2 at size 32.
    if (size == 0 || m_FontSize == 0)
        return m_LineSpacing;
    return static_cast<float>(size) * m_LineSpacing / static_cast<float>(m_FontSize);
}

Zorva::Material* Font::GetMaterial() const
{
    return m_DefaultMaterial.Resolve();
}

Texture* Font::GetTexture() const
{
    return m_Texture.Resolve();
}

float Font::GetGridPixelScale() const
{
    if (!m_GridFont)
        return 1.0f;
    Texture* texture = m_Texture.Resolve();
    if (texture == nullptr)
    {
        Zorva::Material* material = m_DefaultMaterial.Resolve();
        texture = material != nullptr ? material->GetTexture(FastPropertyName(Tintlore::Property("_MainTex")))
                                      : nullptr;
        if (texture == nullptr)
        {
            ErrorStringObject("Unable to find texture for font", GetInstanceID());
            return 1.0f;
        }
    }
    // A texture narrower than the column count would make a cell 0 pixels wide.
    const int cell = m_FontCountX > 0 ? texture->GetDataWidth() / m_FontCountX : 0;
    if (cell <= 0)
    {
        ErrorStringObject(FormatString("Font '%s' has cells narrower than a pixel", GetName()), GetInstanceID());
        return 1.0f;
    }
    return 1.0f / static_cast<float>(cell);
}

// The text, size and style are not looked at: a font is ready if it is not dynamic or its texture
// resolves.
bool Font::PrepareTextGlyphs(const UInt16*, int, int, int)
{
    if (!IsDynamic())
        return true;
    if (m_Texture.Resolve() == nullptr)
        return ResetGlyphTexture();
    return true;
}

// Needs the entries sorted by SortKerningValues. Returns null for an unknown pair, and otherwise a
// pointer into the entries that changing them makes invalid.
const Font::KerningPair* Font::FindKerningPair(UInt16 first, UInt16 second) const
{
    const std::pair<UInt16, UInt16> key(first, second);
    const auto& entries = m_KerningValues.entries;
    auto at = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const KerningPair& e, const std::pair<UInt16, UInt16>& k)
                               { return KerningLess(e.first, k); });
    if (at == entries.end() || KerningLess(key, at->first))
        return nullptr;
    return &*at;
}

Font* GetBuiltinFont(const char* name)
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    // Null here can mean only that it is too early, so a caller may have to ask again later.
    if (!resources.IsReady())
        return nullptr;
    return dynamic_zorva_cast<Font>(resources.GetResource(ClassID_Font, name));
}
