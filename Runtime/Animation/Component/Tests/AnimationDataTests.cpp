// The Animation component's stored form: built by the data tool from a scene
// description that names its clips, dumped back and loaded.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// The base supplies the temporary folder that the built file goes into, and this class adds the
// object model needed to load it again. Both halves of the round trip therefore run within one
// test.
class AnimationDataTest : public TempFolderTest
{
protected:
    // The folder comes first and the object model second. TearDown undoes them in the opposite
    // order.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        SetUpObjectModel();
    }
    void TearDown() override
    {
        // What the test loaded goes too: a later test's manager hands out the same instance IDs.
        DestroyAllLiveObjectsForTests();
        // The model may go now that the loaded objects are destroyed; they need it while they are
        // being taken down.
        TearDownObjectModel();
        TempFolderTest::TearDown();
    }
};

json Vec3(float x, float y, float z)
{
    return {{"x", x}, {"y", y}, {"z", z}};
}

// Describes one file, level0, with four objects that refer to each other by name. A reference may
// point forward: mover lists moverTransform and moverAnimation before either is described, and
// both point back at mover.
json Description()
{
    // Both slopes are 10 because x goes from 0 to 10 in one second, so the curve is a straight
    // line.
    const json keys = json::array({{{"time", 0}, {"value", Vec3(0, 0, 0)}, {"inSlope", Vec3(10, 0, 0)}, {"outSlope", Vec3(10, 0, 0)}},
                                   {{"time", 1}, {"value", Vec3(10, 0, 0)}, {"inSlope", Vec3(10, 0, 0)}, {"outSlope", Vec3(10, 0, 0)}}});
    const json clip = {{"m_Name", "slide"},
                       {"m_PositionCurves", json::array({{{"curve", {{"m_Curve", keys}, {"m_PreInfinity", 2}, {"m_PostInfinity", 2}}},
                                                          {"path", ""}}})},
                       {"m_WrapMode", 1}};
    // The values are picked to tell fields apart: wrap mode 2 against the clip's 1, opposite
    // values for the two neighbouring flags, and six different numbers in the bounds. A field read
    // from the wrong place then shows up in the checks.
    const json animation = {{"m_GameObject", {{"ref", "mover"}}},
                            {"m_Enabled", 1},
                            {"m_Animation", {{"ref", "slideClip"}}},
                            {"m_Animations", json::array({{{"ref", "slideClip"}}, {{"ref", "slideClip"}}})},
                            {"m_WrapMode", 2},
                            {"m_PlayAutomatically", false},
                            {"m_AnimatePhysics", true},
                            {"m_CullingType", 3},
                            {"m_UserAABB", {{"m_Center", Vec3(1, 2, 3)}, {"m_Extent", Vec3(4, 5, 6)}}}};
    // Position in this array decides the number an object gets in the file, counted from 1:
    // slideClip is 1 and moverAnimation is 4. The checks in the test rely on that, so a new object
    // belongs at the end.
    const json objects = json::array({
        {{"name", "slideClip"}, {"class", "AnimationClip"}, {"fields", clip}},
        {{"name", "mover"},
         {"class", "GameObject"},
         {"fields",
          {{"m_Name", "Mover"},
           {"m_IsActive", 1},
           {"m_Component", json::array({{{"first", 4}, {"second", {{"ref", "moverTransform"}}}},
                                        {{"first", 111}, {"second", {{"ref", "moverAnimation"}}}}})}}}},
        {{"name", "moverTransform"}, {"class", "Transform"}, {"fields", {{"m_GameObject", {{"ref", "mover"}}}}}},
        {{"name", "moverAnimation"}, {"class", "Animation"}, {"fields", animation}},
    });
    return {{"files", json::array({{{"name", "level0"}, {"objects", objects}}})}};
}

// Checks the same data three ways: as dumped text, as a live component loaded through the
// persistent manager, and as the type tree generated from that component.
TEST_F(AnimationDataTest, DescribedComponentNamesItsClipsAndLoadsWithItsFields)
{
    std::string error;
    ASSERT_TRUE(BuildDataFiles(Description(), m_Folder, error)) << error;
    json file;
    ASSERT_TRUE(DumpDataFile(PathOf("level0"), "level0", file, error)) << error;
    ASSERT_EQ(file["objects"].size(), 4u);
    // Index 3 counts from zero and is the same object that is loaded below with file ID 4.
    const json& fields = file["objects"][3]["fields"];
    // The description's own names are gone from the dump. A reference reads as a number sign and
    // the object's number, so slideClip comes back as #1.
    EXPECT_EQ(fields["m_Animation"], json({{"ref", "#1"}}));
    EXPECT_EQ(fields["m_Animations"], json::array({{{"ref", "#1"}}, {{"ref", "#1"}}}));
    EXPECT_EQ(fields["m_CullingType"], 3);

    PathNamePersistentManager manager(2);
    // The file is asked for by the bare name level0, so the current directory has to be the folder
    // it was built in.
    SetCurrentDirectory(m_Folder);
    const SInt32 id = manager.GetInstanceIDFromPathAndFileID("level0", 4);
    Animation* animation = dynamic_zorva_cast<Animation>(PPtr<Object>::FromInstanceID(id).Resolve());
    ASSERT_NE(animation, nullptr);
    AnimationClip* clip = animation->GetClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "slide");
    ASSERT_EQ(animation->GetClips().size(), 2u);
    // The list names the clip twice. Both entries survive, and the second resolves to the same
    // object as m_Animation, not to a second copy.
    EXPECT_EQ(animation->GetClips()[1].Resolve(), clip);
    EXPECT_EQ(animation->GetWrapMode(), 2);
    EXPECT_FALSE(animation->GetPlayAutomatically());
    EXPECT_TRUE(animation->GetAnimatePhysics());
    EXPECT_EQ(animation->GetCullingType(), 3);
    EXPECT_EQ(animation->GetUserAABB().m_Extent.y, 5.0f);

    // The stored layout: version 3, the fields in order, aligned after the two bytes.
    TypeTree tree;
    GenerateTypeTree(*animation, tree);
    EXPECT_EQ(tree.m_Version, 3);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    const std::vector<std::string> expected = {"m_GameObject",       "m_Enabled",        "m_Animation",
                                               "m_Animations",       "m_WrapMode",       "m_PlayAutomatically",
                                               "m_AnimatePhysics",   "m_CullingType",    "m_UserAABB"};
    // Comparing the whole list in order catches a field that was moved, renamed, added or dropped,
    // even when the values above still load.
    EXPECT_EQ(names, expected);
    SetCurrentDirectory("");
}
} // namespace
