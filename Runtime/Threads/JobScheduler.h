#pragma once
// Runs small independent jobs (a function and its user data) on worker
// threads, and lets the submitting thread wait for a group of them.
//
// Submitting and waiting happen on one thread (the main thread). A job group
// is claimed with BeginGroup, filled with SubmitJob and released by
// WaitForGroup; a group never waited for stays claimed. While waiting, the
// caller runs queued jobs itself (of any group) and then spins until the
// group's jobs are done, so jobs are meant to be short.
//
// With no workers (a single-processor device) nothing is queued: SubmitJob
// runs the job before it returns and WaitForGroup returns at once.
//
// A job with a result slot stores its function's result there before the
// group counts it as completed. A job without a function is the stop signal:
// the worker that takes it ends.
#include <atomic>
#include <memory>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadSafeRingQueue.h"

typedef void* JobFunction(void* userData);

class JobScheduler
{
public:
    typedef int JobGroupID;

    enum
    {
        kJobGroupCount = 4
    };

    // workerCount <= 0 gives a scheduler without workers. reallocate is the job
    // queue's buffer reallocation (null: the C library's).
    explicit JobScheduler(int workerCount, ThreadSafeRingQueue::ReallocFunction* reallocate = nullptr);
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // The lowest free group, or -1 (reported) when all are claimed.
    JobGroupID BeginGroup();
    // False when the group ID is invalid or the job could not be queued; the
    // group can still be waited for then.
    bool SubmitJob(JobGroupID group, JobFunction* function, void* userData, void** result);
    void WaitForGroup(JobGroupID group);

    int GetWorkerCount() const { return m_WorkerCount; }
    bool IsWorkerRunning(int index) const { return m_Workers[index].IsRunning(); }

private:
    struct JobGroup
    {
        Mutex lock;
        std::atomic<int> submitted{0};
        std::atomic<int> completed{0};
        bool free = true;
    };
    struct Job
    {
        JobFunction* function;
        void* userData;
        void** result;
        JobGroup* group;
    };

    static void* WorkerLoop(void* scheduler);
    bool RunOneJob(bool blocking);
    static bool IsValidGroup(JobGroupID group) { return unsigned(group) < unsigned(kJobGroupCount); }

    JobGroup m_Groups[kJobGroupCount];
    std::unique_ptr<ThreadSafeRingQueue> m_Queue;
    int m_WorkerCount;
    std::unique_ptr<Thread[]> m_Workers;
};

// The process-wide scheduler, with one worker fewer than the device has processors.
void CreateJobScheduler();
// Null before CreateJobScheduler and after DestroyJobScheduler.
JobScheduler* GetJobScheduler();
void DestroyJobScheduler();
