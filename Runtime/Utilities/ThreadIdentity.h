#pragma once
// The identity of threads and of the main thread. Header-only so that the
// lowest layers (the log sink, the object registry) can compare thread
// identities without linking the thread library.
#include <pthread.h>

typedef pthread_t ThreadID;

struct ThreadIdentity
{
    // Recorded once by the engine's start-up before any class is registered.
    static inline ThreadID mainThreadId{};

    static ThreadID GetCurrentThreadID() { return pthread_self(); }
    static bool EqualsCurrentThreadID(ThreadID id) { return pthread_equal(id, pthread_self()) != 0; }
    static void RecordMainThread() { mainThreadId = pthread_self(); }
    static bool CurrentThreadIsMainThread() { return EqualsCurrentThreadID(mainThreadId); }
};
