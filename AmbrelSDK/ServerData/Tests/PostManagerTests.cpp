/*
 * Exercises the outgoing post queue against a scripted ServiceDouble: saving across restarts, the
 * limit of two open requests, the conditions for sending, and the global news flag. The fixture
 * installs session hooks that read its own members, so a test changes the connection or log-in
 * state by assigning a member. Managers are plain locals: destroying one and building another
 * plays the part of a restart, with the archive file and the fixture's stored flag carrying over.
 */
#include <fstream>

#include "AmbrelSDK/ServerData/PostManager.h"
#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Platform/Clock.h"
#include "Platform/NotificationCenter.h"

namespace
{
class PostManagerTest : public ServerDataTest
{
protected:
    void SetUp() override
    {
        ServerDataTest::SetUp();
        m_Double = std::make_unique<ServiceDouble>(false);
        ASSERT_TRUE(m_Double->IsListening());
        // Installing hooks replaces the whole set, so this starts from a copy of the current one
        // and changes only what these tests control.
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        // The lambda reads the member at each call, so a later assignment takes effect without
        // installing the hooks again.
        hooks.getReachability = [this] { return m_Reachability; };
        hooks.isUserLoggedIn = [this] { return m_LoggedIn; };
        hooks.valueForWorkaroundSetting = [this](int setting) { return setting == 2 ? m_HoldBack : ""; };
        // The return value says whether the store has the flag at all; the flag itself comes back
        // through the reference.
        hooks.readHaveSeenGlobalNews = [this](bool& seen)
        {
            seen = m_StoreSeen;
            return m_StoreHasFlag;
        };
        // The value is stored at once, while the returned function stands for the slower write and
        // only counts its runs.
        hooks.prepareHaveSeenGlobalNewsWrite = [this](bool seen)
        {
            m_StoreSeen = seen;
            m_StoreHasFlag = true;
            return std::function<void()>([this] { ++m_StoreWrites; });
        };
        SetServerDataSessionHooks(hooks);
    }
    void TearDown() override
    {
        m_Double.reset();
        ServerDataTest::TearDown();
    }
    ServerDataRef NullPost(const std::string& path) { return std::make_shared<QVNullPost>(m_Double->Base() + path); }
    // Reads the file on disk, so it shows what a restarted manager would find and not what the
    // outbox holds now.
    int ArchivedCount()
    {
        std::vector<ServerDataRef> objects;
        ReadServerDataArchive(Documents() + "/PostManager", objects);
        return int(objects.size());
    }

    std::unique_ptr<ServiceDouble> m_Double;
    int m_Reachability = kReachabilityNone;
    bool m_LoggedIn = true;
    std::string m_HoldBack = "NO";
    bool m_StoreSeen = false;
    bool m_StoreHasFlag = false;
    // Atomic because the hook's contract lets the write run on a background thread.
    std::atomic<int> m_StoreWrites{0};
};

// Six posts are queued while offline and archived in one write. After the restart five are left,
// and they go out with no more than two open together.
TEST_F(PostManagerTest, OfflinePostsSurviveARestartAndGoTwoAtATime)
{
    FakeTimeSource clock;
    ScopedTimeSource useClock(clock);
    DoubleAnswer slow;
    // The delay keeps requests open long enough to overlap, so MaxOpen can show the limit.
    slow.delayMs = 80;
    for (int i = 0; i < 5; ++i)
        m_Double->Script("/achievement_obtained" + std::to_string(i), slow);
    {
        QVAsyncPostManager manager;
        manager.startPosting();
        for (int i = 0; i < 5; ++i)
            manager.scheduleDataForPost(NullPost("achievement_obtained" + std::to_string(i)));
        const std::vector<uint8_t> token = {1, 2};
        auto device = std::make_shared<QVDeviceToken>(&token);
        device->_url = m_Double->Base() + "apns_device_token.apns";
        manager.scheduleDataForPost(device);
        EXPECT_EQ(manager.outbox().size(), 6u);
        clock.AdvanceSeconds(3.1); // the five schedules make one timed write
        RunUntil([] { return false; }, 0.05);
        EXPECT_EQ(manager.completedArchiveWrites(), 1);
        EXPECT_EQ(m_StoreWrites.load(), 1);
        // All six are in the file, yet the next manager starts with five: the device token is
        // dropped when reading back, not when writing.
        EXPECT_EQ(ArchivedCount(), 6);
    }
    // Posting was started, but with no reachability nothing may have been sent.
    EXPECT_TRUE(m_Double->Requests().empty());

    m_Reachability = kReachabilityWifi;
    QVAsyncPostManager restarted;
    ASSERT_EQ(restarted.outbox().size(), 5u); // the device token is gone
    restarted.startPosting();
    EXPECT_TRUE(RunUntil([&] { return restarted.outbox().empty(); }));
    EXPECT_EQ(m_Double->Requests().size(), 5u);
    EXPECT_EQ(m_Double->MaxOpen(), 2);
    for (const DoubleRequest& request : m_Double->Requests())
    {
        EXPECT_EQ(request.method, "POST");
        EXPECT_NE(request.body.find("\"nullpost\""), std::string::npos);
    }
    clock.AdvanceSeconds(3.1);
    RunUntil([] { return false; }, 0.05);
    restarted.completedArchiveWrites();
    // The emptied outbox must be archived too, or the posts already sent would return at the next
    // start.
    EXPECT_EQ(ArchivedCount(), 0);
}

// Follows posts that wait, are held back, are redirected, fail or are answered with 410, and
// checks which of them remain in the outbox.
TEST_F(PostManagerTest, GatingAndOutcomes)
{
    m_Reachability = kReachabilityWifi;
    DoubleAnswer redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", m_Double->Base() + "elsewhere"}};
    m_Double->Script("/moved", redirect);
    DoubleAnswer failing;
    failing.status = 500;
    m_Double->Script("/failing", failing);
    DoubleAnswer gone;
    gone.status = 410;
    m_Double->Script("/gone", gone);

    QVAsyncPostManager manager;
    manager.startPosting();
    // Nobody signed in: bodiless posts wait without using attempts; analytics go when terms are accepted.
    m_LoggedIn = false;
    auto waiting = NullPost("waiting");
    manager.scheduleDataForPost(waiting);
    auto record = std::make_shared<QVAnalyticData>();
    record->_url = m_Double->Base() + "analytics";
    manager.scheduleDataForPost(record);
    // The analytics record leaves while the bodiless post stays, which makes one entry.
    EXPECT_TRUE(RunUntil([&] { return manager.outbox().size() == 1; }));
    EXPECT_EQ(waiting->_networkOpAttemptCount, 0);
    m_LoggedIn = true;

    // Held back: scheduling appends, nothing goes out.
    m_HoldBack = "YES";
    auto moved = NullPost("moved");
    manager.scheduleDataForPost(moved);
    RunUntil([] { return false; }, 0.1);
    // The single request is the earlier analytics record, so the post scheduled under the hold was
    // not sent.
    EXPECT_EQ(m_Double->Requests().size(), 1u);
    m_HoldBack = "NO";

    auto failingPost = NullPost("failing");
    auto gonePost = NullPost("gone");
    // Shares its URL with gonePost, so one 410 answer should clear both.
    auto goneTwin = NullPost("gone");
    manager.scheduleDataForPost(failingPost);
    manager.scheduleDataForPost(gonePost);
    manager.scheduleDataForPost(goneTwin);
    // Each count is paired with the in-progress flag, so the wait ends only when the last attempt
    // is over. The waiting post needs just one attempt, now that somebody is signed in.
    EXPECT_TRUE(RunUntil([&] { return !waiting->_networkOpInProgress && waiting->_networkOpAttemptCount == 1 &&
                                      failingPost->_networkOpAttemptCount == 2 && !failingPost->_networkOpInProgress &&
                                      moved->_networkOpAttemptCount == 2 && !moved->_networkOpInProgress; }));
    RunUntil([] { return false; }, 0.2);
    // Redirected bodiless post and twice-failed post wait; the 410 took its twin along.
    ASSERT_EQ(manager.outbox().size(), 2u);
    // The remaining posts keep the order in which they were scheduled.
    EXPECT_EQ(manager.outbox()[0], moved);
    EXPECT_EQ(manager.outbox()[1], failingPost);
    manager.retryAllPosts();
    EXPECT_TRUE(RunUntil([&] { return failingPost->_networkOpAttemptCount == 2 && !failingPost->_networkOpInProgress &&
                                      moved->_networkOpAttemptCount == 2 && !moved->_networkOpInProgress; }));
    EXPECT_EQ(manager.outbox().size(), 2u);
}

TEST_F(PostManagerTest, ProfilePageSeenOnceAndDamagedArchives)
{
    {
        // An ofstream does not create directories, and the damaged file must exist before the
        // manager is constructed.
        std::filesystem::create_directories(Documents());
        std::ofstream(Documents() + "/PostManager") << "{\"objects\":[";
        QVAsyncPostManager manager;
        EXPECT_TRUE(manager.outbox().empty());
        EXPECT_FALSE(manager.haveSeenGlobalNews());
        PlatformNotification profile;
        profile.name = "profile.cuid"; // the base URL is empty here
        // A status of "0" announces a failed fetch, so the page was not seen; only the "1" below
        // sets the flag.
        profile.userInfo["status"] = "0";
        PostNotification(profile);
        EXPECT_FALSE(manager.haveSeenGlobalNews());
        profile.userInfo["status"] = "1";
        PostNotification(profile);
        EXPECT_TRUE(manager.haveSeenGlobalNews());
    }
    // The flag reached the store through the write hook, and the next manager takes it from there.
    EXPECT_TRUE(m_StoreSeen);
    QVAsyncPostManager again;
    EXPECT_TRUE(again.haveSeenGlobalNews());
}
} // namespace
