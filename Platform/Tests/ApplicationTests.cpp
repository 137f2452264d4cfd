// The application object over SDL's offscreen driver: touches from SDL finger
// events and from replays, the accelerometer's pace, display links on the
// fixed clock and the pacing thread's sleeps.
#include <SDL.h>
#include <gtest/gtest.h>

#include "Platform/Application.h"
#include "Platform/Clock.h"

namespace
{
struct RecordedTouch
{
    ApplicationTouch touch;
    std::vector<uintptr_t> all;
};

// Pairs each changed touch with the full list its call came with, so a call that reports several
// touches becomes several events.
class Recorder : public TouchResponder
{
public:
    void TouchesChanged(const std::vector<ApplicationTouch>& changed,
                        const std::vector<uintptr_t>& all) override
    {
        for (const ApplicationTouch& touch : changed)
            events.push_back({touch, all});
    }
    std::vector<RecordedTouch> events;
};

// x and y are fractions of the window from 0 to 1, as SDL gives them. The event waits in SDL's
// queue until RunPendingSources.
void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y)
{
    SDL_Event event = {};
    event.type = type;
    event.tfinger.touchId = 1;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    SDL_PushEvent(&event);
}

class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPlatformVideo(true));
        SetFixedFrameTime(0.02);
        SetTouchResponder(&m_Recorder, 480.0f, 320.0f, 2.0f);
    }
    // The recorder belongs to the fixture, so it is detached before it is destroyed with it.
    void TearDown() override
    {
        SetTouchResponder(nullptr, 0.0f, 0.0f, 1.0f);
        Accelerometer::Shared().SetDelegate(nullptr);
        SetFixedFrameTime(0.0);
    }
    Recorder m_Recorder;
};

TEST_F(ApplicationTest, FingersBecomeTouchesInViewPointsWithStableIdentities)
{
    PushFinger(SDL_FINGERDOWN, 7, 0.25f, 0.5f);
    PushFinger(SDL_FINGERDOWN, 9, 0.5f, 0.25f);
    PushFinger(SDL_FINGERMOTION, 7, 0.5f, 0.5f);
    PushFinger(SDL_FINGERUP, 7, 0.5f, 0.5f);
    PushFinger(SDL_FINGERMOTION, 3, 0.1f, 0.1f); // never began: dropped
    EXPECT_TRUE(RunPendingSources());

    const std::vector<RecordedTouch>& e = m_Recorder.events;
    ASSERT_EQ(e.size(), 4u);
    // Fractions times the 480 by 320 view give the points: 0.25 * 480 = 120 and 0.5 * 320 = 160.
    // Phases are 0 for down, 1 for moved and 3 for up. The last row still counts two touches,
    // because the lifted finger belongs to the full list of its own report.
    const struct
    {
        int phase;
        float x, y, previousX, previousY;
        size_t allCount;
    } expected[] = {
        {0, 120, 160, 120, 160, 1},
        {0, 240, 80, 240, 80, 2},
        {1, 240, 160, 120, 160, 2},
        {3, 240, 160, 240, 160, 2},
    };
    for (size_t i = 0; i < e.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].touch.phase, expected[i].phase);
        EXPECT_FLOAT_EQ(e[i].touch.x, expected[i].x);
        EXPECT_FLOAT_EQ(e[i].touch.y, expected[i].y);
        EXPECT_FLOAT_EQ(e[i].touch.previousX, expected[i].previousX);
        EXPECT_FLOAT_EQ(e[i].touch.previousY, expected[i].previousY);
        EXPECT_EQ(e[i].all.size(), expected[i].allCount);
        EXPECT_NE(e[i].touch.identity, 0u);
    }
    EXPECT_EQ(e[0].touch.identity, e[2].touch.identity);
    EXPECT_EQ(e[0].touch.identity, e[3].touch.identity);
    EXPECT_NE(e[0].touch.identity, e[1].touch.identity);
    // Finger 9 is still down here; it is lifted so that no touch carries over into the next test.
    PushFinger(SDL_FINGERUP, 9, 0.5f, 0.25f);
    RunPendingSources();
}

// The second tap lands 0.01 * 480 = 4.8 points from the first and raises the count, yet it is a
// touch with an identity of its own. The third comes only 0.02 s later but 196.8 points to the
// left, and starts again at one.
TEST_F(ApplicationTest, QuickSecondTapNearTheFirstCountsTwo)
{
    PushFinger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
    PushFinger(SDL_FINGERUP, 1, 0.5f, 0.5f);
    PushFinger(SDL_FINGERDOWN, 2, 0.51f, 0.5f);
    PushFinger(SDL_FINGERUP, 2, 0.51f, 0.5f);
    RunPendingSources();
    PassFrameTime(); // 0.02 s later, far away
    PushFinger(SDL_FINGERDOWN, 3, 0.1f, 0.1f);
    PushFinger(SDL_FINGERUP, 3, 0.1f, 0.1f);
    RunPendingSources();
    const std::vector<RecordedTouch>& e = m_Recorder.events;
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[1].touch.tapCount, 1);
    EXPECT_EQ(e[3].touch.tapCount, 2);
    EXPECT_NE(e[0].touch.identity, e[2].touch.identity);
    EXPECT_EQ(e[5].touch.tapCount, 1);
}

class CountingAccelerometerDelegate : public AccelerometerDelegate
{
public:
    void DidAccelerate(float x, float y, float z, double timestamp) override
    {
        ++readings;
        lastZ = z;
    }
    int readings = 0;
    float lastZ = 0.0f;
};

TEST_F(ApplicationTest, AccelerometerDeliversOneReadingPerUpdateInterval)
{
    CountingAccelerometerDelegate delegate;
    Accelerometer& accelerometer = Accelerometer::Shared();
    accelerometer.SetReading(true, 0.0f, 0.0f, -1.0f);
    accelerometer.SetUpdateInterval(1.0 / 60.0);
    accelerometer.SetDelegate(&delegate);
    // The interval is about 0.01667 s: 10.01 is too early, 10.0167 just late enough, and 10.02
    // only 0.0033 s after that delivery. Three cases deliver, which the delegate's own count
    // confirms.
    const struct
    {
        double now;
        bool delivered;
    } cases[] = {{10.0, true}, {10.01, false}, {10.0167, true}, {10.02, false}, {11.0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(accelerometer.DeliverDueReading(c.now), c.delivered) << c.now;
    EXPECT_EQ(delegate.readings, 3);
    EXPECT_FLOAT_EQ(delegate.lastZ, -1.0f);
    accelerometer.SetReading(false, 0.0f, 0.0f, 0.0f);
    // Nine seconds have passed since the last delivery, so it is the switched-off reading that
    // holds this one back.
    EXPECT_FALSE(accelerometer.DeliverDueReading(20.0));
}

// Two refreshes at 60 a second are 2/60 s. After the stall the next firing counts from the late
// one, so the roughly 300 intervals that fit into 10 s add a single firing.
TEST_F(ApplicationTest, DisplayLinkFiresEveryIntervalOfTheRefreshAndSkipsAfterAStall)
{
    int fired = 0;
    DisplayLink link([&fired] { ++fired; });
    link.SetFrameInterval(2);
    link.AddToRunLoop();
    const double start = link.GetNextFire();
    link.Fire(start);
    EXPECT_NEAR(link.GetNextFire(), start + 2.0 / 60.0, 1e-9);
    link.Fire(start + 10.0); // long stall: no catching up
    EXPECT_NEAR(link.GetNextFire(), start + 10.0 + 2.0 / 60.0, 1e-9);
    EXPECT_EQ(fired, 2);
    link.Invalidate();
    EXPECT_FALSE(link.IsScheduled());
}

// The target is 1/30 s, about 0.0333: a frame of 0.020 leaves 0.0133 to sleep. 0.0336 is over by
// less than 0.0003 and sleeps nothing, while 0.040 is over by 0.0067 and gets the one millisecond.
TEST(PacingTest, SleepsTheRestOfTheFrameOrOneMillisecondAfterAnOverrun)
{
    const struct
    {
        double frame, sleep;
    } cases[] = {
        {0.040, 0.001}, {0.0336, 0.0}, {0.020, 1.0 / 30.0 - 0.020}, {0.0, 1.0 / 30.0}, {1.0 / 30.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(ComputePacingSleep(c.frame), c.sleep, 1e-9) << c.frame;
}
} // namespace
