#pragma once
// A recursive lock over a POSIX mutex: the thread that holds it may lock it
// again, and each Lock needs its Unlock before another thread can take it.
// Every lock of the engine is a Mutex.
#include <pthread.h>

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken; the caller must then unlock it.
    bool TryLock();
    // Samples whether another thread holds the lock; the answer may be stale at
    // once. The holder itself gets false, since it can take the lock again.
    bool IsLocked();

    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

private:
    pthread_mutex_t m_Mutex;
};
