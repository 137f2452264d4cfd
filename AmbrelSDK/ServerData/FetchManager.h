#pragma once
// The process-wide loader of server data: a priority queue worked through a
// few at a time (six at the head, plus every entry of priority 10 or lower), a
// permanent cache kept in the archive "FetchManager", a cache for this run,
// and one notification per outcome named after the fetched URL (object:
// QVFetchManagerNotificationObject(); user info "url", "status" and, after a successful post, "waspost").
// Main thread only; archive writes run from snapshots on a background thread.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AmbrelSDK/ServerData/ServerData.h"
#include "AmbrelSDK/ServerData/ServerDataArchive.h"

enum FetchStatus
{
    kFetchStatusNone = 0,
    kFetchStatusAvailable = 1,
    kFetchStatusRefreshPending = 2,
    kFetchStatusRejectedOnOldSystem = 3,
};

class QVFetchManager : public QVServerDataHTTPDelegate
{
public:
    static QVFetchManager& sharedInstance();
    static QVFetchManager& sharedInstanceWithClearDataOnStart();
    static void releaseSharedInstance();
    // The shared instance, or null when none was made.
    static QVFetchManager* existingInstance();

    explicit QVFetchManager(bool readFile);
    ~QVFetchManager() override;

    void startFetching();
    void stopFetching();
    bool isFetching() const { return _isFetching; }

    int queueServerData(const ServerDataRef& serverData, int priority, int subPriority);
    int queueServerDataForPost(const ServerDataRef& serverData);
    int statusForURL(const std::string& url) const;
    ServerDataRef serverDataForURL(const std::string& url) const;

    void prefetchURL(const std::string& url);
    void attemptToPrefetchTabs();

    void clearUrl(const std::string& url, std::vector<ServerDataRef>& cache);
    void clearUrlFromCache(const std::string& url);
    void clearDataWithCompleteClean(bool complete);
    void clearDataOnFirstConnection() { _shouldClearOnInitialConnection = true; }
    bool cookiesDefinedForServer() const;
    bool imageDataShouldBeInPermanentCache(const QVAbstractServerData& serverData) const;

    void serverDataFinishedNetworkOpWithStatus(QVAbstractServerData& serverData, int status) override;
    void reachabilityChanged();

    void processOutstandingFetches();
    void writeToFile();
    void readFromFile();
    std::string saveFilePath() const;

    const std::vector<ServerDataRef>& permanentCache() const { return _permanentDataCache; }
    const std::vector<ServerDataRef>& temporaryCache() const { return _temporaryDataCache; }
    const std::vector<ServerDataRef>& fetchQueue() const { return _fetchQueue; }
    // Archive writes finished so far (for tests); waits for a running one first.
    int completedArchiveWrites();

private:
    void sortFetchQueue();
    void removeFetchQueueDelegates();
    void clearUnwantedItemsFromCache(std::vector<ServerDataRef>& cache);
    void placeInCache(const ServerDataRef& serverData, bool imagesToTemporary);
    void doWriteToFileFromTimer();
    void doDoWriteToFile(std::vector<ArchivedServerData> snapshot, int entries);
    void cancelWriteToFileTimer();
    void postFetchNotification(const std::string& url, int status, bool wasPost);

    std::vector<ServerDataRef> _permanentDataCache;
    std::vector<ServerDataRef> _temporaryDataCache;
    std::vector<ServerDataRef> _fetchQueue;
    bool _isFetching = false;
    bool _haveClearedOnInitialConnection = false;
    bool _shouldClearOnInitialConnection = false;
    std::atomic<bool> _backgroundThreadRunning{false};
    bool _writeToFileTimer = false;
    std::atomic<int> _cacheHighWaterMark{-1};
    int m_SyncWrites = 0;
    ServerDataArchiveWriter m_Writer;
};

// The fetch notification's user-info keys.
extern const char* const kFetchNotificationURLKey;    // "url"
extern const char* const kFetchNotificationStatusKey; // "status"
extern const char* const kFetchNotificationWasPostKey; // "waspost"
