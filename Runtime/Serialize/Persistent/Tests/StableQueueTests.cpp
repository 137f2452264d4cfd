#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialize/Persistent/StableQueue.h"

namespace
{
using SmallQueue = StableQueue<int, 4>;

// Elements keep their place and their order while others come and go across chunks.
TEST(StableQueueTest, ElementsStayInPlaceAndInOrderAcrossChunks)
{
    SmallQueue queue;
    std::vector<int*> places;
    for (int i = 0; i < 10; ++i)
        places.push_back(&queue.PushBack(i));
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(queue.Front(), i);
        queue.PopFront();
    }
    for (int i = 10; i < 17; ++i)
        places.push_back(&queue.PushBack(i));
    ASSERT_EQ(queue.Size(), 11u);
    for (size_t i = 0; i < queue.Size(); ++i)
    {
        EXPECT_EQ(queue[i], int(i) + 6);
        EXPECT_EQ(&queue[i], places[i + 6]) << "element " << i + 6 << " moved";
    }
    EXPECT_EQ(queue.Back(), 16);
}

// The memory of one fill serves the next: clearing keeps the chunks, and a
// list emptied from the front while it is filled reuses the emptied chunks.
TEST(StableQueueTest, KeepsItsChunksFromOneFillToTheNext)
{
    SmallQueue queue;
    std::vector<int*> first;
    for (int i = 0; i < 10; ++i)
        first.push_back(&queue.PushBack(i));
    EXPECT_EQ(queue.ChunkCount(), 3u);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(&queue.PushBack(100 + i), first[i]) << "entry " << i << " not in the kept memory";
    EXPECT_EQ(queue.ChunkCount(), 3u);

    // Never empty, never more than five listed: the chunks go round.
    queue.Clear();
    for (int i = 0; i < 5; ++i)
        queue.PushBack(i);
    for (int i = 5; i < 1000; ++i)
    {
        ASSERT_EQ(queue.Front(), i - 5);
        queue.PopFront();
        queue.PushBack(i);
    }
    EXPECT_EQ(queue.Size(), 5u);
    EXPECT_EQ(queue.ChunkCount(), 3u);
}
} // namespace
