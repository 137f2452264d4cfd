// Animation clips through the data tool: described with the three key kinds,
// events, bounds and wrap mode, built plain or compressed, dumped back.
#include <gtest/gtest.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// Builds a data file holding one uncompressed and one compressed clip, dumps it to JSON and
// compares the result with the fields that went in. ClipFields supplies both the build input and
// the expected output, so a test patches only what the round trip changes before ExpectNear walks
// the two trees. The compressed clip is also loaded through the persistent manager to check its
// curves after loading. A second test puts bad values into the same description and expects the
// build to fail. Both tests write to the fixture's folder, with the object model set up around
// them.
class AnimationClipDataTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the object model exists only
        // between the two base calls.
        TempFolderTest::SetUp();
        SetUpObjectModel();
    }
    void TearDown() override
    {
        TearDownObjectModel();
        TempFolderTest::TearDown();
    }
};

json Vec3(float x, float y, float z)
{
    return {{"x", x}, {"y", y}, {"z", z}};
}
json Quat(float x, float y, float z, float w)
{
    return {{"x", x}, {"y", y}, {"z", z}, {"w", w}};
}
// The two infinity modes differ (2 and 1), so a build or dump that swapped them would fail the
// comparison.
json Curve(const json& keys)
{
    return {{"m_Curve", keys}, {"m_PreInfinity", 2}, {"m_PostInfinity", 1}};
}

// Both variants hold the same curves and events; only the name and the compression flag differ. A
// field added here is therefore built and expected back in both forms.
json ClipFields(bool compressed)
{
    const json flat = Quat(0, 0, 0, 0);
    // The middle rotation is of unit length (0.36 + 0.64 = 1), and its slopes touch both ends of
    // the -1..1 range that packing covers. The last time, 1.237, is deliberately not a whole
    // hundredth, so packing has to change it.
    json rotationKeys = json::array({
        {{"time", 0.0}, {"value", Quat(0, 0, 0, 1)}, {"inSlope", flat}, {"outSlope", flat}},
        {{"time", 0.5}, {"value", Quat(0, 0.6f, 0, 0.8f)}, {"inSlope", Quat(0, 1, 0, -1)}, {"outSlope", Quat(0, 1, 0, -1)}},
        {{"time", 1.237}, {"value", Quat(0, 0, 0, 1)}, {"inSlope", flat}, {"outSlope", flat}},
    });
    // These keys serve the position curve and the scale curve alike; the two differ in their path,
    // "hips/leg" against "hips".
    json positionKeys = json::array({
        {{"time", 0.0}, {"value", Vec3(1, 2, 3)}, {"inSlope", Vec3(0, 0, 0)}, {"outSlope", Vec3(0, 1, 0)}},
        {{"time", 2.0}, {"value", Vec3(4, 5, 6)}, {"inSlope", Vec3(0, 0, 0)}, {"outSlope", Vec3(0, 0, 0)}},
    });
    json floatKeys = json::array({{{"time", 0.25}, {"value", 1.5}, {"inSlope", 0.0}, {"outSlope", 2.0}}});
    return {
        {"m_Name", compressed ? "packed" : "plain"},
        {"m_Compressed", compressed},
        {"m_RotationCurves", json::array({{{"curve", Curve(rotationKeys)}, {"path", "hips"}}})},
        {"m_PositionCurves", json::array({{{"curve", Curve(positionKeys)}, {"path", "hips/leg"}}})},
        {"m_ScaleCurves", json::array({{{"curve", Curve(positionKeys)}, {"path", "hips"}}})},
        {"m_FloatCurves", json::array({{{"curve", Curve(floatKeys)},
                                        {"attribute", "m_Intensity"},
                                        {"path", "lamp"},
                                        {"classID", 108},
                                        {"script", nullptr}}})},
        {"m_SampleRate", 30.0},
        {"m_WrapMode", 2},
        {"m_Bounds", {{"m_Center", Vec3(0, 1, 0)}, {"m_Extent", Vec3(2, 2, 2)}}},
        {"m_Events", json::array({{{"time", 0.75},
                                   {"functionName", "Step"},
                                   {"data", "left"},
                                   {"objectReferenceParameter", {{"ref", "plain"}}},
                                   {"floatParameter", 0.5},
                                   {"intParameter", 3},
                                   {"messageOptions", 1}}})},
    };
}

// The order matters: "plain" becomes objects[0] with file ID 1 and "packed" objects[1] with file
// ID 2, and the round-trip test relies on both numberings.
json Description()
{
    return {{"files",
             json::array({{{"name", "clips.assets"},
                           {"objects", json::array({{{"name", "plain"}, {"class", "AnimationClip"}, {"fields", ClipFields(false)}},
                                                    {{"name", "packed"}, {"class", "AnimationClip"}, {"fields", ClipFields(true)}}})}}})}};
}

// Numbers compare within tolerance (floats went through single precision or packing), the rest exactly.
void ExpectNear(const json& actual, const json& expected, double tolerance, const std::string& where)
{
    // Numbers are handled before the type check because JSON keeps integers and floats as
    // different types: an expected 2 may come back as 2.0 and still match.
    if (expected.is_number() && actual.is_number())
    {
        EXPECT_NEAR(actual.get<double>(), expected.get<double>(), tolerance) << where;
        return;
    }
    ASSERT_EQ(actual.type(), expected.type()) << where;
    if (expected.is_object())
    {
        // Equal sizes, together with the lookup of each expected key below, mean that an extra
        // field in the dump fails as well as a missing one.
        ASSERT_EQ(actual.size(), expected.size()) << where << ": " << actual.dump();
        for (auto it = expected.begin(); it != expected.end(); ++it)
        {
            // Indexing a const JSON object with an absent key is undefined, so this has to stop
            // the call first. The assertion leaves only this level of the recursion; the caller
            // goes on with its next field.
            ASSERT_TRUE(actual.contains(it.key())) << where << "." << it.key();
            ExpectNear(actual[it.key()], it.value(), tolerance, where + "." + it.key());
        }
    }
    else if (expected.is_array())
    {
        ASSERT_EQ(actual.size(), expected.size()) << where;
        for (size_t i = 0; i < expected.size(); ++i)
            ExpectNear(actual[i], expected[i], tolerance, where + "[" + std::to_string(i) + "]");
    }
    else
        EXPECT_EQ(actual, expected) << where;
}
} // namespace

TEST_F(AnimationClipDataTest, PlainAndCompressedClipsDumpBackToTheirDescription)
{
    std::string error;
    ASSERT_TRUE(BuildDataFiles(Description(), m_Folder, error)) << error;
    json file;
    ASSERT_TRUE(DumpDataFile(PathOf("clips.assets"), "clips.assets", file, error)) << error;
    // Indexing a non-const JSON array past its end quietly adds nulls, so the count is settled
    // before the objects are picked out.
    ASSERT_EQ(file["objects"].size(), 2u);

    json plain = file["objects"][0]["fields"];
    json expectedPlain = ClipFields(false);
    // The dump lists this field although the description leaves it out.
    expectedPlain["m_CompressedRotationCurves"] = json::array();
    // The description refers to the clip by name, while the dump gives its file ID, here "#1".
    // Both clips' events point at "plain", so the packed clip expects the same value.
    expectedPlain["m_Events"][0]["objectReferenceParameter"] = {{"ref", "#1"}};
    ExpectNear(plain, expectedPlain, 1e-6, "plain");

    // Compressed: times in whole hundredths, rotations in 9 or 10 bits and slopes in 6 bits over -1..1.
    json packed = file["objects"][1]["fields"];
    json expectedPacked = ClipFields(true);
    // Empty for the packed clip too: the dump gives its rotations back as ordinary keys in
    // "m_RotationCurves".
    expectedPacked["m_CompressedRotationCurves"] = json::array();
    expectedPacked["m_Events"][0]["objectReferenceParameter"] = {{"ref", "#1"}};
    json& times = expectedPacked["m_RotationCurves"][0]["curve"]["m_Curve"];
    // 1.237 is 123.7 hundredths and the fraction is dropped, giving 123; rounding to nearest would
    // give 1.24.
    times[2]["time"] = 1.23;
    // Six bits make 63 steps across a range 2 wide, so the tolerance is one slope step, about
    // 0.032. It applies to every number in the clip, not just the packed ones.
    ExpectNear(packed, expectedPacked, 2.0 / 63.0, "packed");
    const json& keys = packed["m_RotationCurves"][0]["curve"]["m_Curve"];
    // Checked again exactly, since the tolerance above would also accept 1.237 or 1.24 for the
    // last key.
    EXPECT_EQ(keys[0]["time"].get<float>(), 0.0f);
    EXPECT_EQ(keys[1]["time"].get<float>(), 0.5f);
    EXPECT_EQ(keys[2]["time"].get<float>(), 1.23f);
    EXPECT_EQ(packed["m_Compressed"], true);

    // The file holds the compressed form; the engine loads the expanded curves.
    PathNamePersistentManager manager(2);
    // The manager is given the bare file name, so the folder the build wrote to is made the
    // current one first.
    SetCurrentDirectory(m_Folder);
    // File ID 2 is the packed clip, the second object described.
    const SInt32 id = manager.GetInstanceIDFromPathAndFileID("clips.assets", 2);
    AnimationClip* clip = dynamic_zorva_cast<AnimationClip>(PPtr<Object>::FromInstanceID(id).Resolve());
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
    EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKeyCount(), 3);
    EXPECT_EQ(clip->GetEvents()[0].functionName, "Step");
    DestroyObject(clip);
    SetCurrentDirectory("");
}

// "m_Compressed" is a bool as every other: a number other than 0 or 1 is
// refused naming the field, not taken as true.
TEST_F(AnimationClipDataTest, CompressionIsABool)
{
    for (const json& value : {json(0.5), json(1e300), json(2)})
    {
        json description = Description();
        description["files"][0]["objects"][1]["fields"]["m_Compressed"] = value;
        std::string error;
        EXPECT_FALSE(BuildDataFiles(description, m_Folder, error)) << value.dump();
        EXPECT_NE(error.find("'clips.assets', object 'packed' (AnimationClip): field 'm_Compressed' expects a bool "
                             "(true, false, 0 or 1), not " + value.dump()),
                  std::string::npos)
            << error;
    }
}
