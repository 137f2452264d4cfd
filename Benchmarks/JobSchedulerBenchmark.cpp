// A job group's round trip (BeginGroup, N small jobs submitted, WaitForGroup)
// against calling the same N functions inline: each iteration two round trips
// and two inline runs timed next to each other on the wall clock (the jobs run
// on other threads), one pair in each order. "ratio" is the median over
// iterations of the round trips' time over the inline runs' (PairedRatio.h),
// "baseline_us" the inline run's median; with no workers it shows the
// scheduler's own overhead, with workers what the hand-over costs or gains at
// this job size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Threads/JobScheduler.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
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
    std::vector<void*> results(jobs), inlineResults(jobs);
    bool ranEach = true;
    const auto roundTrip = [&]
    {
        JobScheduler::JobGroupID group = scheduler.BeginGroup();
        for (int i = 0; i < jobs; ++i)
            scheduler.SubmitJob(group, &MixJob, reinterpret_cast<void*>(uintptr_t(i)), &results[i]);
        scheduler.WaitForGroup(group);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    };
    const auto inlineCalls = [&]
    {
        for (int i = 0; i < jobs; ++i)
            inlineResults[i] = MixJob(reinterpret_cast<void*>(uintptr_t(i)));
        benchmark::DoNotOptimize(inlineResults.data());
        benchmark::ClobberMemory();
    };

    // One pair in each order an iteration, summed: with workers, pairs whose
    // round trip came right after another round trip read 7.7 and pairs whose
    // round trip came right after the inline calls 11.9 (16 jobs), so single
    // pairs alternating in order gave two clusters of ratios, and a median
    // that fell anywhere between them.
    PairedRatio pairs;
    for (auto _ : state)
    {
        double engine = 0, bare = 0;
        for (int order = 0; order < 2; ++order)
        {
            std::fill(results.begin(), results.end(), nullptr);
            std::fill(inlineResults.begin(), inlineResults.end(), nullptr);
            const std::pair<double, double> pair = TimePair(PairWallSeconds, order, roundTrip, inlineCalls);
            engine += pair.first;
            bare += pair.second;
            ranEach = ranEach && results == inlineResults;
        }
        pairs.Add(engine, bare);
        state.SetIterationTime(engine / 2);
    }
    if (!CheckRan(state, ranEach, "a job of the group did not give its result", 1000 * jobs + state.range(1)))
        return;
    state.counters["workers"] = workers;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["baseline_us"] = pairs.BareSeconds() / 2 * 1e6;
}
BENCHMARK(BM_JobGroupRoundTrip)
    ->ArgsProduct({{16, 256}, {0, -1}})
    ->ArgNames({"jobs", "workers"})
    ->UseManualTime();
} // namespace
