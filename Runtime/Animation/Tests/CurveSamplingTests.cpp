// The curve template over the three value types: clamped sampling with its
// cache, steps, the segment search, key storage that borrows memory, and the
// stored form of all three key kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// Returns the stored form of the value as bytes. Writing has to be completed before the bytes are
// used, since callers compare their exact number and content.
template <class T> std::vector<UInt8> WriteValue(T& value)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.SetupWrite(cache, 0);
    transfer.Transfer(value, "value");
    transfer.CompleteWriting();
    return bytes;
}

// Reads the value; with an image, the reader has it active when the value starts. The bytes consumed.
template <class T> size_t ReadValue(T& value, std::vector<UInt8>& bytes, ResourceImage* image = nullptr)
{
    MemoryCacher cache(bytes);
    BinaryReadTransfer transfer;
    transfer.SetupRead(cache, 0, bytes.size(), 0);
    // Giving an image changes how keys are read: they are then expected as a count and an offset
    // into the image and not inline. Without one no image is active and the keys follow in the
    // bytes themselves.
    ResourceImage* images[kResourceImageCount] = {nullptr, image, nullptr};
    transfer.SetResourceImages(images);
    if (image != nullptr)
        transfer.SetActiveResourceImage(kResourceImage);
    transfer.Transfer(value, "value");
    return transfer.EndReading();
}

// Copies the value's memory as it is, so the expected bytes are in the machine's own byte order.
// It suits plain numbers without padding.
template <class T> void Append(std::vector<UInt8>& bytes, const T& value)
{
    const UInt8* p = reinterpret_cast<const UInt8*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

AnimationCurveVec3 Vec3Curve(std::vector<KeyframeTpl<Vector3f>> keys)
{
    AnimationCurveVec3 curve;
    // The keys are a local that dies on return, so this depends on SetKeys copying them.
    curve.SetKeys(keys.data(), int(keys.size()));
    return curve;
}

AnimationCurveQuat QuatCurve(std::vector<KeyframeTpl<Quaternionf>> keys)
{
    AnimationCurveQuat curve;
    curve.SetKeys(keys.data(), int(keys.size()));
    return curve;
}

const Vector3f kZero3(0, 0, 0);
const Quaternionf kZeroQ(0, 0, 0, 0);
} // namespace

TEST(AnimationCurveSampleClamped, HoldsBothEndsWhateverTheModes)
{
    const std::vector<Keyframe> keys = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 3, 0, 0}};
    // The keys' values tell clamping from wrapping. At 7.0 a loop or ping-pong over 0 to 2 would
    // land on time 1 and give 1, where clamping gives the last key's 3. At 2.0 a loop would give
    // the first key's 0.
    const struct
    {
        int mode; // script wrap-mode number for both ends
        float time;
        float value;
    } cases[] = {
        {kWrapClampForever, 7.0f, 3.0f}, {kWrapLoop, 7.0f, 3.0f},  {kWrapPingPong, 7.0f, 3.0f},
        {kWrapClampForever, -4.0f, 0.0f}, {kWrapLoop, -4.0f, 0.0f}, {kWrapPingPong, -4.0f, 0.0f},
        {kWrapLoop, 2.0f, 3.0f}, // the last key's own time gives its value, not a wrapped one
        {kWrapLoop, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        AnimationCurve curve;
        curve.SetKeys(keys.data(), int(keys.size()));
        curve.SetPreInfinity(c.mode);
        curve.SetPostInfinity(c.mode);
        // The first pass fills the clamped cache and the second is answered with it in place; both
        // must give the same value. A new curve for every case keeps an earlier case's cache out
        // of it.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_NEAR(curve.SampleClamped(c.time), c.value, 1e-6f) << c.mode << " at " << c.time;
    }

    // Vectors and quaternions hold their end values the same way; quaternions are not normalised.
    AnimationCurveVec3 position = Vec3Curve({{0, {1, 2, 3}, kZero3, kZero3}, {1, {4, 5, 6}, kZero3, kZero3}});
    position.SetPostInfinity(kWrapLoop);
    EXPECT_EQ(position.SampleClamped(9.0f), Vector3f(4, 5, 6));
    EXPECT_EQ(position.SampleClamped(-9.0f), Vector3f(1, 2, 3));
    AnimationCurveQuat rotation = QuatCurve({{0, {0, 0, 0, 2}, kZeroQ, kZeroQ}, {1, {2, 0, 0, 0}, kZeroQ, kZeroQ}});
    // Halfway with flat slopes is the plain mean of both keys, (1, 0, 0, 1). Normalising would
    // give about 0.707 for x and w.
    const Quaternionf middle = rotation.SampleClamped(0.5f);
    EXPECT_FLOAT_EQ(middle.x, 1.0f);
    EXPECT_FLOAT_EQ(middle.w, 1.0f);
}

TEST(AnimationCurveSampleClamped, NoKeysGiveZeroAndOneKeyItsValue)
{
    AnimationCurveVec3 none;
    EXPECT_EQ(none.SampleClamped(1.0f), kZero3);
    AnimationCurveVec3 one = Vec3Curve({{2, {1, 2, 3}, kZero3, kZero3}});
    // The times lie before, on and after the only key, which has no segment to either side.
    for (float time : {-5.0f, 2.0f, 5.0f})
        EXPECT_EQ(one.SampleClamped(time), Vector3f(1, 2, 3)) << time;
}

TEST(AnimationCurveSampleClamped, TheTwoCachesServeTheirOwnUsers)
{
    AnimationCurve curve;
    const std::vector<Keyframe> keys = {{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}, {3, 3, 1, 1}};
    curve.SetKeys(keys.data(), int(keys.size()));
    // Evaluate fills one cache with the segment from 0 to 1, SampleClamped the other with the
    // segment from 2 to 3. Sharing one cache would make callers that alternate between the two
    // throw out each other's segment.
    curve.Evaluate(0.5f);
    curve.SampleClamped(2.5f);
    EXPECT_EQ(curve.GetEvaluationCache().segmentIndex, 0);
    EXPECT_EQ(curve.GetClampedCache().segmentIndex, 2);
    EXPECT_EQ(curve.GetClampedCache().startTime, 2.0f);
    EXPECT_EQ(curve.GetClampedCache().endTime, 3.0f);
    // Beyond the last key the clamped cache holds a constant up to infinity.
    curve.SampleClamped(4.0f);
    EXPECT_EQ(curve.GetClampedCache().endTime, kInf);
    EXPECT_EQ(curve.GetEvaluationCache().segmentIndex, 0);
}

TEST(AnimationCurveSteps, PlusInfinityStepsPerComponentForVectorsAndWhollyForQuaternions)
{
    // +infinity in y's out slope alone: y holds, x and z move.
    AnimationCurveVec3 position = Vec3Curve({{0, {0, 0, 0}, kZero3, {0, kInf, 0}}, {1, {2, 2, 2}, kZero3, kZero3}});
    // With flat slopes the halfway value would be 1 in all three components. The infinite slope
    // marks y as a step, so it keeps the left key's 0 up to the right key.
    const Vector3f p = position.SampleClamped(0.5f);
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_NEAR(p.z, 1.0f, 1e-6f);

    // The same on the right key's in slope.
    AnimationCurveVec3 right = Vec3Curve({{0, {0, 0, 0}, kZero3, kZero3}, {1, {2, 2, 2}, {0, 0, kInf}, kZero3}});
    EXPECT_EQ(right.SampleClamped(0.5f).z, 0.0f);
    EXPECT_NEAR(right.SampleClamped(0.5f).x, 1.0f, 1e-6f);

    // One +infinity among a quaternion's eight slopes steps all four components.
    AnimationCurveQuat rotation =
        QuatCurve({{0, {0, 0, 0, 1}, kZeroQ, {0, 0, kInf, 0}}, {1, {1, 1, 1, 0}, kZeroQ, kZeroQ}});
    // Without the step, halfway would be 0.5 in all four components. Holding only z would mix
    // parts of two rotations, so the whole left key is held.
    EXPECT_EQ(rotation.SampleClamped(0.5f), Quaternionf(0, 0, 0, 1));
    AnimationCurveQuat rightQ =
        QuatCurve({{0, {0, 0, 0, 1}, kZeroQ, kZeroQ}, {1, {1, 1, 1, 0}, {kInf, 0, 0, 0}, kZeroQ}});
    EXPECT_EQ(rightQ.SampleClamped(0.5f), Quaternionf(0, 0, 0, 1));

    // Minus infinity never steps: the value leaves the key.
    AnimationCurveVec3 falling = Vec3Curve({{0, {0, 0, 0}, kZero3, {0, -kInf, 0}}, {1, {2, 2, 2}, kZero3, kZero3}});
    // Only "not the held value" is checked, because a minus infinity goes into the cubic like an
    // ordinary slope and gives no finite result to compare with.
    EXPECT_NE(falling.SampleClamped(0.5f).y, 0.0f);
    AnimationCurveQuat fallingQ =
        QuatCurve({{0, {0, 0, 0, 1}, kZeroQ, {0, -kInf, 0, 0}}, {1, {1, 1, 1, 0}, kZeroQ, kZeroQ}});
    EXPECT_NE(fallingQ.SampleClamped(0.5f).x, 0.0f);
}

TEST(AnimationCurveSegments, NearKeysStayFiniteForEveryValueType)
{
    // The keys are 0.00005 apart. The cubic's first coefficient divides by the cube of the gap,
    // about 1.25e-13, so this is where a coefficient would first grow beyond use.
    AnimationCurveVec3 position =
        Vec3Curve({{0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}}, {0.00005f, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}});
    AnimationCurveQuat rotation =
        QuatCurve({{0, {0, 0, 0, 1}, kZeroQ, kZeroQ}, {0.00005f, {1, 0, 0, 0}, kZeroQ, kZeroQ}});
    for (float time : {0.0f, 0.00002f, 0.00004f})
    {
        const Vector3f p = position.SampleClamped(time);
        const Quaternionf q = rotation.SampleClamped(time);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << time;
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w)) << time;
    }
    // The coefficients left by the last sample are checked as well as the values, since later
    // samples in the same segment are computed from them.
    for (const auto& c : rotation.GetClampedCache().coefficients)
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.w));
}

TEST(AnimationCurveSegments, FindSegmentFromAnyHint)
{
    // Keys at 0, 1, ..., 9: whatever the hint, the segment is the one holding the time.
    std::vector<Keyframe> keys;
    for (int i = 0; i < 10; ++i)
        keys.push_back({float(i), float(i), 0, 0});
    AnimationCurve curve;
    curve.SetKeys(keys.data(), int(keys.size()));
    // Key i lies at time i, so the expected left index is the whole part of the time. From the
    // last key's time onwards both indices are 9, which tells the caller to hold that key and not
    // to interpolate.
    const struct
    {
        int hint;
        float time;
        int lhs, rhs;
    } cases[] = {
        {2, 2.5f, 2, 3},  // the hint's own segment
        {2, 4.5f, 4, 5},  // three ahead
        {2, 8.5f, 8, 9},  // beyond three: binary search
        {5, 3.5f, 3, 4},  // two back
        {9, 0.5f, 0, 1},  // far back
        {-1, 6.0f, 6, 7}, // no hint; a key's own time starts its segment
        {0, 9.0f, 9, 9},  // the last key's time
        {3, 12.0f, 9, 9}, // after the last key
        {40, 1.5f, 1, 2}, // a stale hint past the keys
    };
    for (const auto& c : cases)
    {
        // The hint is a copy of the curve's cache, so changing its segment leaves the curve itself
        // alone. Only the segment index is set; it may be -1 or lie past the keys.
        AnimationCurve::Cache hint = curve.GetEvaluationCache();
        hint.segmentIndex = c.hint;
        // The index -5 is never a valid result, so an output that FindSegment fails to set shows
        // up.
        int lhs = -5, rhs = -5;
        curve.FindSegment(c.time, hint, lhs, rhs);
        EXPECT_EQ(lhs, c.lhs) << c.hint << " " << c.time;
        EXPECT_EQ(rhs, c.rhs) << c.hint << " " << c.time;
    }
}

TEST(AnimationCurveSegments, FillSegmentCacheIsTheHermiteCubicInNestedForm)
{
    // Keys (1, 2) with out slope 3 and (3, 10) with in slope -1: dx 2, dy 8.
    AnimationCurve curve;
    const std::vector<Keyframe> keys = {{1, 2, 0, 3}, {3, 10, -1, 0}};
    curve.SetKeys(keys.data(), 2);
    AnimationCurve::Cache cache = curve.GetEvaluationCache();
    // The third argument shifts the cached times, 1 and 3 becoming 11 and 13, and leaves the
    // coefficients as they are.
    curve.FillSegmentCache(0, 1, 10.0f, cache);
    EXPECT_EQ(cache.startTime, 11.0f);
    EXPECT_EQ(cache.endTime, 13.0f);
    // The four coefficients come to -1.5, 3.5, 3 and 2, from the cubic term down to the constant.
    // They apply to the time since the segment's start.
    EXPECT_FLOAT_EQ(cache.coefficients[0], (2 * 3 + 2 * -1 - 2 * 8) / 8.0f);
    EXPECT_FLOAT_EQ(cache.coefficients[1], (3 * 8 - 2 * 2 * 3 - 2 * -1) / 4.0f);
    EXPECT_EQ(cache.coefficients[2], 3.0f);
    EXPECT_EQ(cache.coefficients[3], 2.0f);
    // At the segment's ends the cubic meets the keys.
    EXPECT_FLOAT_EQ(AnimationCurve::EvaluateCache(cache, 13.0f), 10.0f);
}

TEST(AnimationCurveRange, FirstAndLastKeyOrNothing)
{
    float start, end;
    AnimationCurveQuat none;
    // An empty curve gives a reversed infinite range. Taking the minimum of starts and the maximum
    // of ends over several curves then leaves the others' range unchanged.
    none.GetRange(start, end);
    EXPECT_EQ(start, kInf);
    EXPECT_EQ(end, -kInf);
    AnimationCurveQuat some = QuatCurve({{0.25f, {}, kZeroQ, kZeroQ}, {2.0f, {}, kZeroQ, kZeroQ}});
    some.GetRange(start, end);
    EXPECT_EQ(start, 0.25f);
    EXPECT_EQ(end, 2.0f);
}

TEST(HeapArrayTest, BorrowedMemoryIsCopiedBeforeAnyWrite)
{
    const std::vector<Keyframe> image = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}};
    // A separate copy of the keys to compare with, since a write through the borrowed pointer
    // would change the image itself.
    std::vector<Keyframe> pristine = image;
    auto owner = std::make_shared<int>(0);
    // One edit for each way of changing keys covered here. All of them must switch the array to
    // its own memory before writing.
    const std::vector<std::function<void(AnimationCurve&)>> edits = {
        [](AnimationCurve& c) { c.AddKey({5, 0, 0, 0}); },
        [](AnimationCurve& c) { c.RemoveKeys(0, 1); },
        [](AnimationCurve& c) { c.MoveKey(1, {1.5f, 3, 0, 0}); },
        [](AnimationCurve& c) { c.SmoothTangent(1, 0.0f); },
        [](AnimationCurve& c) { c.AddKeyAndSmooth(0.5f, 7.0f); },
    };
    for (size_t i = 0; i < edits.size(); ++i)
    {
        AnimationCurve curve;
        // The array points straight at the image and holds a share of the owner, without copying
        // any key.
        curve.GetKeysForWriting().attach_external(image.data(), int(image.size()), owner);
        ASSERT_FALSE(curve.GetKeys().owns_data());
        EXPECT_EQ(curve.GetKeys().data(), image.data());
        edits[i](curve);
        EXPECT_TRUE(curve.GetKeys().owns_data()) << i;
        EXPECT_EQ(std::memcmp(image.data(), pristine.data(), sizeof(Keyframe) * image.size()), 0) << i;
    }
    // The owner lives while some array still borrows from it, and not longer.
    {
        AnimationCurve borrower;
        borrower.GetKeysForWriting().attach_external(image.data(), 3, owner);
        AnimationCurve copy = borrower; // copies own their keys
        EXPECT_TRUE(copy.GetKeys().owns_data());
        // The two shares are the local variable and the borrower. The copy has its own keys and
        // takes no share.
        EXPECT_EQ(owner.use_count(), 2);
    }
    EXPECT_EQ(owner.use_count(), 1);
}

TEST(HeapArrayTest, GrowthIsExact)
{
    HeapArray<Keyframe> keys;
    // Capacity goes to just what is needed, 3 and then 4, and is not doubled. Inserting at 1 moves
    // the later keys up by one, and erasing keeps the memory.
    keys.resize(3, Keyframe{1, 2, 3, 4});
    EXPECT_EQ(keys.capacity(), 3);
    keys.insert(1, Keyframe{9, 9, 9, 9});
    EXPECT_EQ(keys.capacity(), 4);
    EXPECT_EQ(keys[1].time, 9.0f);
    EXPECT_EQ(keys[3].time, 1.0f);
    keys.erase(0, 2);
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(keys.capacity(), 4);
}

TEST(AnimationCurveTransfer, EachKeyKindRoundTripsInItsStoredLayout)
{
    AnimationCurve floats;
    const std::vector<Keyframe> floatKeys = {{0, 1, 2, 3}, {1, 4, 5, 6}};
    floats.SetKeys(floatKeys.data(), 2);
    floats.SetPreInfinity(kWrapLoop);
    floats.SetPostInfinity(kWrapPingPong);
    AnimationCurveVec3 vectors = Vec3Curve({{0.5f, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}}});
    AnimationCurveQuat quaternions = QuatCurve({{0.5f, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}});

    // Hand-made: count, the keys' floats, then the two modes.
    std::vector<UInt8> expected;
    Append<SInt32>(expected, 2);
    for (float f : {0.f, 1.f, 2.f, 3.f, 1.f, 4.f, 5.f, 6.f})
        Append(expected, f);
    // The stored modes have their own numbering, apart from the numbers the setters take: loop is
    // written as 1 and ping-pong as 0.
    Append<SInt32>(expected, 1);
    Append<SInt32>(expected, 0);
    EXPECT_EQ(WriteValue(floats), expected);

    // The sizes add up as 4 bytes for the count, the keys, and 8 for the two modes. A key is its
    // time and three values: 4 floats are 16 bytes, 10 are 40 and 13 are 52.
    const struct
    {
        std::vector<UInt8> bytes;
        size_t size;
    } sizes[] = {{WriteValue(floats), 4 + 2 * 16 + 8}, {WriteValue(vectors), 4 + 40 + 8}, {WriteValue(quaternions), 4 + 52 + 8}};
    for (const auto& s : sizes)
        EXPECT_EQ(s.bytes.size(), s.size);

    // Write, read, write again: the same bytes; reading forgets the caches.
    std::vector<UInt8> quaternionBytes = WriteValue(quaternions);
    AnimationCurveQuat read;
    read.SampleClamped(0.0f);
    // The curve has no keys yet, so the start time is set by hand to make the cache look used.
    // Reading new keys must drop it, or samples could be answered from the old curve.
    read.GetClampedCache().startTime = 0.0f;
    EXPECT_EQ(ReadValue(read, quaternionBytes), quaternionBytes.size());
    EXPECT_FALSE(read.IsCacheValid());
    EXPECT_EQ(WriteValue(read), quaternionBytes);
    EXPECT_EQ(read.GetKey(0).outSlope, Quaternionf(9, 10, 11, 12));
}

TEST(AnimationCurveTransfer, TypeTreeNamesTheKeyValueType)
{
    // The curves are built empty: the tree describes the type's layout, and the element's
    // description is there without any key.
    const struct
    {
        std::function<void(TypeTree&)> build;
        const char* valueType;
        int valueSize;
    } cases[] = {
        {[](TypeTree& t) { AnimationCurve c; TypeTreeBuilder b(t, 0); b.Transfer(c, "curve"); }, "float", 4},
        {[](TypeTree& t) { AnimationCurveVec3 c; TypeTreeBuilder b(t, 0); b.Transfer(c, "curve"); }, "Vector3f", 12},
        {[](TypeTree& t) { AnimationCurveQuat c; TypeTreeBuilder b(t, 0); b.Transfer(c, "curve"); }, "Quaternionf", 16},
    };
    for (const auto& c : cases)
    {
        TypeTree root;
        c.build(root);
        const TypeTree& curve = root;
        EXPECT_EQ(curve.m_Type, "AnimationCurve");
        EXPECT_EQ(curve.m_Version, 2);
        std::vector<std::string> fields;
        for (const TypeTree& child : curve.m_Children)
        {
            fields.push_back(child.m_Name + ":" + child.m_Type);
            EXPECT_EQ(child.m_MetaFlag & 1, 1) << child.m_Name;
        }
        EXPECT_EQ(fields, (std::vector<std::string>{"m_Curve:vector", "m_PreInfinity:int", "m_PostInfinity:int"}));
        // The way down is the curve, its key vector, the array inside that, and the array's last
        // child, which describes one element.
        const TypeTree& key = curve.m_Children.front().m_Children.front().m_Children.back();
        EXPECT_EQ(key.m_Type, "Keyframe");
        std::vector<std::string> keyFields;
        for (const TypeTree& child : key.m_Children)
            keyFields.push_back(child.m_Name + ":" + child.m_Type);
        EXPECT_EQ(keyFields, (std::vector<std::string>{"time:float", std::string("value:") + c.valueType,
                                                       std::string("inSlope:") + c.valueType,
                                                       std::string("outSlope:") + c.valueType}));
        // The time's 4 bytes and three values make 16, 40 and 52, the key sizes the stored bytes
        // use.
        EXPECT_EQ(key.m_ByteSize, 4 + 3 * c.valueSize);
    }
}

TEST(AnimationCurveTransfer, AKeyCountBeyondTheBytesLeftIsRefused)
{
    std::vector<UInt8> bytes;
    // The count asks for 120 bytes, but only 40 of key data and 8 of modes follow. It has to be
    // checked against the bytes left before any memory is filled from it.
    Append<SInt32>(bytes, 3); // three 40-byte keys promised, one given
    for (int i = 0; i < 10; ++i)
        Append(bytes, float(i));
    Append<SInt32>(bytes, 2);
    Append<SInt32>(bytes, 2);
    LogCapture log;
    // The curve starts with one key, so a count of 0 afterwards shows that a refused read empties
    // the curve and does not leave the old keys.
    AnimationCurveVec3 curve = Vec3Curve({{0, {}, kZero3, kZero3}});
    ReadValue(curve, bytes);
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_GE(log.Count(), 1u);
}

class AnimationCurveResourceImageTest : public TempFolderTest
{
protected:
    // "ri_size" and "ri_offset" of the keys, then the modes.
    std::vector<UInt8> ImageReference(UInt32 count, UInt32 offset)
    {
        std::vector<UInt8> bytes;
        Append(bytes, count);
        Append(bytes, offset);
        Append<SInt32>(bytes, 2);
        Append<SInt32>(bytes, 2);
        return bytes;
    }
    std::vector<UInt8> ImageBytes()
    {
        // The image is 40 bytes long: 8 of filler and two keys of 16, the first at time 0 with
        // value 1, the second at time 2 with value 5. The filler makes a read that ignores the
        // offset give wrong keys.
        std::vector<UInt8> bytes(8, 0xAB); // the keys start at offset 8
        for (float f : {0.f, 1.f, 0.f, 0.f, 2.f, 5.f, 0.f, 0.f})
            Append(bytes, f);
        return bytes;
    }
};

TEST_F(AnimationCurveResourceImageTest, KeysBorrowTheImageAndKeepItAlive)
{
    // The image is held by a shared pointer, which is what lets the curve take a share of it
    // although the reader is handed a plain pointer.
    auto image = std::make_shared<ResourceImage>(WriteFile("keys.resourceImage", ImageBytes()), false);
    std::vector<UInt8> bytes = ImageReference(2, 8);
    AnimationCurve curve;
    EXPECT_EQ(ReadValue(curve, bytes, image.get()), bytes.size());
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_FALSE(curve.GetKeys().owns_data());
    // The keys lie at the image's own address plus the offset, so nothing was copied.
    EXPECT_EQ(reinterpret_cast<const UInt8*>(curve.GetKeys().data()), image->GetData() + 8);

    // The file's image goes away; the keys still read (AddressSanitizer watches this).
    image.reset();
    EXPECT_EQ(curve.GetKey(1).value, 5.0f);
    // Time 1 is halfway between the values 1 and 5 with flat slopes, which gives 3.
    EXPECT_NEAR(curve.Evaluate(1.0f), 3.0f, 1e-5f);
    // The first edit copies the keys.
    curve.SmoothTangent(0, 0.0f);
    EXPECT_TRUE(curve.GetKeys().owns_data());
}

TEST_F(AnimationCurveResourceImageTest, AnImageNobodySharesIsCopiedFromAndBadRangesAreRefused)
{
    // This image is a local outside any shared pointer, so a curve cannot keep it alive. Borrowing
    // would leave its keys dangling, and they are copied instead.
    ResourceImage image(WriteFile("keys.resourceImage", ImageBytes()), false);
    std::vector<UInt8> bytes = ImageReference(2, 8);
    AnimationCurve curve;
    ReadValue(curve, bytes, &image);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_TRUE(curve.GetKeys().owns_data());
    EXPECT_EQ(curve.GetKey(1).value, 5.0f);

    // Three keys from 8 end at 56, and one key from 40 ends at 56 too, both past the 40 bytes. The
    // last count times 16 is 2 to the power 34, which becomes 0 in 32 bits and would seem to fit,
    // so the size has to be worked out without that overflow.
    for (auto [count, offset] : {std::pair<UInt32, UInt32>{3, 8}, {1, 40}, {0x40000000u, 0}})
    {
        LogCapture log;
        std::vector<UInt8> outside = ImageReference(count, offset);
        AnimationCurve refused;
        // One key is set beforehand, so an empty curve afterwards is the result of the refusal.
        refused.SetKeys(curve.GetKeys().data(), 1);
        ReadValue(refused, outside, &image);
        EXPECT_EQ(refused.GetKeyCount(), 0) << count << " at " << offset;
        EXPECT_EQ(log.Count(), 1u) << count << " at " << offset;
    }
}
