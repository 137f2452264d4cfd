/*
 * Remembers in the data store whether the login UI was activated, whether the terms were accepted
 * and when the UI was last stamped, and runs the session's follow-up steps when these or the user
 * change. Creating the shared handler also registers it for the fetch manager's notifications,
 * whose URLs carry the answer on the terms. The two flags are read through small caches, so
 * changes to them should go through the setters.
 */
#include "AmbrelSDK/Core/QVLoginHandler.h"

#include <ctime>
#include <mutex>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"

namespace
{
std::mutex gLoginHandlerLock;
QVLoginHandler* gLoginHandler = nullptr;

// Keys in the saved dictionary. Renaming one makes the handler forget what is already stored under
// it.
const char* const kUiActivated = "loginHandlerUiActivated";
const char* const kTosAccepted = "loginHandlerTosAccepted";
const char* const kUiActivatedTimer = "loginHandlerUiActivatedTimer";
constexpr double kSecondsFrom1970To2001 = 978307200.0;
// 43200 seconds are 12 hours, so "today" in the methods below is a 12-hour window from the last
// stamp, not a calendar day.
constexpr double kDayWindowSeconds = 43200.0;

double SystemNowSince2001()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9 - kSecondsFrom1970To2001;
}

QVLoginHandler::NowFunction* gLoginHandlerNow = &SystemNowSince2001;

// Session services are optional hooks; calling an empty std::function would throw
// std::bad_function_call.
void Run(const std::function<void()>& step)
{
    if (step)
        step();
}
} // namespace

QVLoginHandler* QVLoginHandler::SharedInstance()
{
    std::lock_guard<std::mutex> lock(gLoginHandlerLock);
    if (gLoginHandler == nullptr)
        gLoginHandler = new QVLoginHandler();
    return gLoginHandler;
}

bool QVLoginHandler::CheckForSharedInstance()
{
    std::lock_guard<std::mutex> lock(gLoginHandlerLock);
    return gLoginHandler != nullptr;
}

void QVLoginHandler::ReleaseSharedInstance()
{
    // The pointer is taken out under the lock but deleted after it. The mutex is not recursive, so
    // code reached from the destructor that asked for the handler would otherwise deadlock.
    QVLoginHandler* handler = nullptr;
    {
        std::lock_guard<std::mutex> lock(gLoginHandlerLock);
        handler = gLoginHandler;
        gLoginHandler = nullptr;
    }
    delete handler;
}

void QVLoginHandler::SetNowFunctionForTests(NowFunction* now)
{
    gLoginHandlerNow = now != nullptr ? now : &SystemNowSince2001;
}

QVLoginHandler::QVLoginHandler()
{
    AddNotificationObserver(this, std::string(), QVFetchManagerNotificationObject(),
                            [this](const PlatformNotification& notification) { FetchUpdateNotification(notification); });
}

QVLoginHandler::~QVLoginHandler()
{
    // The registered callback captures this, so it must be gone before the object is.
    RemoveNotificationObserver(this, std::string(), nullptr);
}

// The cache holds 1 for false and 2 for true; any other number means not read yet. A missing or
// non-numeric entry reads as false. After the first read, direct changes to the dictionary go
// unnoticed here.
bool QVLoginHandler::GetCachedBool(int& cache, const char* key)
{
    if (cache == 1 || cache == 2)
        return cache == 2;
    const QVValue stored = QVDataStore::SharedInstance()->Dictionary().Get(key);
    const bool value = stored.IsNumber() && stored.BoolValue();
    cache = value ? 2 : 1;
    return value;
}

// Skips the file write when the cache already holds the value. With an unread cache it writes even
// if the store has the same value.
void QVLoginHandler::SetCachedBool(bool value, int& cache, const char* key)
{
    const int state = value ? 2 : 1;
    if (cache == state)
        return;
    QVDataStore* store = QVDataStore::SharedInstance();
    store->Dictionary().Set(key, QVValue::Boolean(value));
    cache = state;
    store->WriteToFile();
}

bool QVLoginHandler::ActivatedUiProxy()
{
    return GetCachedBool(m_ActivatedUiCache, kUiActivated);
}

void QVLoginHandler::SetActivatedUiProxy(bool value)
{
    SetCachedBool(value, m_ActivatedUiCache, kUiActivated);
}

bool QVLoginHandler::TosAcceptedProxy()
{
    return GetCachedBool(m_TosAcceptedCache, kTosAccepted);
}

void QVLoginHandler::SetTosAcceptedProxy(bool value)
{
    SetCachedBool(value, m_TosAcceptedCache, kTosAccepted);
}

// Does its work once for as long as the stored flag lasts, across launches too. The flag is set
// last, so a process that ends before that point repeats the steps at the next activation.
void QVLoginHandler::UiHasBeenActivated()
{
    if (ActivatedUiProxy())
        return;
    KickOffRetryOnCommsManagers();
    Run(GetQVSessionServices().requestHistoricLeaderboardAndAchievementData);
    Run(GetQVSessionServices().facebookSyncClientTokenWithServerToken);
    SetActivatedUiProxy(true);
}

// Does nothing without a session, and skips whichever of the two outboxes is null.
void QVLoginHandler::KickOffRetryOnCommsManagers()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    if (session == nullptr)
        return;
    for (QVOutbox* outbox : {session->GetPostManager(), session->GetGameCenterPostManager()})
        if (outbox != nullptr)
        {
            outbox->RetryAllPosts();
            outbox->StartPosting();
        }
}

// Acts only on status 1 with a URL; the status arrives as text and is converted. The URL is
// searched as plain text, so a URL with neither marker changes nothing, and one with both counts
// as accepted.
void QVLoginHandler::FetchUpdateNotification(const PlatformNotification& notification)
{
    auto status = notification.userInfo.find("status");
    if (status == notification.userInfo.end() || QVValue(status->second).IntValue() != 1)
        return;
    auto url = notification.userInfo.find("url");
    if (url == notification.userInfo.end())
        return;
    if (url->second.find("termsAccepted=true") != std::string::npos)
        TosWereAccepted();
    else if (url->second.find("termsAccepted=false") != std::string::npos)
        TosWereDeclined();
}

void QVLoginHandler::TosWereAccepted()
{
    // Stored before the outboxes are started, so that anything they set off already finds the
    // terms accepted.
    SetTosAcceptedProxy(true);
    KickOffRetryOnCommsManagers();
}

void QVLoginHandler::TosWereDeclined()
{
    SetTosAcceptedProxy(false);
}

// Acceptance belongs to a user, so it is cleared here, before the player info and tab hooks run
// and could read the old user's answer.
void QVLoginHandler::UserWasSwitched()
{
    const QVSessionServices& services = GetQVSessionServices();
    Run(services.clearReportBuffers);
    Run(services.facebookLogoutOnClientOnly);
    Run(services.facebookSyncClientTokenWithServerToken);
    Run(services.requestHistoricLeaderboardAndAchievementData);
    SetTosAcceptedProxy(false);
    Run(services.updatePlayerInfo);
    Run(services.pullTabUserSignedInChange);
}

// The same order as a switch, but without the token sync and the request for historic data.
void QVLoginHandler::UserWasSignedOut()
{
    const QVSessionServices& services = GetQVSessionServices();
    Run(services.clearReportBuffers);
    Run(services.facebookLogoutOnClientOnly);
    SetTosAcceptedProxy(false);
    Run(services.updatePlayerInfo);
    Run(services.pullTabUserSignedInChange);
}

// True without a usable stamp. With a stamp of 1000, a clock of 44200 still answers false (exactly
// 43200 has passed) and 44201 answers true.
bool QVLoginHandler::IsFirstUiActivationToday()
{
    const QVValue stored = QVDataStore::SharedInstance()->Dictionary().Get(kUiActivatedTimer);
    if (!stored.IsNumber())
        return true;
    return gLoginHandlerNow() - stored.DoubleValue() > kDayWindowSeconds;
}

// True removes a stamp that is still running, which opens the window again. False stamps the
// current time, but only when the window is open, so repeated calls within the 12 hours do not
// extend it. Calls that would change nothing do not write the file.
void QVLoginHandler::SetIsFirstUiActivationToday(bool value)
{
    const bool first = IsFirstUiActivationToday();
    QVDataStore* store = QVDataStore::SharedInstance();
    if (value)
    {
        if (first)
            return;
        store->Dictionary().Remove(kUiActivatedTimer);
        store->WriteToFile();
        return;
    }
    if (!first)
        return;
    store->Dictionary().Set(kUiActivatedTimer, QVValue::Double(gLoginHandlerNow()));
    store->WriteToFile();
}
