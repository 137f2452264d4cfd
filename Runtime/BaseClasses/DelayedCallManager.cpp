/*
 * Queues callbacks on objects and runs those whose time has come. The queue is ordered by time, so
 * RunDueCalls starts at the earliest call and stops at the first one still in the future.
 * Callbacks may schedule and cancel during a run: m_NextIterator holds the walk's next position,
 * Remove moves it on when that entry goes, and m_RunStamp keeps newly scheduled calls out of the
 * current run. A call's cleanup releases its user data after a single run, or when the call is
 * cancelled, refused or has lost its object.
 */
#include "Runtime/BaseClasses/DelayedCallManager.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(DelayedCallManager)
IMPLEMENT_OBJECT_SERIALIZE(DelayedCallManager)

namespace
{
DelayedCallClock gClock;

double ActiveTime()
{
    return gClock.activeTime != nullptr ? gClock.activeTime() : 0.0;
}

int FrameCount()
{
    return gClock.frameCount != nullptr ? gClock.frameCount() : 0;
}

// The time of a repeating call's next run. Late in a long game a small rate
// can vanish in the float's rounding; the call must still move on, or two
// such calls would keep overtaking each other within one run.
float NextRepeatTime(float time, float rate)
{
    const float next = time + rate;
    // At time 16777216 a rate of 0.5 rounds away and next equals time; the result is then the
    // following float, 16777218.
    if (rate > 0.0f && !(next > time))
        return std::nextafter(time, std::numeric_limits<float>::infinity());
    return next;
}
} // namespace

void SetDelayedCallClock(const DelayedCallClock& clock)
{
    gClock = clock;
}

DelayedCallManager::DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode), m_NextIterator(m_Calls.end())
{
}

DelayedCallManager::~DelayedCallManager()
{
    RemoveAll();
}

void DelayedCallManager::RunCleanup(const Call& call)
{
    if (call.cleanup != nullptr && call.userData != nullptr)
        call.cleanup(call.userData);
}

bool DelayedCallManager::ScheduleCall(DelayedCall* callback, PPtr<Object> object, float delay, void* userData,
                                      float repeatRate, CleanupUserData* cleanup, int mode)
{
    const bool repeat = repeatRate != 0.0f;
    // Negative rates, and NaN through the negated test, are accepted only with kWaitForNextFrame,
    // where the frame number spaces the runs.
    if (repeat && !(repeatRate > 0.0f) && (mode & kWaitForNextFrame) == 0)
    {
        ErrorString(
            FormatString("A repeating delayed call needs a repeat rate above 0 or to wait for the next "
                         "frame (rate %g, mode %d); it was not scheduled.",
                         repeatRate, mode));
        // A refused call still uses up its user data, so the caller must not release it again
        // after false.
        if (cleanup != nullptr && userData != nullptr)
            cleanup(userData);
        return false;
    }
    // At time 5 a zero delay gives the key 4, so the call is already due and sorts ahead of calls
    // due at 5.
    if (delay == 0.0f)
        delay = -1.0f;

    Call call;
    call.time = static_cast<float>(ActiveTime() + static_cast<double>(delay));
    // With the flag, a call scheduled in frame 7 can run from frame 8 on.
    call.frame = (mode & kWaitForNextFrame) != 0 ? FrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeat;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.object = object;
    call.mode = mode;
    // During a run this equals the run's own stamp and the call is skipped; between runs it is an
    // older stamp, because RunDueCalls counts up before it starts.
    call.stamp = m_RunStamp;
    // A multimap inserts after the entries with an equal key.
    m_Calls.insert(std::make_pair(call.time, call));
    return true;
}

DelayedCallManager::Queue::iterator DelayedCallManager::Remove(Queue::iterator it)
{
    // Erasing would invalidate the position RunDueCalls continues from, so it steps past the entry
    // first. Outside a run it is end(), which matches no entry.
    if (it == m_NextIterator)
        ++m_NextIterator;
    return m_Calls.erase(it);
}

void DelayedCallManager::RunDueCalls(int modeMask)
{
    const float now = static_cast<float>(ActiveTime());
    const int frame = FrameCount();
    const int stamp = ++m_RunStamp;

    Queue::iterator it = m_Calls.begin();
    while (it != m_Calls.end() && it->first <= now)
    {
        // Callbacks may remove any call; Remove keeps this position valid.
        m_NextIterator = std::next(it);
        Call& call = it->second;
        // A skipped call stays queued for a later run, one with a fitting mask or in a later
        // frame.
        if ((call.mode & modeMask) == 0 || call.stamp == stamp || frame < call.frame)
        {
            it = m_NextIterator;
            continue;
        }
        Object* object = call.object.Resolve();
        // A copy, because Remove destroys the queue's entry while the callback and cleanup still
        // need its data.
        const Call ran = call;
        if (object == nullptr)
        {
            // Without its object the call ends, repeating or not, and only the cleanup runs.
            Remove(it);
            RunCleanup(ran);
        }
        else if (!ran.repeat)
        {
            // Removed before the callback: if that cancels the object's calls, it must not find
            // this one and run its cleanup a second time.
            Remove(it);
            ran.callback(object, ran.userData);
            RunCleanup(ran);
        }
        else
        {
            Call copy = ran;
            // Counted from the scheduled time, not from now, so delays do not add up: a call due
            // at 1.0 with rate 0.5 that runs at 1.1 is next due at 1.5.
            copy.time = NextRepeatTime(ran.time, ran.repeatRate);
            if ((copy.mode & kWaitForNextFrame) != 0)
                copy.frame = FrameCount() + 1;
            // Queued before the callback runs, so the callback can cancel its own repetition.
            m_Calls.insert(std::make_pair(copy.time, copy));
            Remove(it);
            // No cleanup follows, since the queued copy holds the same user data.
            ran.callback(object, ran.userData);
        }
        it = m_NextIterator;
    }
    m_NextIterator = m_Calls.end();
}

template <class Match> void DelayedCallManager::CancelWhere(SInt32 instanceID, Match match)
{
    // Cleanups run after the removals, so that one that touches the queue cannot upset the walk.
    std::vector<Call> removed;
    for (Queue::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        // Compares instance IDs without resolving the object, so calls can be cancelled even after
        // it is gone.
        if (it->second.object.GetInstanceID() == instanceID && match(it->second))
        {
            removed.push_back(it->second);
            it = Remove(it);
        }
        else
            ++it;
    }
    for (const Call& call : removed)
        RunCleanup(call);
}

void DelayedCallManager::CancelAllForObject(PPtr<Object> object)
{
    CancelWhere(object.GetInstanceID(), [](const Call&) { return true; });
}

void DelayedCallManager::CancelForObjectAndCallback(PPtr<Object> object, DelayedCall* a, DelayedCall* b)
{
    CancelWhere(object.GetInstanceID(),
                [=](const Call& call) { return call.callback == a || call.callback == b; });
}

void DelayedCallManager::CancelMatching(PPtr<Object> object, DelayedCall* callback, ShouldCancelCall* compare,
                                        void* cancelData)
{
    // The comparison runs in the middle of the walk, so it must not change the queue.
    CancelWhere(
        object.GetInstanceID(), [=](const Call& call)
        { return call.callback == callback && (compare == nullptr || compare(call.userData, cancelData)); });
}

void DelayedCallManager::RemoveAll()
{
    // Calls that cleanups schedule are removed too.
    while (!m_Calls.empty())
    {
        Queue pending;
        pending.swap(m_Calls);
        // The old position went with the swapped entries; end() makes a RunDueCalls in progress
        // stop after the current callback.
        m_NextIterator = m_Calls.end();
        for (const auto& entry : pending)
            RunCleanup(entry.second);
    }
    m_NextIterator = m_Calls.end();
}

DelayedCallManager* GetDelayedCallManager()
{
    return dynamic_zorva_cast<DelayedCallManager>(GetGameManager(kDelayedCallManager));
}
