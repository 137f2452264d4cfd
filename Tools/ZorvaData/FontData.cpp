/*
 * Fills a texture or a font object from a font source in its description fields. ApplyFontSource
 * picks the branch by the object's type and asks RasteriseCached for the result; on a first
 * request that checks the source, works out the character codes and has RasteriseFont load, pack
 * and measure the glyphs with FreeType. Given equal sources, both objects draw on one cached
 * result, so the font's uv rectangles match the texture's atlas. A failure returns false with a
 * message in error and leaves the description field in place.
 */
#include "Tools/ZorvaData/FontData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/UTF8.h"
#include "Tools/ZorvaData/FontFace.h"

using nlohmann::json;

namespace
{
// Holds its own copy of the bitmap, because the face has one glyph slot and the next FT_Load_Char
// overwrites it.
struct Glyph
{
    int code;
    int width, height, left, top, advance;
    std::vector<UInt8> pixels; // rows top-down
    int x = 0, y = 0;          // atlas position, top-down
};

// Sheets stay within what every texture loader and GL device here accepts.
constexpr int kFirstSheetWidth = 256;
constexpr unsigned kMaxSheetSide = 4096;

int NextPowerOfTwo(int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

std::string CharacterName(int code)
{
    char text[32];
    if (code > 32 && code < 127)
        std::snprintf(text, sizeof(text), "U+%04X '%c'", code, static_cast<char>(code));
    else
        std::snprintf(text, sizeof(text), "U+%04X", code);
    return text;
}

// Shelves of glyphs with a pixel between them; returns the power-of-two
// height they need. Every glyph is at most width - 2 wide.
int PackShelves(std::vector<Glyph>& glyphs, int width)
{
    int x = 1, y = 1, shelf = 0;
    for (Glyph& glyph : glyphs)
    {
        // The extra 1 is the gap after the glyph. At width 256, three glyphs 100 wide start at 1,
        // 102 and, since 203 + 101 passes 256, at 1 on a new shelf. A glyph within the width limit
        // always fits at x = 1.
        if (x + glyph.width + 1 > width)
        {
            x = 1;
            y += shelf + 1;
            shelf = 0;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width + 1;
        shelf = std::max(shelf, glyph.height);
    }
    // The last shelf is not in y yet, so its height and gap are added here: y 14 with a 10-pixel
    // shelf needs 25 rows and gives 32.
    return NextPowerOfTwo(y + shelf + 1);
}

bool ReadSource(const json& source, std::string& path, int& size, std::vector<int>& codes, std::string& error)
{
    if (!source.is_object() || !source.contains("ttf") || !source["ttf"].is_string())
    {
        error = "a font source must be {\"ttf\": \"path\", \"size\": n, \"characters\": \"...\"}";
        return false;
    }
    path = source["ttf"].get<std::string>();
    const json sizeValue = source.value("size", json(16));
    // As a long long: get<int> would wrap 4294967312 round to 16.
    if (!sizeValue.is_number_integer() || sizeValue.get<long long>() < 1 || sizeValue.get<long long>() > 256)
    {
        error = "a font source's \"size\" must be a whole number of pixels from 1 to 256, not " + sizeValue.dump();
        return false;
    }
    size = static_cast<int>(sizeValue.get<long long>());
    const json characters = source.value("characters", json(" ..~"));
    if (!characters.is_string())
    {
        error = "a font source's \"characters\" must be a string";
        return false;
    }
    codes = ParseCharacterSet(characters.get<std::string>());
    // A range given backwards, such as "~.. ", parses to nothing and is refused here.
    if (codes.empty())
    {
        error = "a font source names no characters";
        return false;
    }
    return true;
}

// One rasterisation per (path, size, characters) for the length of the build.
bool RasteriseCached(const json& source, const RasterisedFont*& font, std::string& error)
{
    static std::vector<std::pair<std::string, RasterisedFont>> cache;
    // dump writes object keys in sorted order, so their order in the description does not matter.
    // Defaults are not filled in first: leaving out "size" and writing 16 make two entries with
    // equal results.
    const std::string key = source.dump();
    for (const auto& entry : cache)
        if (entry.first == key)
        {
            font = &entry.second;
            return true;
        }
    std::string path;
    int size = 0;
    std::vector<int> codes;
    if (!ReadSource(source, path, size, codes, error))
        return false;
    RasterisedFont made;
    if (!RasteriseFont(path, size, codes, made, error))
        return false;
    // Only a finished font is stored, so a failed source is tried again when next asked for.
    // Adding an entry may move the earlier ones: a returned pointer holds only until the next new
    // source, and ApplyFontSource copies from it at once.
    cache.emplace_back(key, std::move(made));
    font = &cache.back().second;
    return true;
}
} // namespace

std::vector<int> ParseCharacterSet(const std::string& characters)
{
    std::vector<UInt16> units;
    Utf8ToUtf16(characters, units);
    std::vector<int> codes;
    // Exactly four units with two dots in the middle make a range: " ..~" gives the 95 codes 32 to
    // 126. The int counter lets a range ending at 0xFFFF stop, where a UInt16 would wrap to 0.
    if (units.size() == 4 && units[1] == '.' && units[2] == '.')
    {
        for (int c = units[0]; c <= units[3]; ++c)
            codes.push_back(c);
        return codes;
    }
    // Repeats are dropped and first appearances keep their order, so each code gets one atlas
    // rectangle and one character entry.
    for (UInt16 u : units)
        if (std::find(codes.begin(), codes.end(), u) == codes.end())
            codes.push_back(u);
    return codes;
}

// Loads all glyphs before choosing the sheet, and writes pixels and uvs last, since those depend
// on the final sheet size. If the glyphs overflow the largest sheet, out already holds the
// attempted width and height, so use it only when the result is true.
bool RasteriseFont(const std::string& path, int size, const std::vector<int>& codes, RasterisedFont& out,
                   std::string& error)
{
    // The path comes from a description. The face reads from these bytes
    // until it is done.
    std::string bytes, problem;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        error = "FreeType cannot start";
        return false;
    }
    FT_Face face = nullptr;
    if (!NewFaceFromFontFile(library, path, bytes, face, problem))
    {
        FT_Done_FreeType(library);
        error = "cannot read the font file '" + path + "': " + problem;
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    const std::string fontName = "the font '" + path + "' at size " + std::to_string(size);
    std::vector<Glyph> glyphs;
    for (int code : codes)
    {
        // A code that fails to load or render is left out without an error. One the face has no
        // glyph for does load: FreeType substitutes glyph 0, the missing-glyph shape.
        if (FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_DEFAULT) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        // A face with a tiny em square can give glyphs many times the size
        // asked for: measured before they are rendered (a pixel of slack for
        // the rounding of the outline's edges).
        const long inkW = (slot->metrics.width + 63) / 64 + 1, inkH = (slot->metrics.height + 63) / 64 + 1;
        // Metrics are in 64ths of a pixel: 640 gives 10, and 11 with the slack. The added 2 is the
        // clear pixel on either side that PackShelves counts on.
        const bool fits = inkW + 2 <= long(kMaxSheetSide) && inkH + 2 <= long(kMaxSheetSide);
        if (fits && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        if (!fits || slot->bitmap.width + 2 > kMaxSheetSide || slot->bitmap.rows + 2 > kMaxSheetSide)
        {
            error = fontName + ": " + CharacterName(code) + " is about " + std::to_string(inkW) + " x " +
                    std::to_string(inkH) + " pixels, more than a " + std::to_string(kMaxSheetSide) +
                    "-pixel sheet holds";
            FT_Done_Face(face);
            FT_Done_FreeType(library);
            return false;
        }
        Glyph glyph;
        glyph.code = code;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.height = static_cast<int>(slot->bitmap.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.pixels.resize(static_cast<size_t>(glyph.width) * glyph.height);
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(&glyph.pixels[static_cast<size_t>(row) * glyph.width],
                        slot->bitmap.buffer + static_cast<ptrdiff_t>(row) * slot->bitmap.pitch, glyph.width);
        glyphs.push_back(std::move(glyph));
    }

    // 256 wide for the usual sizes; a wider sheet when a glyph or the shelves
    // need one, so that every glyph keeps its own rectangle inside the texture.
    int widest = 0;
    for (const Glyph& glyph : glyphs)
        widest = std::max(widest, glyph.width);
    out.width = std::max(kFirstSheetWidth, NextPowerOfTwo(widest + 2));
    out.height = PackShelves(glyphs, out.width);
    // Each widening packs all the glyphs again and overwrites their positions. A 256-wide sheet
    // needing 512 rows is tried at 512 wide, and so on until it is no taller than wide or reaches
    // the largest side.
    while (out.height > out.width && out.width < static_cast<int>(kMaxSheetSide))
    {
        out.width *= 2;
        out.height = PackShelves(glyphs, out.width);
    }
    if (out.height > static_cast<int>(kMaxSheetSide))
    {
        error = fontName + ": its " + std::to_string(glyphs.size()) + " glyphs do not fit a " +
                std::to_string(kMaxSheetSide) + " x " + std::to_string(kMaxSheetSide) + " sheet";
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return false;
    }
    out.alpha.assign(static_cast<size_t>(out.width) * out.height, 0);
    const float W = static_cast<float>(out.width), H = static_cast<float>(out.height);
    out.ascent = static_cast<float>(face->size->metrics.ascender >> 6);
    out.lineSpacing = static_cast<float>((face->size->metrics.height + 32) >> 6);
    out.size = size;
    out.characters.clear();
    for (const Glyph& glyph : glyphs)
    {
        for (int row = 0; row < glyph.height; ++row)
        {
            const int textureRow = out.height - 1 - (glyph.y + row);
            std::memcpy(&out.alpha[static_cast<size_t>(textureRow) * out.width + glyph.x],
                        &glyph.pixels[static_cast<size_t>(row) * glyph.width], glyph.width);
        }
        // vert has a negative height because the quad runs down from its top: with ascent 15, a
        // glyph 12 high whose top is 12 above the baseline spans -3 to -15.
        CharacterInfo info;
        info.index = glyph.code;
        // uv starts at the glyph's lower edge: 10 rows at y 1 in a 32-high sheet start at 21 / 32,
        // the texture row its last line was copied to.
        info.uv = Rectf(glyph.x / W, (out.height - glyph.y - glyph.height) / H, glyph.width / W, glyph.height / H);
        // The pen is at the top of the line: the glyph's top lies (ascent - top) below it.
        info.vert = Rectf(static_cast<float>(glyph.left), static_cast<float>(glyph.top) - out.ascent,
                          static_cast<float>(glyph.width), -static_cast<float>(glyph.height));
        info.width = static_cast<float>(glyph.advance);
        out.characters.push_back(info);
    }

    out.kerning.clear();
    // Tries every ordered pair, so the work grows with the square of the glyph count. Pairs
    // without an adjustment are not stored. FreeType gives 64ths of a pixel, so -64 becomes -1.
    if (FT_HAS_KERNING(face))
        for (const Glyph& a : glyphs)
            for (const Glyph& b : glyphs)
            {
                FT_Vector delta;
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a.code), FT_Get_Char_Index(face, b.code),
                                   FT_KERNING_DEFAULT, &delta) == 0 &&
                    delta.x != 0)
                    out.kerning.push_back({{static_cast<UInt16>(a.code), static_cast<UInt16>(b.code)},
                                           static_cast<float>(delta.x) / 64.0f});
            }
    // The order of the font's search: each unit's low byte, signed.
    std::stable_sort(out.kerning.begin(), out.kerning.end(),
                     [](const Font::KerningPair& p, const Font::KerningPair& q)
                     {
                         // As signed bytes, 0xE9 is -23 and comes before 'A' at 65. Codes 0x41 and
                         // 0x141 compare equal, and pairs equal in both bytes keep their glyph
                         // order through the stable sort.
                         const int p1 = static_cast<SInt8>(p.first.first & 0xFF);
                         const int q1 = static_cast<SInt8>(q.first.first & 0xFF);
                         if (p1 != q1)
                             return p1 < q1;
                         return static_cast<SInt8>(p.first.second & 0xFF) < static_cast<SInt8>(q.first.second & 0xFF);
                     });
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

bool ApplyFontSource(Object& object, json& fields, std::string& error)
{
    if (!fields.is_object())
        return true;
    if (Texture2D* texture = dynamic_zorva_cast<Texture2D>(&object))
    {
        if (!fields.contains("image data") || !fields["image data"].is_object() ||
            !fields["image data"].contains("ttf"))
            return true;
        const RasterisedFont* font = nullptr;
        if (!RasteriseCached(fields["image data"], font, error))
            return false;
        if (!texture->InitTexture(font->width, font->height, kTexFormatAlpha8, 0, 1) ||
            texture->GetRawImageData() == nullptr)
        {
            error = "the font texture of " + std::to_string(font->width) + " x " + std::to_string(font->height) +
                    " pixels cannot be made";
            return false;
        }
        std::memcpy(texture->GetRawImageData(), font->alpha.data(), font->alpha.size());
        fields.erase("image data");
        return true;
    }
    Font* target = dynamic_zorva_cast<Font>(&object);
    // An object here without "ttf" goes on to ReadSource and is an error, whereas a texture's
    // "image data" without it is left as it stands.
    if (target == nullptr || !fields.contains("m_CharacterRects") || !fields["m_CharacterRects"].is_object())
        return true;
    const RasterisedFont* font = nullptr;
    if (!RasteriseCached(fields["m_CharacterRects"], font, error))
        return false;
    target->m_GridFont = false;
    target->m_CharacterRects = font->characters;
    target->m_KerningValues.entries = font->kerning;
    target->m_LineSpacing = font->lineSpacing;
    target->m_Ascent = font->ascent;
    target->m_FontSize = font->size;
    target->m_AsciiStartOffset = 0;
    target->m_Kerning = 1.0f;
    fields.erase("m_CharacterRects");
    return true;
}
