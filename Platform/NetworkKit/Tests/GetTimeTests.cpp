// The kit's millisecond clock follows the platform clock through its timebase.
#include <gtest/gtest.h>

#include "Platform/Clock.h"
#include "Platform/NetworkKit/GetTime.h"

TEST(NetworkKitClock, MillisecondsThroughTheTimebase)
{
    const struct
    {
        uint64_t ticks;
        ClockTimebase timebase;
        bool timebaseAvailable;
        uint64_t milliseconds;
    } cases[] = {
        {5'999'999, {1, 1}, true, 5},
        {3'000'000'000'000ull, {1, 1}, true, 3'000'000},
        {250, {125, 3}, true, 0},
        {24'000'000ull, {125, 3}, true, 1000},
        // Large tick counts must not overflow on the way through the timebase.
        {0xFFFFFFFFFFFFull * 1000, {1000, 1}, true, 0xFFFFFFFFFFFFull},
        {1'000'000'000, {1, 1}, false, 0},
    };
    for (const auto& c : cases)
    {
        FakeTimeSource source(c.ticks, c.timebase);
        source.SetTimebaseAvailable(c.timebaseAvailable);
        ScopedTimeSource scoped(source);
        EXPECT_EQ(RakNet::GetTime(), c.milliseconds) << c.ticks;
    }
}
