/*
 * Feeds touches through the input step and checks the mouse keys, position, movement and GUI
 * events that come out. A test queues touches with SendTouches and then calls Frame, which closes
 * the previous input frame and runs UpdateInputFromTouches. The sink installed in SetUp collects
 * events in gSent, which Frame empties, so the checks see the latest frame only. Expected mouse
 * positions are surface pixels with y up, while event positions have y down.
 */
#include <gtest/gtest.h>

#include <vector>

#include "PlatformDependent/iPhonePlayer/MouseEmulation.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/DeviceInput/TimeManager.h"

void RegisterClass_TimeManager();
void RegisterClass_InputManager();

namespace
{
const int kButton0 = 323, kButton1 = 324, kButton2 = 325;
const float kHeight = 480.0f;

struct SentEvent
{
    EmulatedMouseEvent event;
    bool replaceCurrent;
};
std::vector<SentEvent> gSent;

// Surface pixels (y up) to the view points that produce them.
Vector2f View(float x, float y)
{
    // At height 480 the surface point (100, 200) is the view point (100, 280). This holds for
    // content scale 1 only.
    return Vector2f(x, kHeight - y);
}

class MouseEmulationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegisterClassesForTests({&RegisterClass_TimeManager, &RegisterClass_InputManager});
        SetGameManager(kTimeManager, CreateForTests<TimeManager>());
        m_Input = CreateForTests<InputManager>();
        SetGameManager(kInputManager, m_Input);
        InitScreenManager();
        // The height has to equal kHeight, because View and the expected event positions flip y
        // against that constant.
        GetScreenManager().SetScreenSize(320, static_cast<int>(kHeight));
        SetTouchContentScale(1.0f);
        InitPlatformInput();
        // The emulation's state outlives the fixture; without the reset, the first movement would
        // start from the last position of the test before.
        ResetMouseEmulationForTests();
        gSent.clear();
        // The sink is a plain function pointer, so the lambda can capture nothing and the events
        // go to a global.
        SetMouseEventSink(
            [](const EmulatedMouseEvent& event, bool replace) {
                gSent.push_back({event, replace});
            });
    }
    void TearDown() override
    {
        // Removed first, so nothing later in the teardown can add events.
        SetMouseEventSink(nullptr);
        InitPlatformInput();
        ResetMouseEmulationForTests();
        ReleaseScreenManager();
        DestroyAllLiveObjectsForTests();
    }
    // The input step, then the end of the player's frame.
    void Frame()
    {
        // Closing the previous frame clears its mouse movement, so a frame without touches reads a
        // movement of zero.
        m_Input->EndFrame();
        gSent.clear();
        UpdateInputFromTouches();
    }
    void ExpectButtons(bool b0, bool b1, bool b2)
    {
        EXPECT_EQ(m_Input->IsKeyHeldOrPressed(kButton0), b0);
        EXPECT_EQ(m_Input->IsKeyHeldOrPressed(kButton1), b1);
        EXPECT_EQ(m_Input->IsKeyHeldOrPressed(kButton2), b2);
    }
    InputManager* m_Input = nullptr;
};

TEST_F(MouseEmulationTest, TwoFingersAverageTheirPositionsAndHoldTwoButtons)
{
    SendTouches({Began(1, View(100, 200)), Began(2, View(300, 400))});
    Frame();
    // The averages are (100 + 300) / 2 = 200 and (200 + 400) / 2 = 300.
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(200, 300));
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f(200, 300, 0)) << "the first touch moves from (0, 0)";
    ExpectButtons(true, true, false);

    // The movement comes first, then the buttons in rising order. It is a drag because the keys
    // are set before the events are made, and it names button 1 because that one wins when both
    // are held.
    ASSERT_EQ(gSent.size(), 3u);
    struct Expected
    {
        int type, button;
        bool replace;
    } expected[] = {{kMouseDrag, 1, false}, {kMouseDown, 0, false}, {kMouseDown, 1, false}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(gSent[i].event.type, expected[i].type) << i;
        EXPECT_EQ(gSent[i].event.button, expected[i].button) << i;
        EXPECT_EQ(gSent[i].replaceCurrent, expected[i].replace) << i;
        EXPECT_EQ(gSent[i].event.position, Vector2f(200, kHeight - 300)) << "the GUI's y grows downwards";
        EXPECT_EQ(gSent[i].event.pressure, 1.0f);
        EXPECT_EQ(gSent[i].event.clickCount, 1);
    }
}

TEST_F(MouseEmulationTest, FingerCountDecidesWhichButtonsAreHeld)
{
    // Five fingers hold the same three buttons as three do, since the emulation handles no button
    // past 2.
    struct Case
    {
        int fingers;
        bool b0, b1, b2;
    } cases[] = {
        {1, true, false, false}, {2, true, true, false}, {3, true, true, true}, {5, true, true, true}};
    for (const Case& c : cases)
    {
        InitPlatformInput();
        std::vector<ReportedTouch> touches;
        for (int i = 0; i < c.fingers; ++i)
            touches.push_back(Began(100 + i, View(10.0f * i, 10)));
        SendTouches(touches);
        Frame();
        SCOPED_TRACE(c.fingers);
        ExpectButtons(c.b0, c.b1, c.b2);
        // Lift every finger so that the next case starts with no buttons.
        std::vector<ReportedTouch> ends;
        for (int i = 0; i < c.fingers; ++i)
            ends.push_back(MakeTouch(100 + i, kTouchEnded, View(10.0f * i, 10), View(10.0f * i, 10), 2.0));
        SendTouches(ends);
        Frame();
        ExpectButtons(false, false, false);
    }
}

TEST_F(MouseEmulationTest, LiftingFingersReleasesTheirButtonsAtTheNextInputStep)
{
    SendTouches({Began(1, View(100, 200)), Began(2, View(300, 400))});
    Frame();
    // Finger 2 lifts at x 500 while finger 1 rests at x 100, so the average moves from 200 to (100
    // + 500) / 2 = 300.
    SendTouches({MakeTouch(2, kTouchEnded, View(500, 400), View(300, 400), 1.5)}, {1});
    Frame();
    EXPECT_TRUE(m_Input->IsKeyHeldOrPressed(kButton0));
    EXPECT_TRUE(m_Input->IsKeyReleased(kButton1));
    // The ended touch is still current, so it still pulls the average.
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(300, 300));
    ASSERT_EQ(gSent.size(), 2u);
    // Button 1 is already released when the movement is sent, so the drag names button 0.
    EXPECT_EQ(gSent[0].event.type, kMouseDrag);
    EXPECT_EQ(gSent[0].event.button, 0);
    EXPECT_EQ(gSent[1].event.type, kMouseUp);
    EXPECT_EQ(gSent[1].event.button, 1);

    SendTouches({MakeTouch(1, kTouchEnded, View(100, 200), View(100, 200), 1.6)});
    EXPECT_TRUE(m_Input->IsKeyHeldOrPressed(kButton0)) << "events alone change no buttons";
    Frame();
    EXPECT_TRUE(m_Input->IsKeyReleased(kButton0));
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(100, 200));
    // Finger 1 has not moved, but with finger 2 gone from the average the position goes from (300,
    // 300) to (100, 200), which sends a movement event before the release.
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[0].event.type, kMouseMove) << "no button is held any more";
    EXPECT_TRUE(gSent[0].replaceCurrent);
    EXPECT_EQ(gSent[1].event.type, kMouseUp);
    EXPECT_EQ(gSent[1].event.button, 0);

    // No touches: the position stays, the movement is the cleared one.
    Frame();
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(100, 200));
    EXPECT_EQ(m_Input->GetMouseDelta(), Vector3f(0, 0, 0));
    // A zero movement and unchanged buttons leave nothing to send.
    EXPECT_TRUE(gSent.empty());
}

TEST_F(MouseEmulationTest, ATapWithinOneFrameStillPressesAndReleases)
{
    SendTouches({Began(1, View(40, 60))});
    SendTouches({MakeTouch(1, kTouchEnded, View(40, 60), View(40, 60), 1.01)});
    Frame();
    // Both touch events arrived before this frame, yet the press must show here; the release
    // follows one frame later.
    EXPECT_TRUE(m_Input->IsKeyPressed(kButton0));
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(40, 60));
    // The first of the two events is the drag from (0, 0) to (40, 60).
    ASSERT_EQ(gSent.size(), 2u);
    EXPECT_EQ(gSent[1].event.type, kMouseDown);

    Frame();
    EXPECT_TRUE(m_Input->IsKeyReleased(kButton0));
    ASSERT_EQ(gSent.size(), 1u) << "the finger did not move";
    EXPECT_EQ(gSent[0].event.type, kMouseUp);
    // The input manager keeps the last position, so the release is reported where the tap was.
    EXPECT_EQ(gSent[0].event.position, Vector2f(40, kHeight - 60));
}

TEST_F(MouseEmulationTest, ARestingFingerSendsNoMovementAndASecondTapCountsTwoClicks)
{
    SendTouches({Began(1, View(10, 10))});
    Frame();
    // The second frame has no new touch report: the average is the same and the button matches the
    // last state sent, so no event follows.
    Frame();
    EXPECT_TRUE(m_Input->IsKeyHeldOrPressed(kButton0));
    EXPECT_TRUE(gSent.empty());

    SendTouches({MakeTouch(1, kTouchEnded, View(10, 10), View(10, 10), 1.1)});
    Frame();
    // A new touch with a tap count of 2, which becomes the event's click count. It lands on the
    // same spot, so no movement event comes before the button goes down.
    SendTouches({Began(2, View(10, 10), 1.2, 2)});
    Frame();
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].event.type, kMouseDown);
    EXPECT_EQ(gSent[0].event.clickCount, 2);
}

TEST_F(MouseEmulationTest, PositionsAreSurfacePixelsAtContentScaleTwo)
{
    GetScreenManager().SetScreenSize(640, 960);
    SetTouchContentScale(2.0f);
    // At scale 2 the points become (100, 200) and (300, 600) from the top. Against a height of 960
    // their y values are 760 and 360, which average to 560; the GUI flip then gives 960 - 560 =
    // 400.
    SendTouches({Began(1, {50, 100}), Began(2, {150, 300})});
    Frame();
    EXPECT_EQ(m_Input->GetMousePosition(), Vector2f(200, 560));
    ASSERT_FALSE(gSent.empty());
    EXPECT_EQ(gSent[0].event.position, Vector2f(200, 400));
}
} // namespace
