/*
 * Checks how the block allocator places, pads and frees memory, and how the temporary and the
 * frame allocators draw from such blocks. The tests compare returned addresses with the cursor,
 * start and size of the blocks, so they pin the layout and not just success. Most build a
 * BlockAllocator of their own with a minimum block size chosen to force one case. The last one
 * uses the global frame allocator, whose state is shared by the whole process, and therefore
 * resets it before counting blocks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Utilities/BlockAllocator.h"

namespace
{
ptrdiff_t Distance(const void* from, const void* to)
{
    return static_cast<const char*>(to) - static_cast<const char*>(from);
}

struct PaddingCase
{
    size_t firstSize, firstAlignment, secondSize, secondAlignment;
    ptrdiff_t expectedOffset; // of the second result from the first
};

class BlockAllocatorPadding : public testing::TestWithParam<PaddingCase>
{
};

// Both requests must come from one block, as the distance between two blocks would mean nothing;
// the minimum of 1024 bytes ensures this and the block count confirms it. In the last case 17
// bytes are used and alignment 16 moves the second result to 32.
TEST_P(BlockAllocatorPadding, SecondResultIsFirstCursorRoundedUp)
{
    const PaddingCase& c = GetParam();
    BlockAllocator blocks(1024);
    void* first = blocks.Allocate(c.firstSize, c.firstAlignment);
    void* second = blocks.Allocate(c.secondSize, c.secondAlignment);
    EXPECT_EQ(Distance(first, second), c.expectedOffset);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % c.secondAlignment, 0u);
    EXPECT_EQ(blocks.GetBlockCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BlockAllocator, BlockAllocatorPadding,
                         testing::Values(PaddingCase{10, 4, 8, 4, 12}, // 10 rounds up to 12
                                         PaddingCase{12, 4, 8, 4, 12}, // already aligned: no padding
                                         PaddingCase{3, 1, 5, 1, 3},   // alignment 1 never pads
                                         PaddingCase{1, 8, 1, 8, 8}, PaddingCase{5, 2, 1, 2, 6},
                                         PaddingCase{17, 16, 4, 16, 32}));

TEST(BlockAllocator, RequestThatDoesNotFitStartsANewBlockAtItsStart)
{
    BlockAllocator blocks(64);
    blocks.Allocate(60, 4);
    // 60 is already a multiple of 4, but 60 + 8 = 68 exceeds 64, so the request moves to a second
    // block, again of the minimum size.
    void* result = blocks.Allocate(8, 4);
    ASSERT_EQ(blocks.GetBlockCount(), 2u);
    EXPECT_EQ(result, blocks.GetLastBlock()->memory);
    EXPECT_EQ(blocks.GetLastBlock()->size, 64u);
}

TEST(BlockAllocator, AlignmentWiderThanTheHeapsStillFitsInItsBlock)
{
    // The heap need not return memory aligned to 64, so a block of just 16 bytes could be too
    // small once its start is rounded up. The block has to leave room for that padding too.
    BlockAllocator blocks(16);
    char* result = static_cast<char*>(blocks.Allocate(16, 64));
    const BlockAllocator::Block* block = blocks.GetLastBlock();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(result) % 64, 0u);
    EXPECT_LE(result + 16, block->memory + block->size);
}

TEST(BlockAllocator, LargeRequestOnMisalignedCursorGetsABlockOfExactlyItsSize)
{
    BlockAllocator blocks(0x20000);
    // Leaves the cursor at offset 3, where alignment 4 would need one byte of padding. That byte
    // concerns the old block only and must not enlarge the new one, whose size is expected to be
    // exactly 0x30000.
    blocks.Allocate(3, 1);
    void* result = blocks.Allocate(0x30000, 4);

    ASSERT_EQ(blocks.GetBlockCount(), 2u);
    const BlockAllocator::Block* last = blocks.GetLastBlock();
    EXPECT_EQ(last->size, 0x30000u);
    EXPECT_EQ(result, last->memory);
    EXPECT_EQ(last->cursor, last->memory + 0x30000);
    EXPECT_EQ(blocks.GetFirstBlock()->size, 0x20000u);
}

TEST(BlockAllocator, ResetKeepingFirstRewindsItAndFreesTheRest)
{
    BlockAllocator blocks(256);
    // 200 + 200 exceeds 256, so the second request opens a second block, and the 1000 bytes need a
    // third one larger than the minimum.
    blocks.Allocate(200, 4);
    blocks.Allocate(200, 4);
    blocks.Allocate(1000, 4);
    ASSERT_EQ(blocks.GetBlockCount(), 3u);
    const BlockAllocator::Block* first = blocks.GetFirstBlock();

    blocks.Reset(true);
    ASSERT_EQ(blocks.GetBlockCount(), 1u);
    EXPECT_EQ(blocks.GetFirstBlock(), first);
    EXPECT_EQ(blocks.GetLastBlock(), first);
    EXPECT_EQ(first->cursor, first->memory);
    EXPECT_EQ(first->size, 256u);
    // Memory from before the reset is handed out again, so pointers obtained earlier must no
    // longer be used.
    EXPECT_EQ(blocks.Allocate(16, 4), first->memory);
}

TEST(BlockAllocator, ResetWithoutKeepingFreesEverything)
{
    BlockAllocator blocks(256);
    blocks.Reset(false); // empty: nothing to do
    blocks.Allocate(300, 4);
    blocks.Allocate(300, 4);
    blocks.Reset(false);
    EXPECT_EQ(blocks.GetBlockCount(), 0u);
    EXPECT_EQ(blocks.GetFirstBlock(), nullptr);

    // After a full reset the allocator is still usable: the next request makes a fresh block of
    // the minimum size, not of the 300 bytes asked for before.
    blocks.Allocate(8, 4);
    EXPECT_EQ(blocks.GetBlockCount(), 1u);
    EXPECT_EQ(blocks.GetFirstBlock()->size, 256u);
}

TEST(TemporaryAllocator, DeallocateChangesNothingAndMemoryIsAlignedForAnyObject)
{
    BlockAllocator blocks(1024);
    TemporaryAllocator temporary(blocks);
    BaseAllocator& allocator = temporary;

    void* a = allocator.Allocate(10);
    // Deallocating must leave this cursor where it is, for a real pointer as well as for null;
    // memory comes back only when the blocks are reset.
    const char* cursor = blocks.GetLastBlock()->cursor;
    allocator.Deallocate(a);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(blocks.GetLastBlock()->cursor, cursor);

    // The first 10 bytes leave the cursor unaligned. Where max_align_t needs 16, this result lies
    // at least 16 bytes after the first.
    void* b = allocator.Allocate(10);
    EXPECT_GT(Distance(a, b), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(std::max_align_t), 0u);
}

TEST(TemporaryAllocator, MemoryOutlivesTheAllocatorUntilTheBlocksAreReset)
{
    BlockAllocator blocks(1024);
    int* value;
    {
        // Only the temporary allocator ends with this scope; the blocks, which own the memory,
        // live on, so the value can still be read below.
        TemporaryAllocator temporary(blocks);
        value = static_cast<int*>(temporary.Allocate(sizeof(int)));
        *value = 1234;
    }
    EXPECT_EQ(*value, 1234);
    EXPECT_EQ(blocks.GetBlockCount(), 1u);
}

TEST(FrameBlockAllocator, ContainersDrawFromItAndItsFirstBlockSurvivesTheFrameReset)
{
    EXPECT_EQ(FrameBlockAllocator.GetMinimumBlockSize(), 0x20000u);
    {
        // The scope destroys the vector before the reset rewinds the memory that it lives in.
        std::vector<double, FrameBlockStlAllocator<double>> values;
        for (int i = 0; i < 1000; ++i)
            values.push_back(i * 0.5);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(values.data()) % alignof(double), 0u);
        EXPECT_EQ(values[999], 499.5);
        ASSERT_NE(FrameBlockAllocator.GetFirstBlock(), nullptr);
        const char* start = FrameBlockAllocator.GetFirstBlock()->memory;
        EXPECT_TRUE(reinterpret_cast<const char*>(values.data()) >= start);
    }

    FrameBlockAllocator.Reset(true);
    ASSERT_EQ(FrameBlockAllocator.GetBlockCount(), 1u);
    const BlockAllocator::Block* first = FrameBlockAllocator.GetFirstBlock();
    // Checked as a lower bound, since the first block may have been made larger by whichever
    // request came first.
    EXPECT_GE(first->size, 0x20000u);
    EXPECT_EQ(first->cursor, first->memory);

    // A frame that fits in the first block adds none.
    std::vector<int, FrameBlockStlAllocator<int>> frame(1000, 7);
    EXPECT_EQ(FrameBlockAllocator.GetBlockCount(), 1u);
    FrameBlockAllocator.Reset(true);
}
} // namespace
