#include "Runtime/Threads/Thread.h"

#include "Runtime/Utilities/LogAssert.h"

Thread::Thread()
    : m_Thread(), m_HasHandle(false), m_DefaultPriority(0), m_Processor(-1), m_UserData(nullptr),
      m_EntryPoint(nullptr), m_Running(false), m_QuitRequested(false), m_Priority(kNormalPriority)
{
}

Thread::~Thread()
{
    if (m_Running.load() || m_HasHandle)
        ErrorString("***Thread was not cleaned up!***");
}

void* Thread::RunThreadWrapper(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    void* result = thread->m_EntryPoint(thread->m_UserData);
    // A sequentially consistent store is the full barrier others rely on when they see it cleared.
    thread->m_Running.store(false);
    return result;
}

void Thread::Run(EntryFunction* entry, void* userData, size_t stackSize, int processor)
{
    m_UserData = userData;
    m_EntryPoint = entry;
    m_QuitRequested.store(false);
    m_Running.store(true);
    m_DefaultPriority = 0;

    pthread_attr_t attr;
    pthread_attr_t* attrPtr = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stackSize);
        attrPtr = &attr;
    }
    int rc = pthread_create(&m_Thread, attrPtr, RunThreadWrapper, this);
    if (attrPtr)
        pthread_attr_destroy(attrPtr);
    if (rc != 0)
    {
        // No thread exists: leave the record as constructed so that joining and
        // destroying it stay harmless.
        m_Running.store(false);
        ErrorStringWithNumber(FormatString("Thread could not be created (error %d)", rc), rc);
        return;
    }
    m_HasHandle = true;

    int outputPolicy;
    sched_param param;
    rc = pthread_getschedparam(m_Thread, &outputPolicy, &param);
    if (rc == 0)
        m_DefaultPriority = param.sched_priority;
    // A thread whose function has already returned has no scheduling left to
    // read on every platform; nothing is lost then, so only a live one reports.
    else if (m_Running.load())
        ErrorStringWithNumber("pthread_getschedparam(m_Thread, &outputPolicy, &param)", rc);

    m_Processor = processor;
    if (m_Priority != kNormalPriority && m_Running.load())
        ApplyPriority(m_Priority);
}

int Thread::SchedulingPriorityForClass(int priorityClass, int minimum, int maximum, int defaultPriority)
{
    switch (priorityClass)
    {
    case 1:
        return minimum + (defaultPriority - minimum) / 2;
    case 2:
        return defaultPriority;
    case 4:
        return maximum;
    default:
        return minimum;
    }
}

void Thread::ApplyPriority(int priorityClass)
{
    int policy = SCHED_OTHER;
    sched_param param{};
    int rc = pthread_getschedparam(m_Thread, &policy, &param);
    if (rc != 0)
        ErrorStringWithNumber("pthread_getschedparam(m_Thread, &policy, &param)", rc);
    int minimum = sched_get_priority_min(policy);
    int maximum = sched_get_priority_max(policy);
    param.sched_priority = SchedulingPriorityForClass(priorityClass, minimum, maximum, m_DefaultPriority);
    rc = pthread_setschedparam(m_Thread, policy, &param);
    if (rc != 0)
        ErrorStringWithNumber("pthread_setschedparam(m_Thread, policy, &param)", rc);
}

void Thread::SetPriority(int priorityClass)
{
    if (m_Running.load() && priorityClass != m_Priority)
        ApplyPriority(priorityClass);
    m_Priority = priorityClass;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (m_Running.load() && signalQuit)
        m_QuitRequested.store(true);
    if (m_HasHandle)
    {
        int rc = pthread_join(m_Thread, nullptr);
        if (rc != 0)
            ErrorStringWithNumber(FormatString("Error joining threads: %d", rc), rc);
        m_HasHandle = false;
    }
    if (m_Running.load())
        ErrorString("Thread shouldn't be running anymore");
    m_Running.store(false);
}

timespec Thread::SleepDuration(double seconds)
{
    float single = static_cast<float>(seconds);
    if (single < 0.0f)
        single -= 0.99999994f;
    int wholeSeconds = static_cast<int>(single);
    long nanoseconds = static_cast<long>((seconds - wholeSeconds) * 1000000.0) * 1000;
    // Single precision can round a long delay up to the next whole second (32.9999985 s
    // becomes 33); the remainder is then negative, which nanosleep refuses outright.
    if (nanoseconds < 0 && wholeSeconds > 0)
    {
        wholeSeconds -= 1;
        nanoseconds += 1000000000L;
    }
    timespec duration;
    duration.tv_sec = wholeSeconds;
    duration.tv_nsec = nanoseconds;
    return duration;
}

void Thread::Sleep(double seconds)
{
    timespec duration = SleepDuration(seconds);
    nanosleep(&duration, nullptr);
}
