// PairedRatio.h: which side a pair's times belong to in either order, a
// ratio that neither a preempted pair nor the order of the sides moves, and
// pairs timed on a disturbed processor left out. QuietCore.h: the judgement
// of the processor, from probes and a clock given to it.
#include <gtest/gtest.h>

#include "Benchmarks/PairedRatio.h"

namespace
{
TEST(PairedRatio, TimePairGivesEachSideItsOwnTimeInBothOrders)
{
    // A clock that the sides move: the engine takes 3 s, the bare side 1 s.
    double clock = 0;
    const auto now = [&] { return clock; };
    std::vector<char> order;
    const auto engine = [&] { clock += 3, order.push_back('e'); };
    const auto bare = [&] { clock += 1, order.push_back('b'); };
    for (int index : {0, 1})
    {
        const auto [engineSeconds, bareSeconds] = TimePair(now, index, engine, bare);
        EXPECT_EQ(engineSeconds, 3) << index;
        EXPECT_EQ(bareSeconds, 1) << index;
    }
    EXPECT_EQ(std::string(order.begin(), order.end()), "ebbe");
}

TEST(PairedRatio, MedianLeavesOutAPreemptedPairAndEmptyBareSides)
{
    PairedRatio pairs;
    for (double engine : {2.0, 2.2, 200.0, 2.1, 1.9})
        pairs.AddJudged(engine, 1.0, true);
    pairs.AddJudged(5.0, 0.0, true);
    // Even places 2.0, 200, 1.9; odd ones 2.2, 2.1 (the empty bare side left out).
    EXPECT_NEAR(pairs.Ratio(), std::sqrt(2.0 * 2.15), 1e-9);
    EXPECT_EQ(pairs.Pairs(), 6);
    EXPECT_EQ(PairedRatio().Ratio(), 0);
    EXPECT_EQ(PairedRatio::Median({3, 1, 2, 10}), 2.5);
}

TEST(PairedRatio, TheTwoOrdersWeighAlikeWhateverTheCountOfPairs)
{
    // The engine side reads 1.5x bare in one order and 2x in the other.
    const double balanced = std::sqrt(1.5 * 2.0);
    for (int count : {2, 5, 8, 9, 41})
    {
        PairedRatio pairs;
        for (int i = 0; i < count; ++i)
            pairs.AddJudged(i % 2 == 0 ? 1.5 : 2.0, 1.0, true);
        EXPECT_NEAR(pairs.Ratio(), balanced, 1e-9) << count;
    }
    // One order only: the plain median.
    PairedRatio single;
    single.AddJudged(1.5, 1.0, true);
    EXPECT_EQ(single.Ratio(), 1.5);
}
TEST(PairedRatio, PairsOnADisturbedCoreAreLeftOutWhileAnyOtherIsThere)
{
    // Quiet pairs read 2x in both orders; the disturbed ones 1x and 5x.
    PairedRatio pairs;
    const struct
    {
        double engine;
        bool quiet;
    } added[] = {{2, true}, {2, true}, {1, false}, {5, false}, {1, false}, {2, true}, {2, true}};
    for (const auto& pair : added)
        pairs.AddJudged(pair.engine, 1.0, pair.quiet);
    EXPECT_EQ(pairs.Pairs(), 7);
    EXPECT_EQ(pairs.QuietPairs(), 4);
    EXPECT_EQ(pairs.Ratio(), 2.0);
    EXPECT_EQ(pairs.EngineSeconds(), 2.0);
    // With no quiet pair at all, every pair counts.
    PairedRatio disturbed;
    for (double engine : {1.0, 3.0, 5.0})
        disturbed.AddJudged(engine, 1.0, false);
    EXPECT_EQ(disturbed.Ratio(), std::sqrt(3.0 * 3.0));
    EXPECT_EQ(disturbed.EngineSeconds(), 3.0);
}

// A processor whose probes the test gives, on a clock of its own: each probe takes 1 ms.
struct FakeCore
{
    double clock = 0;
    std::vector<double> quotients; // taken in turn, the last one again once they run out
    size_t next = 0;
    QuietCore Make()
    {
        return QuietCore(
            [this]
            {
                clock += 0.001;
                return quotients[std::min(next++, quotients.size() - 1)];
            },
            [this] { return clock; });
    }
};

TEST(QuietCore, TheReferenceIsALowPercentileNotTheLeast)
{
    // A few probes far below the rest (a slowed dependent chain) do not set the reference.
    FakeCore fake;
    for (int i = 0; i < QuietCore::kStartingProbes; ++i)
        fake.quotients.push_back(i < 5 ? 0.3 : 1.0 + 0.0001 * i);
    fake.quotients.insert(fake.quotients.end(), {1.08, 1.13, 1.0});
    QuietCore core = fake.Make();
    EXPECT_NEAR(core.Reference(), 1.0, 0.01);
    EXPECT_TRUE(core.Probe());  // 8% over
    EXPECT_FALSE(core.Probe()); // 13% over
    EXPECT_TRUE(core.Probe());
}

// A pair of the given length ending, in a stretch of its own when it is long enough.
bool PairOf(FakeCore& fake, QuietCore& core, double seconds = QuietCore::kStretchSeconds)
{
    fake.clock += seconds;
    return core.IsQuiet(core.PairEnded());
}

TEST(QuietCore, AStretchIsQuietOnlyWithQuietProbesOnBothEndsAndTheNextWaitsForOne)
{
    FakeCore fake;
    fake.quotients.assign(QuietCore::kStartingProbes, 1.0);
    // After pair 1: quiet. After pair 2: disturbed, then three disturbed
    // probes and a quiet one while it waits. After pair 3 and 4: quiet.
    fake.quotients.insert(fake.quotients.end(), {1.0, 1.5, 1.5, 1.5, 1.5, 1.0, 1.0, 1.0});
    QuietCore core = fake.Make();
    EXPECT_TRUE(PairOf(fake, core));
    EXPECT_FALSE(PairOf(fake, core));
    EXPECT_NEAR(core.SecondsWaited(), 0.004, 1e-9); // four probes while waiting
    EXPECT_TRUE(PairOf(fake, core));                // began on the quiet core the wait found
    EXPECT_TRUE(PairOf(fake, core));
    EXPECT_EQ(core.Pairs(), 4);
    EXPECT_EQ(core.DisturbedPairs(), 1);
    EXPECT_EQ(core.TimesGivenUp(), 0);
}

TEST(QuietCore, ShortPairsShareTheProbeThatEndsTheirStretch)
{
    FakeCore fake;
    fake.quotients.assign(QuietCore::kStartingProbes, 1.0);
    // The first pair's stretch: quiet. The next: disturbed at its end. The last: quiet.
    fake.quotients.insert(fake.quotients.end(), {1.0, 1.5, 1.0});
    QuietCore core = fake.Make();
    EXPECT_TRUE(PairOf(fake, core));
    const double step = QuietCore::kStretchSeconds * 0.225;
    std::vector<long> tickets;
    for (int i = 0; i < 5; ++i) // the fifth ends the stretch
    {
        fake.clock += step;
        tickets.push_back(core.PairEnded());
    }
    for (const long ticket : tickets)
        EXPECT_FALSE(core.IsQuiet(ticket));
    // A stretch still open is closed when a pair of it is judged.
    fake.clock += step;
    const long open = core.PairEnded();
    EXPECT_EQ(core.Pairs(), 6);
    EXPECT_TRUE(core.IsQuiet(open));
    EXPECT_EQ(core.Pairs(), 7);
    EXPECT_EQ(core.DisturbedPairs(), 5);
}

TEST(QuietCore, AWaitGivesUpAfterItsLimitAndTheNextStretchCountsAsDisturbed)
{
    FakeCore fake;
    fake.quotients.assign(QuietCore::kStartingProbes, 1.0);
    // Disturbed for longer than the longest wait, then quiet.
    const int disturbedProbes = int(QuietCore::kMostWaitSeconds / 0.001) + 10;
    fake.quotients.insert(fake.quotients.end(), disturbedProbes, 1.5);
    fake.quotients.push_back(1.0);
    QuietCore core = fake.Make();
    EXPECT_FALSE(PairOf(fake, core));
    EXPECT_EQ(core.TimesGivenUp(), 1);
    EXPECT_NEAR(core.SecondsWaited(), QuietCore::kMostWaitSeconds, 0.0015);
    // Its probe after is still disturbed; the wait after it finds the quiet core.
    EXPECT_FALSE(PairOf(fake, core));
    EXPECT_TRUE(PairOf(fake, core));
    EXPECT_EQ(core.DisturbedPairs(), 2);
}

TEST(PairedRatio, PairsAddedAsTheyEndAreJudgedByTheirStretch)
{
    FakeCore fake;
    fake.quotients.assign(QuietCore::kStartingProbes, 1.0);
    fake.quotients.insert(fake.quotients.end(), {1.0, 1.5, 1.0, 1.0});
    QuietCore core = fake.Make();
    PairedRatio pairs;
    // Quiet stretches read 2x; the disturbed one 5x.
    for (const double engine : {2.0, 5.0, 2.0, 2.0})
    {
        fake.clock += QuietCore::kStretchSeconds;
        pairs.AddTicketed(engine, 1.0, core, core.PairEnded());
    }
    EXPECT_EQ(pairs.QuietPairs(), 3);
    EXPECT_EQ(pairs.Ratio(), 2.0);
}

} // namespace
