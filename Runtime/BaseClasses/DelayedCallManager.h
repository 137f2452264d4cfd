#pragma once
// The engine's one queue of deferred work (global manager slot 9): calls a
// function with an object later, at a point of game time, and only at the
// run points of the frame that its mode names. Equal times run in the order
// they were scheduled. A call whose object no longer exists when it comes due
// is dropped (its cleanup runs, its callback does not). A call scheduled
// while the queue runs never runs in that same run. Repeating calls move on
// by their rate after each run.
//
// Mode bits: 1 after each fixed step, 2 after the Update and LateUpdate
// passes, 4 at the start of a frame, 8 not before the next frame (not a run
// point), 16 after a level load, 32 at the end of the frame.
//
// Records live in the queue's nodes, which come from the fixed-block pool
// "mempoolalloc". Main thread only.
#include <map>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/MemoryPool.h"

// Game time and frame count come from the time manager, which lives above
// this library and installs itself as the clock when it is made. Without a
// clock both read 0.
struct DelayedCallClock
{
    double (*activeTime)() = nullptr;
    int (*frameCount)() = nullptr;
};
void SetDelayedCallClock(const DelayedCallClock& clock);

typedef void DelayedCall(Object* object, void* userData);
typedef void CleanupUserData(void* userData);
// Answers whether the call with this user data is to be cancelled.
typedef bool ShouldCancelCall(void* userData, void* cancelData);

// Allocates single nodes from one process-wide pool per node type; made on
// first use, released at exit.
template <class T> class DelayedCallPoolAllocator
{
public:
    typedef T value_type;
    DelayedCallPoolAllocator() = default;
    template <class U> DelayedCallPoolAllocator(const DelayedCallPoolAllocator<U>&) {}
    T* allocate(size_t count)
    {
        if (count != 1)
            return std::allocator<T>().allocate(count);
        void* block = Pool().Allocate();
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t count)
    {
        if (count != 1)
            std::allocator<T>().deallocate(block, count);
        else
            Pool().Deallocate(block);
    }
    template <class U> bool operator==(const DelayedCallPoolAllocator<U>&) const { return true; }

private:
    static MemoryPool& Pool()
    {
        static MemoryPool pool(true, "mempoolalloc", sizeof(T), 32768);
        return pool;
    }
};

class DelayedCallManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(DelayedCallManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kRunFixedFrameRate = 1,
        kRunDynamicFrameRate = 2,
        kRunStartupFrame = 4,
        kWaitForNextFrame = 8,
        kAfterLoadingCompleted = 16,
        kEndOfFrame = 32,
    };

    DelayedCallManager(BaseAllocator* allocator, ObjectCreationMode mode);
    // Every pending cleanup runs once; no callback does.
    ~DelayedCallManager() override;

    // Due at the active time plus the delay (0 counts as -1, so that a call for
    // now is due at the next run). A repeating call (rate not 0) must move
    // forward (rate above 0) or wait for the next frame (mode 8); otherwise it
    // would never stop being due: it is refused with an error and its cleanup runs.
    bool ScheduleCall(DelayedCall* callback, PPtr<Object> object, float delay, void* userData,
                      float repeatRate, CleanupUserData* cleanup, int mode);
    // Runs the due calls whose mode shares a bit with the mask.
    virtual void RunDueCalls(int modeMask);
    void CancelAllForObject(PPtr<Object> object);
    void CancelForObjectAndCallback(PPtr<Object> object, DelayedCall* a, DelayedCall* b);
    // With a compare function, only the calls for which it answers true.
    void CancelMatching(PPtr<Object> object, DelayedCall* callback, ShouldCancelCall* compare,
                        void* cancelData);
    // Runs every cleanup and empties the queue.
    void RemoveAll();

    size_t GetPendingCount() const { return m_Calls.size(); }

private:
    struct Call
    {
        float time;
        int frame; // not before this frame count; -1: any
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCall* callback;
        CleanupUserData* cleanup;
        PPtr<Object> object;
        int mode;
        int stamp; // the run stamp when scheduled
    };
    // NaN times sort last, where no run reaches them.
    struct TimeOrder
    {
        bool operator()(float a, float b) const { return a < b || (a == a && b != b); }
    };
    typedef std::multimap<float, Call, TimeOrder, DelayedCallPoolAllocator<std::pair<const float, Call>>>
        Queue;

    Queue::iterator Remove(Queue::iterator it);
    template <class Match> void CancelWhere(SInt32 instanceID, Match match);
    static void RunCleanup(const Call& call);

    Queue m_Calls;
    Queue::iterator m_NextIterator; // where a running RunDueCalls goes on; end() when none
    int m_RunStamp = 0;
};

// Null until the manager exists.
DelayedCallManager* GetDelayedCallManager();

template <class TransferFunction> void DelayedCallManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
