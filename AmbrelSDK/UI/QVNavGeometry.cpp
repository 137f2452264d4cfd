/*
 * Computes the phone layout in points and decides what a bar press does, from its arguments alone.
 * A square page and a bar half as deep fill the screen: the bar lies below the page in portrait
 * and to its left in landscape.
 */
#include "AmbrelSDK/UI/QVNavGeometry.h"

namespace
{
const double kPage = 320;
const double kBar = 160;
} // namespace

QVNavRect QVPhoneRootBounds(bool landscape)
{
    return landscape ? QVNavRect{0, 0, 480, 320} : QVNavRect{0, 0, 320, 480};
}

QVNavRect QVPhoneBarFrame(bool landscapeBar)
{
    return landscapeBar ? QVNavRect{0, 0, kBar, kPage} : QVNavRect{0, kPage, kPage, kBar};
}

QVNavRect QVPhonePageFrame(bool landscape, bool keyboardIsOut)
{
    if (landscape)
        return {kBar, 0, kPage, keyboardIsOut ? 159.0 : kPage};
    return {0, 0, kPage, keyboardIsOut ? 265.0 : kPage};
}

QVNavRect QVPhoneRectBeforeAnimation(int code, bool landscape)
{
    const double home = landscape ? kBar : 0;
    double x = home, y = 0;
    switch (code)
    {
    case 0:
    case 4:
        break;
    case 2:
        y = kPage;
        break;
    case 3:
        // One page width left of home in both cases: 0 - 320 = -320 in portrait, 160 - 320 = -160
        // in landscape.
        x = landscape ? -kBar : -kPage;
        break;
    default: // 1 and anything above 4
        x = home + kPage;
        break;
    }
    return {x, y, kPage, kPage};
}

QVNavRect QVPhoneRectAfterAnimation(int code, bool landscape)
{
    const double home = landscape ? kBar : 0;
    // Code 4 leaves to the right, ending at x = 320 in portrait or 480 in landscape; other codes
    // end at home.
    return {code == 4 ? home + kPage : home, 0, kPage, kPage};
}

QVBarPressAction QVDecideBarPress(const QVBarPress& press)
{
    if (press.tabHandoverRunning)
        return QVBarPressAction::kNothing;
    if (press.itemType == "tab")
    {
        // Pressing the selected tab does something only when there is deeper history to leave.
        if (press.id == press.selectedTabId && press.historyCount < 2)
            return QVBarPressAction::kNothing;
        return QVBarPressAction::kOpenTab;
    }
    if (press.id == "backbutton")
    {
        if (press.historyCount <= 1 && !press.fullNavigationActive)
            return QVBarPressAction::kCloseInterface;
        return QVBarPressAction::kGoBack;
    }
    if (press.id == "closebutton")
        return QVBarPressAction::kCloseInterface;
    return QVBarPressAction::kNothing;
}
