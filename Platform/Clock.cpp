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

void UninstallTimeSource()
{
    InstallTimeSource(nullptr);
}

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
    if (!m_TimebaseAvailable || m_Timebase.numer == 0)
        return;
    double ticks = seconds * 1e9 * double(m_Timebase.denom) / double(m_Timebase.numer);
    AdvanceTicks(uint64_t(std::llround(ticks)));
}
