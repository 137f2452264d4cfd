/*
 * Keeps the open popovers in a vector, newest at the back, and spreads them across the screen when
 * the newest anchor reaches too far right. Adding only stores the entry;
 * rearrangePopoversWithForce moves the views and then dims the older ones. The first anchor edge
 * and the first spacing are remembered and shape later arrangements.
 */
#include "AmbrelSDK/UI/QVPopoverNavStack.h"

#include <algorithm>

#include "Platform/RunLoop.h"

QVPopoverNavStack::~QVPopoverNavStack()
{
    clearAllPopovers();
}

void QVPopoverNavStack::addPopoverToStack(std::unique_ptr<PlatformPopoverController> popover,
                                          const PlatformRect& normalisedRect)
{
    QVPopoverEntry entry;
    entry.popover = std::move(popover);
    entry.startRect = normalisedRect;
    _popoverInfoStack.push_back(std::move(entry));
    // Zero means not set yet, so later anchors leave the left end of the cascade alone.
    if (_firstPopoverNormalisedX == 0)
        _firstPopoverNormalisedX = normalisedRect.x + normalisedRect.width;
}

void QVPopoverNavStack::rearrangePopoversWithForce(bool force, bool leaveGap)
{
    const float x0 = _firstPopoverNormalisedX;
    if (x0 == 0)
        return;
    const float w = screenWidth ? screenWidth() : 0;
    const PlatformRect s = empty() ? PlatformRect() : _popoverInfoStack.back().startRect;
    if ((force && _firstPopoverGap != 0) || s.x + s.width > w - 390)
    {
        const int slots = int(_popoverInfoStack.size()) - 1 + ((force || leaveGap) ? 1 : 0);
        if (slots > 0)
        {
            // With w 1024, x0 100 and three popovers, two slots give (1024 - 370 - 100) / 2 = 277:
            // the first two go to 100 and 377 and the newest keeps its wantedX. With force there
            // are three slots, about 185 apart, and all three are placed.
            float spacing = (w - 370 - x0) / float(slots);
            // The first spacing becomes a cap: later arrangements may close up but not spread
            // wider.
            if (_firstPopoverGap == 0)
                _firstPopoverGap = spacing;
            else
                spacing = std::min(spacing, _firstPopoverGap);
            for (int i = 0; i < int(_popoverInfoStack.size()) && i < slots; ++i)
                _popoverInfoStack[size_t(i)].wantedX = x0 + spacing * float(i);
            for (QVPopoverEntry& entry : _popoverInfoStack)
            {
                const float current = entry.currentX.value_or(0);
                const float wanted = entry.wantedX.value_or(0);
                // A missing wantedX reads as 0, so an entry not yet placed stays where it is.
                if (wanted == 0)
                    continue;
                entry.currentX = wanted;
                // Overwritten by each placed entry, so after the loop it holds the move of the
                // last one placed.
                _lastPopoverShift = wanted - current;
                if (PlatformView* view = entry.popover->GetPopoverView())
                {
                    PlatformRect frame = view->GetFrame();
                    frame.x = wanted;
                    view->SetFrame(frame);
                }
            }
        }
    }
    dimPopovers();
    // What follows the arrangement: the newest anchor moves with its popover.
    if (_lastPopoverAdded != nullptr && _lastPopoverShift != 0 && !empty())
        _popoverInfoStack.back().startRect.x += _lastPopoverShift;
}

void QVPopoverNavStack::dimPopovers()
{
    if (!setDimAmount)
        return;
    const size_t n = _popoverInfoStack.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Four popovers get 0.6, 0.6, 0.2 and 0, oldest first.
        const size_t fromTop = n - 1 - i;
        setDimAmount(*_popoverInfoStack[i].popover, fromTop == 0 ? 0.0f : fromTop == 1 ? 0.2f : 0.6f);
    }
}

void QVPopoverNavStack::clearPopover(PlatformPopoverController* popover)
{
    auto found = std::find_if(_popoverInfoStack.begin(), _popoverInfoStack.end(),
                              [popover](const QVPopoverEntry& entry) { return entry.popover.get() == popover; });
    if (found == _popoverInfoStack.end())
        return;
    if (_lastPopoverAdded == popover)
        _lastPopoverAdded = nullptr;
    found->popover->Dismiss(true);
    // The content may be telling its owner right now: it goes at the end of the turn.
    std::shared_ptr<PlatformViewController> content = found->popover->GetContentViewController();
    PerformOnMainThreadWithoutWaiting(nullptr, [content] {});
    // Destroys the controller, so the caller's pointer dangles from here on.
    _popoverInfoStack.erase(found);
}

bool QVPopoverNavStack::clearLastPopover()
{
    if (!empty())
        clearPopover(_popoverInfoStack.back().popover.get());
    // Runs on an emptied stack too: force then gives 0 slots and nothing moves.
    rearrangePopoversWithForce(true, false);
    return !empty();
}

void QVPopoverNavStack::clearAllPopovers()
{
    for (QVPopoverEntry& entry : _popoverInfoStack)
        entry.popover->Dismiss(false);
    _popoverInfoStack.clear();
    _lastPopoverAdded = nullptr;
}

void QVPopoverNavStack::tellClientPopoversActivated()
{
    if (_popoversActivatedBuffer)
        return;
    // Set before the call, so a nested activation from tellSession returns early.
    _popoversActivatedBuffer = true;
    if (tellSession)
        tellSession(true);
}

void QVPopoverNavStack::tellClientPopoversDeactivated()
{
    if (!_popoversActivatedBuffer)
        return;
    _popoversActivatedBuffer = false;
    if (tellSession)
        tellSession(false);
}

// Only the basic form in cases 4 and 2 depends on the bar: a 320 by 44 bar gives {0, 704} and
// {448, 980}.
PlatformPoint QVPadRootOriginWithoutPopovers(int deviceOrientation, bool fullNavigation, PlatformSize bar)
{
    switch (deviceOrientation)
    {
    case 4:
        return fullNavigation ? PlatformPoint{0, 932} : PlatformPoint{0, 1024 - bar.width};
    case 3:
        return fullNavigation ? PlatformPoint{142, 0} : PlatformPoint{415, 0};
    case 2:
        return fullNavigation ? PlatformPoint{676, 398} : PlatformPoint{768 - bar.width, 1024 - bar.height};
    default:
        return {0, 0};
    }
}
