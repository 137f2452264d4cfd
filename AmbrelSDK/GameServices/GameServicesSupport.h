#pragma once
// What the game services share: the session's signature and base URL, the
// outboxes they queue in, the session popup, the clock, and query values.
// Main thread only.
#include <functional>
#include <set>
#include <string>

#include "Platform/NotificationCenter.h"

class QVAsyncPostManager;
class QVGameCenterPostManager;

struct QVGameServicesHooks
{
    // The session's popup (none: one log line).
    std::function<void(const std::string& title, const std::string& body)> presentPopup;
    // Whether a session popup is showing (none: never).
    std::function<bool()> popupIsActive;
    // The outbox that reports are queued in (none: the session's).
    std::function<QVAsyncPostManager*()> postManager;
};
QVGameServicesHooks& GetQVGameServicesHooks();

// Seconds since 1970 (tests replace the clock; null puts the wall clock back).
double QVGameServicesNow();
void SetQVGameServicesNowForTests(double (*now)());

void QVPresentPopup(const std::string& title, const std::string& body);
QVAsyncPostManager* QVReportOutbox();

// The session's signature of the values; its base URL ("" without a session).
std::string QVSignatureForValues(const std::string& values);
std::string QVServiceBaseURL();
// Game Center can be used: the network exists on the device and setting 5 is "YES".
bool QVIsGameCenterSupportEnabled();
// The session's Game Center outbox, made when support is enabled (null otherwise).
QVGameCenterPostManager* QVStartGameCenterPostManager();

// A query value: everything but letters, digits and "-._~" as "%XX"; and back.
std::string QVEncodeQueryValue(const std::string& text);
std::string QVDecodeQueryValue(const std::string& text);
// True when the URL holds "name=value" with the value followed by "&" or the end.
bool QVURLHasParameter(const std::string& url, const std::string& name, const std::string& encodedValue);
// Whether the text is a URL a request can be made for.
bool QVIsRequestableURL(const std::string& url);

// One owner's registrations for fetch notifications, by URL: one per URL
// (a new one replaces the old), all removed when this goes.
class QVFetchObservations
{
public:
    explicit QVFetchObservations(const void* owner) : m_Owner(owner) {}
    ~QVFetchObservations();
    QVFetchObservations(const QVFetchObservations&) = delete;
    QVFetchObservations& operator=(const QVFetchObservations&) = delete;
    void Observe(const std::string& url, NotificationHandler handler);
    void Stop(const std::string& url);

private:
    const void* m_Owner;
    std::set<std::string> m_Names;
};
