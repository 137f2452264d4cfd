#pragma once
// The monotonic high-resolution clock: ticks that never go backwards, and the
// timebase that turns them into nanoseconds (nanoseconds = ticks * numer / denom).
// The system source reads CLOCK_MONOTONIC in nanoseconds (timebase 1/1).
//
// Tests replace the source with their own (InstallTimeSource, or ScopedTimeSource),
// typically a FakeTimeSource that moves only when told. Installing and removing a
// source is meant for test set-up, not for while other threads read the clock.
#include <atomic>
#include <cstdint>

struct ClockTimebase
{
    uint32_t numer;
    uint32_t denom;
};

class TimeSource
{
public:
    virtual ~TimeSource() {}
    virtual uint64_t GetTicks() = 0;
    // False when the timebase cannot be had; readers then treat every duration as 0.
    virtual bool GetTimebase(ClockTimebase& timebase) = 0;
};

uint64_t GetClockTicks();
bool GetClockTimebase(ClockTimebase& timebase);

// A span of seconds in the installed source's ticks, rounded as
// FakeTimeSource::AdvanceSeconds rounds. Readers that schedule on the clock
// keep their due times in ticks: a due time of now + ClockTicksFromSeconds(d)
// is then reached exactly when a fake clock has been moved by d, wherever the
// clock stood, whereas sums of seconds in doubles round differently at
// different magnitudes. 0 without a timebase (every duration counts as 0) and
// for NaN; saturates far beyond any real span.
int64_t ClockTicksFromSeconds(double seconds);

// The source is not owned and must outlive its installation; null restores the
// system clock. Answers the source that was installed before (null for the system clock).
TimeSource* InstallTimeSource(TimeSource* source);
void UninstallTimeSource();

// Starts at the system clock's current ticks, so that a reader which cached a
// start tick before the fake was installed still sees small, sensible durations.
class FakeTimeSource : public TimeSource
{
public:
    FakeTimeSource();
    explicit FakeTimeSource(uint64_t startTicks, ClockTimebase timebase = {1, 1});

    uint64_t GetTicks() override { return m_Ticks.load(std::memory_order_relaxed); }
    bool GetTimebase(ClockTimebase& timebase) override;

    void SetTicks(uint64_t ticks) { m_Ticks.store(ticks, std::memory_order_relaxed); }
    void AdvanceTicks(uint64_t ticks) { m_Ticks.fetch_add(ticks, std::memory_order_relaxed); }
    // Converted through the timebase; a source without a timebase does not move.
    void AdvanceSeconds(double seconds);
    void SetTimebaseAvailable(bool available) { m_TimebaseAvailable = available; }

private:
    std::atomic<uint64_t> m_Ticks;
    ClockTimebase m_Timebase;
    bool m_TimebaseAvailable;
};

// Installs a source for the scope and restores the previous one after it.
class ScopedTimeSource
{
public:
    explicit ScopedTimeSource(TimeSource& source) : m_Previous(InstallTimeSource(&source)) {}
    ~ScopedTimeSource() { InstallTimeSource(m_Previous); }
    ScopedTimeSource(const ScopedTimeSource&) = delete;
    ScopedTimeSource& operator=(const ScopedTimeSource&) = delete;

private:
    TimeSource* m_Previous;
};
