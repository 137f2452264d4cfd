#pragma once
// The iPad navigation's stack of popovers, first opened first: later
// popovers cascade to the right of earlier ones without leaving the screen,
// older ones are dimmed, and the session hears once when popovers become
// active and once when they are all gone. Coordinates are the full-screen
// button's. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/PlatformPopover.h"

struct QVPopoverEntry
{
    std::unique_ptr<PlatformPopoverController> popover;
    PlatformRect startRect;           // the anchor
    std::optional<float> wantedX;     // where the latest rearrangement puts the popover's view
    std::optional<float> currentX;    // where the popover's view was last moved
};

class QVPopoverNavStack
{
public:
    // Width of the full-screen button's bounds.
    std::function<float()> screenWidth;
    // The dim amount of a popover's content (0 for the top one).
    std::function<void(PlatformPopoverController& popover, float amount)> setDimAmount;
    // The session hears that popovers are active (true) or all gone (false).
    std::function<void(bool active)> tellSession;

    ~QVPopoverNavStack();

    void addPopoverToStack(std::unique_ptr<PlatformPopoverController> popover, const PlatformRect& normalisedRect);
    void rearrangePopoversWithForce(bool force, bool leaveGap);
    void dimPopovers();

    // Dismisses and forgets the popover.
    void clearPopover(PlatformPopoverController* popover);
    // The top one, then the rest rearrange; answers whether any remain.
    bool clearLastPopover();
    void clearAllPopovers();

    // Each change reaches the session once.
    void tellClientPopoversActivated();
    void tellClientPopoversDeactivated();

    size_t count() const { return _popoverInfoStack.size(); }
    bool empty() const { return _popoverInfoStack.empty(); }
    QVPopoverEntry* top() { return empty() ? nullptr : &_popoverInfoStack.back(); }
    std::vector<QVPopoverEntry>& entries() { return _popoverInfoStack; }

    float _firstPopoverNormalisedX = 0;
    float _firstPopoverGap = 0;
    float _lastPopoverShift = 0;
    PlatformPopoverController* _lastPopoverAdded = nullptr;
    bool _popoversActivatedBuffer = false;

private:
    std::vector<QVPopoverEntry> _popoverInfoStack;
};

// Where the root view stands while no popover is open (it then shrinks to the
// bar): by device orientation, for the full or basic navigation.
PlatformPoint QVPadRootOriginWithoutPopovers(int deviceOrientation, bool fullNavigation, PlatformSize bar);
