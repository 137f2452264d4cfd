/*
 * Supplies the helpers the game services share: a replaceable clock, popups, access to session
 * values, query-string handling and the bookkeeping of fetch observers. Hooks take precedence
 * where they are set, with a log line or the session's own post manager as the fallback. Helpers
 * that need the private session return an empty or null value, or false, when there is none.
 */
#include "AmbrelSDK/GameServices/GameServicesSupport.h"

#include <chrono>
#include <cstdlib>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/Core/QVURL.h"
#include "AmbrelSDK/GameServices/GameCenterOutbox.h"
#include "AmbrelSDK/ServerData/AmbrelServerDataServices.h"
#include "Platform/GameCenter.h"

namespace
{
// Null means the system clock; a replacement must likewise return seconds since 1970, as
// canSyncGameCenterData subtracts the 2001 offset from it.
double (*gNow)() = nullptr;
} // namespace

QVGameServicesHooks& GetQVGameServicesHooks()
{
    static QVGameServicesHooks hooks;
    return hooks;
}

double QVGameServicesNow()
{
    if (gNow != nullptr)
        return gNow();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void SetQVGameServicesNowForTests(double (*now)())
{
    gNow = now;
}

void QVPresentPopup(const std::string& title, const std::string& body)
{
    if (GetQVGameServicesHooks().presentPopup)
        GetQVGameServicesHooks().presentPopup(title, body);
    else
        QVLog("Popup: %s: %s", title.c_str(), body.c_str());
}

QVAsyncPostManager* QVReportOutbox()
{
    if (GetQVGameServicesHooks().postManager)
        return GetQVGameServicesHooks().postManager();
    return GetSessionAsyncPostManager();
}

std::string QVSignatureForValues(const std::string& values)
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    return session != nullptr ? session->SignatureForValues(values) : std::string();
}

std::string QVServiceBaseURL()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    return session != nullptr ? session->GetBaseURL() : std::string();
}

// Needs both the device and the session setting, which must be the string "YES". Without a session
// the answer is false.
bool QVIsGameCenterSupportEnabled()
{
    if (!GameCenterIsAvailable())
        return false;
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    return session != nullptr && session->IsSettingString(kAmbrelSettingGameCenterSupport, "YES");
}

// Null means support is off, there is no session, or the session's manager is of another type, so
// callers must check the result.
QVGameCenterPostManager* QVStartGameCenterPostManager()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    if (session == nullptr || !QVIsGameCenterSupportEnabled())
        return nullptr;
    session->StartGameCenterPostManager();
    return dynamic_cast<QVGameCenterPostManager*>(session->GetGameCenterPostManager());
}

// Works byte by byte: "a b" becomes "a%20b", since a space is 0x20 and gives digits 2 and 0. The
// unsigned type keeps bytes above 127 from producing a negative index.
std::string QVEncodeQueryValue(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~')
            out += char(c);
        else
        {
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

std::string QVDecodeQueryValue(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // An incomplete or non-hex escape is copied as it stands, so "%4" stays "%4" while "%41"
        // becomes "A". A plus sign is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() + 0 && isxdigit((unsigned char)text[i + 1]) &&
            isxdigit((unsigned char)text[i + 2]))
        {
            out += char(strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        else
            out += text[i];
    }
    return out;
}

// Expects the value already encoded and matches whole parameters: id=1 is found in "?x=2&id=1",
// but not in "?id=12" or "?xid=1". After a partial hit the search goes on.
bool QVURLHasParameter(const std::string& url, const std::string& name, const std::string& encodedValue)
{
    const std::string part = name + "=" + encodedValue;
    for (size_t at = url.find(part); at != std::string::npos; at = url.find(part, at + 1))
    {
        const size_t end = at + part.size();
        const bool starts = at > 0 && (url[at - 1] == '?' || url[at - 1] == '&');
        if (starts && (end == url.size() || url[end] == '&'))
            return true;
    }
    return false;
}

bool QVIsRequestableURL(const std::string& url)
{
    if (!QVURLParts::Parse(url).valid)
        return false;
    // Rejects spaces, control characters and bytes from 127 up, so such text must be
    // percent-encoded beforehand.
    for (unsigned char c : url)
        if (c <= ' ' || c >= 127)
            return false;
    return true;
}

// Handlers may hold the owner's pointer, so the observers still listed are removed along with it.
QVFetchObservations::~QVFetchObservations()
{
    for (const std::string& name : m_Names)
        RemoveNotificationObserver(m_Owner, name, QVFetchManagerNotificationObject());
}

void QVFetchObservations::Observe(const std::string& url, NotificationHandler handler)
{
    // Removing any earlier observer first keeps a URL observed twice from calling two handlers.
    RemoveNotificationObserver(m_Owner, url, QVFetchManagerNotificationObject());
    AddNotificationObserver(m_Owner, url, QVFetchManagerNotificationObject(), std::move(handler));
    m_Names.insert(url);
}

void QVFetchObservations::Stop(const std::string& url)
{
    RemoveNotificationObserver(m_Owner, url, QVFetchManagerNotificationObject());
    m_Names.erase(url);
}
