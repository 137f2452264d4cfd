#pragma once
// An allocator of one block size for engine objects of one class, shared by
// the threads that make and destroy them (a loading thread makes objects that
// the main thread later frees). Blocks come from a MemoryPool whose chunks are
// added on first use and kept for the process's life, so making an object after
// one was freed is a pop from a free list instead of a trip through the heap.
//
// Builds with AddressSanitizer hand every block to the C heap instead, so that
// use after free and overruns of pooled objects are still caught.
#include <atomic>
#include <cstddef>
#include <optional>

#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/MemoryPool.h"

class ObjectPoolAllocator : public BaseAllocator
{
public:
    // blockSize is raised to a multiple of 16 so that every block is aligned
    // for any object.
    explicit ObjectPoolAllocator(size_t blockSize);
    ObjectPoolAllocator(const ObjectPoolAllocator&) = delete;
    ObjectPoolAllocator& operator=(const ObjectPoolAllocator&) = delete;

    // Null, with an error, for a size above the block size.
    void* Allocate(size_t size) override;
    void Deallocate(void* memory) override;

    size_t GetBlockSize() const { return m_BlockSize; }
    // Chunks taken from the heap so far (0 until the first allocation).
    size_t GetChunkCount();
    // False in builds that hand every block to the C heap (see above).
    static bool ReusesFreedBlocks();

    // A pool for blocks of blockSize bytes that is never destroyed: objects may
    // be freed through it at any time, even while the process exits.
    static ObjectPoolAllocator* CreateImmortal(size_t blockSize);

private:
    class SpinLock
    {
    public:
        void Lock()
        {
            // Uncontended: one exchange.
            if (!m_Flag.exchange(true, std::memory_order_acquire))
                return;
            LockContended();
        }
        void Unlock() { m_Flag.store(false, std::memory_order_release); }

    private:
        void LockContended();
        std::atomic<bool> m_Flag{false};
    };

    size_t m_BlockSize;
    SpinLock m_Lock;
    std::optional<MemoryPool> m_Pool;
};
