// The binding table parser: imports read further tables in place, and the
// checks that span files still see every call.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "Tests/Support/TempFolder.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tests/Support/OddFiles.h"
#include "Tools/BindingsGenerator/BindingsTable.h"

namespace
{
// Each test writes small tables into the fixture's folder and parses them from there. A refused
// table ends the process through Fail, so the tests of errors run the parser under EXPECT_EXIT,
// which does so in a child process and leaves the test run alive.
class BindingsTableTest : public TempFolderTest
{
protected:
    std::string Write(const std::string& name, const std::string& text)
    {
        std::string path = PathOf(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file, so the text is there before a test parses the path. Writing a name again
        // replaces the earlier text.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(BindingsTableTest, ImportsReadTheirTablesInPlaceRelativeToTheImporter)
{
    Write("Area.table", "namespace ZorvaEngine\nclass Input\n    static bool GetKeyInt(int key)\n");
    // The import stands between two classes, so reading it in place must give Object, Input, Time.
    // Adding imported types at the end would give Object, Time, Input.
    std::string root = Write("Root.table", "class Object\n    static bool CompareBaseObjects(Object a, Object b)\n"
                                           "import \"Area.table\"\n"
                                           "class Time\n    static float deltaTime { get; }\n");
    Table table = ParseTable(root);
    ASSERT_EQ(table.types.size(), 3u);
    EXPECT_EQ(table.types[0].name, "Object");
    EXPECT_EQ(table.types[1].name, "Input");
    EXPECT_EQ(table.types[1].file, PathOf("Area.table"));
    EXPECT_EQ(table.types[2].name, "Time");
    EXPECT_EQ(table.types[2].file, root);
    // One call from each class: CompareBaseObjects, GetKeyInt and the getter of deltaTime. A
    // property with only "get" counts once.
    EXPECT_EQ(CallCount(table), 3);
    // The list holds imported tables only; the root passed to ParseTable is not in it.
    ASSERT_EQ(table.files.size(), 1u);
    EXPECT_EQ(table.files[0], PathOf("Area.table"));
}

TEST_F(BindingsTableTest, TheFingerprintCoversImportedCalls)
{
    Write("Area.table", "class Input\n    static bool GetKeyInt(int key)\n");
    std::string root = Write("Root.table", "import \"Area.table\"\n");
    uint64_t before = ComputeFingerprint(ParseTable(root));
    // Only a parameter type changes, from int to uint, and only in the imported file. The root's
    // text and every name stay the same, so a fingerprint of those alone would not notice.
    Write("Area.table", "class Input\n    static bool GetKeyInt(uint key)\n");
    EXPECT_NE(ComputeFingerprint(ParseTable(root)), before);
}

TEST_F(BindingsTableTest, ClassesMaySpanTablesButCallsStayUnique)
{
    Write("Area.table", "class Object\n    string name { get; }\n");
    std::string root = Write("Root.table", "class Object\n    static bool CompareBaseObjects(Object a, Object b)\n"
                                           "import \"Area.table\"\n");
    EXPECT_EQ(CallCount(ParseTable(root)), 2);

    Write("Twice.table", "class Object\n    static bool CompareBaseObjects(Object a, Object b)\n");
    std::string clash = Write("Clash.table", "class Object\n    static bool CompareBaseObjects(Object a, Object b)\n"
                                             "import \"Twice.table\"\n");
    EXPECT_EXIT(ParseTable(clash), testing::ExitedWithCode(1),
                "Twice.table:2: error: two calls named Object::CompareBaseObjects");
}

TEST_F(BindingsTableTest, OverrideMarksOnlyItsCall)
{
    std::string root =
        Write("Root.table", "class Object\n    override string ToString()\n    string name { get; }\n");
    Table table = ParseTable(root);
    ASSERT_EQ(CallCount(table), 2);
    const Call& toString = table.types[0].calls[0];
    EXPECT_EQ(toString.managedName, "ToString");
    EXPECT_EQ(toString.returnType, "string");
    EXPECT_EQ(toString.access, "public");
    EXPECT_TRUE(toString.isOverride);
    // The second call is the getter of name, declared right after the override; the mark must not
    // carry over to it.
    EXPECT_FALSE(table.types[0].calls[1].isOverride);
}

TEST_F(BindingsTableTest, MissingAndCircularImportsFail)
{
    std::string missing = Write("Missing.table", "import \"Nowhere.table\"\n");
    EXPECT_EXIT(ParseTable(missing), testing::ExitedWithCode(1), "Nowhere.table:0: error: cannot open the table");

    Write("A.table", "import \"B.table\"\n");
    Write("B.table", "import \"A.table\"\n");
    EXPECT_EXIT(ParseTable(PathOf("A.table")), testing::ExitedWithCode(1), "A.table:0: error: the table imports itself");
}

// The stream was checked before its close, which is where a text smaller
// than its buffer is written: a full disk left an empty output and status 0.
TEST_F(BindingsTableTest, AnOutputThatCannotBeWrittenFails)
{
    // In a child of its own, whose output goes to a pipe (a death test's
    // goes to a file, which the full disk would swallow).
    const std::string path = PathOf("Calls.h");
    const ChildRun run = RunInChild(
        [&]
        {
            FillTheDisk();
            WriteIfChanged(path, "// a short output\n");
            return std::string("written");
        });
    // Fail exits inside WriteIfChanged, so the function given to the child must not get as far as
    // returning "written".
    EXPECT_FALSE(run.ended) << run.output;
    EXPECT_EQ(run.output, path + ":0: error: cannot write\n");
}
} // namespace

// The engine's own table: the scripting API registers 357 calls in 52 classes.
TEST(EngineBindingsTable, RegistersEveryCallOfTheScriptingApi)
{
    Table table = ParseTable(std::string(ZorvaSourceDir()) + "/Runtime/Export/InternalCalls.table");
    std::set<std::string> classes;
    // A class may be written in several blocks, so names go into a set and count once; blocks
    // without calls are left out.
    for (const TypeBlock& block : table.types)
        if (!block.calls.empty())
            classes.insert(block.nameSpace + "." + block.name);
    EXPECT_EQ(CallCount(table), 357);
    EXPECT_EQ(classes.size(), 52u);
}
