#pragma once
// A pool of fixed-size blocks carved from large chunks, for objects and container
// nodes that are made and dropped in great numbers. Allocation pops and
// deallocation pushes a free list, so the block freed last is handed out next.
// Memory goes back to the system only when the whole pool is emptied or destroyed.
// No lock: one thread at a time, or under the owner's lock.
#include <cstddef>
#include <cstring>
#include <vector>

class MemoryPool
{
public:
    // flag and name do not change the behaviour. The block size is raised so that
    // a free block can hold the free-list link; the first chunk is added at once.
    MemoryPool(bool flag, const char* name, int blockSize, int chunkSize);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    // One block, or null when the system has no memory for a new chunk.
    void* Allocate()
    {
        // The common case inline: a free block to pop.
        if (void* block = m_FreeList)
        {
            std::memcpy(&m_FreeList, block, sizeof(m_FreeList));
            return block;
        }
        return Allocate(m_BlockSize);
    }
    // Null, with an error, for a size above the block size.
    void* Allocate(size_t size);
    // Null is ignored.
    void Deallocate(void* block);
    // Frees every chunk; blocks still held become invalid.
    void DeallocateAll();

    int GetBlockSize() const { return static_cast<int>(m_BlockSize); }
    int GetBlocksPerChunk() const { return static_cast<int>(m_BlocksPerChunk); }
    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    void AddChunk();

    size_t m_BlockSize;
    size_t m_ChunkSize;
    size_t m_BlocksPerChunk;
    std::vector<void*> m_Chunks;
    void* m_FreeList = nullptr;
};
