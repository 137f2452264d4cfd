/*
 * Offers touches and wheel turns of the GL view to the application window's views and reports
 * which ones they took. Points are first turned into window coordinates. A touch the window
 * accepts has its identity kept in one shared list until it ends or is cancelled, and its later
 * phases are decided by that list alone.
 */
#include "Platform/PlatformOverlay.h"

#include <algorithm>
#include <vector>

#include "Platform/PlatformTableView.h"
#include "Platform/PlatformViews.h"

namespace
{
std::vector<uintptr_t> gKitTouches;
} // namespace

// In a 320 x 480 window, the point (100, 20) becomes (300, 100) in orientation 3 and (20, 380) in
// orientation 4.
void OverlayPointFromViewPoint(float x, float y, int orientation, float& windowX, float& windowY)
{
    const PlatformRect window = GetApplicationWindow().GetBounds();
    switch (orientation)
    {
    case 2:
        windowX = window.width - x, windowY = window.height - y;
        break;
    case 3:
        windowX = window.width - y, windowY = x;
        break;
    case 4:
        windowX = y, windowY = window.height - x;
        break;
    default:
        windowX = x, windowY = y;
        break;
    }
}

bool OverlayTakesWheel(float x, float y, float lines, int orientation)
{
    PlatformWindow& window = GetApplicationWindow();
    if (window.IsHidden())
        return false;
    PlatformPoint point;
    OverlayPointFromViewPoint(x, y, orientation, point.x, point.y);
    constexpr float kPointsALine = 44.0f;
    for (PlatformView* view = window.HitTest(point); view != nullptr; view = view->GetSuperview())
    {
        PlatformTableView* table = dynamic_cast<PlatformTableView*>(view);
        // A table with scrolling switched off is passed over, so a scrolling table around it can
        // still take the wheel.
        if (table == nullptr || !table->IsScrollEnabled())
            continue;
        const float most = std::max(0.0f, table->GetContentSize().height - table->GetBounds().height);
        const PlatformPoint offset = table->GetContentOffset();
        // One line up from offset 100 gives 56; from 30 it would give -14 and is held at 0. The
        // wheel counts as taken even at either end.
        table->SetContentOffset({offset.x, std::clamp(offset.y - lines * kPointsALine, 0.0f, most)});
        return true;
    }
    return false;
}

bool IsOverlayTouch(uintptr_t identity)
{
    return std::find(gKitTouches.begin(), gKitTouches.end(), identity) != gKitTouches.end();
}

bool OverlayTakesTouch(uintptr_t identity, int phase, float x, float y, int orientation)
{
    PlatformWindow& window = GetApplicationWindow();
    PlatformPoint point;
    OverlayPointFromViewPoint(x, y, orientation, point.x, point.y);
    // The finger's number for the window: the touch's identity folded into an int.
    const int finger = int(identity ^ (identity >> 32));
    auto known = std::find(gKitTouches.begin(), gKitTouches.end(), identity);
    switch (phase)
    {
    case 0:
        // An identity that begins again drops its old entry, or a refused touch would still count
        // as the views' and an accepted one would be listed twice.
        if (known != gKitTouches.end())
            gKitTouches.erase(known);
        if (!window.SendTouchBegan(finger, point))
        {
            window.SendTouchEnded(finger, point); // forget it: the game has this one
            return false;
        }
        gKitTouches.push_back(identity);
        return true;
    case 3:
    case 4:
        if (known == gKitTouches.end())
            return false;
        // Removed before the window is told, so IsOverlayTouch already answers false to code run
        // by that call.
        gKitTouches.erase(known);
        window.SendTouchEnded(finger, point);
        return true;
    default:
        if (known == gKitTouches.end())
            return false;
        // Any other phase, such as 2, sends nothing but is still claimed.
        if (phase == 1)
            window.SendTouchMoved(finger, point);
        return true;
    }
}

std::string DescribeApplicationWindow()
{
    return DescribeViewTree(GetApplicationWindow());
}
