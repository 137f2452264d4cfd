// Animation clips: their range, their stored form, and the compressed form of
// their rotation curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
typedef KeyframeTpl<Quaternionf> QuatKey;
// The zero slope is the default for both sides of a key, for tests that look only at times and
// values.
const Quaternionf kNoSlope(0, 0, 0, 0);

// Sets the same slope on both sides of the key, so a curve built only from these keys stores one
// slope set, four floats per key, when compressed. A test that needs separate out-slopes has to
// change the key afterwards.
QuatKey Key(float time, const Quaternionf& value, const Quaternionf& in = kNoSlope)
{
    return QuatKey{time, value, in, in};
}

std::vector<float> Times(const AnimationCurveQuat& curve)
{
    std::vector<float> times;
    for (const QuatKey& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}

// Writes the clip with no flags set. Besides giving bytes to compare or patch, the write is what
// compresses the rotation curves and reports negative key times, so some tests call this only for
// its log output.
std::vector<UInt8> Bytes(AnimationClip& clip)
{
    std::vector<UInt8> bytes;
    WriteObjectToVector(clip, bytes, 0);
    return bytes;
}

// Field count words and the clip's trailing fields when every other field is empty.
constexpr size_t kEmptyNameAndFlag = 8;
// In stored order: the counts of the position, scale and float curves, the sample rate, the wrap
// mode, 24 bytes of bounds and the event count, 48 bytes in all. A field added after the rotation
// curves must be added here too, or the splice offsets below go wrong.
constexpr size_t kEmptyTail = 4 + 4 + 4 + 4 + 4 + 24 + 4;

// An empty clip gets the range 0 to 1 instead of a zero length. Otherwise the range is the union
// of all curves' key times, widened by the event times.
TEST_F(AnimationClipTest, RangeCoversCurvesAndTheFirstAndLastEvents)
{
    const struct
    {
        const char* what;
        std::function<void(AnimationClip&)> fill;
        float start, end;
    } cases[] = {
        {"empty", [](AnimationClip&) {}, 0.0f, 1.0f},
        {"events only", [](AnimationClip& c) { AddEvent(c, 0.5f); AddEvent(c, 2.0f); }, 0.5f, 2.0f},
        {"curves and a late event", [](AnimationClip& c) { AddFloatCurve(c, 0.0f, 1.0f); AddEvent(c, 3.0f); }, 0.0f, 3.0f},
        {"rotation before float",
         [](AnimationClip& c) {
             // The start comes from the rotation curve and the end from the float curve, so a
             // range taken from one kind of curve alone fails here.
             AddRotationCurve(c, "a", {Key(-0.5f, {}), Key(0.25f, {})});
             AddFloatCurve(c, 0.0f, 1.5f);
         },
         -0.5f, 1.5f},
        // Unsorted events load as they are; only the first and the last are looked at.
        {"unsorted events", [](AnimationClip& c) { AddEvent(c, 2.0f); AddEvent(c, 5.0f); AddEvent(c, 0.5f); }, 2.0f, 0.5f},
    };
    // Each case needs its own clip, because a clip keeps the first range it computes.
    for (const auto& c : cases)
    {
        AnimationClip& clip = NewClip();
        c.fill(clip);
        float start, end;
        clip.GetRange(start, end);
        EXPECT_EQ(start, c.start) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
    }
}

// The range is computed on the first request and then kept. Adding an event does not drop it, so
// code that edits a clip after asking for its range goes on seeing the old one.
TEST_F(AnimationClipTest, RangeIsCachedUntilTheClipIsLoadedAgain)
{
    AnimationClip& clip = NewClip();
    AddFloatCurve(clip, 0.0f, 1.0f);
    float start, end;
    clip.GetRange(start, end);
    AddEvent(clip, 4.0f);
    clip.GetRange(start, end);
    // The event at 4 is already in the clip, but the cached end of 1 is still returned.
    EXPECT_EQ(end, 1.0f);
    // Loading again is what discards the cached range; the next request counts the event and ends
    // at 4.
    clip.AwakeAfterLoad(1);
    clip.GetRange(start, end);
    EXPECT_EQ(end, 4.0f);
}

// The layout must be the same whether or not the clip is compressed. Both rotation fields are
// listed either way, and the flag comes before them so that a reader knows it by the time it
// reaches the curves.
TEST_F(AnimationClipTest, TypeTreeListsTheStoredFieldsInOrder)
{
    for (bool compressed : {false, true})
    {
        AnimationClip& clip = NewClip();
        clip.SetCompressed(compressed);
        TypeTree root;
        GenerateTypeTree(clip, root);
        EXPECT_EQ(root.m_Type, "AnimationClip");
        EXPECT_EQ(root.m_Version, 3);
        std::vector<std::string> fields;
        for (const TypeTree& child : root.m_Children)
            fields.push_back(child.m_Name + ":" + child.m_Type);
        EXPECT_EQ(fields, (std::vector<std::string>{"m_Name:string", "m_Compressed:bool", "m_RotationCurves:vector",
                                                    "m_CompressedRotationCurves:vector", "m_PositionCurves:vector",
                                                    "m_ScaleCurves:vector", "m_FloatCurves:vector",
                                                    "m_SampleRate:float", "m_WrapMode:int", "m_Bounds:AABB",
                                                    "m_Events:vector"}));
        EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Compressed")->m_MetaFlag & 16, 16);
        // The path goes through the vector's Array node and its data element, so the element's
        // fields can be looked up although the clip holds no curves.
        const TypeTree* slopes = FindTypeTreeByPath(
            root.m_Children, "m_CompressedRotationCurves.Array.data.m_Slopes");
        ASSERT_NE(slopes, nullptr);
        std::vector<std::string> slopeFields;
        for (const TypeTree& child : slopes->m_Children)
            slopeFields.push_back(child.m_Name + ":" + child.m_Type);
        // The tests that patch stored counts compute their byte offsets from this order: item
        // count, range, start, data, bit size.
        EXPECT_EQ(slopeFields, (std::vector<std::string>{"m_NumItems:UInt32", "m_Range:float", "m_Start:float",
                                                         "m_Data:vector", "m_BitSize:UInt8"}));
        const TypeTree* script = FindTypeTreeByPath(root.m_Children, "m_FloatCurves.Array.data.script");
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->m_Type, "PPtr<MonoScript>");
        EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "m_Events.Array.data.objectReferenceParameter")->m_Type,
                  "PPtr<Object>");
    }
}

// Gives the members recognisable values, writes the clip, reads it into a fresh one and compares
// both the bytes and single members.
TEST_F(AnimationClipTest, PlainClipRoundTripsEveryMember)
{
    AnimationClip& clip = NewClip("walk");
    AddRotationCurve(clip, "hips", {Key(0, {0, 0, 0, 1}, {1, 2, 3, 4}), Key(1, {0, 1, 0, 0})});
    Vector3Curve position;
    position.path = "hips/leg";
    // Every component differs, so swapped value, in-slope and out-slope members would show up in
    // the checks below.
    const KeyframeTpl<Vector3f> positionKey = {0.5f, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    position.curve.SetKeys(&positionKey, 1);
    clip.GetPositionCurves().push_back(position);
    clip.GetScaleCurves().push_back(position);
    AddFloatCurve(clip, 0.0f, 2.0f);
    clip.GetFloatCurves()[0].classID = 108;
    AddEvent(clip, 0.75f, "Step");
    clip.GetEvents()[0].data = "left";
    clip.GetEvents()[0].intParameter = 3;
    clip.SetSampleRate(30.0f);
    clip.SetWrapMode(kWrapLoop);
    clip.SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));

    std::vector<UInt8> bytes = Bytes(clip);
    AnimationClip& read = NewClip();
    ReadObjectFromVector(read, bytes, 0);
    // Equal bytes cover every stored member at once, but not a member that is neither written nor
    // read. The checks on single members below catch that.
    EXPECT_EQ(Bytes(read), bytes);
    EXPECT_STREQ(read.GetName(), "walk");
    EXPECT_EQ(read.GetRotationCurves()[0].path, "hips");
    EXPECT_EQ(read.GetRotationCurves()[0].curve.GetKey(0).inSlope, Quaternionf(1, 2, 3, 4));
    EXPECT_EQ(read.GetScaleCurves()[0].curve.GetKey(0).outSlope, Vector3f(7, 8, 9));
    EXPECT_EQ(read.GetFloatCurves()[0].classID, 108);
    // The test never sets this attribute; it comes from the helper that added the float curve.
    EXPECT_EQ(read.GetFloatCurves()[0].attribute, "m_Intensity");
    EXPECT_EQ(read.GetEvents()[0].functionName, "Step");
    EXPECT_EQ(read.GetEvents()[0].intParameter, 3);
    EXPECT_EQ(read.GetWrapMode(), kWrapLoop);
    EXPECT_EQ(read.GetSampleRate(), 30.0f);
    EXPECT_EQ(read.GetBounds(), AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    EXPECT_FALSE(read.GetCompressed());
}

// The loss is in the times, cut to hundredths, and in the packed rotations and slopes. Paths,
// curve order and empty curves must survive unchanged.
TEST_F(AnimationClipTest, CompressedRotationCurvesReadBackInHundredths)
{
    AnimationClip& clip = NewClip();
    clip.SetCompressed(true);
    const Quaternionf turn(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    AddRotationCurve(clip, "a", {Key(0, {0, 0, 0, 1}), Key(0.5f, turn), Key(1.237f, {0, 0, 0, 1})});
    // Starts at -0.5, so the whole curve moves up by 0.5 and its keys land on 0 and 0.75.
    AddRotationCurve(clip, "b", {Key(-0.5f, {0, 0, 0, 1}), Key(0.25f, turn)});
    AddRotationCurve(clip, "c", {});
    LogCapture log; // curve b's negative time is reported
    std::vector<UInt8> bytes = Bytes(clip);

    AnimationClip& read = NewClip();
    ReadObjectFromVector(read, bytes, 0);
    ASSERT_EQ(read.GetRotationCurves().size(), 3u);
    // Times are cut, not rounded: 1.237 becomes 123 hundredths. The stored differences are 0, 50
    // and 73, and their running sum 123 times 0.01 gives 1.23.
    EXPECT_EQ(Times(read.GetRotationCurves()[0].curve), (std::vector<float>{0.0f, 0.5f, 1.23f}));
    // Only the curve that starts below zero is shifted.
    EXPECT_EQ(Times(read.GetRotationCurves()[1].curve), (std::vector<float>{0.0f, 0.75f}));
    EXPECT_EQ(read.GetRotationCurves()[2].curve.GetKeyCount(), 0);
    EXPECT_EQ(read.GetRotationCurves()[1].path, "b");
    const Quaternionf back = read.GetRotationCurves()[0].curve.GetKey(1).value;
    // A rotation packed into 32 bits cannot return the exact components, so they are compared with
    // a tolerance.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(back[i], turn[i], 0.003f) << i;
    // Written again, the clip stays compressed and its records are the same.
    EXPECT_TRUE(read.GetCompressed());
    // Compressing the expanded curves again must not drift: 1.23 has to pack to 123 and not fall
    // to 122. The shifted curve now starts at 0, so it is not moved a second time.
    EXPECT_EQ(Bytes(read), bytes);
}

// The warning belongs to the write and not to the curve: two curves with clearly negative times
// give one message, and the next write gives it again.
TEST_F(AnimationClipTest, NegativeTimesAreReportedOncePerWrite)
{
    AnimationClip& clip = NewClip("jump");
    clip.SetCompressed(true);
    AddRotationCurve(clip, "a", {Key(-0.5f, {0, 0, 0, 1}), Key(1, {0, 0, 0, 1})});
    AddRotationCurve(clip, "b", {Key(-0.25f, {0, 0, 0, 1})});
    AddRotationCurve(clip, "c", {Key(-0.000005f, {0, 0, 0, 1})}); // within the tolerance
    for (int write = 1; write <= 2; ++write)
    {
        // Created inside the loop so that each write is counted from zero.
        LogCapture log;
        Bytes(clip);
        ASSERT_EQ(log.Count(), 1u) << write;
        const CapturedMessage& message = log.Messages()[0];
        EXPECT_EQ(message.message,
                  "Animation Clip jump contains negative time keys. This may cause your animation to look wrong, as "
                  "negative time keys are not supported in compressed animation clips!");
        // File, line and mode are part of the expected report, so changing any of them where the
        // warning is raised means changing it here.
        EXPECT_EQ(message.file, "Runtime/Animation/AnimationClip");
        EXPECT_EQ(message.line, 995);
        EXPECT_EQ(message.mode, 4);
        EXPECT_EQ(message.instanceID, clip.GetInstanceID());
    }
    // An uncompressed clip stores its key times as they are, so a negative time loses nothing and
    // no warning is due.
    AnimationClip& plain = NewClip();
    AddRotationCurve(plain, "a", {Key(-0.5f, {0, 0, 0, 1})});
    LogCapture log;
    Bytes(plain);
    EXPECT_EQ(log.Count(), 0u);
}

// Compares the two stored slope layouts: one set used for both sides of a key, or in-slopes and
// out-slopes apart.
TEST_F(AnimationClipTest, OutSlopesAreStoredOnlyWhenSomeKeyDiffers)
{
    AnimationClip& clip = NewClip();
    AddRotationCurve(clip, "same", {Key(0, {0, 0, 0, 1}, {1, 0, 0, 0}), Key(1, {0, 0, 0, 1}, {0, -2, 0, 0})});
    AddRotationCurve(clip, "differs", {Key(0, {0, 0, 0, 1}, {1, 0, 0, 0}), Key(1, {0, 0, 0, 1}, {0, -2, 0, 0})});
    // The key is copied, changed and moved to its own time, which replaces it at the same index.
    // Its in-slope stays (0, -2, 0, 0) while the out-slope gets the opposite sign.
    QuatKey differing = clip.GetRotationCurves()[1].curve.GetKey(1);
    differing.outSlope = Quaternionf(0, 2, 0, 0);
    clip.GetRotationCurves()[1].curve.MoveKey(1, differing);
    std::vector<CompressedAnimationCurve> compressed;
    clip.CompressRotationCurves(compressed);
    // Two keys of four components make 8 slopes. In the other curve one differing key is enough to
    // store out-slopes for both keys, which makes 16.
    EXPECT_EQ(compressed[0].GetSlopes().GetNumItems(), 8u);
    EXPECT_EQ(compressed[1].GetSlopes().GetNumItems(), 16u);
    EXPECT_EQ(compressed[0].GetSlopes().GetBitSize(), 6);
    EXPECT_EQ(compressed[0].GetTimes().GetNumItems(), 2u);

    AnimationCurveQuat same, differs;
    std::string path;
    ASSERT_TRUE(compressed[0].DecompressQuaternionCurve(path, same));
    ASSERT_TRUE(compressed[1].DecompressQuaternionCurve(path, differs));
    EXPECT_EQ(path, "differs");
    // Both sides are filled from one stored set, so they are exactly equal although the slopes
    // themselves are quantised.
    EXPECT_EQ(same.GetKey(1).inSlope, same.GetKey(1).outSlope);
    // Six bits over -2..2: a step is 4/63.
    EXPECT_NEAR(differs.GetKey(1).inSlope.y, -2.0f, 4.0f / 63.0f);
    EXPECT_NEAR(differs.GetKey(1).outSlope.y, 2.0f, 4.0f / 63.0f);
    // Key 0 has equal slopes, but its out-slope is stored because key 1 needs one. The value 1
    // lies 47.25 steps above -2, between two steps, so it cannot come back exactly.
    EXPECT_NEAR(differs.GetKey(0).outSlope.x, 1.0f, 4.0f / 63.0f);
}

// Only the flag changes between the two reads. The field it does not select must be read past
// without adding its curves to the clip.
TEST_F(AnimationClipTest, TheFlagDecidesWhichRotationFieldLoads)
{
    // The same clip stored plain and compressed, spliced so the file holds both fields filled.
    AnimationClip& plainSource = NewClip("");
    AddRotationCurve(plainSource, "plain", {Key(0, {0, 0, 0, 1}), Key(2, {0, 0, 0, 1})});
    AnimationClip& compressedSource = NewClip("");
    compressedSource.SetCompressed(true);
    AddRotationCurve(compressedSource, "packed", {Key(0, {0, 0, 0, 1}), Key(0.5f, {0, 0, 0, 1})});
    const std::vector<UInt8> plain = Bytes(plainSource);
    const std::vector<UInt8> packed = Bytes(compressedSource);
    // What remains is the filled rotation field with its count word: the 4 covers the other
    // rotation field, which is empty and stores only a count. Both sources have empty names so
    // that the fixed header is 8 bytes long.
    const size_t plainCurves = plain.size() - kEmptyNameAndFlag - 4 - kEmptyTail;
    const size_t packedCurves = packed.size() - kEmptyNameAndFlag - 4 - kEmptyTail;
    for (UInt8 flag : {UInt8(0), UInt8(1)})
    {
        std::vector<UInt8> both(plain.begin(), plain.begin() + kEmptyNameAndFlag);
        // The flag follows the four-byte length of the empty name.
        both[4] = flag;
        both.insert(both.end(), plain.begin() + kEmptyNameAndFlag, plain.begin() + kEmptyNameAndFlag + plainCurves);
        // Starts 4 bytes later than in the plain file to skip the packed clip's empty plain field.
        // The spliced file already has that field, filled, from the line above.
        both.insert(both.end(), packed.begin() + kEmptyNameAndFlag + 4,
                    packed.begin() + kEmptyNameAndFlag + 4 + packedCurves);
        both.insert(both.end(), plain.end() - kEmptyTail, plain.end());

        AnimationClip& read = NewClip();
        ReadObjectFromVector(read, both, 0);
        // One curve, not two, shows that the fields do not add up.
        ASSERT_EQ(read.GetRotationCurves().size(), 1u) << int(flag);
        EXPECT_EQ(read.GetRotationCurves()[0].path, flag ? "packed" : "plain");
        EXPECT_EQ(read.GetRotationCurves()[0].curve.GetKey(1).time, flag ? 0.5f : 2.0f);
    }
}

// A record that cannot be expanded costs only its own keys. It keeps its place in the list, so the
// curves after it keep their indices.
TEST_F(AnimationClipTest, ARecordWhoseCountsDisagreeIsRefusedAndTheRestLoads)
{
    AnimationClip& source = NewClip("run");
    source.SetCompressed(true);
    AddRotationCurve(source, "bad", {Key(0, {0, 0, 0, 1}), Key(1, {0, 0, 0, 1})});
    AddRotationCurve(source, "good", {Key(0, {0, 0, 0, 1}), Key(1, {0, 0, 0, 1})});
    std::vector<UInt8> bytes = Bytes(source);
    // Name "run" (8 bytes), flag (4), no plain curves (4), record count (4), path "bad" (8): m_Times' item count.
    const size_t timesCount = 8 + 4 + 4 + 4 + 8;
    UInt32 stored;
    std::memcpy(&stored, bytes.data() + timesCount, 4);
    // Stops the test if the stored layout has changed and the offset no longer points at the item
    // count.
    ASSERT_EQ(stored, 2u);
    // One count just above the two rotations, one far beyond the stored data, and the largest
    // 32-bit value, which would be -1 if taken as signed.
    for (UInt32 wrong : {3u, 1000000u, 0xFFFFFFFFu})
    {
        std::vector<UInt8> damaged = bytes;
        std::memcpy(damaged.data() + timesCount, &wrong, 4);
        LogCapture log;
        AnimationClip& read = NewClip();
        ReadObjectFromVector(read, damaged, 0);
        ASSERT_EQ(read.GetRotationCurves().size(), 2u);
        // A refused expansion leaves the path argument alone, so the loading code has to supply
        // the path itself.
        EXPECT_EQ(read.GetRotationCurves()[0].path, "bad");
        EXPECT_EQ(read.GetRotationCurves()[0].curve.GetKeyCount(), 0);
        EXPECT_EQ(read.GetRotationCurves()[1].curve.GetKeyCount(), 2);
        ASSERT_EQ(log.Count(), 1u) << wrong;
        // The clip's name was not given to the new clip, so the message can only have it from the
        // data just read.
        EXPECT_NE(log.Messages()[0].message.find("'run'"), std::string::npos);
        EXPECT_NE(log.Messages()[0].message.find("'bad'"), std::string::npos);
    }
}

// The first item counts from the smaller of 0 and the earliest time, so a curve that starts late
// keeps its start: a lone key at 0.125 is stored as 12. Starting at -0.5 makes the base -0.5,
// which gives 0 and then 50.
TEST(CompressedAnimationCurveTest, KeyTimesAreWholeHundredthsAsDifferences)
{
    const struct
    {
        std::vector<float> times;
        std::vector<UInt32> items;
        std::vector<float> readBack;
    } cases[] = {
        {{0.0f, 0.5f, 1.0f}, {0, 50, 50}, {0.0f, 0.5f, 1.0f}},
        {{0.125f}, {12}, {0.12f}},
        {{-0.5f, 0.0f}, {0, 50}, {0.0f, 0.5f}},
        {{}, {}, {}},
    };
    for (const auto& c : cases)
    {
        AnimationCurveQuat curve;
        for (float time : c.times)
            curve.AddKey(QuatKey{time, {}, kNoSlope, kNoSlope});
        CompressedAnimationCurve compressed;
        compressed.CompressQuaternionCurve("p", curve);
        std::vector<UInt32> items(compressed.GetTimes().GetNumItems());
        // The call gets only a pointer, so the vector must already have room for every stored
        // item.
        compressed.GetTimes().UnpackInts(items.data());
        EXPECT_EQ(items, c.items);
        AnimationCurveQuat back;
        std::string path;
        ASSERT_TRUE(compressed.DecompressQuaternionCurve(path, back));
        EXPECT_EQ(Times(back), c.readBack);
    }
}

// The stored record alone, for patching its counts.
struct CurveRecord
{
    // A reference, so that reading a record fills the caller's curve and not a copy.
    CompressedAnimationCurve& curve;
    // Passes straight on to the curve, so the written bytes are the curve's own fields with
    // nothing around them and offsets can be counted from the end.
    template <class TransferFunction> void VirtualTransfer(TransferFunction& transfer) { curve.Transfer(transfer); }
};

// With two keys, only 8 slopes (one set) or 16 (two sets) can be expanded. Other counts must be
// refused before any slope is unpacked.
TEST(CompressedAnimationCurveTest, SlopesOtherThanOneOrTwoSetsPerKeyAreRefused)
{
    AnimationCurveQuat curve;
    // In-slopes and out-slopes differ and use only 0 and 1, the two ends of the quantised range,
    // so a mix-up of sets or components changes a result by a whole unit.
    curve.AddKey(QuatKey{0.0f, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}});
    curve.AddKey(QuatKey{1.0f, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    CompressedAnimationCurve source;
    source.CompressQuaternionCurve("p", curve);
    // 16 slopes of 6 bits are 96 bits, the 12 data bytes that the offsets below rely on.
    ASSERT_EQ(source.GetSlopes().GetNumItems(), 16u);
    std::vector<UInt8> bytes;
    CurveRecord record{source};
    WriteObjectToVector(record, bytes, 0);
    // Slopes' item count: before range, start, 12 data bytes with their count, the bit size and both modes.
    const size_t slopeCount = bytes.size() - (4 + 4 + 4 + 4 + 12 + 4 + 4 + 4);
    UInt32 stored;
    std::memcpy(&stored, &bytes[slopeCount], 4);
    ASSERT_EQ(stored, 16u);
    // With 8, the first set is read and the rest of the data is left over. 17 would need 102 bits,
    // more than the 12 bytes hold. 0x40000000 floats take 2^32 bytes, a size that wraps to 0 in
    // 32-bit arithmetic.
    const struct
    {
        UInt32 slopes;
        bool read;
        bool separateOut;
        UInt8 bitSize;
    } cases[] = {
        {16, true, true, 6},
        {12, false, false, 6},
        {8, true, false, 6},
        {7, false, false, 6},
        {0, false, false, 6},
        {17, false, false, 6},
        {0xFFFFFFFFu, false, false, 6},
        // 0-bit items need no data at all: only the key count can refuse this one, before the slopes
        // are unpacked into 16 GiB.
        {0xFFFFFFFFu, false, false, 0},
        {0x40000000u, false, false, 0},
    };
    // The slopes' bit size: after the item count, range, start and the 12 data bytes with their count.
    const size_t slopeBitSize = slopeCount + 4 + 4 + 4 + 4 + 12;
    // Confirms the offset before the patches rely on it; 6 is the slopes' bit size.
    ASSERT_EQ(bytes[slopeBitSize], 6);
    for (const auto& c : cases)
    {
        std::vector<UInt8> patched = bytes;
        std::memcpy(&patched[slopeCount], &c.slopes, 4);
        patched[slopeBitSize] = c.bitSize;
        CompressedAnimationCurve read;
        CurveRecord readRecord{read};
        ReadObjectFromVector(readRecord, patched, 0);
        AnimationCurveQuat back;
        std::string path;
        EXPECT_EQ(read.DecompressQuaternionCurve(path, back), c.read) << c.slopes;
        // A refused record leaves the curve without keys, so there is nothing further to compare.
        if (!c.read)
            continue;
        ASSERT_EQ(back.GetKeyCount(), 2) << c.slopes;
        EXPECT_NEAR(back.GetKey(1).inSlope.z, 1.0f, 1.0f / 63.0f) << c.slopes;
        // Key 1 has w = 1 only in its out-slope. With 8 slopes the out-slope is taken from the
        // in-slope, whose w is 0.
        EXPECT_NEAR(back.GetKey(1).outSlope.w, c.separateOut ? 1.0f : 0.0f, 1.0f / 63.0f) << c.slopes;
    }
}
} // namespace
