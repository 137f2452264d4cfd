/*
 * Keeps one process-wide list of registrations and delivers a posted notification to the matching
 * ones in the order they registered. A post first notes the ids that match, then looks each one up
 * again just before its call, so handlers may add and remove observers while the post is under
 * way.
 */
#include "Platform/NotificationCenter.h"

#include <algorithm>
#include <vector>

namespace
{
struct Registration
{
    unsigned long id;
    const void* observer;
    std::string name;
    const void* object;
    NotificationHandler handler;
};

std::vector<Registration>& Registrations()
{
    // Never destroyed: objects destroyed at the process's exit (the SDK's
    // singletons among them) still remove themselves from it.
    static std::vector<Registration>& registrations = *new std::vector<Registration>;
    return registrations;
}

unsigned long gNextID = 1;
} // namespace

void AddNotificationObserver(const void* observer, const std::string& name, const void* object,
                             NotificationHandler handler)
{
    Registrations().push_back({gNextID++, observer, name, object, std::move(handler)});
}

void RemoveNotificationObserver(const void* observer, const std::string& name, const void* object)
{
    std::vector<Registration>& registrations = Registrations();
    // The wildcards work one way here: removing the name "A" leaves a registration made with the
    // empty name in place, although that one receives "A" too.
    registrations.erase(std::remove_if(registrations.begin(), registrations.end(),
                                       [&](const Registration& r) {
                                           return r.observer == observer && (name.empty() || r.name == name) &&
                                                  (object == nullptr || r.object == object);
                                       }),
                        registrations.end());
}

void PostNotification(const PlatformNotification& notification)
{
    // Ids and not pointers: a handler that registers an observer may make the vector reallocate,
    // and one that removes an observer shifts the entries behind it.
    std::vector<unsigned long> receivers;
    for (const Registration& r : Registrations())
        if ((r.name.empty() || r.name == notification.name) && (r.object == nullptr || r.object == notification.object))
            receivers.push_back(r.id);
    for (unsigned long id : receivers)
    {
        std::vector<Registration>& registrations = Registrations();
        auto it = std::find_if(registrations.begin(), registrations.end(),
                               [id](const Registration& r) { return r.id == id; });
        if (it == registrations.end())
            continue;
        const NotificationHandler handler = it->handler; // the registration may go while it runs
        handler(notification);
    }
}

int GetNotificationObserverCount()
{
    return int(Registrations().size());
}
