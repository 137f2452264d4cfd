#include "Runtime/Utilities/MemoryPool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Blocks are laid out at the caller's size, which need not be a multiple of a
// pointer's alignment, so links are copied bytewise.
void* ReadLink(const void* block)
{
    void* link;
    std::memcpy(&link, block, sizeof(link));
    return link;
}

void WriteLink(void* block, void* link)
{
    std::memcpy(block, &link, sizeof(link));
}
} // namespace

MemoryPool::MemoryPool(bool flag, const char* name, int blockSize, int chunkSize)
{
    m_BlockSize = std::max<size_t>(blockSize > 0 ? static_cast<size_t>(blockSize) : 0, sizeof(void*));
    // A chunk smaller than one block would hold no block at all and every
    // allocation would add chunks without end.
    m_ChunkSize = std::max<size_t>(chunkSize > 0 ? static_cast<size_t>(chunkSize) : 0, m_BlockSize);
    m_BlocksPerChunk = m_ChunkSize / m_BlockSize;
    AddChunk();
}

MemoryPool::~MemoryPool()
{
    DeallocateAll();
}

void MemoryPool::AddChunk()
{
    char* chunk = static_cast<char*>(std::malloc(m_ChunkSize));
    if (chunk == nullptr)
    {
        ErrorString("out of memory!");
        return;
    }
    m_Chunks.push_back(chunk);

    char* last = chunk + (m_BlocksPerChunk - 1) * m_BlockSize;
    for (char* block = chunk; block != last; block += m_BlockSize)
        WriteLink(block, block + m_BlockSize);
    WriteLink(last, m_FreeList);
    m_FreeList = chunk;
}

void* MemoryPool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        ErrorString("requested larger amount than block size!");
        return nullptr;
    }
    if (m_FreeList == nullptr)
    {
        AddChunk();
        if (m_FreeList == nullptr)
            return nullptr;
    }
    void* block = m_FreeList;
    m_FreeList = ReadLink(block);
    return block;
}

void MemoryPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    WriteLink(block, m_FreeList);
    m_FreeList = block;
}

void MemoryPool::DeallocateAll()
{
    for (void* chunk : m_Chunks)
        std::free(chunk);
    m_Chunks.clear();
    m_FreeList = nullptr;
}
