/*
 * Routes a posted message to a callback through one table of observers per notification number.
 * The constructor builds the tables and stamps each number into the matching identifiers, and
 * FindSet turns that number back into a table for adding, posting and removing. All three do
 * nothing for a message whose number has no table.
 */
#include "Runtime/BaseClasses/NotificationManager.h"

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/TransferFunctions.h"

template <class TransferFunction> void NotificationManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(NotificationManager)
IMPLEMENT_OBJECT_SERIALIZE(NotificationManager)

NotificationManager::NotificationManager(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    const MessageRegistry notifications = BuildMessageRegistry(true);
    m_Observers.resize(notifications.size());
    int number = 0;
    for (const auto& entry : notifications)
    {
        // Matching is by name, so identifiers that share a name and have the option also share a
        // number and its observers.
        for (MessageIdentifier* identifier : GetRegisteredMessageIdentifiers())
            if (identifier->HasOption(MessageIdentifier::kUseNotificationManager) &&
                entry.first == identifier->messageName)
                identifier->notificationID = number;
        ++number;
    }
}

NotificationManager::Observers* NotificationManager::FindSet(const MessageIdentifier& message)
{
    const int number = message.notificationID;
    // The pointer stays good for the manager's life, because m_Observers is resized only in the
    // constructor.
    return number >= 0 && static_cast<size_t>(number) < m_Observers.size() ? &m_Observers[number] : nullptr;
}

void NotificationManager::AddObserver(const MessageIdentifier& message, NotificationCallback* callback,
                                      void* userData, Object* observed)
{
    // Multimap iterators survive other inserts and erases, so they can be kept under the user data
    // for removal.
    if (Observers* observers = FindSet(message))
        observers->byUserData[userData].push_back(
            observers->set.emplace(observed ? observed->GetInstanceID() : 0, Observer{userData, callback}));
}

void NotificationManager::PostNotification(const MessageIdentifier& message, Object* observed)
{
    Observers* observers = FindSet(message);
    if (observers == nullptr)
        return;
    ObserverSet* set = &observers->set;
    const SInt32 instanceID = observed ? observed->GetInstanceID() : 0;
    auto found = set->lower_bound(instanceID); // the first registered for that object
    // lower_bound may land on a higher ID: with observers for 4 and 8, a post for 6 finds 8, so
    // the key is compared. The set is not read again once the callback starts, so a callback may
    // remove its own record.
    if (found != set->end() && found->first == instanceID && found->second.callback != nullptr)
        found->second.callback(observed, found->second.userData);
}

bool NotificationManager::RemoveObserver(const MessageIdentifier& message, void* userData)
{
    Observers* observers = FindSet(message);
    if (observers == nullptr)
        return false;
    auto records = observers->byUserData.find(userData);
    if (records == observers->byUserData.end())
        return false;
    // The iterators live in the vector that is erased below, so the set is emptied of them first.
    for (ObserverSet::iterator record : records->second)
        observers->set.erase(record);
    m_RecordsVisitedByRemovals += records->second.size();
    observers->byUserData.erase(records);
    return true;
}

NotificationManager* GetNotificationManager()
{
    return dynamic_zorva_cast<NotificationManager>(GetGameManager(kNotificationManager));
}
