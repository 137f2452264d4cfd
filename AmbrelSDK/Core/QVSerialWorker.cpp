#include "AmbrelSDK/Core/QVSerialWorker.h"

void QVSerialWorker::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Tasks.push_back(std::move(task));
    // While a Stop joins the thread, the task waits for that Stop to start a new one.
    if (!m_Thread.joinable() && !m_Stopping)
        m_Thread = std::thread([this] { Run(); });
    else
        m_Wake.notify_one();
}

void QVSerialWorker::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Idle.wait(lock, [this] { return m_Tasks.empty() && !m_Running; });
}

void QVSerialWorker::Stop()
{
    std::thread finishing;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Thread.joinable())
            return;
        m_Stopping = true;
        finishing = std::move(m_Thread);
        m_Wake.notify_one();
    }
    finishing.join();
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stopping = false;
    // Posted after the thread had left: a new one runs them.
    if (!m_Tasks.empty())
        m_Thread = std::thread([this] { Run(); });
}

void QVSerialWorker::Run()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Wake.wait(lock, [this] { return !m_Tasks.empty() || m_Stopping; });
        if (m_Tasks.empty())
            return;
        std::function<void()> task = std::move(m_Tasks.front());
        m_Tasks.pop_front();
        m_Running = true;
        lock.unlock();
        task();
        lock.lock();
        m_Running = false;
        if (m_Tasks.empty())
            m_Idle.notify_all();
    }
}
