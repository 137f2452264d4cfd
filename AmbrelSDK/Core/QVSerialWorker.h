#pragma once
// One worker thread that runs the tasks posted to it one after another, in
// the order they were posted. The thread starts with the first post and is
// kept for the next ones (starting a thread costs the poster far more than
// waking one). Stop, and the destructor, run every task already posted and
// then join the thread: nothing posted is lost.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QVSerialWorker
{
public:
    QVSerialWorker() = default;
    ~QVSerialWorker() { Stop(); }
    QVSerialWorker(const QVSerialWorker&) = delete;
    QVSerialWorker& operator=(const QVSerialWorker&) = delete;

    // Any thread but the worker's own.
    void Post(std::function<void()> task);
    // Returns once every task posted before the call has run.
    void WaitUntilIdle();
    // Runs what is queued, then ends the thread; a later Post starts it again.
    // Never from a task (the thread would wait for itself).
    void Stop();

private:
    void Run();

    std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Tasks;
    bool m_Running = false; // a task is being run
    bool m_Stopping = false;
    std::thread m_Thread;
};
