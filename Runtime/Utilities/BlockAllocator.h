#pragma once
// Bump allocation over a list of large heap blocks, and the allocators built on it.
//
// BlockAllocator hands out memory by moving a cursor through its newest block and
// frees nothing until Reset. A request that does not fit in the newest block gets a
// new block of max(request, minimum block size) bytes; the rest of the old block is
// abandoned. One thread at a time.
//
// FrameBlockAllocator is the engine's per-frame scratch memory: the player loop
// resets it (keeping its first block) at the end of every step, so nothing taken
// from it may be used after that, and a steady-state frame never touches the heap.
// FrameBlockStlAllocator lets standard containers draw from it; main thread only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Utilities/BaseAllocator.h"

class BlockAllocator
{
public:
    // One heap block. The record sits in front of the block's memory in the same
    // heap allocation; memory is aligned for any object.
    struct Block
    {
        Block* previous;
        Block* next;
        char* memory;
        char* cursor;
        size_t size;
    };

    explicit constexpr BlockAllocator(size_t minimumBlockSize) : m_MinimumBlockSize(minimumBlockSize) {}
    ~BlockAllocator() { Reset(false); }
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    // alignment is a power of two. Answers null only when the heap is exhausted.
    void* Allocate(size_t size, size_t alignment);
    // Appends a block of max(size, minimum block size) bytes.
    Block* AddBlock(size_t size);
    // keepFirst rewinds the first block and frees the others; otherwise frees all.
    void Reset(bool keepFirst);

    size_t GetMinimumBlockSize() const { return m_MinimumBlockSize; }
    size_t GetBlockCount() const;
    const Block* GetFirstBlock() const { return m_First; }
    const Block* GetLastBlock() const { return m_Last; }

private:
    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    size_t m_MinimumBlockSize;
};

// A BaseAllocator whose memory lives until its block allocator is reset.
// Deallocate and destruction free nothing.
class TemporaryAllocator : public BaseAllocator
{
public:
    explicit TemporaryAllocator(BlockAllocator& blocks) : m_Blocks(blocks) {}

    void* Allocate(size_t size) override;
    void Deallocate(void* memory) override {}

private:
    BlockAllocator& m_Blocks;
};

// The process-wide allocator over the C heap: what objects are made with when a
// caller names no allocator. As thread-safe as malloc.
class ZorvaDefaultAllocator : public BaseAllocator
{
public:
    constexpr ZorvaDefaultAllocator() = default;

    void* Allocate(size_t size) override { return std::malloc(size); }
    void Deallocate(void* memory) override { std::free(memory); }
};

extern ZorvaDefaultAllocator gDefaultAllocator;
inline BaseAllocator& GetDefaultAllocator()
{
    return gDefaultAllocator;
}

// Minimum block size 0x20000; empty until first used.
extern BlockAllocator FrameBlockAllocator;

// Standard-container allocator over FrameBlockAllocator; deallocation does nothing.
template <class T> class FrameBlockStlAllocator
{
public:
    typedef T value_type;

    FrameBlockStlAllocator() = default;
    template <class U> FrameBlockStlAllocator(const FrameBlockStlAllocator<U>&) {}

    T* allocate(size_t count)
    {
        // At least word alignment; types with wider members get their own.
        const size_t alignment = alignof(T) > 4 ? alignof(T) : 4;
        return static_cast<T*>(FrameBlockAllocator.Allocate(count * sizeof(T), alignment));
    }
    void deallocate(T*, size_t) {}

    template <class U> bool operator==(const FrameBlockStlAllocator<U>&) const { return true; }
};
