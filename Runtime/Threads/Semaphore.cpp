/*
 * Wraps the POSIX semaphore calls so that a failure is logged with its operation and errno, and
 * only an interrupted wait is retried.
 */
#include "Runtime/Threads/Semaphore.h"

#include <cerrno>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The error comes in as an argument, so errno is read before formatting or logging can change it.
void ReportSemaphoreFailure(const char* verb, int error, const char* file, int line)
{
    LogMessageString(FormatString("Failed to %s a semaphore (errno:%d)\n", verb, error), 0, file, line,
                     kError, 0, 0);
}
} // namespace

Semaphore::Semaphore()
{
    // The first 0 keeps the semaphore within this process, the second is the starting count.
    if (sem_init(&m_Semaphore, 0, 0) != 0)
        ReportSemaphoreFailure("open", errno, __FILE__, __LINE__);
}

Semaphore::~Semaphore()
{
    if (sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("close", errno, __FILE__, __LINE__);
}

void Semaphore::WaitForSignal()
{
    // A signal handler interrupting the wait is not a failure: keep waiting.
    int rc;
    do
        rc = sem_wait(&m_Semaphore);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        ReportSemaphoreFailure("wait on", errno, __FILE__, __LINE__);
}

void Semaphore::Signal()
{
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to", errno, __FILE__, __LINE__);
}
