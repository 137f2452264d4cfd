// The network manager's settings and network views through the data tool:
// described, built, dumped back, and loaded (the prefab lookup rebuilt).
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// Checks that a data file built from JSON can be dumped back unchanged and also loaded as live
// objects. The description is built into a file in a temporary folder, and that one file is read
// twice: by the dump tool, which shows what was stored, and by a persistent manager, which shows
// what the loaded manager derives from it. The folder is made anew before the test and removed
// after it, so the file must be built before either reader runs.
class NetworkDataTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zorva-network-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        DeleteFileOrDirectory(m_Folder);
        ObjectModelTest::TearDown();
    }
    std::string m_Folder;
};

json Guid(UInt32 first)
{
    return {{"data[0]", first}, {"data[1]", 7}, {"data[2]", 8}, {"data[3]", 9}};
}

TEST_F(NetworkDataTest, SettingsAndViewsDumpBackAndTheSmallerGUIDNamesAPrefab)
{
    // One prefab is listed under two GUIDs with the larger first, so neither the dump order nor
    // the reverse lookup can pass by keeping the order of the input.
    const json description = {
        {"files",
         {{{"name", "mainData"},
           {"objects",
            {{{"name", "network"},
              {"class", "NetworkManager"},
              {"pathID", 17},
              {"fields",
               {{"m_DebugLevel", 1},
                {"m_Sendrate", 20},
                {"m_AssetToPrefab",
                 {{{"first", Guid(0x90000000u)}, {"second", {{"ref", "prefab"}}}},
                  {{"first", Guid(5)}, {"second", {{"ref", "prefab"}}}}}}}}},
             {{"name", "prefab"}, {"class", "GameObject"}, {"pathID", 30}, {"fields", {{"m_Name", "Cube"}}}},
             {{"name", "view"},
              {"class", "NetworkView"},
              {"pathID", 31},
              {"fields",
               {{"m_StateSynchronization", 2},
                {"m_ViewID", {{"m_ID", 4}, {"m_Type", 1}}}}}}}}}}}};
    std::string error;
    ASSERT_TRUE(BuildDataFiles(description, m_Folder, error)) << error;
    json dumped;
    ASSERT_TRUE(DumpDataFile(m_Folder + "/mainData", "mainData", dumped, error)) << error;
    const json& fields = dumped["objects"][0]["fields"];
    EXPECT_EQ(fields["m_DebugLevel"], 1);
    EXPECT_EQ(fields["m_Sendrate"], 20);
    ASSERT_EQ(fields["m_AssetToPrefab"].size(), 2u);
    // The map is kept in unsigned key order.
    EXPECT_EQ(fields["m_AssetToPrefab"][0]["first"], Guid(5));
    // As a signed number 0x90000000 is negative and would sort before 5; finding it second proves
    // the unsigned comparison.
    EXPECT_EQ(fields["m_AssetToPrefab"][1]["first"], Guid(0x90000000u));
    EXPECT_EQ(dumped["objects"][2]["fields"]["m_ViewID"], (json{{"m_ID", 4}, {"m_Type", 1}}));
    EXPECT_EQ(dumped["objects"][2]["fields"]["m_StateSynchronization"], 2);

    PathNamePersistentManager persistent(2);
    // The persistent manager is asked for the bare name "mainData", which resolves against the
    // current folder.
    SetCurrentDirectory(m_Folder);
    auto* manager = dynamic_zorva_cast<NetworkManager>(
        PPtr<Object>::FromInstanceID(persistent.GetInstanceIDFromPathAndFileID("mainData", 17)).Resolve());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetDebugLevel(), 1);
    EXPECT_FLOAT_EQ(manager->GetSendRate(), 20.0f);
    const SInt32 prefab = persistent.GetInstanceIDFromPathAndFileID("mainData", 30);
    // Two GUIDs lead to one prefab, so the reverse map has a single entry, and the smaller GUID,
    // the one starting with 5, has to win.
    ASSERT_EQ(manager->GetPrefabToAsset().size(), 1u);
    ASSERT_EQ(manager->GetPrefabToAsset().count(prefab), 1u);
    EXPECT_EQ(manager->GetPrefabToAsset().at(prefab).m_Data[0], 5u);
    DestroyObject(manager);
    SetCurrentDirectory("");
}
} // namespace
