/*
 * Checks the touch table and the accelerometer queue with hand-made events in place of the
 * platform's. SendTouches merges an event into the finger slots, AgeTouches moves on to the next
 * frame and makes what has arrived visible, and GetTouchCount and GetTouch read that frame. Touch
 * tests therefore send first, age second and read last. Slots, readings and the frame counter are
 * shared by the whole process, so the fixture resets the input before and after each test.
 */
#include <gtest/gtest.h>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class TouchInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitScreenManager();
        // The height enters into the results: y is flipped against it, so a view point at y 20
        // becomes 480 - 20 = 460 on the surface.
        GetScreenManager().SetScreenSize(320, 480);
        SetTouchContentScale(1.0f);
        InitPlatformInput();
    }
    void TearDown() override
    {
        InitPlatformInput();
        SetTouchContentScale(1.0f);
        ReleaseScreenManager();
    }
    // A fatal ASSERT cannot be used in a function that returns a value, so a missing touch is
    // recorded as a failure and a default Touch is returned.
    static Touch Current(int n)
    {
        Touch touch;
        EXPECT_TRUE(GetTouch(n, touch));
        return touch;
    }
};

TEST_F(TouchInputTest, TapBetweenTwoFramesShowsBeganThenEndedThenNothing)
{
    SendTouches({Began(1, {10, 20}, 1.0)});
    // The end arrives before a frame has shown the begin. It is held back, so a quick tap takes up
    // two frames, one for each phase, instead of being lost.
    SendTouches({MakeTouch(1, kTouchEnded, {10, 20}, {10, 20}, 1.05)});
    EXPECT_EQ(GetFingerDownCount(), 1) << "the end waits for the frame after the begin";

    AgeTouches();
    ASSERT_EQ(GetTouchCount(), 1);
    Touch first = Current(0);
    EXPECT_EQ(first.phase, kTouchBegan);
    EXPECT_EQ(first.position, Vector2f(10, 460));

    AgeTouches();
    ASSERT_EQ(GetTouchCount(), 1);
    Touch second = Current(0);
    EXPECT_EQ(second.phase, kTouchEnded);
    EXPECT_EQ(second.deltaPosition, Vector2f(0, 0));
    EXPECT_EQ(GetFingerDownCount(), 0);

    AgeTouches();
    EXPECT_EQ(GetTouchCount(), 0);
    Touch none;
    EXPECT_FALSE(GetTouch(0, none));
}

TEST_F(TouchInputTest, MovesBetweenFramesAddUpThenARestingFingerIsStationary)
{
    SendTouches({Began(7, {0, 0}, 1.0)});
    AgeTouches();
    SendTouches({MakeTouch(7, kTouchMoved, {5, 0}, {0, 0}, 1.1)});
    // The steps (5, 0) and (3, 10) add up to (8, 10) in view points, which is (8, -10) with y
    // upwards. The time runs from the begin at 1.0 to this move at 1.25, hence 0.25.
    SendTouches({MakeTouch(7, kTouchMoved, {8, 10}, {5, 0}, 1.25)});
    AgeTouches();
    Touch moved = Current(0);
    EXPECT_EQ(moved.phase, kTouchMoved);
    EXPECT_EQ(moved.deltaPosition, Vector2f(8, -10)) << "y grows upwards on the surface";
    EXPECT_EQ(moved.position, Vector2f(8, 470));
    EXPECT_NEAR(moved.deltaTime, 0.25f, 1e-5f);

    AgeTouches();
    ASSERT_EQ(GetTouchCount(), 1) << "a resting finger is current in every frame";
    Touch resting = Current(0);
    EXPECT_EQ(resting.phase, kTouchStationary);
    EXPECT_EQ(resting.deltaPosition, Vector2f(0, 0));
    EXPECT_EQ(resting.position, Vector2f(8, 470));
}

TEST_F(TouchInputTest, PhaseAfterAMoveDependsOnWhatTheFrameAlreadyShowed)
{
    // A move in the frame of the begin keeps the begin visible.
    SendTouches({Began(1, {0, 0})});
    SendTouches({MakeTouch(1, kTouchMoved, {3, 0}, {0, 0}, 1.1)});
    AgeTouches();
    EXPECT_EQ(Current(0).phase, kTouchBegan);
    // The phase hides the move but the delta does not. The next move, from 3 to 4, then adds just
    // 1, so no distance is lost or counted twice.
    EXPECT_EQ(Current(0).deltaPosition, Vector2f(3, 0));

    AgeTouches();
    EXPECT_EQ(Current(0).phase, kTouchStationary);

    SendTouches({MakeTouch(1, kTouchMoved, {4, 0}, {3, 0}, 1.3)});
    AgeTouches();
    EXPECT_EQ(Current(0).phase, kTouchMoved);
    EXPECT_EQ(Current(0).deltaPosition, Vector2f(1, 0));
}

TEST_F(TouchInputTest, ViewPointsBecomeSurfacePixelsWithYUp)
{
    // A position is x times the scale, and the height less y times the scale. With scale 2 and
    // height 960, the point (10, 20) becomes (20, 960 - 40), that is (20, 920).
    struct Case
    {
        float scale;
        int width, height;
        Vector2f view, expected;
    } cases[] = {
        {1.0f, 320, 480, {10, 20}, {10, 460}},
        {2.0f, 640, 960, {10, 20}, {20, 920}},
        {2.0f, 960, 640, {0, 0}, {0, 640}},
    };
    for (const Case& c : cases)
    {
        // The finger of the row before never ended; without this reset it would still hold a slot.
        InitPlatformInput();
        SetTouchContentScale(c.scale);
        GetScreenManager().SetScreenSize(c.width, c.height);
        SendTouches({Began(1, c.view)});
        AgeTouches();
        EXPECT_EQ(Current(0).position, c.expected) << "scale " << c.scale << " height " << c.height;
    }
}

TEST_F(TouchInputTest, TheSeventeenthFingerIsIgnored)
{
    // One finger more than the table has slots. Each x equals the identity, so it tells which
    // finger a slot took: slot 0 must show x 1.
    std::vector<ReportedTouch> touches;
    for (uintptr_t id = 1; id <= 17; ++id)
        touches.push_back(Began(id, {static_cast<float>(id), 0}));
    SendTouches(touches);
    AgeTouches();
    ASSERT_EQ(GetTouchCount(), kMaxTouchSlots);
    EXPECT_EQ(GetFingerDownCount(), kMaxTouchSlots);
    for (int i = 0; i < kMaxTouchSlots; ++i)
    {
        Touch touch = Current(i);
        // The finger id is the index of the slot, not the identity the platform reported: identity
        // 1 appears as finger 0.
        EXPECT_EQ(touch.fingerId, i);
        EXPECT_EQ(touch.position.x, static_cast<float>(i + 1)) << "slots fill in event order";
    }
    Touch none;
    EXPECT_FALSE(GetTouch(kMaxTouchSlots, none));
}

TEST_F(TouchInputTest, AStaleTouchIsCancelledAndReported)
{
    SendTouches({Began(1, {0, 0}), Began(2, {50, 50})});
    AgeTouches();
    // The stale check runs while an event is handled, not when the frame changes, so the capture
    // has to be in place before the event is sent.
    LogCapture log;
    // The platform forgot touch 1: the next event lists only touch 2.
    SendTouches({MakeTouch(2, kTouchMoved, {60, 50}, {50, 50}, 1.2)});
    ASSERT_EQ(log.Count(), 1u);
    // The reported file and line are compared too, so changing what is passed along with the
    // message fails here.
    const CapturedMessage& message = log.Messages()[0];
    EXPECT_EQ(message.message, "Stale touch detected!");
    EXPECT_EQ(message.mode, 1);
    EXPECT_EQ(message.file, "PlatformDependent/iPhonePlayer/iPhoneInputImpl");
    EXPECT_EQ(message.line, 235);
    EXPECT_EQ(GetFingerDownCount(), 1);

    // The check does not stamp the slot: the cancelled touch is not shown
    // again, it only stops holding a finger down.
    AgeTouches();
    ASSERT_EQ(GetTouchCount(), 1);
    EXPECT_EQ(Current(0).fingerId, 1);
    EXPECT_EQ(Current(0).phase, kTouchMoved);

    // Reported once; the next event frees the cancelled slot for a new finger.
    SendTouches({Began(3, {1, 1})}, {2});
    EXPECT_EQ(log.Count(), 1u);
    AgeTouches();
    // Finger 3 took slot 0, while finger 2 keeps slot 1 because the event listed it as alive.
    ASSERT_EQ(GetTouchCount(), 2);
    EXPECT_EQ(Current(0).fingerId, 0);
    EXPECT_EQ(Current(0).phase, kTouchBegan);
}

TEST_F(TouchInputTest, AnEndedSlotIsFreedByTheFirstEventAfterItsEndWasShown)
{
    SendTouches({Began(1, {0, 0})});
    AgeTouches();
    SendTouches({MakeTouch(1, kTouchEnded, {0, 0}, {0, 0}, 1.1)});
    // Another finger in the same frame cannot take the ended slot yet.
    SendTouches({Began(2, {9, 9})});
    AgeTouches();
    ASSERT_EQ(GetTouchCount(), 2);
    EXPECT_EQ(Current(0).phase, kTouchEnded);
    EXPECT_EQ(Current(1).fingerId, 1);

    // Finger 2 has not changed but must be listed as alive, or this event would cancel it as
    // stale.
    SendTouches({Began(3, {5, 5})}, {2});
    AgeTouches();
    ASSERT_EQ(GetTouchCount(), 2);
    EXPECT_EQ(Current(0).fingerId, 0) << "the freed slot is the first free one";
    EXPECT_EQ(Current(0).position, Vector2f(5, 475));
    EXPECT_EQ(Current(1).phase, kTouchStationary);
}

TEST_F(TouchInputTest, ResetCancelsEverySlotAndRestartsTheFrameCounter)
{
    SendTouches({Began(1, {0, 0})});
    AgeTouches();
    AgeTouches();
    // The counter starts at 1, so two frames bring it to 3.
    EXPECT_EQ(GetInputFrameCount(), 3u);
    InitPlatformInput();
    EXPECT_EQ(GetInputFrameCount(), 1u);
    EXPECT_EQ(GetTouchCount(), 0);
    EXPECT_EQ(GetFingerDownCount(), 0);
}

TEST_F(TouchInputTest, AccelerometerQueueHoldsOnlyTheCurrentFramesReadings)
{
    // Readings can be seen as soon as they are pushed, without waiting for a new frame. The time
    // difference is the gap between two readings: 10.25 - 10.0 = 0.25.
    PushAccelerationSample(0.1f, 0.2f, -1.0f, 10.0);
    PushAccelerationSample(0.3f, 0.2f, -1.0f, 10.25);
    ASSERT_EQ(GetAccelerationEvents().size(), 2u);
    EXPECT_EQ(GetAccelerationEvents()[0].deltaTime, 0.0f) << "the first reading has no predecessor";
    EXPECT_FLOAT_EQ(GetAccelerationEvents()[1].deltaTime, 0.25f);
    EXPECT_EQ(GetLastAccelerationXY(), Vector2f(0.3f, 0.2f));
    EXPECT_EQ(GetLastAccelerationZ(), -1.0f);

    AgeTouches();
    // The older readings are gone in the new frame, but the time of the last one is still known:
    // 10.5 - 10.25 = 0.25.
    PushAccelerationSample(0.5f, 0.0f, 0.0f, 10.5);
    ASSERT_EQ(GetAccelerationEvents().size(), 1u);
    EXPECT_EQ(GetAccelerationEvents()[0].x, 0.5f);
    EXPECT_FLOAT_EQ(GetAccelerationEvents()[0].deltaTime, 0.25f);

    // Clearing also forgets the last reading, whose x was 0.5, and not just the queue.
    ClearAccelerationQueue();
    EXPECT_TRUE(GetAccelerationEvents().empty());
    EXPECT_EQ(GetLastAccelerationXY(), Vector2f(0, 0));
}

TEST_F(TouchInputTest, GyroscopeIsNeverRunningSoItReadsZeroRatesAndIdentityAttitude)
{
    StartGyroscope();
    UpdateInputFromTouches();
    const MotionRecord& motion = GetMotionRecord();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(motion.gyroRotationRate[i], 0.0f);
        EXPECT_EQ(motion.rotationRate[i], 0.0f);
        EXPECT_EQ(motion.gravity[i], 0.0f);
        EXPECT_EQ(motion.userAcceleration[i], 0.0f);
    }
    EXPECT_EQ(motion.attitude[0], 0.0f);
    // The attitude is a quaternion with its real part last, so the identity has its 1 at index 3.
    EXPECT_EQ(motion.attitude[3], 1.0f);
    EXPECT_EQ(GetInputFrameCount(), 2u) << "the input step ages the touch table";
}
} // namespace
