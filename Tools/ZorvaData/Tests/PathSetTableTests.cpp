// Path-set tables: the fractions as read, the tables and name lists that are
// refused, and the C# written for a path set and a point-set group.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/PathSetTables.h"

using nlohmann::json;

namespace
{
// The third name holds a quote pair, a backslash and then U+2028, U+0085 and U+2029 as UTF-8
// bytes. The test of the written code gives it to a set, so that each of these has to come out
// escaped.
const std::vector<std::string> kNames = {"north road", "south road", "say \"hi\"\\\xE2\x80\xA8\xC2\x85\xE2\x80\xA9"};

// A valid table of three points, two in the first set and one in the second, with each "count"
// equal to its number of points. Every call builds a new value, so a test can change its own copy
// without touching the others.
json TwoSets()
{
    return {{"pathSet", 7},
            {"sets", json::array({{{"name", "north road"}, {"count", 2}, {"points", {{0.17, 0.01}, {0.698, 0}}}},
                                  {{"name", "south road"}, {"count", 1}, {"points", {{0.5, 0.93}}}}})}};
}

// The search starts again one character after each match, so overlapping matches count too: "aa"
// is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(PathSetTables, FractionsAreTheFloatsNearestTheirDecimals)
{
    PathSetTable read;
    std::string error;
    ASSERT_TRUE(ReadPathSetTable(TwoSets(), "t.json", kNames, read, error)) << error;
    ASSERT_EQ(read.sets.size(), 2u);
    EXPECT_EQ(read.ClassName(), "PathSet7");
    EXPECT_EQ(read.sets[0].name, "north road");
    const float expected[] = {0.17f, 0.01f, 0.698f, 0.0f};
    // The index runs over the coordinates in reading order: i / 2 picks the point and i % 2 the
    // coordinate, so i = 2 is fx of the second point, 0.698.
    for (int i = 0; i < 4; ++i)
    {
        const PathSetPoint& point = read.sets[0].points[i / 2];
        const float value = i % 2 == 0 ? point.fx : point.fy;
        // The bytes are compared instead of the values, because == would let -0 pass for 0.
        EXPECT_EQ(0, std::memcmp(&value, &expected[i], 4)) << value << " against " << expected[i];
    }
}

TEST(PathSetTables, BadTablesAreRefusedNamingFileAndSet)
{
    // A row is one way to break a good table: spoil changes the copy it is handed, and message is
    // a part of the error that must come back. The part after "set" counts from 0, as the rows of
    // the table do.
    struct Case
    {
        const char* what;
        std::function<void(json&)> spoil;
        const char* message;
    };
    // Every row breaks one thing only, so the message can be tied to it. For example, 0.2899 has
    // four decimals where the good table has at most three, and the error quotes the whole point,
    // [0.2899,0.93], not just the coordinate at fault.
    const Case cases[] = {
        {"unknown top key", [](json& t) { t["set"] = 1; }, "unknown key \"set\""},
        {"no class", [](json& t) { t.erase("pathSet"); }, "either \"pathSet\" or \"pointSetGroup\""},
        {"both kinds", [](json& t) { t["pointSetGroup"] = 7; }, "either \"pathSet\" or \"pointSetGroup\""},
        {"bad number", [](json& t) { t["pathSet"] = "7"; }, "positive whole number"},
        {"no sets", [](json& t) { t["sets"] = json::array(); }, "at least one set"},
        {"name not listed", [](json& t) { t["sets"][1]["name"] = "west road"; }, "set 1: \"west road\" is not in"},
        {"name twice", [](json& t) { t["sets"][1]["name"] = "north road"; }, "set 1: \"north road\" already names set 0"},
        {"count differs", [](json& t) { t["sets"][0]["count"] = 3; }, "set 0: \"count\" is 3 but 2 points"},
        {"count missing", [](json& t) { t["sets"][0].erase("count"); }, "set 0: \"count\" is null"},
        {"four places", [](json& t) { t["sets"][1]["points"][0][0] = 0.2899; }, "set 1: point 0 [0.2899,0.93]"},
        // Thousandths past what llround and the decimal's text hold.
        {"far out", [](json& t) { t["sets"][1]["points"][0][0] = -9223372036854775.808; }, "set 1: point 0"},
        {"a triple", [](json& t) { t["sets"][1]["points"][0] = {0.5, 0.5, 0}; }, "set 1: point 0"},
        {"a text", [](json& t) { t["sets"][1]["points"][0][1] = "0.5"; }, "set 1: point 0"},
        {"empty set", [](json& t) { t["sets"][1]["points"] = json::array(); }, "set 1: \"points\" must be"},
        {"unknown set key", [](json& t) { t["sets"][0]["z"] = 0; }, "set 0: unknown key \"z\""},
    };
    for (const Case& c : cases)
    {
        // A new table for each row keeps one row's damage out of the next; otherwise the first
        // fault met would hide the later ones.
        json table = TwoSets();
        c.spoil(table);
        PathSetTable read;
        std::string error;
        EXPECT_FALSE(ReadPathSetTable(table, "t.json", kNames, read, error)) << c.what;
        // With a start position of 0, rfind can match only at the very beginning, so this checks
        // that the error starts with the file name and does not merely contain it.
        EXPECT_EQ(error.rfind("t.json: ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }

    // One list goes through all the calls below. The last one must leave exactly "a" and "b" in
    // it, so nothing from the refused lists may remain in front of the accepted names.
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(ReadPathSetNames({{"names", {"a", "b", "a"}}}, "n.json", names, error));
    EXPECT_NE(error.find("\"a\" is listed twice"), std::string::npos) << error;
    EXPECT_FALSE(ReadPathSetNames({{"names", {"a", 1}}}, "n.json", names, error));
    EXPECT_FALSE(ReadPathSetNames({{"names", {"a\nb"}}}, "n.json", names, error));
    EXPECT_FALSE(ReadPathSetNames({{"list", {"a"}}}, "n.json", names, error));
    EXPECT_TRUE(ReadPathSetNames({{"names", {"a", "b"}}}, "n.json", names, error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(PathSetTables, WrittenCodeOfAPathSetAndAPointSetGroup)
{
    json table = TwoSets();
    // Set 1 takes the name full of special characters; the name has to be one of kNames, or the
    // read below would refuse it.
    table["sets"][1]["name"] = kNames[2];
    PathSetTable read;
    std::string error;
    ASSERT_TRUE(ReadPathSetTable(table, "t.json", kNames, read, error)) << error;
    const std::string code = WritePathSetClass(read);
    EXPECT_NE(code.find("public class PathSet7 : PathSetBase\n"), std::string::npos) << code;
    EXPECT_NE(code.find("public override void Build(float x0, float y0, float x1, float y1)"), std::string::npos);
    // The coordinates are worked in double precision and stored as floats.
    EXPECT_NE(code.find("double left = x0, width = (double)x1 - x0, top = y0, height = (double)y1 - y0;"),
              std::string::npos)
        << code;
    // The numbers are written back in their short decimal form, 0.17f and 0.01f, although the
    // table has been read into floats. A zero coordinate becomes 0f, as the next check shows.
    EXPECT_NE(code.find("set0.Points.Add(new Vector3((float)(left + width * 0.17f), (float)(top + height * 0.01f), "
                        "0f));"),
              std::string::npos)
        << code;
    EXPECT_NE(code.find("(float)(left + width * 0.698f), (float)(top + height * 0f), 0f)"), std::string::npos) << code;
    // The texts are escaped into the literal, the characters that end a line in C# too.
    EXPECT_NE(code.find("new PointSet(\"say \\\"hi\\\"\\\\\\u2028\\u0085\\u2029\");"), std::string::npos) << code;
    // Every set's points go in before the first path is built, in row order.
    const size_t lastPoint = code.rfind(".Points.Add(");
    const size_t firstPath = code.find("set0.BuildPath();\n        set0.SpeedScale = 0.1f;\n"
                                       "        set1.BuildPath();\n        set1.SpeedScale = 0.1f;\n");
    // This has to be asserted before the comparison: npos is the largest size_t, so a missing
    // match would make "less than" hold without proving anything.
    ASSERT_NE(firstPath, std::string::npos) << code;
    EXPECT_LT(lastPoint, firstPath);
    EXPECT_EQ(Count(code, "Sets.Add("), 2u);
    EXPECT_EQ(Count(code, ".Points.Add("), 3u);

    // The same table becomes a group. The old key has to go as well, since a table with both kinds
    // is refused. The read goes into the variable already filled above, so it must replace the
    // earlier class.
    table["pointSetGroup"] = 9;
    table.erase("pathSet");
    ASSERT_TRUE(ReadPathSetTable(table, "g.json", kNames, read, error)) << error;
    const std::string group = WritePathSetClass(read);
    EXPECT_NE(group.find("public class PointSetGroup9\n{\n    public PointSet Set1;\n    public PointSet Set2;\n"),
              std::string::npos)
        << group;
    // The sets of a group are fields numbered from 1, while those of a path set are set0 and set1.
    // The table's row 0 is therefore Set1 here.
    EXPECT_NE(group.find("        Set1 = new PointSet(\"north road\");\n"), std::string::npos) << group;
    EXPECT_NE(group.find("    public void Build(float x0, float y0, float x1, float y1)"), std::string::npos);
    EXPECT_EQ(group.find("override"), std::string::npos) << group;
    EXPECT_EQ(group.find("Sets"), std::string::npos) << group;
    // The last add to the second set must come before the first path is built. If no add were
    // written, rfind would give npos, the largest value, and the check would fail.
    EXPECT_LT(group.rfind("Set2.Points.Add("), group.find("Set1.BuildPath();"));
}

TEST(PathSetTables, RepeatedClassesAcrossTablesWriteNothing)
{
    const TempFolder temporary; // removed however the test ends
    ASSERT_FALSE(temporary.Path().empty());
    const std::string& folder = temporary.Path();
    // An ASSERT inside the lambda returns from the lambda only, so after a failed write the
    // failure is recorded but the test goes on.
    const auto write = [&](const std::string& name, const json& value) {
        const std::string text = value.dump();
        ASSERT_TRUE(WriteBytesToFile(text.data(), int(text.size()), folder + "/" + name));
    };
    write("Names.json", {{"names", kNames}});
    write("A.json", TwoSets());
    write("B.json", TwoSets());
    // Both tables make PathSet7. A.json is good by itself, yet A.cs must not appear, so the clash
    // has to be found before the first file is written.
    EXPECT_EQ(RunPathSetCommand(folder + "/out", folder + "/Names.json", {folder + "/A.json", folder + "/B.json"}), 1);
    EXPECT_FALSE(FileExists(folder + "/out/A.cs"));
    json other = TwoSets();
    other["pathSet"] = 8;
    write("B.json", other);
    EXPECT_EQ(RunPathSetCommand(folder + "/out", folder + "/Names.json", {folder + "/A.json", folder + "/B.json"}), 0);
    std::string code;
    EXPECT_TRUE(ReadWholeFile(code, folder + "/out/B.cs"));
    EXPECT_NE(code.find("public class PathSet8 : PathSetBase"), std::string::npos);
    EXPECT_EQ(RunPathSetCommand(folder + "/out", folder + "/Missing.json", {folder + "/A.json"}), 1);

    // Two tables of one file name, from two folders: one file for both, so neither is written.
    ASSERT_TRUE(CreateDirectoryRecursive(folder + "/other"));
    // This table has class PathSet8 and A.json has PathSet7, so the output name A.cs is the only
    // thing the two share.
    write("other/A.json", other);
    // The successful run above left an A.cs here; without this deletion the last check would find
    // that old file.
    ASSERT_TRUE(DeleteFileOrDirectory(folder + "/out"));
    EXPECT_EQ(RunPathSetCommand(folder + "/out", folder + "/Names.json", {folder + "/A.json", folder + "/other/A.json"}), 1);
    EXPECT_FALSE(FileExists(folder + "/out/A.cs"));
}
