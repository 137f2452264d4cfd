#pragma once
// A second thread that runs, doing nothing, for as long as the object lives:
// for the checks a process makes of whether it runs one thread only. The
// constructor returns once the thread runs.
#include <condition_variable>
#include <mutex>
#include <thread>

class SecondThread
{
public:
    SecondThread()
        : m_Thread(
              [this]
              {
                  std::unique_lock<std::mutex> lock(m_Mutex);
                  m_Started = true;
                  m_Wake.notify_all();
                  m_Wake.wait(lock, [this] { return m_Done; });
              })
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Wake.wait(lock, [this] { return m_Started; });
    }
    ~SecondThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    SecondThread(const SecondThread&) = delete;
    SecondThread& operator=(const SecondThread&) = delete;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Started = false, m_Done = false;
    std::thread m_Thread; // last: it starts once the members it waits on are made
};
