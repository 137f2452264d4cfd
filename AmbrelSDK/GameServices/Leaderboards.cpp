/*
 * Builds signed leaderboard and achievement URLs, queues their downloads in the fetch manager and
 * reads the answers back from its cache under the same URL. A query returns what is cached and
 * starts a download when nothing is there; the notification for that URL then records the outcome
 * and tells the delegate, which can query again. The wanted categories are part of a leaderboard
 * URL, so a query and its download must run under the same categoriesToGet. Successful downloads
 * are stamped per leaderboard in the game services' buffer and fruitless ones per URL in m_Unread,
 * and both hold back later requests.
 */
#include "AmbrelSDK/GameServices/Leaderboards.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/GameServices/GameServices.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/ServerData/FetchManager.h"

namespace
{
// The index is the type number and the text is what the URL's type parameter carries, so 7 stands
// for "today". The order must stay, and the bound 10 in the two conversions below is the last
// index here.
const char* const kTypeNames[] = {"global",   "national", "local",     "thismonth", "lastmonth", "thisweek",
                                  "lastweek", "today",    "yesterday", "thishour",  "lasthour"};

std::unique_ptr<AmbrelLeaderboards> gLeaderboards;
std::unique_ptr<AmbrelAchievements> gAchievements;
std::mutex gLock;

// A missing key reads as an empty string, so callers test for absent and empty in one go.
std::string LeaderboardInfo(const PlatformNotification& notification, const char* key)
{
    auto found = notification.userInfo.find(key);
    return found != notification.userInfo.end() ? found->second : std::string();
}
} // namespace

// The fetch manager's JSON tree is written out as text and parsed again into SDK values. Each call
// pays for that round trip and returns a value separate from the cached one.
QVValue QVCachedMainData(const std::string& url)
{
    // Reading must not create a fetch manager; without one there is nothing cached.
    QVFetchManager* fetch = QVFetchManager::existingInstance();
    const ServerDataRef data = fetch != nullptr ? fetch->serverDataForURL(url) : nullptr;
    if (data == nullptr || data->_mainDataDictionary == nullptr)
        return QVValue();
    QVValue value;
    if (!QVJSONParse(data->_mainDataDictionary->dump(), value))
        return QVValue();
    return value;
}

AmbrelLeaderboards& AmbrelLeaderboards::sharedInstance()
{
    std::lock_guard<std::mutex> lock(gLock);
    if (gLeaderboards == nullptr)
        gLeaderboards.reset(new AmbrelLeaderboards());
    return *gLeaderboards;
}

// References handed out earlier dangle after this, and the next sharedInstance() makes a new
// object without a delegate or remembered waits.
void AmbrelLeaderboards::releaseSharedInstance()
{
    gLeaderboards.reset();
}

// Destroying m_Observations removes the notification handlers, which hold this object's address.
AmbrelLeaderboards::~AmbrelLeaderboards() = default;

std::optional<std::string> AmbrelLeaderboards::stringForLeaderboardType(int type)
{
    if (type < 0 || type > 10)
        return std::nullopt;
    return std::string(kTypeNames[type]);
}

// The match is exact, including case; -1 means the name is unknown.
int AmbrelLeaderboards::leaderboardTypeFromString(const std::string& name)
{
    for (int type = 0; type <= 10; ++type)
        if (name == kTypeNames[type])
            return type;
    return -1;
}

// The result is both the address and the cache key: a change of id, type, categories or signature
// makes a different URL, and data cached under the old one is no longer found.
std::optional<std::string> AmbrelLeaderboards::urlForLeaderboardID(const std::string& leaderboardId,
                                                                   int type) const
{
    const std::optional<std::string> typeName = stringForLeaderboardType(type);
    if (!typeName)
        return std::nullopt;
    // The signature is made from the raw id, while the URL carries the encoded one.
    std::string url = QVServiceBaseURL() +
                      "leaderboard_data?gameConfigID=" + QVEncodeQueryValue(leaderboardId) +
                      "&sig=" + QVSignatureForValues(leaderboardId) + "&type=" + *typeName;
    // Each bit adds its own parameter: categoriesToGet 5 is 1 + 4 and adds "&top=1&rand=1".
    if (categoriesToGet & 1)
        url += "&top=1";
    if (categoriesToGet & 2)
        url += "&frds=1";
    if (categoriesToGet & 4)
        url += "&rand=1";
    if (categoriesToGet & 8)
        url += "&curUser=1";
    // Without a session the base URL is empty, and only the relative part is left to be tested
    // here.
    if (!QVIsRequestableURL(url))
        return std::nullopt;
    return url;
}

QVValue AmbrelLeaderboards::dataForLeaderboardID(const std::string& leaderboardId, int type) const
{
    const std::optional<std::string> url = urlForLeaderboardID(leaderboardId, type);
    return url ? QVCachedMainData(*url) : QVValue();
}

QVValue AmbrelLeaderboards::dataForLeaderboardID(const std::string& leaderboardId, int type, bool force)
{
    const std::optional<std::string> url = urlForLeaderboardID(leaderboardId, type);
    QVFetchManager* fetch = QVFetchManager::existingInstance();
    // An object without main data counts as known here: no download starts and the read below
    // gives null. Once an object is there, force makes no difference to this call.
    if (url && (fetch == nullptr || fetch->serverDataForURL(*url) == nullptr))
    {
        downloadLeaderboardDataForID(leaderboardId, type, force);
        return QVValue();
    }
    return dataForLeaderboardID(leaderboardId, type);
}

// Three cases are told apart: readable data is cached, the last answer for the URL left nothing to
// read, or neither, in which case the request is queued straight away.
void AmbrelLeaderboards::downloadLeaderboardDataForID(const std::string& leaderboardId, int type, bool force)
{
    const std::optional<std::string> url = urlForLeaderboardID(leaderboardId, type);
    if (!url)
    {
        QVLog("Ambrel Error: cannot download leaderboard %s of type %d", leaderboardId.c_str(), type);
        return;
    }
    if (!dataForLeaderboardID(leaderboardId, type).IsNull())
    {
        if (!force)
            return;
        // A missing stamp counts as 2001-01-01.
        const double stamp = GetQVGameServices()
                                 .leaderboardBuffer.timestampForLeaderboard(leaderboardId)
                                 .value_or(978307200.0);
        // The stamp belongs to the leaderboard id alone, so a successful download of one type or
        // category also delays forced refreshes of the others. With a stamp of 1000, a refresh at
        // 2800 is still refused, because 1800 is not more than 1800, and one at 2801 goes through.
        if (!(QVGameServicesNow() - stamp > kAmbrelLeaderboardRefreshSeconds))
            return;
    }
    else if (auto failed = m_Unread.find(*url); failed != m_Unread.end())
    {
        // The last answer left nothing to read. Asking again at every query
        // would flood the service; the player's own refresh asks at once, but
        // never while a request is out.
        const bool waiting = QVGameServicesNow() - failed->second.since < failed->second.wait;
        if ((waiting && !force) || isDownloading(*url))
            return;
    }
    QVFetchManager::sharedInstance().queueServerData(std::make_shared<QVLeaderboardData>(*url), 500, 0);
    m_Observations.Observe(*url, [this](const PlatformNotification& notification)
                           { fetchUpdateNotification(notification); });
}

// The URL must match exactly, categories included. An idle entry with two attempts behind it no
// longer counts, so it cannot block a forced retry for good.
bool AmbrelLeaderboards::isDownloading(const std::string& url) const
{
    QVFetchManager* fetch = QVFetchManager::existingInstance();
    if (fetch == nullptr)
        return false;
    // A GET that failed its tries stays queued without being tried again.
    for (const ServerDataRef& queued : fetch->fetchQueue())
        if (queued->_url == url && (queued->_networkOpInProgress || queued->_networkOpAttemptCount <= 1))
            return true;
    return false;
}

// The first half keeps the waiting times by URL whatever the status says. The second half runs for
// a status of 1 and stamps the leaderboard before telling the delegate.
void AmbrelLeaderboards::fetchUpdateNotification(const PlatformNotification& notification)
{
    const std::string url = LeaderboardInfo(notification, "url");
    {
        QVFetchManager* fetch = QVFetchManager::existingInstance();
        const ServerDataRef answer = fetch != nullptr ? fetch->serverDataForURL(url) : nullptr;
        if (answer == nullptr || answer->_mainDataDictionary == nullptr)
        {
            // A new entry starts with a wait of 0, so the waits run 10, 20, 40 and so on to 1280,
            // and then stay at 1800. A readable answer erases the entry, and the next failure
            // starts at 10 again.
            Unread& unread = m_Unread[url];
            unread.wait = unread.wait == 0.0 ? kAmbrelLeaderboardFirstRetrySeconds
                                             : std::min(unread.wait * 2.0, kAmbrelLeaderboardRefreshSeconds);
            // The wait is counted from the arrival of the answer, not from the request.
            unread.since = QVGameServicesNow();
        }
        else
            m_Unread.erase(url);
    }
    // The leaderboard id and type are recovered from the URL, so its parameter names must agree
    // with urlForLeaderboardID.
    const auto params = QVPrivateSession::ParamDictionaryFromUrlString(url);
    if (!params)
        return;
    auto id = params->find("gameConfigID");
    auto type = params->find("type");
    const std::string status = LeaderboardInfo(notification, "status");
    if (id == params->end() || status.empty() || QVValue(status).IntValue() != 1)
        return;
    // Undoes the encoding, so that the stamp is filed under the id that
    // downloadLeaderboardDataForID looks up.
    const std::string leaderboardId = QVDecodeQueryValue(id->second);
    QVFetchManager* fetch = QVFetchManager::existingInstance();
    const ServerDataRef data = fetch != nullptr ? fetch->serverDataForURL(url) : nullptr;
    // Stamped before the callback, so a forced refresh made from inside it already meets the new
    // waiting time.
    GetQVGameServices().leaderboardBuffer.setTimestampForLeaderboard(leaderboardId);
    if (data == nullptr || delegate == nullptr)
        return;
    const int leaderboardType = type != params->end() ? leaderboardTypeFromString(type->second) : -1;
    // A missing or unknown type name is reported as type 0, global.
    delegate->AmbrelLeaderboardUpdated(leaderboardId, leaderboardType < 0 ? 0 : leaderboardType);
}

QVValue AmbrelLeaderboards::listForLeaderboardID(int bit, const char* key, const std::string& leaderboardId,
                                                 int type, bool force)
{
    const int saved = categoriesToGet;
    // The cache lookup and the download both build their URL from this member, so it holds the
    // single bit for both. Each list therefore has its own URL: data fetched with categories 3 is
    // not found by a top 20 query, which looks for 1.
    categoriesToGet = bit;
    const QVValue data = dataForLeaderboardID(leaderboardId, type);
    const QVValue value = data.IsDictionary() ? data.DictionaryValue()->Get(key) : QVValue();
    // With force, the cached list is still returned now, and a newer one is announced through the
    // delegate. If a cached document lacks the key, an unforced download stops at its own cache
    // check.
    if (value.IsNull() || force)
        downloadLeaderboardDataForID(leaderboardId, type, force);
    // A return added above this line would have to restore the caller's categories too.
    categoriesToGet = saved;
    return value;
}

QVValue AmbrelLeaderboards::top20EntriesForLeaderboardID(const std::string& leaderboardId, int type,
                                                         bool force)
{
    return listForLeaderboardID(1, "top20", leaderboardId, type, force);
}

QVValue AmbrelLeaderboards::top20FriendsForLeaderboardID(const std::string& leaderboardId, int type,
                                                         bool force)
{
    return listForLeaderboardID(2, "top20_friends", leaderboardId, type, force);
}

QVValue AmbrelLeaderboards::random20ForLeaderboardID(const std::string& leaderboardId, int type, bool force)
{
    return listForLeaderboardID(4, "top20_random", leaderboardId, type, force);
}

QVValue AmbrelLeaderboards::currentUserEntryForLeaderboardID(const std::string& leaderboardId, int type,
                                                             bool force)
{
    return listForLeaderboardID(8, "user", leaderboardId, type, force);
}

namespace
{
// An entry that is not a dictionary reads as null, so the getters below accept whatever a list
// contains.
QVValue EntryValue(const QVValue& entry, const char* key)
{
    return entry.IsDictionary() ? entry.DictionaryValue()->Get(key) : QVValue();
}
} // namespace

QVValue AmbrelLeaderboards::userIdForLeaderboardEntry(const QVValue& entry)
{
    return EntryValue(entry, "ambrelplayerid");
}

QVValue AmbrelLeaderboards::usernameForLeaderboardEntry(const QVValue& entry)
{
    return EntryValue(entry, "username");
}

int AmbrelLeaderboards::positionForLeaderboardEntry(const QVValue& entry)
{
    const QVValue position = EntryValue(entry, "position");
    // The position counts as text alone: "7" gives 7, while a number 7 gives -1, as a missing one
    // does.
    return position.IsString() ? position.IntValue() : -1;
}

QVValue AmbrelLeaderboards::percentileRankForLeaderboardEntry(const QVValue& entry)
{
    const QVValue percentile = EntryValue(entry, "percentile");
    // Handed on as the text received, without conversion; other types count as missing.
    return percentile.IsString() ? percentile : QVValue();
}

double AmbrelLeaderboards::scoreForLeaderboardEntry(const QVValue& entry)
{
    return EntryValue(entry, "score").DoubleValue();
}

AmbrelAchievements& AmbrelAchievements::sharedInstance()
{
    // The lock is shared with the leaderboards and is not recursive, so neither constructor may
    // ask for the other singleton.
    std::lock_guard<std::mutex> lock(gLock);
    if (gAchievements == nullptr)
        gAchievements.reset(new AmbrelAchievements());
    return *gAchievements;
}

void AmbrelAchievements::releaseSharedInstance()
{
    gAchievements.reset();
}

AmbrelAchievements::~AmbrelAchievements() = default;

std::string AmbrelAchievements::urlForAchievements() const
{
    return QVServiceBaseURL() + "achievement_data?sig=" + QVSignatureForValues(std::string());
}

// Unlike the leaderboards, this has neither a forced refresh nor a wait after failures: whether a
// request is queued depends just on the fetch manager having an object for the URL.
QVValue AmbrelAchievements::dataForAchievements()
{
    const std::string url = urlForAchievements();
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    if (fetch.serverDataForURL(url) == nullptr)
    {
        fetch.queueServerData(std::make_shared<QVAchievementData>(url), 500, 0);
        m_Observations.Observe(url, [this](const PlatformNotification& notification)
                               { fetchUpdateNotification(notification); });
    }
    return QVCachedMainData(url);
}

QVValue AmbrelAchievements::getAchievementsUnlocked()
{
    const QVValue data = dataForAchievements();
    return data.IsDictionary() ? data.DictionaryValue()->Get("achievements") : QVValue();
}

void AmbrelAchievements::fetchUpdateNotification(const PlatformNotification& notification)
{
    const std::string status = LeaderboardInfo(notification, "status");
    QVFetchManager* fetch = QVFetchManager::existingInstance();
    // Failures are silent: the delegate hears of a download only if its status is 1 and its object
    // can be found.
    if (status.empty() || QVValue(status).IntValue() != 1 || fetch == nullptr ||
        fetch->serverDataForURL(LeaderboardInfo(notification, "url")) == nullptr)
        return;
    if (delegate != nullptr)
        delegate->AmbrelAchievementsUpdated();
}
