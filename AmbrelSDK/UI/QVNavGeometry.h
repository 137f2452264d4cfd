#pragma once
// The iPhone navigation's geometry and its bar-press rules: a 320 x 320 page
// area beside a skinned bar (320 x 160 at the bottom in portrait, 160 x 320 at
// the left in landscape), the page's frame while the keyboard is out, the
// start and end frames of each page transition, and what a bar press does.
#include <string>

struct QVNavRect
{
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const QVNavRect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

QVNavRect QVPhoneRootBounds(bool landscape);
// The bar of the given orientation (each bar is shown only in its own orientation).
QVNavRect QVPhoneBarFrame(bool landscapeBar);
QVNavRect QVPhonePageFrame(bool landscape, bool keyboardIsOut);
// Transition codes: 0 none, 1 forward, 2 up from below, 3 in from the left,
// 4 back (the front page leaves to the right); codes above 4 act as 1.
QVNavRect QVPhoneRectBeforeAnimation(int code, bool landscape);
QVNavRect QVPhoneRectAfterAnimation(int code, bool landscape);

enum class QVBarPressAction
{
    kNothing,
    kOpenTab,          // empty the history and form models, open the tab's page
    kGoBack,           // pop with code 4 (0 on an iPad)
    kCloseInterface,   // the session closes the interface
};

struct QVBarPress
{
    std::string id;
    std::string itemType;
    std::string selectedTabId;
    size_t historyCount = 0;
    bool fullNavigationActive = false;
    bool tabHandoverRunning = false; // a tab's page is being handed to the main thread
};

QVBarPressAction QVDecideBarPress(const QVBarPress& press);
