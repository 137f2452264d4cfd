#include "Platform/NetworkKit/GetTime.h"

#include "Platform/Clock.h"

namespace RakNet
{
uint64_t GetTime()
{
    ClockTimebase timebase;
    if (!GetClockTimebase(timebase) || timebase.denom == 0)
        return 0;
    const unsigned __int128 nanoseconds =
        static_cast<unsigned __int128>(GetClockTicks()) * timebase.numer / timebase.denom;
    return static_cast<uint64_t>(nanoseconds / 1000000);
}
} // namespace RakNet
