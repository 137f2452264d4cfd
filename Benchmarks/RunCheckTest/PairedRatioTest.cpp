// PairedRatio.h: which side a pair's times belong to in either order, and a
// ratio that neither a preempted pair nor the order of the sides moves.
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
        pairs.Add(engine, 1.0);
    pairs.Add(5.0, 0.0);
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
            pairs.Add(i % 2 == 0 ? 1.5 : 2.0, 1.0);
        EXPECT_NEAR(pairs.Ratio(), balanced, 1e-9) << count;
    }
    // One order only: the plain median.
    PairedRatio single;
    single.Add(1.5, 1.0);
    EXPECT_EQ(single.Ratio(), 1.5);
}
} // namespace
