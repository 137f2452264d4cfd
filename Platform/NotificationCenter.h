#pragma once
// The platform's notification centre: observers register a handler for a
// notification name, from one object or (object null) from any; a post calls
// the handlers registered when it started that are still registered when
// their turn comes. An observer registered with an empty name receives every
// notification (of its object). Main thread only.
#include <any>
#include <functional>
#include <map>
#include <string>

struct PlatformNotification
{
    std::string name;
    const void* object = nullptr;
    std::map<std::string, std::string> userInfo;
    // Values beside the texts, of a type the poster and the observers agree on
    // (the SDK puts its own values here).
    std::any values;
};

typedef std::function<void(const PlatformNotification&)> NotificationHandler;

void AddNotificationObserver(const void* observer, const std::string& name, const void* object,
                             NotificationHandler handler);
// Every registration of the observer for the name (empty: any name) and object
// (null: any object); an observer that goes removes itself with both empty.
void RemoveNotificationObserver(const void* observer, const std::string& name, const void* object);
void PostNotification(const PlatformNotification& notification);
int GetNotificationObserverCount();
