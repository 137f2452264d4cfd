#pragma once
// The session's outbox: server data that must reach the service even when the
// device is offline or the game closes first. Posts go out two at a time while
// the network is reachable and the user's state allows (bodiless posts need a
// signed-in user, analytics records accepted terms); an accepted post is
// forgotten, the rest are kept in the archive "PostManager" across launches.
// Main thread only; archive writes run from snapshots on a background thread.
#include <functional>
#include <string>
#include <vector>

#include "AmbrelSDK/ServerData/ServerData.h"
#include "AmbrelSDK/ServerData/ServerDataArchive.h"

class QVAsyncPostManager : public QVServerDataHTTPDelegate
{
public:
    QVAsyncPostManager();
    ~QVAsyncPostManager() override;

    void scheduleDataForPost(const ServerDataRef& serverData);
    void startPosting();
    void stopPosting() { _isPosting = false; }
    void clearData();
    void clearPostsWithPartialUrlString(const std::string& text);
    // Drops the queued posts, not in flight, whose URL the test accepts.
    void clearPostsMatching(const std::function<bool(const std::string& url)>& matches);
    void removeServerDataFromManagerWithUrl(const std::string& url);
    void retryAllPosts();
    void processOutstandingData();
    void reachabilityChanged() { processOutstandingData(); }
    void fetchUpdateNotification(int status);

    void serverDataFinishedNetworkOpWithStatus(QVAbstractServerData& serverData, int status) override;

    bool writeToFile();
    void readFromFile();
    std::string saveFilePath() const;

    const std::vector<ServerDataRef>& outbox() const { return _serverDataArray; }
    bool haveSeenGlobalNews() const { return _haveSeenGlobalNews; }
    // Archive writes finished so far (for tests); waits for a running one first.
    int completedArchiveWrites();

private:
    void doWriteToFileFromTimer();
    void observeProfilePage(bool observe);

    std::vector<ServerDataRef> _serverDataArray;
    bool _isPosting = false;
    bool _haveSeenGlobalNews = false;
    bool _writeToFileTimer = false;
    std::string m_ObservedProfileURL;
    ServerDataArchiveWriter m_Writer;
};
