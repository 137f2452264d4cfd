#pragma once
// The kit's clocks: milliseconds of the monotonic platform clock (Platform/Clock,
// which tests can replace), and a whole-second wall clock for the callers'
// coarse time-outs (replaceable through SetWallClockSource).
#include <cstdint>

namespace RakNet
{
uint64_t GetTime();

typedef int32_t (*WallClockSource)();
// Seconds since the epoch from the installed source (the system's by default).
int32_t GetWallClockSeconds();
// Null restores the system's clock. Answers the source before (null for the
// system's). Meant for test set-up, not while other threads read the clock.
WallClockSource SetWallClockSource(WallClockSource source);
} // namespace RakNet
