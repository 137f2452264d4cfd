// The names table: references in descriptions resolved to their texts (plain
// and list entries), the references that are refused, tables that are refused,
// and the C# constants written from a table.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "Tools/ZorvaData/NameTable.h"

using nlohmann::json;

namespace
{
NameTable SmallTable()
{
    NameTable table;
    table.className = "Names";
    table.texts["Loader"] = "LevelLoader";
    table.texts["Quoted"] = "say \"hi\"\\now";
    table.lists["Awards"] = {"a0", "a1"};
    return table;
}

std::string WriteTemporary(const std::string& text)
{
    char path[] = "/tmp/nametableXXXXXX";
    int fd = mkstemp(path);
    close(fd);
    std::ofstream(path) << text;
    return path;
}
} // namespace

TEST(NameTable, ResolvesReferencesAnywhereInADescription)
{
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
    json value = {"Assets/${Loader}.scene", "${Loader}${Awards[0]}x", "${Loader", "${}", "${Missing}", "${$Loader}"};
    std::string error;
    json first = value[0], second = value[1];
    ASSERT_TRUE(ResolveNames(first, SmallTable(), error)) << error;
    ASSERT_TRUE(ResolveNames(second, SmallTable(), error)) << error;
    EXPECT_EQ("Assets/LevelLoader.scene", first);
    EXPECT_EQ("LevelLoadera0x", second);
    for (size_t i = 2; i < value.size(); ++i)
    {
        json bad = value[i];
        error.clear();
        EXPECT_FALSE(ResolveNames(bad, SmallTable(), error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(NameTable, RefusesUnknownNamesAndBadIndexes)
{
    const char* refused[] = {"$Missing", "$Awards", "$Awards[2]", "$Awards[x]", "$Awards[]", "$Loader[0]",
                             "$Awards[1", "$Awards[99999999]"};
    for (const char* reference : refused)
    {
        json value = {{"m_Name", reference}};
        std::string error;
        EXPECT_FALSE(ResolveNames(value, SmallTable(), error)) << reference;
        EXPECT_NE(std::string::npos, error.find(reference)) << error;
    }
}

TEST(NameTable, ReadsTablesAndRefusesMalformedOnes)
{
    const std::string good = WriteTemporary(R"({"class": "Names", "names": {"A": "x", "L": ["1", "2"]}})");
    NameTable table;
    std::string error;
    ASSERT_TRUE(ReadNameTableFile(good, table, error)) << error;
    EXPECT_EQ("x", table.texts["A"]);
    EXPECT_EQ(2u, table.lists["L"].size());
    remove(good.c_str());

    const char* bad[] = {"[]", "{\"names\": {}}", "{\"class\": \"1x\", \"names\": {}}",
                         "{\"class\": \"N\", \"names\": {\"a b\": \"x\"}}",
                         "{\"class\": \"N\", \"names\": {\"A\": 3}}", "{\"class\": \"N\", \"names\": {\"A\": [\"x\", 3]}}",
                         "{\"class\": \"N\""};
    for (const char* text : bad)
    {
        const std::string path = WriteTemporary(text);
        EXPECT_FALSE(ReadNameTableFile(path, table, error)) << text;
        remove(path.c_str());
    }
    EXPECT_FALSE(ReadNameTableFile("/nonexistent/names.json", table, error));
}

TEST(NameTable, WritesEscapedConstantsAndLists)
{
    const std::string source = WriteNameClass(SmallTable());
    EXPECT_NE(std::string::npos, source.find("public static class Names"));
    EXPECT_NE(std::string::npos, source.find("public const string Loader = \"LevelLoader\";"));
    EXPECT_NE(std::string::npos, source.find("public const string Quoted = \"say \\\"hi\\\"\\\\now\";"));
    EXPECT_NE(std::string::npos, source.find("public static readonly string[] Awards = { \"a0\", \"a1\" };"));
}

TEST(NameTable, DescriptionNamesItsTable)
{
    const std::string path = WriteTemporary(R"({"class": "Names", "names": {"A": "x"}})");
    json description = {{"names", path}, {"files", {"$A"}}};
    std::string error;
    ASSERT_TRUE(ResolveDescriptionNames(description, error)) << error;
    EXPECT_EQ(json({{"files", {"x"}}}), description);
    json unnamed = {{"files", {"$A"}}};
    ASSERT_TRUE(ResolveDescriptionNames(unnamed, error));
    EXPECT_EQ("$A", unnamed["files"][0]);
    json wrongType = {{"names", 3}};
    EXPECT_FALSE(ResolveDescriptionNames(wrongType, error));
    remove(path.c_str());
}

TEST(NameTable, FileCopiesTakeAnEarlierFilesObjects)
{
    json description = {{"files", {{{"name", "level0"}, {"objects", {{{"name", "a"}}}}},
                                   {{"name", "level1"}, {"copyOf", "level0"}}}}};
    std::string error;
    ASSERT_TRUE(ExpandFileCopies(description, error)) << error;
    EXPECT_EQ("level1", description["files"][1]["name"]);
    EXPECT_EQ(description["files"][0]["objects"], description["files"][1]["objects"]);
    const json refused[] = {
        {{"files", {{{"name", "level1"}, {"copyOf", "level0"}}, {{"name", "level0"}}}}},
        {{"files", {{{"name", "level0"}}, {{"name", "level1"}, {"copyOf", "level0"}, {"objects", json::array()}}}}},
        {{"files", {{{"name", "level0"}}, {{"name", "level1"}, {"copyOf", 3}}}}},
        {{"files", {{{"name", "level0"}}, {{"copyOf", "level0"}, {"other", 1}}}}},
    };
    for (json copy : refused)
        EXPECT_FALSE(ExpandFileCopies(copy, error)) << copy.dump();
}
