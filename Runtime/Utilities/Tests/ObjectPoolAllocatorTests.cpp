/*
 * Exercises a pool of fixed-size blocks through its public calls: blocks are taken with Allocate,
 * checked for alignment and uniqueness, and given back with Deallocate to the pool they came from.
 * The last test allocates on one thread while another frees, and uses a pattern written into the
 * blocks to detect sharing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Utilities/ObjectPoolAllocator.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(ObjectPoolAllocator, BlocksAreSixteenByteAlignedAndDistinct)
{
    for (size_t size : {1u, 24u, 40u, 100u, 4096u})
    {
        ObjectPoolAllocator pool(size);
        EXPECT_EQ(pool.GetBlockSize() % 16, 0u) << size;
        EXPECT_GE(pool.GetBlockSize(), size);
        std::set<void*> seen;
        // All 300 blocks stay live until the set is walked below, so a block handed out twice
        // shows up as a failed insertion.
        for (int i = 0; i < 300; ++i)
        {
            void* block = pool.Allocate(size);
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
            EXPECT_TRUE(seen.insert(block).second) << "block handed out twice";
        }
        for (void* block : seen)
            pool.Deallocate(block);
    }
}

TEST(ObjectPoolAllocator, TakesNoChunkUntilFirstUseAndRefusesLargerRequests)
{
    ObjectPoolAllocator pool(48);
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    LogCapture log;
    EXPECT_EQ(pool.Allocate(49), nullptr);
    EXPECT_TRUE(log.Contains("requested larger amount than block size!"));
    void* block = pool.Allocate(48);
    ASSERT_NE(block, nullptr);
    pool.Deallocate(block);
    pool.Deallocate(nullptr); // ignored
}

// Objects are made on a loading thread while the main thread frees others
// into the same pool; every block must still be handed to one owner at a time.
TEST(ObjectPoolAllocator, OneThreadAllocatingWhileAnotherFreesKeepsBlocksExclusive)
{
    ObjectPoolAllocator pool(32);
    constexpr int kRounds = 20000;
    std::vector<void*> handOver(kRounds, nullptr);
    std::atomic<int> produced{0};
    std::atomic<bool> corrupted{false};
    std::thread maker(
        [&]
        {
            for (int i = 0; i < kRounds; ++i)
            {
                auto* block = static_cast<uint64_t*>(pool.Allocate(32));
                // Words 0 and 3 are the first and last eight bytes of the 32-byte block, so an
                // overlap at either end would spoil the pattern.
                block[0] = uint64_t(i);
                block[3] = ~uint64_t(i);
                handOver[i] = block;
                // Publishes both handOver[i] and the block's contents. The acquire load in the
                // main loop pairs with this release store; without the pair the reader could see a
                // null pointer or a half-written pattern.
                produced.store(i + 1, std::memory_order_release);
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        while (produced.load(std::memory_order_acquire) <= i)
            std::this_thread::yield();
        auto* block = static_cast<uint64_t*>(handOver[i]);
        if (block[0] != uint64_t(i) || block[3] != ~uint64_t(i))
            corrupted = true;
        pool.Deallocate(block);
    }
    maker.join();
    EXPECT_FALSE(corrupted);
}
} // namespace
