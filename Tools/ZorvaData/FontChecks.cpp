// The rules each bitmap-font table keeps: the character order, the rows that
// the game fixes, the placement of the images on the sheet, the pen step and
// the metrics of each group of characters.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "Tools/ZorvaData/FontTables.h"

namespace
{
// One row that a table must match exactly. x and y are the place of the face image on the sheet; w
// and h are compared with the size of the quad, not of the image.
struct Fixed
{
    int code, x, y, w, h, xOffset, yOffset;
    // Backing shift, position and size; used where hasBacking.
    bool hasBacking;
    // The shift is compared with the row's shiftX and shiftY, the rest with the place and size of
    // the backing image on the sheet.
    int shiftX, shiftY, backingX, backingY, backingW, backingH;
};

// One metric of a set of characters within [lo, hi].
struct Range
{
    // Goes into the failure message, so several ranges may share one name where a group is split
    // by its values.
    const char* name;
    const char* chars;
    // The capitals X, Y, W and H are used too, for the backing's shift and its size; Field maps
    // the letters to values.
    char field; // w, h, x (offset), y (offset), b (bottom edge: y offset - height), r (right edge: x offset + w)
    int lo, hi;
};

// Everything known of one font. RulesOf fills it by position, so the order of these fields is the
// order of the numbers in its table; moving a field means moving them too.
struct FontRules
{
    // The pen step, one for the whole font and not one for each character.
    int advance;
    // The area that the font's images must stay within. It is checked apart from the sheet size
    // which the table itself gives.
    int sheetW, sheetH;
    std::vector<Fixed> fixed;
    std::vector<Range> ranges;
    // Row ends (right edge of the last image of each row), for the two-row fonts.
    int rowEnds[2];
    // Characters that open a new row in the wrapped font: 'f' before the face, 'b' before the backing.
    std::vector<std::pair<int, char>> rowBreaks;
};

const char* kCapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char* kDigits = "0123456789";
// The printable ASCII marks except the backslash.
const char* kMarks = "!@#$%^&*()-=_+[]{}|;:'\",./<>?`~";

// A row without a backing. The place on the sheet comes first, then size and offsets, in the order
// of the struct.
Fixed F(int code, int x, int y, int w, int h, int xo, int yo)
{
    return Fixed{code, x, y, w, h, xo, yo, false, 0, 0, 0, 0, 0, 0};
}
// A row with a backing. Unlike F, size and offsets come before the place on the sheet. B('A', 19,
// 18, 0, 18, 2, 2, -2, -3, 23, 2, 23, 24) is a face of 19 by 18 with offsets 0 and 18 at (2, 2),
// shifted by (-2, -3), with a backing of 23 by 24 at (23, 2).
Fixed B(int code, int w, int h, int xo, int yo, int x, int y, int sx, int sy, int bx, int by, int bw, int bh)
{
    return Fixed{code, x, y, w, h, xo, yo, true, sx, sy, bx, by, bw, bh};
}

// The rules of a font by its number, or null for a font that has none here. The pointer leads into
// a static map that is built on the first call, so it stays valid and must not be freed.
const FontRules* RulesOf(int font)
{
    // Each entry gives the advance, the sheet area's width and height, the fixed rows, the ranges,
    // the two row ends and the row breaks. A two-row font leaves the breaks empty; the wrapped one
    // has 0, 0 for its row ends, which are not looked at for it.
    static const std::map<int, FontRules> rules = {
        {291,
         {16, 1018, 81,
          {F(32, 0, 0, 0, 0, 0, 0), F('A', 2, 2, 17, 16, 0, 16), F('I', 139, 2, 12, 16, 2, 16),
           F('M', 205, 2, 17, 16, 0, 16), F('Q', 275, 2, 15, 20, 1, 16), F('g', 545, 2, 15, 17, 1, 12),
           F('j', 595, 2, 10, 22, 2, 17), F('m', 638, 2, 17, 12, 0, 12), F('0', 873, 2, 12, 17, 2, 17),
           F('1', 887, 2, 12, 18, 2, 18), F('!', 1014, 2, 4, 17, 6, 17), F('@', 2, 59, 11, 19, 2, 17),
           F('#', 15, 59, 13, 22, 2, 19), F('(', 100, 59, 6, 21, 7, 17), F('-', 116, 59, 11, 3, 2, 9),
           F('_', 146, 59, 18, 3, -1, -5), F('|', 217, 59, 3, 21, 7, 17), F(',', 254, 59, 6, 8, 5, 4),
           F('.', 262, 59, 4, 3, 6, 3), F('~', 338, 59, 13, 6, 2, 11)},
          {{"capital height", "ABCDEFGHIJKLMNOPRSTUVWXYZ", 'h', 16, 16},
           {"capital y offset", kCapitals, 'y', 16, 16},
           {"capital width", kCapitals, 'w', 12, 17},
           {"widest capitals", "AMVW", 'w', 17, 17},
           {"capital width below the widest", "BCDEFGHJKLNOPQRSTUXYZ", 'w', 13, 16},
           {"capital x offset", "ABCDEFGHJKLMOQRSTUVWXYZ", 'x', 0, 1},
           {"capital x offset", "IP", 'x', 2, 2},
           {"capital x offset", "N", 'x', -1, -1},
           {"short small letters", "acemnorsuvwxz", 'h', 12, 12},
           {"short small letters", "acemnorsuvwxz", 'y', 12, 12},
           {"tall small letters", "bdfhikl", 'h', 17, 17},
           {"tall small letters", "bdfhikl", 'y', 17, 17},
           {"t", "t", 'h', 16, 16},
           {"t", "t", 'y', 16, 16},
           {"descending small letters", "gpqy", 'h', 17, 17},
           {"descending small letters", "gpqy", 'y', 12, 12},
           {"small letter width", "abcdefghiklnopqrstuvwxyz", 'w', 11, 16},
           {"small letter x offset", "abcdefghijklmnopqrstuvwxyz", 'x', 0, 2},
           {"digit width", "012346789", 'w', 12, 12},
           {"digit width", "5", 'w', 13, 13},
           {"digit height", "023456789", 'h', 17, 17},
           {"digit y offset", "023456789", 'y', 17, 17},
           {"digit x offset", kDigits, 'x', 1, 3},
           {"mark width", "!@#$%^&*()-=+[]{};:'\",./<>?`~", 'w', 4, 17},
           {"mark height", "!@%^&*()=+[]{}|;:'\",<>?`~", 'h', 4, 21},
           {"tallest marks", "#$/", 'h', 22, 22},
           {"flattest marks", "-_.", 'h', 3, 3},
           {"mark x offset", "!@#$%^&*)-=+]{};:'\",./>?`~", 'x', 0, 6},
           {"mark x offset", "([|", 'x', 7, 7},
           {"mark x offset", "_<", 'x', -1, -1},
           {"mark y offset", "!@%^&*()-=+[]{}|;:'\",.<>?`~", 'y', -4, 18},
           {"highest marks", "#$/", 'y', 19, 19},
           {"mark bottom edge", "!@#$%^&*()-=+[]{}|;:'\",./<>?`~", 'b', -7, 30},
           {"reaching past the pen step", "AKMRVWXdm_>", 'r', 17, 17},
           {"within the pen step", "BCDEFGHIJLNOPQSTUYZabcefghijklnopqrstuvwxyz0123456789!@#$%^&*()-=+[]{}|;:'\",./<?`~",
            'r', 0, 16}},
          {1018, 351},
          {}}},
        {292,
         {21, 1014, 97,
          {F(32, 0, 0, 0, 0, 0, 0), F('A', 2, 2, 22, 21, -1, 21), F('Q', 347, 2, 19, 27, 1, 22),
           F('g', 686, 2, 20, 23, 1, 16), F('j', 749, 2, 13, 29, 3, 22), F('m', 803, 2, 23, 16, 0, 16),
           F('v', 993, 2, 21, 16, 0, 16), F('w', 2, 68, 21, 16, 0, 16), F('0', 86, 68, 15, 24, 3, 23),
           F('!', 261, 68, 6, 24, 8, 23), F('#', 285, 68, 17, 29, 2, 25), F('_', 448, 68, 24, 4, -1, -7),
           F(',', 584, 68, 8, 11, 7, 5), F('~', 688, 68, 17, 8, 2, 14)},
          {{"width", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=+[]{};:'\",./<>?`~",
            'w', 5, 23},
           {"narrowest", "|", 'w', 4, 4},
           {"widest", "_", 'w', 24, 24},
           {"height", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghiklmnopqrstuvwxyz0123456789!@%^&*()=+[]{}|;:'\",.<>?`~",
            'h', 5, 28},
           {"tallest", "j#$/", 'h', 29, 29},
           {"flattest", "-_", 'h', 4, 4},
           {"x offset", "BCDEFGHIJKLOPQRSTUWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*)-=+]{};:'\",./>?`~",
            'x', 0, 8},
           {"x offset", "AMNV_<", 'x', -1, -1},
           {"x offset", "([|", 'x', 9, 9},
           {"y offset", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@%^&*()-=+[]{}|;:'\",.<>?`~",
            'y', -6, 24},
           {"highest", "#$/", 'y', 25, 25},
           {"lowest", "_", 'y', -7, -7},
           {"bottom edge", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=+[]{}|;:'\",./<>?`~",
            'b', -10, 30},
           {"capital height", "ABDEFHIJKLMNPRTUVWXYZ", 'h', 21, 21},
           {"capital y offset", "ABDEFHIJKLMNPRTUVWXYZ", 'y', 21, 21},
           {"round capitals", "CGOS", 'h', 23, 23},
           {"round capitals", "CGOS", 'y', 22, 22},
           {"short small letters", "acemnorsuvwxz", 'h', 16, 17},
           {"short small letters", "acemnorsuvwxz", 'y', 16, 16},
           {"descending small letters", "gpqy", 'h', 23, 23},
           {"descending small letters", "gpqy", 'y', 16, 16},
           {"digit height", kDigits, 'h', 22, 24},
           {"digit y offset", kDigits, 'y', 22, 23}},
          {1014, 705},
          {}}},
        {293,
         {14, 1017, 76,
          {F(32, 0, 0, 0, 0, 0, 0), F('A', 2, 2, 15, 14, 0, 14), F('N', 201, 2, 15, 14, -1, 14),
           F('Q', 249, 2, 13, 18, 1, 14), F('g', 495, 2, 14, 16, 1, 11), F('j', 539, 2, 10, 20, 2, 15),
           F('m', 579, 2, 16, 11, 0, 11), F('0', 796, 2, 11, 15, 2, 15), F('1', 809, 2, 10, 16, 2, 16),
           F('!', 924, 2, 4, 15, 5, 15), F('*', 1007, 2, 10, 10, 2, 15), F('(', 2, 56, 6, 19, 6, 15),
           F('_', 45, 56, 16, 3, -1, -4), F('|', 111, 56, 3, 19, 6, 15), F(',', 147, 56, 6, 7, 4, 3),
           F('.', 155, 56, 4, 3, 5, 3), F('~', 225, 56, 11, 5, 1, 9)},
          {{"capital height", "ABCDEFGHIJKLMNOPRSTUVWXYZ", 'h', 14, 14},
           {"capital y offset", kCapitals, 'y', 14, 14},
           {"capital width", "ABCDEFGHJKLMNOPQRSTUVWXYZ", 'w', 11, 15},
           {"narrowest capital", "I", 'w', 10, 10},
           {"capital x offset", "ABCDEFGHJKLMOPQRSTUVWXYZ", 'x', 0, 1},
           {"capital x offset", "I", 'x', 2, 2},
           {"capital x offset", "N", 'x', -1, -1},
           {"short small letters", "acemnorsuvwxz", 'h', 11, 11},
           {"short small letters", "acemnorsuvwxz", 'y', 11, 11},
           {"tall small letters", "bdfhikl", 'h', 15, 15},
           {"tall small letters", "bdfhikl", 'y', 15, 15},
           {"t", "t", 'h', 14, 14},
           {"t", "t", 'y', 14, 14},
           {"descending small letters", "gpqy", 'h', 16, 16},
           {"descending small letters", "gpqy", 'y', 11, 11},
           {"small letter width", "abcdefghiklnopqrstuvwxyz", 'w', 11, 15},
           {"small letter x offset", "abcdefghijklmnopqrstuvwxyz", 'x', 0, 2},
           {"digit width", "14", 'w', 10, 10},
           {"digit width", "02356789", 'w', 11, 11},
           {"digit height", "023456789", 'h', 15, 15},
           {"digit y offset", "023456789", 'y', 15, 15},
           {"digit x offset", kDigits, 'x', 1, 3},
           {"mark width", "!@#$%^&*()-=+[]{};:'\",./<>?`~", 'w', 4, 15},
           {"mark height", "!@#%^&*()=+[]{}|;:'\",<>?`~", 'h', 4, 19},
           {"tallest marks", "$/", 'h', 20, 20},
           {"flattest marks", "-_.", 'h', 3, 3},
           {"mark x offset", "!@#$%^&*()-=+[]{}|;:'\",./>?`~", 'x', 0, 6},
           {"mark x offset", "_<", 'x', -1, -1},
           {"mark y offset", "!@%^&*()-=+[]{}|;:'\",.<>?`~", 'y', -3, 16},
           {"highest marks", "#$/", 'y', 17, 17},
           {"reaching 2 past the pen step", "Rm", 'r', 16, 16},
           {"reaching 1 past the pen step", "ABKMOUVWXdgqtuvx_>", 'r', 15, 15},
           {"within the pen step", "CDEFGHIJLNPQSTYZabcefhijklnoprswyz0123456789!@#$%^&*()-=+[]{}|;:'\",./<?`~", 'r',
            0, 14}},
          {1017, 236},
          {}}},
        {294,
         {19, 1020, 218,
          {B(32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), B('A', 19, 18, 0, 18, 2, 2, -2, -3, 23, 2, 23, 24),
           B('Q', 18, 22, 1, 18, 673, 2, -2, -3, 693, 2, 22, 28), B('g', 17, 20, 1, 14, 326, 64, -2, -3, 345, 64, 21, 26),
           B('j', 11, 26, 3, 20, 448, 64, -2, -3, 461, 64, 15, 32), B('0', 14, 21, 3, 20, 120, 126, -2, -3, 136, 126, 18, 27),
           B('!', 4, 21, 8, 20, 475, 126, -2, -3, 481, 126, 8, 27), B('_', 20, 3, 0, -7, 853, 126, -2, -3, 875, 126, 24, 8),
           B('}', 7, 24, 6, 20, 1006, 126, -2, -3, 2, 188, 11, 30), B('.', 5, 5, 7, 4, 148, 188, -3, -3, 155, 188, 11, 11),
           B('~', 14, 6, 2, 12, 336, 188, -2, -2, 352, 188, 18, 10)},
          {{"face width", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=_+[]{}|;:'\",./<>?`~",
            'w', 3, 21},
           {"face height", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=_+[]{}|;:'\",./<>?`~",
            'h', 3, 26},
           {"x offset", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=_+[]{}|;:'\",./<>?`~",
            'x', 0, 9},
           {"capital y offset", kCapitals, 'y', 18, 18},
           {"short small letters y offset", "acegmnopqrsuvwxyz", 'y', 14, 14},
           {"tall small letters y offset", "bdfhijkl", 'y', 20, 20},
           {"t y offset", "t", 'y', 18, 18},
           {"digit y offset", kDigits, 'y', 20, 20},
           {"mark y offset", kMarks, 'y', -7, 22},
           {"lowest mark", "_", 'y', -7, -7},
           {"highest mark", "/", 'y', 22, 22},
           {"backing shift x", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=_+[]{}|;:'\",./<>?`~",
            'X', -3, -1},
           {"backing shift y", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=_+[]{}|;:'\",./<>?`~",
            'Y', -3, -2},
           {"backing width", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=_+[]{}|;:'\",./<>?`~",
            'W', 8, 24},
           {"backing height", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!@#$%^&*()-=_+[]{}|;:'\",./<>?`~",
            'H', 8, 32}},
          {0, 0},
          {{'Y', 'f'}, {'x', 'f'}, {'}', 'b'}}}},
    };
    auto found = rules.find(font);
    return found == rules.end() ? nullptr : &found->second;
}

// Names a character in messages: 65 gives "'A' (65)". The code is cut to one char, which suits the
// ASCII codes used in the rules.
std::string Name(int code)
{
    if (code == 32)
        return "the space";
    return std::string("'") + static_cast<char>(code) + "' (" + std::to_string(code) + ")";
}

// Reads the metric that a Range asks for by its letter; small letters are for the face, capitals
// for the backing.
int Field(const FontGlyphRow& g, char field)
{
    switch (field)
    {
        case 'w': return g.w;
        case 'h': return g.h;
        case 'x': return g.xOffset;
        case 'y': return g.yOffset;
        // Offsets count upwards here, so a negative edge lies below the line they are measured
        // from: the 'j' of font 291 has offset 17 and height 22, which gives -5.
        case 'b': return g.yOffset - g.h;
        // Compared with the pen step this shows overhang: the 'A' of font 291 has offset 0 and
        // width 17, so it reaches 17 where the pen steps 16.
        case 'r': return g.xOffset + g.w;
        case 'X': return g.shiftX;
        case 'Y': return g.shiftY;
        case 'W': return g.backingW;
        // Meant for 'H', but any letter not listed above ends here as well, so a new letter in a
        // Range needs a case of its own.
        default: return g.backingH;
    }
}
} // namespace

// Holds a table against its font's rules and stops at the first one broken, with the reason in
// error. The order of the checks counts: the keys are proved complete first, since the later
// checks look characters up without testing for them. Text is added to notes, not put in its
// place, and here that happens for a wrapped table alone.
bool CheckFontTable(const FontTable& table, std::string& error, std::string& notes)
{
    const std::string font = "font " + std::to_string(table.number);
    // Answers false so that a check can set the message and leave in one statement.
    auto fail = [&](const std::string& what) {
        error = table.source + ": " + font + ": " + what;
        return false;
    };
    // Outlined fonts have a check of their own, which takes over fully; none of the rules below
    // are applied to them.
    if (IsOutlinedFont(table.number))
        return CheckOutlinedFontTable(table, error, notes);
    const FontRules* rules = RulesOf(table.number);
    if (rules == nullptr)
        return fail("no rules are known for this font");
    // Order, and every key once.
    const std::vector<int>& order = FontCharacterOrder();
    // Points into table.glyphs, which stays unchanged during the check. From here on the rows can
    // be found by character and not just by position.
    std::map<int, const FontGlyphRow*> byCode;
    for (const FontGlyphRow& g : table.glyphs)
        if (!byCode.emplace(g.code, &g).second)
            return fail(Name(g.code) + ": repeated key");
    // Missing characters are looked for before the sizes are compared, so that the message can
    // name the character.
    for (int code : order)
        if (!byCode.count(code))
            return fail(Name(code) + ": missing key");
    // No key is repeated and none of the order is missing, so a differing size means extra
    // characters. Passing this also makes the index in the next loop valid for both lists.
    if (table.glyphs.size() != order.size())
        return fail("holds characters outside the character order");
    // Both lists now hold the same characters, so what can still differ is their sequence. The
    // first row out of place is reported with the character expected there.
    for (size_t i = 0; i < order.size(); ++i)
        if (table.glyphs[i].code != order[i])
            return fail(Name(table.glyphs[i].code) + ": out of the character order (expected " + Name(order[i]) + ")");
    if (table.advance != rules->advance)
        return fail("advance " + std::to_string(table.advance) + ", the font steps " + std::to_string(rules->advance));
    // Images on the sheet.
    for (const FontGlyphRow& g : table.glyphs)
    {
        // The space has no image, so its place on the sheet means nothing.
        if (g.code == 32)
            continue;
        // Right and bottom edges are exclusive: an image at x 1014 that is 4 wide ends at 1018 and
        // just fits a sheet 1018 wide.
        auto outside = [&](int x, int y, int w, int h) {
            return x < 0 || y < 0 || x + w > table.sheetWidth || y + h > table.sheetHeight;
        };
        // Measured with the image's size, not the quad's, as the two can differ. This is the size
        // of sheet the table states; the font's own area is checked further down.
        if (outside(g.faceX, g.faceY, g.imageW, g.imageH) ||
            (g.hasBacking && outside(g.backingX, g.backingY, g.backingW, g.backingH)))
            return fail(Name(g.code) + ": an image lies outside the sheet");
        const bool wrapped = table.number == 294;
        // Font 294 must have a backing for each character but the space, and the other fonts must
        // have none.
        if (g.hasBacking != wrapped)
            return fail(Name(g.code) + (wrapped ? ": has no backing image" : ": has a backing image"));
    }
    // The rows the game fixes, with their sheet positions.
    for (const Fixed& f : rules->fixed)
    {
        // Characters in the rules must belong to the character order. For any other, operator[]
        // would add a null pointer, which is then followed.
        const FontGlyphRow& g = *byCode[f.code];
        // The quad's size and offsets are compared for the space too, its place on the sheet is
        // not.
        if (g.w != f.w || g.h != f.h || g.xOffset != f.xOffset || g.yOffset != f.yOffset ||
            (f.code != 32 && (g.faceX != f.x || g.faceY != f.y)))
            return fail(Name(f.code) + ": fixed row: expected size " + std::to_string(f.w) + " x " +
                        std::to_string(f.h) + ", offsets " + std::to_string(f.xOffset) + ", " +
                        std::to_string(f.yOffset) + " at (" + std::to_string(f.x) + ", " + std::to_string(f.y) +
                        "), the table gives " + std::to_string(g.w) + " x " + std::to_string(g.h) + ", " +
                        std::to_string(g.xOffset) + ", " + std::to_string(g.yOffset) + " at (" +
                        std::to_string(g.faceX) + ", " + std::to_string(g.faceY) + ")");
        // Applies to rows made with B. The space is left out here because its shift and backing
        // size are tested below.
        if (f.hasBacking && f.code != 32 &&
            (g.shiftX != f.shiftX || g.shiftY != f.shiftY || g.backingX != f.backingX || g.backingY != f.backingY ||
             g.backingW != f.backingW || g.backingH != f.backingH))
            return fail(Name(f.code) + ": fixed row: backing differs from the fixed shift, place and size");
    }
    // The area the font's images keep to.
    for (const FontGlyphRow& g : table.glyphs)
        if (g.code != 32 &&
            (g.faceX + g.imageW > rules->sheetW || g.faceY + g.imageH > rules->sheetH ||
             (g.hasBacking && (g.backingX + g.backingW > rules->sheetW || g.backingY + g.backingH > rules->sheetH))))
            return fail(Name(g.code) + ": an image reaches past the font's sheet area " + std::to_string(rules->sheetW) +
                        " by " + std::to_string(rules->sheetH));
    // The space carries nothing but its pen step.
    const FontGlyphRow& space = *byCode[32];
    // Sheet positions are not among the numbers tested, since an image without size takes up no
    // place. The advance belongs to the table and not to this row.
    if (space.w || space.h || space.xOffset || space.yOffset || space.imageW || space.imageH || space.shiftX ||
        space.shiftY || space.backingW || space.backingH)
        return fail("the space: every number but the advance must be 0");
    // Quads as large as their images, with the font's one exception each.
    for (const FontGlyphRow& g : table.glyphs)
    {
        // In font 292 the quad of '#' is one pixel higher than its image, 29 over 28, while the
        // widths agree.
        const bool hashQuad = table.number == 292 && g.code == '#';
        // In font 294 the quad of the double quote is one pixel wider than its image, 12 over 11,
        // while the heights agree.
        const bool quoteQuad = table.number == 294 && g.code == '"';
        // An exception is as strict as the rule: a '#' whose image is as high as its quad is
        // refused as well.
        if (hashQuad && (g.h != 29 || g.imageH != 28 || g.imageW != g.w))
            return fail(Name(g.code) + ": the quad is 29 high over a 28-pixel image");
        if (quoteQuad && (g.w != 12 || g.imageW != 11 || g.imageH != g.h))
            return fail(Name(g.code) + ": the quad is 12 wide over an 11-pixel image");
        // The space passes too, as its quad and image were both found to be 0 by 0 above.
        if (!hashQuad && !quoteQuad && (g.imageW != g.w || g.imageH != g.h))
            return fail(Name(g.code) + ": the image must be as large as the quad");
    }
    // Group metrics and bounds.
    for (const Range& r : rules->ranges)
        for (const char* c = r.chars; *c; ++c)
        {
            // The cast gives the same non-negative number that the rows use as their code, whether
            // or not char is signed.
            const int value = Field(*byCode[static_cast<unsigned char>(*c)], r.field);
            // Both ends are allowed, so a range whose lo equals its hi demands that exact value,
            // as 16 to 16 does for the capital height of font 291.
            if (value < r.lo || value > r.hi)
                return fail(Name(static_cast<unsigned char>(*c)) + ": " + r.name + " " + std::to_string(value) +
                            " outside " + std::to_string(r.lo) + " to " + std::to_string(r.hi));
        }
    // Placement: row ends, or where the wrapped rows break.
    if (!table.wrapped)
    {
        // The right edge of the furthest image in each row; it stays 0 for a row without images,
        // which then fails the comparison below.
        int ends[2] = {0, 0};
        for (const FontGlyphRow& g : table.glyphs)
            if (g.code != 32)
                ends[g.faceY == table.rowTops[0] ? 0 : 1] =
                    std::max(ends[g.faceY == table.rowTops[0] ? 0 : 1], g.faceX + g.imageW);
        // An exact match is needed, so a row that ends too early is refused just like one that
        // runs too far.
        for (int row = 0; row < 2; ++row)
            if (ends[row] != rules->rowEnds[row])
                return fail("row " + std::to_string(row + 1) + " ends at " + std::to_string(ends[row]) + ", not " +
                            std::to_string(rules->rowEnds[row]));
    }
    else
    {
        // Every image that opens a row at x 2, after the first.
        std::vector<std::pair<int, char>> breaks;
        // Breaks are gathered in table order, the face of a character before its backing, since
        // the comparison with rowBreaks depends on the sequence.
        for (const FontGlyphRow& g : table.glyphs)
        {
            if (g.code == 32)
                continue;
            // Rows start at x 2, and the first one lies at wrapTop, so an image at x 2 with
            // another top has opened a new row.
            if (g.faceX == 2 && g.faceY != table.wrapTop)
                breaks.emplace_back(g.code, 'f');
            // A row can break between the two images of one character. In font 294 the face of '}'
            // ends at 1006 + 7 = 1013; with the gap of 2 seen after 'A', its backing of 11 would
            // run from 1015 to 1026, past the width of 1020, so it opens the next row at (2, 188).
            if (g.hasBacking && g.backingX == 2 && g.backingY != table.wrapTop)
                breaks.emplace_back(g.code, 'b');
        }
        if (breaks != rules->rowBreaks)
        {
            std::string found;
            for (const auto& [code, which] : breaks)
                found += " " + std::string(which == 'f' ? "face of " : "backing of ") + Name(code);
            // The expected breaks are spelled out in words here, so this text has to change
            // together with the rowBreaks of font 294.
            return fail("the rows break before:" + found + "; the font breaks before the face of 'Y', the face of "
                        "'x' and the backing of '}'");
        }
        // Counts the font describes, reported against the table's.
        int wider = 0, taller = 0, usualShift = 0;
        for (const FontGlyphRow& g : table.glyphs)
            if (g.code != 32)
            {
                // Each comparison adds 0 or 1. The 'A' counts in all three: 23 - 19 is 4, 24 - 18
                // is 6 and its shift is (-2, -3). The '.' counts as taller alone: both its
                // differences are 6 and its shift is (-3, -3).
                wider += g.backingW - g.w == 4;
                taller += g.backingH - g.h == 6;
                usualShift += g.shiftX == -2 && g.shiftY == -3;
            }
        // The counts are reported and not enforced: a table whose numbers differ from the told
        // ones still passes, and the reader compares them.
        notes += font + ": backing 4 pixels wider for " + std::to_string(wider) + " characters (told: 69), 6 pixels "
                 "taller for " + std::to_string(taller) + " (told: 78), shift (-2, -3) for " +
                 std::to_string(usualShift) + " (told: 76)\n";
    }
    return true;
}

// Checks each table in turn and goes on after a bad one, so a single run reports the first problem
// of each. An empty list counts as success.
int RunFontCheckCommand(const std::vector<std::string>& tables)
{
    int failures = 0;
    for (const std::string& path : tables)
    {
        // Made anew for each path, so that neither rows nor notes of an earlier table carry over.
        FontTable table;
        std::string error, notes;
        // The rules are applied after a successful read; if reading fails, the message comes from
        // the reader.
        if (!ReadFontTableFile(path, table, error) || !CheckFontTable(table, error, notes))
        {
            std::fprintf(stderr, "zorva-data: %s\n", error.c_str());
            ++failures;
            continue;
        }
        // Tables that pass are reported on standard output and failures on the error stream. Notes
        // are printed for passing tables alone.
        std::printf("%s: font %d keeps its rules\n%s", table.source.c_str(), table.number, notes.c_str());
    }
    // The status is 1 however many tables failed. The count itself would not do, as many systems
    // keep just the low 8 bits of an exit status and 256 failures would look like none.
    return failures == 0 ? 0 : 1;
}
