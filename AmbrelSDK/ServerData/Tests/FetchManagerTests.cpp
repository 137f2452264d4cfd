/*
 * Exercises the fetch manager against a scripted ServiceDouble. A test typically scripts answers
 * by path, queues entries on the shared manager and waits with RunUntil until the queue or the
 * recorded notes reach the expected state. The cases cover the limit on open requests, status
 * values, clearing by URL prefix, repeated failure, timed archive writes and the two kinds of
 * cleaning. Since the manager is a shared instance, teardown releases it so that no state passes
 * from one test to the next.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Platform/Clock.h"
#include "Platform/NetworkReachability.h"
#include "Platform/NotificationCenter.h"

namespace
{
// Owns the scripted service and records the notifications that tests ask for. A test works with
// the manager through sharedInstance, so the fixture holds no pointer to it.
class FetchManagerTest : public ServerDataTest
{
protected:
    void SetUp() override
    {
        ServerDataTest::SetUp();
        m_Double = std::make_unique<ServiceDouble>(false);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // a listening service.
        ASSERT_TRUE(m_Double->IsListening());
    }
    void TearDown() override
    {
        // Observers go first because their callbacks write into m_Notes. The manager is released
        // next, while the service it talks to still exists.
        for (const std::string& name : m_Observed)
            RemoveNotificationObserver(this, name, nullptr);
        QVFetchManager::releaseSharedInstance();
        m_Double.reset();
        ServerDataTest::TearDown();
    }
    // Records the statuses announced for a URL.
    std::vector<std::map<std::string, std::string>>& Observe(const std::string& url)
    {
        m_Observed.push_back(url);
        // A reference into a std::map stays valid when other URLs are added, so the callback and
        // the test can both keep it.
        auto& seen = m_Notes[url];
        AddNotificationObserver(this, url, nullptr,
                                [&seen](const PlatformNotification& note) { seen.push_back(note.userInfo); });
        return seen;
    }
    static ServerDataRef Page(const std::string& url)
    {
        return std::make_shared<QVUIDescription>(url, 0, 0);
    }
    std::string Url(const std::string& path) const { return m_Double->Base() + path; }
    // The "cache" value influences where the manager keeps the page: the tests below find
    // "basedata" in the permanent cache and an empty value in the temporary one.
    static DoubleAnswer PageAnswer(const std::string& cache)
    {
        DoubleAnswer answer;
        answer.body = R"({"meta":{"type":"uidesc"},"data":{"cache":")" + cache + R"("}})";
        return answer;
    }

    std::unique_ptr<ServiceDouble> m_Double;
    std::vector<std::string> m_Observed;
    std::map<std::string, std::vector<std::map<std::string, std::string>>> m_Notes;
};

// One post and eight gets are queued, but only six requests may be open together. The post must be
// among them, and after the release the total comes to 1 + 8 = 9.
TEST_F(FetchManagerTest, SixAtTheHeadPlusUrgentEntries)
{
    DoubleAnswer held;
    // A held answer keeps its request open until Release, so the number of requests stays at the
    // limit long enough to be counted.
    held.hold = true;
    for (int i = 0; i < 8; ++i)
        m_Double->Script("/get" + std::to_string(i), held);
    DoubleAnswer heldPage = PageAnswer("");
    heldPage.hold = true;
    m_Double->Script("/post", heldPage);
    QVFetchManager& manager = QVFetchManager::sharedInstance();
    auto post = Page(Url("post"));
    post->_postData = std::vector<uint8_t>{'{', '}'};
    auto& postNotes = Observe(Url("post"));
    manager.queueServerDataForPost(post);
    for (int i = 0; i < 8; ++i)
        manager.queueServerData(Page(Url("get" + std::to_string(i))), 100, 0);

    // Waiting for at least six, then pausing, lets a wrongly started seventh request show up in
    // the exact count below.
    EXPECT_TRUE(RunUntil([&] { return m_Double->Requests().size() >= 6; }));
    RunUntil([] { return false; }, 0.3); // nothing further may start
    std::vector<DoubleRequest> requests = m_Double->Requests();
    ASSERT_EQ(requests.size(), 6u);
    int posts = 0;
    for (const DoubleRequest& request : requests)
        posts += request.method == "POST";
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(manager.fetchQueue().front(), post); // sorted: priority 10 first

    m_Double->Release();
    EXPECT_TRUE(RunUntil([&] { return manager.fetchQueue().empty(); }));
    EXPECT_EQ(m_Double->Requests().size(), 9u);
    ASSERT_EQ(postNotes.size(), 1u);
    EXPECT_EQ(postNotes[0]["waspost"], "YES");
    EXPECT_EQ(postNotes[0]["status"], "1"); // the page that the answer describes is cached
}

// Status 1 means cached and 2 means cached with a fetch queued. 0 covers both a URL that is only
// queued and one that is unknown.
TEST_F(FetchManagerTest, StatusOfQueuedCachedAndBoth)
{
    QVFetchManager& manager = QVFetchManager::sharedInstance();
    m_Double->Script("/a.cuid", PageAnswer("basedata"));
    m_Double->Script("/b.cuid", PageAnswer(""));
    auto& notesA = Observe(Url("a.cuid"));
    manager.queueServerData(Page(Url("a.cuid")), 100, 0);
    manager.queueServerData(Page(Url("b.cuid")), 100, 0);
    EXPECT_TRUE(RunUntil([&] { return manager.fetchQueue().empty(); }));
    ASSERT_EQ(notesA.size(), 1u);
    EXPECT_EQ(notesA[0]["status"], "1");
    EXPECT_EQ(notesA[0]["url"], Url("a.cuid"));
    // For an ordinary fetch the key is absent altogether, rather than present with another value.
    EXPECT_EQ(notesA[0].count("waspost"), 0u);
    EXPECT_EQ(manager.permanentCache().size(), 1u); // "basedata"
    EXPECT_EQ(manager.temporaryCache().size(), 1u);
    EXPECT_TRUE(manager.serverDataForURL(Url("a.cuid"))->_freshThisSession);

    DoubleAnswer held;
    // Holding the second answer for a.cuid keeps its refresh in the queue while the earlier copy
    // is still cached, which is what produces status 2.
    held.hold = true;
    m_Double->Script("/c.cuid", held);
    m_Double->Script("/a.cuid", held);
    EXPECT_EQ(manager.queueServerData(Page(Url("c.cuid")), 100, 0), 0); // queued only
    EXPECT_EQ(manager.statusForURL(Url("b.cuid")), 1);                  // cached only
    EXPECT_EQ(manager.queueServerData(Page(Url("a.cuid")), 100, 0), 2); // both
    EXPECT_EQ(manager.statusForURL(Url("none.cuid")), 0);
    // Queueing a queued URL again keeps one entry, with the new priority.
    manager.queueServerData(Page(Url("c.cuid")), 5, 2);
    EXPECT_EQ(manager.fetchQueue().size(), 2u);
    // The stored priority is the sum of the last two arguments: 5 + 2 = 7, where the first call
    // gave 100 + 0.
    EXPECT_EQ(manager.serverDataForURL(Url("c.cuid"))->_fetchPriority, 7);
    m_Double->Release();
}

// Checks that a refresh or a 410 for a URL also reaches entries whose URLs begin with it, and that
// the unrelated q.cuid is left alone.
TEST_F(FetchManagerTest, GoneAndRefreshClearEverythingUnderTheURL)
{
    QVFetchManager& manager = QVFetchManager::sharedInstance();
    m_Double->Script("/p.cuid", PageAnswer("basedata"));
    manager.queueServerData(Page(Url("p.cuid?x=1")), 100, 0);
    manager.queueServerData(Page(Url("q.cuid")), 100, 0);
    EXPECT_TRUE(RunUntil([&] { return manager.fetchQueue().empty(); }));
    EXPECT_EQ(manager.statusForURL(Url("p.cuid?x=1")), 1);

    // A refresh of the shorter URL replaces the cached entries that extend it.
    manager.queueServerData(Page(Url("p.cuid")), 100, 0);
    EXPECT_TRUE(RunUntil([&] { return manager.fetchQueue().empty(); }));
    EXPECT_EQ(manager.statusForURL(Url("p.cuid?x=1")), 0);
    EXPECT_EQ(manager.statusForURL(Url("p.cuid")), 1);

    // A 410 drops the URL and everything under it from the caches and the queue.
    DoubleAnswer gone;
    gone.status = 410;
    m_Double->Script("/p.cuid", gone);
    DoubleAnswer held;
    held.hold = true;
    m_Double->Script("/p.cuid/sub", held);
    manager.queueServerData(Page(Url("p.cuid/sub")), 100, 0);
    manager.queueServerData(Page(Url("p.cuid")), 50, 0);
    // The answer for p.cuid/sub is held, so that entry cannot finish by itself. The queue empties
    // only because the 410 for its parent removes it.
    EXPECT_TRUE(RunUntil([&] { return manager.fetchQueue().empty(); }));
    EXPECT_EQ(manager.serverDataForURL(Url("p.cuid")), nullptr);
    EXPECT_EQ(manager.statusForURL(Url("q.cuid")), 1);
    m_Double->Release();
}

// A page that fails twice is announced once with status 0 and stays queued until reachability
// changes, whereas a failed post is removed.
TEST_F(FetchManagerTest, AnEntryFailingTwiceIsAnnouncedOnce)
{
    int closedPort;
    {
        // Starting a service and destroying it at once yields a port that nobody listens on, so
        // connections to it fail.
        ServiceDouble gone(false);
        // atoi stops at the slash that ends the base URL, so ":8123/" gives 8123.
        closedPort = std::atoi(gone.Base().substr(gone.Base().rfind(':') + 1).c_str());
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort) + "/lost.cuid";
    auto& notes = Observe(url);
    QVFetchManager& manager = QVFetchManager::sharedInstance();
    manager.queueServerData(Page(url), 100, 0);
    EXPECT_TRUE(RunUntil([&] { return !notes.empty(); }));
    // Leaves time for a wrong second announcement to arrive before the count is checked.
    RunUntil([] { return false; }, 0.2);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]["status"], "0");
    ASSERT_EQ(manager.fetchQueue().size(), 1u);
    EXPECT_EQ(manager.fetchQueue()[0]->_networkOpAttemptCount, 2);
    // A reachability change gives it two more attempts.
    PlatformNotification change;
    change.name = kReachabilityChangedNotification;
    PostNotification(change);
    EXPECT_TRUE(RunUntil([&] { return notes.size() == 2; }));

    // A post failing twice is announced once and leaves the queue: nothing sends its body again.
    const std::string postUrl = "http://127.0.0.1:" + std::to_string(closedPort) + "/lost_post";
    auto& postNotes = Observe(postUrl);
    ServerDataRef post = Page(postUrl);
    post->_postData = std::vector<uint8_t>{'{', '}'};
    manager.queueServerDataForPost(post);
    EXPECT_TRUE(RunUntil([&] { return !postNotes.empty(); }));
    EXPECT_EQ(post->_networkOpAttemptCount, 2);
    // Counts this one entry instead of testing for an empty queue, because the lost page is still
    // queued.
    EXPECT_EQ(std::count(manager.fetchQueue().begin(), manager.fetchQueue().end(), post), 0);
    // The same event that revived the page must not bring the post back, so its note count stays
    // at one.
    PostNotification(change);
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(postNotes.size(), 1u);
}

// Drives archive writes with a fake clock, then builds a new manager to see what was saved.
TEST_F(FetchManagerTest, TimedArchiveWritesAndReadingBack)
{
    FakeTimeSource clock;
    ScopedTimeSource useClock(clock);
    m_Double->Script("/one.cuid", PageAnswer("basedata"));
    m_Double->Script("/two.cuid", PageAnswer("basedata"));
    {
        QVFetchManager& manager = QVFetchManager::sharedInstance(); // fetching off
        manager.queueServerData(Page(Url("one.cuid")), 100, 0);
        EXPECT_TRUE(RunUntil([&] { return manager.fetchQueue().empty(); }));
        clock.AdvanceSeconds(1.0);
        manager.queueServerData(Page(Url("two.cuid")), 100, 0);
        EXPECT_TRUE(RunUntil([&] { return manager.fetchQueue().empty(); }));
        EXPECT_EQ(manager.permanentCache().size(), 2u);
        EXPECT_EQ(manager.completedArchiveWrites(), 0);
        // The clock now stands at 1.0 + 2.1 = 3.1 seconds, and the changes made at 0 and 1.0 go
        // out in a single write.
        clock.AdvanceSeconds(2.1);
        RunUntil([] { return false; }, 0.05);
        EXPECT_EQ(manager.completedArchiveWrites(), 1);
        clock.AdvanceSeconds(5);
        RunUntil([] { return false; }, 0.05);
        EXPECT_EQ(manager.completedArchiveWrites(), 1); // nothing changed since
        // Drops the caches held in memory, so the next instance can know the two pages only from
        // the archive.
        QVFetchManager::releaseSharedInstance();
    }
    QVFetchManager& restarted = QVFetchManager::sharedInstance();
    ASSERT_EQ(restarted.permanentCache().size(), 2u);
    EXPECT_EQ(restarted.permanentCache()[0]->_url, Url("one.cuid"));
    // A page counts as fresh only after a fetch in the running session, so one read back from disk
    // does not.
    EXPECT_FALSE(restarted.permanentCache()[0]->_freshThisSession);
    // The next sharedInstance call must build a new manager, or the damaged file written below
    // would not be read.
    QVFetchManager::releaseSharedInstance();

    // A damaged archive gives an empty cache.
    std::ofstream(Documents() + "/FetchManager", std::ios::trunc) << "{\"objects\":";
    EXPECT_TRUE(QVFetchManager::sharedInstance().permanentCache().empty());
}

// A partial clean removes other.cuid and the leaderboard but keeps the splash and base pages; a
// complete clean then removes the base page too.
TEST_F(FetchManagerTest, PartialCleanKeepsSplashAdvertsAndBaseData)
{
    QVFetchManager& manager = QVFetchManager::sharedInstance();
    m_Double->Script("/splash.cuid", PageAnswer(""));
    m_Double->Script("/base.cuid", PageAnswer("basedata"));
    m_Double->Script("/other.cuid", PageAnswer("mutable"));
    // The lambda is called on the spot, to build an answer whose type matches the
    // QVLeaderboardData queued below.
    m_Double->Script("/lb", [] {
        DoubleAnswer answer;
        answer.body = R"({"meta":{"type":"leaderboard"},"data":{}})";
        return answer;
    }());
    for (const char* path : {"splash.cuid", "base.cuid", "other.cuid"})
        manager.queueServerData(Page(Url(path)), 100, 0);
    manager.queueServerData(std::make_shared<QVLeaderboardData>(Url("lb")), 100, 0);
    EXPECT_TRUE(RunUntil([&] { return manager.fetchQueue().empty(); }));
    // Adds up both caches, since what matters here is that all four entries were stored, not
    // where.
    EXPECT_EQ(manager.permanentCache().size() + manager.temporaryCache().size(), 4u);
    manager.clearDataWithCompleteClean(false);
    // The splash page survives although its answer names no cache, so its "cache" value is not
    // what protects it.
    EXPECT_EQ(manager.statusForURL(Url("splash.cuid")), 1);
    EXPECT_EQ(manager.statusForURL(Url("base.cuid")), 1);
    EXPECT_EQ(manager.statusForURL(Url("other.cuid")), 0);
    EXPECT_EQ(manager.statusForURL(Url("lb")), 0);
    manager.clearDataWithCompleteClean(true);
    EXPECT_EQ(manager.statusForURL(Url("base.cuid")), 0);
}
} // namespace
