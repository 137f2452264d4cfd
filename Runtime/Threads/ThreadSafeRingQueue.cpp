/*
 * Moves fixed-size elements through a circular buffer between any number of pushing and taking
 * threads. A push copies its element into the slot at the write index and then advances that
 * index; a take copies out from the read index and then advances it. Equal indices mean empty, and
 * a write index one step behind the read index means full. Sleepers drop their lock before waiting
 * on a semaphore and test the indices again under the lock once woken.
 */
#include "Runtime/Threads/ThreadSafeRingQueue.h"

#include <cstdlib>
#include <cstring>

namespace
{
void* SystemReallocate(void* block, size_t bytes)
{
    return std::realloc(block, bytes);
}
} // namespace

ThreadSafeRingQueue::ThreadSafeRingQueue(int elementSize, int capacity, ReallocFunction* reallocate)
    : m_WaitingTakers(0), m_WaitingPushers(0), m_ReadIndex(0), m_WriteIndex(0),
      m_Capacity(capacity > 0 ? capacity : kGrowableInitialCapacity), m_ElementSize(elementSize),
      m_Growable(capacity <= 0), m_Reallocate(reallocate ? reallocate : &SystemReallocate)
{
    // Done in the body, after the capacity, element size and reallocation function are set.
    // Reallocating null acts as a plain allocation.
    m_Data = static_cast<char*>(m_Reallocate(nullptr, size_t(m_Capacity) * size_t(m_ElementSize)));
}

ThreadSafeRingQueue::~ThreadSafeRingQueue()
{
    std::free(m_Data);
}

bool ThreadSafeRingQueue::Push(const void* element, bool blocking)
{
    m_WriteLock.Lock();
    for (;;)
    {
        int write = m_WriteIndex.load(std::memory_order_relaxed);
        int next = write + 1 == m_Capacity ? 0 : write + 1;
        // With capacity 4 and read index 0, three pushes fill slots 0 to 2; for the fourth, next
        // wraps from 3 to 0 and meets the read index, so the queue is full.
        if (next != m_ReadIndex.load(std::memory_order_acquire))
        {
            std::memcpy(m_Data + size_t(write) * m_ElementSize, element, m_ElementSize);
            // Publishes the copied element before takers can see the new index.
            m_WriteIndex.store(next, std::memory_order_release);
            m_DataSignal.Signal();
            if (m_WaitingPushers.load() > 0)
                m_SpaceSignal.Signal();
            m_WriteLock.Unlock();
            return true;
        }
        if (m_Growable)
        {
            if (!Grow())
            {
                m_WriteLock.Unlock();
                return false;
            }
            // Growing may have moved the write index as well as the capacity, so both are read
            // again.
            continue;
        }
        if (!blocking)
        {
            m_WriteLock.Unlock();
            return false;
        }
        // Counted before the lock is released, so the next successful push sees this waiter and
        // passes a wake-up on.
        ++m_WaitingPushers;
        m_WriteLock.Unlock();
        m_SpaceSignal.WaitForSignal();
        m_WriteLock.Lock();
        --m_WaitingPushers;
    }
}

bool ThreadSafeRingQueue::Take(void* element, bool blocking)
{
    // Answers an empty poll without touching the lock. The loop below repeats the test, since
    // another taker may empty the queue in between.
    if (!blocking &&
        m_ReadIndex.load(std::memory_order_acquire) == m_WriteIndex.load(std::memory_order_acquire))
        return false;

    m_ReadLock.Lock();
    while (m_ReadIndex.load(std::memory_order_relaxed) == m_WriteIndex.load(std::memory_order_acquire))
    {
        if (!blocking)
        {
            m_ReadLock.Unlock();
            return false;
        }
        ++m_WaitingTakers;
        m_ReadLock.Unlock();
        m_DataSignal.WaitForSignal();
        m_ReadLock.Lock();
        --m_WaitingTakers;
    }
    int read = m_ReadIndex.load(std::memory_order_relaxed);
    std::memcpy(element, m_Data + size_t(read) * m_ElementSize, m_ElementSize);
    // The slot may be reused by a pusher only after the copy above is complete.
    m_ReadIndex.store(read + 1 == m_Capacity ? 0 : read + 1, std::memory_order_release);
    m_SpaceSignal.Signal();
    if (m_WaitingTakers.load() > 0)
        m_DataSignal.Signal();
    m_ReadLock.Unlock();
    return true;
}

int ThreadSafeRingQueue::Count()
{
    Mutex::AutoLock lock(m_WriteLock);
    // Takes are not locked out, so the result may be outdated on return. With capacity 33, read 30
    // and write 2, the count is 35 - 30 = 5.
    int read = m_ReadIndex.load();
    int write = m_WriteIndex.load();
    if (write < read)
        write += m_Capacity;
    return write - read;
}

int ThreadSafeRingQueue::GetCapacity()
{
    Mutex::AutoLock lock(m_WriteLock);
    return m_Capacity;
}

// Called with the write lock held.
bool ThreadSafeRingQueue::Grow()
{
    Mutex::AutoLock lock(m_ReadLock);
    int oldCapacity = m_Capacity;
    // A failed realloc leaves the old block intact, so the queue keeps its contents and only the
    // push fails.
    char* data = static_cast<char*>(m_Reallocate(m_Data, size_t(oldCapacity) * 2 * size_t(m_ElementSize)));
    if (data == nullptr)
        return false;
    m_Data = data;
    // A wrapped region continues past the old end: move its front part there.
    int write = m_WriteIndex.load();
    // With capacity 4, read 2 and write 1, the order is slots 2, 3, 0. Slot 0 is copied to slot 4
    // and write becomes 5, so takes continue through 2, 3, 4.
    if (write < m_ReadIndex.load())
    {
        std::memcpy(m_Data + size_t(oldCapacity) * m_ElementSize, m_Data, size_t(write) * m_ElementSize);
        m_WriteIndex.store(write + oldCapacity);
    }
    m_Capacity = oldCapacity * 2;
    return true;
}
