#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/TestClasses.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
class DataBuilderTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        RegisterTestClasses();
    }
    std::string Read(const std::string& name)
    {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(bytes, PathOf(name)));
        return bytes;
    }
};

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
    SetCurrentDirectory(m_Folder);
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
    EXPECT_EQ(hero->m_Holder.m_Target.GetInstanceID(), sword->GetInstanceID());
    ASSERT_EQ(hero->m_List.size(), 3u);
    EXPECT_EQ(hero->m_List[0].GetInstanceID(), heroID);
    EXPECT_EQ(hero->m_List[1].GetInstanceID(), 0);
    auto* gem = dynamic_zorva_cast<TestLateDerived>(hero->m_List[2].Resolve());
    ASSERT_NE(gem, nullptr);
    EXPECT_FLOAT_EQ(gem->m_Extra, 0.5f);

    for (Object* object : std::vector<Object*>{hero, sword, gem})
        DestroyObject(object);
    SetCurrentDirectory("");
}

TEST_F(DataBuilderTest, DumpAndRebuildGiveTheSameBytes)
{
    std::string error;
    ASSERT_TRUE(BuildDataFiles(kDescription, m_Folder, error)) << error;
    json dumped = {{"files", json::array()}};
    for (const char* name : {"level/main.assets", "shared.assets"})
    {
        json file;
        ASSERT_TRUE(DumpDataFile(PathOf(name), name, file, error)) << error;
        dumped["files"].push_back(file);
    }
    EXPECT_EQ(dumped["files"][0]["objects"][0]["fields"]["m_Strong"], (json{{"ref", "#7"}}));
    EXPECT_EQ(dumped["files"][0]["externals"], (json{"shared.assets"}));

    const std::string again = m_Folder + "/again";
    ASSERT_TRUE(BuildDataFiles(dumped, again, error)) << error;
    for (const char* name : {"level/main.assets", "shared.assets"})
        EXPECT_EQ(Read(name), Read(std::string("again/") + name)) << name;
}

TEST_F(DataBuilderTest, RefusesDescriptionsTheClassesCannotTake)
{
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
    };
    for (const Case& c : cases)
    {
        std::string error;
        EXPECT_FALSE(BuildDataFiles(json::parse(c.description), m_Folder, error)) << c.description;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    EXPECT_FALSE(FileExists(m_Folder + "/../outside"));
}
