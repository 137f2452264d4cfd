// The sources' rolloff gains, distance curves and property clamping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/Tests/AudioTestData.h"
#include "Runtime/Audio/AudioSourceRules.h"

namespace
{
// Builds a curve from (time, value) pairs with flat slopes.
AnimationCurve MakeCurve(const std::vector<std::pair<float, float>>& points)
{
    std::vector<AnimationCurve::Key> keys;
    for (const auto& [time, value] : points)
    {
        AnimationCurve::Key key;
        key.time = time;
        key.value = value;
        key.inSlope = 0.0f;
        key.outSlope = 0.0f;
        keys.push_back(key);
    }
    AnimationCurve curve;
    // An empty vector's data() may be null, so an empty list skips SetKeys and returns the default
    // curve, which has no keys.
    if (!keys.empty())
        curve.SetKeys(keys.data(), int(keys.size()));
    return curve;
}

// NaN compares false with everything, so a clamp made of plain comparisons can let it through. The
// tests below pin down which value it turns into.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST(AudioSourceRules, RolloffGainsByMode)
{
    struct Case
    {
        const char* what;
        int mode;
        float minDistance, maxDistance, scale, distance;
        float expected;
    };
    // Worked gains: logarithmic at distance 3 with scale 2 is 1 / (1 + 2 * 2) = 0.2. Closer than
    // the minimum the scale drops out, so minimum 2 at distance 1 gives 2 / 1 = 2. Linear falls
    // from 1 to 11 as (11 - 6) / 10 = 0.5 and keeps going below zero, (11 - 21) / 10 = -1. A
    // maximum not above the minimum would make that divisor zero or negative; the gain is then 1,
    // as it is for an unknown mode.
    const Case cases[] = {
        {"logarithmic, scale 2", kRolloffLogarithmic, 1, 500, 2, 3, 1.0f / (1.0f + 2.0f * 2.0f)},
        {"logarithmic, scale 1", kRolloffLogarithmic, 1, 500, 1, 3, 1.0f / 3.0f},
        {"logarithmic inside min is not scaled", kRolloffLogarithmic, 2, 500, 4, 1, 2.0f / 1.0f},
        {"logarithmic at 0 divides by the floor", kRolloffLogarithmic, 1, 500, 1, 0, 1.0f / kMinimumRolloffDistance},
        {"linear half way", kRolloffLinear, 1, 11, 1, 6, 0.5f},
        {"linear beyond max is negative", kRolloffLinear, 1, 11, 1, 21, -1.0f},
        {"linear with max equal to min", kRolloffLinear, 5, 5, 1, 100, 1.0f},
        {"linear with max below min", kRolloffLinear, 5, 2, 1, 0, 1.0f},
        {"unknown mode", 7, 1, 11, 1, 6, 1.0f},
        {"negative mode", -1, 1, 11, 1, 6, 1.0f},
    };
    // These modes must not read the curve. In custom mode an empty curve gives 0, and no case here
    // expects 0, so a mix-up would show.
    AnimationCurve none;
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ComputeRolloffGain(c.mode, c.minDistance, c.maxDistance, c.scale, none, c.distance),
                        c.expected)
            << c.what;
}

// In custom mode the curve alone decides the gain. Without keys the source is silent at any
// distance; with keys, distances outside their range hold the nearest end value, so 25 reads the
// key at 10 and -5 reads the key at 0.
TEST(AudioSourceRules, CustomRolloffReadsTheCurveInsideItsRange)
{
    AnimationCurve empty;
    for (float distance : {0.0f, 3.0f, 1000.0f})
        EXPECT_EQ(ComputeRolloffGain(kRolloffCustom, 1, 500, 1, empty, distance), 0.0f);

    AnimationCurve curve = MakeCurve({{0.0f, 1.0f}, {10.0f, 0.25f}});
    const float atEnd = curve.Evaluate(10.0f);
    EXPECT_FLOAT_EQ(atEnd, 0.25f);
    EXPECT_FLOAT_EQ(ComputeRolloffGain(kRolloffCustom, 1, 500, 1, curve, 25.0f), atEnd);
    EXPECT_FLOAT_EQ(ComputeRolloffGain(kRolloffCustom, 1, 500, 1, curve, -5.0f), 1.0f);
    // Checked only to lie strictly between the two key values, which leaves the exact
    // interpolation open.
    const float middle = ComputeRolloffGain(kRolloffCustom, 1, 500, 1, curve, 5.0f);
    EXPECT_GT(middle, 0.25f);
    EXPECT_LT(middle, 1.0f);
}

TEST(AudioSourceRules, DistanceCurvesReadSingleKeysDirectly)
{
    // A single key holds at every distance, whatever its time.
    AnimationCurve spread = MakeCurve({{3.0f, 0.5f}});
    // The curve holds spread as a fraction of a full circle: 0.5 * 360 is 180 degrees.
    for (float distance : {0.0f, 3.0f, 50.0f})
        EXPECT_FLOAT_EQ(EvaluateDistanceCurve(spread, distance) * 360.0f, 180.0f);

    // With two keys the distance is held to their range: 100 reads the last key and -1 the first.
    // A NaN distance gives 0, the same as the first key here.
    AnimationCurve pan = MakeCurve({{0.0f, 0.0f}, {4.0f, 1.0f}});
    EXPECT_FLOAT_EQ(EvaluateDistanceCurve(pan, 100.0f), 1.0f);
    EXPECT_FLOAT_EQ(EvaluateDistanceCurve(pan, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(EvaluateDistanceCurve(pan, kNaN), 0.0f);
}

// An empty curve gets one key at time 0 with the caller's default. A single key keeps its time and
// has its value clamped to 0..1. Two or more keys stay untouched, even with values such as 1.7 or
// -2.
TEST(AudioSourceRules, LoadedCurvesAreNormalised)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<float, float>> keys;
        float defaultValue;
        std::vector<std::pair<float, float>> expected;
    };
    // The NaN case passes a default of 1 yet expects 0: the default is only for empty curves, and
    // a NaN value takes the lower bound.
    const Case cases[] = {
        {"empty pan curve", {}, 1.0f, {{0.0f, 1.0f}}},
        {"empty spread curve", {}, 0.0f, {{0.0f, 0.0f}}},
        {"single key above 1", {{2.0f, 1.7f}}, 1.0f, {{2.0f, 1.0f}}},
        {"single key below 0", {{0.0f, -0.5f}}, 0.0f, {{0.0f, 0.0f}}},
        {"single key not a number", {{0.0f, kNaN}}, 1.0f, {{0.0f, 0.0f}}},
        {"two keys are left alone", {{0.0f, 1.7f}, {1.0f, -2.0f}}, 1.0f, {{0.0f, 1.7f}, {1.0f, -2.0f}}},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve(c.keys);
        NormalizeDistanceCurve(curve, c.defaultValue);
        // Stops here on a wrong count, because the loop below indexes c.expected by the curve's
        // own key count.
        ASSERT_EQ(curve.GetKeyCount(), int(c.expected.size())) << c.what;
        for (int i = 0; i < curve.GetKeyCount(); ++i)
        {
            EXPECT_EQ(curve.GetKey(i).time, c.expected[i].first) << c.what;
            EXPECT_EQ(curve.GetKey(i).value, c.expected[i].second) << c.what;
            // Only an empty input makes the function create a key of its own, so only then are the
            // slopes its doing; the other keys got theirs from MakeCurve.
            if (c.keys.empty())
            {
                EXPECT_EQ(curve.GetKey(i).inSlope, 0.0f) << c.what;
                EXPECT_EQ(curve.GetKey(i).outSlope, 0.0f) << c.what;
            }
        }
    }
}

// NaN goes to the lower bound, not to zero: in the range -3..3 it becomes -3.
TEST(AudioSourceRules, PropertiesClampAndNaNTakesTheLowerBound)
{
    struct Case
    {
        float value, low, high, expected;
    };
    const Case cases[] = {
        {1.5f, 0, 1, 1},   {-0.2f, 0, 1, 0},   {0.25f, 0, 1, 0.25f}, {kNaN, 0, 1, 0},
        {kNaN, -3, 3, -3}, {4.0f, -3, 3, 3},   {kNaN, 0, 5, 0},
        {-std::numeric_limits<float>::infinity(), 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampProperty(c.value, c.low, c.high), c.expected) << c.value;
}

namespace
{
// The rolloff inputs that the callback below is not given as arguments.
struct RolloffSetting
{
    int mode;
    float minDistance, maxDistance;
};
// Global because the callback receives just a channel and a distance. Each case must fill it in
// before the kit can call back.
RolloffSetting gRolloff;
AnimationCurve gNoCurve;

// Hands the rule's raw gain to the kit with a scale of 1. The empty curve is enough because the
// cases use only logarithmic and linear modes.
float RolloffThroughRules(AudioKit::Channel, float distance)
{
    return ComputeRolloffGain(gRolloff.mode, gRolloff.minDistance, gRolloff.maxDistance, 1.0f, gNoCurve, distance);
}
} // namespace

// The callback's gain is unclamped; what the kit plays stays within 0..1.
TEST(AudioSourceRules, TheKitPlaysRolloffGainsClamped)
{
    struct Case
    {
        const char* what;
        RolloffSetting setting;
        float distance;
        float expectedGain;
    };
    // Raw gains before the kit's clamp: 1 / 0.5 = 2 is played as 1, 1 / 4 stays 0.25, and (11 -
    // 21) / 10 = -1 is played as 0.
    const Case cases[] = {
        {"logarithmic inside min", {kRolloffLogarithmic, 1, 500}, 0.5f, 1.0f},
        {"logarithmic at the source", {kRolloffLogarithmic, 1, 500}, 0.0f, 1.0f},
        {"logarithmic at 4", {kRolloffLogarithmic, 1, 500}, 4.0f, 0.25f},
        {"linear beyond max", {kRolloffLinear, 1, 11}, 21.0f, 0.0f},
        {"linear half way", {kRolloffLinear, 1, 11}, 6.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        // A new system for each case, so no channel from an earlier case is left in the mix. The
        // offline output is chosen before init.
        AudioKit::System* system = nullptr;
        ASSERT_EQ(AudioKit::CreateSystem(&system), AudioKit::kOk);
        ASSERT_EQ(system->setOutput(AudioKit::kOutputOffline), AudioKit::kOk);
        ASSERT_EQ(system->init(8, 0, nullptr), AudioKit::kOk);
        gRolloff = c.setting;
        system->set3DRolloffCallback(&RolloffThroughRules);
        // The sound is opened from this memory, so the buffer stays alive until after the system
        // is released at the end of the case. Its 1000 samples far outlast the 8 frames rendered.
        const std::vector<uint8_t> wav = MakeWav16(std::vector<int16_t>(1000, 16384), 1, 44100);
        AudioKit::CreateSoundInfo info{};
        info.size = sizeof(info);
        info.length = uint32_t(wav.size());
        AudioKit::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(wav.data()),
                                      AudioKit::kOpenMemory | AudioKit::kMode3D | AudioKit::kCustomRolloff, &info,
                                      &sound),
                  AudioKit::kOk);
        AudioKit::Channel channel;
        ASSERT_EQ(system->playSound(-1, sound, false, &channel), AudioKit::kOk);
        const AudioKit::Vector position{0, 0, c.distance}; // straight ahead: no pan
        channel.set3DAttributes(&position, nullptr);
        ASSERT_EQ(system->update(), AudioKit::kOk);
        // Eight stereo frames, left and right interleaved, so indexes 4 and 5 are the two sides of
        // the third frame. The sample level 16384 is 0.5 of the 16-bit full scale of 32768.
        std::vector<float> out(16);
        ASSERT_EQ(system->renderOffline(8, out.data()), AudioKit::kOk);
        // Full gain plays this clip at 0.5 on each side.
        EXPECT_NEAR(out[4], 0.5f * c.expectedGain, 1e-5f) << c.what;
        EXPECT_NEAR(out[5], 0.5f * c.expectedGain, 1e-5f) << c.what;
        system->release();
    }
}
