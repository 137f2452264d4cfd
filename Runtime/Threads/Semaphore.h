#pragma once
// A counting semaphore over an unnamed POSIX semaphore, starting at 0.
// Signal raises the count; WaitForSignal blocks until the count is above 0
// and lowers it. Failures are reported to the log sink and the caller goes on,
// so a failed wait returns as if signalled: callers re-check their condition.
#include <semaphore.h>

class Semaphore
{
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void WaitForSignal();
    void Signal();

private:
    sem_t m_Semaphore;
};
