#pragma once
// The ratio of an engine path to its bare counterpart, from the two timed
// next to each other in pairs: the median of each pair's engine time over its
// bare time. On a machine shared with other work a core slows for tenths of a
// second to seconds at a time, and not alike for every path; two runs side by
// side meet the same stretch of it, and the median leaves out the pairs that
// a stretch's edge or a preemption split. Totals or best rounds of each side
// would each be taken from a different stretch: a repetition's ratio then
// followed the machine rather than the code. Callers alternate which side of
// a pair goes first where one side could warm the other's memory (TimePair
// with the pair's place as its index), and the ratio weighs both orders alike.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Seconds of the calling thread's CPU time, and of the wall clock.
inline double PairThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
inline double PairWallSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The engine side first at an even index, the bare side first at an odd one,
// for pairs that time their sides themselves.
template <class Engine, class Bare> void RunInTurn(int index, Engine&& engine, Bare&& bare)
{
    if (index % 2 == 0)
    {
        engine();
        bare();
    }
    else
    {
        bare();
        engine();
    }
}

// One pair: (engine seconds, bare seconds), timed with `now`; the engine side
// goes first in even pairs and the bare side in odd ones.
template <class Now, class Engine, class Bare>
std::pair<double, double> TimePair(Now now, int index, Engine&& engine, Bare&& bare)
{
    double engineSeconds, bareSeconds;
    const double t0 = now();
    if (index % 2 == 0)
        engine();
    else
        bare();
    const double t1 = now();
    if (index % 2 == 0)
        bare();
    else
        engine();
    const double t2 = now();
    engineSeconds = index % 2 == 0 ? t1 - t0 : t2 - t1;
    bareSeconds = index % 2 == 0 ? t2 - t1 : t1 - t0;
    return {engineSeconds, bareSeconds};
}

class PairedRatio
{
public:
    void Add(double engineSeconds, double bareSeconds)
    {
        m_Engine.push_back(engineSeconds);
        m_Bare.push_back(bareSeconds);
    }

    void Add(const std::pair<double, double>& pair) { Add(pair.first, pair.second); }

    int Pairs() const { return static_cast<int>(m_Engine.size()); }

    // The median of the pairs' ratios, taken apart for the pairs added at even
    // and at odd places (with TimePair's index the two orders of the sides)
    // and put together as their geometric mean: a side can run faster after
    // one of its own kind than after the other (its memory still warm), and
    // the ratios of the two orders then fall in two groups, between which one
    // median would jump with a pair more or less. Pairs whose bare side took
    // no time are left out; 0 without any other.
    double Ratio() const
    {
        std::vector<double> ratios[2];
        for (size_t i = 0; i < m_Engine.size(); ++i)
            if (m_Bare[i] > 0)
                ratios[i % 2].push_back(m_Engine[i] / m_Bare[i]);
        if (ratios[0].empty() || ratios[1].empty())
            return Median(ratios[0].empty() ? ratios[1] : ratios[0]);
        return std::sqrt(Median(ratios[0]) * Median(ratios[1]));
    }

    // Each side's median time of one pair.
    double EngineSeconds() const { return Median(m_Engine); }
    double BareSeconds() const { return Median(m_Bare); }

    // The median of the values (the mean of the middle two for an even count); 0 for none.
    static double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        const size_t half = values.size() / 2;
        std::nth_element(values.begin(), values.begin() + half, values.end());
        const double upper = values[half];
        if (values.size() % 2 == 1)
            return upper;
        return (*std::max_element(values.begin(), values.begin() + half) + upper) / 2;
    }

private:
    std::vector<double> m_Engine, m_Bare;
};
