// Frame labels on the placeholder sheets: the words a button or caption shows,
// drawn with the built-in font centred in the frame over its colour. A label
// too wide or too tall for its frame is drawn smaller, down to kSmallestLabel
// pixels; below that it would not be read, and the table is refused.
#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Utilities/UTF8.h"
#include "Tools/ZorvaData/AtlasTables.h"

namespace
{
const char* kLabelFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kNarrowLabelFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
constexpr int kSmallestLabel = 8;
// Twice the smallest: the size below which words on a halved sheet get hard to read.
constexpr int kReadableLabel = 16;

struct InkBox
{
    int left = 0, top = 0, right = 0, bottom = 0; // pixels, y down from the pen's baseline
    bool empty = true;
};

// Lays the label out at the face's current size; calls put for every glyph
// with its bitmap and its top-left corner relative to the start of the baseline.
template <class Put> bool LayOut(FT_Face face, const std::vector<UInt16>& units, Put put)
{
    long pen = 0; // 26.6
    FT_UInt previous = 0;
    for (UInt16 unit : units)
    {
        const FT_UInt index = FT_Get_Char_Index(face, unit);
        if (previous != 0 && index != 0 && FT_HAS_KERNING(face))
        {
            FT_Vector delta;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0)
                pen += delta.x;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0)
            return false;
        const FT_GlyphSlot slot = face->glyph;
        put(slot->bitmap, static_cast<int>((pen + 32) >> 6) + slot->bitmap_left, -slot->bitmap_top);
        pen += slot->advance.x;
        previous = index;
    }
    return true;
}

InkBox Measure(FT_Face face, const std::vector<UInt16>& units)
{
    InkBox box;
    LayOut(face, units, [&](const FT_Bitmap& bitmap, int x, int y) {
        if (bitmap.width == 0 || bitmap.rows == 0)
            return;
        const int right = x + static_cast<int>(bitmap.width), bottom = y + static_cast<int>(bitmap.rows);
        if (box.empty)
            box = InkBox{x, y, right, bottom, false};
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, right);
        box.bottom = std::max(box.bottom, bottom);
    });
    return box;
}
} // namespace

void AtlasLabelColour(const unsigned char fill[4], unsigned char argb[4])
{
    // Dark words on light frames, light words on dark ones.
    const bool light = 299 * fill[1] + 587 * fill[2] + 114 * fill[3] >= 128000;
    const unsigned char value = light ? 0 : 255;
    argb[0] = 255;
    argb[1] = argb[2] = argb[3] = value;
}

bool DrawAtlasLabel(const std::string& source, const AtlasFrame& frame, const unsigned char fill[4],
                    ImageReference& image, std::string& error)
{
    const std::string where = source + ": sprite frame " + std::to_string(frame.k);
    std::vector<UInt16> units;
    if (!Utf8ToUtf16(frame.label, units) || units.empty())
    {
        error = where + ": the label is not UTF-8 text";
        return false;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kLabelFontPath, 0, &face) != 0)
    {
        if (library)
            FT_Done_FreeType(library);
        error = where + ": cannot load the label font " + kLabelFontPath;
        return false;
    }
    // The largest size at which the words fit the frame within the margin,
    // 0 when not even the smallest does.
    const auto fit = [&](FT_Face with, int margin, InkBox& box) {
        const int roomW = frame.w - 2 * margin, roomH = frame.h - 2 * margin;
        for (int size = std::max(kSmallestLabel, frame.h * 3 / 5); size >= kSmallestLabel; --size)
        {
            FT_Set_Pixel_Sizes(with, 0, static_cast<FT_UInt>(size));
            box = Measure(with, units);
            if (box.right - box.left <= roomW && box.bottom - box.top <= roomH)
                return size;
        }
        return 0;
    };
    // A margin on every side keeps the frame's own colour around the words.
    InkBox box;
    int size = fit(face, std::max(2, std::min(frame.w, frame.h) / 8), box);
    if (size < kReadableLabel)
    {
        // Words that come out small in a small frame (most sheets are shown
        // at half their size) take the narrow bold face and a thin margin,
        // where that draws them larger.
        FT_Face narrow = nullptr;
        InkBox narrowBox;
        const int narrowSize =
            FT_New_Face(library, kNarrowLabelFontPath, 0, &narrow) == 0 ? fit(narrow, 2, narrowBox) : 0;
        if (narrowSize > size)
        {
            FT_Done_Face(face);
            face = narrow;
            size = narrowSize;
            box = narrowBox;
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
        }
        else if (narrow != nullptr)
        {
            FT_Done_Face(narrow);
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(size, kSmallestLabel)));
        }
    }
    if (size < kSmallestLabel)
    {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        error = where + ": the label \"" + frame.label + "\" does not fit the frame's " + std::to_string(frame.w) +
                " x " + std::to_string(frame.h) + " pixels even at " + std::to_string(kSmallestLabel) +
                " pixels high";
        return false;
    }
    unsigned char ink[4];
    AtlasLabelColour(fill, ink);
    const int width = image.GetWidth(), height = image.GetHeight();
    // The ink's box centred in the frame; y down from the sheet's top edge.
    const int originX = frame.x + (frame.w - (box.right - box.left)) / 2 - box.left;
    const int originY = frame.y + (frame.h - (box.bottom - box.top)) / 2 - box.top;
    LayOut(face, units, [&](const FT_Bitmap& bitmap, int x, int y) {
        for (int row = 0; row < static_cast<int>(bitmap.rows); ++row)
        {
            const int sheetY = originY + y + row;
            if (sheetY < 0 || sheetY >= height)
                continue;
            // The image's rows run from the bottom edge up.
            UInt8* pixels = image.GetRowPtr(height - 1 - sheetY);
            for (int column = 0; column < static_cast<int>(bitmap.width); ++column)
            {
                const int sheetX = originX + x + column;
                const int a = bitmap.buffer[row * bitmap.pitch + column];
                if (sheetX < 0 || sheetX >= width || a == 0)
                    continue;
                UInt8* p = pixels + sheetX * 4;
                for (int c = 1; c < 4; ++c)
                    p[c] = static_cast<UInt8>((p[c] * (255 - a) + ink[c] * a + 127) / 255);
            }
        }
    });
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}
