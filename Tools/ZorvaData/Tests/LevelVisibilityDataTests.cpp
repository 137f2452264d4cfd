// A level's visibility data through the data tool: "m_PVSData" and
// "m_PVSObjectsArray" of the scene are built, loaded (and decoded on load)
// and dumped back to the same bytes; a malformed stream loads as a scene
// without visibility data and one error. Also where the build command wants a
// file's managers.
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Camera/Tests/PVSTestEncoder.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// The first two tests build a one-object level into a temporary folder and load it with a fresh
// manager. The third uses the fixture but checks descriptions alone and writes no file itself.
class LevelVisibilityDataTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        char pattern[] = "/tmp/zorva-pvs-XXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable array rather than
        // a pointer to a literal. A failed assertion here keeps the test body from running with an
        // empty m_Folder.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        ObjectModelTest::TearDown();
        DeleteFileOrDirectory(m_Folder);
    }
    // Returns a description of one file whose path IDs are fixed, because LoadScene looks the box
    // up by 1 and the scene by 4. The stream is patched in afterwards at "objects/3", the fourth
    // entry, so the scene must stay fourth in the list.
    static json Level(const std::vector<UInt8>& pvs)
    {
        return json::parse(R"({ "files": [ { "name": "level", "objects": [
            { "name": "box", "class": "GameObject", "pathID": 1,
              "fields": { "m_Name": "Box", "m_IsActive": 1,
                          "m_Component": [ { "first": 4, "second": { "ref": "boxTransform" } },
                                           { "first": 23, "second": { "ref": "boxRenderer" } } ] } },
            { "name": "boxTransform", "class": "Transform", "pathID": 2,
              "fields": { "m_GameObject": { "ref": "box" } } },
            { "name": "boxRenderer", "class": "MeshRenderer", "pathID": 3,
              "fields": { "m_GameObject": { "ref": "box" }, "m_Enabled": 1 } },
            { "name": "scene", "class": "Scene", "pathID": 4,
              "fields": { "m_PVSObjectsArray": [ { "ref": "boxRenderer" } ] } } ] } ] })")
            .patch(json::array({{{"op", "add"},
                                 {"path", "/files/0/objects/3/fields/m_PVSData"},
                                 {"value", json(pvs)}}}));
    }
    // Resolves the box first and records its instance ID in m_GameObjects, then resolves the
    // scene. Returns null if path ID 4 yields no Scene; otherwise the callers destroy the scene
    // themselves.
    Zorva::Scene* LoadScene(PathNamePersistentManager& manager)
    {
        const std::string path = m_Folder + "/level";
        auto* box = dynamic_zorva_cast<Zorva::GameObject>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID(path, 1)).Resolve());
        if (box != nullptr)
            m_GameObjects.push_back(box->GetInstanceID());
        return dynamic_zorva_cast<Zorva::Scene>(
            PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID(path, 4)).Resolve());
    }

    std::string m_Folder;
};

TEST_F(LevelVisibilityDataTest, BuildsLoadsDecodesAndDumpsBack)
{
    // The smallest useful stream: one cell, one object and a matrix whose single entry is 1. The
    // tree is a lone leaf for cell 0, so the lookup at the origin must give 0 and that cell must
    // count one visible object.
    PVSTestStream stream;
    stream.W = stream.R = 1;
    stream.matrix = {{1}};
    stream.objectToColumn = {0};
    stream.cellToRow = {0};
    stream.objectTable = {0};
    stream.cellTree = {PVSTestNode::Leaf(0)};
    const std::vector<UInt8> pvs = stream.Encode();
    std::string error;
    ASSERT_TRUE(BuildDataFiles(Level(pvs), m_Folder, error)) << error;
    {
        // The block ends the manager's life, and the scene's, before the dump opens the same file.
        PathNamePersistentManager manager(2);
        Zorva::Scene* scene = LoadScene(manager);
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(scene->GetPVSData(), nullptr);
        EXPECT_EQ(scene->GetPVSCell(Vector3f(0, 0, 0)), 0);
        EXPECT_EQ(scene->GetPVSData()->CountVisible(0), 1);
        DestroyObject(scene);
    }
    json file;
    ASSERT_TRUE(DumpDataFile(m_Folder + "/level", "level", file, error)) << error;
    // Index 3 again: the dump is expected to list the objects in the order of their path IDs, the
    // scene having 4.
    const json& fields = file["objects"][3]["fields"];
    EXPECT_EQ(fields["m_PVSData"].get<std::vector<int>>(), std::vector<int>(pvs.begin(), pvs.end()));
    EXPECT_EQ(fields["m_PVSObjectsArray"].size(), 1u);
    // A dumped file is itself an entry for "files", so it can be built again as it is. It goes to
    // a subfolder to keep the first result for the byte comparison.
    ASSERT_TRUE(BuildDataFiles(json{{"files", json::array({file})}}, m_Folder + "/again", error)) << error;
    std::string first, second;
    ASSERT_TRUE(ReadWholeFile(first, m_Folder + "/level"));
    ASSERT_TRUE(ReadWholeFile(second, m_Folder + "/again/level"));
    EXPECT_EQ(first, second);
}

TEST_F(LevelVisibilityDataTest, AMalformedStreamLoadsWithoutVisibilityData)
{
    PVSTestStream stream;
    // The version is the one field changed from the encoder's defaults. The build still succeeds,
    // since the stream is decoded on load and not when it is written.
    stream.version = 4;
    std::string error;
    ASSERT_TRUE(BuildDataFiles(Level(stream.Encode()), m_Folder, error)) << error;
    // The capture has to exist before the scene is resolved, or the decoding error would not be
    // counted.
    LogCapture log;
    PathNamePersistentManager manager(2);
    Zorva::Scene* scene = LoadScene(manager);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetPVSData(), nullptr);
    EXPECT_EQ(scene->GetPVSCell(Vector3f(0, 0, 0)), -1);
    EXPECT_EQ(log.Count(), 1u);
    DestroyObject(scene);
}
// The build command refuses managers placed where the player does not look
// for them: a level manager after an object that is no manager, a global
// manager of "mainData" away from its slot's path ID (slot + 1).
TEST_F(LevelVisibilityDataTest, ManagersMustSitWhereThePlayerLooksForThem)
{
    // Objects without a path ID are numbered by position, so in the second case 'b' gets 2 and 's'
    // gets 3. The third lists the scene first and is still refused, because path IDs (9 after 4)
    // decide and not the listing. PhysicsManager has slot 10, hence 10 + 1 = 11 in "mainData"; in
    // "level1" the same manager passes at 90.
    const struct
    {
        const char* objects;
        const char* file;
        const char* error; // null: accepted
    } cases[] = {
        {R"([{"class": "TagManager"}, {"class": "Scene"}, {"class": "RenderSettings"}, {"name": "b", "class": "GameObject"}])",
         "level1", nullptr},
        {R"([{"class": "TagManager"}, {"name": "b", "class": "GameObject"}, {"name": "s", "class": "Scene"}])", "level1",
         "'level1': the level manager 's' (Scene, path ID 3) must come before 'b' (path ID 2)"},
        {R"([{"name": "s", "class": "Scene", "pathID": 9}, {"name": "b", "class": "GameObject", "pathID": 4}])", "level1",
         "the level manager 's' (Scene, path ID 9) must come before 'b' (path ID 4)"},
        {R"([{"name": "physics", "class": "PhysicsManager", "pathID": 90}])", "mainData",
         "'mainData': the global manager 'physics' (PhysicsManager) must have path ID 11, its slot's, not 90"},
        {R"([{"name": "physics", "class": "PhysicsManager", "pathID": 11}])", "mainData", nullptr},
        {R"([{"name": "physics", "class": "PhysicsManager", "pathID": 90}])", "level1", nullptr},
    };
    for (const auto& c : cases)
    {
        const json description = {{"files", {{{"name", c.file}, {"objects", json::parse(c.objects)}}}}};
        std::string error;
        EXPECT_EQ(CheckManagerPlacement(description, error), c.error == nullptr) << c.objects;
        if (c.error != nullptr)
        {
            // A substring search, so an expected text may leave out the file name in front.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}
} // namespace
