/*
 * Checks that tick readings, the timebase and the conversion of seconds to ticks agree, first on
 * the system clock and then on fakes installed for a scope. A timebase is a fraction of
 * nanoseconds per tick, so ticks are nanoseconds * denom / numer. Each fake is declared before the
 * scope object that installs it, so the scope ends while its fake is still alive.
 */
#include <gtest/gtest.h>

#include "Platform/Clock.h"

#include <cmath>
#include <ctime>

TEST(PlatformClock, SystemClockIsNanosecondsAndMovesForward)
{
    // Zeros, so the ones expected below must have been written by the call.
    ClockTimebase timebase = {0, 0};
    ASSERT_TRUE(GetClockTimebase(timebase));
    EXPECT_EQ(1u, timebase.numer);
    EXPECT_EQ(1u, timebase.denom);

    uint64_t before = GetClockTicks();
    timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    uint64_t after = GetClockTicks();
    EXPECT_GE(after - before, 10u * 1000 * 1000);
}

TEST(PlatformClock, FakeSourceReplacesTheClockUntilRemoved)
{
    FakeTimeSource fake(1000, {125, 3});
    {
        ScopedTimeSource scope(fake);
        EXPECT_EQ(1000u, GetClockTicks());
        // 1500000000 * 3 / 125 = 36000000 ticks.
        fake.AdvanceSeconds(1.5); // 1.5e9 ns at 125/3 ns a tick
        EXPECT_EQ(1000u + 36000000u, GetClockTicks());

        ClockTimebase timebase;
        ASSERT_TRUE(GetClockTimebase(timebase));
        EXPECT_EQ(125u, timebase.numer);
        EXPECT_EQ(3u, timebase.denom);

        fake.SetTimebaseAvailable(false);
        EXPECT_FALSE(GetClockTimebase(timebase));
    }
    // The fake's last reading must be gone; the system clock could match it only by coincidence.
    EXPECT_NE(1000u + 36000000u, GetClockTicks());
    ClockTimebase timebase;
    EXPECT_TRUE(GetClockTimebase(timebase));
}

TEST(PlatformClock, NestedSourcesRestoreTheOuterOne)
{
    FakeTimeSource outer(5);
    FakeTimeSource inner(7);
    ScopedTimeSource outerScope(outer);
    {
        ScopedTimeSource innerScope(inner);
        EXPECT_EQ(7u, GetClockTicks());
    }
    EXPECT_EQ(5u, GetClockTicks());
}

TEST(PlatformClock, DefaultFakeStartsAtTheSystemClock)
{
    uint64_t before = GetClockTicks();
    FakeTimeSource fake;
    ScopedTimeSource scope(fake);
    uint64_t start = GetClockTicks();
    EXPECT_GE(start, before);
    EXPECT_LT(start - before, 1000u * 1000 * 1000);

    timespec pause = {0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    EXPECT_EQ(start, GetClockTicks()); // moves only when told
}

TEST(PlatformClock, SecondsInTicksRoundAsTheFakeClockMoves)
{
    const struct
    {
        ClockTimebase timebase;
        bool timebaseAvailable;
        double seconds;
        int64_t ticks;
    } cases[] = {
        {{1, 1}, true, 0.2, 200000000},
        {{125, 3}, true, 1.5, 36000000},
        {{1, 1}, true, -0.5, -500000000},
        {{1, 1}, true, std::nan(""), 0},
        {{1, 1}, true, 1e300, 1000000000000000000},   // saturated, a few can still be added to a reading
        {{1, 1}, true, -1e300, -1000000000000000000},
        {{1, 1}, false, 0.2, 0},                        // every duration counts as 0
    };
    for (const auto& c : cases)
    {
        FakeTimeSource fake(1000, c.timebase);
        fake.SetTimebaseAvailable(c.timebaseAvailable);
        ScopedTimeSource scope(fake);
        EXPECT_EQ(ClockTicksFromSeconds(c.seconds), c.ticks) << c.seconds;
        // NaN and the saturating rows are only converted, not added to a reading. The -0.5 row
        // takes the unsigned reading below zero, and the cast to int64_t turns the wrapped value
        // back into -499999000.
        if (std::isfinite(c.seconds) && std::fabs(c.seconds) < 10)
        {
            fake.AdvanceSeconds(c.seconds);
            EXPECT_EQ(int64_t(GetClockTicks()) - 1000, c.ticks) << c.seconds;
        }
    }
}
