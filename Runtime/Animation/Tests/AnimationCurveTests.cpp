// The float curve behind scripts' curves: key order, moving and smoothing
// keys, the wrap-mode numbers, and evaluation inside and beyond the keys.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "Runtime/Animation/AnimationCurve.h"

namespace
{
// As a slope this marks a step: the segment holds its left value.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Sets the keys in one go instead of adding them one by one, because some tests need several keys
// at the same time and AddKey refuses a time that is taken.
AnimationCurve CurveWithKeys(const std::vector<Keyframe>& keys)
{
    AnimationCurve curve;
    curve.SetKeys(keys.data(), static_cast<int>(keys.size()));
    return curve;
}

std::vector<float> Times(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}
} // namespace

TEST(AnimationCurveKeys, NewCurveIsEmptyAndClamps)
{
    AnimationCurve curve;
    EXPECT_EQ(curve.GetKeyCount(), 0);
    EXPECT_EQ(curve.GetPreInfinityMode(), AnimationCurve::kInfinityClamp);
    EXPECT_EQ(curve.GetPostInfinityMode(), AnimationCurve::kInfinityClamp);
    EXPECT_FALSE(curve.IsCacheValid());
}

// The rows build on each other: one curve is used throughout, and each row lists all key times
// after its call. The result is the new key's index, or -1 when the time is taken.
TEST(AnimationCurveKeys, AddKeyKeepsTimeOrderAndRefusesATakenTime)
{
    const struct
    {
        float time;
        int index;
        std::vector<float> times;
    } cases[] = {
        {1.0f, 0, {1.0f}},
        {3.0f, 1, {1.0f, 3.0f}},
        {2.0f, 1, {1.0f, 2.0f, 3.0f}},
        {-1.0f, 0, {-1.0f, 1.0f, 2.0f, 3.0f}},
        {2.0f, -1, {-1.0f, 1.0f, 2.0f, 3.0f}},
        {2.00001f, 3, {-1.0f, 1.0f, 2.0f, 2.00001f, 3.0f}},
    };
    // Only an equal time is refused. 2.00001 is a different float from 2 and gets its own key at
    // index 3, although MoveKey would treat times that close as a clash.
    AnimationCurve curve;
    for (const auto& c : cases)
    {
        EXPECT_EQ(curve.AddKey(Keyframe{c.time, 5.0f, 0.0f, 0.0f}), c.index) << c.time;
        EXPECT_EQ(Times(curve), c.times) << c.time;
    }
}

// A cached segment describes the old keys or wrap modes, so an edit that left it valid would let
// Evaluate return outdated values.
TEST(AnimationCurveKeys, EditsInvalidateTheCaches)
{
    AnimationCurve curve = CurveWithKeys({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}});
    // Giving the cache a start time is enough to make it count as valid, so no evaluation is
    // needed before each edit.
    auto touch = [&] { curve.GetEvaluationCache().startTime = 0.0f; };
    // The edits run in this order on one curve, and some address keys by index. The one that
    // removes all keys must therefore stay behind those.
    const std::vector<std::function<void()>> edits = {
        [&] { curve.AddKey({5, 0, 0, 0}); },
        [&] { curve.AddKey({5, 0, 0, 0}); }, // refused, still invalidates
        [&] { curve.RemoveKeys(0, 1); },
        [&] { curve.MoveKey(0, {0.5f, 0, 0, 0}); },
        [&] { curve.SmoothTangent(1, 0.0f); },
        [&] { curve.SetPreInfinity(kWrapLoop); },
        [&] { curve.SetPostInfinity(kWrapLoop); },
        [&] { curve.SetKeys(nullptr, 0); },
    };
    for (size_t i = 0; i < edits.size(); ++i)
    {
        touch();
        // Without this check an edit could pass merely because the cache was never valid.
        ASSERT_TRUE(curve.IsCacheValid());
        edits[i]();
        EXPECT_FALSE(curve.IsCacheValid()) << "edit " << i;
    }
}

// A clash with another key has two outcomes. Near any key, or exactly on an inner one, the moved
// key keeps its old time and index; exactly on the first or last remaining key, the result is -1.
TEST(AnimationCurveKeys, MoveKeyKeepsTheOldTimeNearAnotherKey)
{
    const struct
    {
        int index;
        float time;
        int result;
        std::vector<float> times;
    } cases[] = {
        // plain move into another segment
        {1, 2.5f, 2, {0.0f, 2.0f, 2.5f, 3.0f}},
        // within 1e-05 of key 2.0: the key stays at 1.0
        {1, 2.000005f, 1, {0.0f, 1.0f, 2.0f, 3.0f}},
        // within 1e-05 of the last key, from inside the range
        {1, 2.999995f, 1, {0.0f, 1.0f, 2.0f, 3.0f}},
        // exactly onto the remaining last or first key: refused, the key stays where it was
        {1, 3.0f, -1, {0.0f, 1.0f, 2.0f, 3.0f}},
        {2, 0.0f, -1, {0.0f, 1.0f, 2.0f, 3.0f}},
        // exactly onto an inner key's time snaps back
        {1, 2.0f, 1, {0.0f, 1.0f, 2.0f, 3.0f}},
        // outside the range: no snapping needed
        {0, -1.0f, 0, {-1.0f, 1.0f, 2.0f, 3.0f}},
    };
    for (const auto& c : cases)
    {
        // A new curve for each row, since a successful move changes times and indices.
        AnimationCurve curve = CurveWithKeys({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}});
        EXPECT_EQ(curve.MoveKey(c.index, Keyframe{c.time, 9.0f, 0.0f, 0.0f}), c.result) << c.time;
        EXPECT_EQ(Times(curve), c.times) << c.time;
    }
}

// An inner key's slope blends the slopes of the lines to its two neighbours: left * (1 + bias) / 2
// + right * (1 - bias) / 2. An end key has one neighbour and takes that line's slope.
TEST(AnimationCurveKeys, SmoothTangentUsesTheNeighbours)
{
    // values 0, 2, 2, 5 at times 0, 1, 3, 4
    const struct
    {
        int index;
        float bias;
        float slope;
    } cases[] = {
        {0, 0.0f, 2.0f},  // end key: (2 - 0) / (1 - 0)
        {3, 0.0f, 3.0f},  // end key: (5 - 2) / (4 - 3)
        {1, 0.0f, 1.0f},  // (2 + 0) / 2
        {1, 1.0f, 2.0f},  // all left
        {1, -1.0f, 0.0f}, // all right
        {2, 0.0f, 1.5f},  // (0 + 3) / 2
    };
    for (const auto& c : cases)
    {
        // The starting slope 9 matches none of the expected results, so a key left untouched
        // fails. The lines between the keys have slopes 2, 0 and 3.
        AnimationCurve curve = CurveWithKeys({{0, 0, 9, 9}, {1, 2, 9, 9}, {3, 2, 9, 9}, {4, 5, 9, 9}});
        curve.SmoothTangent(c.index, c.bias);
        EXPECT_FLOAT_EQ(curve.GetKey(c.index).inSlope, c.slope) << c.index << " " << c.bias;
        EXPECT_FLOAT_EQ(curve.GetKey(c.index).outSlope, c.slope) << c.index << " " << c.bias;
    }

    // Keys at one time give slope 0, the end keys included.
    AnimationCurve stacked = CurveWithKeys({{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 3, 0, 0}});
    // Neighbours at the same time would mean dividing by a time difference of zero; the slope must
    // come out as 0, not as infinity or NaN.
    for (int index : {0, 1, 2})
    {
        stacked.SmoothTangent(index, 0.0f);
        EXPECT_EQ(stacked.GetKey(index).inSlope, 0.0f) << index;
        EXPECT_EQ(stacked.GetKey(index).outSlope, 0.0f) << index;
    }

    // A lone key has no neighbour to take a slope from, so it keeps the one it has.
    AnimationCurve single = CurveWithKeys({{1, 4, 7, 7}});
    single.SmoothTangent(0, 0.0f);
    EXPECT_EQ(single.GetKey(0).inSlope, 7.0f);
}

// Adding a key changes the lines on both sides of it, so the new key and its two neighbours are
// smoothed with equal weights. Keys further away keep their slopes, here 9.
TEST(AnimationCurveKeys, AddKeyAndSmoothSmoothsTheNewKeyAndItsNeighbours)
{
    AnimationCurve curve = CurveWithKeys({{0, 0, 9, 9}, {2, 4, 9, 9}, {4, 0, 9, 9}, {6, 0, 9, 9}});
    EXPECT_EQ(curve.AddKeyAndSmooth(3.0f, 4.0f), 2);
    // keys: (0,0) (2,4) (3,4) (4,0) (6,0); key 0 and key 5 keep their slopes
    EXPECT_EQ(curve.GetKey(0).outSlope, 9.0f);
    EXPECT_FLOAT_EQ(curve.GetKey(1).outSlope, 1.0f);  // (2 + 0) / 2
    EXPECT_FLOAT_EQ(curve.GetKey(2).outSlope, -2.0f); // (0 - 4) / 2
    EXPECT_FLOAT_EQ(curve.GetKey(3).outSlope, -2.0f); // (-4 + 0) / 2
    EXPECT_EQ(curve.GetKey(4).outSlope, 9.0f);
    // The time is taken, so the call reports -1 just as AddKey does.
    EXPECT_EQ(curve.AddKeyAndSmooth(3.0f, 1.0f), -1);

    AnimationCurve lone;
    EXPECT_EQ(lone.AddKeyAndSmooth(1.0f, 2.0f), 0);
    // With no neighbours there is nothing to smooth, and the new key has slope 0.
    EXPECT_EQ(lone.GetKey(0).inSlope, 0.0f);
}

// The mapping loses information: three curve modes stand for all wrap numbers. Default, once and
// unknown numbers are stored as clamp and read back as clamp forever, so a round trip need not
// return the number given.
TEST(AnimationCurveKeys, WrapModesMapToCurveModesAndBack)
{
    const struct
    {
        int given;
        AnimationCurve::InfinityMode stored;
        int readBack;
    } cases[] = {
        {kWrapLoop, AnimationCurve::kInfinityRepeat, kWrapLoop},
        {kWrapPingPong, AnimationCurve::kInfinityPingPong, kWrapPingPong},
        {kWrapDefault, AnimationCurve::kInfinityClamp, kWrapClampForever},
        {kWrapOnce, AnimationCurve::kInfinityClamp, kWrapClampForever},
        {kWrapClampForever, AnimationCurve::kInfinityClamp, kWrapClampForever},
        {3, AnimationCurve::kInfinityClamp, kWrapClampForever},
        {-7, AnimationCurve::kInfinityClamp, kWrapClampForever},
    };
    for (const auto& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.given);
        // The other side gets a different mode, so a setter that writes both sides or the wrong
        // one is caught.
        curve.SetPostInfinity(kWrapLoop);
        EXPECT_EQ(curve.GetPreInfinityMode(), c.stored) << c.given;
        EXPECT_EQ(curve.GetPreInfinity(), c.readBack) << c.given;
        EXPECT_EQ(curve.GetPostInfinity(), kWrapLoop) << c.given;
        curve.SetPostInfinity(c.given);
        EXPECT_EQ(curve.GetPostInfinityMode(), c.stored) << c.given;
        EXPECT_EQ(curve.GetPostInfinity(), c.readBack) << c.given;
    }
}

// Outside the keys the time is first mapped back into their range, then the segment there is
// evaluated. With keys at 0 and 2, time 5 repeats to 5 - 4 = 1, and time 3 mirrors to 4 - 3 = 1.
TEST(AnimationCurveEvaluate, ClampRepeatAndPingPongBeyondTheKeys)
{
    const int clamp = kWrapClampForever, loop = kWrapLoop, pingPong = kWrapPingPong;
    // Flat slopes: between two keys the value follows 3s^2 - 2s^3 of the segment fraction s.
    const std::vector<Keyframe> unit = {{0, 0, 0, 0}, {1, 1, 0, 0}};
    const std::vector<Keyframe> two = {{0, 0, 0, 0}, {2, 4, 0, 0}};
    // Keys that share one time wrap over nothing: every mode gives the key's value.
    const std::vector<Keyframe> sameTime = {{2, 7, 0, 0}, {2, 7, 1, 1}};
    // At the fractions used below this gives 0.5 for 0.5 and 0.84375 for 0.75, so the curve that
    // rises to 4 reads 2 and 3.375.
    auto smooth = [](float s) { return 3 * s * s - 2 * s * s * s; };
    // The last key's time already belongs to the next repetition: at time 1 the unit curve gives 1
    // when clamped but 0 when looping. An infinite slope on either side of a segment holds the
    // left value, so 0.9 still gives 1 although the next key is 5.
    const struct
    {
        std::vector<Keyframe> keys;
        int pre, post;
        float time;
        float value;
    } cases[] = {
        {{}, clamp, clamp, 3.0f, 0.0f},
        {{{2, 7, 1, 1}}, clamp, clamp, -5.0f, 7.0f},
        {{{2, 7, 1, 1}}, loop, loop, 50.0f, 7.0f},
        {unit, clamp, clamp, 0.5f, 0.5f},
        {unit, clamp, clamp, -3.0f, 0.0f},
        {unit, clamp, clamp, 7.0f, 1.0f},
        {unit, clamp, clamp, 1.0f, 1.0f},
        {unit, clamp, loop, 1.0f, 0.0f},
        {two, clamp, loop, 5.0f, 4 * smooth(0.5f)},
        {two, loop, clamp, -0.5f, 4 * smooth(0.75f)},
        {two, clamp, pingPong, 3.0f, 4 * smooth(0.5f)},
        {two, clamp, pingPong, 4.0f, 0.0f},
        {two, pingPong, clamp, -1.0f, 4 * smooth(0.5f)},
        {two, 3, 3, 5.0f, 4.0f}, // unknown numbers are stored as clamp
        {{{0, 1, 0, kInfinity}, {1, 5, 0, 0}}, clamp, clamp, 0.9f, 1.0f},
        {{{0, 1, 0, 0}, {1, 5, kInfinity, 0}}, clamp, clamp, 0.5f, 1.0f},
        {{{0, 1, 0, 4}, {1, 5, 4, 0}}, clamp, clamp, 0.25f, 2.0f}, // a straight line
        {sameTime, loop, loop, 2.0f, 7.0f},
        {sameTime, loop, loop, 5.5f, 7.0f},
        {sameTime, loop, loop, -3.0f, 7.0f},
        {sameTime, pingPong, pingPong, 2.0f, 7.0f},
        {sameTime, pingPong, pingPong, 9.0f, 7.0f},
        {sameTime, pingPong, pingPong, 0.5f, 7.0f},
        {sameTime, clamp, clamp, 9.0f, 7.0f},
    };
    for (const auto& c : cases)
    {
        AnimationCurve curve = CurveWithKeys(c.keys);
        curve.SetPreInfinity(c.pre);
        curve.SetPostInfinity(c.post);
        // Twice: once filling the cache, once from it.
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-5f)
                << c.keys.size() << " keys, modes " << c.pre << "/" << c.post << " at " << c.time << " pass "
                << pass;
    }
}

// Covers inputs that strain the segment arithmetic: an infinite slope that is not a step, and keys
// very close together.
TEST(AnimationCurveEvaluate, StepsAndNearKeysStayFinite)
{
    // A minus-infinity slope does not step: the value leaves the left key at once.
    AnimationCurve falling = CurveWithKeys({{0, 1, 0, -kInfinity}, {1, 5, 0, 0}});
    // Passes when the result is not finite or differs from 1; it rules out only that the left
    // key's value is held.
    EXPECT_FALSE(std::isfinite(falling.Evaluate(0.5f)) && falling.Evaluate(0.5f) == 1.0f);

    // The first two keys are 0.00005 apart. Dividing by powers of so short a span gives very large
    // numbers, so the check is for finite results, not for exact values.
    AnimationCurve close = CurveWithKeys({{0, 0, 0, 0}, {0.00005f, 1, 0, 0}, {1, 1, 0, 0}});
    for (float time : {0.0f, 0.00001f, 0.00004f, 0.5f})
        EXPECT_TRUE(std::isfinite(close.Evaluate(time))) << time;

    // Looping keeps the shifted segment: the next times of that repetition come from the cache.
    AnimationCurve looping = CurveWithKeys({{0, 0, 0, 0}, {2, 4, 0, 0}});
    looping.SetPostInfinity(kWrapLoop);
    const float first = looping.Evaluate(5.0f);
    // Time 5 falls into the repetition from 4 to 6. The cache holds the segment at those times and
    // not at 0 to 2, so later times in it need no wrapping.
    EXPECT_EQ(looping.GetEvaluationCache().startTime, 4.0f);
    EXPECT_EQ(looping.GetEvaluationCache().endTime, 6.0f);
    // 5.5 lies in the cached span. It is 1.5 past the start at 4, fraction 0.75 of the segment,
    // which gives 3.375.
    EXPECT_NEAR(looping.Evaluate(5.5f), 4 * (3 * 0.75f * 0.75f - 2 * 0.75f * 0.75f * 0.75f), 1e-5f);
    EXPECT_NEAR(first, 2.0f, 1e-5f);
}

// Compares a time beyond the keys with the time it should map to, so no expected values have to be
// worked out by hand.
TEST(AnimationCurveEvaluate, WrappedTimesMatchTheirTimeInsideTheKeys)
{
    // Keys at 0 and 2 with a slope, so every time inside has its own value.
    const std::vector<Keyframe> keys = {{0, 0, 1, 1}, {2, 4, 3, 3}};
    // Before the first key, -0.5 repeats to -0.5 + 2 = 1.5 but mirrors to 0.5. The curve is 2.625
    // and 0.625 there, so the two modes cannot be confused.
    const struct
    {
        int pre, post;
        float outside, inside;
    } cases[] = {
        {kWrapClampForever, kWrapLoop, 5.0f, 1.0f},
        {kWrapLoop, kWrapClampForever, -0.5f, 1.5f},
        {kWrapClampForever, kWrapPingPong, 3.0f, 1.0f},
        {kWrapPingPong, kWrapClampForever, -0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        AnimationCurve curve = CurveWithKeys(keys);
        curve.SetPreInfinity(c.pre);
        curve.SetPostInfinity(c.post);
        // The outside time goes first, so the inside time is then asked of a curve whose cache may
        // hold a shifted segment, which must not be used for it.
        const float outside = curve.Evaluate(c.outside);
        const float inside = curve.Evaluate(c.inside);
        EXPECT_NEAR(outside, inside, 1e-5f) << c.outside << " against " << c.inside;
    }
}
