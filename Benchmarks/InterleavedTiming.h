#pragma once
// Times an engine path against its bare counterpart in alternating batches,
// for paths of microseconds on a machine shared with other work. There a
// core slows for tenths of a second to many seconds at a time, with what runs
// beside it, and not alike for every path: bare invokes then take up to half
// again as long, a GUI frame with its managed allocations up to twice as long.
// Timed one after the other, the two sides would each meet a different part
// of that; taking turns in batches, both meet the same, and the ratio is
// their total times over the same stretch. A batch runs its path several
// times in a row, so that what the path pays only now and then (the
// allocator refilling its free lists) counts at its share; the sides take
// turns going first. The ratio is the median of the kept pairs' ratios
// (PairedRatio.h): a stretch in which the core ran slow for one side only
// moves a total, not the median.
//
// Left out of the totals: a pair of batches in which the managed heap was
// collected (that stops the thread for far longer than a batch and falls on
// whichever side's allocation crosses the threshold) is timed again, and a
// pair in which either batch took more than four times its side's median (the
// thread was preempted) is dropped. Every repetition starts after a full
// collection, from the same heap.
#include <algorithm>
#include <chrono>
#include <vector>

#include <mono/metadata/mono-gc.h>

#include "Benchmarks/PairedRatio.h"

struct InterleavedTimes
{
    double engineSeconds = 0.0; // one engine run, on average over the kept pairs
    double bareSeconds = 0.0;   // one bare run, the same
    double ratio = 0.0;         // the median over the kept pairs of the engine batch's time over the bare one's
    int retimedPairs = 0;       // pairs timed again because the managed heap was collected in them
    int droppedPairs = 0;       // pairs left out because a batch of theirs was preempted
    int timedPairs = 0;         // pairs timed without a collection, the dropped ones too
    int allRuns = 0;            // runs of each side made, the untimed and retimed ones too
};

template <class Work> double InterleavedBatchSeconds(int runs, Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

inline double InterleavedMedian(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// `pairs` pairs of batches of `runsPerBatch` runs of each side, after one
// untimed pair. Gives up retiming after as many collections as pairs.
template <class Engine, class Bare>
InterleavedTimes TimeInterleaved(int pairs, int runsPerBatch, Engine engine, Bare bare)
{
    mono_gc_collect(mono_gc_max_generation());
    InterleavedBatchSeconds(runsPerBatch, engine);
    InterleavedBatchSeconds(runsPerBatch, bare);
    std::vector<double> engineTimes, bareTimes;
    InterleavedTimes times;
    times.allRuns = runsPerBatch;
    while (static_cast<int>(engineTimes.size()) < pairs && times.retimedPairs < pairs)
    {
        const int collections = mono_gc_collection_count(0);
        times.allRuns += runsPerBatch;
        double engineTime, bareTime;
        if (engineTimes.size() % 2 == 0)
        {
            engineTime = InterleavedBatchSeconds(runsPerBatch, engine);
            bareTime = InterleavedBatchSeconds(runsPerBatch, bare);
        }
        else
        {
            bareTime = InterleavedBatchSeconds(runsPerBatch, bare);
            engineTime = InterleavedBatchSeconds(runsPerBatch, engine);
        }
        if (mono_gc_collection_count(0) != collections)
        {
            ++times.retimedPairs;
            continue;
        }
        engineTimes.push_back(engineTime);
        bareTimes.push_back(bareTime);
    }
    times.timedPairs = static_cast<int>(engineTimes.size());
    if (engineTimes.empty())
        return times;
    const double engineLimit = 4.0 * InterleavedMedian(engineTimes);
    const double bareLimit = 4.0 * InterleavedMedian(bareTimes);
    double engineTotal = 0.0, bareTotal = 0.0;
    int kept = 0;
    PairedRatio pairsKept;
    for (size_t i = 0; i < engineTimes.size(); ++i)
    {
        if (engineTimes[i] > engineLimit || bareTimes[i] > bareLimit)
        {
            ++times.droppedPairs;
            continue;
        }
        engineTotal += engineTimes[i];
        bareTotal += bareTimes[i];
        pairsKept.Add(engineTimes[i], bareTimes[i]);
        ++kept;
    }
    times.engineSeconds = engineTotal / (kept * runsPerBatch);
    times.bareSeconds = bareTotal / (kept * runsPerBatch);
    times.ratio = pairsKept.Ratio();
    return times;
}
