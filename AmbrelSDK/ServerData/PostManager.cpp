/*
 * Queues posts for the service, starts a few at a time and saves the queue with delayed writes. A
 * new post, a finished exchange, changed reachability or a loaded profile page leads to
 * processOutstandingData, which picks what may go out now. A started post reports back through
 * serverDataFinishedNetworkOpWithStatus, which removes or holds it and runs the next pass.
 * writeToFile sets a timer that saves the outbox as one snapshot, and the constructor reads that
 * archive back.
 */
#include "AmbrelSDK/ServerData/PostManager.h"

#include <cstdlib>

#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "Platform/NetworkReachability.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

namespace
{
const int kPostBudget = 2;
const double kPostTimedWriteDelay = 3.0;
} // namespace

QVAsyncPostManager::QVAsyncPostManager()
{
    // Reading comes first because it also loads _haveSeenGlobalNews, which decides whether the
    // profile page still needs watching.
    readFromFile();
    if (!_haveSeenGlobalNews)
        observeProfilePage(true);
    AddNotificationObserver(this, kReachabilityChangedNotification, nullptr,
                            [this](const PlatformNotification&) { reachabilityChanged(); });
}

// Timers and observers go first, since their callbacks use this object, and clearing the delegates
// keeps running exchanges from reporting to it. Waiting for the writer keeps an older snapshot
// from landing over the final one, which is written directly because the delayed write has been
// cancelled.
QVAsyncPostManager::~QVAsyncPostManager()
{
    CancelPerforms(this);
    observeProfilePage(false);
    RemoveNotificationObserver(this, kReachabilityChangedNotification, nullptr);
    for (const ServerDataRef& post : _serverDataArray)
        post->clearDelegate();
    m_Writer.Wait();
    WriteServerDataArchive(saveFilePath(), SnapshotServerDataArray(_serverDataArray));
    if (GetServerDataSessionHooks().prepareHaveSeenGlobalNewsWrite)
        if (std::function<void()> writeStore = GetServerDataSessionHooks().prepareHaveSeenGlobalNewsWrite(_haveSeenGlobalNews))
            writeStore();
}

void QVAsyncPostManager::observeProfilePage(bool observe)
{
    if (observe)
    {
        // The URL is kept as registered, so that removal uses the same name even if SessionBaseURL
        // has changed since.
        m_ObservedProfileURL = SessionBaseURL() + "profile.cuid";
        AddNotificationObserver(this, m_ObservedProfileURL, nullptr,
                                [this](const PlatformNotification& notification)
                                {
                                    auto status = notification.userInfo.find("status");
                                    if (status != notification.userInfo.end())
                                        fetchUpdateNotification(std::atoi(status->second.c_str()));
                                });
    }
    else if (!m_ObservedProfileURL.empty())
    {
        RemoveNotificationObserver(this, m_ObservedProfileURL, nullptr);
        m_ObservedProfileURL.clear();
    }
}

void QVAsyncPostManager::scheduleDataForPost(const ServerDataRef& serverData)
{
    _serverDataArray.push_back(serverData);
    if (_isPosting)
        processOutstandingData();
    // Needed even after processOutstandingData, which can return before its own writeToFile. If a
    // write is already pending, this call does nothing.
    writeToFile();
}

void QVAsyncPostManager::startPosting()
{
    _isPosting = true;
    processOutstandingData();
}

void QVAsyncPostManager::clearData()
{
    stopPosting();
    _serverDataArray = std::vector<ServerDataRef>();
}

void QVAsyncPostManager::clearPostsWithPartialUrlString(const std::string& text)
{
    std::vector<ServerDataRef> kept;
    // A post in flight is kept so that its exchange can finish and report.
    for (ServerDataRef& post : _serverDataArray)
        if (post->_networkOpInProgress || post->_url.find(text) == std::string::npos)
            kept.push_back(std::move(post));
    _serverDataArray.swap(kept);
}

void QVAsyncPostManager::clearPostsMatching(const std::function<bool(const std::string& url)>& matches)
{
    std::vector<ServerDataRef> kept;
    for (ServerDataRef& post : _serverDataArray)
        if (post->_networkOpInProgress || !matches(post->_url))
            kept.push_back(std::move(post));
    _serverDataArray.swap(kept);
}

// Unlike the two filters above, this also takes posts in flight; clearDelegate ends their exchange
// without a report.
void QVAsyncPostManager::removeServerDataFromManagerWithUrl(const std::string& url)
{
    std::vector<ServerDataRef> kept;
    for (ServerDataRef& post : _serverDataArray)
    {
        if (post->_url == url)
            post->clearDelegate();
        else
            kept.push_back(std::move(post));
    }
    _serverDataArray.swap(kept);
}

void QVAsyncPostManager::retryAllPosts()
{
    for (const ServerDataRef& post : _serverDataArray)
        post->_networkOpAttemptCount = 0;
    writeToFile();
    processOutstandingData();
}

void QVAsyncPostManager::processOutstandingData()
{
    if (SessionWorkaroundSetting(2) == "YES")
        return;
    // Comes before the empty check so that an outbox just emptied is saved as well.
    writeToFile();
    if (_serverDataArray.empty())
        return;
    if (SessionReachability() == kReachabilityNone)
        return;
    int budget = kPostBudget;
    // A copy: a start that fails reports at once, and the report changes the outbox.
    const std::vector<ServerDataRef> outbox = _serverDataArray;
    for (const ServerDataRef& post : outbox)
    {
        if (budget <= 0)
            break;
        if (post->_networkOpAttemptCount > 1)
            continue;
        const int type = ServerDataClassType(*post);
        if (type == kServerDataNullPost && !SessionUserLoggedIn())
            continue;
        if (type == kServerDataAnalytic && !SessionUserTOSAccepted())
            continue;
        if (!post->_networkOpInProgress)
            post->initiatePostWithDelegate(this);
        // A post already in flight takes a slot too, while skipped posts take none. With A in
        // flight, B at 2 attempts, then C and D, A uses one slot, C is started with the other and
        // D waits.
        --budget;
    }
}

void QVAsyncPostManager::serverDataFinishedNetworkOpWithStatus(QVAbstractServerData& reported, int status)
{
    // This reference keeps the object alive while the array lets go of its own.
    ServerDataRef post = reported.shared_from_this();
    switch (status)
    {
    case kNetworkOpSuccess: RemoveServerDataFromArray(_serverDataArray, *post); break;
    // A count of 2 is past the limit in processOutstandingData, so the post stays queued but rests
    // until retryAllPosts resets it.
    case kNetworkOpNotFound:
    case kNetworkOpRedirectedNullPost: post->_networkOpAttemptCount = 2; break;
    // Drops every queued post with this URL, not just the one reported.
    case kNetworkOpGone:
    {
        std::vector<ServerDataRef> kept;
        for (ServerDataRef& queued : _serverDataArray)
            if (queued->_url != post->_url)
                kept.push_back(std::move(queued));
        _serverDataArray.swap(kept);
        break;
    }
    default: break;
    }
    processOutstandingData();
}

void QVAsyncPostManager::fetchUpdateNotification(int status)
{
    if (status != 1)
        return;
    _haveSeenGlobalNews = true;
    writeToFile();
    observeProfilePage(false);
    processOutstandingData();
}

// The first change arms the timer and later ones ride along, because the snapshot is taken when it
// fires. Changes at 0, 1 and 2.5 seconds give one write at 3 seconds that holds all three.
bool QVAsyncPostManager::writeToFile()
{
    if (_writeToFileTimer)
        return true;
    _writeToFileTimer = true;
    PerformAfterDelay(this, kPostTimedWriteDelay, [this] { doWriteToFileFromTimer(); });
    return true;
}

void QVAsyncPostManager::doWriteToFileFromTimer()
{
    // Cleared before the snapshot, so that a change made afterwards arms a new write.
    _writeToFileTimer = false;
    // Snapshot on the main thread; the writer only touches files and the flag it was given.
    std::vector<ArchivedServerData> snapshot = SnapshotServerDataArray(_serverDataArray);
    const std::string path = saveFilePath();
    std::function<void()> writeStore;
    if (GetServerDataSessionHooks().prepareHaveSeenGlobalNewsWrite)
        writeStore = GetServerDataSessionHooks().prepareHaveSeenGlobalNewsWrite(_haveSeenGlobalNews);
    m_Writer.Start(
        [snapshot = std::move(snapshot), path, writeStore]
        {
            WriteServerDataArchive(path, snapshot);
            if (writeStore)
                writeStore();
        });
}

void QVAsyncPostManager::readFromFile()
{
    std::vector<ServerDataRef> objects;
    ReadServerDataArchive(saveFilePath(), objects);
    bool seen = false;
    // The flag changes only when the hook reports a stored value; otherwise it keeps its present
    // one.
    if (GetServerDataSessionHooks().readHaveSeenGlobalNews && GetServerDataSessionHooks().readHaveSeenGlobalNews(seen))
        _haveSeenGlobalNews = seen;
    std::vector<ServerDataRef> kept;
    for (ServerDataRef& post : objects)
        if (!post->doNotCache())
            kept.push_back(std::move(post));
    _serverDataArray.swap(kept);
}

std::string QVAsyncPostManager::saveFilePath() const
{
    return ServerDataArchivePath("PostManager");
}

int QVAsyncPostManager::completedArchiveWrites()
{
    m_Writer.Wait();
    return m_Writer.GetWriteCount();
}
