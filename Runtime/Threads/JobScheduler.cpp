/*
 * Feeds jobs from one growing queue to worker threads and counts them per group. SubmitJob raises
 * the group's submitted count before the push, RunOneJob raises completed after the function has
 * returned, and WaitForGroup compares the two once it has helped to drain the queue. Workers and
 * the waiting thread share RunOneJob and differ only in whether an empty queue blocks them. The
 * destructor ends the workers by queueing one job without a function for each.
 */
#include "Runtime/Threads/JobScheduler.h"

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
JobScheduler* gJobScheduler = nullptr;

// Tells the processor this is a spin: the sibling hardware thread (often the
// worker being waited for) gets the core's resources meanwhile.
inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace

JobScheduler::JobScheduler(int workerCount, ThreadSafeRingQueue::ReallocFunction* reallocate)
    : m_WorkerCount(workerCount > 0 ? workerCount : 0)
{
    if (m_WorkerCount == 0)
        return;
    // The queue must exist before the first worker starts, since WorkerLoop takes from it at once.
    m_Queue.reset(new ThreadSafeRingQueue(sizeof(Job), 0, reallocate));
    m_Workers.reset(new Thread[m_WorkerCount]);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].Run(&JobScheduler::WorkerLoop, this, 0, -1);
}

JobScheduler::~JobScheduler()
{
    if (m_WorkerCount == 0)
        return;
    // The group pointer only fills the field: RunOneJob returns on the null function before it
    // looks at the group.
    Job stop = {nullptr, nullptr, nullptr, &m_Groups[0]};
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Queue->Push(&stop, false);
    // A worker that already took a stop job of its own leaves one stop job
    // unclaimed: waiting for an empty queue then would never end.
    while (m_Queue->Count() != 0)
    {
        bool anyRunning = false;
        for (int i = 0; i < m_WorkerCount; ++i)
            anyRunning = anyRunning || m_Workers[i].IsRunning();
        if (!anyRunning)
            break;
        Thread::Sleep(0.001);
    }
    // The threads must have ended before the queue they take from is released.
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    m_Workers.reset();
    m_Queue.reset();
}

JobScheduler::JobGroupID JobScheduler::BeginGroup()
{
    for (int i = 0; i < kJobGroupCount; ++i)
    {
        JobGroup& group = m_Groups[i];
        if (group.free)
        {
            group.submitted.store(0);
            group.completed.store(0);
            group.free = false;
            return i;
        }
    }
    ErrorString("JobScheduler: too many job groups");
    return -1;
}

bool JobScheduler::SubmitJob(JobGroupID groupID, JobFunction* function, void* userData, void** result)
{
    // The group ID is not checked on this path because nothing is counted: the job is finished on
    // return.
    if (m_WorkerCount == 0)
    {
        void* value = function(userData);
        if (result)
            *result = value;
        return true;
    }
    if (!IsValidGroup(groupID))
    {
        ErrorString("Invalid job group ID");
        return false;
    }
    JobGroup& group = m_Groups[groupID];
    // Stop jobs stay out of the count. RunOneJob never marks them completed, so counting one would
    // keep WaitForGroup spinning for good.
    if (function)
    {
        Mutex::AutoLock lock(group.lock);
        ++group.submitted;
    }
    Job job = {function, userData, result, &group};
    if (m_Queue->Push(&job, false))
        return true;
    // The job will never run: without taking its count back, waiting for the group would never end.
    if (function)
    {
        Mutex::AutoLock lock(group.lock);
        --group.submitted;
    }
    ErrorString("JobScheduler: the job queue could not grow; the job was not submitted");
    return false;
}

bool JobScheduler::RunOneJob(bool blocking)
{
    Job job;
    if (!m_Queue->Take(&job, blocking))
        return false;
    if (job.function == nullptr)
        return false;
    void* value = job.function(job.userData);
    if (job.result)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        *job.result = value;
    }
    // Counting comes last: once a waiter sees the two counts match, it may read the result and
    // release the user data.
    if (job.group)
    {
        Mutex::AutoLock lock(job.group->lock);
        ++job.group->completed;
    }
    return true;
}

void* JobScheduler::WorkerLoop(void* scheduler)
{
    JobScheduler* self = static_cast<JobScheduler*>(scheduler);
    while (self->RunOneJob(true))
    {
    }
    return nullptr;
}

void JobScheduler::WaitForGroup(JobGroupID groupID)
{
    if (!IsValidGroup(groupID))
    {
        ErrorString("Invalid job group ID");
        return;
    }
    JobGroup& group = m_Groups[groupID];
    if (m_WorkerCount > 0)
    {
        while (RunOneJob(false))
        {
        }
        // Spin without sleeping: the jobs left are running on workers now.
        while (group.completed.load() != group.submitted.load())
            CpuRelax();
    }
    // The counts keep their values here; BeginGroup zeroes them at the next claim.
    group.free = true;
}

void CreateJobScheduler()
{
    gJobScheduler = new JobScheduler(GetProcessorCount() - 1);
}

JobScheduler* GetJobScheduler()
{
    return gJobScheduler;
}

void DestroyJobScheduler()
{
    delete gJobScheduler;
    gJobScheduler = nullptr;
}
