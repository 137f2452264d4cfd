/*
 * Checks the path from a JSON description to binary data files and back. Most tests hand a
 * description to BuildDataFiles, which writes into the temporary folder, then either load the
 * result through a PathNamePersistentManager or dump it to JSON and rebuild it for a byte
 * comparison. Refused descriptions are judged by a false return and a piece of the error text. The
 * TypeTreeCodec tests go one level lower and run DecodeFields and EncodeFields on small hand-made
 * type trees and byte buffers, without files. The last tests cover packing a web stream and
 * encoding sound from a WAV built in memory. Tests that load by relative name must enter the
 * temporary folder first and leave it at the end.
 */
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Tools/ZorvaData/AudioClipData.h"
#include "Tools/ZorvaData/DataBuilder.h"
#include "Tools/ZorvaData/TypeTreeCodec.h"
#include "Tools/ZorvaData/WebStreamPacker.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

using nlohmann::json;

namespace
{
// Gives each test its own output folder through TempFolderTest, so names such as
// "level/main.assets" can recur between tests without meeting.
class DataBuilderTest : public TempFolderTest
{
protected:
    // The base runs first because it prepares the folder. The descriptions name their classes as
    // strings, so the test classes are registered before a test body builds anything.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        RegisterTestClasses();
    }
    // The name is relative to the temporary folder. A failed read is recorded with EXPECT_TRUE,
    // since the ASSERT macros cannot be used in a function that returns a value; the caller then
    // carries on with whatever bytes it got.
    std::string Read(const std::string& name)
    {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(bytes, PathOf(name)));
        return bytes;
    }
};

// Covers each kind of reference: to an object listed later (sword), to the object itself (hero in
// its own m_List), null, into another file (gem), and nested inside a struct (m_Holder). The
// "name" of an object is a label for references, separate from its m_Name field. Hero has no
// pathID, while sword and gem set theirs to 7 and 3.
const json kDescription = json::parse(R"({
  "files": [
    { "name": "level/main.assets",
      "objects": [
        { "name": "hero", "class": "TestFieldsObject",
          "fields": { "m_Name": "Hero", "m_Int": 42, "m_Bytes": [1, 2, 3], "m_Position": {"x": 1, "y": 2, "z": 3},
                      "m_Strong": {"ref": "sword"}, "m_List": [{"ref": "hero"}, null, {"file": "shared.assets", "ref": "gem"}],
                      "m_Holder": {"m_Target": {"ref": "sword"}, "m_Count": 2} } },
        { "name": "sword", "class": "TestBaseAsset", "pathID": 7, "fields": { "m_Value": 9 } }
      ] },
    { "name": "shared.assets",
      "objects": [ { "name": "gem", "class": "TestLateDerived", "pathID": 3, "fields": { "m_Extra": 0.5 } } ] }
  ]
})");
} // namespace

TEST_F(DataBuilderTest, BuiltFilesLoadWithTheirReferences)
{
    std::string error;
    ASSERT_TRUE(BuildDataFiles(kDescription, m_Folder, error)) << error;

    PathNamePersistentManager manager(2);
    // The manager is asked for "level/main.assets" and must also find "shared.assets" through
    // hero's reference, both as names relative to the folder.
    SetCurrentDirectory(m_Folder);
    // Hero gave no pathID and is expected under 1, the ID the builder hands to the first object
    // without one.
    const SInt32 heroID = manager.GetInstanceIDFromPathAndFileID("level/main.assets", 1);
    auto* hero = dynamic_zorva_cast<TestFieldsObject>(PPtr<Object>::FromInstanceID(heroID).Resolve());
    ASSERT_NE(hero, nullptr);
    EXPECT_STREQ(hero->GetName(), "Hero");
    EXPECT_EQ(hero->m_Int, 42);
    EXPECT_EQ(hero->m_Bytes, (std::vector<UInt8>{1, 2, 3}));
    EXPECT_EQ(hero->m_Position, Vector3f(1, 2, 3));
    EXPECT_EQ(hero->m_Holder.m_Count, 2);

    auto* sword = dynamic_zorva_cast<TestBaseAsset>(hero->m_Strong.Resolve());
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->m_Value, 9);
    // Two separate references to sword, one direct and one inside m_Holder, must lead to the same
    // instance and not to two copies.
    EXPECT_EQ(hero->m_Holder.m_Target.GetInstanceID(), sword->GetInstanceID());
    ASSERT_EQ(hero->m_List.size(), 3u);
    EXPECT_EQ(hero->m_List[0].GetInstanceID(), heroID);
    // A null in the description is stored as an empty reference, which has instance ID 0, and
    // still takes its place in the list.
    EXPECT_EQ(hero->m_List[1].GetInstanceID(), 0);
    // This reference crosses files: resolving it brings in gem from shared.assets.
    auto* gem = dynamic_zorva_cast<TestLateDerived>(hero->m_List[2].Resolve());
    ASSERT_NE(gem, nullptr);
    EXPECT_FLOAT_EQ(gem->m_Extra, 0.5f);

    // The loaded objects outlive the pointers that found them, so the test destroys them itself
    // before it leaves the folder.
    for (Object* object : std::vector<Object*>{hero, sword, gem})
        DestroyObject(object);
    SetCurrentDirectory("");
}

TEST_F(DataBuilderTest, DumpAndRebuildGiveTheSameBytes)
{
    std::string error;
    ASSERT_TRUE(BuildDataFiles(kDescription, m_Folder, error)) << error;
    // DumpDataFile yields one file's JSON at a time, so the entries are gathered under "files" to
    // give the shape BuildDataFiles takes.
    json dumped = {{"files", json::array()}};
    for (const char* name : {"level/main.assets", "shared.assets"})
    {
        json file;
        ASSERT_TRUE(DumpDataFile(PathOf(name), name, file, error)) << error;
        dumped["files"].push_back(file);
    }
    // The dump refers to sword by its path ID, "#7", where the description used a label. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(dumped["files"][0]["objects"][0]["fields"]["m_Strong"], (json{{"ref", "#7"}}));
    // The description never listed externals; the entry comes from hero's reference to gem in the
    // other file.
    EXPECT_EQ(dumped["files"][0]["externals"], (json{"shared.assets"}));

    // The rebuild goes to a subfolder so that both sets of files exist side by side for the
    // comparison.
    const std::string again = m_Folder + "/again";
    ASSERT_TRUE(BuildDataFiles(dumped, again, error)) << error;
    for (const char* name : {"level/main.assets", "shared.assets"})
        EXPECT_EQ(Read(name), Read(std::string("again/") + name)) << name;
}

TEST_F(DataBuilderTest, SkippedFilesAreReferredToButNotWritten)
{
    std::string error;
    ASSERT_TRUE(BuildDataFiles(kDescription, m_Folder, error)) << error;
    // Skipping shared.assets must not change main.assets by a byte: the skipped file still takes
    // part in resolving hero's reference to gem, and only its writing is left out.
    ASSERT_TRUE(BuildDataFiles(kDescription, m_Folder + "/variant", {}, {"shared.assets"}, error)) << error;
    EXPECT_EQ(Read("level/main.assets"), Read("variant/level/main.assets"));
    EXPECT_FALSE(FileExists(PathOf("variant/shared.assets")));

    // A skip name that matches no file in the description is an error, so a misspelt name does not
    // pass silently. The refusal comes before any output, which is why main.assets must be absent
    // too.
    EXPECT_FALSE(BuildDataFiles(kDescription, m_Folder + "/other", {}, {"missing.assets"}, error));
    EXPECT_NE(error.find("missing.assets"), std::string::npos) << error;
    EXPECT_FALSE(FileExists(PathOf("other/level/main.assets")));
}

TEST_F(DataBuilderTest, RefusesDescriptionsTheClassesCannotTake)
{
    // Each row breaks one rule, and its message is searched for as part of the error, so the
    // surrounding text may vary. Some values are picked to expose a careless conversion: path ID
    // 4294967297 is 2^32 + 1 and would turn into a valid 1 if cut to 32 bits.
    struct Case
    {
        const char* description;
        const char* message;
    } cases[] = {
        {R"({"files": [{"name": "a", "objects": [{"class": "NoSuchClass"}]}]})", "is not a concrete class"},
        {R"({"files": [{"name": "a", "objects": [{"class": "NamedObject"}]}]})", "is not a concrete class"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestBaseAsset", "fields": {"m_Valu": 1}}]}]})",
         "field 'm_Valu' is not a field of this class"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestBaseAsset", "fields": {"m_Value": "x"}}]}]})",
         "field 'm_Value' expects a number"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestFieldsObject", "fields": {"m_Weak": {"ref": "nobody"}}}]}]})",
         "refers to 'nobody'"},
        {R"({"files": [{"name": "../outside", "objects": []}]})", "must be a relative path"},
        {R"({"files": [{"name": "/abs", "objects": []}]})", "must be a relative path"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestBaseAsset", "pathID": 2}, {"class": "TestBaseAsset", "pathID": 2}]}]})",
         "used twice"},
        {R"({"nothing": 1})", "needs a \"files\" array"},
        // Keys the description does not know, and values of the wrong JSON type.
        {R"({"files": [], "version": 2})", "the description: unknown key 'version'"},
        {R"({"files": [{"name": "a", "object": []}]})", "'a': unknown key 'object'"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestBaseAsset", "field": {"m_Value": 1}}]}]})",
         "'a', object 1: unknown key 'field'"},
        {R"({"files": [{"name": "a", "objects": [{"class": 7}]}]})", "class '7' is not a concrete class"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestBaseAsset", "pathID": "3"}]}]})",
         "path ID \"3\" is invalid"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestBaseAsset", "pathID": 4294967297}]}]})",
         "path ID 4294967297 is invalid"},
        {R"({"files": [{"name": "a", "externals": [3]}]})", "an external must be a file name, not 3"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestFieldsObject", "fields": {"m_Weak": {"ref": "x", "file": 2}}}]}]})",
         "field 'm_Weak' expects null or a reference"},
        // Files named outside the data folder, which the player refuses to open the whole file for.
        {R"({"files": [{"name": "a", "externals": [""]}]})", "'a': the external '' must be a relative path"},
        {R"({"files": [{"name": "a", "externals": ["../library/x"]}]})", "the external '../library/x' must be"},
        {R"({"files": [{"name": "a", "externals": ["/abs/x"]}]})", "the external '/abs/x' must be"},
        // The system's calls end a name at a NUL: these would name "..".
        {R"({"files": [{"name": "a", "externals": ["..\u0000x"]}]})", "must be a relative path"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestFieldsObject", "fields": {"m_Weak": {"ref": "#3", "file": "..\u0000x"}}}]}]})",
         "which is not a relative path"},
        {R"({"files": [{"name": "..\u0000b"}]})", "must be a relative path"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestFieldsObject", "fields": {"m_Weak": {"ref": "#3", "file": ""}}}]}]})",
         "field 'm_Weak' refers to the file '', which is not a relative path inside the data folder"},
        {R"({"files": [{"name": "a", "objects": [{"class": "TestFieldsObject", "fields": {"m_List": [{"ref": "#3", "file": "lib/../../x"}]}}]}]})",
         "refers to the file 'lib/../../x', which is not a relative path"},
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(BuildDataFiles(json::parse(c.description), m_Folder, error)) << c.description;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The row named "../outside" must not only fail but also leave nothing beside the temporary
    // folder.
    EXPECT_FALSE(FileExists(m_Folder + "/../outside"));
}

TEST_F(DataBuilderTest, NumbersMustFitTheirFieldsType)
{
    // The rejected values sit just past a limit or would change on conversion: 4294967296 is 2^32
    // and would wrap to 0 in 32 bits, 18446744073709551615 is 2^64 - 1 and would become -1, and
    // 1e39 exceeds the largest float, about 3.4e38. A number written 3.0 is accepted for an
    // integer because it has no fraction to lose.
    const struct
    {
        const char* fields;
        const char* message; // null: accepted
    } cases[] = {
        {R"({"m_Int": 1e30})", "field 'm_Int' value 1e+30 does not fit its type SInt32"},
        {R"({"m_Int": 3.7})", "field 'm_Int' value 3.7 does not fit its type SInt32"},
        {R"({"m_Int": 4294967296})", "field 'm_Int' value 4294967296 does not fit its type SInt32"},
        {R"({"m_Int": -2147483649})", "value -2147483649 does not fit its type SInt32"},
        {R"({"m_Flag": 300})", "field 'm_Flag' expects a bool (true, false, 0 or 1), not 300"},
        {R"({"m_Flag": 0.5})", "field 'm_Flag' expects a bool"},
        {R"({"m_Bytes": [1, 256]})", "field 'm_Bytes[1]' value 256 does not fit its type UInt8"},
        {R"({"m_Bytes": [-1]})", "field 'm_Bytes[0]' value -1 does not fit its type UInt8"},
        {R"({"m_Float": 1e39})", "field 'm_Float' value 1e+39 does not fit its type float"},
        {R"({"m_Numbers": [18446744073709551615]})", "value 18446744073709551615 does not fit its type SInt32"},
        {R"({"m_Int": -2147483648, "m_Flag": 1, "m_Bytes": [0, 255], "m_Float": -3.4e38})", nullptr},
        {R"({"m_Int": 2147483647, "m_Numbers": [3.0, -7]})", nullptr},
    };
    for (const auto& c : cases)
    {
        // Nested braces of key and value pairs become JSON objects here, so each row's fields end
        // up in a single object "hero" in a single file.
        const json description = {
            {"files",
             {{{"name", "n.assets"},
               {"objects", {{{"name", "hero"}, {"class", "TestFieldsObject"}, {"fields", json::parse(c.fields)}}}}}}}};
        std::string error;
        // One comparison covers both outcomes: the build must succeed exactly when the row has no
        // message.
        EXPECT_EQ(BuildDataFiles(description, m_Folder, error), c.message == nullptr) << c.fields;
        if (c.message != nullptr)
        {
            // The error has to lead to the place as well as the cause, so it names the file, the
            // object's label and its class before the field.
            EXPECT_NE(error.find("'n.assets', object 'hero' (TestFieldsObject): "), std::string::npos) << error;
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }

    // The accepted extremes arrive unchanged.
    PathNamePersistentManager manager(2);
    // All rows build the same n.assets, so the file now holds the last accepted row: m_Int
    // 2147483647 and m_Numbers [3.0, -7].
    SetCurrentDirectory(m_Folder);
    auto* hero = dynamic_zorva_cast<TestFieldsObject>(
        PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("n.assets", 1)).Resolve());
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->m_Int, 2147483647);
    EXPECT_EQ(hero->m_Numbers, (std::vector<SInt32>{3, -7}));
    DestroyObject(hero);
    SetCurrentDirectory("");
}

TEST_F(DataBuilderTest, StringsThatAreNotUTF8DumpAsBytesAndRebuildTheSame)
{
    // Text that is not UTF-8 is described as hex under "bytes". In the first m_Name the byte ff
    // can never occur in UTF-8 and c3 opens a sequence that nothing completes; the external's lone
    // e9 is likewise incomplete. The second object's name is proper UTF-8, as a contrast.
    const json description = json::parse(R"({"files": [{"name": "t.assets", "externals": [{"bytes": "e9"}],
        "objects": [{"class": "TestFieldsObject", "fields": {"m_Name": {"bytes": "ff41c3"}}},
                    {"class": "TestBaseAsset", "fields": {"m_Name": "caf\u00e9"}}]}]})");
    std::string error;
    ASSERT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;

    std::ostringstream out, err;
    ASSERT_EQ(RunDumpCommand(PathOf("t.assets"), "t.assets", out, err), 0) << err.str();
    const json dumped = json::parse(out.str());
    const json& file = dumped["files"][0];
    EXPECT_EQ(file["externals"], json::parse(R"([{"bytes": "e9"}])"));
    // Without the hex form these bytes could not be put in JSON text and read back unchanged.
    EXPECT_EQ(file["objects"][0]["fields"]["m_Name"], (json{{"bytes", "ff41c3"}}));
    EXPECT_EQ(file["objects"][1]["fields"]["m_Name"], "caf\u00e9"); // valid UTF-8 stays text

    ASSERT_TRUE(BuildDataFiles(dumped, m_Folder + "/again", error)) << error;
    EXPECT_EQ(Read("t.assets"), Read("again/t.assets"));

    // An odd number of digits, characters that are not hex digits, and an extra key beside "bytes"
    // each make the value unacceptable.
    for (const char* bad : {R"({"bytes": "f"})", R"({"bytes": "zz"})", R"({"bytes": "41", "more": 1})"})
    {
        // Starting from a fresh copy of the good description leaves the one replaced field as the
        // only reason to fail.
        json broken = description;
        broken["files"][0]["objects"][0]["fields"]["m_Name"] = json::parse(bad);
        EXPECT_FALSE(BuildDataFiles(broken, m_Folder, error)) << bad;
        EXPECT_NE(error.find("field 'm_Name' expects a string or {\"bytes\""), std::string::npos) << error;
    }
}

TEST_F(DataBuilderTest, DumpFinishesTheFileAndFailsWhenAnObjectCannotBeDecoded)
{
    const json description = json::parse(R"({"files": [{"name": "d.assets", "objects": [
        {"class": "TestBaseAsset", "fields": {"m_Name": "first", "m_Value": 1}},
        {"class": "TestBaseAsset", "fields": {"m_Name": "ZZZZ", "m_Value": 2}},
        {"class": "TestBaseAsset", "fields": {"m_Name": "third", "m_Value": 3}}]}]})");
    std::string error;
    ASSERT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;
    // The second object's name length becomes huge.
    std::string bytes = Read("d.assets");
    // "ZZZZ" occurs as the second object's name only, so the search lands on that object's data.
    const size_t name = bytes.find("ZZZZ");
    ASSERT_NE(name, std::string::npos);
    // The four bytes before the text hold its length, lowest byte first. Changing the last of them
    // turns 4 into 0x7F000004, or 2130706436, far more than the file holds.
    bytes[name - 1] = char(0x7F);
    WriteFile("d.assets", std::vector<UInt8>(bytes.begin(), bytes.end()));

    std::ostringstream out, err;
    // The command returns 1 but still writes complete JSON, which is why the output is parsed
    // right after the failure.
    EXPECT_EQ(RunDumpCommand(PathOf("d.assets"), "d.assets", out, err), 1);
    const json objects = json::parse(out.str())["files"][0]["objects"];
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["fields"]["m_Value"], 1);
    // The damaged object keeps its place in the list and carries an "error" entry, so the objects
    // around it keep their positions.
    EXPECT_NE(objects[1]["error"].get<std::string>().find("an element count does not fit the data"), std::string::npos);
    // The third object decodes normally, which shows that finding an object does not depend on
    // decoding the one before it.
    EXPECT_EQ(objects[2]["fields"]["m_Value"], 3);
    EXPECT_NE(err.str().find("1 object of '" + PathOf("d.assets") + "' could not be decoded"), std::string::npos)
        << err.str();

    // A file that cannot be read returns 1 as well, so the message is what tells the two failures
    // apart; it includes the system's reason.
    std::ostringstream none, missing;
    EXPECT_EQ(RunDumpCommand(PathOf("nothing.assets"), "x", none, missing), 1);
    EXPECT_NE(missing.str().find("cannot read '" + PathOf("nothing.assets") + "': No such file or directory"),
              std::string::npos)
        << missing.str();
}

namespace
{
// A size of -1 marks a node whose stored length varies, as for the root, arrays and containers
// below. Plain values give their real byte size.
TypeTree CodecNode(const char* name, const char* type, SInt32 size, SInt32 flags = 0)
{
    TypeTree node;
    node.m_Name = name;
    node.m_Type = type;
    node.m_ByteSize = size;
    node.m_MetaFlag = flags;
    return node;
}

// An array node: "size" then one "data" element.
TypeTree CodecArray(const char* name, const char* type, const char* elementType, SInt32 elementSize, SInt32 flags = 0)
{
    // The flags go on the array node and not on its elements, so kAlignBytesFlag pads once after
    // the last element. For five one-byte elements after the 4-byte count, that means 9 bytes
    // padded to 12.
    TypeTree array = CodecNode(name, type, -1, flags);
    array.m_IsArray = 1;
    array.m_Children.push_back(CodecNode("size", "SInt32", 4));
    array.m_Children.push_back(CodecNode("data", elementType, elementSize));
    return array;
}

// A container ("vector", "string") around its array.
TypeTree CodecHolder(const char* name, const char* type, TypeTree array)
{
    // The holder adds a level to the tree but no bytes to the data. "TypelessData" nodes in these
    // tests are arrays themselves and go without a holder.
    TypeTree node = CodecNode(name, type, -1);
    node.m_Children.push_back(array);
    return node;
}

// DecodeFields and EncodeFields need a ReferenceCodec even for trees without references, as here.
// Encode fails with its own message, so an unexpected call would show up in the test's error.
class CodecNoReferences : public ReferenceCodec
{
public:
    json Decode(SInt32, SInt32) override { return json(); }
    bool Encode(const json&, SInt32&, SInt32&, std::string& error) override
    {
        error = "no references here";
        return false;
    }
};

// Appends the value's memory as it stands, in the machine's byte order and without padding. T sets
// the width, so counts are written with an explicit SInt32, and callers add the padding with
// AlignTo4 where the tree asks for it.
template<class T>
void AppendValue(std::vector<UInt8>& bytes, T value)
{
    const UInt8* p = reinterpret_cast<const UInt8*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

void AlignTo4(std::vector<UInt8>& bytes)
{
    // Rounds the size up to a multiple of 4 and fills with zeros: 9 becomes (9 + 3) & ~3 = 12,
    // while 8 stays 8.
    bytes.resize((bytes.size() + 3) & ~size_t(3), 0);
}
} // namespace

// Data cut inside the padding after an aligned field: the value after it is
// refused where it starts, never read from past the end.
TEST(TypeTreeCodec, DataCutInsideAnAlignmentIsRefusedWhereTheNextValueStarts)
{
    // Two trees read the same bytes, because an array of UInt8 and a string are both stored as a
    // count and then one byte per element. They differ in what follows the padding: a plain number
    // in one, the count of a vector in the other.
    TypeTree number = CodecNode("Base", "TestObject", -1);
    number.m_Children.push_back(CodecArray("pixels", "TypelessData", "UInt8", 1, kAlignBytesFlag));
    number.m_Children.push_back(CodecNode("after", "SInt32", 4));
    TypeTree list = CodecNode("Base", "TestObject", -1);
    list.m_Children.push_back(CodecHolder("name", "string", CodecArray("Array", "Array", "char", 1, kAlignBytesFlag)));
    list.m_Children.push_back(CodecHolder("after", "vector", CodecArray("Array", "Array", "float", 4)));
    for (const TypeTree* root : {&number, &list})
    {
        // Five bytes after the count end at byte 9: the padding to 12 is cut at 10.
        std::vector<UInt8> bytes;
        AppendValue<SInt32>(bytes, 5);
        for (UInt8 c : {'a', 'b', 'c', 'd', 'e'})
            AppendValue(bytes, c);
        AppendValue<UInt8>(bytes, 0);
        // Asks for storage no larger than the ten bytes, so that a memory checker has a chance to
        // notice a read past them.
        bytes.shrink_to_fit();
        CodecNoReferences references;
        json fields;
        std::string error;
        EXPECT_FALSE(DecodeFields(*root, bytes, references, fields, error)) << root->m_Children.front().m_Name;
        // The position is 12 although the data has 10 bytes: alignment moves the reader to where
        // the next value would start, and the check must hold from there.
        EXPECT_NE(error.find("the data ends inside a value (at byte 12)"), std::string::npos) << error;
    }
}

// The build carries arrays of numbers as their stored bytes; what it writes
// back must be what the readable JSON form writes, refusals included.
TEST(TypeTreeCodec, NumberArraysCarriedAsBytesEncodeAsTheirJSONFormDoes)
{
    // The flags array has no alignment flag, so the count of pixels starts at byte 22, right after
    // the two flags. Only pixels and name are followed by padding.
    TypeTree root = CodecNode("Base", "TestObject", -1);
    root.m_Children.push_back(CodecHolder("floats", "vector", CodecArray("Array", "Array", "float", 4)));
    root.m_Children.push_back(CodecHolder("flags", "vector", CodecArray("Array", "Array", "bool", 1)));
    root.m_Children.push_back(CodecArray("pixels", "TypelessData", "UInt8", 1, kAlignBytesFlag));
    root.m_Children.push_back(CodecHolder("counts", "vector", CodecArray("Array", "Array", "SInt16", 2)));
    root.m_Children.push_back(CodecHolder("name", "string", CodecArray("Array", "Array", "char", 1, kAlignBytesFlag)));

    // Floats that are not finite stay in JSON form: the encoder refuses
    // infinities, and a NaN's bits are the float conversion's to keep.
    const struct
    {
        // The value sits between two ordinary floats, so a single element decides the form of the
        // whole array. Negative zero checks that the sign bit survives, and 3.25e38 lies just
        // under the float limit.
        float secondFloat;
        // Whether the floats array arrives as stored bytes when the carried form is asked for.
        bool carried;
        // Whether encoding is expected to succeed; the answer must be the same for both forms.
        bool encodes;
    } cases[] = {{-0.0f, true, true},
                 {3.25e38f, true, true},
                 {std::numeric_limits<float>::infinity(), false, false},
                 {std::numeric_limits<float>::quiet_NaN(), false, true}};
    for (const auto& c : cases)
    {
        std::vector<UInt8> bytes;
        AppendValue<SInt32>(bytes, 3);
        for (float value : {1.5f, c.secondFloat, -7.0f})
            AppendValue(bytes, value);
        AppendValue<SInt32>(bytes, 2);
        AppendValue<UInt8>(bytes, 1);
        AppendValue<UInt8>(bytes, 2); // reads as true, written back as 1 (byte 21)
        AppendValue<SInt32>(bytes, 5);
        for (UInt8 pixel : {0, 255, 9, 8, 7})
            AppendValue(bytes, pixel);
        AlignTo4(bytes);
        AppendValue<SInt32>(bytes, 2);
        AppendValue<SInt16>(bytes, -2);
        AppendValue<SInt16>(bytes, 300);
        AppendValue<SInt32>(bytes, 2);
        AppendValue(bytes, 'a');
        AppendValue(bytes, 'b');
        AlignTo4(bytes);

        CodecNoReferences references;
        json plain, carried;
        std::string error;
        ASSERT_TRUE(DecodeFields(root, bytes, references, plain, error)) << error;
        // The final argument asks for number arrays as stored bytes; the call above leaves it out
        // and gets readable JSON arrays.
        ASSERT_TRUE(DecodeFields(root, bytes, references, carried, error, true)) << error;
        EXPECT_TRUE(plain["pixels"].is_array());
        EXPECT_TRUE(carried["pixels"].is_binary());
        EXPECT_TRUE(carried["counts"].is_binary());
        EXPECT_EQ(carried["floats"].is_binary(), c.carried);
        // Bool arrays stay in JSON form even here, because copying them through would keep the
        // stored 2 that the JSON form writes back as 1.
        EXPECT_TRUE(carried["flags"].is_array());
        EXPECT_EQ(carried["name"], "ab");

        std::vector<UInt8> fromPlain, fromCarried;
        std::string plainError, carriedError;
        const bool plainOK = EncodeFields(root, plain, references, fromPlain, plainError);
        // Result, bytes and error text must all agree, also for the infinity row, where both
        // encodings fail and whatever was written before the failure is compared too.
        EXPECT_EQ(EncodeFields(root, carried, references, fromCarried, carriedError), plainOK);
        EXPECT_EQ(fromCarried, fromPlain);
        EXPECT_EQ(carriedError, plainError);
        EXPECT_EQ(plainOK, c.encodes);
        if (plainOK)
        {
            std::vector<UInt8> expected = bytes;
            // Byte 21 is the second flag: 4 for the first count, 12 for three floats, 4 for the
            // flag count and 1 for the first flag come before it. It is the only byte allowed to
            // differ from the input.
            expected[21] = 1;
            EXPECT_EQ(fromCarried, expected);
        }
    }

    // A described array in place of a carried one is written as given.
    json carried;
    std::string error;
    std::vector<UInt8> bytes;
    CodecNoReferences references;
    // This encodes to 28 bytes: 8 for one float with its count, 4 for the empty flags, 8 for four
    // pixels with their count, then 4 each for the empty counts and name.
    ASSERT_TRUE(EncodeFields(root, json{{"floats", {2.0}}, {"flags", json::array()}, {"pixels", {4, 5, 6, 7}},
                                        {"counts", json::array()}, {"name", ""}},
                             references, bytes, error))
        << error;
    ASSERT_TRUE(DecodeFields(root, bytes, references, carried, error, true)) << error;
    // Replaces pixels with an ordinary array of another length, while the other fields stay as the
    // carried decode left them.
    carried["pixels"] = {1};
    std::vector<UInt8> again;
    ASSERT_TRUE(EncodeFields(root, carried, references, again, error)) << error;
    // The first 12 bytes, floats and flags, come before the change and stay the same. After the
    // new pixels (count 1, one byte, padding from 17 to 20) the last 8 bytes follow, the two empty
    // counts.
    std::vector<UInt8> expected(bytes.begin(), bytes.begin() + 8 + 4);
    AppendValue<SInt32>(expected, 1);
    AppendValue<UInt8>(expected, 1);
    AlignTo4(expected);
    expected.insert(expected.end(), bytes.end() - 8, bytes.end());
    EXPECT_EQ(again, expected);
}

TEST(WebStreamPacker, RefusesTwoFilesOfOneName)
{
    std::vector<UInt8> container;
    std::string error;
    // The repeated name is not next to its twin, so comparing neighbours in the given order would
    // miss it.
    EXPECT_FALSE(PackWebStream({{"a", {1}}, {"b", {2}}, {"a", {3}}}, WebStreamPackOptions(), container, error));
    EXPECT_EQ(error, "two files are named \"a\"; a container holds one file a name");
    // The same list without the repeat packs, so the name was the only reason for the refusal.
    EXPECT_TRUE(PackWebStream({{"a", {1}}, {"b", {2}}}, WebStreamPackOptions(), container, error)) << error;
}

namespace
{
// A mono 32-bit float WAV at 8000 Hz holding the samples as given.
std::vector<UInt8> FloatWaveOfSamples(const std::vector<float>& samples)
{
    std::vector<UInt8> bytes;
    // WAV stores numbers with the lowest byte first; shifting the value gives that order on any
    // machine.
    auto put32 = [&bytes](UInt32 v) { for (int i = 0; i < 4; ++i) bytes.push_back(UInt8(v >> (8 * i))); };
    auto put16 = [&bytes](UInt32 v) { bytes.push_back(UInt8(v)); bytes.push_back(UInt8(v >> 8)); };
    // Copies exactly four characters, so the string's closing zero stays out of the chunk name.
    auto tag = [&bytes](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    const UInt32 dataSize = UInt32(samples.size() * 4);
    // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 8 + 16 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    tag("RIFF"); put32(36 + dataSize); tag("WAVE");
    // Format 3 is IEEE float. The rest follows from one channel of 32 bits: 4 bytes a frame, and
    // 8000 frames a second make 32000 bytes a second.
    tag("fmt "); put32(16); put16(3); put16(1); put32(8000); put32(32000); put16(4); put16(32);
    tag("data"); put32(dataSize);
    for (float sample : samples)
    {
        UInt32 bits;
        // Copies the bit pattern instead of converting the number, so NaN and infinity reach the
        // file as they are.
        memcpy(&bits, &sample, 4);
        put32(bits);
    }
    return bytes;
}
} // namespace

// Samples that are no finite number are refused before they reach an encoder,
// with the frame named; finite ones encode.
TEST(AudioEncoding, NonFiniteSamplesAreRefusedWithTheirFrame)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A tenth of a second at 8000 Hz. The sound is mono, so an index in this vector is also the
    // frame number the error reports.
    std::vector<float> tone(800);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(0.1 * double(i)));
    struct Case
    {
        const char* encoding;
        size_t frame;
        float value;
        const char* error; // empty: encoded
    };
    // The bad samples sit near the start and on the very last frame, 799 of 0 to 799, so a check
    // that stops early would let the second one through. The two finite rows show that both
    // encoders work on this sound.
    const Case cases[] = {
        {"mp3", 0, 0.25f, ""},
        {"ogg", 0, 0.25f, ""},
        {"mp3", 7, nan, "the audio file holds a sample that is not a finite number (frame 7): cannot encode as mp3"},
        {"ogg", 799, -inf, "the audio file holds a sample that is not a finite number (frame 799): cannot encode as ogg"},
    };
    for (const Case& c : cases)
    {
        // Each case changes its own copy, so a NaN from one row cannot reach the next.
        std::vector<float> samples = tone;
        samples[c.frame] = c.value;
        std::vector<UInt8> out;
        std::string error;
        const bool encoded = EncodeSoundBytes(FloatWaveOfSamples(samples), c.encoding, out, error);
        EXPECT_EQ(encoded, std::string(c.error).empty()) << c.encoding << " " << c.frame;
        // Compared whole, not searched: success must leave the error empty, and failure must name
        // both the frame and the encoding.
        EXPECT_EQ(error, c.error);
        // A refused sound must leave no partial output behind.
        EXPECT_EQ(out.empty(), !encoded) << c.encoding << " " << c.frame;
    }
}
