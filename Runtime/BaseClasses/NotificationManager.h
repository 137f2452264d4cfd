#pragma once
// The notification manager (global manager slot 12) tells an observer when an
// object it watches posts a notification, such as a component telling its
// observers that it is being destroyed ("OnDestroyedComponent"). Notifications
// are the message identifiers with option 2; the manager numbers them by name
// when it is constructed. A post reaches only the first observer registered for
// that object. Main thread only.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"

class MessageIdentifier;

typedef void NotificationCallback(Object* observed, void* userData);

class NotificationManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(NotificationManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode);

    // Registers after any observers of the same object. A null object observes posts about null.
    void AddObserver(const MessageIdentifier& message, NotificationCallback* callback, void* userData,
                     Object* observed);
    void PostNotification(const MessageIdentifier& message, Object* observed);
    // Removes every record of the message with that user data.
    bool RemoveObserver(const MessageIdentifier& message, void* userData);
    // The records removals have taken out or looked at: only their own.
    uint64_t GetRecordsVisitedByRemovals() const { return m_RecordsVisitedByRemovals; }

private:
    struct Observer
    {
        void* userData;
        NotificationCallback* callback;
    };
    // Keyed by the observed object's instance ID; equal keys stay in registration order.
    typedef std::multimap<SInt32, Observer> ObserverSet;
    struct Observers
    {
        ObserverSet set;
        // Each user data's records, so that taking one observer's out does
        // not walk every other's (a long wave's thousands go one by one).
        std::unordered_map<void*, std::vector<ObserverSet::iterator>> byUserData;
    };
    Observers* FindSet(const MessageIdentifier& message);

    std::vector<Observers> m_Observers; // indexed by notification number
    uint64_t m_RecordsVisitedByRemovals = 0;
};

// Null until the manager exists.
NotificationManager* GetNotificationManager();
