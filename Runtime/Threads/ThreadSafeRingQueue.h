#pragma once
// A thread-safe ring queue of fixed-size elements, copied in and out by value.
// One slot always stays empty, so capacity n holds n - 1 elements.
// Created with capacity 0 the queue is growable: it starts with 33 slots and
// doubles whenever a push finds it full, keeping the order of what is queued;
// a push fails only when the buffer cannot be reallocated. A queue of fixed
// capacity makes a full push fail or, when blocking, wait for a take.
//
// Pushers are serialised by the write lock, takers by the read lock; growth
// holds both, so no take runs while the buffer moves. The semaphores only wake
// sleepers: every woken thread checks the indices again.
#include <atomic>
#include <cstddef>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"

class ThreadSafeRingQueue
{
public:
    // realloc-compatible: the buffer is released with free. Injectable so that
    // tests can make growth fail.
    typedef void* ReallocFunction(void* block, size_t bytes);

    enum
    {
        kGrowableInitialCapacity = 33
    };

    // reallocate null means the C library's realloc.
    ThreadSafeRingQueue(int elementSize, int capacity, ReallocFunction* reallocate = nullptr);
    ~ThreadSafeRingQueue();
    ThreadSafeRingQueue(const ThreadSafeRingQueue&) = delete;
    ThreadSafeRingQueue& operator=(const ThreadSafeRingQueue&) = delete;

    bool Push(const void* element, bool blocking);
    // Answers false without waiting when not blocking and nothing is queued.
    bool Take(void* element, bool blocking);
    int Count();
    int GetCapacity();

private:
    bool Grow();

    Mutex m_WriteLock;
    Mutex m_ReadLock;
    Semaphore m_DataSignal;
    Semaphore m_SpaceSignal;
    std::atomic<int> m_WaitingTakers;
    std::atomic<int> m_WaitingPushers;
    std::atomic<int> m_ReadIndex;
    std::atomic<int> m_WriteIndex;
    int m_Capacity;
    int m_ElementSize;
    bool m_Growable;
    char* m_Data;
    ReallocFunction* m_Reallocate;
};
