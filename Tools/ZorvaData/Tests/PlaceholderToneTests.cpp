// Stand-in sounds made by the data tool: the loudest sample, the ramps at the
// ends, the pitch (counted in zero crossings), sweeps, notes, decay and
// noise; and the descriptions that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Tools/ZorvaData/AudioClipData.h"

using nlohmann::json;

namespace
{
std::vector<int> Samples(const json& tone)
{
    std::vector<UInt8> wav;
    std::string error;
    EXPECT_TRUE(MakePlaceholderTone(tone, wav, error)) << tone.dump() << ": " << error;
    std::vector<int> samples;
    for (size_t i = 44; i + 1 < wav.size(); i += 2)
        samples.push_back(static_cast<SInt16>(wav[i] | wav[i + 1] << 8));
    return samples;
}

int Peak(const std::vector<int>& s, size_t from, size_t to)
{
    int peak = 0;
    for (size_t i = from; i < to && i < s.size(); ++i)
        peak = std::max(peak, std::abs(s[i]));
    return peak;
}

int Crossings(const std::vector<int>& s, size_t from, size_t to)
{
    int count = 0;
    for (size_t i = from + 1; i < to && i < s.size(); ++i)
        count += (s[i - 1] < 0) != (s[i] < 0);
    return count;
}
} // namespace

TEST(PlaceholderTone, LevelEnvelopeAndPitch)
{
    const size_t rate = 22050;
    // A plain tone: half of full scale, 0.1 s, 440 Hz (88 crossings), quiet at both ends.
    const std::vector<int> plain = Samples({{"seconds", 0.1}, {"hertz", 440}});
    ASSERT_EQ(plain.size(), rate / 10);
    EXPECT_NEAR(Peak(plain, 0, plain.size()), 16384, 2);
    EXPECT_NEAR(Crossings(plain, 0, plain.size()), 88, 3);
    EXPECT_LT(std::abs(plain.front()), 200);
    EXPECT_LT(std::abs(plain.back()), 200);

    // Its own peak, and a decay that leaves the end far quieter than the start.
    const std::vector<int> decayed = Samples({{"seconds", 0.2}, {"hertz", 440}, {"decay", 0.02}, {"peak", 0.2}});
    EXPECT_NEAR(Peak(decayed, 0, decayed.size()), 0.2 * 32767, 2);
    EXPECT_LT(Peak(decayed, decayed.size() * 3 / 4, decayed.size()) * 20, Peak(decayed, 0, decayed.size() / 4));

    // A sweep down: the first tenth crosses zero more often than the last.
    const std::vector<int> sweep = Samples({{"seconds", 0.5}, {"hertz", 1600}, {"sweepTo", 200}});
    EXPECT_GT(Crossings(sweep, 0, sweep.size() / 10), 3 * Crossings(sweep, sweep.size() * 9 / 10, sweep.size()));

    // Two notes: the second an octave above the first.
    const std::vector<int> notes = Samples({{"seconds", 0.4}, {"notes", {220, 440}}});
    const int low = Crossings(notes, 0, notes.size() / 2), high = Crossings(notes, notes.size() / 2, notes.size());
    EXPECT_NEAR(high, 2 * low, 6) << low << " then " << high;

    // Noise: far more crossings than the tone's pitch gives, the same at every build.
    const json noisy = {{"seconds", 0.1}, {"hertz", 100}, {"noise", 1.0}};
    const std::vector<int> noise = Samples(noisy);
    EXPECT_GT(Crossings(noise, 0, noise.size()), 500);
    EXPECT_EQ(noise, Samples(noisy));
    EXPECT_NEAR(Peak(noise, 0, noise.size()), 16384, 2);
}

TEST(PlaceholderTone, BadDescriptionsAreRefusedNamingTheKey)
{
    const struct
    {
        json tone;
        const char* error;
    } cases[] = {
        {{{"hertz", 440}}, "needs \"seconds\""},
        {{{"seconds", 0}, {"hertz", 440}}, "0 to 60 seconds"},
        {{{"seconds", 1}, {"hertz", 10}}, "20 to 20000 Hz"},
        {{{"seconds", 1}, {"notes", json::array()}}, "1 to 64 notes"},
        {{{"seconds", 1}, {"notes", {440, "high"}}}, "20 to 20000 Hz"},
        {{{"seconds", 1}, {"hertz", 440}, {"noise", 2}}, "\"noise\" must be a number from"},
        {{{"seconds", 1}, {"hertz", 440}, {"peak", -0.5}}, "\"peak\" must be a number from"},
        {{{"seconds", 1}, {"hertz", 440}, {"sweepTo", "up"}}, "\"sweepTo\" must be a number from"},
        {{{"seconds", 1}, {"hertz", 440}, {"volume", 1}}, "no \"volume\""},
    };
    for (const auto& c : cases)
    {
        std::vector<UInt8> wav;
        std::string error;
        EXPECT_FALSE(MakePlaceholderTone(c.tone, wav, error)) << c.tone.dump();
        EXPECT_NE(error.find(c.error), std::string::npos) << c.tone.dump() << ": " << error;
    }
}
