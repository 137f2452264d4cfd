// The destruction that scripts ask for: when it comes due and at which run
// points of the frame the delayed-call queue carries it out.
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Misc/DestroyDelayed.h"
#include "Tests/Support/LogCapture.h"

// Declared by hand here; SetUp passes their addresses on so that the three classes can be created
// in the tests.
void RegisterClass_TimeManager();
void RegisterClass_DelayedCallManager();
void RegisterClass_BuildSettings();

namespace
{
class DestroyDelayedTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassesForTests(
            {&RegisterClass_TimeManager, &RegisterClass_DelayedCallManager, &RegisterClass_BuildSettings});
        // The fake clock comes first, so that the time manager is created under it and no test
        // depends on real time.
        m_ClockScope = std::make_unique<ScopedTimeSource>(m_Clock);
        m_Time = CreateForTests<TimeManager>();
        // The code under test finds its managers through the manager table, so creating them is
        // not enough.
        SetGameManager(kTimeManager, m_Time);
        m_Calls = CreateForTests<DelayedCallManager>();
        SetGameManager(kDelayedCallManager, m_Calls);
    }
    void TearDown() override
    {
        // This takes the managers along, so m_Time and m_Calls must not be used afterwards. The
        // fake clock is removed only when they are gone.
        DestroyAllLiveObjectsForTests();
        m_ClockScope.reset();
    }
    void SetTime(double time)
    {
        // Update comes first, so that the time set next is the one that stays in force.
        m_Time->Update();
        m_Time->SetTime(time);
    }
    // Any object that is no game object or component goes plainly.
    Object* NewTarget() { return CreateForTests<BuildSettings>(); }
    // Asks by ID, because the pointer to a destroyed object may no longer be used.
    static bool Alive(SInt32 instanceID) { return InstanceIDToObject(instanceID) != nullptr; }

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_ClockScope;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
};
} // namespace

TEST_F(DestroyDelayedTest, ComesDueAfterTheDelayAtTheFixedStepAndUpdateRunPointsOnly)
{
    const int kFixed = DelayedCallManager::kRunFixedFrameRate;
    const int kUpdate = DelayedCallManager::kRunDynamicFrameRate;
    struct Case
    {
        float delay;
        double runAt; // the game time of the run, the request being made at 10
        int runPoint;
        bool destroyed;
    };
    // A delay of 0.5 requested at 10 is due at 10.5, so a run at 10.4 leaves the object and one at
    // 10.6 takes it. A negative delay counts as due at once. The start-up and end-of-frame points
    // leave even a due call alone.
    const Case cases[] = {
        {0.0f, 10.0, kUpdate, true},
        {0.0f, 10.0, kFixed, true},
        {-100.0f, 10.0, kUpdate, true},
        {0.0f, 10.0, DelayedCallManager::kRunStartupFrame, false},
        {0.0f, 10.0, DelayedCallManager::kEndOfFrame, false},
        {0.5f, 10.4, kUpdate, false},
        {0.5f, 10.6, kUpdate, true},
        {0.5f, 10.6, kFixed, true},
    };
    for (const Case& c : cases)
    {
        SetTime(10.0);
        Object* target = NewTarget();
        const SInt32 id = target->GetInstanceID();
        DestroyObjectDelayed(target, c.delay);
        EXPECT_TRUE(Alive(id)) << "never inside the request";
        SetTime(c.runAt);
        m_Calls->RunDueCalls(c.runPoint);
        EXPECT_EQ(!Alive(id), c.destroyed)
            << "delay " << c.delay << " run at " << c.runAt << " point " << c.runPoint;
        // Cases that expect survival leave their call pending; it would otherwise carry over into
        // the next case.
        m_Calls->RemoveAll();
    }
}

TEST_F(DestroyDelayedTest, ScriptRequestsForMissingObjectsQueueNothing)
{
    SetTime(10.0);
    Object* target = NewTarget();
    const SInt32 id = target->GetInstanceID();
    DestroyObject(target);
    // Neither the ID of an object already destroyed nor 0 may leave a call in the queue.
    DestroyFromScript(id, 0.0f);
    DestroyFromScript(0, 0.0f);
    EXPECT_EQ(m_Calls->GetPendingCount(), 0u);

    Object* live = NewTarget();
    const SInt32 liveID = live->GetInstanceID();
    DestroyFromScript(liveID, 0.0f);
    // Requests for the same object are not merged, so both calls wait in the queue and the second
    // one has to cope with the object being gone.
    DestroyFromScript(liveID, 0.0f);
    EXPECT_EQ(m_Calls->GetPendingCount(), 2u);
    LogCapture log;
    m_Calls->RunDueCalls(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_FALSE(Alive(liveID));
    EXPECT_EQ(log.Count(), 0u) << "the second call finds the object gone and does nothing";
}

TEST_F(DestroyDelayedTest, WithoutTheQueueTheRequestIsReportedAndTheObjectStays)
{
    // Only the slot is emptied; the manager object itself lives on until tear-down.
    SetGameManager(kDelayedCallManager, nullptr);
    Object* target = NewTarget();
    LogCapture log;
    DestroyObjectDelayed(target, 0.0f);
    EXPECT_TRUE(log.Contains("Destroy needs the delayed-call manager"));
    // Without a queue the object is not destroyed at once as a substitute: the request is dropped
    // with a message.
    EXPECT_TRUE(Alive(target->GetInstanceID()));
}
