#pragma once
// Touch events for the touch-table and mouse-emulation tests, in view points
// (y down) on a screen whose height the fixture chooses.
#include <cstdint>
#include <vector>

#include "PlatformDependent/iPhonePlayer/TouchInput.h"

inline ReportedTouch MakeTouch(uintptr_t identity, int phase, Vector2f at, Vector2f from, double time,
                               int taps = 1)
{
    ReportedTouch touch;
    touch.identity = identity;
    touch.phase = phase;
    touch.location = at;
    touch.previousLocation = from;
    touch.timestamp = time;
    touch.tapCount = taps;
    return touch;
}

inline ReportedTouch Began(uintptr_t identity, Vector2f at, double time = 1.0, int taps = 1)
{
    return MakeTouch(identity, kTouchBegan, at, at, time, taps);
}

// One event whose set of live touches is the changed ones plus `alsoAlive`;
// ended and cancelled touches are no longer alive.
inline void SendTouches(std::vector<ReportedTouch> changed, std::vector<uintptr_t> alsoAlive = {})
{
    std::vector<uintptr_t> alive = alsoAlive;
    for (const ReportedTouch& touch : changed)
        if (touch.phase != kTouchEnded && touch.phase != kTouchCanceled)
            alive.push_back(touch.identity);
    HandleTouchEvent(changed, alive);
}
