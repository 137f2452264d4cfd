#pragma once
// Side-by-side pairs (PairedRatio.h) for paths that allocate in the managed
// heap. A collection stops the thread for far longer than one run of a side
// and falls on whichever side's allocation crosses the threshold: a pair in
// which the heap was collected is timed again, as InterleavedTiming.h does
// with its batches. A side that collects in every pair would retime without
// end, so after a few tries the last pair stands (the median then leaves it
// out among the others).
#include <utility>

#include <mono/metadata/mono-gc.h>

#include "Benchmarks/PairedRatio.h"

// Minor and major collections alike.
inline int ManagedCollections()
{
    return mono_gc_collection_count(0) + mono_gc_collection_count(mono_gc_max_generation());
}

// `prepare` runs untimed before each try (an emptied call log, a reset channel).
template <class Now, class Prepare, class Engine, class Bare>
std::pair<double, double> TimePairOutsideCollections(Now now, int index, Prepare&& prepare, Engine&& engine,
                                                     Bare&& bare)
{
    constexpr int kTries = 4;
    std::pair<double, double> pair;
    for (int attempt = 0; attempt < kTries; ++attempt)
    {
        prepare();
        const int collections = ManagedCollections();
        pair = TimePair(now, index, engine, bare);
        if (ManagedCollections() == collections)
            break;
    }
    return pair;
}
