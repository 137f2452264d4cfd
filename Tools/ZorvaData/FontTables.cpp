// Bitmap-font tables: each font's glyph numbers in one JSON file per font
// (Scripts/Generated/Fonts/Font<n>.json), from which zorva-data writes the
// font's C# class BitmapFontText<n> and draws its glyph sheet.
//
//   { "font": 294,
//     "sheet": {"width": 1024, "height": 256},      the sheet the glyphs were placed on
//     "advance": 19,                                 every character's pen step (or one per row)
//     "constructors": "texture" | "both",            "both" adds the shared-material constructor
//     "placement": {"rows": [2, 59], "secondRowFrom": "@"}
//                | {"wrap": 1022, "top": 2, "rowStep": 62},
//     "glyphs": [ {"char": "A", "w": 19, "h": 18, "x": 0, "y": 18,
//                  "image": [w, h], "shift": [-2, -3], "backing": [23, 24]}, ... ] }
//
// - Rows are in the order the sets are filled. "w", "h" are the quad's size,
//   "x", "y" its offsets from the pen (y up to the top edge). "image" gives the
//   face image's size where it differs from the quad's. "shift" and "backing"
//   give the backing layer (the backing quad's shift and the backing image's size).
//   A row's own "advance" replaces the font's; a font without one gives it on
//   every row. The outlined fonts (295 to 297) keep their outline images as the
//   backing layer and wrap at the sheet's edge ("wrap": 1024).
// - Sheet positions are not stored. "rows": the visible characters in order,
//   the first row at the first top, the second from "secondRowFrom" at the
//   second top, each row from x 2 with 2 pixels between images. "wrap": for
//   each visible character its face image, then its backing image, from (2,
//   top); an image that would end past the "wrap" x opens a new row "rowStep"
//   lower at x 2.
#include "Tools/ZorvaData/FontTables.h"
#include "Tools/ZorvaData/CSharpNames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Platform/BoundedJson.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/ZorvaData/FontFace.h"

using nlohmann::json;

namespace
{
std::string CharName(int code)
{
    if (code == 32)
        return "the space";
    char text[32];
    std::snprintf(text, sizeof(text), "'%c' (%d)", static_cast<char>(code), code);
    return text;
}

// Every number of a table is a pixel count or a character's number. The
// checks and the placement add and subtract a few of them (an edge is an
// offset plus a width, a row's end the sum of its images): within this bound
// no such sum leaves an int, and no sheet is near it.
constexpr long long kLargestTableNumber = 1 << 20;

int BoundedInt(const json& value, const std::string& what)
{
    if (!value.is_number_integer())
        throw std::runtime_error(what + " must be a whole number");
    const long long number =
        value.is_number_unsigned() && value.get<unsigned long long>() > kLargestTableNumber ? kLargestTableNumber + 1
                                                                                           : value.get<long long>();
    if (number < -kLargestTableNumber || number > kLargestTableNumber)
        throw std::runtime_error(what + " must lie between " + std::to_string(-kLargestTableNumber) + " and " +
                                 std::to_string(kLargestTableNumber) + ", not " + value.dump());
    return static_cast<int>(number);
}

bool IntPair(const json& row, const char* key, int& a, int& b)
{
    if (!row.contains(key))
        return false;
    const json& v = row[key];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
        throw std::runtime_error(std::string("\"") + key + "\" must be two whole numbers");
    a = BoundedInt(v[0], std::string("\"") + key + "\"");
    b = BoundedInt(v[1], std::string("\"") + key + "\"");
    return true;
}

// A text member, empty when missing. Another kind is refused by the member's
// name: the JSON library's own complaint would not name it.
std::string TextMember(const json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        return "";
    if (!object[key].is_string())
        throw std::runtime_error(std::string("\"") + key + "\" must be a text, not " + object[key].dump());
    return object[key].get<std::string>();
}

int RequireInt(const json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_number_integer())
        throw std::runtime_error(std::string("\"") + key + "\" must be a whole number");
    return BoundedInt(object[key], std::string("\"") + key + "\"");
}

void Place(FontTable& table)
{
    if (!table.wrapped)
    {
        int row = 0, x = 2;
        for (FontGlyphRow& glyph : table.glyphs)
        {
            if (glyph.code == 32)
                continue;
            if (glyph.code == table.secondRowFrom && row == 0)
            {
                row = 1;
                x = 2;
            }
            glyph.faceX = x;
            glyph.faceY = table.rowTops[row];
            x += glyph.imageW + 2;
        }
        return;
    }
    int x = 2, y = table.wrapTop;
    auto put = [&](int width, int& outX, int& outY) {
        if (x + width > table.wrapRight)
        {
            x = 2;
            y += table.rowStep;
        }
        outX = x;
        outY = y;
        x += width + 2;
    };
    for (FontGlyphRow& glyph : table.glyphs)
    {
        if (glyph.code == 32)
            continue;
        put(glyph.imageW, glyph.faceX, glyph.faceY);
        if (glyph.hasBacking)
            put(glyph.backingW, glyph.backingX, glyph.backingY);
    }
}

std::string Fraction(int pixels, const char* size)
{
    return "(float)(" + std::to_string(pixels) + ".0 / " + size + ")";
}

void AppendSet(std::string& code, const FontTable& table, bool backing, const char* name)
{
    // Made with room for every glyph of the table: filling it never grows it.
    code += "        GlyphSet " + std::string(name) + " = new GlyphSet(" + std::to_string(table.glyphs.size()) + ");\n";
    for (const FontGlyphRow& g : table.glyphs)
    {
        const bool shown = g.code != 32;
        code += "        " + std::string(name) + ".Glyphs[" + std::to_string(g.code) + "] = new Glyph(" +
                std::to_string(g.w) + ", " + std::to_string(g.h) + ", " + std::to_string(g.xOffset) + ", " +
                std::to_string(g.yOffset) + ", " + std::to_string(g.advance) + ", " +
                Fraction(shown ? g.faceX : 0, "W") + ", " + Fraction(shown ? g.faceY : 0, "H") + ", " +
                Fraction(g.imageW, "W") + ", " + Fraction(g.imageH, "H");
        if (backing && g.hasBacking)
            code += ", " + std::to_string(g.shiftX) + "f, " + std::to_string(g.shiftY) + "f, " +
                    Fraction(g.backingX, "W") + ", " + Fraction(g.backingY, "H") + ", " + Fraction(g.backingW, "W") +
                    ", " + Fraction(g.backingH, "H");
        else
            code += ", 0f, 0f, 0f, 0f, 0f, 0f";
        code += ");\n";
    }
    code += "        GlyphSets.Add(" + std::string(name) + ");\n";
}

// Area-averaged coverage of a w x h rectangle from a FreeType bitmap.
std::vector<float> FitCoverage(const FT_Bitmap& bitmap, int w, int h)
{
    std::vector<float> out(static_cast<size_t>(std::max(w, 0) * std::max(h, 0)), 0.0f);
    if (bitmap.width == 0 || bitmap.rows == 0 || w <= 0 || h <= 0)
        return out;
    const double sx = static_cast<double>(bitmap.width) / w, sy = static_cast<double>(bitmap.rows) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const int x0 = static_cast<int>(x * sx), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * sx));
            const int y0 = static_cast<int>(y * sy), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * sy));
            double sum = 0;
            int count = 0;
            for (int by = y0; by < y1 && by < static_cast<int>(bitmap.rows); ++by)
                for (int bx = x0; bx < x1 && bx < static_cast<int>(bitmap.width); ++bx, ++count)
                    sum += bitmap.buffer[by * bitmap.pitch + bx];
            out[y * w + x] = count ? static_cast<float>(sum / count / 255.0) : 0.0f;
        }
    return out;
}

// The glyph's ink fitted into a w x h image with its shape kept: scaled alike
// both ways (one way at most kMostStretch more than the other, to fill cells
// of a slightly different shape), centred, the rest of the image clear.
// Stretching the ink to the whole image would turn narrow glyphs such as l
// and i into solid blocks.
std::vector<float> FitGlyph(const FT_Bitmap& bitmap, int w, int h)
{
    constexpr double kMostStretch = 1.3;
    std::vector<float> out(static_cast<size_t>(std::max(w, 0) * std::max(h, 0)), 0.0f);
    if (bitmap.width == 0 || bitmap.rows == 0 || w <= 0 || h <= 0)
        return out;
    // A clear column each side, so that a glyph as narrow as its image (l in a
    // tight cell) still shows as a stroke, not as the image's rectangle.
    const int roomW = w >= 3 ? w - 2 : w;
    const double sx = static_cast<double>(roomW) / bitmap.width, sy = static_cast<double>(h) / bitmap.rows;
    const double small = std::min(sx, sy);
    const int inkW =
        std::clamp(static_cast<int>(std::lround(bitmap.width * std::min(sx, small * kMostStretch))), 1, roomW);
    const int inkH = std::clamp(static_cast<int>(std::lround(bitmap.rows * std::min(sy, small * kMostStretch))), 1, h);
    const std::vector<float> ink = FitCoverage(bitmap, inkW, inkH);
    const int left = (w - inkW) / 2, top = (h - inkH) / 2;
    for (int y = 0; y < inkH; ++y)
        std::copy_n(&ink[static_cast<size_t>(y) * inkW], inkW, &out[static_cast<size_t>(top + y) * w + left]);
    return out;
}

// The fills are white, so that a text's colour tints them; the outlines are
// drawn untinted (white vertex colour, the text's alpha alone), so their ink
// is what the screen shows around the letters: a dark one, which stands out
// against white and pale fills and against the pale panels behind them.
const unsigned char kFillInk[3] = {255, 255, 255};
const unsigned char kOutlineInk[3] = {24, 24, 32};

void PutInk(ImageReference& image, int sheetHeight, int left, int top, int w, int h, const std::vector<float>& alpha,
            const unsigned char ink[3])
{
    for (int y = 0; y < h; ++y)
    {
        UInt8* pixels = image.GetRowPtr(sheetHeight - 1 - (top + y));
        for (int x = 0; x < w; ++x)
        {
            const unsigned char a = static_cast<unsigned char>(std::lround(alpha[y * w + x] * 255.0f));
            const unsigned char argb[4] = {a, ink[0], ink[1], ink[2]};
            std::memcpy(pixels + (left + x) * 4, argb, 4);
        }
    }
}
} // namespace

const std::vector<int>& FontCharacterOrder()
{
    static const std::vector<int> order = [] {
        std::vector<int> codes{32};
        for (int c = 'A'; c <= 'Z'; ++c)
            codes.push_back(c);
        for (int c = 'a'; c <= 'z'; ++c)
            codes.push_back(c);
        for (int c = '0'; c <= '9'; ++c)
            codes.push_back(c);
        for (int c : {33, 64, 35, 36, 37, 94, 38, 42, 40, 41, 45, 61, 95, 43, 91, 93, 123, 125, 124, 59, 58, 39, 34, 44,
                      46, 47, 60, 62, 63, 96, 126})
            codes.push_back(c);
        return codes;
    }();
    return order;
}

bool ReadFontTableText(const std::string& text, const std::string& source, FontTable& out, std::string& error)
{
    json table;
    std::string problem;
    const bool parsed = ParseBoundedJson(text, table, problem);
    out = FontTable();
    out.source = source;
    if (!parsed || !table.is_object())
    {
        error = source + ": not a JSON object" + (parsed ? "" : " (" + problem + ")");
        return false;
    }
    std::string where = "";
    try
    {
        out.number = RequireInt(table, "font");
        // The number is part of the class's C# name, where a minus sign cannot stand.
        if (out.number < 0)
            throw std::runtime_error("\"font\" must not be negative, not " + std::to_string(out.number));
        out.sheetWidth = RequireInt(table.value("sheet", json()), "width");
        out.sheetHeight = RequireInt(table.value("sheet", json()), "height");
        const bool fontAdvance = table.contains("advance");
        if (fontAdvance)
            out.advance = RequireInt(table, "advance");
        const std::string constructors = TextMember(table, "constructors");
        if (constructors != "texture" && constructors != "both")
            throw std::runtime_error("\"constructors\" must be \"texture\" or \"both\"");
        out.materialConstructor = constructors == "both";
        const json placement = table.value("placement", json());
        if (placement.is_object() && placement.contains("wrap"))
        {
            out.wrapped = true;
            out.wrapRight = RequireInt(placement, "wrap");
            out.wrapTop = RequireInt(placement, "top");
            out.rowStep = RequireInt(placement, "rowStep");
        }
        else if (placement.is_object() && placement.contains("rows"))
        {
            if (!IntPair(placement, "rows", out.rowTops[0], out.rowTops[1]))
                throw std::runtime_error("\"rows\" must be two tops");
            const std::string from = TextMember(placement, "secondRowFrom");
            if (from.size() != 1)
                throw std::runtime_error("\"secondRowFrom\" must be one character");
            out.secondRowFrom = static_cast<unsigned char>(from[0]);
        }
        else
            throw std::runtime_error("\"placement\" must give \"rows\" or \"wrap\"");
        const json glyphs = table.value("glyphs", json());
        if (!glyphs.is_array())
            throw std::runtime_error("\"glyphs\" must be a list");
        std::set<int> seen;
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            const json& row = glyphs[i];
            where = "glyph row " + std::to_string(i);
            const std::string ch = TextMember(row, "char");
            if (ch.size() != 1 || static_cast<unsigned char>(ch[0]) < 32 || static_cast<unsigned char>(ch[0]) > 126)
                throw std::runtime_error("\"char\" must be one printable character");
            FontGlyphRow glyph;
            glyph.code = static_cast<unsigned char>(ch[0]);
            where = "font " + std::to_string(out.number) + ", " + CharName(glyph.code);
            if (!seen.insert(glyph.code).second)
                throw std::runtime_error("repeated key");
            for (auto it = row.begin(); it != row.end(); ++it)
                if (it.key() != "char" && it.key() != "w" && it.key() != "h" && it.key() != "x" && it.key() != "y" &&
                    it.key() != "image" && it.key() != "shift" && it.key() != "backing" && it.key() != "advance")
                    throw std::runtime_error("unknown key \"" + it.key() + "\"");
            glyph.w = RequireInt(row, "w");
            glyph.h = RequireInt(row, "h");
            glyph.xOffset = RequireInt(row, "x");
            glyph.yOffset = RequireInt(row, "y");
            if (row.contains("advance"))
                glyph.advance = RequireInt(row, "advance");
            else if (fontAdvance)
                glyph.advance = out.advance;
            else
                throw std::runtime_error("\"advance\" must be given by the font or the row");
            if (!IntPair(row, "image", glyph.imageW, glyph.imageH))
            {
                glyph.imageW = glyph.w;
                glyph.imageH = glyph.h;
            }
            const bool shift = IntPair(row, "shift", glyph.shiftX, glyph.shiftY);
            glyph.hasBacking = IntPair(row, "backing", glyph.backingW, glyph.backingH);
            if (shift != glyph.hasBacking)
                throw std::runtime_error("\"shift\" and \"backing\" come together");
            if (glyph.w < 0 || glyph.h < 0 || glyph.imageW < 0 || glyph.imageH < 0 || glyph.backingW < 0 ||
                glyph.backingH < 0)
                throw std::runtime_error("sizes must not be negative");
            out.glyphs.push_back(glyph);
        }
        where = "";
        if (!out.wrapped && !seen.count(out.secondRowFrom))
            throw std::runtime_error("the second row's first character has no row");
    }
    catch (const std::exception& failure)
    {
        error = source + ": " + (where.empty() ? "" : where + ": ") + failure.what();
        return false;
    }
    Place(out);
    return true;
}

bool ReadFontTableFile(const std::string& path, FontTable& out, std::string& error)
{
    std::string text, problem;
    if (!ReadWholeFile(text, path, problem))
    {
        error = path + ": cannot be read (" + problem + ")";
        return false;
    }
    return ReadFontTableText(text, GetLastPathNameComponent(path), out, error);
}

std::string WriteFontClass(const FontTable& table)
{
    const std::string name = "BitmapFontText" + std::to_string(table.number);
    bool backing = false;
    for (const FontGlyphRow& g : table.glyphs)
        backing = backing || g.hasBacking;
    std::string code = GeneratedFileHeading(table.source) + "using ZorvaEngine;\n\npublic class " + name +
                       " : BitmapText\n{\n";
    code += "    public " + name +
            "(string name, Texture texture, float x, float y, float z, int layer)\n        : base(name, texture, x, "
            "y, z, layer)\n    {\n    }\n\n";
    if (table.materialConstructor)
        code += "    public " + name +
                "(string name, Material material, Texture texture, float x, float y, float z, int layer)\n"
                "        : base(name, material, texture, x, y, z, layer)\n    {\n    }\n\n";
    code += "    public override void BuildGlyphTable()\n    {\n        float W = Texture.width;\n"
            "        float H = Texture.height;\n";
    AppendSet(code, table, false, "face");
    if (backing)
        AppendSet(code, table, true, "backing");
    code += "    }\n}\n";
    return code;
}

std::string& GlyphSheetFontFile()
{
    static std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    return font;
}

bool FillGlyphSheet(const FontTable& table, Texture2D& texture, std::string& error)
{
    if (!texture.InitTexture(table.sheetWidth, table.sheetHeight, kTexFormatARGB32, 0, 1))
    {
        error = table.source + ": the sheet's texture cannot be made";
        return false;
    }
    ImageReference image;
    if (!texture.GetImageReference(image, 0, 0))
    {
        error = table.source + ": the sheet's pixels cannot be reached";
        return false;
    }
    for (int row = 0; row < table.sheetHeight; ++row)
        std::memset(image.GetRowPtr(row), 0, static_cast<size_t>(table.sheetWidth) * 4);
    auto inside = [&](int x, int y, int w, int h) {
        return x >= 0 && y >= 0 && x + w <= table.sheetWidth && y + h <= table.sheetHeight;
    };
    const std::string& font = GlyphSheetFontFile();
    std::string bytes, problem = "FreeType cannot start"; // outlives the face
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || !NewFaceFromFontFile(library, font, bytes, face, problem))
    {
        if (library)
            FT_Done_FreeType(library);
        error = table.source + ": cannot load the sheet font " + font + " (" + problem + ")";
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, 96);
    bool ok = true;
    for (const FontGlyphRow& g : table.glyphs)
    {
        if (g.code == 32)
            continue;
        if (!inside(g.faceX, g.faceY, g.imageW, g.imageH) ||
            (g.hasBacking && !inside(g.backingX, g.backingY, g.backingW, g.backingH)))
        {
            error = table.source + ": font " + std::to_string(table.number) + ", " + CharName(g.code) +
                    ": an image lies outside the sheet";
            ok = false;
            break;
        }
        if (FT_Load_Char(face, static_cast<FT_ULong>(g.code), FT_LOAD_RENDER) != 0)
        {
            error = table.source + ": the sheet font has no " + CharName(g.code);
            ok = false;
            break;
        }
        const std::vector<float> alpha = FitGlyph(face->glyph->bitmap, g.imageW, g.imageH);
        PutInk(image, table.sheetHeight, g.faceX, g.faceY, g.imageW, g.imageH, alpha, kFillInk);
        if (!g.hasBacking)
            continue;
        // The face placed where the backing quad puts it, then grown by the
        // margins the shift leaves on the left and top.
        const int left = -g.shiftX, top = -g.shiftY;
        const int rx = std::max(left, 1), ry = std::max(top, 1);
        std::vector<float> inner(static_cast<size_t>(g.backingW * g.backingH), 0.0f);
        for (int y = 0; y < g.imageH; ++y)
            for (int x = 0; x < g.imageW; ++x)
                if (x + left >= 0 && x + left < g.backingW && y + top >= 0 && y + top < g.backingH)
                    inner[(y + top) * g.backingW + x + left] = alpha[y * g.imageW + x];
        std::vector<float> grown(inner.size(), 0.0f);
        for (int y = 0; y < g.backingH; ++y)
            for (int x = 0; x < g.backingW; ++x)
            {
                float best = 0.0f;
                for (int dy = -ry; dy <= ry; ++dy)
                    for (int dx = -rx; dx <= rx; ++dx)
                    {
                        const int sx = x + dx, sy = y + dy;
                        if (sx >= 0 && sy >= 0 && sx < g.backingW && sy < g.backingH &&
                            dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry)
                            best = std::max(best, inner[sy * g.backingW + sx]);
                    }
                grown[y * g.backingW + x] = best;
            }
        PutInk(image, table.sheetHeight, g.backingX, g.backingY, g.backingW, g.backingH, grown, kOutlineInk);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (ok)
        texture.UpdateImageData();
    return ok;
}

int RunFontCommand(const std::string& outFolder, const std::vector<std::string>& tables)
{
    std::map<int, std::string> owners;
    std::vector<std::pair<std::string, std::string>> outputs;
    for (const std::string& path : tables)
    {
        FontTable table;
        std::string error;
        if (!ReadFontTableFile(path, table, error))
        {
            std::fprintf(stderr, "zorva-data: %s\n", error.c_str());
            return 1;
        }
        // The class is named after the font number, and so is its file: a
        // second table of one number would write over the first.
        const auto [owner, fresh] = owners.emplace(table.number, table.source);
        if (!fresh)
        {
            std::fprintf(stderr, "zorva-data: %s: font %d is already written from %s\n", table.source.c_str(),
                         table.number, owner->second.c_str());
            return 1;
        }
        outputs.emplace_back(AppendPathName(outFolder, "Font" + std::to_string(table.number) + ".cs"),
                             WriteFontClass(table));
    }
    CreateDirectoryRecursive(outFolder);
    for (const auto& [file, code] : outputs)
        if (!WriteGeneratedFile(file, code))
            return 1;
    return 0;
}
