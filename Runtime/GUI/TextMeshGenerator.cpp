/*
 * Lays out texts for the GUI and keeps them for reuse. Get searches for an entry with the same
 * parameters and text; on a miss it builds one, and Generate fills mesh, cursor positions and
 * bounds in one walk over the characters. Lines are laid out from x = 0 and shifted once their
 * width is known, so an entry does not depend on a rectangle; GetTextOffset brings that in for
 * cursor queries. A hit or a Render stamps the entry with the frame, and GarbageCollect deletes by
 * that stamp, so a reference from Get must not outlive a collection or a Flush.
 */
#include "Runtime/GUI/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GUI/Font.h"
#include "Runtime/GfxDevice/opengles/DrawUtil.h"
#include "Runtime/MathTypes/AABB.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The vector owns its entries through pointers, so an entry stays in place when the vector grows
// and earlier references from Get remain valid.
std::vector<TextMeshGenerator2*>& Cache()
{
    static std::vector<TextMeshGenerator2*> cache;
    return cache;
}

int FrameCount()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
float Round(float v)
{
    return std::floor(v + 0.5f);
}

// Remembers the instance ID and not the pointer, so a font that is no longer found under its ID is
// fetched again.
Font* BuiltinFont()
{
    static SInt32 cached = 0;
    if (Font* font = cached != 0 ? dynamic_zorva_cast<Font>(InstanceIDToObject(cached)) : nullptr)
        return font;
    Font* font = GetBuiltinFont("Arial.ttf");
    cached = font != nullptr ? font->GetInstanceID() : 0;
    return font;
}
} // namespace

TextMeshGenerator2::~TextMeshGenerator2()
{
    if (m_Mesh != nullptr)
        DestroyObject(m_Mesh);
}

TextMeshGenerator2& TextMeshGenerator2::Get(const UInt16* text, int length, Font* font, int alignment,
                                            float wrapWidth, float tabSize, int fontSize, int fontStyle)
{
    if (font == nullptr)
        font = BuiltinFont();
    bool overridden = false;
    // Size and style become 0 before the search, so for a font that is not dynamic, requests
    // differing only in these share one entry.
    if (font == nullptr || !font->IsDynamic())
    {
        overridden = fontSize != 0 || fontStyle != 0;
        fontSize = fontStyle = 0;
    }
    const SInt32 fontID = font != nullptr ? font->GetInstanceID() : 0;
    length = std::max(length, 0);
    // Alignment 9 takes the first entry that matches in everything else; if none does, the new
    // entry gets alignment 0. The floats must be exactly equal. With length 0 the text pointer is
    // not read.
    for (TextMeshGenerator2* entry : Cache())
    {
        if (entry->m_Font.GetInstanceID() == fontID && (alignment == 9 || entry->m_Alignment == alignment) &&
            entry->m_WrapWidth == wrapWidth && entry->m_TabSize == tabSize && entry->m_FontSize == fontSize &&
            entry->m_FontStyle == fontStyle && static_cast<int>(entry->m_Text.size()) == length &&
            (length == 0 || std::memcmp(entry->m_Text.data(), text, length * sizeof(UInt16)) == 0))
        {
            entry->m_LastUsedFrame = FrameCount();
            return *entry;
        }
    }
    // Reached only on a miss, so the warning does not repeat for calls that find the entry.
    if (overridden)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    auto* entry = new TextMeshGenerator2;
    entry->m_WrapWidth = wrapWidth;
    entry->m_Alignment = alignment == 9 ? 0 : alignment;
    entry->m_TabSize = tabSize;
    entry->m_Font = PPtr<Font>::FromInstanceID(fontID);
    entry->m_FontSize = fontSize;
    entry->m_FontStyle = fontStyle;
    entry->m_Text.assign(text, text + length);
    entry->Generate();
    Cache().push_back(entry);
    return *entry;
}

void TextMeshGenerator2::Flush()
{
    for (TextMeshGenerator2* entry : Cache())
        delete entry;
    Cache().clear();
}

void TextMeshGenerator2::GarbageCollect()
{
    std::vector<TextMeshGenerator2*>& cache = Cache();
    const int frame = FrameCount();
    // Runs backwards so that erasing an entry moves only those already visited. An entry last used
    // at frame 10 survives frame 15 and goes at frame 16.
    for (size_t i = cache.size(); i-- > 0;)
    {
        if (frame - cache[i]->m_LastUsedFrame >= kUnusedFrames)
        {
            delete cache[i];
            cache.erase(cache.begin() + static_cast<ptrdiff_t>(i));
        }
    }
}

size_t TextMeshGenerator2::GetCacheSize()
{
    return Cache().size();
}

// The font is looked up on each call, since it may have gone while the entry lived; the built-in
// one then takes its place.
Font* TextMeshGenerator2::GetFont() const
{
    Font* font = m_Font.Resolve();
    return font != nullptr ? font : BuiltinFont();
}

// Moves a line that starts at 0 so that it ends at 0 (right) or straddles it (centred), vertices
// and cursor positions together. The centred shift is a whole number: width 25 gives -12. The
// shift is added to what is there, so a character must pass through here once only. If last is
// below first, nothing moves.
void TextMeshGenerator2::AlignLine(std::vector<Vector3f>& vertices, float width, int first, int last)
{
    float dx = 0.0f;
    if (HorizontalClass() == 2)
        dx = -width;
    else if (HorizontalClass() == 1)
        dx = std::floor(0.5f - width * 0.5f);
    else
        return;
    for (int i = first; i <= last; ++i)
    {
        for (int k = 0; k < 4; ++k)
            vertices[4 * i + k].x += dx;
        m_CursorPositions[i].x += dx;
    }
}

void TextMeshGenerator2::Generate()
{
    Font* font = GetFont();
    int n = static_cast<int>(m_Text.size());
    if (font != nullptr)
        font->PrepareTextGlyphs(m_Text.data(), n, m_FontSize, m_FontStyle);
    // 16382 characters and the end slot make 65532 vertices. m_Text keeps its full length, so a
    // longer text is still found in the cache, but the rest of it gets no slots.
    if (4 * (n + 1) > 65535)
        n = kMaxCharacters;
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
        m_Mesh->Reset();
        m_Mesh->AwakeAfterLoad(4);
        m_Mesh->SetFlagBits(Object::kEngineOwnedFlagBits);
    }
    else
    {
        m_Mesh->Clear();
    }
    std::vector<Vector3f> vertices(4 * (n + 1), Vector3f(0, 0, 0));
    std::vector<Vector2f> uvs(4 * (n + 1), Vector2f(0, 0));
    m_CursorPositions.assign(n + 1, Vector2f(0, 0));
    std::vector<UInt16> indices;
    indices.reserve(6 * n);

    const float lineHeight = font != nullptr ? Round(font->GetLineSpacing(m_FontSize)) : 0.0f;
    float x = 0.0f, y = 0.0f;
    // lineStart is the line's first character and lastBreak the first one that would move down on
    // a wrap; they are equal while the line offers no place to break. widthAtBreak is the line's
    // width before the spaces at the break, and penAtBreak is the pen after them.
    int lineStart = 0, lastBreak = 0;
    float lineWidth = 0.0f, maxWidth = 0.0f, pendingSpace = 0.0f, widthAtBreak = 0.0f, penAtBreak = 0.0f,
          wordWidth = 0.0f;
    const bool kerning = font != nullptr && font->HasKerningPairs();
    auto placeSlot = [&](int i, float px, float py)
    {
        for (int k = 0; k < 4; ++k)
            vertices[4 * i + k] = Vector3f(px, py, 0.0f);
    };

    // The extra step at n acts as a line feed and closes the last line like the others. An empty
    // text is therefore one line high, and a text ending in a line feed gets an empty line after
    // it.
    for (int i = 0; i <= n; ++i)
    {
        m_CursorPositions[i] = Vector2f(x, y);
        const UInt16 c = i < n ? m_Text[i] : 10;
        const bool end = i == n;
        if (!end && c == 32)
        {
            placeSlot(i, x, y);
            const float advance = font != nullptr ? font->GetGlyphAdvance(32, m_FontSize, m_FontStyle) : 0.0f;
            // Only the first space of a run records the width; later ones move the break and the
            // pen but leave widthAtBreak before the run.
            if (pendingSpace == 0.0f)
                widthAtBreak = x;
            x += advance;
            pendingSpace += advance;
            penAtBreak = x;
            wordWidth = 0.0f;
            lastBreak = i + 1;
        }
        else if (end || c == 10)
        {
            placeSlot(i, x, y);
            y += lineHeight;
            lastBreak = i + 1;
            // The line feed's own slot must be placed by now, because the range includes i and its
            // cursor position has to move with the line.
            AlignLine(vertices, lineWidth, lineStart, i);
            x = 0.0f;
            pendingSpace = 0.0f;
            maxWidth = std::max(maxWidth, lineWidth);
            lineWidth = 0.0f;
            lineStart = i + 1;
        }
        else if (c == 9)
        {
            if (pendingSpace == 0.0f)
                widthAtBreak = x;
            // m_TabSize must not be 0 when the text holds a tab. A pen on a stop moves to the next
            // one: with size 16, x = 16 gives 32.
            const float stop = m_TabSize * (std::floor(x / m_TabSize) + 1.0f);
            if (m_WrapWidth == 0.0f || stop <= m_WrapWidth)
            {
                placeSlot(i, stop, y);
                lineWidth = stop;
                x = stop;
                penAtBreak = stop;
            }
            else
            {
                // The stop lies beyond the wrap width, so the line ends before the tab, and the
                // tab opens the next line one tab width in.
                AlignLine(vertices, lineWidth, lineStart, i - 1);
                maxWidth = std::max(maxWidth, lineWidth);
                y += lineHeight;
                x = m_TabSize;
                lineWidth = m_TabSize;
                placeSlot(i, x, y);
                lineStart = i + 1;
            }
            pendingSpace = 0.0f;
            wordWidth = 0.0f;
            lastBreak = i + 1;
        }
        else
        {
            Rectf vert, uv;
            bool flipped = false;
            float advance = 0.0f;
            if (font != nullptr)
            {
                font->GetGlyphRects(c, m_FontSize, m_FontStyle, vert, uv, flipped);
                advance = Round(font->GetGlyphAdvance(c, m_FontSize, m_FontStyle));
            }
            const float vx = Round(vert.x), vy = Round(vert.y), vw = Round(vert.width), vh = Round(vert.height);
            if (i > 0 && kerning)
                if (const Font::KerningPair* pair = font->FindKerningPair(m_Text[i - 1], c))
                    x += pair->second;
            Vector3f* q = &vertices[4 * i];
            // Glyph rectangles have y up while the GUI has y down, hence the subtraction: with y =
            // 16, vy = 0 and vh = -12 the quad runs from 16 down to 28.
            q[0] = Vector3f(x + vx, y - vy, 0.0f);
            q[1] = Vector3f(x + vx + vw, y - vy, 0.0f);
            q[2] = Vector3f(x + vx + vw, y - (vy + vh), 0.0f);
            q[3] = Vector3f(x + vx, y - (vy + vh), 0.0f);
            Vector2f* t = &uvs[4 * i];
            if (!flipped)
            {
                t[0] = Vector2f(uv.x, uv.y + uv.height);
                t[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
                t[2] = Vector2f(uv.x + uv.width, uv.y);
                t[3] = Vector2f(uv.x, uv.y);
            }
            else
            {
                t[0] = Vector2f(uv.x + uv.width, uv.y);
                t[1] = Vector2f(uv.x + uv.width, uv.y + uv.height);
                t[2] = Vector2f(uv.x, uv.y + uv.height);
                t[3] = Vector2f(uv.x, uv.y);
            }
            const UInt16 b = static_cast<UInt16>(4 * i);
            const UInt16 quad[6] = {static_cast<UInt16>(b + 1), static_cast<UInt16>(b + 2), b,
                                    static_cast<UInt16>(b + 2), static_cast<UInt16>(b + 3), b};
            indices.insert(indices.end(), quad, quad + 6);

            // The quad is written before this test because the wrap below moves character i as
            // well. A glyph that ends exactly at the wrap width stays on the line.
            if (m_WrapWidth != 0.0f && x + advance > m_WrapWidth)
            {
                // The word fills the line from its start, so it is split before this glyph. With
                // 8-pixel glyphs and a wrap width of 20, the third glyph would end at 24; it
                // becomes the break, and the line above keeps a width of 16.
                if (lastBreak == lineStart)
                {
                    lastBreak = i;
                    widthAtBreak = penAtBreak = x;
                    wordWidth = 0.0f;
                }
                AlignLine(vertices, widthAtBreak, lineStart, lastBreak - 1);
                // These characters have not been aligned yet; that happens when their own line
                // closes. Take "ab  cd" with advances of 8 and a wrap width of 40: d would end at
                // 48, the break is at c with penAtBreak 32, so c moves from 32 to 0 and d from 40
                // to 8, both one line down.
                for (int k = lastBreak; k <= i; ++k)
                {
                    for (int v = 0; v < 4; ++v)
                    {
                        vertices[4 * k + v].x -= penAtBreak;
                        vertices[4 * k + v].y += lineHeight;
                    }
                    m_CursorPositions[k].x -= penAtBreak;
                    m_CursorPositions[k].y += lineHeight;
                }
                y += lineHeight;
                x -= penAtBreak;
                // The line that stays above ends at the break: neither its trailing spaces nor the
                // word that moved down count in its width.
                maxWidth = std::max(maxWidth, widthAtBreak);
                // wordWidth covers the moved glyphs before this one; the additions after the block
                // count the current glyph on the new line.
                lineWidth = wordWidth;
                lineStart = lastBreak;
                pendingSpace = 0.0f;
            }
            x += advance;
            wordWidth += advance;
            lineWidth += pendingSpace + advance;
            pendingSpace = 0.0f;
        }
    }

    const float width = Round(maxWidth);
    // The rectangle's x follows the shift AlignLine gave the lines, so it is negative for centred
    // and right-aligned text.
    switch (HorizontalClass())
    {
    case 1:
        m_Bounds = Rectf(-Round(maxWidth * 0.5f), 0.0f, width, y);
        break;
    case 2:
        m_Bounds = Rectf(-width, 0.0f, width, y);
        break;
    default:
        m_Bounds = Rectf(0.0f, 0.0f, width, y);
        break;
    }
    m_Mesh->SetVertices(vertices.data(), static_cast<int>(vertices.size()));
    m_Mesh->SetUV(uvs.data(), static_cast<int>(uvs.size()));
    m_Mesh->SetSubMeshCount(1);
    m_Mesh->SetIndices(indices.data(), static_cast<int>(indices.size()), 0, kMeshIndicesSource16Bit);
    m_Mesh->MarkDataChanged(true, false);
}

// Gives the point in r where the layout's origin falls. Since the lines are already shifted about
// x = 0, the horizontal part is r's left edge, middle or right edge, without the text's width. For
// r = (100, 50, 200, 100), alignment 4 and a height of 32, it is (200, 84).
Vector2f TextMeshGenerator2::GetTextOffset(const Rectf& r) const
{
    const float h = m_Bounds.height;
    float x, y;
    switch (m_Alignment % 3)
    {
    case 1:
        x = Round(r.x + r.width * 0.5f);
        break;
    case 2:
        x = Round(r.x + r.width);
        break;
    default:
        x = Round(r.x);
        break;
    }
    switch (m_Alignment / 3)
    {
    case 1:
        y = Round(r.y + (r.height - h) * 0.5f);
        break;
    case 2:
        y = Round(r.y + r.height - h);
        break;
    default:
        y = Round(r.y);
        break;
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator2::GetCursorPosition(const Rectf& r, int index) const
{
    const int last = static_cast<int>(m_CursorPositions.size()) - 1;
    // An index outside the text lands on the first slot or the end slot.
    index = std::clamp(index, 0, std::max(last, 0));
    const Vector2f offset = GetTextOffset(r);
    const Vector2f& p = m_CursorPositions[index];
    return Vector2f(p.x + offset.x, p.y + offset.y);
}

// Binary search over the cursor positions, which works because they are ordered by line and then
// by x within a line. compare returns -1 to look further on, 1 to look further back and 0 for a
// hit.
int TextMeshGenerator2::GetCursorIndex(const Rectf& r, const Vector2f& p) const
{
    const Vector2f offset = GetTextOffset(r);
    const Vector2f q(p.x - offset.x, p.y - offset.y);
    Font* font = GetFont();
    const float lh = font != nullptr ? Round(font->GetLineSpacing(m_FontSize)) : 0.0f;
    const int last = static_cast<int>(m_CursorPositions.size()) - 1;
    auto compare = [&](int mid)
    {
        const Vector2f& P = m_CursorPositions[mid];
        if (P.y <= q.y - lh)
            return -1;
        if (q.y < P.y)
            return 1;
        // A slot reaches halfway to its neighbours on the same line: with positions 0, 8 and 16,
        // the middle one takes x from 4 to 12. A neighbour on another line is replaced by a far
        // value, so the first and last slots of a line also take points well outside it.
        const Vector2f& N = mid == last ? P : m_CursorPositions[mid + 1];
        const float right = ((N.y == P.y ? N.x : 10000.0f) + P.x) / 2.0f;
        if (q.x > right)
            return -1;
        const Vector2f& B = mid == 0 ? m_CursorPositions[0] : m_CursorPositions[mid - 1];
        const float left = ((B.y == P.y ? B.x : -10000.0f) + P.x) / 2.0f;
        return q.x < left ? 1 : 0;
    };
    int lo = 0, hi = last;
    while (hi >= lo)
    {
        const int mid = (lo + hi) / 2;
        const int order = compare(mid);
        if (order < 0)
            lo = mid + 1;
        else if (order > 0)
            hi = mid - 1;
        else
            return mid;
    }
    // No slot matched: a point above the text leaves hi at -1 and gives 0, and one below the last
    // line leaves it at the last index.
    return hi < 0 ? 0 : hi;
}

void TextMeshGenerator2::Render(const VertexChannelAssigns& channels)
{
    if (m_Mesh != nullptr)
        DrawMesh(channels, *m_Mesh, 0);
    // Drawing alone keeps an entry alive, even when the caller holds the reference and does not
    // ask Get again.
    m_LastUsedFrame = FrameCount();
}

void InstallTextMeshHooks()
{
    PlayerSubsystemHooks& player = GetPlayerSubsystemHooks();
    player.collectTextMeshes = &TextMeshGenerator2::GarbageCollect;
    player.flushTextMeshes = &TextMeshGenerator2::Flush;
    // Flush is entered in both hook tables; if both run, the second call finds the cache empty and
    // deletes nothing.
    GetEngineCleanupHooks().flushTextMeshes = &TextMeshGenerator2::Flush;
}
