/*
 * Forwards pause requests through one replaceable function pointer; installing null makes requests
 * do nothing again.
 */
#include "PlatformDependent/iPhonePlayer/PlatformPlayerHooks.h"

namespace
{
void (*gSetPlayerPause)(int state) = nullptr;
}

void RequestPlayerPause(int state)
{
    if (gSetPlayerPause != nullptr)
        gSetPlayerPause(state);
}

void SetPlayerPauseHook(void (*setPlayerPause)(int state))
{
    gSetPlayerPause = setPlayerPause;
}
