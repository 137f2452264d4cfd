// The rules of the outlined fonts 295 to 297: every visible character has a
// fill image and an outline image (kept in the table as its backing), packed
// fill then outline in key order from (2, 2), a new row when an image would
// pass the sheet's right edge at 1024. The check holds each table to its key
// order, its fixed rows, where its rows begin and end, its extent, its quads'
// sizes against their images and its outline margins; the counts the fonts
// describe are reported, not enforced.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Tools/ZorvaData/FontTables.h"

namespace
{
// A fixed row: every number of the outlined set, sheet positions included.
struct Told
{
    // The initialisers are positional, so the field order matters. The quad comes first: size,
    // offsets and advance. Then come the fill image's place and size, the outline's shift from the
    // fill, and the outline's own place and size. In font 295 the '0' has a 24 by 35 fill at (2,
    // 2) and a 33 by 45 outline at (28, 2), shifted by -5, -5.
    int code, width, height, xOffset, yOffset, advance;
    int x, y, w, h, ox, oy, x2, y2, w2, h2;
};

// Names the first image of a row by its key and by which of the key's two images it is. A wrap can
// fall between a fill and its outline, so the key alone would not tell where the row begins.
struct RowStart
{
    int code;
    bool outline; // the outline image begins the row, not the fill
};

// What one font's table must satisfy. rowTops and rowEnds need one entry per row, and rowStarts
// one fewer, since the first row is left out. The check indexes rowEnds by the rows it found,
// after only rowTops has been compared with them.
struct OutlinedRules
{
    // Every key the table must hold, in table order. Each code used in told has to appear here
    // too, because the check looks those rows up without testing for absence.
    std::vector<int> order;
    int pitch;
    std::vector<int> rowTops;
    std::vector<RowStart> rowStarts; // after the first row
    std::vector<int> rowEnds;        // right edge of each row's last image
    // The furthest right and bottom edges of the images, measured from the sheet's origin and not
    // from (2, 2). In font 295 the outline of '$' sits at (728, 2) and measures 33 by 53, which
    // gives 761 and 55.
    int extentW, extentH;
    // Inclusive bounds, in pixels, for each of the four margins between a fill and the edge of its
    // outline image.
    int marginLo, marginHi;
    bool noFullFive; // no glyph reaches the highest margin on all four sides
    int fixedAdvance; // 0: each row its own
    // Quads larger than their images: code -> (extra width, extra height).
    std::map<int, std::pair<int, int>> larger;
    std::vector<Told> told;
};

std::vector<int> Codes(const char* chars)
{
    // The cast to unsigned char keeps characters above 127 from turning into negative codes where
    // char is signed. Repeated characters are kept, so a string used as a key order must not
    // repeat one.
    std::vector<int> out;
    for (const char* c = chars; *c; ++c)
        out.push_back(static_cast<unsigned char>(*c));
    return out;
}

// Adds to what is already recorded and does not replace it, so a code may appear in several calls
// and its extras sum up.
void Larger(std::map<int, std::pair<int, int>>& larger, const char* chars, int w, int h)
{
    for (int code : Codes(chars))
    {
        // operator[] creates a missing entry as (0, 0), so the first addition starts from zero.
        larger[code].first += w;
        larger[code].second += h;
    }
}

// Returns the rules of a font, or null for a number that has none. The pointer leads into a static
// map that is never changed once built, so it stays valid between calls.
const OutlinedRules* OutlinedRulesOf(int font)
{
    // Built once, on the first call, and not at program start. FontCharacterOrder is therefore not
    // called until some font's rules are first asked for.
    static const std::map<int, OutlinedRules> rules = [] {
        std::map<int, OutlinedRules> all;
        OutlinedRules digits;
        digits.order = Codes("0123456789,.:$");
        digits.pitch = 64;
        // One row holds all fourteen keys, so rowStarts stays empty and a table that wraps at all
        // is refused.
        digits.rowTops = {2};
        digits.rowEnds = {761};
        digits.extentW = 761;
        digits.extentH = 55;
        digits.marginLo = 4;
        digits.marginHi = 5;
        digits.noFullFive = false;
        digits.fixedAdvance = 32;
        // The comma's quad is 12 wide over an 11-pixel fill. Its fixed row below holds the same
        // two numbers, so the two must be changed together.
        Larger(digits.larger, ",", 1, 0);
        // All fourteen keys are fixed here. Neighbouring images stand 2 pixels apart: the fill of
        // '0' ends at 26 and its outline starts at 28, that outline ends at 61 and '1' starts at
        // 63.
        digits.told = {{'0', 24, 35, 4, 34, 32, 2, 2, 24, 35, -5, -5, 28, 2, 33, 45},
                       {'1', 23, 34, 4, 34, 32, 63, 2, 23, 34, -4, -5, 88, 2, 31, 44},
                       {'2', 25, 34, 3, 34, 32, 121, 2, 25, 34, -5, -5, 148, 2, 34, 44},
                       {'3', 26, 35, 3, 34, 32, 184, 2, 26, 35, -4, -5, 212, 2, 34, 45},
                       {'4', 23, 33, 4, 33, 32, 248, 2, 23, 33, -5, -5, 273, 2, 32, 43},
                       {'5', 25, 34, 3, 33, 32, 307, 2, 25, 34, -4, -5, 334, 2, 34, 44},
                       {'6', 24, 35, 6, 34, 32, 370, 2, 24, 35, -5, -5, 396, 2, 33, 45},
                       {'7', 23, 33, 4, 33, 32, 431, 2, 23, 33, -5, -5, 456, 2, 33, 43},
                       {'8', 24, 35, 4, 34, 32, 491, 2, 24, 35, -5, -5, 517, 2, 33, 45},
                       {'9', 24, 35, 6, 34, 32, 552, 2, 24, 35, -5, -5, 578, 2, 33, 45},
                       {',', 12, 16, 11, 8, 32, 613, 2, 11, 16, -4, -5, 626, 2, 19, 26},
                       {'.', 8, 7, 12, 6, 32, 647, 2, 8, 7, -4, -5, 657, 2, 16, 17},
                       {':', 8, 24, 12, 23, 32, 675, 2, 8, 24, -4, -5, 685, 2, 16, 34},
                       {'$', 23, 43, 4, 36, 32, 703, 2, 23, 43, -5, -5, 728, 2, 33, 53}};
        all[295] = digits;

        OutlinedRules second;
        second.order = FontCharacterOrder();
        second.pitch = 101;
        // Each top is the one before plus the pitch of 101, whatever the height of the images in
        // the row.
        second.rowTops = {2, 103, 204, 305, 406, 507};
        // 'P' shows a wrap inside a key: its fill spans 974 to 1006, and its 38-wide outline would
        // run from 1008 to 1046, past 1024, so it opens the second row.
        second.rowStarts = {{'P', true}, {'f', false}, {'x', false}, {'$', false}, {'>', false}};
        second.rowEnds = {1006, 1000, 1019, 1007, 1016, 208};
        second.extentW = 1019;
        second.extentH = 549;
        second.marginLo = 0;
        second.marginHi = 5;
        second.noFullFive = true;
        second.fixedAdvance = 0;
        // These calls overlap on purpose. 'W' gets 1, 0 here and 0, 3 further down, which makes
        // (1, 3): its 29 by 41 fill carries a 30 by 44 quad. 'A' ends at (1, 1) and 'q' at (1, 2)
        // in the same way.
        Larger(second.larger, "ACHILORSUWZabeilqu05^()-_+}:/", 1, 0);
        Larger(second.larger, "D", 3, 0);
        Larger(second.larger, "ADMOYaes8@;.~", 0, 1);
        Larger(second.larger, "q", 0, 2);
        Larger(second.larger, "W", 0, 3);
        // The space has no images, so its row is all zeros but for the advance. The comparison
        // puts 0 in place of its sheet positions to match.
        second.told = {{32, 0, 0, 0, 0, 29, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                       {'A', 21, 35, -1, 33, 20, 2, 2, 20, 34, -4, -4, 24, 2, 27, 41},
                       {'P', 32, 32, -1, 31, 29, 974, 2, 32, 32, -3, -3, 2, 103, 38, 40},
                       {'Q', 21, 38, 0, 32, 22, 42, 103, 21, 38, -5, -3, 65, 103, 31, 45},
                       {'f', 27, 37, -1, 37, 24, 2, 204, 27, 37, -3, -3, 31, 204, 34, 44},
                       {'x', 25, 20, -2, 21, 24, 2, 305, 25, 20, -3, -3, 29, 305, 31, 27},
                       {'$', 32, 43, -3, 41, 30, 2, 406, 32, 43, -3, -4, 36, 406, 39, 51},
                       {'>', 19, 14, 0, 25, 19, 2, 507, 19, 14, -3, -4, 23, 507, 25, 22},
                       {'~', 29, 8, 1, 22, 30, 142, 507, 29, 7, -3, -5, 173, 507, 35, 17},
                       {'j', 22, 53, -12, 36, 13, 214, 204, 22, 53, -3, -5, 238, 204, 29, 62},
                       {'q', 18, 51, 0, 22, 20, 599, 204, 17, 49, -4, -4, 618, 204, 25, 58},
                       {'z', 40, 18, 0, 20, 31, 138, 305, 40, 18, -3, -5, 180, 305, 44, 27},
                       {'\'', 3, 15, 1, 37, 5, 817, 406, 3, 15, -5, -2, 822, 406, 12, 21},
                       {'_', 39, 2, -1, 0, 36, 427, 406, 38, 2, -4, -4, 467, 406, 45, 11},
                       {'!', 14, 45, 0, 42, 17, 856, 305, 14, 45, -3, -4, 872, 305, 21, 53},
                       {'|', 6, 46, 2, 39, 10, 745, 406, 6, 46, -5, -4, 753, 406, 15, 54},
                       {':', 5, 16, -1, 19, 8, 797, 406, 4, 16, -4, -5, 803, 406, 12, 25},
                       {'T', 37, 31, -1, 32, 23, 225, 103, 37, 31, -4, -4, 264, 103, 43, 40},
                       {'D', 33, 31, -1, 30, 29, 190, 2, 30, 30, -4, -4, 222, 2, 38, 39},
                       {'W', 30, 44, 1, 40, 27, 448, 103, 29, 41, -5, -5, 479, 103, 38, 49},
                       {'U', 29, 34, -1, 30, 27, 309, 103, 28, 34, -4, -1, 339, 103, 36, 40},
                       {'+', 25, 27, 0, 30, 25, 514, 406, 24, 27, -2, -4, 540, 406, 30, 34},
                       {'Z', 35, 29, 0, 30, 29, 644, 103, 34, 29, -3, -5, 680, 103, 37, 39}};
        all[296] = second;

        OutlinedRules loading;
        loading.order = FontCharacterOrder();
        loading.pitch = 83;
        loading.rowTops = {2, 85, 168, 251, 334, 417, 500};
        // 'N', 'Z', '^' and '?' are split over two rows. The fill of '?' ends at 992, and its
        // 42-wide outline would reach 1036 from 994, so it moves to (2, 500).
        loading.rowStarts = {{'N', true}, {'Z', true}, {'o', false}, {'1', false}, {'^', true}, {'?', true}};
        loading.rowEnds = {999, 1001, 1001, 1015, 1016, 992, 126};
        loading.extentW = 1016;
        loading.extentH = 538;
        loading.marginLo = 2;
        loading.marginHi = 5;
        // Must stay false here: the outline of 'Z' is 5 pixels out on all four sides, 38 by 37
        // around a 28 by 27 fill.
        loading.noFullFive = false;
        loading.fixedAdvance = 0;
        Larger(loading.larger, "AVW/", 1, 0);
        loading.told = {{32, 0, 0, 0, 0, 19, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                        {'A', 36, 27, -1, 27, 34, 2, 2, 35, 27, -4, -5, 39, 2, 42, 37},
                        {'N', 32, 27, 3, 27, 36, 967, 2, 32, 27, -5, -5, 2, 85, 41, 37},
                        {'O', 34, 27, 2, 27, 38, 45, 85, 34, 27, -5, -5, 81, 85, 44, 37},
                        {'W', 59, 27, -1, 27, 57, 690, 85, 58, 27, -4, -5, 750, 85, 65, 37},
                        {'Z', 28, 27, 1, 27, 29, 973, 85, 28, 27, -5, -5, 2, 168, 38, 37},
                        {'a', 32, 21, 1, 21, 33, 42, 168, 32, 21, -5, -5, 76, 168, 41, 31},
                        {'j', 17, 36, 1, 27, 18, 659, 168, 17, 36, -4, -5, 678, 168, 25, 46},
                        {'o', 33, 21, 2, 21, 35, 2, 251, 33, 21, -5, -5, 37, 251, 42, 31},
                        {'1', 14, 27, 7, 27, 22, 2, 334, 14, 27, -4, -5, 18, 334, 22, 37},
                        {'^', 14, 12, 2, 30, 17, 1002, 334, 14, 12, -4, -5, 2, 417, 21, 21},
                        {'&', 35, 27, 1, 27, 36, 25, 417, 35, 27, -5, -5, 62, 417, 44, 37},
                        {'(', 12, 48, 2, 38, 15, 162, 417, 12, 48, -5, -5, 176, 417, 20, 58},
                        {'-', 16, 5, 1, 15, 19, 234, 417, 16, 5, -5, -5, 252, 417, 26, 15},
                        {'=', 8, 13, 3, 19, 26, 280, 417, 8, 13, -4, -5, 290, 417, 16, 23},
                        {'_', 39, 7, 0, -8, 39, 308, 417, 39, 7, -5, -5, 349, 417, 49, 17},
                        {'|', 3, 36, 2, 30, 7, 596, 417, 3, 36, -5, -5, 601, 417, 13, 46},
                        {'?', 33, 28, 1, 27, 34, 959, 417, 33, 28, -5, -5, 2, 500, 42, 38},
                        {'`', 9, 6, 12, 29, 24, 46, 500, 9, 6, -3, -5, 57, 500, 16, 16},
                        {'~', 21, 9, 2, 18, 24, 75, 500, 21, 9, -4, -5, 98, 500, 28, 19}};
        all[297] = loading;
        return all;
    }();
    auto found = rules.find(font);
    return found == rules.end() ? nullptr : &found->second;
}

std::string OutlinedGlyphName(int code)
{
    // A quoted blank would be hard to read in a message, so the space is named in words.
    if (code == 32)
        return "the space";
    return std::string("'") + static_cast<char>(code) + "' (" + std::to_string(code) + ")";
}

std::string Numbers(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += (out.empty() ? "" : ", ") + std::to_string(v);
    return out;
}

// "n for <count>" of each value, most frequent first.
std::string Counts(const std::map<int, int>& counts)
{
    // The map yields its values in ascending order and the stable sort keeps that order among
    // equal counts, so the text is the same on every run. With 3 counted 35 times and 4 counted 48
    // times it reads "4 for 48, 3 for 35".
    std::vector<std::pair<int, int>> sorted(counts.begin(), counts.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.second > b.second; });
    std::string out;
    for (const auto& [value, count] : sorted)
        out += (out.empty() ? "" : ", ") + std::to_string(value) + " for " + std::to_string(count);
    return out;
}
} // namespace

bool IsOutlinedFont(int font)
{
    // Asks the same lookup as the full check, so a font added to the rules is accepted by both at
    // once.
    return OutlinedRulesOf(font) != nullptr;
}

// Runs the checks in order and stops at the first that fails, with error set and false returned.
// Later steps lean on earlier ones: the key checks come first because the fixed rows and the index
// loops need a complete table. notes is appended to, not cleared, and only once every check has
// passed; error is left untouched on success.
bool CheckOutlinedFontTable(const FontTable& table, std::string& error, std::string& notes)
{
    const std::string font = "font " + std::to_string(table.number);
    // Returns false itself so that each check can set the message and leave in a single statement.
    auto fail = [&](const std::string& what) {
        error = table.source + ": " + font + ": " + what;
        return false;
    };
    const OutlinedRules* rules = OutlinedRulesOf(table.number);
    if (rules == nullptr)
        return fail("no rules are known for this font");

    // Every key once, in the font's order.
    std::map<int, const FontGlyphRow*> byCode;
    // byCode keeps pointers into table.glyphs, which stay good because the table is const here.
    // emplace does not overwrite, so its false result reveals a second row with the same key.
    for (const FontGlyphRow& g : table.glyphs)
        if (!byCode.emplace(g.code, &g).second)
            return fail(OutlinedGlyphName(g.code) + ": repeated key");
    for (int code : rules->order)
        if (!byCode.count(code))
            return fail(OutlinedGlyphName(code) + ": missing key");
    // With no key repeated and none missing, a differing size can only mean extra keys. Equal
    // sizes also let the next loop index both lists with one counter.
    if (table.glyphs.size() != rules->order.size())
        return fail("holds characters outside the font's " + std::to_string(rules->order.size()));
    for (size_t i = 0; i < rules->order.size(); ++i)
        if (table.glyphs[i].code != rules->order[i])
            return fail(OutlinedGlyphName(table.glyphs[i].code) + ": out of the key order (expected " + OutlinedGlyphName(rules->order[i]) + ")");

    // The packing: fill then outline per key, wrapping at the sheet's edge.
    if (!table.wrapped || table.wrapRight != 1024 || table.wrapTop != 2 || table.rowStep != rules->pitch)
        return fail("the images must wrap at x 1024 from (2, 2) with a row pitch of " + std::to_string(rules->pitch));

    // The space draws nothing; every other key has both images.
    for (const FontGlyphRow& g : table.glyphs)
    {
        // The space leaves the loop before the image, bounds and advance tests, none of which
        // could hold for a glyph that has no images.
        if (g.code == 32)
        {
            if (g.w || g.h || g.xOffset || g.yOffset || g.imageW || g.imageH || g.hasBacking)
                return fail("the space: every number but the advance must be 0, with no outline image");
            continue;
        }
        if (!g.hasBacking || g.imageW <= 0 || g.imageH <= 0 || g.backingW <= 0 || g.backingH <= 0)
            return fail(OutlinedGlyphName(g.code) + ": needs a fill image and an outline image");
        if (g.faceX + g.imageW > table.sheetWidth || g.faceY + g.imageH > table.sheetHeight ||
            g.backingX + g.backingW > table.sheetWidth || g.backingY + g.backingH > table.sheetHeight)
            return fail(OutlinedGlyphName(g.code) + ": an image lies outside the sheet");
        if (rules->fixedAdvance && g.advance != rules->fixedAdvance)
            return fail(OutlinedGlyphName(g.code) + ": advance " + std::to_string(g.advance) + ", the font steps " +
                        std::to_string(rules->fixedAdvance));
    }

    // The fixed rows, every number and both places.
    for (const Told& t : rules->told)
    {
        // operator[] would insert a null pointer for an absent key. The key checks above rule that
        // out as long as every fixed row's code is in the font's order.
        const FontGlyphRow& g = *byCode[t.code];
        const bool shown = t.code != 32;
        // Both sides are built as text in the same sequence of fifteen numbers, so one comparison
        // covers them all and a failure can show the two lists side by side. A field added to one
        // list must go at the same place in the other.
        const std::string want = Numbers({t.width, t.height, t.xOffset, t.yOffset, t.advance, t.x, t.y, t.w, t.h,
                                          t.ox, t.oy, t.x2, t.y2, t.w2, t.h2});
        const std::string got =
            Numbers({g.w, g.h, g.xOffset, g.yOffset, g.advance, shown ? g.faceX : 0, shown ? g.faceY : 0, g.imageW,
                     g.imageH, g.shiftX, g.shiftY, shown ? g.backingX : 0, shown ? g.backingY : 0, g.backingW,
                     g.backingH});
        if (want != got)
            return fail(OutlinedGlyphName(t.code) + ": fixed row: expected " + want + ", the table gives " + got);
    }

    // Quads as large as their images but where the font names it.
    for (const FontGlyphRow& g : table.glyphs)
    {
        if (g.code == 32)
            continue;
        const auto found = rules->larger.find(g.code);
        // A key not listed in larger must have a quad exactly as wide and high as its fill. In
        // font 296 'D' is listed with (3, 1), so a 30 by 30 fill needs a 33 by 31 quad; one pixel
        // more fails just as one less does.
        const int wide = found == rules->larger.end() ? 0 : found->second.first;
        const int high = found == rules->larger.end() ? 0 : found->second.second;
        if (g.w != g.imageW + wide)
            return fail(OutlinedGlyphName(g.code) + ": width " + std::to_string(g.w) + " over a " + std::to_string(g.imageW) +
                        "-pixel image, the font gives " + std::to_string(g.imageW + wide));
        if (g.h != g.imageH + high)
            return fail(OutlinedGlyphName(g.code) + ": height " + std::to_string(g.h) + " over a " + std::to_string(g.imageH) +
                        "-pixel image, the font gives " + std::to_string(g.imageH + high));
    }

    // The outline image around the fill: each margin in the font's bounds.
    for (const FontGlyphRow& g : table.glyphs)
    {
        if (g.code == 32)
            continue;
        // The shift is the outline's corner relative to the fill's, so a negative shift is a
        // positive margin. For '0' in font 295 the shift is -5, -5, the fill 24 by 35 and the
        // outline 33 by 45: left 5, above 5, right 33 - 5 - 24 = 4, below 45 - 5 - 35 = 5.
        const int left = -g.shiftX, top = -g.shiftY;
        const int right = g.backingW + g.shiftX - g.imageW, bottom = g.backingH + g.shiftY - g.imageH;
        for (int margin : {left, top, right, bottom})
            if (margin < rules->marginLo || margin > rules->marginHi)
                return fail(OutlinedGlyphName(g.code) + ": outline margins " + Numbers({left, top, right, bottom}) +
                            " (left, above, right, below) outside " + std::to_string(rules->marginLo) + " to " +
                            std::to_string(rules->marginHi));
        // Compares with a literal 5, which equals marginHi for font 296, the one font that sets
        // the flag. Changing marginHi does not move this test.
        if (rules->noFullFive && left == 5 && top == 5 && right == 5 && bottom == 5)
            return fail(OutlinedGlyphName(g.code) + ": the outline reaches 5 on all four sides");
    }

    // Rows: their tops, the image opening each, their ends and the extent.
    std::vector<int> tops, ends;
    std::vector<RowStart> starts;
    int extentW = 0, extentH = 0;
    // Must be called in packing order, since a row is recognised only by y differing from the
    // image before. The image that brings a new y is recorded as the row's opener, except in the
    // first row.
    auto image = [&](int code, bool outline, int x, int y, int w, int h) {
        if (tops.empty() || y != tops.back())
        {
            tops.push_back(y);
            ends.push_back(0);
            if (tops.size() > 1)
                starts.push_back({code, outline});
        }
        // ends.back() belongs to the row in progress, while the two extents run over the whole
        // sheet.
        ends.back() = std::max(ends.back(), x + w);
        extentW = std::max(extentW, x + w);
        extentH = std::max(extentH, y + h);
    };
    for (const FontGlyphRow& g : table.glyphs)
        if (g.code != 32)
        {
            // The fill goes before the outline, as in the packing. Swapped, a row opened by a fill
            // could be recorded under the wrong image.
            image(g.code, false, g.faceX, g.faceY, g.imageW, g.imageH);
            image(g.code, true, g.backingX, g.backingY, g.backingW, g.backingH);
        }
    auto startsText = [](const std::vector<RowStart>& list) {
        std::string out;
        // The separator is made a std::string first because the operand after it is also a plain
        // literal, and two of those cannot be joined with +.
        for (const RowStart& s : list)
            out += std::string(out.empty() ? "" : ", ") + (s.outline ? "the outline of " : "the fill of ") + OutlinedGlyphName(s.code);
        return out;
    };
    // The sizes are compared first, and a mismatch stops the loop before it begins, so rowStarts
    // is not read past its end.
    bool sameStarts = starts.size() == rules->rowStarts.size();
    for (size_t i = 0; sameStarts && i < starts.size(); ++i)
        sameStarts = starts[i].code == rules->rowStarts[i].code && starts[i].outline == rules->rowStarts[i].outline;
    if (!sameStarts)
        return fail("the rows after the first begin with " + startsText(starts) + ", not " +
                    startsText(rules->rowStarts));
    // Equal lists also mean an equal number of rows, which the loop over ends relies on when it
    // indexes rowEnds.
    if (tops != rules->rowTops)
    {
        std::string found;
        for (int y : tops)
            found += (found.empty() ? "" : ", ") + std::to_string(y);
        return fail("rows at y " + found);
    }
    for (size_t i = 0; i < ends.size(); ++i)
        if (ends[i] != rules->rowEnds[i])
            return fail("row " + std::to_string(i + 1) + " ends at " + std::to_string(ends[i]) + ", not " +
                        std::to_string(rules->rowEnds[i]));
    if (extentW != rules->extentW || extentH != rules->extentH)
        return fail("the images reach " + std::to_string(extentW) + " x " + std::to_string(extentH) + ", not " +
                    std::to_string(rules->extentW) + " x " + std::to_string(rules->extentH));

    // Counts the font describes, reported against the table's.
    std::map<int, int> xOffsets, gaps, wider, taller, lefts, rights;
    for (const FontGlyphRow& g : table.glyphs)
        if (g.code != 32)
        {
            ++xOffsets[g.xOffset];
            // The space left between the quad's right edge and the next pen position. It is
            // negative when the quad reaches past the advance: 'A' in font 297 gives 34 + 1 - 36 =
            // -1.
            ++gaps[g.advance - g.xOffset - g.w];
            // The sum of the left and right margins, so a 24-wide fill with margins 5 and 4 counts
            // under 9.
            ++wider[g.backingW - g.imageW];
            ++taller[g.backingH - g.imageH];
            ++lefts[-g.shiftX];
            ++rights[g.backingW + g.shiftX - g.imageW];
        }
    // The told figures are plain text set beside the measured ones; nothing compares them, so a
    // difference shows in the notes without failing the table. The space is in none of the counts.
    // Font 295 adds no notes, its rows all being fixed above.
    if (table.number == 296)
        notes += font + ": outline wider by " + Counts(wider) + " (told: 8 for 30, 7 for 26, 6 for 21, 9 for 11); "
                 "left margin " + Counts(lefts) + " (told: 4 for 48, 3 for 35); right margin " + Counts(rights) +
                 " (told: 4 for 50, 3 for 29); x offset " + Counts(xOffsets) + " (told: 0 for 42, 1 for 21, -1 for 18)\n";
    if (table.number == 297)
        notes += font + ": x offset " + Counts(xOffsets) + " (told: 1 for 46, 2 for 26); gap after the quad " +
                 Counts(gaps) + " (told: 0 for 34, 1 for 26, 2 for 16); outline wider by " + Counts(wider) +
                 " (told: 9 for 42, 10 for 23, 8 for 14, 7 for 8, 6 for 6)\n";
    return true;
}
