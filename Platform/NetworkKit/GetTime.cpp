/*
 * Scales raw platform clock ticks to milliseconds, and reads wall-clock seconds through a
 * replaceable function pointer kept in one atomic.
 */
#include "Platform/NetworkKit/GetTime.h"

#include <atomic>
#include <ctime>

#include "Platform/Clock.h"

namespace RakNet
{
uint64_t GetTime()
{
    ClockTimebase timebase;
    // A zero denominator would divide by zero below, so it yields time 0 like a failed query.
    if (!GetClockTimebase(timebase) || timebase.denom == 0)
        return 0;
    // Ticks times numer can pass 64 bits, hence the 128-bit product. With numer 125 and denom 3,
    // 24 ticks give 1000 ns.
    const unsigned __int128 nanoseconds =
        static_cast<unsigned __int128>(GetClockTicks()) * timebase.numer / timebase.denom;
    return static_cast<uint64_t>(nanoseconds / 1000000);
}

namespace
{
std::atomic<WallClockSource> s_WallClock{nullptr};
}

int32_t GetWallClockSeconds()
{
    const WallClockSource source = s_WallClock.load(std::memory_order_acquire);
    if (source != nullptr)
        return source();
    return static_cast<int32_t>(std::time(nullptr));
}

WallClockSource SetWallClockSource(WallClockSource source)
{
    return s_WallClock.exchange(source, std::memory_order_acq_rel);
}
} // namespace RakNet
