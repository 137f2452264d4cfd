// Font tables: the check refuses broken tables naming the font, the character
// and the rule; the written classes; the drawn glyph sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/FontTables.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace
{
json LoadTable(int font)
{
    std::string text;
    EXPECT_TRUE(ReadWholeFile(text, std::string(ZorvaSourceDir()) + "/Scripts/Generated/Fonts/Font" +
                                        std::to_string(font) + ".json"));
    return json::parse(text);
}

json& Row(json& table, char c)
{
    for (json& row : table["glyphs"])
        if (row["char"] == std::string(1, c))
            return row;
    ADD_FAILURE() << "no row for " << c;
    return table["glyphs"][0];
}

// Reading and checking a table: "" when both pass, else the error.
std::string CheckError(const json& table)
{
    FontTable read;
    std::string error, notes;
    if (ReadFontTableText(table.dump(), "fixture.json", read, error) && CheckFontTable(read, error, notes))
        return "";
    return error;
}
} // namespace

TEST(FontTables, CheckRefusesBrokenTablesNamingFontCharacterAndRule)
{
    struct Case
    {
        int font;
        std::function<void(json&)> change;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // One width changed: the images after it move off their fixed places.
        {291, [](json& t) { Row(t, 'C')["w"] = Row(t, 'C')["w"].get<int>() + 1; }, {"font 291", "'I'", "fixed row"}},
        {293, [](json& t) { Row(t, 'a')["w"] = Row(t, 'a')["w"].get<int>() - 1; }, {"font 293", "'g'", "fixed row"}},
        // A group rule broken where no position moves.
        {292, [](json& t) { Row(t, 'B')["h"] = 22; }, {"font 292", "'B'", "capital height"}},
        {294, [](json& t) { Row(t, 'B')["shift"] = {-4, -3}; }, {"font 294", "'B'", "backing shift x"}},
        {294, [](json& t) { Row(t, '"')["w"] = 11; }, {"font 294", "(34)", "12 wide over"}},
        {292, [](json& t) { Row(t, '#').erase("image"); }, {"font 292", "(35)", "29 high over"}},
        // Keys repeated or missing.
        {291, [](json& t) { t["glyphs"].push_back(Row(t, 'Z')); }, {"font 291", "'Z'", "repeated key"}},
        {293, [](json& t) { t["glyphs"].erase(t["glyphs"].begin() + 5); }, {"font 293", "'E'", "missing key"}},
        // Images outside the sheet, and rows that break elsewhere.
        {291, [](json& t) { t["sheet"]["height"] = 70; }, {"font 291", "outside the sheet"}},
        {294, [](json& t) { t["placement"]["wrap"] = 1000; }, {"font 294"}},
        {291, [](json& t) { t["sheet"]["width"] = 4294967296ll; }, {"\"width\" must lie between"}},
        // The number names the written class: BitmapFontText-3 is no C#.
        {291, [](json& t) { t["font"] = -3; }, {"\"font\" must not be negative, not -3"}},
        // Texts of another JSON kind, refused by their member's name.
        {291, [](json& t) { t["constructors"] = 1; }, {"fixture.json: \"constructors\" must be a text, not 1"}},
        {292, [](json& t) { t["placement"]["secondRowFrom"] = json::array(); },
         {"fixture.json: \"secondRowFrom\" must be a text, not []"}},
        {293, [](json& t) { Row(t, 'B')["char"] = nullptr; }, {"fixture.json: glyph row 2: \"char\" must be a text, not null"}},
    };
    for (const Case& c : cases)
    {
        json table = LoadTable(c.font);
        ASSERT_EQ(CheckError(table), "") << "the unchanged table of font " << c.font;
        c.change(table);
        const std::string error = CheckError(table);
        ASSERT_FALSE(error.empty()) << "font " << c.font << ": " << c.expected.back();
        for (const std::string& part : c.expected)
            EXPECT_NE(error.find(part), std::string::npos) << error << " should name " << part;
    }
}

TEST(FontTables, PlacementAndWrittenClass)
{
    FontTable table;
    std::string error;
    ASSERT_TRUE(ReadFontTableText(LoadTable(294).dump(), "Font294.json", table, error)) << error;
    // The rule's own row breaks: Y's face and '}''s backing open rows at x 2.
    const auto glyph = [&](int code) -> const FontGlyphRow& {
        for (const FontGlyphRow& g : table.glyphs)
            if (g.code == code)
                return g;
        return table.glyphs[0];
    };
    EXPECT_EQ(glyph('Y').faceX, 2);
    EXPECT_EQ(glyph('Y').faceY, 64);
    EXPECT_EQ(glyph('}').backingX, 2);
    EXPECT_EQ(glyph('}').backingY, 188);
    EXPECT_EQ(glyph('A').backingX, glyph('A').faceX + glyph('A').w + 2);

    const std::string code = WriteFontClass(table);
    EXPECT_NE(code.find("public class BitmapFontText294 : BitmapText"), std::string::npos);
    EXPECT_NE(code.find("BitmapFontText294(string name, Material material, Texture texture"), std::string::npos);
    // A, face set then backing set; the quotation mark's face is 11 pixels of its 12.
    EXPECT_NE(code.find("face.Glyphs[65] = new Glyph(19, 18, 0, 18, 19, (float)(2.0 / W), (float)(2.0 / H), "
                        "(float)(19.0 / W), (float)(18.0 / H), 0f, 0f, 0f, 0f, 0f, 0f);"),
              std::string::npos);
    EXPECT_NE(code.find("backing.Glyphs[65] = new Glyph(19, 18, 0, 18, 19, (float)(2.0 / W), (float)(2.0 / H), "
                        "(float)(19.0 / W), (float)(18.0 / H), -2f, -3f, (float)(23.0 / W), (float)(2.0 / H), "
                        "(float)(23.0 / W), (float)(24.0 / H));"),
              std::string::npos);
    EXPECT_NE(code.find("face.Glyphs[34] = new Glyph(12, "), std::string::npos);
    EXPECT_NE(code.find("(float)(11.0 / W)"), std::string::npos);
    // The backing set is made only after the face set is listed.
    const std::size_t backingAt = code.find("GlyphSet backing = new GlyphSet(");
    ASSERT_NE(backingAt, std::string::npos);
    EXPECT_LT(code.find("GlyphSets.Add(face);"), backingAt);

    FontTable plain;
    ASSERT_TRUE(ReadFontTableText(LoadTable(291).dump(), "Font291.json", plain, error)) << error;
    const std::string plainCode = WriteFontClass(plain);
    EXPECT_EQ(plainCode.find("Material material"), std::string::npos) << "291 has the texture constructor only";
    EXPECT_EQ(plainCode.find("backing"), std::string::npos) << "291 has no backing set";
}

// The class and its file are named after the font's number: a second table
// of one number would write over the first one's class.
TEST(FontTables, RepeatedFontNumbersAcrossTablesWriteNothing)
{
    const TempFolder temporary; // removed however the test ends
    const std::string& folder = temporary.Path();
    ASSERT_FALSE(folder.empty());
    const std::string first = LoadTable(291).dump();
    json other = LoadTable(292);
    other["font"] = 291;
    const std::string second = other.dump();
    ASSERT_TRUE(WriteBytesToFile(first.data(), int(first.size()), folder + "/Font291.json"));
    ASSERT_TRUE(WriteBytesToFile(second.data(), int(second.size()), folder + "/Font292.json"));
    EXPECT_EQ(RunFontCommand(folder + "/out", {folder + "/Font291.json", folder + "/Font292.json"}), 1);
    EXPECT_FALSE(FileExists(folder + "/out/Font291.cs"));
    const std::string fixed = LoadTable(292).dump();
    ASSERT_TRUE(WriteBytesToFile(fixed.data(), int(fixed.size()), folder + "/Font292.json"));
    EXPECT_EQ(RunFontCommand(folder + "/out", {folder + "/Font291.json", folder + "/Font292.json"}), 0);
    EXPECT_TRUE(FileExists(folder + "/out/Font291.cs"));
    EXPECT_TRUE(FileExists(folder + "/out/Font292.cs"));
}

class GlyphSheetTest : public TextureTest
{
};

TEST_F(GlyphSheetTest, DrawsFacesAndGrownBackings)
{
    FontTable table;
    std::string error;
    ASSERT_TRUE(ReadFontTableText(LoadTable(294).dump(), "Font294.json", table, error)) << error;
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(FillGlyphSheet(table, *texture, error)) << error;
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
    ASSERT_EQ(image.GetWidth(), 1024);
    ASSERT_EQ(image.GetHeight(), 256);
    const auto alpha = [&](int x, int y) { return image.GetRowPtr(255 - y)[x * 4]; };
    // The face is white, for the text's colour to tint; the backing is drawn
    // untinted, so its own ink must stand out from a white or pale face: dark.
    const auto coverage = [&](int left, int top, int w, int h, bool white) {
        long sum = 0;
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
            {
                sum += alpha(x, y);
                const UInt8* p = image.GetRowPtr(255 - y) + x * 4;
                if (p[0] == 0)
                    continue;
                if (white)
                {
                    EXPECT_TRUE(p[1] == 255 && p[2] == 255 && p[3] == 255) << "white at " << x << ", " << y;
                }
                else
                {
                    EXPECT_LT(299 * p[1] + 587 * p[2] + 114 * p[3], 64000) << "dark at " << x << ", " << y;
                }
            }
        return sum;
    };
    for (const FontGlyphRow& g : table.glyphs)
    {
        if (g.code == 32)
            continue;
        const long face = coverage(g.faceX, g.faceY, g.imageW, g.imageH, true);
        const long backing = coverage(g.backingX, g.backingY, g.backingW, g.backingH, false);
        EXPECT_GT(face, 0) << "the face of " << char(g.code);
        EXPECT_GT(backing, face) << "the backing of " << char(g.code) << " is the face grown";
    }
    // Between and around the images the sheet is clear.
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(1023, 255), 0);
    EXPECT_EQ(alpha(1, 30), 0);
    // The same table with its sheet too small is refused, naming the character.
    table.sheetHeight = 128;
    EXPECT_FALSE(FillGlyphSheet(table, *texture, error));
    EXPECT_NE(error.find("outside the sheet"), std::string::npos) << error;
}

TEST(FontTables, OutlinedFontsCheckRefusesMovedImagesAndBrokenRules)
{
    struct Case
    {
        int font;
        std::function<void(json&)> change;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // One image moved: every image after it shifts off its fixed place.
        {297, [](json& t) { Row(t, 'B')["w"] = Row(t, 'B')["w"].get<int>() + 1; }, {"font 297", "'N'", "fixed row"}},
        {295, [](json& t) { Row(t, '7')["backing"][0] = 34; }, {"font 295", "'7'", "fixed row"}},
        // A wider outline keeps the next fixed row only where the row end moves.
        {296, [](json& t) { Row(t, 'v')["backing"][0] = Row(t, 'v')["backing"][0].get<int>() + 1; },
         {"font 296", "row 3 ends"}},
        // Quads against their images, and outline margins.
        {296,
         [](json& t) {
             Row(t, 'E')["image"] = {Row(t, 'E')["w"], Row(t, 'E')["h"]};
             Row(t, 'E')["w"] = Row(t, 'E')["w"].get<int>() + 1;
         },
         {"font 296", "'E'", "width"}},
        {297, [](json& t) { Row(t, 'V')["w"] = Row(t, 'V')["w"].get<int>() - 1; }, {"font 297", "'V'", "width"}},
        {297, [](json& t) { Row(t, 'b')["image"] = {Row(t, 'b')["w"], Row(t, 'b')["h"].get<int>() - 1}; },
         {"font 297", "'b'", "height"}},
        {297, [](json& t) { Row(t, 'B')["shift"] = {-1, -5}; }, {"font 297", "'B'", "outline margins"}},
        {296, [](json& t) { Row(t, 'B')["shift"] = {-6, -4}; }, {"font 296", "'B'", "outline margins"}},
        // Keys and the packing's parameters.
        {295, [](json& t) { t["glyphs"].erase(t["glyphs"].begin() + 12); }, {"font 295", "':'", "missing key"}},
        {296, [](json& t) { t["glyphs"].push_back(Row(t, 'z')); }, {"font 296", "'z'", "repeated key"}},
        {297, [](json& t) { t["placement"]["rowStep"] = 82; }, {"font 297", "pitch of 83"}},
        {295, [](json& t) { Row(t, '5')["advance"] = 31; }, {"font 295", "'5'", "advance"}},
        {297, [](json& t) { Row(t, 'C').erase("backing"); Row(t, 'C').erase("shift"); }, {"font 297", "'C'"}},
        // Numbers whose sums in the checks would leave an int (these fonts
        // count x offsets rather than fix them), or that an int cannot hold.
        {296, [](json& t) { Row(t, 'B')["x"] = -2147483648ll; }, {"font 296", "'B'", "\"x\" must lie between", "-2147483648"}},
        {297, [](json& t) { Row(t, 'C')["x"] = 2147483647; }, {"font 297", "'C'", "\"x\" must lie between"}},
        {296, [](json& t) { Row(t, 'B')["shift"][0] = -2147483648ll; }, {"font 296", "'B'", "\"shift\" must lie"}},
        {295, [](json& t) { Row(t, '5')["advance"] = 4294967328ull; }, {"font 295", "'5'", "4294967328"}},
        {297, [](json& t) { Row(t, 'B')["y"] = 18446744073709551615ull; }, {"font 297", "'B'", "\"y\" must lie"}},
    };
    for (const Case& c : cases)
    {
        json table = LoadTable(c.font);
        ASSERT_EQ(CheckError(table), "") << "the unchanged table of font " << c.font;
        c.change(table);
        const std::string error = CheckError(table);
        ASSERT_FALSE(error.empty()) << "font " << c.font << ": " << c.expected.back();
        for (const std::string& part : c.expected)
            EXPECT_NE(error.find(part), std::string::npos) << error << " should name " << part;
    }
    // A pen step must come from the font or from the row.
    json table = LoadTable(297);
    Row(table, 'B').erase("advance");
    EXPECT_NE(CheckError(table).find("\"advance\""), std::string::npos) << CheckError(table);
}

TEST(FontTables, OutlinedPlacementAndWrittenClass)
{
    FontTable table;
    std::string error;
    ASSERT_TRUE(ReadFontTableText(LoadTable(297).dump(), "Font297.json", table, error)) << error;
    const auto glyph = [&](int code) -> const FontGlyphRow& {
        for (const FontGlyphRow& g : table.glyphs)
            if (g.code == code)
                return g;
        return table.glyphs[0];
    };
    // Fill then outline per key; N's outline wraps to the second row.
    EXPECT_EQ(glyph('N').faceX, 967);
    EXPECT_EQ(glyph('N').backingX, 2);
    EXPECT_EQ(glyph('N').backingY, 85);
    EXPECT_EQ(glyph('O').faceX, 45);
    EXPECT_EQ(glyph('~').backingX + glyph('~').backingW, 126);

    const std::string code = WriteFontClass(table);
    EXPECT_NE(code.find("public class BitmapFontText297 : BitmapText"), std::string::npos);
    EXPECT_EQ(code.find("Material material"), std::string::npos) << "one constructor, the texture one";
    // Each row's own pen step; the plain set's outline numbers are 0.
    EXPECT_NE(code.find("face.Glyphs[32] = new Glyph(0, 0, 0, 0, 19, "), std::string::npos);
    EXPECT_NE(code.find("face.Glyphs[65] = new Glyph(36, 27, -1, 27, 34, (float)(2.0 / W), (float)(2.0 / H), "
                        "(float)(35.0 / W), (float)(27.0 / H), 0f, 0f, 0f, 0f, 0f, 0f);"),
              std::string::npos);
    EXPECT_NE(code.find("backing.Glyphs[65] = new Glyph(36, 27, -1, 27, 34, (float)(2.0 / W), (float)(2.0 / H), "
                        "(float)(35.0 / W), (float)(27.0 / H), -4f, -5f, (float)(39.0 / W), (float)(2.0 / H), "
                        "(float)(42.0 / W), (float)(37.0 / H));"),
              std::string::npos);
    // The backing set is made only after the face set is listed.
    const std::size_t backingAt = code.find("GlyphSet backing = new GlyphSet(");
    ASSERT_NE(backingAt, std::string::npos);
    EXPECT_LT(code.find("GlyphSets.Add(face);"), backingAt);
}

TEST_F(GlyphSheetTest, DrawsFillsAndOutlinesOfTheDigitsFont)
{
    FontTable table;
    std::string error;
    ASSERT_TRUE(ReadFontTableText(LoadTable(295).dump(), "Font295.json", table, error)) << error;
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(FillGlyphSheet(table, *texture, error)) << error;
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
    ASSERT_EQ(image.GetWidth(), 1024);
    ASSERT_EQ(image.GetHeight(), 64);
    const auto coverage = [&](int left, int top, int w, int h) {
        long sum = 0;
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
                sum += image.GetRowPtr(63 - y)[x * 4];
        return sum;
    };
    for (const FontGlyphRow& g : table.glyphs)
    {
        const long fill = coverage(g.faceX, g.faceY, g.imageW, g.imageH);
        EXPECT_GT(fill, 0) << "the fill of " << char(g.code);
        EXPECT_GT(coverage(g.backingX, g.backingY, g.backingW, g.backingH), fill)
            << "the outline of " << char(g.code) << " is the fill grown";
    }
    // Nothing past the images' extent.
    EXPECT_EQ(coverage(0, 55, 1024, 9), 0);
    EXPECT_EQ(coverage(761, 0, 263, 64), 0);
}

// Every font's narrow glyphs readable in their cells, composed as the game
// draws them: the outline layer under the face, the face over it. The cell is
// the outline image where the font has one, else the face image. Each of l, i,
// 1 and . holds the face's fill along the middle column of its face image,
// the outline's colour beside the fill where there is an outline layer, and
// clear pixels (the outline does not fill the cell); the face images of l, i
// and 1 hold more than fill (their shape, not a block).
TEST_F(GlyphSheetTest, NarrowGlyphsAreReadableInEveryFont)
{
    std::vector<std::string> tables;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(ZorvaSourceDir()) + "/Scripts/Generated/Fonts"))
        if (entry.path().extension() == ".json")
            tables.push_back(entry.path().string());
    std::sort(tables.begin(), tables.end());
    ASSERT_GE(tables.size(), 7u);
    for (const std::string& path : tables)
    {
        FontTable table;
        std::string error;
        ASSERT_TRUE(ReadFontTableFile(path, table, error)) << error;
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(FillGlyphSheet(table, *texture, error)) << error;
        ImageReference image;
        ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
        // Coverage at (x, y) from the sheet's top left, 0 outside the image.
        const auto alpha = [&](int left, int top, int w, int h, int x, int y) {
            if (x < 0 || y < 0 || x >= w || y >= h)
                return 0;
            return static_cast<int>(image.GetRowPtr(table.sheetHeight - 1 - (top + y))[(left + x) * 4]);
        };
        for (const FontGlyphRow& g : table.glyphs)
        {
            if (std::string("li1.").find(static_cast<char>(g.code)) == std::string::npos)
                continue;
            const std::string what = "font " + std::to_string(table.number) + " '" + char(g.code) + "'";
            const auto face = [&](int x, int y) { return alpha(g.faceX, g.faceY, g.imageW, g.imageH, x, y) >= 128; };
            int middleFill = 0;
            for (int y = 0; y < g.imageH; ++y)
                middleFill += face(g.imageW / 2, y);
            EXPECT_GE(2 * middleFill, g.imageH) << what << ": fill along the middle column";
            if (g.code != '.')
            {
                int notFill = 0;
                for (int y = 0; y < g.imageH; ++y)
                    for (int x = 0; x < g.imageW; ++x)
                        notFill += !face(x, y);
                EXPECT_GT(notFill, 0) << what << ": its face image is a solid block";
            }
            // The cell: in the outline image's frame, the face lies at minus the shift.
            const int cellW = g.hasBacking ? g.backingW : g.imageW, cellH = g.hasBacking ? g.backingH : g.imageH;
            const int faceLeft = g.hasBacking ? -g.shiftX : 0, faceTop = g.hasBacking ? -g.shiftY : 0;
            int fill = 0, outline = 0, clear = 0;
            for (int y = 0; y < cellH; ++y)
                for (int x = 0; x < cellW; ++x)
                {
                    if (face(x - faceLeft, y - faceTop))
                        ++fill;
                    else if (g.hasBacking && alpha(g.backingX, g.backingY, g.backingW, g.backingH, x, y) >= 128)
                        ++outline;
                    else
                        ++clear;
                }
            EXPECT_GT(fill, 0) << what;
            if (g.hasBacking)
            {
                EXPECT_GT(outline, 0) << what << ": no outline colour";
            }
            EXPECT_GT(clear, 0) << what << ": the cell is filled";
        }
    }
}
