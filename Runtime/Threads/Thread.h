#pragma once
// A thread record over POSIX threads. Run starts the entry function on a new
// thread; the owner joins it with WaitForExit before destroying the record (a
// record destroyed while running or unjoined reports "***Thread was not cleaned up!***").
// The entry function polls IsQuitSignaled to learn that its owner wants it to return.
//
// Priority classes, applied relative to the thread's scheduling policy: 0 and 3
// the minimum, 1 halfway from the minimum to the default, 2 the default (the
// priority the thread was created with), 4 the maximum; any other the minimum.
// A class set before Run is applied when the thread starts.
//
// Failures are reported to the log sink; none of them stops the caller.
#include <atomic>
#include <cstddef>
#include <ctime>
#include <pthread.h>

#include "Runtime/Utilities/ThreadIdentity.h"

class Thread : public ThreadIdentity
{
public:
    typedef void* EntryFunction(void* userData);

    enum
    {
        kLowestPriority = 0,
        kBelowNormalPriority = 1,
        kNormalPriority = 2,
        kHighPriority = 4,
    };

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize 0 keeps the system's default; the processor hint is kept, not applied.
    void Run(EntryFunction* entry, void* userData, size_t stackSize = 0, int processor = -1);
    void SetPriority(int priorityClass);
    int GetPriority() const { return m_Priority; }
    // Joins the thread; with signalQuit a running thread is first asked to return.
    void WaitForExit(bool signalQuit);

    bool IsRunning() const { return m_Running.load(); }
    bool IsQuitSignaled() const { return m_QuitRequested.load(); }
    void SignalQuit() { m_QuitRequested.store(true); }

    // Sleeps once for the duration SleepDuration gives; an interrupted sleep is not resumed.
    static void Sleep(double seconds);
    // The delay in whole microseconds: sub-microsecond parts are dropped, so 1e-7 s is no delay.
    static timespec SleepDuration(double seconds);
    static int SchedulingPriorityForClass(int priorityClass, int minimum, int maximum, int defaultPriority);

private:
    static void* RunThreadWrapper(void* self);
    void ApplyPriority(int priorityClass);

    pthread_t m_Thread;
    bool m_HasHandle;
    int m_DefaultPriority;
    int m_Processor;
    void* m_UserData;
    EntryFunction* m_EntryPoint;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    int m_Priority;
};
