/*
 * Loads server data through one queue and keeps the results in a permanent cache, which is
 * archived to a file, and a temporary one. Queueing an entry sorts the queue and starts what the
 * budget allows; each entry reports back to serverDataFinishedNetworkOpWithStatus, which updates
 * caches and queue, posts a notification and usually starts the next entries. Reports can arrive
 * while entries are still being started, so the queue may change inside such a call. The archive
 * is written at once while fetching is on and after a delay otherwise, and a mark holding the last
 * written entry count tells whether a write is due.
 */
#include "AmbrelSDK/ServerData/FetchManager.h"

#include <algorithm>
#include <mutex>

#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/Core/QVSocialServices.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Platform/NetworkReachability.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"
#include "Platform/URLConnection.h"

const char* const kFetchNotificationURLKey = "url";
const char* const kFetchNotificationStatusKey = "status";
const char* const kFetchNotificationWasPostKey = "waspost";

namespace
{
const int kFetchBudget = 6;
// Compared as unsigned, so a negative priority turns into a huge number and counts as not urgent:
// -1 becomes 4294967295, far above 10.
const uint32_t kUrgentPriority = 10;
const double kTimedWriteDelay = 3.0;

// Guards only the instance pointer; the manager's own state is not covered by it.
std::mutex g_InstanceMutex;
QVFetchManager* g_Instance = nullptr;

bool BeginsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so it gives false without a length check.
    return text.compare(0, prefix.size(), prefix) == 0;
}

ServerDataRef FindByURL(const std::vector<ServerDataRef>& array, const std::string& url)
{
    for (const ServerDataRef& object : array)
        if (object->_url == url)
            return object;
    return nullptr;
}
} // namespace

QVFetchManager& QVFetchManager::sharedInstance()
{
    std::lock_guard<std::mutex> lock(g_InstanceMutex);
    if (g_Instance == nullptr)
        g_Instance = new QVFetchManager(true);
    return *g_Instance;
}

QVFetchManager& QVFetchManager::sharedInstanceWithClearDataOnStart()
{
    std::lock_guard<std::mutex> lock(g_InstanceMutex);
    // Whichever accessor runs first decides whether the archive is read; after that both return
    // the same instance.
    if (g_Instance == nullptr)
        g_Instance = new QVFetchManager(false);
    return *g_Instance;
}

QVFetchManager* QVFetchManager::existingInstance()
{
    std::lock_guard<std::mutex> lock(g_InstanceMutex);
    return g_Instance;
}

void QVFetchManager::releaseSharedInstance()
{
    QVFetchManager* instance;
    {
        // The pointer is cleared under the lock, but the teardown runs outside it:
        // existingInstance takes the same non-recursive mutex, and a report arriving during
        // teardown must find that this manager is no longer the current one.
        std::lock_guard<std::mutex> lock(g_InstanceMutex);
        instance = g_Instance;
        g_Instance = nullptr;
    }
    if (instance == nullptr)
        return;
    instance->stopFetching();
    delete instance;
}

QVFetchManager::QVFetchManager(bool readFile)
{
    AddNotificationObserver(this, kReachabilityChangedNotification, nullptr,
                            [this](const PlatformNotification&) { reachabilityChanged(); });
    if (readFile)
        readFromFile();
}

QVFetchManager::~QVFetchManager()
{
    cancelWriteToFileTimer();
    // A background write uses this object and the same file, so it has to end before the final
    // write starts and before the members go.
    m_Writer.Wait();
    doDoWriteToFile(SnapshotServerDataArray(_permanentDataCache), int(_permanentDataCache.size()));
    removeFetchQueueDelegates();
    RemoveNotificationObserver(this, kReachabilityChangedNotification, nullptr);
}

void QVFetchManager::startFetching()
{
    // Within this class the flag only selects how the archive is written; queued entries are
    // started whether or not it is set.
    _isFetching = true;
    processOutstandingFetches();
}

void QVFetchManager::stopFetching()
{
    _isFetching = false;
    // Entries are shared and may outlive the queue, so they must drop their pointer to this
    // manager before the queue lets go of them.
    removeFetchQueueDelegates();
    _fetchQueue.clear();
    cancelWriteToFileTimer();
}

void QVFetchManager::removeFetchQueueDelegates()
{
    for (const ServerDataRef& object : _fetchQueue)
        object->clearDelegate();
}

// Keeps one entry per URL for ordinary requests. If the URL is already queued, the queued object
// stays, takes the new priority and gets its attempts back, and the object passed in is not
// queued.
int QVFetchManager::queueServerData(const ServerDataRef& serverData, int priority, int subPriority)
{
    if (ServerDataRef queued = FindByURL(_fetchQueue, serverData->_url))
    {
        queued->_fetchPriority = priority + subPriority;
        queued->_networkOpAttemptCount = 0;
    }
    else
    {
        serverData->_fetchPriority = priority + subPriority;
        serverData->_networkOpAttemptCount = 0;
        serverData->_networkOpInProgress = false;
        _fetchQueue.push_back(serverData);
    }
    const std::string url = serverData->_url;
    processOutstandingFetches();
    return statusForURL(url);
}

// Does not merge by URL, because two posts to the same address can carry different bodies.
// Priority 10 is not above the urgent limit, so a post starts even when the budget is used up.
int QVFetchManager::queueServerDataForPost(const ServerDataRef& serverData)
{
    serverData->_fetchPriority = int32_t(kUrgentPriority);
    serverData->_networkOpAttemptCount = 0;
    serverData->_networkOpInProgress = false;
    _fetchQueue.push_back(serverData);
    const std::string url = serverData->_url;
    processOutstandingFetches();
    return statusForURL(url);
}

// Describes cached data first: a URL that is queued but not cached gives kFetchStatusNone, and one
// that is both gives kFetchStatusRefreshPending.
int QVFetchManager::statusForURL(const std::string& url) const
{
    const bool queued = FindByURL(_fetchQueue, url) != nullptr;
    if (FindByURL(_permanentDataCache, url) != nullptr || FindByURL(_temporaryDataCache, url) != nullptr)
        return queued ? kFetchStatusRefreshPending : kFetchStatusAvailable;
    return kFetchStatusNone;
}

// Looks in the queue last, so the result can be an entry that is still waiting for its first data.
ServerDataRef QVFetchManager::serverDataForURL(const std::string& url) const
{
    if (ServerDataRef found = FindByURL(_permanentDataCache, url))
        return found;
    if (ServerDataRef found = FindByURL(_temporaryDataCache, url))
        return found;
    return FindByURL(_fetchQueue, url);
}

void QVFetchManager::sortFetchQueue()
{
    // A stable sort keeps entries that compare equal in the order they were queued.
    std::stable_sort(_fetchQueue.begin(), _fetchQueue.end(),
                     [](const ServerDataRef& a, const ServerDataRef& b) { return a->fetchComparator(*b) < 0; });
}

void QVFetchManager::processOutstandingFetches()
{
    // Comes before the empty-queue return, so a changed cache is saved even when there is nothing
    // to fetch.
    writeToFile();
    if (_fetchQueue.empty())
        return;
    sortFetchQueue();
    int budget = kFetchBudget;
    // A copy: a start that fails reports at once, and the report changes the queue.
    const std::vector<ServerDataRef> queue = _fetchQueue;
    for (const ServerDataRef& entry : queue)
    {
        // With eight idle entries of priority 100, six start and the last two find the budget at 0
        // and wait. An entry of priority 10 passes at any budget and may take it below zero.
        if (budget <= 0 && uint32_t(entry->_fetchPriority) > kUrgentPriority)
            continue;
        // Given up on for now: the entry uses no budget and stays idle until it is queued again or
        // reachability changes, both of which reset the count.
        if (entry->_networkOpAttemptCount > 1)
            continue;
        if (!entry->_networkOpInProgress)
        {
            if (entry->_postData)
                entry->initiatePostWithDelegate(this);
            else
                entry->initiateGetWithDelegate(this);
        }
        // Entries already in flight are charged too; otherwise each call would start another six
        // on top of the running ones.
        --budget;
    }
}

void QVFetchManager::postFetchNotification(const std::string& url, int status, bool wasPost)
{
    PlatformNotification notification;
    notification.name = url;
    notification.object = QVFetchManagerNotificationObject();
    notification.userInfo[kFetchNotificationURLKey] = url;
    notification.userInfo[kFetchNotificationStatusKey] = std::to_string(status);
    // The key is present only for posts; for other fetches it is left out instead of being set to
    // a negative value.
    if (wasPost)
        notification.userInfo[kFetchNotificationWasPostKey] = "YES";
    PostNotification(notification);
}

// The permanent cache takes only initial pages without a social token and the images accepted by
// imageDataShouldBeInPermanentCache. Pages marked doNotCache and types outside the listed ones are
// not stored at all.
void QVFetchManager::placeInCache(const ServerDataRef& serverData, bool imagesToTemporary)
{
    const int type = ServerDataClassType(*serverData);
    std::vector<ServerDataRef>* cache = nullptr;
    if (type == kServerDataUIDescription)
    {
        // A page whose address carries a social token stays out of the archive.
        if (!serverData->doNotCache())
            cache = static_cast<QVUIDescription&>(*serverData).isCacheControlInitial() &&
                            !QVURLCarriesSocialToken(serverData->_url)
                        ? &_permanentDataCache
                        : &_temporaryDataCache;
    }
    else if (type == kServerDataImage)
        cache = !imagesToTemporary && imageDataShouldBeInPermanentCache(*serverData) ? &_permanentDataCache
                                                                                     : &_temporaryDataCache;
    else if (type >= kServerDataLeaderboard && type <= kServerDataAffiliate)
        cache = &_temporaryDataCache;
    if (cache != nullptr)
        cache->push_back(serverData);
}

void QVFetchManager::serverDataFinishedNetworkOpWithStatus(QVAbstractServerData& reported, int status)
{
    ServerDataRef serverData = reported.shared_from_this(); // queue changes below may let go of it
    // When this manager is not the shared instance, for example during release, notifications
    // still go out but its caches and queue are left alone.
    const bool current = existingInstance() == this;
    const std::string url = serverData->_url;
    if (status == kNetworkOpRejectedOnOldSystem)
    {
        postFetchNotification(url, kFetchStatusRejectedOnOldSystem, false);
        return;
    }
    if (status == kNetworkOpGone)
    {
        if (url.find("/challenge_start?challengeID=") != std::string::npos)
        {
            if (current && serverData->updatedDataAvailable())
                _temporaryDataCache.push_back(serverData->serverDataFromUpdatedData());
            postFetchNotification(url, kFetchStatusAvailable, false);
            return;
        }
        if (current)
        {
            // The URL is dropped everywhere, longer URLs that begin with it included, and no
            // notification is posted.
            clearUrl(url, _permanentDataCache);
            clearUrl(url, _temporaryDataCache);
            clearUrl(url, _fetchQueue);
            _cacheHighWaterMark = -1;
            processOutstandingFetches();
        }
        return;
    }
    if (status != kNetworkOpSuccess)
    {
        // A post the server answered is not tried again: its body reached the server once already.
        const bool post = serverData->_postData.has_value();
        if (post && status != kNetworkOpNoConnection)
            serverData->_networkOpAttemptCount = 2;
        // Earlier failures stay silent because the entry will be tried again. The status tells the
        // listener what is left: a cached page whose refresh failed gives
        // kFetchStatusRefreshPending, a page never loaded gives kFetchStatusNone.
        if (serverData->_networkOpAttemptCount == 2)
            postFetchNotification(url, statusForURL(url), false);
        // A post that failed for good leaves the queue: a later page of the same URL would
        // otherwise send this body in place of its own, and a reachability change would send
        // it again after its requester gave up on it.
        if (current && post && serverData->_networkOpAttemptCount >= 2)
            std::erase(_fetchQueue, serverData);
        if (current)
            processOutstandingFetches();
        return;
    }

    // Runs before the new data is stored, so the first successful reply survives the wipe. The two
    // flags limit it to one wipe per manager.
    if (current && _shouldClearOnInitialConnection && !_haveClearedOnInitialConnection)
    {
        clearDataWithCompleteClean(true);
        _shouldClearOnInitialConnection = false;
        _haveClearedOnInitialConnection = true;
    }
    std::string notificationName;
    if (serverData->updatedDataAvailable())
    {
        ServerDataRef fresh = serverData->serverDataFromUpdatedData();
        fresh->_sourceUrl = serverData->_sourceUrl;
        fresh->_freshThisSession = true;
        if (current)
        {
            // Old copies go first; stored the other way round, the fresh object would be removed
            // with them, as it can match the same URL.
            clearUrl(url, _permanentDataCache);
            clearUrl(url, _temporaryDataCache);
            placeInCache(fresh, false);
        }
        notificationName = fresh->_url;
        if (current)
            writeToFile();
    }
    else if (serverData->dataAvailable())
    {
        serverData->_freshThisSession = true;
        if (current)
            placeInCache(serverData, true);
        notificationName = url;
    }
    // Must come before the notification: statusForURL would otherwise still find this entry queued
    // and report a refresh pending instead of available.
    if (current)
        RemoveServerDataFromArray(_fetchQueue, *serverData);
    if (!notificationName.empty())
        postFetchNotification(notificationName, statusForURL(url), serverData->_postData.has_value());
    if (current)
        processOutstandingFetches();
}

void QVFetchManager::reachabilityChanged()
{
    // Entries that had used up their attempts become eligible again.
    for (const ServerDataRef& entry : _fetchQueue)
        entry->_networkOpAttemptCount = 0;
    processOutstandingFetches();
}

void QVFetchManager::prefetchURL(const std::string& url)
{
    ServerDataRef existing = serverDataForURL(url);
    // Data fetched in this session is not fetched again, while an older copy is queued as it is,
    // to be refreshed.
    if (existing != nullptr && existing->_freshThisSession)
        return;
    if (existing == nullptr)
        existing = std::make_shared<QVUIDescription>(url, 100, 0);
    queueServerData(existing, 100, 0);
}

void QVFetchManager::attemptToPrefetchTabs()
{
    // File names are appended directly, so the base URL has to end with a slash.
    const std::string base = SessionBaseURL();
    prefetchURL(base + "profile.cuid");
    prefetchURL(base + "leaderboard.cuid");
    prefetchURL(base + "achievements.cuid");
    const std::string caps = SessionThemeCapsString();
    if (caps.find("challengestab") != std::string::npos)
        prefetchURL(base + "challenges.cuid");
    if (caps.find("giftingtab") != std::string::npos)
        prefetchURL(base + "gifts_and_market.cuid");
}

// Matches by prefix, not equality: clearing "a.cuid" also removes "a.cuid?page=2". Delegates are
// detached because the array may be the fetch queue, whose entries can still be in flight.
void QVFetchManager::clearUrl(const std::string& url, std::vector<ServerDataRef>& cache)
{
    std::vector<ServerDataRef> kept;
    std::vector<ServerDataRef> removed;
    for (ServerDataRef& object : cache)
        (BeginsWith(object->_url, url) ? removed : kept).push_back(std::move(object));
    cache.swap(kept);
    for (const ServerDataRef& object : removed)
        object->clearDelegate();
}

void QVFetchManager::clearUrlFromCache(const std::string& url)
{
    clearUrl(url, _permanentDataCache);
    clearUrl(url, _temporaryDataCache);
    // Forces the next writeToFile to save, since removing one entry and adding another would leave
    // the count unchanged.
    _cacheHighWaterMark = -1;
}

// Keeps the global advert image, splash pages and pages marked as initial; everything else is
// released when the arrays are swapped.
void QVFetchManager::clearUnwantedItemsFromCache(std::vector<ServerDataRef>& cache)
{
    std::vector<ServerDataRef> kept;
    for (ServerDataRef& object : cache)
    {
        const std::string& url = object->_url;
        bool wanted = url.find("advert_global.img") != std::string::npos || url.find("splash.cuid") != std::string::npos;
        if (auto* page = dynamic_cast<QVUIDescription*>(object.get()))
            wanted = wanted || page->isCacheControlInitial();
        if (wanted)
            kept.push_back(std::move(object));
    }
    cache.swap(kept);
}

// Affects the caches only; queued entries stay and are still fetched.
void QVFetchManager::clearDataWithCompleteClean(bool complete)
{
    if (complete)
    {
        _permanentDataCache = std::vector<ServerDataRef>();
        _temporaryDataCache = std::vector<ServerDataRef>();
    }
    else
    {
        clearUnwantedItemsFromCache(_permanentDataCache);
        clearUnwantedItemsFromCache(_temporaryDataCache);
    }
    _cacheHighWaterMark = -1;
}

// Compares only the domain field of each cookie line, the text before the first tab; path and
// expiry play no part.
bool QVFetchManager::cookiesDefinedForServer() const
{
    const std::string base = SessionBaseURL();
    const size_t hostStart = base.find("://");
    if (hostStart == std::string::npos)
        return false;
    std::string host = base.substr(hostStart + 3);
    host = host.substr(0, host.find_first_of(":/"));
    for (const std::string& line : GetURLCookieLines())
    {
        std::string domain = line.substr(0, line.find('\t'));
        // The prefix marks HTTP-only cookies in the cookie-file format and is 10 characters long;
        // without removing it the domain would never match.
        if (domain.rfind("#HttpOnly_", 0) == 0)
            domain = domain.substr(10);
        if (!domain.empty() && domain[0] == '.')
            domain = domain.substr(1);
        // A parent domain must match at a dot. For host "play.site" and domain "site", the
        // character at 9 - 4 - 1 = 4 is the dot, so it matches; for "mysite" the character at 1 is
        // "y", so it does not.
        if (domain == host ||
            (host.size() > domain.size() && host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
             host[host.size() - domain.size() - 1] == '.'))
            return true;
    }
    return false;
}

bool QVFetchManager::imageDataShouldBeInPermanentCache(const QVAbstractServerData& serverData) const
{
    return serverData._placeInPermanentCache && serverData._url.find("advert_global.img") != std::string::npos;
}

std::string QVFetchManager::saveFilePath() const
{
    return ServerDataArchivePath("FetchManager");
}

void QVFetchManager::writeToFile()
{
    // The mark holds the entry count of the last successful write, and -1 never equals a size. A
    // change that keeps the count the same must therefore set the mark to -1 to be saved.
    if (int(_permanentDataCache.size()) == _cacheHighWaterMark.load())
        return;
    if (_backgroundThreadRunning.load())
        return;
    if (!_isFetching)
    {
        // Set when the timer starts, not when the thread does, so requests during the delay are
        // merged into one write and no synchronous write can overlap it.
        _backgroundThreadRunning = true;
        _writeToFileTimer = true;
        PerformAfterDelay(this, kTimedWriteDelay, [this] { doWriteToFileFromTimer(); });
        return;
    }
    ++m_SyncWrites;
    doDoWriteToFile(SnapshotServerDataArray(_permanentDataCache), int(_permanentDataCache.size()));
}

void QVFetchManager::doWriteToFileFromTimer()
{
    // Cleared before the thread starts: from here on cancelWriteToFileTimer must not reset the
    // running flag, which now stands for a real write.
    _writeToFileTimer = false;
    // The snapshot is taken here, on the main thread; only the file work moves.
    std::vector<ArchivedServerData> snapshot = SnapshotServerDataArray(_permanentDataCache);
    // Counted together with the snapshot. If the cache grows from 5 to 6 during the write, the
    // mark becomes 5 and the next request writes again.
    const int entries = int(_permanentDataCache.size());
    m_Writer.Start([this, snapshot = std::move(snapshot), entries]() mutable
                   { doDoWriteToFile(std::move(snapshot), entries); });
}

void QVFetchManager::doDoWriteToFile(std::vector<ArchivedServerData> snapshot, int entries)
{
    // A failed write leaves the mark alone, so a later request tries again. This can run on the
    // writer thread, so apart from its arguments it changes only atomic members.
    if (WriteServerDataArchive(saveFilePath(), snapshot))
        _cacheHighWaterMark = entries;
    _backgroundThreadRunning = false;
}

void QVFetchManager::cancelWriteToFileTimer()
{
    if (_writeToFileTimer)
    {
        CancelPerforms(this);
        _writeToFileTimer = false;
        // The write will not come: let later requests schedule one.
        _backgroundThreadRunning = false;
    }
}

void QVFetchManager::readFromFile()
{
    std::vector<ServerDataRef> objects;
    if (ReadServerDataArchive(saveFilePath(), objects))
    {
        // Replaces the permanent cache only after a successful read; on failure it stays as it
        // was.
        _permanentDataCache = std::move(objects);
        _cacheHighWaterMark = -1;
    }
}

int QVFetchManager::completedArchiveWrites()
{
    // Waiting first keeps the count from missing a background write that is still running. The
    // destructor's final write is not counted.
    m_Writer.Wait();
    return m_Writer.GetWriteCount() + m_SyncWrites;
}
