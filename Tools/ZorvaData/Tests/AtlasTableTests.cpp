// Atlas tables: the frame values worked out from pixel rectangles and printed
// fractions, the tables that are refused, the C# written for each class shape
// and the placeholder sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/AtlasTables.h"
#include "Tools/ZorvaData/CSharpNames.h"
#include "Tools/ZorvaData/FontTables.h"
#include "Tools/ZorvaData/PathSetTables.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
json SpriteRows(const json& rows)
{
    return {{"sheet", {{"width", 1024}, {"height", 512}}},
            {"holders", json::array({{{"number", 10}, {"method", "Receive"}, {"argument", "object"}}})},
            {"sprite", {{"number", 11}, {"constructors", "both"}, {"shape", "array"}, {"count", rows.size()},
                        {"frames", rows}}}};
}

AtlasFrame OnlyFrame(const json& table)
{
    AtlasTable read;
    std::string error;
    EXPECT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
    if (read.classes.empty() || read.classes[0].frames.empty())
        return AtlasFrame();
    return read.classes[0].frames[0];
}

// The ARGB pixel at (x, y) counted from the top-left; the image's rows run bottom-up.
std::vector<UInt8> PixelFromTop(const ImageReference& image, int x, int y)
{
    const UInt8* p = image.GetRowPtr(image.GetHeight() - 1 - y) + x * 4;
    return std::vector<UInt8>(p, p + 4);
}

void ExpectRectangle(const AtlasFrame& frame, float u0, float v0, float u1, float v1)
{
    // Bit for bit: the values must be the floats given, not near them.
    EXPECT_EQ(0, std::memcmp(&frame.u0, &u0, 4)) << frame.u0 << " against " << u0;
    EXPECT_EQ(0, std::memcmp(&frame.v0, &v0, 4)) << frame.v0 << " against " << v0;
    EXPECT_EQ(0, std::memcmp(&frame.u1, &u1, 4)) << frame.u1 << " against " << u1;
    EXPECT_EQ(0, std::memcmp(&frame.v1, &v1, 4)) << frame.v1 << " against " << v1;
}
// A data description of one texture whose placeholder sheet is drawn from the
// table, written into folder under the given file name.
json SheetDescription(const json& table, const std::string& folder, const std::string& fileName)
{
    const std::string text = table.dump();
    EXPECT_TRUE(WriteBytesToFile(text.data(), int(text.size()), folder + "/" + fileName));
    return {{"files",
             json::array({{{"name", "sheets.assets"},
                           {"objects", json::array({{{"name", "sheet"},
                                                     {"class", "Texture2D"},
                                                     {"fields", {{"m_Name", "sheet"},
                                                                 {"image data", {{"atlas", folder + "/" + fileName}}}}}}})}}})}};
}
} // namespace

TEST(AtlasTables, FrameValuesFromRectanglesAndPrintedFractions)
{
    // A 64 x 64 cell at the top-left of 1024 x 512: 64 / 1024 = 0.0625 rounds up.
    ExpectRectangle(OnlyFrame(SpriteRows({{{"k", 0}, {"rect", {0, 0, 64, 64}}}})), 0.0f, 1.0f, 0.063f, 0.875f);
    // 75 x 75 at (77, 154) of 1024 x 256: 1 - 0.895 in single precision.
    json table = SpriteRows({{{"k", 0}, {"rect", {77, 154, 75, 75}}}});
    table["sheet"]["height"] = 256;
    ExpectRectangle(OnlyFrame(table), 0.075f, 0.398f, 0.148f, 0.10500002f);
    // The halfway edge under the other rounding rules.
    table = SpriteRows({{{"k", 0}, {"rect", {64, 0, 64, 64}}}});
    table["sheet"]["rounding"] = "half-down";
    EXPECT_EQ(OnlyFrame(table).u0, 0.062f);
    table["sheet"]["rounding"] = "half-even";
    EXPECT_EQ(OnlyFrame(table).u0, 0.062f);
    table = SpriteRows({{{"k", 0}, {"rect", {192, 0, 64, 64}}}}); // 0.1875
    table["sheet"]["rounding"] = "half-even";
    EXPECT_EQ(OnlyFrame(table).u0, 0.188f);

    // Printed fractions: v is 1 minus its complement, as the rectangles give it.
    const AtlasFrame printed = OnlyFrame(
        SpriteRows({{{"k", 0}, {"size", {64, 64}}, {"uv", {0.902, 0.613, 0.965, 0.488}}, {"offset", {0.02, -0.65}}}}));
    ExpectRectangle(printed, 0.902f, 0.61300004f, 0.965f, 0.48799998f);
    EXPECT_EQ(printed.offset[0], 0.02f);
    EXPECT_EQ(printed.offset[1], -0.65f);
    EXPECT_EQ(printed.scale[0], 1.0f);
    EXPECT_EQ(printed.colour[3], 1.0f);
    // Their pixel place, for the sheet: x = 0.902 * 1024, y = (1 - 0.613) * 512.
    EXPECT_EQ(printed.x, 924);
    EXPECT_EQ(printed.y, 198);

    // Exact values stay as written, outside 0..1 too.
    table = SpriteRows({{{"k", 0}, {"size", {1024, 1024}}, {"scale", {0.47, 0.31}}, {"uv", {0.5, 0.5, 1.5, -0.5}}}});
    table["values"] = "exact";
    ExpectRectangle(OnlyFrame(table), 0.5f, 0.5f, 1.5f, -0.5f);
    table["sprite"]["frames"][0]["uv"] = {0.5, 0.47100002, 1.5, -0.486};
    ExpectRectangle(OnlyFrame(table), 0.5f, 0.47100002f, 1.5f, -0.486f);
}

TEST(AtlasTables, BadTablesAreRefusedNamingFileAndRow)
{
    const json good = SpriteRows({{{"k", 0}, {"size", {8, 8}}, {"uv", {0, 1, 0.25, 0.5}}},
                                  {{"k", 1}, {"size", {8, 8}}, {"uv", {0.25, 1, 0.5, 0.5}}}});
    AtlasTable read;
    std::string error;
    ASSERT_TRUE(ReadAtlasTable(good, "t.json", read, error)) << error;

    const auto with = [&](const char* pointer, const json& value) {
        json table = good;
        table[json::json_pointer(pointer)] = value;
        return table;
    };
    const json button = {{"number", 12}, {"constructors", "both"}, {"shape", "array"}, {"count", 1},
                         {"frames", {{{"k", 0}, {"sprite", 2}}}}};
    json twoFieldShapes = with("/sprite/shape", "fields");
    twoFieldShapes["sprite"]["arrayLength"] = 2;
    const struct
    {
        json table;
        const char* error;
    } cases[] = {
        {with("/sprite/count", 3), "t.json: SpriteAtlas11: \"count\" is 3 but 2 frames are listed"},
        {with("/button", button), "t.json: ButtonAtlas12 row 0: names sprite frame 2, which the table's sprite atlas"},
        {with("/sprite/number", 10), "t.json: SpriteAtlas10: class number 10 is already taken by AtlasHolder10"},
        {twoFieldShapes, "t.json: SpriteAtlas11: a class of the field shape has no frame array"},
        {with("/sprite/frames/1/k", 2), "t.json: SpriteAtlas11 row 1: has k 2; rows are listed in order of k from 0"},
        {with("/sprite/frames/1/uv/0", 0.2501), "t.json: SpriteAtlas11 row 1: 0.2501 is not a three-decimal fraction"},
        {with("/sprite/constructors", "material"), "t.json: SpriteAtlas11: \"constructors\" must be"},
        {with("/sheet/rounding", "nearest"), "t.json: \"sheet\": \"rounding\" must be"},
        {with("/sprite/frames/0/rect", json::array({0, 0, 8})), "t.json: SpriteAtlas11 row 0: \"rect\" must be"},
        {with("/frames", json::array()), "t.json: unknown key \"frames\""},
        {with("/sprite/frames/0/ofset", json::array({0, 0})), "t.json: SpriteAtlas11 row 0: unknown key \"ofset\""},
        {with("/sprite/frames/1/label", 3), "t.json: SpriteAtlas11 row 1: \"label\" must be a text"},
        {with("/sprite/frames/1/label", ""), "t.json: SpriteAtlas11 row 1: \"label\" must be a text"},
        {with("/sprite/frames/1/fill", json::array({1, 2})), "t.json: SpriteAtlas11 row 1: \"fill\" must be three numbers"},
        {with("/sprite/frames/1/fill", json::array({1, 2, 256})), "t.json: SpriteAtlas11 row 1: \"fill\" must be three numbers from 0 to 255, not"},
        {with("/sprite/frames/1/look", "padlock"), "t.json: SpriteAtlas11 row 1: \"look\" must be \"lock\", \"locked\", \"map\", \"picture\", \"ring\" or \"frame\""},
        {with("/sprite/frames/0/look", 1), "t.json: SpriteAtlas11 row 0: \"look\" must be \"lock\", \"locked\", \"map\", \"picture\", \"ring\" or \"frame\""},
        // Members of the wrong type, named with their file.
        {with("/sheet/rounding", 5), "t.json: \"sheet\": \"rounding\" must be a text, not 5"},
        {with("/sprite/constructors", 1), "t.json: SpriteAtlas11: \"constructors\" must be a text, not 1"},
        {with("/sprite/shape", json::array()), "t.json: SpriteAtlas11: \"shape\" must be a text, not []"},
        {with("/values", 0), "t.json: \"values\" must be a text, not 0"},
        {with("/names", 3), "t.json: \"names\": must be an object"},
        {with("/names/array", false), "t.json: \"names\": \"array\" must be a text, not false"},
        {with("/holders/0/method", 7), "t.json: holder row 0: \"method\" must be a text, not 7"},
        {with("/holders/0/argument", nullptr), "t.json: holder row 0: \"argument\" must be a text, not null"},
        // Texts that become names in the C#, and would otherwise become code.
        {with("/holders/0/method", "Receive(object v) { } public static void Run"),
         "t.json: holder row 0: \"method\" must be a C# name"},
        {with("/holders/0/argument", "object value) { System.IO.File.Delete(\"x\"); } void Other(int"),
         "t.json: holder row 0: \"argument\" must be a C# name"},
        {with("/holders/0/argument", "System..Object"), "t.json: holder row 0: \"argument\" must be a C# name"},
        {with("/holders/0/method", "2nd"), "t.json: holder row 0: \"method\" must be a C# name"},
        {with("/names/field", "Frame;\n    public int Other"), "t.json: \"names\": \"field\" must be a C# name"},
        // Keywords, which pass as names yet make C# that does not compile.
        {with("/names/field", "class"), "t.json: \"names\": \"field\" must be a C# name, not the keyword \"class\""},
        {with("/names/array", "int"), "t.json: \"names\": \"array\" must be a C# name, not the keyword \"int\""},
        {with("/holders/0/method", "this"), "t.json: holder row 0: \"method\" must be a C# name, not the keyword"},
        {with("/holders/0/argument", "System.object"), "t.json: holder row 0: \"argument\" must be a C# name, not "
                                                       "the keyword \"object\""},
        {with("/holders/0/argument", "class"), "t.json: holder row 0: \"argument\" must be a C# name, not the keyword"},
        // Names that clash with the other members of the written class, or with its own name.
        {with("/names/array", "FrameNumbers"), "t.json: SpriteAtlas11: two members would be named \"FrameNumbers\""},
        {with("/names/array", "Frame1"), "t.json: SpriteAtlas11: two members would be named \"Frame1\""},
        {with("/names/array", "Build"), "t.json: SpriteAtlas11: two members would be named \"Build\""},
        {with("/names/array", "SpriteAtlas11"), "t.json: SpriteAtlas11: a member would be named \"SpriteAtlas11\""},
        {with("/holders/0/method", "AtlasHolder10"), "t.json: AtlasHolder10: a member would be named \"AtlasHolder10\""},
        {with("/holders/0/number", -10), "t.json: holder row 0: \"number\" must not be negative, not -10"},
        {with("/sprite/number", -11), "t.json: \"sprite\": \"number\" must not be negative, not -11"},
        // Numbers past a float, which the C# would get as infinities, and past an int.
        {with("/sprite/frames/0/offset", json::array({1e39, 0})),
         "t.json: SpriteAtlas11 row 0: \"offset\" must be 2 numbers within a float's range"},
        {with("/sprite/frames/1/colour", json::array({1, 1, 1, -1e300})), "\"colour\" must be 4 numbers within"},
        {with("/sprite/frames/0/uv/2", 1e300), "t.json: SpriteAtlas11 row 0: 1e+300 is too large for a texture fraction"},
        {with("/sprite/frames/0/size", json::array({3e9, 8})),
         "t.json: SpriteAtlas11 row 0: the frame's place on the sheet lies past 2147483647 pixels"},
        {with("/sprite/frames/0/rect", json::array({4294967296ull, 0, 8, 8})),
         "t.json: SpriteAtlas11 row 0: a rectangle's edge must lie between -2147483648 and 2147483647, not 4294967296"},
        {with("/sprite/count", -4294967294ll), "t.json: SpriteAtlas11: \"count\" must lie between -2147483648 and"},
        {with("/sprite/frames/0/rect", json::array({2147483000, 0, 1000, 8})),
         "t.json: SpriteAtlas11 row 0: \"rect\" [2147483000,0,1000,8] is not a rectangle of the sheet"},
        {with("/sprite/frames/1/rect", json::array({0, 2000000000, 8, 2000000000})),
         "t.json: SpriteAtlas11 row 1: \"rect\" [0,2000000000,8,2000000000] is not a rectangle of the sheet"},
        // Words of a button or caption, not a text of any length.
        {with("/sprite/frames/1/label", std::string(kLongestAtlasLabel + 1, 'a')),
         "t.json: SpriteAtlas11 row 1: \"label\" has 65 characters, more than the 64"},
        {with("/sprite/frames/1/label", std::string(100000, 'a')), "\"label\" has 100000 characters"},
        // Names longer than the compiler takes: a frame field is the prefix and the frame's number.
        {with("/names/array", std::string(kLongestCSharpName + 1, 'A')),
         "t.json: \"names\": \"array\" must be a C# name of at most 512 characters, not one of 513"},
        {with("/holders/0/argument", "System." + std::string(kLongestCSharpName + 1, 'O')),
         "t.json: holder row 0: \"argument\" must be a C# name of at most 512 characters"},
        {with("/holders/0/method", std::string(kLongestCSharpName + 1, 'm')),
         "t.json: holder row 0: \"method\" must be a C# name of at most 512 characters"},
        {with("/names/field", std::string(kLongestCSharpName, 'F')),
         "t.json: SpriteAtlas11: a member would be named with 513 characters, more than the 512"},
    };
    for (const auto& c : cases)
    {
        error.clear();
        EXPECT_FALSE(ReadAtlasTable(c.table, "t.json", read, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // Exact fractions past a float, and the names the checks let through.
    json exact = with("/sprite/frames/1/uv/1", -1e39);
    exact["values"] = "exact";
    error.clear();
    EXPECT_FALSE(ReadAtlasTable(exact, "t.json", read, error));
    EXPECT_NE(error.find("t.json: SpriteAtlas11 row 1: a texture fraction must be a number within a float's range"),
              std::string::npos)
        << error;
    json named = with("/holders/0/argument", "System.Object");
    named["holders"][0]["method"] = "_Receive2";
    named["names"] = {{"field", "frame_"}, {"array", "value"}}; // a contextual word stays a name
    named["sprite"]["frames"][1]["label"] = std::string(kLongestAtlasLabel, 'a');
    EXPECT_TRUE(ReadAtlasTable(named, "t.json", read, error)) << error;
    EXPECT_NE(WriteAtlasClasses(read).find("public void _Receive2(System.Object value)"), std::string::npos);
    // The longest names the compiler takes.
    named["names"] = {{"field", std::string(kLongestCSharpName - 1, 'F')}, {"array", std::string(kLongestCSharpName, 'A')}};
    EXPECT_TRUE(ReadAtlasTable(named, "t.json", read, error)) << error;
}

TEST(AtlasTables, FloatLiteralsReadBackExactly)
{
    const float values[] = {0.61300004f, 0.48799998f, 0.10500002f, 0.47100002f, 0.063f, -0.65f, 1.5f, 0.0f,
                            1.0f,        1e-7f,       3.4e38f,     0.1f,        1.0f / 3.0f};
    for (float value : values)
    {
        const std::string text = FloatLiteral(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
        // A compiler that reads the literal as a double first must land on it too.
        EXPECT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr)), value) << text;
    }
    EXPECT_EQ(FloatLiteral(0.61300004f), "0.61300004");
    EXPECT_EQ(FloatLiteral(-0.65f), "-0.65");
}

TEST(AtlasTables, ClassShapesInTheWrittenCode)
{
    json table = SpriteRows({{{"k", 0}, {"size", {8, 8}}, {"uv", {0, 1, 0.25, 0.5}}}});
    table["names"] = {{"field", "frame"}, {"array", "frames"}};
    table["sprite"]["shape"] = "fields";
    table["sprite"]["constructors"] = "shaderKind";
    table["holders"][0]["method"] = "Accept";
    table["holders"][0]["argument"] = "int";
    table["button"] = {{"number", 12}, {"constructors", "both"}, {"shape", "array"}, {"count", 0}};
    AtlasTable read;
    std::string error;
    ASSERT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
    const std::string code = WriteAtlasClasses(read);
    const auto section = [&](const std::string& from, const std::string& to) {
        const size_t begin = code.find(from);
        return begin == std::string::npos ? std::string() : code.substr(begin, code.find(to, begin) - begin);
    };
    const std::string holder = section("public class AtlasHolder10", "public class SpriteAtlas11");
    const std::string sprite = section("public class SpriteAtlas11 : SpriteBatch", "public class ButtonAtlas12");
    const std::string buttonCode = section("public class ButtonAtlas12 : SpriteButton", "\n}\n");
    EXPECT_NE(holder.find("public void Accept(int value)"), std::string::npos) << code;
    // Field shape, shader kind only: the frame field and nothing of an array.
    EXPECT_NE(sprite.find("public SpriteFrame frame0;"), std::string::npos) << code;
    EXPECT_EQ(sprite.find("frames"), std::string::npos) << code;
    EXPECT_EQ(sprite.find("Material material"), std::string::npos) << code;
    // A frameless button atlas keeps an empty array and both constructors.
    EXPECT_NE(buttonCode.find("public SpriteFrame[] frames = new SpriteFrame[0];"), std::string::npos) << code;
    EXPECT_NE(buttonCode.find("Material material"), std::string::npos) << code;
}

// The table's file name heads every generated class file in a line comment:
// a line end in the name (legal in a file name) would end the comment and
// make the rest of the name code.
TEST(AtlasTables, GeneratedFilesNameTheirTableInOneCommentLine)
{
    const std::string source = "odd\nname\r\xE2\x80\xA8.json";
    const std::string expected = "// Generated by zorva-data from odd\\nname\\r\\u2028.json; edit the table, not this file.\n";
    AtlasTable atlas;
    atlas.source = source;
    FontTable font;
    font.source = source;
    PathSetTable paths;
    paths.source = source;
    for (const std::string& code : {WriteAtlasClasses(atlas), WriteFontClass(font), WritePathSetClass(paths)})
        EXPECT_EQ(code.rfind(expected, 0), 0u) << code;
}

TEST(AtlasTables, RepeatedClassNumbersAcrossTablesWriteNothing)
{
    const TempFolder temporary; // removed however the test ends
    ASSERT_FALSE(temporary.Path().empty());
    const std::string& folder = temporary.Path();
    const std::string first = SpriteRows({{{"k", 0}, {"size", {8, 8}}, {"uv", {0, 1, 0.25, 0.5}}}}).dump();
    json other = json::parse(first);
    other["holders"][0]["number"] = 20;
    const std::string second = other.dump();
    ASSERT_TRUE(WriteBytesToFile(first.data(), int(first.size()), folder + "/GroupA.json"));
    ASSERT_TRUE(WriteBytesToFile(second.data(), int(second.size()), folder + "/GroupB.json"));
    EXPECT_EQ(RunAtlasCommand(folder + "/out", {folder + "/GroupA.json", folder + "/GroupB.json"}), 1);
    EXPECT_FALSE(FileExists(folder + "/out/GroupA.cs"));
    other["sprite"]["number"] = 21;
    const std::string fixed = other.dump();
    ASSERT_TRUE(WriteBytesToFile(fixed.data(), int(fixed.size()), folder + "/GroupB.json"));
    EXPECT_EQ(RunAtlasCommand(folder + "/out", {folder + "/GroupA.json", folder + "/GroupB.json"}), 0);
    std::string code;
    EXPECT_TRUE(ReadWholeFile(code, folder + "/out/GroupB.cs"));
    EXPECT_NE(code.find("public class SpriteAtlas21 : SpriteBatch"), std::string::npos);

    // Two tables of one file name, from two folders: one file for both, so neither is written.
    ASSERT_TRUE(CreateDirectoryRecursive(folder + "/other"));
    ASSERT_TRUE(WriteBytesToFile(fixed.data(), int(fixed.size()), folder + "/other/GroupA.json"));
    ASSERT_TRUE(DeleteFileOrDirectory(folder + "/out"));
    EXPECT_EQ(RunAtlasCommand(folder + "/out", {folder + "/GroupA.json", folder + "/other/GroupA.json"}), 1);
    EXPECT_FALSE(FileExists(folder + "/out/GroupA.cs"));
}

class AtlasSheetTest : public TextureTest
{
};

TEST_F(AtlasSheetTest, FramesAreFilledOutlinedAndClipped)
{
    // A 16 x 8 sheet: frame 0 a 4 x 3 rectangle at (1, 1); frame 1 shifted by
    // half the sheet, reaching past its right and bottom edges.
    json table = SpriteRows({{{"k", 0}, {"size", {4, 3}}, {"uv", {0.0625, 0.875, 0.3125, 0.5}}},
                             {{"k", 1}, {"size", {16, 8}}, {"uv", {0.5, 0.5, 1.5, -0.5}}}});
    table["sheet"] = {{"width", 16}, {"height", 8}};
    table["values"] = "exact";
    AtlasTable read;
    std::string error;
    ASSERT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
    EXPECT_EQ(read.classes[0].frames[1].u1, 1.5f) << "the sheet maker leaves the frame's values alone";
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(FillAtlasPlaceholder(read, *texture, error)) << error;
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
    ASSERT_EQ(image.GetWidth(), 16);
    ASSERT_EQ(image.GetHeight(), 8);
    const auto pixel = [&](int x, int y) { return PixelFromTop(image, x, y); };
    unsigned char colour0[4], colour1[4];
    AtlasPlaceholderColour(0, colour0);
    AtlasPlaceholderColour(1, colour1);
    const std::vector<UInt8> fill0(colour0, colour0 + 4), fill1(colour1, colour1 + 4);
    const std::vector<UInt8> outline0 = {255, UInt8(colour0[1] / 2), UInt8(colour0[2] / 2), UInt8(colour0[3] / 2)};
    const std::vector<UInt8> outline1 = {255, UInt8(colour1[1] / 2), UInt8(colour1[2] / 2), UInt8(colour1[3] / 2)};
    const std::vector<UInt8> clear = {0, 0, 0, 0};
    EXPECT_NE(fill0, fill1);
    EXPECT_EQ(pixel(0, 0), clear);
    EXPECT_EQ(pixel(1, 1), outline0);
    EXPECT_EQ(pixel(2, 2), fill0);
    EXPECT_EQ(pixel(3, 2), fill0);
    EXPECT_EQ(pixel(4, 3), outline0);
    EXPECT_EQ(pixel(5, 2), clear);
    // Frame 1 covers x 8.. and y 4.. up to the edges, outlined only where its own edge lies inside.
    EXPECT_EQ(pixel(8, 4), outline1);
    EXPECT_EQ(pixel(15, 7), fill1);
    EXPECT_EQ(pixel(9, 5), fill1);
    EXPECT_EQ(pixel(7, 5), clear);

    // A row's own fill takes the place of the colour its number picks, snapped to 5-6-5 steps.
    json filled = table;
    filled["sprite"]["frames"][0]["fill"] = {250, 201, 60};
    AtlasTable filledRead;
    ASSERT_TRUE(ReadAtlasTable(filled, "t.json", filledRead, error)) << error;
    Texture2D* filledTexture = NewTexture();
    ASSERT_TRUE(FillAtlasPlaceholder(filledRead, *filledTexture, error)) << error;
    ImageReference filledImage;
    ASSERT_TRUE(filledTexture->GetImageReference(filledImage, 0, 0));
    EXPECT_EQ(PixelFromTop(filledImage, 2, 2), std::vector<UInt8>({255, 255, 203, 57}));
    EXPECT_EQ(PixelFromTop(filledImage, 1, 1), std::vector<UInt8>({255, 127, 101, 28})) << "its outline half of it";
    EXPECT_EQ(PixelFromTop(filledImage, 9, 5), fill1) << "a row without one keeps its own";

    // The same sheet through a described texture.
    const TempFolder temporary; // removed however the test ends
    ASSERT_FALSE(temporary.Path().empty());
    const std::string& folder = temporary.Path();
    const json description = SheetDescription(table, folder, "Group.json");
    EXPECT_TRUE(BuildDataFiles(description, folder, error)) << error;
    json broken = table;
    broken["sprite"]["count"] = 5;
    const std::string brokenText = broken.dump();
    ASSERT_TRUE(WriteBytesToFile(brokenText.data(), int(brokenText.size()), folder + "/Group.json"));
    error.clear();
    EXPECT_FALSE(BuildDataFiles(description, folder, error));
    EXPECT_NE(error.find("Group.json: SpriteAtlas11: \"count\" is 5"), std::string::npos) << error;
}

// The game's sheets: every texture of the description comes from a table
// that reads and fills a sheet of the table's size, under a name of its own.
TEST_F(AtlasSheetTest, TheGameSheetsDescriptionFillsEveryTexture)
{
    const std::string root = ZorvaSourceDir();
    std::ifstream input(root + "/Data/Descriptions/atlasSheets.json");
    const json description = json::parse(input, nullptr, false);
    ASSERT_FALSE(description.is_discarded());
    std::set<std::string> names;
    for (const json& object : description["files"][0]["objects"])
    {
        const std::string name = object["fields"]["m_Name"];
        EXPECT_TRUE(names.insert(name).second) << name << " is listed twice";
        AtlasTable table;
        std::string error;
        ASSERT_TRUE(ReadAtlasTableFile(root + "/" + object["fields"]["image data"]["atlas"].get<std::string>(), table,
                                       error))
            << error;
        ASSERT_FALSE(table.classes.empty()) << name << ": a sheet of no atlas";
        Texture2D* texture = NewTexture();
        ASSERT_TRUE(FillAtlasPlaceholder(table, *texture, error)) << error;
        EXPECT_EQ(texture->GetDataWidth(), table.width) << name;
        EXPECT_EQ(texture->GetDataHeight(), table.height) << name;
    }
    EXPECT_EQ(names.size(), 31u);
}

// Labels: the words centred in the frame in black or white, whichever reads
// on the frame's colour, the frame's colour kept around them; a long label
// drawn smaller; one that cannot be read at any size refused.
TEST_F(AtlasSheetTest, LabelsAreDrawnCentredOverTheFrameColour)
{
    // y down from the top edge: frame 0 labelled, frame 1 plain, frame 2 a long
    // label in a short frame, frame 3 a label in a frame too small for words.
    json table = SpriteRows({{{"k", 0}, {"rect", {0, 0, 160, 48}}, {"label", "Play"}},
                             {{"k", 1}, {"rect", {0, 64, 64, 32}}},
                             {{"k", 2}, {"rect", {0, 100, 120, 40}}, {"label", "Options and more options"}},
                             {{"k", 3}, {"rect", {200, 0, 12, 6}}, {"label", "Back"}}});
    table["sheet"] = {{"width", 256}, {"height", 256}};
    AtlasTable read;
    std::string error;
    ASSERT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
    EXPECT_EQ(read.classes[0].frames[0].label, "Play");
    EXPECT_EQ(read.classes[0].frames[1].label, "");
    Texture2D* texture = NewTexture();
    EXPECT_FALSE(FillAtlasPlaceholder(read, *texture, error));
    EXPECT_NE(error.find("t.json: sprite frame 3: the label \"Back\" does not fit"), std::string::npos) << error;
    // A frame far taller than any size the words could be drawn at, too narrow
    // for them: refused, not drawn at a size the font cannot render.
    const AtlasFrame small = read.classes[0].frames[3];
    read.classes[0].frames[3].w = 20;
    read.classes[0].frames[3].h = 700000000;
    read.classes[0].frames[3].label = "Options and more options";
    error.clear();
    EXPECT_FALSE(FillAtlasPlaceholder(read, *texture, error));
    EXPECT_NE(error.find("t.json: sprite frame 3: the label \"Options and more options\" does not fit the frame's 20 x "
                         "700000000 pixels"),
              std::string::npos)
        << error;
    read.classes[0].frames[3] = small;
    read.classes[0].frames[3].label.clear();
    error.clear();
    ASSERT_TRUE(FillAtlasPlaceholder(read, *texture, error)) << error;
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
    const auto pixel = [&](int x, int y) { return PixelFromTop(image, x, y); };
    const auto colours = [](int k) {
        unsigned char fill[4], ink[4];
        AtlasPlaceholderColour(k, fill);
        AtlasLabelColour(fill, ink);
        return std::make_pair(std::vector<UInt8>(fill, fill + 4), std::vector<UInt8>(ink, ink + 4));
    };
    // Where the label's colour lies, and that it stays inside the frame's margin.
    const auto inked = [&](const AtlasFrame& frame, const std::vector<UInt8>& ink) {
        int left = frame.x + frame.w, right = -1, top = frame.y + frame.h, bottom = -1;
        for (int y = frame.y; y < frame.y + frame.h; ++y)
            for (int x = frame.x; x < frame.x + frame.w; ++x)
                if (pixel(x, y) == ink)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return std::vector<int>{left, top, right, bottom};
    };
    const auto [fill0, ink0] = colours(0);
    EXPECT_NE(fill0, ink0);
    EXPECT_EQ(ink0[0], 255);
    EXPECT_TRUE((ink0[1] == 0 || ink0[1] == 255) && ink0[1] == ink0[2] && ink0[2] == ink0[3]);
    const std::vector<int> box0 = inked(read.classes[0].frames[0], ink0);
    ASSERT_GE(box0[2], box0[0]) << "no pixel of the label's colour";
    // Centred: the ink's box has the frame's centre (80, 24) inside, within a pixel or two of its own centre.
    EXPECT_NEAR((box0[0] + box0[2]) / 2.0, 80.0, 2.0);
    EXPECT_NEAR((box0[1] + box0[3]) / 2.0, 24.0, 4.0);
    EXPECT_GT(box0[2] - box0[0], 40) << "a label of a readable size";
    // The frame's colour around the words, and at the inside of its edge.
    for (const auto& [x, y] : {std::pair{1, 24}, std::pair{158, 24}, std::pair{80, 1}, std::pair{80, 46}})
        EXPECT_EQ(pixel(x, y), fill0) << x << ", " << y;
    // The plain frame: its colour everywhere inside its outline.
    const auto [fill1, ink1] = colours(1);
    for (int y = 65; y < 95; ++y)
        for (int x = 1; x < 63; ++x)
            ASSERT_EQ(pixel(x, y), fill1) << x << ", " << y;
    // The long label: smaller, kept inside the frame's margin.
    const auto [fill2, ink2] = colours(2);
    const std::vector<int> box2 = inked(read.classes[0].frames[2], ink2);
    ASSERT_GE(box2[2], box2[0]) << "the long label is drawn";
    EXPECT_GE(box2[0], 2);
    EXPECT_LE(box2[2], 117);
    EXPECT_EQ(pixel(1, 120), fill2);
    EXPECT_EQ(pixel(118, 120), fill2);

    // Built from a description, the label that cannot fit fails the build,
    // naming the table's file and the frame, and no data file is written.
    const TempFolder temporary; // removed however the test ends
    ASSERT_FALSE(temporary.Path().empty());
    const std::string& folder = temporary.Path();
    const json description = SheetDescription(table, folder, "Labels.json");
    error.clear();
    EXPECT_FALSE(BuildDataFiles(description, folder + "/out", error));
    EXPECT_NE(error.find("Labels.json: sprite frame 3: the label \"Back\" does not fit"), std::string::npos) << error;
    EXPECT_FALSE(FileExists(folder + "/out/sheets.assets"));
}

// Looks: a lock over a button lets the button's words show through its body
// and draws its shackle and rim solid, clear around them; a map is land in the
// frame's colour under a grid, with a darker coast.
TEST_F(AtlasSheetTest, LockAndMapLooks)
{
    // y down from the top edge: a button labelled under a lock of its own size, and a map.
    json table = SpriteRows({{{"k", 0}, {"rect", {0, 0, 40, 60}}, {"look", "lock"}},
                             {{"k", 1}, {"rect", {64, 0, 80, 48}}, {"look", "map"}},
                             {{"k", 2}, {"rect", {0, 64, 40, 60}}},
                             {{"k", 3}, {"rect", {64, 64, 36, 60}}, {"look", "frame"}}});
    table["sheet"] = {{"width", 160}, {"height", 128}};
    AtlasTable read;
    std::string error;
    ASSERT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
    EXPECT_EQ(read.classes[0].frames[0].look, AtlasFrame::kLock);
    EXPECT_EQ(read.classes[0].frames[1].look, AtlasFrame::kMap);
    EXPECT_EQ(read.classes[0].frames[2].look, AtlasFrame::kPlain);
    EXPECT_EQ(read.classes[0].frames[3].look, AtlasFrame::kFrame);
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(FillAtlasPlaceholder(read, *texture, error)) << error;
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
    const auto pixel = [&](int x, int y) { return PixelFromTop(image, x, y); };
    const auto colours = [](int k) {
        unsigned char fill[4];
        AtlasPlaceholderColour(k, fill);
        const std::vector<UInt8> plain(fill, fill + 4);
        const std::vector<UInt8> outline = {255, UInt8(fill[1] / 2), UInt8(fill[2] / 2), UInt8(fill[3] / 2)};
        return std::make_pair(plain, outline);
    };
    const std::vector<UInt8> clear = {0, 0, 0, 0};
    const auto [fill0, outline0] = colours(0);
    // The lock's body: a solid rim, a see-through inside of the same colour.
    EXPECT_EQ(pixel(1, 40), fill0);
    EXPECT_EQ(pixel(38, 58), fill0);
    std::vector<UInt8> inside = pixel(20, 40);
    EXPECT_GT(inside[0], 0);
    EXPECT_LE(inside[0], 96) << "the body lets most of what lies under it through";
    EXPECT_EQ(std::vector<UInt8>(inside.begin() + 1, inside.end()), std::vector<UInt8>(fill0.begin() + 1, fill0.end()));
    // The shackle: solid at its top and down its sides, clear inside and beside it.
    int top = -1;
    for (int y = 0; y < 24 && top < 0; ++y)
        if (pixel(20, y) == outline0)
            top = y;
    EXPECT_GE(top, 0) << "no shackle over the body";
    EXPECT_LE(top, 4);
    EXPECT_EQ(pixel(20, 14), clear) << "the shackle is open inside";
    EXPECT_EQ(pixel(1, 3), clear);
    EXPECT_EQ(pixel(38, 3), clear);
    EXPECT_EQ(pixel(7, 20), outline0) << "its left side";
    EXPECT_EQ(pixel(32, 20), outline0) << "its right side";
    // The map: coast, land and grid lines between them in colour.
    const auto [fill1, outline1] = colours(1);
    EXPECT_EQ(pixel(64, 20), outline1);
    EXPECT_EQ(pixel(143, 47), outline1);
    EXPECT_EQ(pixel(64 + 15, 15), fill1);
    const std::vector<UInt8> line = pixel(64 + 20, 15);
    EXPECT_NE(line, fill1);
    EXPECT_NE(line, outline1);
    EXPECT_EQ(line[0], 255);
    for (int c = 1; c < 4; ++c)
    {
        EXPECT_LE(line[c], std::max(fill1[c], outline1[c]));
        EXPECT_GE(line[c], std::min(fill1[c], outline1[c]));
    }
    // A frame without a look stays the plain rectangle.
    const auto [fill2, outline2] = colours(2);
    EXPECT_EQ(pixel(0, 64), outline2);
    EXPECT_EQ(pixel(20, 70), fill2);
    EXPECT_EQ(pixel(20, 90), fill2);
    // A frame look is its border (4 wide here) and clear inside, so a gauge's
    // bar drawn under it shows.
    const auto [fill3, outline3] = colours(3);
    for (const auto& [x, y] : {std::pair{64, 64}, std::pair{67, 90}, std::pair{99, 123}, std::pair{80, 120}})
        EXPECT_EQ(pixel(x, y), outline3) << x << "," << y;
    for (const auto& [x, y] : {std::pair{68, 68}, std::pair{82, 94}, std::pair{95, 119}})
        EXPECT_EQ(pixel(x, y), clear) << x << "," << y;
}

// A picture is a pale panel across the middle three fifths of its frame, not
// the frame's colour (which a backdrop of the same frame number shares), with
// its words on the panel and its sides clear, so that controls laid beside
// the picture stay in sight.
TEST_F(AtlasSheetTest, PictureLook)
{
    json table = SpriteRows({{{"k", 0}, {"rect", {0, 0, 200, 80}}, {"look", "picture"}, {"label", "Aim"}}});
    table["sheet"] = {{"width", 256}, {"height", 128}};
    AtlasTable read;
    std::string error;
    ASSERT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
    ASSERT_EQ(read.classes[0].frames[0].look, AtlasFrame::kPicture);
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(FillAtlasPlaceholder(read, *texture, error)) << error;
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
    const auto pixel = [&](int x, int y) { return PixelFromTop(image, x, y); };
    unsigned char frameFill[4];
    AtlasPlaceholderColour(0, frameFill);
    const std::vector<UInt8> clear = {0, 0, 0, 0}, frameColour(frameFill, frameFill + 4);
    struct Case
    {
        int x, y;
        const char* what;
    };
    for (const Case& c : std::vector<Case>{{0, 40, "left side"}, {39, 40, "left side's inner edge"},
                                           {160, 40, "right side"}, {199, 10, "right side's corner"}})
        EXPECT_EQ(pixel(c.x, c.y), clear) << c.what;
    const std::vector<UInt8> panel = pixel(50, 8), edge = pixel(40, 40);
    EXPECT_NE(panel, frameColour);
    EXPECT_EQ(panel[0], 255);
    EXPECT_GE(299 * panel[1] + 587 * panel[2] + 114 * panel[3], 200000) << "a pale panel";
    EXPECT_EQ(edge[0], 255);
    EXPECT_LT(299 * edge[1] + 587 * edge[2] + 114 * edge[3], 128000) << "a darker rim";
    // Dark words somewhere on the panel, none on the clear sides.
    int ink = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 40; x < 160; ++x)
        {
            const std::vector<UInt8> p = pixel(x, y);
            ink += 299 * p[1] + 587 * p[2] + 114 * p[3] < 64000;
        }
    EXPECT_GT(ink, 20) << "the label on the panel";
}

// A locked mark veils the whole frame dark, see-through, with a solid padlock
// in its middle; a ring is clear inside and at its corners; captions are pale
// boxes with a rim and dark words at their place on the frame, and one that
// passes the frame's edge is refused; words that come out small in a small
// frame take the narrow face and grow.
TEST_F(AtlasSheetTest, LockedRingCaptionsAndSmallLabels)
{
    json table = SpriteRows({{{"k", 0}, {"rect", {0, 0, 60, 60}}, {"look", "locked"}},
                             {{"k", 1}, {"rect", {64, 0, 60, 60}}, {"look", "ring"}},
                             {{"k", 2},
                              {"rect", {0, 64, 200, 80}},
                              {"captions", {{{"text", "Meadows"}, {"rect", {10, 10, 120, 32}}}}}},
                             {{"k", 3}, {"rect", {128, 0, 59, 60}}, {"label", "Credits"}},
                             {{"k", 4}, {"rect", {200, 0, 104, 103}}, {"label", "Gun unit $60"}}});
    table["sheet"] = {{"width", 320}, {"height", 160}};
    AtlasTable read;
    std::string error;
    ASSERT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
    EXPECT_EQ(read.classes[0].frames[0].look, AtlasFrame::kLocked);
    EXPECT_EQ(read.classes[0].frames[1].look, AtlasFrame::kRing);
    ASSERT_EQ(read.classes[0].frames[2].captions.size(), 1u);
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(FillAtlasPlaceholder(read, *texture, error)) << error;
    ImageReference image;
    ASSERT_TRUE(texture->GetImageReference(image, 0, 0));
    const auto pixel = [&](int x, int y) { return PixelFromTop(image, x, y); };
    const auto luma = [](const std::vector<UInt8>& p) { return 299 * p[1] + 587 * p[2] + 114 * p[3]; };
    // The veil: dark and partly see-through at the corners; the lock solid.
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{58, 58}, std::pair{1, 58}})
    {
        EXPECT_GT(pixel(x, y)[0], 96) << x << ", " << y;
        EXPECT_LT(pixel(x, y)[0], 255) << x << ", " << y;
        EXPECT_LT(luma(pixel(x, y)), 40000) << x << ", " << y;
    }
    EXPECT_EQ(pixel(30, 38)[0], 255) << "the padlock's body";
    EXPECT_GT(luma(pixel(30, 38)), 100000) << "a light body on the dark veil";
    // The ring: clear in its middle and at the corners, drawn on its circle.
    EXPECT_EQ(pixel(64 + 30, 30)[0], 0);
    EXPECT_EQ(pixel(64 + 1, 1)[0], 0);
    EXPECT_EQ(pixel(64 + 30, 3)[0], 255);
    EXPECT_EQ(pixel(64 + 3, 30)[0], 255);
    // The caption's box on the frame: rim, pale inside, dark words; the frame's
    // own colour outside the box.
    unsigned char fill2[4];
    AtlasPlaceholderColour(2, fill2);
    EXPECT_EQ(pixel(150, 100), std::vector<UInt8>(fill2, fill2 + 4));
    EXPECT_LT(luma(pixel(10, 64 + 26)), 128000) << "the rim";
    EXPECT_GE(luma(pixel(13, 64 + 13)), 200000) << "the pale box";
    int words = 0;
    for (int y = 64 + 12; y < 64 + 40; ++y)
        for (int x = 12; x < 128; ++x)
            words += luma(pixel(x, y)) < 64000;
    EXPECT_GT(words, 40) << "the caption's words";
    // The small frame's word, in the narrow face: letters at least 11 pixels
    // tall (the regular face fits "Credits" at a size whose letters are 9).
    int top = 60, bottom = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 128; x < 187; ++x)
            if (luma(pixel(x, y)) < 40000)
                top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_GE(bottom - top + 1, 11) << "the label's ink runs from row " << top << " to " << bottom;
    // Words with spaces that would come out small on one line, broken at
    // them: three lines of ink, the first ("Gun") at least 18 pixels tall, as
    // tall at the half size the sheet is shown at as the game's body text.
    unsigned char fill4[4], ink4[4];
    AtlasPlaceholderColour(4, fill4);
    AtlasLabelColour(fill4, ink4);
    const int inkLuma = luma(std::vector<UInt8>(ink4, ink4 + 4));
    std::vector<std::pair<int, int>> lines; // first and last row of each run of inked rows
    for (int y = 2; y < 101; ++y)
    {
        bool inked = false;
        for (int x = 202; x < 302 && !inked; ++x)
            inked = std::abs(luma(pixel(x, y)) - inkLuma) < 40000;
        if (inked && (lines.empty() || lines.back().second != y - 1))
            lines.emplace_back(y, y);
        else if (inked)
            lines.back().second = y;
    }
    ASSERT_EQ(lines.size(), 3u) << "the broken label's lines";
    EXPECT_GE(lines[0].second - lines[0].first + 1, 18) << "\"Gun\" runs from row " << lines[0].first << " to "
                                                        << lines[0].second;
    // A caption past the frame's edge, near it or where its right edge would pass an int.
    const int x = read.classes[0].frames[2].captions[0].x;
    for (const auto& [left, width] : {std::pair{x, 300}, std::pair{2147483600, 100}})
    {
        read.classes[0].frames[2].captions[0].x = left;
        read.classes[0].frames[2].captions[0].w = width;
        EXPECT_FALSE(FillAtlasPlaceholder(read, *texture, error)) << left << " + " << width;
        EXPECT_NE(error.find("t.json: sprite frame 2: the caption \"Meadows\" passes the frame's edge"),
                  std::string::npos)
            << error;
    }
    // A caption without its words.
    json bad = table;
    bad["sprite"]["frames"][2]["captions"][0].erase("text");
    EXPECT_FALSE(ReadAtlasTable(bad, "t.json", read, error));
    EXPECT_NE(error.find("a caption must be"), std::string::npos) << error;
}

// A machine without one of the label fonts builds no sheet that needs it:
// the label is refused naming the missing file; a sheet that needs only the
// other face still builds.
TEST_F(AtlasSheetTest, ALabelNeedingAMissingFontIsRefusedNamingTheFile)
{
    const AtlasLabelFonts installed = AtlasLabelFontFiles();
    const std::string missing = "/nonexistent/font.ttf";
    const json small = SpriteRows({{{"k", 0}, {"rect", {0, 0, 59, 60}}, {"label", "Credits"}}});
    const json large = SpriteRows({{{"k", 0}, {"rect", {0, 0, 250, 100}}, {"label", "Credits"}}});
    struct Case
    {
        const char* what;
        bool regularMissing, narrowMissing;
        const json& table;
        const char* refusal; // null: drawn
    } cases[] = {
        {"small words, both faces", false, false, small, nullptr},
        {"small words, no narrow face", false, true, small, "the label \"Credits\" needs the narrow label font "},
        {"large words, no narrow face", false, true, large, nullptr},
        {"large words, no regular face", true, false, large, "cannot load the label font "},
    };
    for (const Case& c : cases)
    {
        AtlasLabelFontFiles() = installed;
        if (c.regularMissing)
            AtlasLabelFontFiles().regular = missing;
        if (c.narrowMissing)
            AtlasLabelFontFiles().narrow = missing;
        json table = c.table;
        table["sheet"] = {{"width", 256}, {"height", 128}};
        AtlasTable read;
        std::string error;
        ASSERT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
        const bool drawn = FillAtlasPlaceholder(read, *NewTexture(), error);
        EXPECT_EQ(drawn, c.refusal == nullptr) << c.what << ": " << error;
        if (c.refusal != nullptr)
        {
            EXPECT_NE(error.find(std::string("t.json: sprite frame 0: ") + c.refusal + missing),
                      std::string::npos)
                << c.what << ": " << error;
        }
    }
    AtlasLabelFontFiles() = installed;
}

// A soft hyphen marks where a word may be broken: a word too wide for its
// small frame on one line is broken there onto two lines, the first ending
// in a hyphen, each as tall as the game's body text at the half size the
// sheet is shown at; in a frame the whole word fits, it stays whole and the
// soft hyphen is not drawn. A word that would come out smaller than that in
// the regular face takes the narrow one.
TEST_F(AtlasSheetTest, ASoftHyphenBreaksAWordThatWouldComeOutSmall)
{
    const auto draw = [&](const std::string& label, int w, int h) {
        json table = SpriteRows({{{"k", 0}, {"rect", {0, 0, w, h}}, {"label", label}}});
        table["sheet"] = {{"width", 256}, {"height", 128}};
        AtlasTable read;
        std::string error;
        EXPECT_TRUE(ReadAtlasTable(table, "t.json", read, error)) << error;
        Texture2D* texture = NewTexture();
        EXPECT_TRUE(FillAtlasPlaceholder(read, *texture, error)) << error;
        ImageReference image;
        EXPECT_TRUE(texture->GetImageReference(image, 0, 0));
        std::vector<std::vector<UInt8>> pixels;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels.push_back(PixelFromTop(image, x, y));
        return pixels;
    };
    const std::string broken = "Cre\xC2\xAD" "dits";
    unsigned char fill[4], ink[4];
    AtlasPlaceholderColour(0, fill);
    AtlasLabelColour(fill, ink);
    const auto luma = [](const UInt8* p) { return 299 * p[1] + 587 * p[2] + 114 * p[3]; };
    const int inkLuma = luma(ink);
    const std::vector<std::vector<UInt8>> small = draw(broken, 59, 60);
    std::vector<std::pair<int, int>> lines; // first and last row of each run of inked rows
    for (int y = 0; y < 60; ++y)
    {
        bool inked = false;
        for (int x = 0; x < 59 && !inked; ++x)
            inked = std::abs(luma(small[y * 59 + x].data()) - inkLuma) < 40000;
        if (inked && (lines.empty() || lines.back().second != y - 1))
            lines.emplace_back(y, y);
        else if (inked)
            lines.back().second = y;
    }
    ASSERT_EQ(lines.size(), 2u) << "the broken word's lines";
    // "Cre-": the C spans the capitals' height, 18 rows or more.
    EXPECT_GE(lines[0].second - lines[0].first + 1, 18) << "\"Cre-\" runs from row " << lines[0].first << " to "
                                                        << lines[0].second;
    // The hyphen ends the first line: ink right of the e's, at the middle of
    // the line's height, in the rightmost columns the first line reaches.
    int right = -1;
    for (int y = lines[0].first; y <= lines[0].second; ++y)
        for (int x = 0; x < 59; ++x)
            if (std::abs(luma(small[y * 59 + x].data()) - inkLuma) < 40000)
                right = std::max(right, x);
    const int middle = (lines[0].first + lines[0].second) / 2 + 2;
    bool hyphen = false;
    for (int x = right - 2; x <= right; ++x)
        hyphen = hyphen || std::abs(luma(small[middle * 59 + x].data()) - inkLuma) < 40000;
    EXPECT_TRUE(hyphen) << "no hyphen at the end of \"Cre-\" (its ink reaches column " << right << ")";
    // Whole where it fits: drawn exactly as the word without the mark.
    EXPECT_EQ(draw(broken, 250, 100), draw("Credits", 250, 100));
    // A word the regular face would draw with capitals of 15 rows (a tab of
    // the side panel) takes the narrow face: its U spans 18 rows or more.
    const std::vector<std::vector<UInt8>> tab = draw("Units", 70, 72);
    int top = 72, bottom = -1;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 70; ++x)
            if (std::abs(luma(tab[y * 70 + x].data()) - inkLuma) < 40000)
                top = std::min(top, y), bottom = std::max(bottom, y);
    EXPECT_GE(bottom - top + 1, 18) << "\"Units\" runs from row " << top << " to " << bottom;
}

// A label's words stand out from any frame colour the sheets can draw (every
// colour of a 5-6-5 buffer): black or white, at least 4.5:1 by the relative
// luminances of the two (mid-tone fills such as (99, 134, 115) took white at
// 4.05:1 when the choice went by luma).
TEST(AtlasTables, LabelWordsContrastWithEveryFrameColour)
{
    const auto linear = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const auto luminance = [&](const unsigned char* argb) {
        return 0.2126 * linear(argb[1]) + 0.7152 * linear(argb[2]) + 0.0722 * linear(argb[3]);
    };
    int worst[3] = {0, 0, 0};
    double lowest = 21.0;
    for (int r = 0; r < 32; ++r)
        for (int g = 0; g < 64; ++g)
            for (int b = 0; b < 32; ++b)
            {
                const unsigned char fill[4] = {255, static_cast<unsigned char>((r << 3) | (r >> 2)),
                                               static_cast<unsigned char>((g << 2) | (g >> 4)),
                                               static_cast<unsigned char>((b << 3) | (b >> 2))};
                unsigned char ink[4];
                AtlasLabelColour(fill, ink);
                const double a = luminance(fill), w = luminance(ink);
                const double ratio = (std::max(a, w) + 0.05) / (std::min(a, w) + 0.05);
                if (ratio < lowest)
                {
                    lowest = ratio;
                    worst[0] = fill[1], worst[1] = fill[2], worst[2] = fill[3];
                }
            }
    EXPECT_GE(lowest, 4.5) << "words on (" << worst[0] << ", " << worst[1] << ", " << worst[2] << ") at " << lowest
                           << ":1";
}
