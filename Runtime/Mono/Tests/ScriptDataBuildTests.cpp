// zorva-data's script behaviours: the tool hosts the runtime with the game's
// assemblies and writes each behaviour's fields as its script's class lays them out.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// Describes one file whose behaviour can refer to its script by object name. The indices below
// depend on the order in the JSON text: objects[1] is the script and objects[2] the behaviour. A
// class name that does not exist is accepted here and fails only in the build.
json Description(const json& behaviourFields, const char* scriptClass = "RoundTrip")
{
    json description = json::parse(R"({ "files": [ { "name": "mainData", "objects": [
        { "name": "scripts", "class": "MonoManager", "pathID": 1,
          "fields": { "m_AssemblyNames": [ "ZorvaEngine.dll", "Assembly-ZorvaScript.dll", "Assembly-CSharp.dll" ] } },
        { "name": "script", "class": "MonoScript", "pathID": 2,
          "fields": { "m_Name": "S", "m_Namespace": "", "m_AssemblyName": "Assembly-CSharp.dll" } },
        { "name": "behaviour", "class": "MonoBehaviour", "pathID": 3 } ] } ] })");
    json& objects = description["files"][0]["objects"];
    objects[1]["fields"]["m_ClassName"] = scriptClass;
    objects[2]["fields"] = behaviourFields;
    return description;
}

// Copies four bytes instead of casting the pointer, so the offset need not be aligned for an
// SInt32. The caller keeps offset + 4 within the string.
SInt32 Word(const std::string& bytes, size_t offset)
{
    SInt32 value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
} // namespace

class ScriptDataBuildTest : public ScriptingTest
{
protected:
    // Builds the description into the data folder's "out"; the stored bytes of path ID 3.
    std::string Build(const json& description, std::string& error)
    {
        const std::string out = m_Folder + "/out";
        const std::vector<std::string> assemblies = {GetBuiltEngineAssemblyPath(),
                                                     GetBuiltTestAssemblyPath()};
        // On failure the caller gets an empty string and the reason in error, so error has to be
        // checked before the bytes are read.
        if (!BuildDataFiles(description, out, assemblies, error))
            return std::string();
        SerializedFile file;
        EXPECT_TRUE(file.InitializeRead(out + "/mainData", 16384, 2, nullptr, 0));
        std::string data;
        EXPECT_TRUE(ReadWholeFile(data, out + "/mainData"));
        for (const SerializedFile::ObjectInfo& info : file.GetObjects())
            if (info.pathID == 3)
                return data.substr(info.byteStart, info.byteSize);
        // Reached only when the build succeeded but the file holds no object with path ID 3.
        ADD_FAILURE() << "no behaviour in the file";
        return std::string();
    }
};

TEST_F(ScriptDataBuildTest, BehaviourFieldsFollowTheScriptClass)
{
    std::string error;
    const std::string bytes =
        Build(Description(
                  {{"m_Script", {{"ref", "script"}}}, {"publicInt", 7}, {"text", "hi"}, {"numbers", {4, 5}}}),
              error);
    // This has to stop the test: after a failed build the string is empty and the reads below
    // would run past its end.
    ASSERT_EQ(error, "");
    // Header: no game object, enabled, the script as (file 0, path ID 2), no name.
    ASSERT_EQ(bytes.size(), 24u + 4 + 4 + 4 + 8 + 12);
    // The header is 8 bytes for the game object, 4 for the padded enabled byte, 8 for the script
    // and 4 for the empty name's length. The script reference therefore starts at 12 and the
    // fields at 24.
    EXPECT_EQ(Word(bytes, 12), 0);
    EXPECT_EQ(Word(bytes, 16), 2);
    // publicInt; marked keeps its constructor's value; flag; text; numbers.
    EXPECT_EQ(Word(bytes, 24), 7);
    float marked;
    std::memcpy(&marked, bytes.data() + 28, 4);
    EXPECT_EQ(marked, 1.5f);
    // The flag is one byte padded to four, so the text's length stands at 36. The two characters
    // at 40 are padded likewise, which puts the count of numbers at 44.
    EXPECT_EQ(bytes[32], 1);
    EXPECT_EQ(Word(bytes, 36), 2);
    EXPECT_EQ(bytes.substr(40, 2), "hi");
    EXPECT_EQ(Word(bytes, 44), 2);
    EXPECT_EQ(Word(bytes, 48), 4);
    EXPECT_EQ(Word(bytes, 52), 5);
    // The build also puts the script assembly into a Managed folder beside the data.
    EXPECT_TRUE(FileExists(m_Folder + "/out/Managed/Assembly-CSharp.dll"));
}

TEST_F(ScriptDataBuildTest, DescriptionsTheToolCannotBuildAreRefused)
{
    // Each case spoils one thing: no assemblies given, a reference to the MonoManager object
    // instead of the script, a class that does not exist, and a field name the class does not
    // know. The error text only has to occur somewhere in the message.
    const struct
    {
        json description;
        bool withAssemblies;
        const char* error;
    } cases[] = {
        {Description({{"m_Script", {{"ref", "script"}}}}), false, "needs the game's assemblies"},
        {Description({{"m_Script", {{"ref", "scripts"}}}}), true, "must refer to a described MonoScript"},
        {Description({{"m_Script", {{"ref", "script"}}}}, "NoSuchClass"), true,
         "is not a usable script class"},
        {Description({{"m_Script", {{"ref", "script"}}}, {"unknown", 1}}), true, "unknown"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        const std::vector<std::string> assemblies = {GetBuiltEngineAssemblyPath(),
                                                     GetBuiltTestAssemblyPath()};
        EXPECT_FALSE(BuildDataFiles(c.description, m_Folder + "/refused",
                                    c.withAssemblies ? assemblies : std::vector<std::string>(), error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}
