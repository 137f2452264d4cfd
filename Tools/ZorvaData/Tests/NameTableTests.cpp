// The description's preprocessing: the names table (references resolved to
// their texts, plain and list entries, the references and tables refused, the
// C# constants written from a table), file copies and parameterised templates.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DescriptionTemplates.h"
#include "Tools/ZorvaData/CSharpNames.h"
#include "Tools/ZorvaData/NameTable.h"

using nlohmann::json;

namespace
{
// A table with a plain text, two texts that need escaping in C#, and a list of two entries, which
// makes [2] the first index out of range.
NameTable SmallTable()
{
    NameTable table;
    table.className = "Names";
    table.texts["Loader"] = "LevelLoader";
    table.texts["Quoted"] = "say \"hi\"\\now";
    // UTF-8 bytes of U+2028, U+0085 and U+2029, then a newline. The literal is split after each of
    // them because b, c and d are hexadecimal digits, which the escape in front would otherwise
    // take in.
    table.texts["Lines"] = "a\xE2\x80\xA8" "b\xC2\x85" "c\xE2\x80\xA9" "d\ne";
    table.lists["Awards"] = {"a0", "a1"};
    return table;
}

// A file of the text in the test's own folder, removed with it however the test ends.
std::string WriteTemporary(const TempFolder& folder, const std::string& text)
{
    // Counts across the tests of the process, so several files in one folder get different names
    // and do not overwrite each other.
    static int made = 0;
    const std::string path = folder.PathOf("names" + std::to_string(++made) + ".json");
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns a string.
    EXPECT_TRUE(WriteBytesToFile(text.data(), int(text.size()), path)) << path;
    return path;
}
} // namespace

TEST(NameTable, ResolvesReferencesAnywhereInADescription)
{
    // References stand in a file's name, in an object's field and inside a list. A lone "$" and
    // the number 7 are no references and must pass through unchanged.
    json description = {{"files", {{{"name", "$Loader"},
                                    {"objects", {{{"m_Name", "$Awards[1]"}, {"tags", {"$Loader", "plain", "$", 7}}}}}}}}};
    std::string error;
    ASSERT_TRUE(ResolveNames(description, SmallTable(), error)) << error;
    EXPECT_EQ("LevelLoader", description["files"][0]["name"]);
    EXPECT_EQ("a1", description["files"][0]["objects"][0]["m_Name"]);
    EXPECT_EQ(json({"LevelLoader", "plain", "$", 7}), description["files"][0]["objects"][0]["tags"]);
}

TEST(NameTable, ResolvesNamesInsideLongerTexts)
{
    // The first two texts resolve, the second with two references side by side. The other four are
    // refused: a brace left open, an empty name, an unknown name, and a "$" within the braces.
    json value = {"Assets/${Loader}.scene", "${Loader}${Awards[0]}x", "${Loader", "${}", "${Missing}", "${$Loader}"};
    std::string error;
    // ResolveNames rewrites its argument, so it works on copies.
    json first = value[0], second = value[1];
    ASSERT_TRUE(ResolveNames(first, SmallTable(), error)) << error;
    ASSERT_TRUE(ResolveNames(second, SmallTable(), error)) << error;
    EXPECT_EQ("Assets/LevelLoader.scene", first);
    EXPECT_EQ("LevelLoadera0x", second);
    for (size_t i = 2; i < value.size(); ++i)
    {
        json bad = value[i];
        // Cleared so that a text found afterwards comes from this call and not from an earlier
        // one.
        error.clear();
        EXPECT_FALSE(ResolveNames(bad, SmallTable(), error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(NameTable, RefusesUnknownNamesAndBadIndexes)
{
    // Besides the unknown name, these are a list without an index, an index on a plain text, and
    // indexes that are past the end, not a number, empty or not closed.
    const char* refused[] = {"$Missing", "$Awards", "$Awards[2]", "$Awards[x]", "$Awards[]", "$Loader[0]",
                             "$Awards[1", "$Awards[99999999]"};
    for (const char* reference : refused)
    {
        json value = {{"m_Name", reference}};
        std::string error;
        EXPECT_FALSE(ResolveNames(value, SmallTable(), error)) << reference;
        // The message must quote the reference as written, so that its place in a long description
        // can be found.
        EXPECT_NE(std::string::npos, error.find(reference)) << error;
    }
}

TEST(NameTable, ReadsTablesAndRefusesMalformedOnes)
{
    const TempFolder folder;
    const std::string good = WriteTemporary(folder, R"({"class": "Names", "names": {"A": "x", "L": ["1", "2"]}})");
    NameTable table;
    std::string error;
    ASSERT_TRUE(ReadNameTableFile(good, table, error)) << error;
    EXPECT_EQ("x", table.texts["A"]);
    EXPECT_EQ(2u, table.lists["L"].size());

    // The first entries lack the object, the class or a legal identifier; the last is cut off. A
    // list with one entry that is not text is refused as a whole.
    const char* bad[] = {"[]", "{\"names\": {}}", "{\"class\": \"1x\", \"names\": {}}",
                         "{\"class\": \"N\", \"names\": {\"a b\": \"x\"}}",
                         // C# keywords as the class or a constant: code that does not compile.
                         "{\"class\": \"class\", \"names\": {}}", "{\"class\": \"N\", \"names\": {\"int\": \"x\"}}",
                         "{\"class\": \"N\", \"names\": {\"static\": [\"x\"]}}",
                         // A constant of the class's own name, which C# keeps for its constructors.
                         "{\"class\": \"N\", \"names\": {\"N\": \"x\"}}",
                         "{\"class\": \"N\", \"names\": {\"A\": 3}}", "{\"class\": \"N\", \"names\": {\"A\": [\"x\", 3]}}",
                         "{\"class\": \"N\""};
    for (const char* text : bad)
    {
        const std::string path = WriteTemporary(folder, text);
        EXPECT_FALSE(ReadNameTableFile(path, table, error)) << text;
    }
    // A file that cannot be read is reported like a malformed one, by a false result.
    EXPECT_FALSE(ReadNameTableFile("/nonexistent/names.json", table, error));

    // A text the parser refuses is refused with the parser's reason.
    const struct
    {
        const char* text;
        const char* said;
    } unreadable[] = {
        {"{\"class\": \"N\", \"names\": {\"A\": [\"x\", 1e999]}}", "is not valid JSON ([json.exception.out_of_range.406] number overflow"},
        {"{\"class\": \"N\"", "is not valid JSON ([json.exception.parse_error.101]"},
        {"[1, 2]", "is not a JSON object"},
    };
    // 1e999 is well-formed JSON but exceeds a double, so the parser's range error must be passed
    // on. "[1, 2]" parses and fails on its type instead, with the table's own message.
    for (const auto& c : unreadable)
    {
        EXPECT_FALSE(ReadNameTableFile(WriteTemporary(folder, c.text), table, error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.said)) << error;
    }

    // Names longer than the compiler takes are refused, saying so; the longest it takes are kept.
    const std::string tooLong(kLongestCSharpName + 1, 'n');
    // One character over the limit, tried as the class and as a constant. The two go through
    // different messages, and the constant's states the limit.
    const struct
    {
        std::string text;
        const char* said;
    } tooLongNames[] = {
        {"{\"class\": \"" + tooLong + "\", \"names\": {}}", "\"class\" must name the C# class (a name of letters"},
        {"{\"class\": \"N\", \"names\": {\"" + tooLong + "\": \"x\"}}",
         "is not a constant name (longer than the 512 characters of a C# name)"},
    };
    for (const auto& c : tooLongNames)
    {
        EXPECT_FALSE(ReadNameTableFile(WriteTemporary(folder, c.text), table, error)) << c.said;
        EXPECT_NE(std::string::npos, error.find(c.said)) << error;
    }
    // Exactly at the limit for both names, which pins the comparison: with the check one too
    // strict, this file would be refused.
    const std::string longest = WriteTemporary(folder, "{\"class\": \"" + std::string(kLongestCSharpName, 'C') +
                                                           "\", \"names\": {\"" + std::string(kLongestCSharpName, 'n') +
                                                           "\": \"x\"}}");
    EXPECT_TRUE(ReadNameTableFile(longest, table, error)) << error;

    // A name given twice is refused; the same key in two objects is not a repeat.
    const std::string twice = WriteTemporary(folder, R"({"class": "N", "names": {"A": "x", "B": "z", "A": "y"}})");
    // The repeated "A" is not next to the first one, so comparing neighbouring keys would miss it.
    EXPECT_FALSE(ReadNameTableFile(twice, table, error));
    EXPECT_NE(std::string::npos, error.find("\"A\" is given twice")) << error;
    // "names" is a key of the outer object and of the inner one. "class" comes last here, so the
    // reader cannot depend on the order of the keys.
    const std::string nested = WriteTemporary(folder, R"({"names": {"names": "x", "var": "y"}, "class": "N"})");
    EXPECT_TRUE(ReadNameTableFile(nested, table, error)) << error;
    EXPECT_EQ("x", table.texts["names"]);
    EXPECT_EQ("y", table.texts["var"]) << "a contextual word stays a name";
}

TEST(NameTable, WritesEscapedConstantsAndLists)
{
    const std::string source = WriteNameClass(SmallTable());
    EXPECT_NE(std::string::npos, source.find("public static class Names"));
    EXPECT_NE(std::string::npos, source.find("public const string Loader = \"LevelLoader\";"));
    // The C++ literal escapes a second time. In the written source, each quote has one backslash
    // before it and the backslash has become two.
    EXPECT_NE(std::string::npos, source.find("public const string Quoted = \"say \\\"hi\\\"\\\\now\";"));
    // Every character that ends a line in C# (U+2028, U+0085 and U+2029 among them) escaped: a literal holds none.
    EXPECT_NE(std::string::npos, source.find("public const string Lines = \"a\\u2028b\\u0085c\\u2029d\\ne\";")) << source;
    // A C# array cannot be a const with contents, so lists are written as static readonly fields.
    EXPECT_NE(std::string::npos, source.find("public static readonly string[] Awards = { \"a0\", \"a1\" };"));
}

TEST(NameTable, DescriptionNamesItsTable)
{
    const TempFolder folder;
    const std::string path = WriteTemporary(folder, R"({"class": "Names", "names": {"A": "x"}})");
    // "names" holds the path of the table's file, not the table itself.
    json description = {{"names", path}, {"files", {"$A"}}};
    std::string error;
    ASSERT_TRUE(ResolveDescriptionNames(description, error)) << error;
    // The whole description is compared, which also shows that the "names" entry is removed once
    // it has been used.
    EXPECT_EQ(json({{"files", {"x"}}}), description);
    // Without a "names" entry nothing is resolved, so "$A" stays as text and the call still
    // succeeds.
    json unnamed = {{"files", {"$A"}}};
    ASSERT_TRUE(ResolveDescriptionNames(unnamed, error));
    EXPECT_EQ("$A", unnamed["files"][0]);
    json wrongType = {{"names", 3}};
    EXPECT_FALSE(ResolveDescriptionNames(wrongType, error));
}

TEST(NameTable, FileCopiesTakeAnEarlierFilesObjects)
{
    // The second file has a name and a source but no objects of its own; the copy fills them in
    // and leaves its name alone.
    json description = {{"files", {{{"name", "level0"}, {"objects", {{{"name", "a"}}}}},
                                   {{"name", "level1"}, {"copyOf", "level0"}}}}};
    std::string error;
    ASSERT_TRUE(ExpandFileCopies(description, error)) << error;
    EXPECT_EQ("level1", description["files"][1]["name"]);
    EXPECT_EQ(description["files"][0]["objects"], description["files"][1]["objects"]);
    // Refused are a copy placed before its source, a copy that also has objects, a source that is
    // not text, and a copy with an unknown entry in place of its name.
    const json refused[] = {
        {{"files", {{{"name", "level1"}, {"copyOf", "level0"}}, {{"name", "level0"}}}}},
        {{"files", {{{"name", "level0"}}, {{"name", "level1"}, {"copyOf", "level0"}, {"objects", json::array()}}}}},
        {{"files", {{{"name", "level0"}}, {{"name", "level1"}, {"copyOf", 3}}}}},
        {{"files", {{{"name", "level0"}}, {{"copyOf", "level0"}, {"other", 1}}}}},
    };
    // Taken by value, because the function edits the description and the table is const.
    for (json copy : refused)
        EXPECT_FALSE(ExpandFileCopies(copy, error)) << copy.dump();
}

TEST(DescriptionTemplates, UsesExpandInPlaceWithTheirValues)
{
    // A null default marks a parameter that a use must set; "x" and "layer" have defaults. "pair"
    // uses "spot" twice and passes its own parameter on, once as a whole value and once inside a
    // longer text, so values must be filled in before the inner use is expanded.
    json description = json::parse(R"({
      "templates": {
        "spot": {"parameters": {"n": null, "x": 0, "layer": 8},
                 "objects": [{"name": "spot@{n}", "class": "GameObject",
                              "fields": {"m_Name": "Spot_@{n}", "m_Layer": "@layer"}},
                             {"name": "spot@{n}T", "class": "Transform",
                              "fields": {"m_GameObject": {"ref": "spot@{n}"}, "m_LocalPosition": {"x": "@x", "y": 1.5}}}]},
        "pair": {"parameters": {"base": null},
                 "objects": [{"use": "spot", "with": {"n": "@base", "x": 2.5}},
                             {"use": "spot", "with": {"n": "@{base}1"}}]}
      },
      "files": [{"name": "level0", "objects": [{"name": "first"}, {"use": "pair", "with": {"base": 7}}, {"name": "last"}]},
                {"name": "level1", "copyOf": "level0"}]
    })");
    std::string error;
    ASSERT_TRUE(ExpandTemplates(description, error)) << error;
    EXPECT_FALSE(description.contains("templates"));
    const json& objects = description["files"][0]["objects"];
    // The pair gives two spots of two objects each: 1 + 2 * 2 + 1 = 6. The order is kept, with the
    // expansion standing where the use was.
    ASSERT_EQ(6u, objects.size());
    EXPECT_EQ("first", objects[0]["name"]);
    EXPECT_EQ("spot7", objects[1]["name"]);
    EXPECT_EQ("Spot_7", objects[1]["fields"]["m_Name"]);
    // "@layer" is the entire text, so the parameter's number replaces it as a number. Inside a
    // longer text, as in "Spot_@{n}", the 7 is turned into characters.
    EXPECT_EQ(8, objects[1]["fields"]["m_Layer"]);
    EXPECT_EQ("spot7", objects[2]["fields"]["m_GameObject"]["ref"]);
    EXPECT_EQ(2.5, objects[2]["fields"]["m_LocalPosition"]["x"]);
    // The base 7 makes "@{base}1" the text "71", which in turn gives "spot@{n}" its ending.
    EXPECT_EQ("spot71", objects[3]["name"]);
    // The second use sets no "x", so the default applies and not the 2.5 of the use before it.
    EXPECT_EQ(0, objects[4]["fields"]["m_LocalPosition"]["x"]);
    EXPECT_EQ("last", objects[5]["name"]);
    // Expanded before the copies, so a copy holds the expanded objects.
    ASSERT_TRUE(ExpandFileCopies(description, error)) << error;
    EXPECT_EQ(objects, description["files"][1]["objects"]);
}

TEST(DescriptionTemplates, RefusesMalformedTemplatesAndUses)
{
    const std::string spot = R"("templates": {"spot": {"parameters": {"n": null}, "objects": [{"name": "s@{n}"}]}})";
    // Puts one use into a file beside the valid template, so that the use is the thing at fault in
    // the cases built with it.
    auto withUse = [&](const std::string& use)
    { return "{" + spot + R"(, "files": [{"name": "f", "objects": [)" + use + "]}]}"; };
    // The template that uses itself has no natural end and is stopped by the depth limit of 16.
    // The last three descriptions have no files at all: malformed templates are refused even when
    // nothing uses them.
    const struct
    {
        std::string description;
        const char* message;
    } refused[] = {
        {withUse(R"({"use": "other"})"), "names no template"},
        {withUse(R"({"use": "spot"})"), "leaves its parameter \"n\" unset"},
        {withUse(R"({"use": "spot", "with": {"n": 1, "m": 2}})"), "sets \"m\""},
        {withUse(R"({"use": "spot", "with": {"n": []}})"), "not text or a number"},
        {withUse(R"({"use": "spot", "with": 3})"), "must be an object"},
        {withUse(R"({"use": "spot", "with": {"n": 1}, "name": "x"})"), "only \"use\" and \"with\""},
        {R"({"templates": {"t": {"objects": [{"name": "@missing"}]}}, "files": [{"name": "f", "objects": [{"use": "t"}]}]})",
         "\"@missing\", which is not one of its parameters"},
        {R"({"templates": {"t": {"objects": [{"use": "t"}]}}, "files": [{"name": "f", "objects": [{"use": "t"}]}]})",
         "nest deeper than 16"},
        {R"({"templates": {"t": {"objects": 3}}})", "must be {"},
        {R"({"templates": {"t": {"objects": [], "extra": 1}}})", "must be {"},
        {R"({"templates": 3})", "must be an object"},
    };
    for (const auto& entry : refused)
    {
        // Parsed anew for each case, since expansion changes the description it is given.
        json description = json::parse(entry.description);
        std::string error;
        EXPECT_FALSE(ExpandTemplates(description, error)) << entry.description;
        EXPECT_NE(std::string::npos, error.find(entry.message)) << error;
    }
    // Outside templates nothing is substituted, and texts inside them that only
    // look like parameters stay as they are.
    json plain = json::parse(R"({"templates": {"t": {"objects": [{"name": "a@b.c", "text": "@{not closed", "at": "@"}]}},
                                 "files": [{"name": "f", "objects": [{"name": "@x"}, {"use": "t"}]}]})");
    std::string error;
    ASSERT_TRUE(ExpandTemplates(plain, error)) << error;
    const json& objects = plain["files"][0]["objects"];
    // "@x" would be refused inside a template without such a parameter, but this object stands
    // directly in the file.
    EXPECT_EQ("@x", objects[0]["name"]);
    // An "@" counts at the start of a text or with braces. In the middle, as here, it is ordinary
    // text.
    EXPECT_EQ("a@b.c", objects[1]["name"]);
    // An open brace is left alone here, unlike "${" in the names table, where an unclosed
    // reference is an error.
    EXPECT_EQ("@{not closed", objects[1]["text"]);
    EXPECT_EQ("@", objects[1]["at"]);
}
