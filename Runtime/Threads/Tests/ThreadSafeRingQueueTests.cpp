/*
 * Tests the queue's order, growth, blocking and behaviour under contention, with ints as elements.
 * Capacity 0 gives a queue that starts at 33 slots and grows, while a fixed capacity of 3 holds
 * two elements. PushRange and TakeAll fill and empty the queue without blocking. AdvanceTo first
 * moves the start slot, so the same checks also run with the used region wrapped around.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Runtime/Threads/ThreadSafeRingQueue.h"

namespace
{
// The first allocation passes a null block and succeeds; enlarging an existing block gives null,
// as realloc does when memory runs out.
void* FailQueueGrowth(void* block, size_t bytes)
{
    return block ? nullptr : std::malloc(bytes);
}

// A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
void PushRange(ThreadSafeRingQueue& queue, int first, int count)
{
    for (int i = first; i < first + count; ++i)
        ASSERT_TRUE(queue.Push(&i, false));
}

// Stops at the first Take that finds nothing, so the result is the whole content only while no
// other thread pushes.
std::vector<int> TakeAll(ThreadSafeRingQueue& queue)
{
    std::vector<int> taken;
    int value;
    while (queue.Take(&value, false))
        taken.push_back(value);
    return taken;
}

std::vector<int> Sequence(int first, int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

// Moves both indices forward so that the next pushes start at slot `offset`.
void AdvanceTo(ThreadSafeRingQueue& queue, int offset)
{
    // The filler values run from -offset to -1 and so cannot be mistaken for the tests' own
    // values.
    PushRange(queue, -offset, offset);
    EXPECT_EQ(TakeAll(queue).size(), size_t(offset));
}
} // namespace

TEST(ThreadSafeRingQueue, GrowsAtThe33rdPushKeepingOrderWhereverTheRegionStarts)
{
    // Start slot 0: no wrap; 20 and 32: the used region wraps around the end.
    for (int offset : {0, 20, 32})
    {
        SCOPED_TRACE(offset);
        ThreadSafeRingQueue queue(sizeof(int), 0);
        AdvanceTo(queue, offset);
        // From start slot 20, the first 13 values fill slots 20 to 32 and the other 19 go to slots
        // 0 to 18, leaving slot 19 unused.
        PushRange(queue, 100, 32);
        EXPECT_EQ(queue.GetCapacity(), 33);
        EXPECT_EQ(queue.Count(), 32);

        PushRange(queue, 132, 1);
        EXPECT_EQ(queue.GetCapacity(), 66);
        EXPECT_EQ(queue.Count(), 33);
        PushRange(queue, 133, 10); // keeps appending behind the moved part
        EXPECT_EQ(TakeAll(queue), Sequence(100, 43));
        EXPECT_EQ(queue.Count(), 0);
    }
}

TEST(ThreadSafeRingQueue, FailedGrowthLeavesTheQueueAsItWas)
{
    ThreadSafeRingQueue queue(sizeof(int), 0, &FailQueueGrowth);
    AdvanceTo(queue, 20);
    PushRange(queue, 0, 32);
    int extra = 99;
    EXPECT_FALSE(queue.Push(&extra, false));
    EXPECT_EQ(queue.GetCapacity(), 33);
    EXPECT_EQ(queue.Count(), 32);
    int first;
    ASSERT_TRUE(queue.Take(&first, false));
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(queue.Push(&extra, false)); // room again without growth
    // 0 was taken above, so 1 to 31 remain ahead of the 99.
    std::vector<int> expected = Sequence(1, 31);
    expected.push_back(99);
    EXPECT_EQ(TakeAll(queue), expected);
}

TEST(ThreadSafeRingQueue, FixedCapacityBlocksAPusherUntilATakeAndATakerUntilAPush)
{
    ThreadSafeRingQueue queue(sizeof(int), 3); // holds two
    PushRange(queue, 1, 2);
    int third = 3;
    EXPECT_FALSE(queue.Push(&third, false));

    std::atomic<bool> pushed(false);
    std::thread pusher([&] { pushed = queue.Push(&third, true); });
    // Gives a push that fails to block time to show itself. A pusher that starts late only lets
    // the check pass, so slow machines cause no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed.load());
    int value;
    ASSERT_TRUE(queue.Take(&value, true));
    EXPECT_EQ(value, 1);
    pusher.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(queue.GetCapacity(), 3);
    EXPECT_EQ(TakeAll(queue), (std::vector<int>{2, 3}));

    int taken = 0;
    std::thread taker([&] { queue.Take(&taken, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(taken, 0);
    int four = 4;
    ASSERT_TRUE(queue.Push(&four, false));
    taker.join();
    EXPECT_EQ(taken, 4);
}

TEST(ThreadSafeRingQueue, ConcurrentPushersAndTakersLoseAndRepeatNothing)
{
    const int kPushers = 3, kTakers = 3, kPerPusher = 20000;
    ThreadSafeRingQueue queue(sizeof(int), 0);
    std::vector<std::vector<int>> takenBy(kTakers);
    std::vector<std::thread> threads;
    for (int t = 0; t < kTakers; ++t)
        threads.emplace_back(
            [&, t]
            {
                int value;
                // Real values start at 0, so a negative one tells the taker to stop.
                while (queue.Take(&value, true) && value >= 0)
                    takenBy[t].push_back(value);
            });
    std::vector<std::thread> pushers;
    for (int p = 0; p < kPushers; ++p)
        pushers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < kPerPusher; ++i)
                {
                    // Each value is unique and names its pusher: 45000 is number 5000 of pusher 2,
                    // since 45000 / 20000 is 2.
                    int value = p * kPerPusher + i;
                    queue.Push(&value, false);
                }
            });
    for (std::thread& pusher : pushers)
        pusher.join();
    // The stop values go in after the pushers have ended, so they queue behind the real values;
    // each taker consumes exactly one.
    for (int t = 0; t < kTakers; ++t)
    {
        int stop = -1;
        queue.Push(&stop, false);
    }
    for (std::thread& taker : threads)
        taker.join();

    std::vector<int> seen(kPushers * kPerPusher, 0);
    for (const std::vector<int>& taken : takenBy)
    {
        // Starts afresh for each taker, since the order holds within one taker's list but not
        // between lists.
        std::vector<int> lastOfPusher(kPushers, -1);
        for (int value : taken)
        {
            ++seen[value];
            // One taker sees each pusher's values in the order they were pushed.
            EXPECT_GT(value, lastOfPusher[value / kPerPusher]);
            lastOfPusher[value / kPerPusher] = value;
        }
    }
    // A count of 0 would be a lost value, 2 a repeated one.
    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen[i], 1) << i;
    EXPECT_EQ(queue.Count(), 0);
}
