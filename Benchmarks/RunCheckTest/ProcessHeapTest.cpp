// The benchmark binary's heap: with its thresholds fixed before main, a
// buffer of the size that the C library maps by default (above 128 KB) comes
// from the heap the first time it is asked for, and again after it was freed.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>

#include "Runtime/Utilities/HeapSettings.h"

namespace
{
size_t MappedBlocks()
{
    return mallinfo2().hblks;
}

TEST(BenchmarkProcessHeap, LargeBuffersComeFromTheHeapFromTheFirstOn)
{
    // What a 10,000-element array of 12-byte items grows to, and a 1 MB image.
    for (size_t size : {size_t(196) << 10, size_t(1) << 20})
    {
        const size_t before = MappedBlocks();
        void* first = std::malloc(size);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(MappedBlocks(), before) << size << " bytes, first time";
        std::free(first);
        void* again = std::malloc(size);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(MappedBlocks(), before) << size << " bytes, after a free";
        std::free(again);
    }
}

TEST(BenchmarkProcessHeap, BlocksPastTheThresholdAreStillMapped)
{
    // The setting holds, not a heap that never maps: twice the threshold is mapped.
    const size_t before = MappedBlocks();
    void* block = std::malloc(size_t(2) * kHeapMappedBlockThreshold);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MappedBlocks(), before + 1);
    std::free(block);
}
} // namespace
