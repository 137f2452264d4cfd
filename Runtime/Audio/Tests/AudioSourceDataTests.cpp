// Audio sources and listeners as the data tool builds them from a scene
// description: the source's fields with its three curves, dumped back and
// loaded (with the load's consistency rules applied), and a listener that
// stores only its behaviour part.
#include <gtest/gtest.h>

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// Wraps every test in a temporary folder and a live object model. The folder comes first because
// the data files go there, and the object model comes down before the folder does.
class AudioSourceDataTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        SetUpObjectModel();
    }
    void TearDown() override
    {
        TearDownObjectModel();
        TempFolderTest::TearDown();
    }
};

// One curve key with flat slopes on both sides. Between two such keys the curve eases in and out
// symmetrically, so half way in time is also half way in value.
json Key(float time, float value)
{
    return {{"time", time}, {"value", value}, {"inSlope", 0}, {"outSlope", 0}};
}

// Wraps keys in the stored form of a curve. The keys must be a JSON array even when there are
// none, hence json::array() for the empty pan-level curve.
json Curve(const json& keys)
{
    return {{"m_Curve", keys}, {"m_PreInfinity", 2}, {"m_PostInfinity", 2}};
}

// Describes one file, level0, with four objects. Their order matters to the test: the source is
// third, so it is index 2 in the dump and file ID 3 on loading, and the listener is index 3 and ID
// 4. Inserting or moving an object shifts those numbers.
json Description()
{
    // Several values break the rules a loaded source must keep: pitch 7, priority 300, MaxDistance
    // 1 below MinDistance 2, no pan-level keys and a lone spread key of 1.7. The test expects a
    // corrected value for each. Fields that are not given, such as Mute and DopplerLevel, still
    // appear in the source's type tree.
    const json source = {{"m_GameObject", {{"ref", "speaker"}}},
                         {"m_Enabled", 1},
                         {"m_PlayOnAwake", false},
                         {"m_Volume", 0.5},
                         {"m_Pitch", 7},
                         {"Loop", true},
                         {"Priority", 300},
                         {"MinDistance", 2},
                         {"MaxDistance", 1},
                         {"Pan2D", -0.25},
                         {"rolloffMode", 2},
                         {"BypassEffects", true},
                         {"rolloffCustomCurve", Curve(json::array({Key(0, 1), Key(10, 0)}))},
                         {"panLevelCustomCurve", Curve(json::array())},
                         {"spreadCustomCurve", Curve(json::array({Key(0, 1.7f)}))}};
    // Objects refer to each other by name, and a reference may point forward: the speaker lists
    // components described after it. The number in "first" goes with the component's class: 4 for
    // the Transform, 82 for the AudioSource, 81 for the AudioListener.
    const json objects = json::array({
        {{"name", "speaker"},
         {"class", "GameObject"},
         {"fields",
          {{"m_Name", "Speaker"},
           {"m_IsActive", 0},
           {"m_Component", json::array({{{"first", 4}, {"second", {{"ref", "speakerTransform"}}}},
                                        {{"first", 82}, {"second", {{"ref", "speakerSource"}}}},
                                        {{"first", 81}, {"second", {{"ref", "speakerEars"}}}}})}}}},
        {{"name", "speakerTransform"}, {"class", "Transform"}, {"fields", {{"m_GameObject", {{"ref", "speaker"}}}}}},
        {{"name", "speakerSource"}, {"class", "AudioSource"}, {"fields", source}},
        {{"name", "speakerEars"},
         {"class", "AudioListener"},
         {"fields", {{"m_GameObject", {{"ref", "speaker"}}}, {"m_Enabled", 0}}}},
    });
    return {{"files", json::array({{{"name", "level0"}, {"objects", objects}}})}};
}

// Collects only the top-level field names in serialised order; the keys inside a curve, for
// instance, are not listed.
std::vector<std::string> FieldNames(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name);
    return names;
}

TEST_F(AudioSourceDataTest, DescribedSourceAndListenerLoadWithTheirFieldsAndCurves)
{
    std::string error;
    ASSERT_TRUE(BuildDataFiles(Description(), m_Folder, error)) << error;
    json file;
    ASSERT_TRUE(DumpDataFile(PathOf("level0"), "level0", file, error)) << error;
    // Must stop the test on failure, since indexes 2 and 3 are read below.
    ASSERT_EQ(file["objects"].size(), 4u);
    const json& stored = file["objects"][2]["fields"];
    EXPECT_EQ(stored["rolloffCustomCurve"]["m_Curve"].size(), 2u);
    EXPECT_EQ(stored["Priority"], 255) << "the tool stores what reading the description makes of it";
    EXPECT_EQ(file["objects"][3]["fields"].size(), 2u) << "a listener stores only its behaviour part";

    PathNamePersistentManager manager(2);
    // The manager is asked for the bare name "level0", so the current directory has to be the
    // folder that holds the file.
    SetCurrentDirectory(m_Folder);
    auto* source = dynamic_zorva_cast<AudioSource>(
        PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("level0", 3)).Resolve());
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->m_PlayOnAwake);
    EXPECT_EQ(source->GetVolume(), 0.5f);
    EXPECT_EQ(source->GetPitch(), 3.0f) << "clamped on loading";
    EXPECT_TRUE(source->GetLoop());
    EXPECT_EQ(source->GetPriority(), 255);
    EXPECT_EQ(source->GetMinDistance(), 2.0f);
    EXPECT_EQ(source->GetMaxDistance(), 2.0f) << "raised to MinDistance";
    EXPECT_EQ(source->GetPan(), -0.25f);
    EXPECT_EQ(source->m_RolloffMode, 2);
    EXPECT_EQ(source->m_RolloffCustomCurve.GetKeyCount(), 2);
    // The keys are 1 at distance 0 and 0 at distance 10 with flat slopes, so the midpoint 5 reads
    // 0.5.
    EXPECT_FLOAT_EQ(source->m_RolloffCustomCurve.Evaluate(5.0f), 0.5f);
    ASSERT_EQ(source->m_PanLevelCustomCurve.GetKeyCount(), 1) << "an empty pan-level curve becomes one key";
    EXPECT_EQ(source->m_PanLevelCustomCurve.GetKey(0).value, 1.0f);
    ASSERT_EQ(source->m_SpreadCustomCurve.GetKeyCount(), 1);
    EXPECT_EQ(source->m_SpreadCustomCurve.GetKey(0).value, 1.0f) << "a single key is clamped to 0..1";

    auto* listener = dynamic_zorva_cast<AudioListener>(
        PPtr<Object>::FromInstanceID(manager.GetInstanceIDFromPathAndFileID("level0", 4)).Resolve());
    ASSERT_NE(listener, nullptr);
    // Both components name "speaker" as their owner, so the two references must resolve to the
    // same object.
    EXPECT_EQ(listener->GetGameObject(), source->GetGameObject());

    // The comparison covers order as well as names. Adding, renaming or moving a serialised field
    // of the source means changing this list too.
    const std::vector<std::string> sourceFields = {
        "m_GameObject", "m_Enabled",   "m_audioClip", "m_PlayOnAwake", "m_Volume",           "m_Pitch",
        "Loop",         "Mute",        "Priority",    "DopplerLevel",  "MinDistance",        "MaxDistance",
        "Pan2D",        "rolloffMode", "BypassEffects", "rolloffCustomCurve", "panLevelCustomCurve",
        "spreadCustomCurve"};
    EXPECT_EQ(FieldNames(*source), sourceFields);
    EXPECT_EQ(FieldNames(*listener), (std::vector<std::string>{"m_GameObject", "m_Enabled"}));
    SetCurrentDirectory("");
}
} // namespace
