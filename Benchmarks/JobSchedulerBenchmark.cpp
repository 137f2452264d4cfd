// A job group's round trip (BeginGroup, N small jobs submitted, WaitForGroup)
// against calling the same N functions inline, both timed in the same run.
// "ratio" is the round trip's best time over the inline calls' best time;
// with no workers it shows the scheduler's own overhead, with workers what
// the hand-over costs or gains at this job size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Threads/JobScheduler.h"

#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A few hundred nanoseconds of integer mixing: the size of a small per-object job.
void* MixJob(void* data)
{
    uint64_t value = reinterpret_cast<uintptr_t>(data);
    for (int i = 0; i < 64; ++i)
        value = (value ^ (value >> 29)) * 0xBF58476D1CE4E5B9ull + i;
    return reinterpret_cast<void*>(uintptr_t(value));
}

// Arguments: job count, worker count (-1: one fewer than the processors, as the engine makes it).
void BM_JobGroupRoundTrip(benchmark::State& state)
{
    const int jobs = int(state.range(0));
    const int workers = state.range(1) < 0 ? std::max(GetProcessorCount() - 1, 0) : int(state.range(1));
    JobScheduler scheduler(workers);
    std::vector<void*> results(jobs);
    double bestScheduler = 1e30;
    double bestInline = 1e30;
    bool ranEach = true;

    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < jobs; ++i)
            results[i] = MixJob(reinterpret_cast<void*>(uintptr_t(i)));
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
        bestInline = std::min(bestInline, SecondsSince(start));
        const std::vector<void*> inlineResults = results;
        std::fill(results.begin(), results.end(), nullptr);

        start = Clock::now();
        JobScheduler::JobGroupID group = scheduler.BeginGroup();
        for (int i = 0; i < jobs; ++i)
            scheduler.SubmitJob(group, &MixJob, reinterpret_cast<void*>(uintptr_t(i)), &results[i]);
        scheduler.WaitForGroup(group);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
        const double roundTrip = SecondsSince(start);
        bestScheduler = std::min(bestScheduler, roundTrip);
        state.SetIterationTime(roundTrip);
        ranEach = ranEach && results == inlineResults;
    }
    if (!CheckRan(state, ranEach, "a job of the group did not give its result", 1000 * jobs + state.range(1)))
        return;
    state.counters["workers"] = workers;
    state.counters["ratio"] = bestScheduler / bestInline;
    state.counters["baseline_us"] = bestInline * 1e6;
}
BENCHMARK(BM_JobGroupRoundTrip)
    ->ArgsProduct({{16, 256}, {0, -1}})
    ->ArgNames({"jobs", "workers"})
    ->UseManualTime();
} // namespace
