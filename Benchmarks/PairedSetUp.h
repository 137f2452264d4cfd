#pragma once
// TimePair (PairedRatio.h) for sides that each need an untimed step right
// before they run, whichever of them goes first: a GL state cache told that
// raw GL changed state behind it, an output buffer cleared so that the check
// sees every byte written again. The steps' time, and that of the clock reads
// around them, is left out of both sides.
#include <utility>

#include "Benchmarks/PairedRatio.h"

template <class Now, class EngineSetUp, class Engine, class BareSetUp, class Bare>
std::pair<double, double> TimePairAfterSetUp(Now now, int index, EngineSetUp&& engineSetUp, Engine&& engine,
                                             BareSetUp&& bareSetUp, Bare&& bare)
{
    double untimed = 0;
    const auto setUp = [&](auto& step)
    {
        const double start = now();
        step();
        untimed += now() - start;
    };
    return TimePair([&] { return now() - untimed; }, index,
                    [&]
                    {
                        setUp(engineSetUp);
                        engine();
                    },
                    [&]
                    {
                        setUp(bareSetUp);
                        bare();
                    });
}

// No step before a side.
inline void NoSetUp() {}
