/*
 * Checks when delayed calls run, in what order, how they repeat, and when their data is released.
 * A test moves game time by hand with NextFrame, queues calls through Schedule and then triggers a
 * run point itself with RunDueCalls. Callbacks and cleanups both append to the shared gLog, so
 * comparing one list proves the order, the number of runs and the release of the data together.
 * Times are worked out from 10.0, the game time that SetUp leaves behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Platform/Clock.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Tests/Support/LogCapture.h"

void RegisterClass_TimeManager();
void RegisterClass_DelayedCallManager();
void RegisterClass_BuildSettings();

namespace
{
// What the calls did, in order: "name" for a callback, "~name" for a cleanup.
std::vector<std::string> gLog;

// The user data of a scheduled call. The manager only holds a raw pointer to it, so the label has
// to outlive the call and its cleanup.
struct Label
{
    std::string name;
    std::function<void()> action; // run inside the callback
};

// The name is logged before the action runs, so whatever the action causes to be logged comes
// after it.
void Record(Object*, void* userData)
{
    Label* label = static_cast<Label*>(userData);
    gLog.push_back(label->name);
    if (label->action)
        label->action();
}

// Logs just as Record does but is a different function, which lets the cancelling test match one
// callback and leave the other.
void RecordOther(Object* object, void* userData)
{
    Record(object, userData);
}

// Reads the label rather than freeing it; the fixture owns the memory.
void Cleanup(void* userData)
{
    gLog.push_back("~" + static_cast<Label*>(userData)->name);
}

const int kUpdate = DelayedCallManager::kRunDynamicFrameRate;
const int kStart = DelayedCallManager::kRunStartupFrame;
const int kNextFrame = DelayedCallManager::kWaitForNextFrame;
const int kEndOfFrame = DelayedCallManager::kEndOfFrame;

class DelayedCallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The classes have to be registered before CreateForTests can make objects of them, and
        // the fake clock is in place before the time manager exists.
        RegisterClassesForTests(
            {&RegisterClass_TimeManager, &RegisterClass_DelayedCallManager, &RegisterClass_BuildSettings});
        m_ClockScope = std::make_unique<ScopedTimeSource>(m_Clock);
        m_Time = CreateForTests<TimeManager>();
        SetGameManager(kTimeManager, m_Time);
        m_Calls = CreateForTests<DelayedCallManager>();
        SetGameManager(kDelayedCallManager, m_Calls);
        m_Target = CreateForTests<BuildSettings>();
        gLog.clear();
        // Starting at 10 rather than 0 leaves room for overdue calls: a delay of -1.6 is due at
        // 8.4.
        NextFrame(10.0);
    }
    void TearDown() override
    {
        // Destroying the manager runs the cleanups of calls still pending. They read labels, which
        // are still there because the fixture's members die only after TearDown.
        DestroyAllLiveObjectsForTests();
        m_ClockScope.reset();
    }
    // A new frame whose game time is `time`.
    void NextFrame(double time)
    {
        m_Time->Update();
        // Set after Update, so the frame has moved on and the time is exactly the one asked for,
        // whatever Update made of it.
        m_Time->SetTime(time);
    }
    Label* NewLabel(const std::string& name, std::function<void()> action = nullptr)
    {
        // Each label has its own allocation, so the pointers already given to the manager stay
        // valid when the vector grows.
        m_Labels.push_back(std::make_unique<Label>(Label{name, std::move(action)}));
        return m_Labels.back().get();
    }
    // Returns the manager's answer: false means the call was refused. A null target stands for
    // m_Target, and a rate of 0 means the call does not repeat.
    bool Schedule(const std::string& name, float delay, int mode, float rate = 0.0f, Object* target = nullptr,
                  std::function<void()> action = nullptr)
    {
        return m_Calls->ScheduleCall(&Record, target != nullptr ? target : m_Target, delay,
                                     NewLabel(name, std::move(action)), rate, &Cleanup, mode);
    }

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_ClockScope;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    BuildSettings* m_Target = nullptr;
    std::vector<std::unique_ptr<Label>> m_Labels;
};

std::vector<std::string> Log(std::initializer_list<const char*> entries)
{
    return std::vector<std::string>(entries.begin(), entries.end());
}
} // namespace

TEST_F(DelayedCallTest, DueCallsRunInTimeThenSchedulingOrder)
{
    Schedule("a", 1.0f, kUpdate);
    Schedule("b", -10.0f, kUpdate);
    Schedule("c", 1.0f, kUpdate);
    Schedule("d", -1000.0f, kUpdate); // scheduled last, due first
    Schedule("e", 0.0f, kUpdate);     // "now" counts as a second ago
    Schedule("later", 5.0f, kUpdate);
    // At time 10, d is due at -990, b at 0 and e just before now, so they run in that order, while
    // a and c wait for 11 and "later" for 15.
    m_Calls->RunDueCalls(kUpdate);
    EXPECT_EQ(gLog, Log({"d", "~d", "b", "~b", "e", "~e"}));
    gLog.clear();
    NextFrame(11.0);
    m_Calls->RunDueCalls(kUpdate);
    // Both are due at exactly 11.0, which already counts as due, and the tie is settled by
    // scheduling order.
    EXPECT_EQ(gLog, Log({"a", "~a", "c", "~c"}));
    EXPECT_EQ(m_Calls->GetPendingCount(), 1u);
}

TEST_F(DelayedCallTest, ModesPickTheRunPoints)
{
    Schedule("update", 0.0f, kUpdate);
    Schedule("start", 0.0f, kStart);
    Schedule("either", 0.0f, kUpdate | kStart);
    Schedule("end of frame", 0.0f, kEndOfFrame);
    m_Calls->RunDueCalls(kStart);
    // One shared bit is enough to be picked. "either" is used up here, so the update run below
    // does not see it again.
    EXPECT_EQ(gLog, Log({"start", "~start", "either", "~either"}));
    gLog.clear();
    m_Calls->RunDueCalls(kUpdate | kEndOfFrame);
    EXPECT_EQ(gLog, Log({"update", "~update", "end of frame", "~end of frame"}));

    // Mode 8: not in the frame it was scheduled in, however due.
    gLog.clear();
    Schedule("next frame", -100.0f, kUpdate | kNextFrame);
    m_Calls->RunDueCalls(kUpdate);
    EXPECT_TRUE(gLog.empty());
    NextFrame(10.02);
    m_Calls->RunDueCalls(kUpdate);
    EXPECT_EQ(gLog, Log({"next frame", "~next frame"}));
}

TEST_F(DelayedCallTest, ACallScheduledDuringARunWaitsForTheNextRun)
{
    // The inner call has the update bit and is due at once, so only the rule about calls added
    // during a run keeps it out of this one.
    Schedule("first", 0.0f, kUpdate, 0.0f, nullptr, [this] { Schedule("inner", 0.0f, kUpdate | kStart); });
    m_Calls->RunDueCalls(kUpdate);
    EXPECT_EQ(gLog, Log({"first", "~first"}));
    m_Calls->RunDueCalls(kStart); // the next run, e.g. the start of the next frame
    EXPECT_EQ(gLog, Log({"first", "~first", "inner", "~inner"}));
}

TEST_F(DelayedCallTest, CallsForDestroyedObjectsAreDropped)
{
    BuildSettings* doomed = CreateForTests<BuildSettings>();
    Schedule("gone", 0.0f, kUpdate, 0.0f, doomed);
    Schedule("kept", 0.0f, kUpdate);
    DestroyObject(doomed);
    m_Calls->RunDueCalls(kUpdate);
    // The callback of "gone" is skipped but its cleanup still runs, otherwise its user data would
    // leak.
    EXPECT_EQ(gLog, Log({"~gone", "kept", "~kept"}));
    EXPECT_EQ(m_Calls->GetPendingCount(), 0u);
}

TEST_F(DelayedCallTest, RepeatingCalls)
{
    // Due 1.6 s ago and alone: once per run while due.
    Schedule("r", -1.6f, kUpdate, 0.5f);
    // Each run moves the call on by 0.5: 8.4, 8.9, 9.4, 9.9, then 10.4, which is past 10. No "~r"
    // appears, since a repeating call keeps its data.
    m_Calls->RunDueCalls(kUpdate);
    EXPECT_EQ(gLog, Log({"r"}));
    m_Calls->RunDueCalls(kUpdate);
    m_Calls->RunDueCalls(kUpdate);
    m_Calls->RunDueCalls(kUpdate); // due 0.1 s ago
    m_Calls->RunDueCalls(kUpdate); // 0.4 s after now: not due
    EXPECT_EQ(gLog, Log({"r", "r", "r", "r"}));

    // With a call due 1.2 s ago behind it, its copy (1.1 s ago) sorts after that one and runs again.
    m_Calls->CancelAllForObject(m_Target);
    // Cancelling has just logged "~r", so the log is emptied after it.
    gLog.clear();
    Schedule("r", -1.6f, kUpdate, 0.5f);
    Schedule("x", -1.2f, kUpdate);
    m_Calls->RunDueCalls(kUpdate);
    // r runs at 8.4 and its copy goes to 8.9, behind x at 8.8. After the second r the copy at 9.4
    // has nothing before it and is left for a later run.
    EXPECT_EQ(gLog, Log({"r", "x", "~x", "r"}));
}

TEST_F(DelayedCallTest, AFramePollRunsOncePerFrameUntilCancelled)
{
    Label* poll = NewLabel("poll");
    ASSERT_TRUE(m_Calls->ScheduleCall(&Record, m_Target, 0.0f, poll, -1.0f, &Cleanup, kUpdate | kNextFrame));
    for (int frame = 1; frame <= 3; ++frame)
    {
        NextFrame(10.0 + 0.02 * frame);
        m_Calls->RunDueCalls(kUpdate); // after the Update pass
        m_Calls->RunDueCalls(kUpdate); // after the LateUpdate pass
    }
    // Six runs give three entries: the next-frame bit holds the call back for the second run of
    // each frame.
    EXPECT_EQ(gLog, Log({"poll", "poll", "poll"}));

    auto samePoll = [](void* userData, void* cancelData) { return userData == cancelData; };
    Label other{"other", nullptr};
    // The match compares addresses, so a label that was never scheduled matches nothing and no
    // cleanup runs.
    m_Calls->CancelMatching(m_Target, &Record, samePoll, &other); // another poll's data: kept
    EXPECT_EQ(m_Calls->GetPendingCount(), 1u);
    m_Calls->CancelMatching(m_Target, &Record, samePoll, poll);
    EXPECT_EQ(gLog, Log({"poll", "poll", "poll", "~poll"}));
    NextFrame(11.0);
    m_Calls->RunDueCalls(kUpdate);
    EXPECT_EQ(gLog.size(), 4u);
}

TEST_F(DelayedCallTest, RepeatingCallsThatWouldNeverStopAreRefused)
{
    struct Case
    {
        float rate;
        int mode;
        bool accepted;
    } cases[] = {
        {-1.0f, kUpdate, false},
        {-0.0001f, kUpdate | kStart, false},
        {std::numeric_limits<float>::quiet_NaN(), kUpdate, false},
        {-1.0f, kUpdate | kNextFrame, true}, // waits for the next frame instead
        {0.0f, kUpdate, true},               // not repeating at all
        {0.25f, kUpdate, true},
    };
    for (const Case& c : cases)
    {
        // Empties the manager before the log, so a cleanup from the previous case cannot show up
        // in this one.
        m_Calls->RemoveAll();
        gLog.clear();
        LogCapture log;
        EXPECT_EQ(Schedule("call", 0.0f, c.mode, c.rate), c.accepted) << c.rate;
        EXPECT_EQ(m_Calls->GetPendingCount(), c.accepted ? 1u : 0u) << c.rate;
        EXPECT_EQ(log.Count(), c.accepted ? 0u : 1u) << c.rate;
        if (!c.accepted)
        {
            EXPECT_EQ(log.Messages()[0].mode, kError);
            EXPECT_EQ(gLog, Log({"~call"})); // its data is released at once
        }
    }
}

TEST_F(DelayedCallTest, RepeatingCallsLateInALongGameStillMoveOn)
{
    // At this time a float cannot hold a 0.001 s step: the two calls would overtake each other for ever.
    const double late = 400000.0;
    NextFrame(late);
    Schedule("p", -0.1f, kUpdate, 0.001f);
    Schedule("q", -0.1f, kUpdate, 0.001f);
    m_Calls->RunDueCalls(kUpdate);
    // The exact number of runs is left open. What counts is that both calls ran, the run came to
    // an end and both are still pending.
    EXPECT_GE(gLog.size(), 2u);
    EXPECT_LE(gLog.size(), 100u);
    EXPECT_EQ(m_Calls->GetPendingCount(), 2u);
}

TEST_F(DelayedCallTest, Cancelling)
{
    BuildSettings* other = CreateForTests<BuildSettings>();
    Schedule("a", 0.0f, kUpdate);
    m_Calls->ScheduleCall(&RecordOther, m_Target, 0.0f, NewLabel("b"), 0.0f, &Cleanup, kUpdate);
    Schedule("c", 0.0f, kUpdate, 0.0f, other);
    m_Calls->ScheduleCall(&RecordOther, other, 0.0f, NewLabel("d"), 0.0f, nullptr, kUpdate);

    // Object and callback must both match: a shares only the object, d only the callback, so b
    // alone goes.
    m_Calls->CancelForObjectAndCallback(m_Target, &RecordOther, nullptr);
    EXPECT_EQ(gLog, Log({"~b"}));
    m_Calls->CancelAllForObject(other);
    EXPECT_EQ(gLog, Log({"~b", "~c"})); // "d" has no cleanup
    m_Calls->RunDueCalls(kUpdate);
    EXPECT_EQ(gLog, Log({"~b", "~c", "a", "~a"}));

    // A callback that cancels the call right after its own: the walk goes on with the one after that.
    gLog.clear();
    Schedule("first", 0.0f, kUpdate, 0.0f, nullptr, [&] { m_Calls->CancelAllForObject(other); });
    Schedule("second", 0.0f, kUpdate, 0.0f, other);
    Schedule("third", 0.0f, kUpdate);
    m_Calls->RunDueCalls(kUpdate);
    // "~second" comes before "~first" because the cancel happens inside first's callback, and a
    // call's own cleanup waits until its callback has returned.
    EXPECT_EQ(gLog, Log({"first", "~second", "~first", "third", "~third"}));
}

TEST_F(DelayedCallTest, DestroyingTheManagerReleasesEveryPendingCallOnce)
{
    Schedule("a", 5.0f, kUpdate);
    Schedule("b", 0.0f, kUpdate, 1.0f);
    Schedule("c", -2.0f, kStart);
    // These carry null user data, which Record would dereference, so the test also relies on none
    // of them being run.
    for (int i = 0; i < 2000; ++i) // enough nodes for several pool chunks
        m_Calls->ScheduleCall(&Record, m_Target, float(i), nullptr, 0.0f, nullptr, kUpdate);
    DestroyObject(m_Calls);
    // The data is released in order of due time, not of scheduling: c was due at 8, a not before
    // 15.
    EXPECT_EQ(gLog, Log({"~c", "~b", "~a"}));
}
