#include <gtest/gtest.h>

#include <fstream>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
class SampleSceneTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        char pattern[] = "/tmp/zorva-scene-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        std::ifstream input(std::string(ZorvaSourceDir()) + "/Data/Samples/SmallScene.json");
        m_Description = json::parse(input);
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        DeleteFileOrDirectory(m_Folder);
    }
    std::string m_Folder;
    json m_Description;
};
} // namespace

TEST_F(SampleSceneTest, BuildsLoadsAndDumpsBackToTheSameBytes)
{
    std::string error;
    ASSERT_TRUE(BuildDataFiles(m_Description, m_Folder, error)) << error;

    {
        PathNamePersistentManager manager(2);
        const std::string path = m_Folder + "/SmallScene";
        auto* weapon = dynamic_zorva_cast<Transform>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID(path, 5)).Resolve());
        ASSERT_NE(weapon, nullptr);
        ASSERT_NE(weapon->GetParent(), nullptr);
        Zorva::GameObject* player = weapon->GetParent()->GetGameObject();
        ASSERT_NE(player, nullptr);
        EXPECT_STREQ(player->GetName(), "Player");
        EXPECT_EQ(player->GetTag(), 5u);
        EXPECT_EQ(weapon->GetGameObject()->GetLayer(), 8u);
        const Vector3f position = weapon->GetPosition();
        EXPECT_FLOAT_EQ(position.x, 0.5f);
        EXPECT_FLOAT_EQ(position.y, 1.0f);
        m_GameObjects.push_back(player->GetInstanceID());
        m_GameObjects.push_back(weapon->GetGameObject()->GetInstanceID());
        DestroyObject(PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID(path, 1)).Resolve());
    }

    json file;
    ASSERT_TRUE(DumpDataFile(m_Folder + "/SmallScene", "SmallScene", file, error)) << error;
    ASSERT_TRUE(BuildDataFiles(json{{"files", json::array({file})}}, m_Folder + "/again", error)) << error;
    std::string first, second;
    ASSERT_TRUE(ReadWholeFile(first, m_Folder + "/SmallScene"));
    ASSERT_TRUE(ReadWholeFile(second, m_Folder + "/again/SmallScene"));
    EXPECT_EQ(first, second);
}
