/*
 * Decides from the first bytes of a download whether it is a web stream container, passes the
 * bytes on to a stream if so, and lets callers wait for a download to finish. Detection and stream
 * creation go through one shared set of hooks, so these must be set before data is fed. Waiting
 * works by polling: CallWhenDone schedules a repeated call that holds a reference on the download
 * until the wait ends.
 */
#include "PlatformDependent/iPhonePlayer/WWW.h"

#include "Runtime/Threads/Thread.h"

namespace
{
WebStreamHooks gWebStreamHooks;
}

void SetWebStreamHooks(const WebStreamHooks& hooks)
{
    gWebStreamHooks = hooks;
}

WWW::WWW(bool cached, int cacheVersion)
    : m_WebStream(nullptr), m_ContainerDecided(false), m_BytesFed(0), m_Cached(cached),
      m_CacheVersion(cacheVersion), m_ThreadPriority(Thread::kNormalPriority)
{
}

WWW::~WWW()
{
    // Gives back the reference FeedWebStream took when it created the stream.
    if (m_WebStream != nullptr)
        m_WebStream->Release();
}

void WWW::SetThreadPriority(int priority)
{
    // Kept even without a stream, because FeedWebStream applies it to one created later.
    m_ThreadPriority = priority;
    if (m_WebStream != nullptr)
        m_WebStream->SetThreadPriority(priority);
}

// While the hook answers kNeedsMoreBytes the question stays open, and the next call asks again
// with all bytes from the start. Any other answer is final; without hooks the data counts as
// plain.
void FeedWebStream(WWW& download, bool last)
{
    if (!download.m_ContainerDecided)
    {
        download.LockPartialData();
        const UInt8* bytes = download.GetPartialData();
        const size_t size = download.GetPartialSize();
        const int answer = gWebStreamHooks.detectContainer != nullptr
                               ? gWebStreamHooks.detectContainer(bytes, bytes + size)
                               : int(WebStreamHooks::kNotContainer);
        download.UnlockPartialData();
        if (answer == WebStreamHooks::kContainer && gWebStreamHooks.createStream != nullptr)
        {
            download.m_WebStream = download.m_Cached
                                       ? gWebStreamHooks.createStream(download.GetUrl(), download.m_CacheVersion)
                                       : gWebStreamHooks.createStream(nullptr, 0);
            download.m_WebStream->SetThreadPriority(download.m_ThreadPriority);
            download.m_WebStream->Retain();
            download.m_ContainerDecided = true;
        }
        else if (answer != WebStreamHooks::kNeedsMoreBytes)
            download.m_ContainerDecided = true;
    }
    if (download.m_WebStream == nullptr)
        return;
    download.LockPartialData();
    // Read again under this second lock, since the buffer may have grown in between. Only the new
    // tail is fed: sizes 50 and then 80 feed bytes 0 to 49, then 50 to 79. With last set, the call
    // matters even when the tail is empty.
    const size_t size = download.GetPartialSize();
    download.m_WebStream->FeedData(download.GetPartialData() + download.m_BytesFed,
                                   size - download.m_BytesFed, last);
    download.m_BytesFed = size;
    download.UnlockPartialData();
}

namespace
{
// Owned by the scheduled call and freed only in EndWait, which also drops the download's
// reference.
struct DoneWait
{
    WWW* download;
    DelayedCall* continuation;
    void* userData;
    CleanupUserData* cleanup;
};

bool IsSameWait(void* userData, void* cancelData)
{
    // Compares the records themselves, so other waits on the same object keep running.
    return userData == cancelData;
}

void EndWait(void* userData)
{
    DoneWait* wait = static_cast<DoneWait*>(userData);
    wait->download->Release();
    if (wait->cleanup != nullptr)
        wait->cleanup(wait->userData);
    delete wait;
}
} // namespace

void WWW::PollCoroutineCallback(Object* object, void* userData)
{
    DoneWait* wait = static_cast<DoneWait*>(userData);
    // Returning leaves the call scheduled, so the question is asked again on a later run.
    if (!wait->download->IsDone())
        return;
    wait->continuation(object, wait->userData);
    // Runs the cleanup, which frees the record: nothing of it is touched after this.
    if (DelayedCallManager* manager = GetDelayedCallManager())
        manager->CancelMatching(PPtr<Object>(object), PollCoroutineCallback, IsSameWait, wait);
}

bool CallWhenDone(WWW& download, DelayedCall* continuation, Object* object, void* userData,
                  CleanupUserData* cleanup)
{
    download.Retain();
    DoneWait* wait = new DoneWait{&download, continuation, userData, cleanup};
    DelayedCallManager* manager = GetDelayedCallManager();
    if (manager == nullptr)
    {
        // Even here the cleanup runs and the reference is dropped, so on false the caller must not
        // free userData again; the continuation is not called.
        EndWait(wait);
        return false;
    }
    return manager->ScheduleCall(WWW::PollCoroutineCallback, PPtr<Object>(object), 0.0f, wait, -1.0f, EndWait,
                                 DelayedCallManager::kRunDynamicFrameRate |
                                     DelayedCallManager::kWaitForNextFrame);
}
