/*
 * Checks that CallWhenDone keeps a reference to a download, waits until it is done and then runs
 * the continuation followed by the cleanup, or the cleanup alone when the object has gone. The
 * fixture sets up a fake clock, a time manager and a delayed call manager, and Frame steps them by
 * hand. The callbacks append to gEvents, so a test sees both what ran and in which order.
 */
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "PlatformDependent/iPhonePlayer/WWW.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"

void RegisterClass_TimeManager();
void RegisterClass_DelayedCallManager();
void RegisterClass_BuildSettings();

namespace
{
// A download whose completion the test decides.
class FakeDownload : public WWW
{
public:
    FakeDownload() : WWW(false, 0) {}
    // Retain and Release only count and free nothing, so the download can live on the test's stack
    // and be inspected afterwards.
    void Retain() override { ++references; }
    void Release() override { --references; }
    const UInt8* GetData() override { return nullptr; }
    const UInt8* GetPartialData() override { return nullptr; }
    size_t GetSize() override { return 0; }
    size_t GetPartialSize() override { return 0; }
    double GetETA() override { return 0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    // Answers from the same flag as IsDownloadingDone, so the result does not depend on which of
    // the two the waiting code asks.
    bool IsDone() override { return done; }
    float GetProgress() override { return 0; }
    float GetUploadProgress() override { return 0; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() override { return ""; }
    bool IsDownloadingDone() override { return done; }
    void WaitForWebStream() override {}
    int GetType() override { return kPlainDownload; }
    UInt32 GetEstimatedSize() override { return 0; }

    int references = 0;
    bool done = false;
};

std::vector<std::string> gEvents;

void Continue(Object*, void* userData)
{
    // The user data is the test's own name string, so the event also shows that the right pointer
    // came through.
    gEvents.push_back(std::string("continue ") + static_cast<const char*>(userData));
}

void Cleanup(void* userData)
{
    gEvents.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

class CallWhenDoneTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassesForTests(
            {&RegisterClass_TimeManager, &RegisterClass_DelayedCallManager, &RegisterClass_BuildSettings});
        // The fake clock goes in before the time manager is created, so the manager does not start
        // from real time.
        m_ClockScope = std::make_unique<ScopedTimeSource>(m_Clock);
        m_Time = CreateForTests<TimeManager>();
        SetGameManager(kTimeManager, m_Time);
        m_Calls = CreateForTests<DelayedCallManager>();
        SetGameManager(kDelayedCallManager, m_Calls);
        gEvents.clear();
    }
    void TearDown() override
    {
        // The objects go first, while the fake clock is still installed.
        DestroyAllLiveObjectsForTests();
        m_ClockScope.reset();
    }
    // One frame up to the point after the Update pass.
    void Frame()
    {
        // The order counts: the clock moves, the time manager takes over the new time, and only
        // then are due calls run.
        m_Clock.AdvanceSeconds(0.02);
        m_Time->Update();
        m_Calls->RunDueCalls(DelayedCallManager::kRunDynamicFrameRate);
    }

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_ClockScope;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
};
} // namespace

TEST_F(CallWhenDoneTest, ContinuesOnceAfterTheDownloadIsDone)
{
    FakeDownload download;
    Object* behaviour = CreateForTests<BuildSettings>();
    char name[] = "a";
    ASSERT_TRUE(CallWhenDone(download, Continue, behaviour, name, Cleanup));
    EXPECT_EQ(download.references, 1);
    // Set before any calls run, so only the rule about the current frame can hold the continuation
    // back.
    download.done = true;
    m_Calls->RunDueCalls(DelayedCallManager::kRunDynamicFrameRate); // not in the frame it was asked in
    EXPECT_TRUE(gEvents.empty());
    Frame();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"continue a", "cleanup a"}));
    // A further frame shows that the call does not repeat: the count stays at two events.
    Frame();
    EXPECT_EQ(gEvents.size(), 2u);
    EXPECT_EQ(download.references, 0);
}

TEST_F(CallWhenDoneTest, WaitsWhileNotDoneAndCleansUpWhenTheObjectGoes)
{
    FakeDownload download;
    Object* behaviour = CreateForTests<BuildSettings>();
    char name[] = "b";
    ASSERT_TRUE(CallWhenDone(download, Continue, behaviour, name, Cleanup));
    // Three frames pass with done still false, and neither callback may run.
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(gEvents.empty());
    // The object goes before the download is done, so the continuation has nothing to act on; the
    // cleanup must still run and the reference must still be given back.
    DestroyObject(behaviour);
    download.done = true;
    Frame();
    EXPECT_EQ(gEvents, std::vector<std::string>{"cleanup b"});
    EXPECT_EQ(download.references, 0);
}
