// Frame labels on the placeholder sheets: the words a button or caption shows,
// drawn with the built-in font centred in the frame over its colour. A label
// too wide or too tall for its frame is drawn smaller, down to kSmallestLabel
// pixels; below that it would not be read, and the table is refused. Words
// that would come out small on one line are broken at their spaces onto two
// or three lines where that draws them larger, and so are words at their
// soft hyphens.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Utilities/UTF8.h"
#include "Tools/ZorvaData/AtlasTables.h"
#include "Tools/ZorvaData/FontFace.h"

namespace
{
constexpr int kSmallestLabel = 8;
// No sheet is larger than this a side, so no larger words could be seen whole.
constexpr long long kLargestLabel = 4096;
// The size whose capitals are 18 pixels tall in the label faces (0.73 of the
// size): 9 on a sheet shown at half its size, as tall as the game's body
// text. Words that come out smaller try the narrow face and their breaks.
constexpr int kReadableLabel = 25;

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

// False when the font cannot render the label at the face's current size.
bool Measure(FT_Face face, const std::vector<UInt16>& units, InkBox& box)
{
    box = InkBox();
    return LayOut(face, units, [&](const FT_Bitmap& bitmap, int x, int y) {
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
}

// The label's ink box in font units, unhinted: at pixel size s it scales by
// s / units per em exactly. Hinting snaps each pen step and kerning to whole
// pixels (half a pixel each at most) and each glyph's edges to the pixel
// grid, so the hinted box is never smaller than the scaled one by more than
// the slack below; a size whose scaled box exceeds the room by more than that
// cannot fit, and is never rendered.
struct UnhintedInk
{
    long long width = 0, height = 0;
};

bool MeasureUnhinted(FT_Face face, const std::vector<UInt16>& units, UnhintedInk& ink)
{
    long long pen = 0, left = LLONG_MAX, right = LLONG_MIN, top = LLONG_MAX, bottom = LLONG_MIN;
    FT_UInt previous = 0;
    for (UInt16 unit : units)
    {
        const FT_UInt index = FT_Get_Char_Index(face, unit);
        if (previous != 0 && index != 0 && FT_HAS_KERNING(face))
        {
            FT_Vector delta;
            if (FT_Get_Kerning(face, previous, index, FT_KERNING_UNSCALED, &delta) == 0)
                pen += delta.x;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
            return false;
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        if (metrics.width > 0 && metrics.height > 0)
        {
            left = std::min<long long>(left, pen + metrics.horiBearingX);
            right = std::max<long long>(right, pen + metrics.horiBearingX + metrics.width);
            top = std::min<long long>(top, -metrics.horiBearingY);
            bottom = std::max<long long>(bottom, metrics.height - metrics.horiBearingY);
        }
        pen += face->glyph->advance.x;
        previous = index;
    }
    ink = left <= right ? UnhintedInk{right - left, bottom - top} : UnhintedInk{};
    return true;
}

// The largest size at which ink of extent units could still fit room pixels.
long long LargestPossibleSize(long long units, long long room, long long slack, long long unitsPerEm)
{
    if (units <= 0)
        return LLONG_MAX;
    if (room + slack < 0)
        return 0;
    return (room + slack) * unitsPerEm / units;
}
} // namespace

void AtlasLabelColour(const unsigned char fill[4], unsigned char argb[4])
{
    // Black or white words, whichever stands out more against the frame:
    // black from the relative luminance where the two contrast ratios meet,
    // (L + 0.05)^2 = 0.05 * 1.05, so that either is at least 4.58:1.
    const auto linear = [](unsigned char c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(fill[1]) + 0.7152 * linear(fill[2]) + 0.0722 * linear(fill[3]);
    const bool light = (luminance + 0.05) * (luminance + 0.05) >= 0.05 * 1.05;
    const unsigned char value = light ? 0 : 255;
    argb[0] = 255;
    argb[1] = argb[2] = argb[3] = value;
}

AtlasLabelFonts& AtlasLabelFontFiles()
{
    static AtlasLabelFonts fonts;
    return fonts;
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
    // The faces read from these until the library is done with them.
    std::string regularBytes, narrowBytes, problem = "FreeType cannot start";
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    const AtlasLabelFonts& fonts = AtlasLabelFontFiles();
    if (FT_Init_FreeType(&library) != 0 ||
        !NewFaceFromFontFile(library, fonts.regular, regularBytes, face, problem))
    {
        if (library)
            FT_Done_FreeType(library);
        error = where + ": cannot load the label font " + fonts.regular + " (" + problem + ")";
        return false;
    }
    const auto fail = [&](const std::string& what) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        error = where + ": the label \"" + frame.label + "\" " + what;
        return false;
    };
    // The label on one line, and where it has spaces or soft hyphens
    // (U+00AD, where a word may be broken), broken onto two or three lines
    // at them: a space is dropped at its break, a soft hyphen shows as a
    // hyphen ending its line and is not drawn where the word stays whole.
    constexpr UInt16 kSoftHyphen = 0x00AD;
    struct Break
    {
        size_t at;
        bool hyphen;
    };
    std::vector<Break> breaks;
    for (size_t i = 0; i < units.size(); ++i)
        if ((units[i] == ' ' || units[i] == kSoftHyphen) && i > 0 && i + 1 < units.size())
            breaks.push_back({i, units[i] == kSoftHyphen});
    const auto part = [&](size_t from, size_t to, bool hyphen) {
        std::vector<UInt16> line;
        for (size_t i = from; i < to; ++i)
            if (units[i] != kSoftHyphen)
                line.push_back(units[i]);
        if (hyphen)
            line.push_back('-');
        return line;
    };
    std::vector<std::vector<std::vector<UInt16>>> layouts{{part(0, units.size(), false)}};
    for (size_t a = 0; a < breaks.size(); ++a)
    {
        const Break& first = breaks[a];
        layouts.push_back({part(0, first.at, first.hyphen), part(first.at + 1, units.size(), false)});
        for (size_t b = a + 1; b < breaks.size(); ++b)
            layouts.push_back({part(0, first.at, first.hyphen), part(first.at + 1, breaks[b].at, breaks[b].hyphen),
                               part(breaks[b].at + 1, units.size(), false)});
    }
    // The largest size at which the lines fit the frame within the margin
    // (each line's box measured at it, and the step between lines), 0 when
    // not even the smallest does, -1 when the face cannot render them. The
    // search starts below the size whose unhinted ink already exceeds the
    // room, so a label that cannot fit is never tried at every size. In 64
    // bits: a frame's edges may lie anywhere an int reaches.
    struct Fitted
    {
        long long size = 0;
        std::vector<InkBox> boxes;
        int step = 0; // baseline to baseline, pixels
    };
    const auto fit = [&](FT_Face with, long long margin, const std::vector<std::vector<UInt16>>& lines,
                         Fitted& fitted) -> long long {
        const long long w = frame.w, h = frame.h;
        const long long roomW = w - 2 * margin, roomH = h - 2 * margin;
        const long long count = static_cast<long long>(lines.size());
        long long start = std::min({std::max<long long>(kSmallestLabel, h * 3 / 5), kLargestLabel});
        for (const std::vector<UInt16>& line : lines)
        {
            UnhintedInk unhinted;
            if (!MeasureUnhinted(with, line, unhinted))
                return -1;
            const long long slackW = 2 * static_cast<long long>(line.size()) + 8, slackH = 8;
            const long long unitsPerEm = with->units_per_EM;
            start = std::min({start, LargestPossibleSize(unhinted.width, roomW, slackW, unitsPerEm),
                              LargestPossibleSize(unhinted.height * count, roomH, slackH * count, unitsPerEm)});
        }
        for (long long size = start; size >= kSmallestLabel; --size)
        {
            if (FT_Set_Pixel_Sizes(with, 0, static_cast<FT_UInt>(size)) != 0)
                return -1;
            fitted.boxes.assign(lines.size(), InkBox());
            fitted.step = static_cast<int>((with->size->metrics.height + 32) >> 6);
            long long widest = 0;
            for (size_t i = 0; i < lines.size(); ++i)
            {
                if (!Measure(with, lines[i], fitted.boxes[i]))
                    return -1;
                widest = std::max<long long>(widest, fitted.boxes[i].right - fitted.boxes[i].left);
            }
            const long long tall = fitted.boxes.back().bottom + (count - 1) * fitted.step - fitted.boxes.front().top;
            if (widest <= roomW && tall <= roomH)
                return fitted.size = size;
        }
        return 0;
    };
    // A margin on every side keeps the frame's own colour around the words.
    Fitted best;
    std::vector<std::vector<UInt16>> lines = layouts[0];
    long long size = fit(face, std::max(2LL, std::min<long long>(frame.w, frame.h) / 8), lines, best);
    if (size < 0)
        return fail("cannot be rendered in the label font");
    if (size < kReadableLabel)
    {
        // Words that come out small in a small frame (most sheets are shown
        // at half their size) take the narrow bold face and a thin margin,
        // on one line or broken at their spaces, where that draws them
        // larger. Without that face the words would come out in another size
        // than on every other machine: refused.
        FT_Face narrow = nullptr;
        if (!NewFaceFromFontFile(library, fonts.narrow, narrowBytes, narrow, problem))
            return fail("needs the narrow label font " + fonts.narrow + ", which cannot be loaded (" +
                        problem + ")");
        bool narrowChosen = false;
        for (const std::vector<std::vector<UInt16>>& layout : layouts)
        {
            Fitted fitted;
            const long long narrowSize = fit(narrow, 2, layout, fitted);
            if (narrowSize > size)
            {
                size = narrowSize;
                best = fitted;
                lines = layout;
                narrowChosen = true;
            }
        }
        if (narrowChosen)
        {
            FT_Done_Face(face);
            face = narrow;
        }
        else
            FT_Done_Face(narrow);
    }
    if (size < kSmallestLabel)
        return fail("does not fit the frame's " + std::to_string(frame.w) + " x " + std::to_string(frame.h) +
                    " pixels even at " + std::to_string(kSmallestLabel) + " pixels high");
    // The face stands at the size chosen for the drawing below.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0)
        return fail("cannot be rendered at " + std::to_string(size) + " pixels high");
    for (size_t i = 0; i < lines.size(); ++i)
        if (!Measure(face, lines[i], best.boxes[i]))
            return fail("cannot be rendered at " + std::to_string(size) + " pixels high");
    unsigned char ink[4];
    AtlasLabelColour(fill, ink);
    const int width = image.GetWidth(), height = image.GetHeight();
    // The lines' ink centred in the frame, each line centred across it; y
    // down from the sheet's top edge.
    const int count = static_cast<int>(lines.size());
    const int top = best.boxes.front().top;
    const int tall = best.boxes.back().bottom + (count - 1) * best.step - top;
    for (int i = 0; i < count; ++i)
    {
        const InkBox& box = best.boxes[static_cast<size_t>(i)];
        const int originX = frame.x + (frame.w - (box.right - box.left)) / 2 - box.left;
        const int originY = frame.y + (frame.h - tall) / 2 - top + i * best.step;
        LayOut(face, lines[static_cast<size_t>(i)], [&](const FT_Bitmap& bitmap, int x, int y) {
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
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}
