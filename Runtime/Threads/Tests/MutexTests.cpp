/*
 * Tests recursion, lock sampling and mutual exclusion. The first two tests hold the mutex on their
 * own thread and ask through helpers that start and join a second one, while the last sets three
 * threads against one counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Threads/Mutex.h"

namespace
{
// Asks from another thread, since the holder itself may always take a recursive lock.
bool TryLockFromOtherThread(Mutex& mutex)
{
    bool taken = false;
    std::thread other(
        [&]
        {
            taken = mutex.TryLock();
            // A recursive POSIX mutex belongs to the thread that locked it, so the unlock has to
            // happen in here.
            if (taken)
                mutex.Unlock();
        });
    other.join();
    return taken;
}

bool IsLockedFromOtherThread(Mutex& mutex)
{
    bool locked = false;
    std::thread other([&] { locked = mutex.IsLocked(); });
    other.join();
    return locked;
}
} // namespace

TEST(Mutex, LockedTwiceNeedsTwoUnlocksBeforeAnotherThreadGetsIt)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // the holder may lock again
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(Mutex, IsLockedSamplesOtherHoldersOnly)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_FALSE(IsLockedFromOtherThread(mutex));
    mutex.Lock();
    EXPECT_FALSE(mutex.IsLocked()); // the holder gets false
    EXPECT_TRUE(IsLockedFromOtherThread(mutex));
    mutex.Unlock();
    // The probe must have released what it took.
    EXPECT_FALSE(IsLockedFromOtherThread(mutex));
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(Mutex, KeepsIncrementsFromManyThreadsExclusive)
{
    Mutex mutex;
    int counter = 0;
    std::atomic<bool> overlap(false);
    std::atomic<int> inside(0);
    auto work = [&]
    {
        for (int i = 0; i < 20000; ++i)
        {
            Mutex::AutoLock outer(mutex);
            Mutex::AutoLock inner(mutex);
            // fetch_add returns the value before the addition: anything but 0 means another thread
            // was inside too.
            if (inside.fetch_add(1) != 0)
                overlap = true;
            ++counter;
            inside.fetch_sub(1);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_FALSE(overlap.load());
    // Three threads add 20000 each. The counter is a plain int, so lost updates would show as a
    // smaller total.
    EXPECT_EQ(counter, 60000);
}
