/*
 * Keeps one pending action in a global and empties it before the call, so the action can register
 * another.
 */
#include "AmbrelSDK/Core/QVPullTabClosing.h"

namespace
{
std::function<void()> gOnClosedForGood;
}

void QVRunWhenPullTabClosesForGood(std::function<void()> action)
{
    gOnClosedForGood = std::move(action);
}

void QVPullTabClosedForGood()
{
    std::function<void()> action = std::move(gOnClosedForGood);
    gOnClosedForGood = nullptr;
    if (action)
        action();
}
