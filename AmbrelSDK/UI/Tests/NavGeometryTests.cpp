/*
 * Pins down the phone layout and the decision on a bar press, both as pure functions of their
 * arguments. Frames are checked for portrait and landscape, page transitions by a table of start
 * and end origins per animation code, and presses by a table of inputs and expected actions.
 */
#include <gtest/gtest.h>

#include "AmbrelSDK/UI/QVNavGeometry.h"

TEST(PhoneNavGeometry, FramesAndTransitions)
{
    // The first flag selects landscape, where the bar takes the left 160 points and the page
    // starts at x = 160. The second only shortens the page, from 320 to 265 or 159.
    EXPECT_EQ(QVPhonePageFrame(false, false), (QVNavRect{0, 0, 320, 320}));
    EXPECT_EQ(QVPhonePageFrame(true, false), (QVNavRect{160, 0, 320, 320}));
    EXPECT_EQ(QVPhonePageFrame(false, true), (QVNavRect{0, 0, 320, 265}));
    EXPECT_EQ(QVPhonePageFrame(true, true), (QVNavRect{160, 0, 320, 159}));
    EXPECT_EQ(QVPhoneBarFrame(false), (QVNavRect{0, 320, 320, 160}));
    EXPECT_EQ(QVPhoneBarFrame(true), (QVNavRect{0, 0, 160, 320}));
    EXPECT_EQ(QVPhoneRootBounds(true), (QVNavRect{0, 0, 480, 320}));

    // code, before and after origins in portrait, then in landscape.
    const int table[][9] = {
        {0, 0, 0, 0, 0, 160, 0, 160, 0},        {1, 320, 0, 0, 0, 480, 0, 160, 0},
        {2, 0, 320, 0, 0, 160, 320, 160, 0},    {3, -320, 0, 0, 0, -160, 0, 160, 0},
        {4, 0, 0, 320, 0, 160, 0, 480, 0},      {5, 320, 0, 0, 0, 480, 0, 160, 0},
    };
    // Landscape adds 160 to x and keeps y: code 1 slides from x = 320 to 0 in portrait and from
    // 480 to 160 in landscape.
    for (const auto& row : table)
    {
        const int code = row[0];
        EXPECT_EQ(QVPhoneRectBeforeAnimation(code, false), (QVNavRect{double(row[1]), double(row[2]), 320, 320})) << code;
        EXPECT_EQ(QVPhoneRectAfterAnimation(code, false), (QVNavRect{double(row[3]), double(row[4]), 320, 320})) << code;
        EXPECT_EQ(QVPhoneRectBeforeAnimation(code, true), (QVNavRect{double(row[5]), double(row[6]), 320, 320})) << code;
        EXPECT_EQ(QVPhoneRectAfterAnimation(code, true), (QVNavRect{double(row[7]), double(row[8]), 320, 320})) << code;
    }
}

TEST(PhoneNavGeometry, BarPresses)
{
    struct Case
    {
        QVBarPress press;
        QVBarPressAction action;
    };
    // The selected tab is fixed to hometab, so the id alone decides whether a row presses the
    // current tab.
    auto press = [](const char* id, const char* type, size_t history, bool full = true, bool handover = false) {
        QVBarPress p;
        p.id = id;
        p.itemType = type;
        p.selectedTabId = "hometab";
        p.historyCount = history;
        p.fullNavigationActive = full;
        p.tabHandoverRunning = handover;
        return p;
    };
    // The back button closes the interface only with a single history entry and full navigation
    // off; otherwise it goes back. A running handover blocks tabs and buttons alike.
    const Case cases[] = {
        {press("hometab", "tab", 1), QVBarPressAction::kNothing}, // the selected tab with one entry
        {press("hometab", "tab", 2), QVBarPressAction::kOpenTab},
        {press("friendstab", "tab", 1), QVBarPressAction::kOpenTab},
        {press("friendstab", "tab", 1, true, true), QVBarPressAction::kNothing}, // during a handover
        {press("closebutton", "button", 1, true, true), QVBarPressAction::kNothing},
        {press("backbutton", "button", 1, false), QVBarPressAction::kCloseInterface},
        {press("backbutton", "button", 1, true), QVBarPressAction::kGoBack},
        {press("backbutton", "button", 3, false), QVBarPressAction::kGoBack},
        {press("closebutton", "button", 3), QVBarPressAction::kCloseInterface},
        {press("logo", "image", 3), QVBarPressAction::kNothing},
    };
    // The casts to int let a failed comparison print plain numbers.
    for (const Case& c : cases)
        EXPECT_EQ(int(QVDecideBarPress(c.press)), int(c.action)) << c.press.id << " " << c.press.historyCount;
}
