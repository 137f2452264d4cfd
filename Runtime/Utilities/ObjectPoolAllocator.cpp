#include "Runtime/Utilities/ObjectPoolAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "Runtime/Utilities/LogAssert.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZORVA_POOL_USES_HEAP 1
#else
#define ZORVA_POOL_USES_HEAP 0
#endif

namespace
{
constexpr size_t kAlignment = 16;
// Small classes get chunks of 16 KiB; a large class at least eight blocks a chunk.
constexpr size_t kMinimumChunkSize = 16 * 1024;
constexpr size_t kMinimumBlocksPerChunk = 8;
} // namespace

void ObjectPoolAllocator::SpinLock::LockContended()
{
    for (int spins = 0;; ++spins)
    {
        if (!m_Flag.load(std::memory_order_relaxed) && !m_Flag.exchange(true, std::memory_order_acquire))
            return;
        // The holder does a few loads and stores; if it was descheduled, give
        // it the core instead of spinning through its time slice.
        if (spins >= 64)
            std::this_thread::yield();
    }
}

ObjectPoolAllocator::ObjectPoolAllocator(size_t blockSize)
    : m_BlockSize((std::max<size_t>(blockSize, 1) + kAlignment - 1) / kAlignment * kAlignment)
{
}

void* ObjectPoolAllocator::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        ErrorString("requested larger amount than block size!");
        return nullptr;
    }
#if ZORVA_POOL_USES_HEAP
    return std::malloc(m_BlockSize);
#else
    m_Lock.Lock();
    if (!m_Pool)
    {
        const size_t chunk = std::max(kMinimumChunkSize, m_BlockSize * kMinimumBlocksPerChunk);
        m_Pool.emplace(false, "objects", static_cast<int>(m_BlockSize), static_cast<int>(chunk));
    }
    // Only blocks of the pool's size are asked for (checked above).
    void* block = m_Pool->Allocate();
    m_Lock.Unlock();
    return block;
#endif
}

void ObjectPoolAllocator::Deallocate(void* memory)
{
    if (memory == nullptr)
        return;
#if ZORVA_POOL_USES_HEAP
    std::free(memory);
#else
    m_Lock.Lock();
    m_Pool->Deallocate(memory);
    m_Lock.Unlock();
#endif
}

size_t ObjectPoolAllocator::GetChunkCount()
{
    m_Lock.Lock();
    const size_t count = m_Pool ? m_Pool->GetChunkCount() : 0;
    m_Lock.Unlock();
    return count;
}

bool ObjectPoolAllocator::ReusesFreedBlocks()
{
    return !ZORVA_POOL_USES_HEAP;
}

ObjectPoolAllocator* ObjectPoolAllocator::CreateImmortal(size_t blockSize)
{
    // Deliberately never deleted: objects hold the pointer until they are
    // freed, which can be after static destruction has begun.
    return new ObjectPoolAllocator(blockSize);
}
