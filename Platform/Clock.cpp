/*
 * Answers clock readings from one atomic pointer: the installed source when it is set,
 * CLOCK_MONOTONIC otherwise. Ticks and timebase each load that pointer anew, so a source swapped
 * between the two calls would pair the ticks of one with the timebase of the other.
 */
#include "Platform/Clock.h"

#include <cmath>
#include <ctime>

namespace
{
std::atomic<TimeSource*> gInstalledSource{nullptr};

uint64_t SystemTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

int64_t TicksForSeconds(double seconds, const ClockTimebase& timebase)
{
    // A zero numer would divide by zero, and NaN would pass both limit checks below and reach
    // llround.
    if (timebase.numer == 0 || std::isnan(seconds))
        return 0;
    // With timebase 125/3, one second is 1e9 * 3 / 125 = 24000000 ticks.
    const double ticks = seconds * 1e9 * double(timebase.denom) / double(timebase.numer);
    // About 31 years of nanoseconds: far past any delay, and room to add a few
    // such spans to a clock reading without leaving 64 bits.
    const double limit = 1e18;
    if (ticks >= limit)
        return int64_t(limit);
    if (ticks <= -limit)
        return -int64_t(limit);
    return std::llround(ticks);
}
} // namespace

uint64_t GetClockTicks()
{
    TimeSource* source = gInstalledSource.load(std::memory_order_acquire);
    return source ? source->GetTicks() : SystemTicks();
}

bool GetClockTimebase(ClockTimebase& timebase)
{
    TimeSource* source = gInstalledSource.load(std::memory_order_acquire);
    if (source)
        return source->GetTimebase(timebase);
    timebase.numer = 1;
    timebase.denom = 1;
    return true;
}

TimeSource* InstallTimeSource(TimeSource* source)
{
    return gInstalledSource.exchange(source, std::memory_order_acq_rel);
}

int64_t ClockTicksFromSeconds(double seconds)
{
    ClockTimebase timebase;
    if (!GetClockTimebase(timebase))
        return 0;
    return TicksForSeconds(seconds, timebase);
}

void UninstallTimeSource()
{
    InstallTimeSource(nullptr);
}

// Reads the system clock directly, so a source already installed has no influence on the start.
FakeTimeSource::FakeTimeSource() : FakeTimeSource(SystemTicks()) {}

FakeTimeSource::FakeTimeSource(uint64_t startTicks, ClockTimebase timebase)
    : m_Ticks(startTicks), m_Timebase(timebase), m_TimebaseAvailable(true)
{
}

bool FakeTimeSource::GetTimebase(ClockTimebase& timebase)
{
    if (!m_TimebaseAvailable)
        return false;
    timebase = m_Timebase;
    return true;
}

void FakeTimeSource::AdvanceSeconds(double seconds)
{
    if (!m_TimebaseAvailable)
        return;
    // A negative span wraps as unsigned, and the wrapping add then moves the clock back by it.
    AdvanceTicks(uint64_t(TicksForSeconds(seconds, m_Timebase)));
}
