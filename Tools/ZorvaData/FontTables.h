#pragma once
// Bitmap-font tables: one JSON file per font (Scripts/Generated/Fonts/),
// turned into the font's C# text class, its glyph sheet and its checks. The
// format is told in FontTables.cpp.
#include <string>
#include <vector>

class Texture2D;

struct FontGlyphRow
{
    int code = 0;
    int w = 0, h = 0, xOffset = 0, yOffset = 0;
    // The pen step: the row's own "advance", else the font's.
    int advance = 0;
    // The face image's size where it differs from the quad's.
    int imageW = 0, imageH = 0;
    bool hasBacking = false;
    int shiftX = 0, shiftY = 0, backingW = 0, backingH = 0;
    // Sheet positions, worked out by the font's placement rule.
    int faceX = 0, faceY = 0, backingX = 0, backingY = 0;
};

struct FontTable
{
    std::string source;
    int number = 0;
    int sheetWidth = 0, sheetHeight = 0;
    int advance = 0;
    bool materialConstructor = false;
    // Two fixed rows, or images wrapped at a right edge.
    bool wrapped = false;
    int rowTops[2] = {0, 0};
    int secondRowFrom = 0;
    int wrapRight = 0, wrapTop = 0, rowStep = 0;
    std::vector<FontGlyphRow> glyphs;
};

// The 94 character codes in the order every font fills its sets.
const std::vector<int>& FontCharacterOrder();

bool ReadFontTableFile(const std::string& path, FontTable& out, std::string& error);
bool ReadFontTableText(const std::string& text, const std::string& source, FontTable& out, std::string& error);

std::string WriteFontClass(const FontTable& table);

// Draws the glyph sheet: every face image the character in white fitted into
// its rectangle with its shape kept, every backing image the face grown by
// its margins (an outline around the glyph, not a filled rectangle).
bool FillGlyphSheet(const FontTable& table, Texture2D& texture, std::string& error);
// The font file the sheet is drawn from (DejaVu Sans Bold, of
// fonts-dejavu-core); a sheet is refused, naming it, when it cannot be read.
// Tests point it elsewhere.
std::string& GlyphSheetFontFile();

// The rules each font keeps; false with the first broken rule, naming the
// font and the character. notes receives the counts that are told but not enforced.
bool CheckFontTable(const FontTable& table, std::string& error, std::string& notes);
// The outlined fonts' share of the check (FontChecksOutlined.cpp).
bool IsOutlinedFont(int font);
bool CheckOutlinedFontTable(const FontTable& table, std::string& error, std::string& notes);

// zorva-data fonts <out-folder> <table.json>...
int RunFontCommand(const std::string& outFolder, const std::vector<std::string>& tables);
// zorva-data check-fonts <table.json>...
int RunFontCheckCommand(const std::vector<std::string>& tables);
