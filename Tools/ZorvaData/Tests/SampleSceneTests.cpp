/*
 * Builds the sample scene from its JSON description and checks the result in two ways: by loading
 * objects from it, and by dumping it to JSON that must build into the same bytes again. It also
 * checks that a ring of parent Transforms is refused. The fixture parses the description and makes
 * a new folder for every test, so a test may change a copy of the description and write files
 * freely. The description is read from the source checkout, so edits to that sample can change
 * what the tests expect.
 */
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
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable array and not
        // a pointer to a literal.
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
        // The manager lives only in this block, so it is gone before the file is dumped and built
        // again.
        PathNamePersistentManager manager(2);
        const std::string path = m_Folder + "/SmallScene";
        // The file is addressed by path ID: 5 must be the weapon's Transform, and the cast gives
        // null if an object of another class sits there.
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
    // The dump describes one file, so it is wrapped in a "files" list to form a full description.
    // It is built into a second folder, which leaves the first file in place for the comparison.
    ASSERT_TRUE(BuildDataFiles(json{{"files", json::array({file})}}, m_Folder + "/again", error)) << error;
    std::string first, second;
    ASSERT_TRUE(ReadWholeFile(first, m_Folder + "/SmallScene"));
    ASSERT_TRUE(ReadWholeFile(second, m_Folder + "/again/SmallScene"));
    EXPECT_EQ(first, second);
}

// A Transform that is its own ancestor would send every walk up its parents
// round for ever: the build refuses it, naming it, and writes nothing.
TEST_F(SampleSceneTest, ATransformThatIsItsOwnAncestorIsNotBuilt)
{
    const struct
    {
        const char* name;
        const char* playersFather; // the player's Transform is a root in the sample
        const char* named;
    } cases[] = {
        {"its own father", "playerTransform", "playerTransform"},
        {"each other's father", "weaponTransform", "playerTransform"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        json description = m_Description;
        // The player's Transform is picked by its position in the sample, so reordering the
        // objects there would break this. In the second case the weapon, already the player's
        // child, becomes its father, which closes a ring of two.
        description["files"][0]["objects"][2]["fields"]["m_Father"] = {{"ref", c.playersFather}};
        std::string error;
        EXPECT_FALSE(BuildDataFiles(description, m_Folder, error));
        EXPECT_EQ(error, std::string("'SmallScene', object '") + c.named +
                             "' (Transform): it is its own ancestor (its chain of m_Father comes back to it)");
        EXPECT_FALSE(FileExists(m_Folder + "/SmallScene"));
    }
}
