#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

#include "Platform/Clock.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Utilities/DeviceInfo.h"

void RegisterClass_TimeManager();

namespace
{
class TimeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassesForTests({&RegisterClass_TimeManager});
        m_Scope = std::make_unique<ScopedTimeSource>(m_Clock);
        m_Time = CreateForTests<TimeManager>();
        SetGameManager(kTimeManager, m_Time);
    }
    void TearDown() override
    {
        DestroyAllLiveObjectsForTests();
        m_Scope.reset();
    }
    // The settings as "mainData" stores them.
    void Load(float fixedTimestep, float maximumTimestep, float timeScale)
    {
        std::vector<UInt8> bytes =
            ManagerBytes().Float(fixedTimestep).Float(maximumTimestep).Float(timeScale).bytes;
        ReadObjectFromVector(*m_Time, bytes, 0);
        m_Time->AwakeAfterLoad(1);
        m_Time->ResetTime();
    }
    // One frame of the player loop after `seconds` of real time; answers the fixed steps run.
    int Frame(double seconds)
    {
        m_Clock.AdvanceSeconds(seconds);
        m_Time->Update();
        int steps = 0;
        while (m_Time->StepFixedTime())
            ++steps;
        return steps;
    }

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_Scope;
    TimeManager* m_Time = nullptr;
};
} // namespace

TEST_F(TimeManagerTest, TheSettingsTravelAsThreeFloats)
{
    const std::vector<UInt8> fixture = ManagerBytes().Float(0.02f).Float(1.0f / 3.0f).Float(1.0f).bytes;
    EXPECT_EQ(ExpectRoundTrip(*m_Time), fixture);

    TypeTree tree;
    GenerateTypeTree(*m_Time, tree, 0, sizeof(TimeManager));
    EXPECT_EQ(tree.m_Type, "TimeManager");
    const char* names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    ASSERT_EQ(tree.m_Children.size(), 3u);
    int i = 0;
    for (const TypeTree& child : tree.m_Children)
    {
        EXPECT_EQ(child.m_Name, names[i++]);
        EXPECT_EQ(child.m_Type, "float");
        EXPECT_EQ(child.m_MetaFlag & 2048, 2048);
    }
}

TEST_F(TimeManagerTest, LoadedSettingsAreClamped)
{
    struct Case
    {
        float fixed, maximum;
        float expectedFixed, expectedMaximum;
    } cases[] = {
        {0.0f, 0.33333334f, 0.0001f, 0.33333334f},
        {20.0f, 0.33333334f, 10.0f, 10.0f},
        {0.5f, 0.1f, 0.5f, 0.5f}, // the maximum is raised to the fixed step
        {std::numeric_limits<float>::quiet_NaN(), 0.33333334f, 0.0001f, 0.33333334f},
        {0.02f, 0.25f, 0.02f, 0.25f},
    };
    for (const Case& c : cases)
    {
        Load(c.fixed, c.maximum, 1.0f);
        EXPECT_FLOAT_EQ(m_Time->GetFixedDeltaTime(), c.expectedFixed) << c.fixed;
        EXPECT_FLOAT_EQ(m_Time->GetMaximumTimestep(), c.expectedMaximum) << c.fixed;
        EXPECT_FLOAT_EQ(m_Time->GetFixedTimeRecord().m_InvDeltaTime, 1.0f / c.expectedFixed);
    }
}

TEST_F(TimeManagerTest, FirstFramesAndTheTwoSecondFrame)
{
    Load(0.02f, 1.0f / 3.0f, 1.0f);
    // The first frame keeps time 0 with the nominal delta and runs one fixed step at 0.
    EXPECT_EQ(Frame(3.0), 1);
    EXPECT_EQ(m_Time->GetCurTime(), 0.0);
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);
    EXPECT_EQ(m_Time->GetFixedTime(), 0.0);
    EXPECT_EQ(m_Time->GetFrameCount(), 1);

    // The second advances by the nominal step, whatever real time passed.
    EXPECT_EQ(Frame(5.0), 1);
    EXPECT_EQ(m_Time->GetCurTime(), double(0.02f));
    EXPECT_FLOAT_EQ(m_Time->GetDeltaTime(), 0.02f);

    // A 2-second frame advances by the maximum step; 16 fixed steps fit, a 17th would pass it.
    EXPECT_EQ(Frame(2.0), 16);
    EXPECT_FLOAT_EQ(m_Time->GetDynamicTime().m_DeltaTime, 0.33333334f);
    EXPECT_DOUBLE_EQ(m_Time->GetCurTime() - double(0.02f), double(0.33333334f));
    EXPECT_FALSE(m_Time->IsUsingFixedTimeStep()); // the loop ended on the frame clock
    EXPECT_EQ(m_Time->GetFrameCount(), 3);

    // Time scale 1: the frame clock follows the real clock.
    const double before = m_Time->GetCurTime();
    Frame(0.05);
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.05, 1e-9);
    EXPECT_NEAR(m_Time->GetDeltaTime(), 0.05f, 1e-6);
}

TEST_F(TimeManagerTest, TimeScalesAdvanceGameTime)
{
    struct Step
    {
        double realSeconds;
        double expectedAdvance;
        float expectedDelta;
    };
    struct Case
    {
        float timeScale;
        std::vector<Step> steps;
    } cases[] = {
        // Game time stands still; the delta is 0.02 while the time is exactly 0, then 0,
        // except in a frame shorter than 0.00001 s, which advances by 0.00001 s.
        {0.0f, {{1.0, 0.0, 0.02f}, {1.0, 0.0, 0.02f}, {0.0, double(0.00001f), 0.00001f}, {1.0, 0.0, 0.0f}}},
        {0.5f, {{1.0, 0.01, 0.01f}, {0.1, 0.05, 0.05f}, {2.0, double(0.16666667f), 0.16666667f}}},
        {2.0f, {{1.0, 0.04, 0.04f}, {0.1, 0.2, 0.2f}}},
    };
    for (const Case& c : cases)
    {
        Load(0.02f, 1.0f / 3.0f, c.timeScale);
        Frame(0.0); // the first frame
        for (const Step& step : c.steps)
        {
            const double before = m_Time->GetCurTime();
            Frame(step.realSeconds);
            EXPECT_NEAR(m_Time->GetCurTime() - before, step.expectedAdvance, 1e-7)
                << "scale " << c.timeScale << " after " << step.realSeconds;
            EXPECT_NEAR(m_Time->GetDeltaTime(), step.expectedDelta, 1e-7) << "scale " << c.timeScale;
        }
    }
}

TEST_F(TimeManagerTest, APauseChangeAdvancesByTheNominalStep)
{
    Load(0.02f, 1.0f / 3.0f, 1.0f);
    Frame(0.0);
    Frame(0.0);
    Frame(0.1);
    const double before = m_Time->GetCurTime();
    m_Time->MarkPauseChange();
    Frame(30.0); // the paused real time is hidden from game time
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.02, 1e-7);
    Frame(0.05);
    EXPECT_NEAR(m_Time->GetCurTime() - before, 0.07, 1e-7);
}

TEST_F(TimeManagerTest, SmoothingAndInverseDeltas)
{
    struct Case
    {
        float delta;
        float inverse;
    } inverses[] = {{0.000005f, 1.0f}, {0.00001f, 1.0f}, {0.02f, 50.0f}, {0.5f, 2.0f}, {0.0f, 1.0f}};
    for (const Case& c : inverses)
        EXPECT_FLOAT_EQ(CalcInvDeltaTime(c.delta), c.inverse) << c.delta;

    Load(0.02f, 1.0f / 3.0f, 1.0f);
    Frame(0.0);
    EXPECT_EQ(m_Time->GetDynamicTime().m_SmoothDeltaTime, 0.0f);
    Frame(0.0); // first delta 0.02: taken as it is
    EXPECT_FLOAT_EQ(m_Time->GetDynamicTime().m_SmoothDeltaTime, 0.02f);
    Frame(0.1); // then 0.8 of the old plus 0.2 of the new
    EXPECT_FLOAT_EQ(m_Time->GetDynamicTime().m_SmoothDeltaTime, 0.02f * 0.8f + 0.1f * 0.2f);
}

TEST_F(TimeManagerTest, RealtimeCountsFromTheLastReset)
{
    m_Clock.AdvanceSeconds(4.0);
    m_Time->ResetTime();
    m_Clock.AdvanceSeconds(1.25);
    EXPECT_NEAR(m_Time->GetRealtime(), 1.25, 1e-9);
}

TEST_F(TimeManagerTest, TheFrameRateWait)
{
    using WallClock = std::chrono::steady_clock;
    // No target: never sleeps; the reference follows the clock.
    const auto start = WallClock::now();
    for (int i = 0; i < 100; ++i)
        m_Time->WaitForFrameInterval(0);
    EXPECT_LT(WallClock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(m_Time->GetFrameIntervalReference(), GetTimeSinceStartup());

    // A whole interval passed already: no wait, the reference is the clock.
    m_Clock.AdvanceSeconds(1.0);
    m_Time->WaitForFrameInterval(30);
    EXPECT_EQ(m_Time->GetFrameIntervalReference(), GetTimeSinceStartup());

    // A clock that stands still: sleeps once, gives up polling, and keeps the cadence.
    const double reference = m_Time->GetFrameIntervalReference();
    const auto waitStart = WallClock::now();
    m_Time->WaitForFrameInterval(100);
    EXPECT_GE(WallClock::now() - waitStart, std::chrono::milliseconds(9));
    EXPECT_DOUBLE_EQ(m_Time->GetFrameIntervalReference(), reference + (1.0 / 100 - 0.0001));
}

namespace
{
// A clock that moves on at every reading, as a real one does while the wait
// polls it, but by the same step however long the wait's sleep really took:
// on a loaded machine a sleep past a whole interval would restart the cadence.
class SteppingTimeSource : public TimeSource
{
public:
    SteppingTimeSource(uint64_t start, uint64_t step) : m_Ticks(start), m_Step(step) {}
    uint64_t GetTicks() override { return m_Ticks.fetch_add(m_Step); }
    bool GetTimebase(ClockTimebase& timebase) override
    {
        timebase = {1, 1};
        return true;
    }

private:
    std::atomic<uint64_t> m_Ticks;
    uint64_t m_Step;
};
} // namespace

TEST(TimeManagerRealClockTest, TheWaitHoldsFramesToTheTarget)
{
    SteppingTimeSource clock(GetClockTicks(), 10000); // 10 us a reading
    ScopedTimeSource scoped(clock);
    RegisterClassesForTests({&RegisterClass_TimeManager});
    TimeManager* time = CreateForTests<TimeManager>();
    time->WaitForFrameInterval(20);
    const double first = time->GetFrameIntervalReference();
    time->WaitForFrameInterval(20);
    time->WaitForFrameInterval(20);
    EXPECT_DOUBLE_EQ(time->GetFrameIntervalReference(), first + 2 * (0.05 - 0.0001));
    EXPECT_GE(GetTimeSinceStartup(), time->GetFrameIntervalReference());
    DestroyObject(time);
}
