#include <gtest/gtest.h>

#include "Platform/DeviceProfile.h"
#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

namespace
{
std::vector<Rectf> gWindowRects;

class ScreenManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gWindowRects.clear();
        SetScreenWindowRectSetter([](const Rectf& rect) { gWindowRects.push_back(rect); });
        InitScreenManager();
        m_Screen = static_cast<ScreenManagerIPhone*>(GetScreenManagerPtr());
        m_Screen->SetScreenSize(320, 480);
    }
    void TearDown() override
    {
        ReleaseScreenManager();
        SetScreenWindowRectSetter(nullptr);
        SetIdleTimerDisabled(false);
    }
    struct Keys
    {
        int width, height, fullScreen;
        bool operator==(const Keys&) const = default;
    };
    static Keys WrittenKeys()
    {
        return {PlayerPrefs::GetInt("Screenmanager Resolution Width", -1),
                PlayerPrefs::GetInt("Screenmanager Resolution Height", -1),
                PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1)};
    }

    UserDefaults m_Store{""};
    ScopedStandardUserDefaults m_Scope{m_Store};
    ScreenManagerIPhone* m_Screen = nullptr;
};
} // namespace

TEST_F(ScreenManagerTest, OrientationChangesOrderWidthAndHeight)
{
    EXPECT_EQ(m_Screen->GetScreenOrientation(), kPortrait);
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
    EXPECT_EQ(m_Screen->GetCurrentResolution(), (Resolution{480, 320, 60}));
    EXPECT_TRUE(m_Screen->GetResolutions().empty());
}

TEST_F(ScreenManagerTest, QueuedRequestsApplyAtTheNextUpdate)
{
    m_Screen->SetScreenOrientation(kLandscapeLeft);
    m_Screen->RequestSetResolution(100, 200, false, 30);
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
    m_Screen->SetAllowedOrientation(4, true);
    m_Screen->SetAllowedOrientation(8, true);
    m_Screen->SetAllowedOrientation(4, false);
    EXPECT_EQ(m_Screen->GetAllowedOrientations(), 8);

    EXPECT_EQ(m_Screen->GetSleepTimeout(), 15.0f);
    m_Screen->SetSleepTimeout(0.0f);
    EXPECT_TRUE(IsIdleTimerDisabled());
    EXPECT_EQ(m_Screen->GetSleepTimeout(), 0.0f);
    m_Screen->SetSleepTimeout(30.0f);
    EXPECT_FALSE(IsIdleTimerDisabled());

    m_Screen->SetCursorLockAllowed(false);
    EXPECT_FALSE(m_Screen->GetLockCursor());
    EXPECT_TRUE(m_Screen->GetShowCursor());
}
