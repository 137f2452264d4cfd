/*
 * Runs the thread record through its life cycle and checks its priority and delay arithmetic with
 * tables of cases. Tests that start a thread share a probe with it: the entry function writes its
 * findings there, and the test reads them once the thread has been joined. A log capture stands
 * beside most threads, so a test can require either silence or one particular report. Both the
 * thread record and the probe must outlive the running entry function, because the new thread
 * reaches them through plain pointers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>

#include "Runtime/Threads/Thread.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The priority needs no atomic: the thread writes it before returning, and the test reads it only
// after the join. The starting values are chosen to fail a check when the thread never writes:
// true for running on the main thread, and INT_MIN for a priority no policy would report.
struct ThreadProbe
{
    Thread* thread = nullptr;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> sawQuit{false};
    std::atomic<bool> ranOnMainThread{true};
    int schedulingPriority = INT_MIN;
};

// Keeps the thread alive until the test sets release, so the test can act on a thread known to be
// running. Priority and quit flag are read after the release, so they include whatever the test
// changed before it.
void* WaitForReleaseThenReport(void* data)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(data);
    probe->ranOnMainThread = Thread::EqualsCurrentThreadID(Thread::mainThreadId);
    while (!probe->release.load())
        Thread::Sleep(0.001);
    int policy;
    sched_param param;
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0)
        probe->schedulingPriority = param.sched_priority;
    probe->sawQuit = probe->thread->IsQuitSignaled();
    probe->finished = true;
    return probe;
}

void* RunUntilQuit(void* data)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(data);
    while (!probe->thread->IsQuitSignaled())
        Thread::Sleep(0.001);
    probe->sawQuit = true;
    probe->finished = true;
    return nullptr;
}

void* FinishAtOnce(void* data)
{
    static_cast<ThreadProbe*>(data)->finished = true;
    return nullptr;
}

// Watches the running flag without joining, so the record still holds a handle afterwards.
void WaitUntilStopped(const Thread& thread)
{
    while (thread.IsRunning())
        Thread::Sleep(0.001);
}
} // namespace

TEST(Thread, SchedulingPriorityForEachClass)
{
    // Class 1 gives 1 + (50 - 1) / 2 = 1 + 24 = 25. With minimum 5 and default 2 the half is -3 /
    // 2 = -1, so the result 4 lies below the minimum.
    struct Case
    {
        int priorityClass, minimum, maximum, defaultPriority, expected;
    } cases[] = {
        {0, 1, 99, 50, 1},    {1, 1, 99, 50, 25}, // halfway, rounded towards zero
        {1, -10, 10, -3, -7}, {1, 5, 10, 2, 4},   // a negative half rounds towards zero, not down
        {2, 1, 99, 50, 50},   {3, 1, 99, 50, 1},  {4, 1, 99, 50, 99},
        {5, 1, 99, 50, 1},    {-1, 1, 99, 50, 1}, {4, 0, 0, 0, 0}, // time-sharing policy: a single priority
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Thread::SchedulingPriorityForClass(c.priorityClass, c.minimum, c.maximum, c.defaultPriority),
            c.expected)
            << "class " << c.priorityClass << " min " << c.minimum << " max " << c.maximum << " default "
            << c.defaultPriority;
}

TEST(Thread, SleepDurationKeepsWholeMicroseconds)
{
    // For -0.5 the whole part becomes -1 and the remainder 0.5 s, so the nanoseconds stay in the
    // range nanosleep accepts. For 1.0000005 the remainder is half a microsecond and is dropped.
    struct Case
    {
        double seconds;
        long wholeSeconds, nanoseconds;
    } cases[] = {
        {0.0015, 0, 1500000},
        {0.001, 0, 1000000},
        {0.1, 0, 100000000},
        {2.5, 2, 500000000},
        {1e-7, 0, 0},
        {1.0000005, 1, 0},
        {0.0, 0, 0},
        {-0.5, -1, 500000000},
        // Single precision rounds this up to 33 s; the delay stays one microsecond short of it.
        {32.9999985, 32, 999999000},
    };
    for (const Case& c : cases)
    {
        timespec duration = Thread::SleepDuration(c.seconds);
        EXPECT_EQ(duration.tv_sec, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(duration.tv_nsec, c.nanoseconds) << c.seconds;
    }
}

TEST(Thread, SleepWaitsAtLeastTheDelay)
{
    auto start = std::chrono::steady_clock::now();
    Thread::Sleep(0.02);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST(Thread, WaitForExitWithoutSignalLetsTheThreadFinishByItself)
{
    LogCapture log;
    Thread thread;
    ThreadProbe probe;
    probe.thread = &thread;
    thread.Run(&WaitForReleaseThenReport, &probe);
    // Holds however late the new thread is scheduled: Run sets the flag before creating it, and it
    // cannot return before the release.
    EXPECT_TRUE(thread.IsRunning());
    Thread::Sleep(0.01);
    probe.release = true;
    thread.WaitForExit(false);
    EXPECT_TRUE(probe.finished.load());
    EXPECT_FALSE(probe.sawQuit.load());
    EXPECT_FALSE(probe.ranOnMainThread.load());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Thread, WaitForExitWithSignalAsksTheThreadToReturn)
{
    LogCapture log;
    Thread thread;
    ThreadProbe probe;
    probe.thread = &thread;
    // A non-zero stack size makes Run build a thread attribute instead of passing null.
    thread.Run(&RunUntilQuit, &probe, 256 * 1024);
    // The quit request cannot be missed by a slow starter, since Run clears the flag before the
    // thread is created and not afterwards.
    thread.WaitForExit(true);
    EXPECT_TRUE(probe.sawQuit.load());
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Thread, PriorityClassSetBeforeRunIsAppliedAtStart)
{
    LogCapture log;
    Thread thread;
    ThreadProbe probe;
    probe.thread = &thread;
    // Nothing is running yet, so this only stores the class; Run applies it because it differs
    // from normal.
    thread.SetPriority(Thread::kBelowNormalPriority);
    thread.Run(&WaitForReleaseThenReport, &probe);
    EXPECT_EQ(thread.GetPriority(), Thread::kBelowNormalPriority);
    thread.SetPriority(Thread::kHighPriority);
    EXPECT_EQ(thread.GetPriority(), Thread::kHighPriority);
    probe.release = true;
    thread.WaitForExit(false);

    int policy;
    sched_param param;
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &param), 0);
    // Threads inherit the creator's policy; its maximum is what class 4 asks for.
    EXPECT_EQ(probe.schedulingPriority, sched_get_priority_max(policy));
    EXPECT_EQ(log.Count(), 0u);
}

TEST(Thread, DestroyingAnUnjoinedThreadReportsIt)
{
    LogCapture log;
    {
        Thread neverStarted;
    }
    // Some of these finish before Run has read their scheduling: that is no failure either.
    for (int i = 0; i < 50; ++i)
    {
        Thread joined;
        ThreadProbe probe;
        joined.Run(&FinishAtOnce, &probe);
        // The join must come before the scope ends, as the thread writes to a probe on this stack.
        joined.WaitForExit(false);
        EXPECT_TRUE(probe.finished.load());
    }
    EXPECT_EQ(log.Count(), 0u);

    ThreadProbe probe;
    Thread* finishedNotJoined = new Thread;
    finishedNotJoined->Run(&FinishAtOnce, &probe);
    // Clearing the running flag is the wrapper's last access to the record, so deleting it is
    // possible after this. Only the unjoined handle is then left for the destructor to report.
    WaitUntilStopped(*finishedNotJoined);
    delete finishedNotJoined;
    // An assertion, not an expectation: indexing the first message needs one to exist.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "***Thread was not cleaned up!***");
    EXPECT_EQ(log.Messages()[0].mode, kError);
    EXPECT_NE(log.Messages()[0].file.find("Runtime/Threads/Thread"), std::string::npos);
}

TEST(Thread, FailedCreationLeavesNothingToJoin)
{
    LogCapture log;
    ThreadProbe probe;
    {
        Thread thread;
        // Far beyond any address space: the stack cannot be mapped.
        thread.Run(&FinishAtOnce, &probe, size_t(1) << 50);
        EXPECT_FALSE(thread.IsRunning());
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Messages()[0].mode, kError);
        EXPECT_NE(log.Messages()[0].errorNum, 0);
        // Returns without joining, because the failed Run left neither a handle nor the running
        // flag.
        thread.WaitForExit(true);
    }
    EXPECT_EQ(log.Count(), 1u); // neither the wait nor the destructor complains
    EXPECT_FALSE(probe.finished.load());
}
