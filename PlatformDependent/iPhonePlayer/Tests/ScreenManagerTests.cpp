/*
 * Checks how screen managers turn orientation changes and resolution requests into a current size.
 * ScreenManagerIPhone is tested through the global manager, with the window rectangles collected
 * in gWindowRects and the preferences kept in the fixture's own store, so a change can be followed
 * to both places. The base class is tested on local objects, one of them with an override that
 * records its calls. In both, a queued request takes effect at the next Update and is then
 * forgotten.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "Platform/DeviceProfile.h"
#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

namespace
{
// Filled by the setter that SetUp installs. It lives outside the fixture, so the lambda needs no
// capture.
std::vector<Rectf> gWindowRects;

class ScreenManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gWindowRects.clear();
        SetScreenWindowRectSetter([](const Rectf& rect) { gWindowRects.push_back(rect); });
        InitScreenManager();
        // The static cast holds as long as InitScreenManager creates a ScreenManagerIPhone.
        m_Screen = static_cast<ScreenManagerIPhone*>(GetScreenManagerPtr());
        m_Screen->SetScreenSize(320, 480);
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        SetScreenWindowRectSetter(nullptr);
        // The idle timer setting lives outside the fixture, so it is put back here for the tests
        // that follow.
        SetIdleTimerDisabled(false);
    }
    struct Keys
    {
        int width, height, fullScreen;
        bool operator==(const Keys&) const = default;
    };
    // Reads the keys back with -1 for an absent one, so comparing with a row's size also fails
    // when a key was never written.
    static Keys WrittenKeys()
    {
        return {PlayerPrefs::GetInt("Screenmanager Resolution Width", -1),
                PlayerPrefs::GetInt("Screenmanager Resolution Height", -1),
                PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1)};
    }

    // Members are constructed before SetUp and destroyed after TearDown, so this store is the
    // standard one both when the manager is created and when it is released. The scope is declared
    // after the store it refers to and therefore goes first.
    UserDefaults m_Store{""};
    ScopedStandardUserDefaults m_Scope{m_Store};
    ScreenManagerIPhone* m_Screen = nullptr;
};
} // namespace

TEST_F(ScreenManagerTest, OrientationChangesOrderWidthAndHeight)
{
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kPortrait);
    // The rows run in order on one manager, so each starts from the size the one before left. From
    // 320 by 480, landscape left gives 480 by 320, upside down turns it back, and auto-rotation
    // then keeps 320 by 480.
    struct Case
    {
        int orientation;
        int width, height;
        bool writes;
    } cases[] = {
        {kLandscapeLeft, 480, 320, true},
        {kLandscapeLeft, 480, 320, false}, // the current one: nothing happens
        {6, 480, 320, false},              // not an orientation
        {kPortraitUpsideDown, 320, 480, true},
        {kAutoRotation, 320, 480, true}, // stored; the size stays
        {kLandscapeRight, 480, 320, true},
    };
    for (const Case& c : cases)
    {
        // One removed key is enough to tell whether the call writes: it goes on reading -1 unless
        // it is stored again.
        m_Store.Remove("Screenmanager Resolution Width");
        gWindowRects.clear();
        m_Screen->SetScreenOrientation(c.orientation);
        EXPECT_EQ(m_Screen->GetWidth(), c.width) << c.orientation;
        EXPECT_EQ(m_Screen->GetHeight(), c.height) << c.orientation;
        if (c.writes)
        {
            EXPECT_EQ(m_Screen->GetScreenOrientation(), c.orientation);
            EXPECT_EQ(WrittenKeys(), (Keys{c.width, c.height, 0})) << c.orientation;
            ASSERT_EQ(gWindowRects.size(), 1u);
            EXPECT_EQ(gWindowRects[0], Rectf(0, 0, float(c.width), float(c.height)));
        }
        else
        {
            EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), -1) << c.orientation;
            EXPECT_TRUE(gWindowRects.empty());
        }
    }
    // The last row left the screen in landscape. The refresh rate is 60 here, where the base class
    // reports 0.
    EXPECT_EQ(m_Screen->GetCurrentResolution(), (Resolution{480, 320, 60}));
    EXPECT_TRUE(m_Screen->GetResolutions().empty());
}

TEST_F(ScreenManagerTest, QueuedRequestsApplyAtTheNextUpdate)
{
    m_Screen->SetScreenOrientation(kLandscapeLeft);
    // Landscape is current, so the requested 100 by 200 is put in order when Update applies it:
    // the longer side, 200, becomes the width.
    m_Screen->RequestResolution(100, 200, false, 30);
    EXPECT_EQ(m_Screen->GetWidth(), 480);
    m_Screen->Update();
    EXPECT_EQ(m_Screen->GetWidth(), 200);
    EXPECT_EQ(m_Screen->GetHeight(), 100);
    gWindowRects.clear();
    m_Screen->Update(); // nothing pending
    EXPECT_TRUE(gWindowRects.empty());
}

TEST_F(ScreenManagerTest, OrientationMaskSleepTimeoutAndCursor)
{
    // Each call changes one bit of the mask: 4 and 8 are set, 4 is cleared, and 8 remains.
    m_Screen->SetAllowedOrientation(4, true);
    m_Screen->SetAllowedOrientation(8, true);
    m_Screen->SetAllowedOrientation(4, false);
    EXPECT_EQ(m_Screen->GetAllowedOrientations(), 8);

    EXPECT_EQ(m_Screen->GetSleepTimeout(), 15.0f);
    // A timeout of 0 means never sleep, which is done by disabling the idle timer; a positive one
    // enables the timer again.
    m_Screen->SetSleepTimeout(0.0f);
    EXPECT_TRUE(IsIdleTimerDisabled());
    EXPECT_EQ(m_Screen->GetSleepTimeout(), 0.0f);
    m_Screen->SetSleepTimeout(30.0f);
    EXPECT_FALSE(IsIdleTimerDisabled());

    m_Screen->SetCursorLockAllowed(false);
    EXPECT_FALSE(m_Screen->GetLockCursor());
    EXPECT_TRUE(m_Screen->GetShowCursor());
}

namespace
{
// The base class with its resolution changes recorded.
class RecordingScreen : public ScreenManager
{
public:
    struct Call
    {
        int width, height;
        bool fullScreen;
        int refreshRate;
        bool operator==(const Call&) const = default;
    };
    // Keeps the full-screen flag but not the size. A later full-screen request can thus be
    // compared with the state the last change left, and it still repeats 480 by 320 after 300 by
    // 400 was recorded.
    bool SetResolution(int width, int height, bool fullScreen, int refreshRate) override
    {
        calls.push_back({width, height, fullScreen, refreshRate});
        m_FullScreen = fullScreen;
        return true;
    }
    std::vector<Call> calls;
};
} // namespace

TEST(ScreenManagerBase, DefaultsOfAScreenThatCannotChange)
{
    ScreenManager screen;
    screen.SetScreenSize(480, 320);
    EXPECT_EQ(screen.GetCurrentResolution(), (Resolution{480, 320, 0}));
    EXPECT_TRUE(screen.GetResolutions().empty());
    // The base class refuses a resolution and keeps its size, whereas an orientation is simply
    // stored.
    EXPECT_FALSE(screen.SetResolution(1, 2, true, 60));
    EXPECT_EQ(screen.GetWidth(), 480);
    EXPECT_EQ(screen.GetScreenOrientation(), kPortrait);
    screen.SetScreenOrientation(kLandscapeLeft);
    EXPECT_EQ(screen.GetScreenOrientation(), kLandscapeLeft);
    EXPECT_EQ(screen.GetSleepTimeout(), 0.0f);
    EXPECT_TRUE(screen.GetShowCursor());
    EXPECT_FALSE(screen.GetLockCursor());
}

TEST(ScreenManagerBase, PendingRequestsApplyOnceAtTheNextUpdate)
{
    RecordingScreen screen;
    screen.SetScreenSize(480, 320);
    typedef RecordingScreen::Call Call;
    // The rows share one screen and their order matters. The first leaves full screen on, so the
    // first request to turn it off is a change and the same request in the next row is not.
    struct Case
    {
        std::function<void()> request;
        std::vector<Call> applied;
    } cases[] = {
        // Two requests in one frame: only the last.
        {[&]
         {
             screen.RequestResolution(100, 200, false, 30);
             screen.RequestResolution(300, 400, true, 60);
         },
         {{300, 400, true, 60}}},
        // A side of -1 is never applied.
        {[&] { screen.RequestResolution(-1, 200, false, 30); }, {}},
        // Full screen: the current size again with the flag, refresh rate 0.
        {[&] { screen.RequestSetFullScreen(false); }, {{480, 320, false, 0}}},
        // Already in that state: nothing.
        {[&] { screen.RequestSetFullScreen(false); }, {}},
        {[] {}, {}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        screen.calls.clear();
        cases[i].request();
        EXPECT_TRUE(screen.calls.empty()) << i; // nothing before the update
        screen.Update();
        EXPECT_EQ(screen.calls, cases[i].applied) << i;
        screen.calls.clear();
        screen.Update();
        EXPECT_TRUE(screen.calls.empty()) << i; // forgotten once applied
    }
    // Full screen is already off after the rows above, so the immediate setter has nothing to
    // apply either.
    screen.SetFullScreen(false);
    EXPECT_TRUE(screen.calls.empty());
}
