/*
 * Tests a pool that cuts chunks into equal blocks and keeps freed blocks in a linked list. The
 * cases cover how block and chunk sizes are worked out, the order in which fresh and freed blocks
 * are handed out, when chunks are added or dropped, and the refusal of requests larger than a
 * block. Chunk counts and returned addresses serve as the evidence.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Utilities/MemoryPool.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct BlockSizeCase
{
    int requested;
    int expected;
};

class MemoryPoolBlockSize : public testing::TestWithParam<BlockSizeCase>
{
};

// A free block holds the free-list link, so no block is smaller than a pointer
// (4 bytes on a 32-bit target, 8 on a 64-bit one).
TEST_P(MemoryPoolBlockSize, IsRaisedToHoldTheFreeListLink)
{
    MemoryPool pool(true, "test", GetParam().requested, 4096);
    EXPECT_EQ(pool.GetBlockSize(), GetParam().expected);
}

// Requests of 2 and 0 rise to the pointer size, while 20 stays 20: it is not rounded up to a
// multiple of 8.
INSTANTIATE_TEST_SUITE_P(MemoryPool, MemoryPoolBlockSize,
                         testing::Values(BlockSizeCase{2, static_cast<int>(sizeof(void*))},
                                         BlockSizeCase{0, static_cast<int>(sizeof(void*))},
                                         BlockSizeCase{20, 20}, BlockSizeCase{64, 64}));

TEST(MemoryPool, HandsOutEveryBlockOfAChunkBeforeAddingTheNext)
{
    MemoryPool pool(true, "mempoolalloc", 20, 32768);
    // 32768 / 20 is 1638.4, rounded down; the 8 bytes left over go unused.
    ASSERT_EQ(pool.GetBlocksPerChunk(), 1638);
    EXPECT_EQ(pool.GetChunkCount(), 1u); // added at construction

    std::vector<char*> blocks;
    for (int i = 0; i < 1638; ++i)
    {
        blocks.push_back(static_cast<char*>(pool.Allocate()));
        // Fills the whole block with a value that differs from its neighbours', so an overlap
        // would show in the check at the end.
        std::memset(blocks.back(), i & 0xFF, 20);
    }
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    // Fresh blocks come in address order, one block size apart.
    for (size_t i = 1; i < blocks.size(); ++i)
        ASSERT_EQ(blocks[i] - blocks[i - 1], 20);

    blocks.push_back(static_cast<char*>(pool.Allocate()));
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(std::set<char*>(blocks.begin(), blocks.end()).size(), blocks.size());

    // Writing whole blocks did not disturb their neighbours.
    for (int i = 0; i < 1638; ++i)
        for (int b = 0; b < 20; ++b)
            ASSERT_EQ(static_cast<unsigned char>(blocks[i][b]), i & 0xFF);
}

// Freed blocks come back in reverse order: a then b are freed, so b then a are returned. With both
// reused, the third request must get a block not yet handed out.
TEST(MemoryPool, TheBlockFreedLastIsHandedOutFirst)
{
    MemoryPool pool(false, "SceneSlot", 32, 1024);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    void* c = pool.Allocate();

    pool.Deallocate(a);
    pool.Deallocate(nullptr); // ignored
    pool.Deallocate(b);
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
    void* fresh = pool.Allocate();
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    EXPECT_NE(fresh, c);
}

TEST(MemoryPool, OversizedRequestIsReportedAndAnswersNone)
{
    MemoryPool pool(true, "Remapper pool", 24, 16384);
    LogCapture log;
    EXPECT_EQ(pool.Allocate(25), nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "requested larger amount than block size!");
    EXPECT_EQ(log.Messages()[0].mode, kError);
    EXPECT_EQ(log.Messages()[0].file, "Runtime/Utilities/MemoryPool.cpp");

    // The limit is inclusive, and the refused request leaves the pool usable.
    EXPECT_NE(pool.Allocate(24), nullptr);
    EXPECT_NE(pool.Allocate(1), nullptr);
    EXPECT_EQ(log.Count(), 1u);
}

TEST(MemoryPool, DeallocateAllEmptiesThePoolAndItGrowsAgain)
{
    MemoryPool pool(true, "IntermediateRenderer", 16, 64);
    for (int i = 0; i < 10; ++i)
        pool.Allocate();
    // 64 / 16 gives 4 blocks per chunk, so 10 blocks need 3 chunks, counting the one added at
    // construction.
    EXPECT_EQ(pool.GetChunkCount(), 3u);

    pool.DeallocateAll();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    EXPECT_NE(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
}

TEST(MemoryPool, ChunkSmallerThanABlockStillHoldsOne)
{
    // 16 / 64 would give no blocks, so the count is raised to 1 and the second request needs
    // another chunk.
    MemoryPool pool(true, "test", 64, 16);
    EXPECT_EQ(pool.GetBlocksPerChunk(), 1);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
}
} // namespace
