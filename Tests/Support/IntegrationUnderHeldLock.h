#pragma once
// Integrates a manager's thread-loaded objects in budgeted steps while another
// thread holds the manager's main lock, as the loading thread does for the
// whole of a batch, and a third waits in AllowIntegrationAndWait as the loader
// does at a batch's end. The holder lets go once the integration is over, or
// when its wait of ten seconds runs out: true when the integration had to wait
// for it.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Runtime/Serialize/Persistent/PersistentManager.h"

inline bool IntegrationWaitedForTheHeldLock(PersistentManager& manager)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, integrated = false, waitRanOut = false;
    std::thread holder(
        [&]
        {
            manager.Lock();
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            waitRanOut = !changed.wait_for(lock, std::chrono::seconds(10), [&] { return integrated; });
            lock.unlock();
            manager.Unlock();
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    std::thread loader([&manager] { manager.AllowIntegrationAndWait(); });
    while (manager.HasThreadedObjectsToIntegrate())
        manager.IntegrateThreadedObjects(0.002f);
    {
        std::lock_guard<std::mutex> lock(mutex);
        integrated = true;
    }
    changed.notify_all();
    holder.join();
    loader.join();
    return waitRanOut;
}
