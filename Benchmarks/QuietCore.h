#pragma once
// Whether the core the calling thread runs on is undisturbed, from a probe.
//
// On this kind of virtual machine a core shares its physical core with work
// of other machines at times, for tenths of a second to tens of seconds.
// While it does, code slows by very different amounts: a chain of dependent
// multiplies by 1-6%, a floating-point loop by 20-30%, a loop of branches
// that the predictor has to learn by 30-80%, a copy out of cache by 20%. Two
// sides timed next to each other then keep their pairing but not their
// ratio: a textbook matrix inverse full of branches slows by 65% and the
// engine's branch-free one by 12%, and a repetition's ratio reads 0.52 or 0.78
// by which stretch it fell into. No median over a repetition's pairs helps
// when the stretch is longer than the repetition.
//
// The probe times two loops that keep to registers, so that what a benchmark
// left in the caches and the branch predictor does not move it: four
// independent chains of integer multiplies, which a shared core slows by
// 20-50% (they compete for the multipliers), and one dependent chain, which it
// slows by a few percent at most (it waits on its own latency). Their quotient
// leaves out what slows both alike, the clock of the core, which moves every
// path and every ratio alike. A quotient within kQuietMargin of its
// processor's reference finds the processor quiet (CoreProbe::Reference).
//
// Only the calling thread's processor is probed. Probing the others of a run
// kept to two, on threads kept to them, left out more pairs and waited ten
// times as long, and the benchmarks that ran threads of their own strayed no
// less: the asking thread slept while the others probed, and a pair after a
// wait started from another state than one after a pair.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// One processor's probe and the quotients it gave.
class CoreProbe
{
public:
    explicit CoreProbe(std::function<double()> probe) : m_Probe(std::move(probe)) {}

    // A probe's quotient against the reference: true when the processor is
    // quiet. A counted probe adds to the reference.
    bool Probe(bool counted, double margin)
    {
        const double quotient = m_Probe();
        if (counted)
            Record(quotient);
        return quotient <= Reference() * margin;
    }

    // The undisturbed quotient: the 5th percentile of the counted probes (to
    // the bin, 0.5%). Not the least: now and then a probe's dependent chain
    // is slowed in two of its three runs, and its quotient falls far below
    // every other.
    double Reference() const
    {
        const long wanted = m_Probes / 20;
        long below = 0;
        int bin = 0;
        while (bin < kBins - 1 && (below += m_Counts[bin]) <= wanted)
            ++bin;
        return std::exp(kLeastLog + (bin + 1) * kBinLog);
    }

    // The quotients in bins 0.5% wide, from 0.05 up.
    void Record(double quotient)
    {
        const double place = quotient > 0 ? (std::log(quotient) - kLeastLog) / kBinLog : 0.0;
        const int bin = place >= kBins ? kBins - 1 : place > 0 ? int(place) : 0; // infinite too
        ++m_Counts[bin];
        ++m_Probes;
    }

private:
    static constexpr double kBinLog = 0.005;
    static constexpr double kLeastLog = -3.0;
    static constexpr int kBins = 1200;

    std::function<double()> m_Probe;
    long m_Counts[kBins] = {};
    long m_Probes = 0;
};

class QuietCore
{
public:
    // A probe's quotient over the reference, up to which the processor
    // counts as quiet: sharing raises it by 20% or more; on an undisturbed
    // processor it varies by a few percent.
    static constexpr double kQuietMargin = 1.10;
    // The longest wait for a quiet processor after a disturbed stretch.
    static constexpr double kMostWaitSeconds = 5.0;
    // The length of a stretch of pairs judged by one probe.
    static constexpr double kStretchSeconds = 0.001;
    // Probes taken before the first judgement, as the reference to start from.
    static constexpr int kStartingProbes = 300;

    // probe gives a quotient (ProbeQuotient for a real processor), clock seconds.
    QuietCore(std::function<double()> probe, std::function<double()> clock)
        : m_Core(std::move(probe)), m_Clock(std::move(clock))
    {
        for (int i = 0; i < kStartingProbes; ++i)
            m_Core.Probe(true, kQuietMargin);
    }

    // The calling thread's judge: probes taken on one thread are compared
    // with that thread's own.
    static QuietCore& ForThisThread()
    {
        thread_local QuietCore core(ProbeQuotient, MonotonicSeconds);
        return core;
    }

    // Probes the processor once: true when it is quiet. The probe counts
    // towards the reference.
    bool Probe() { return m_Core.Probe(true, kQuietMargin); }

    // Probes until the processor is quiet, for at most maxSeconds; true when
    // it is. These probes do not count towards the reference: a long
    // disturbed stretch would fill it with its own.
    bool WaitUntilQuiet(double maxSeconds)
    {
        const double start = m_Clock();
        bool quiet = m_Core.Probe(false, kQuietMargin);
        while (!quiet && m_Clock() - start < maxSeconds)
            quiet = m_Core.Probe(false, kQuietMargin);
        m_Waited += m_Clock() - start;
        m_GaveUp += quiet ? 0 : 1;
        return quiet;
    }

    // Called as a timed pair ends; gives the pair's ticket, for IsQuiet. The
    // pairs that end between two probes make a stretch, judged by the probe
    // after it: a probe takes some 15 microseconds, and a pair may take one.
    // A stretch is closed by a probe once it is kStretchSeconds long. A
    // disturbed processor is waited for, up to kMostWaitSeconds, so that the
    // next stretch starts on a quiet one.
    long PairEnded()
    {
        ++m_PairsInStretch;
        const long ticket = static_cast<long>(m_StretchQuiet.size());
        if (m_Clock() - m_StretchStart >= kStretchSeconds)
            CloseStretch();
        return ticket;
    }

    // Whether the stretch in which the ticket's pair ended was quiet: the
    // processor quiet when it began (after the probe or the wait that ended
    // the stretch before) and at the probe that ended it. An open stretch is
    // closed first.
    bool IsQuiet(long ticket)
    {
        if (ticket >= static_cast<long>(m_StretchQuiet.size()))
            CloseStretch();
        return m_StretchQuiet[size_t(ticket)];
    }

    // Pairs of the closed stretches, and those of them in disturbed ones.
    long Pairs() const { return m_Pairs; }
    long DisturbedPairs() const { return m_Disturbed; }
    double SecondsWaited() const { return m_Waited; }
    long TimesGivenUp() const { return m_GaveUp; }
    double Reference() const { return m_Core.Reference(); }

    // The probe of a real processor, on the thread that calls it: the median
    // of three quotients of the time of four independent chains of
    // multiplies over that of one dependent chain (an interrupt in either
    // chain moves one quotient, not the median).
    static double ProbeQuotient()
    {
        thread_local uint32_t seed = 1;
        double quotients[3];
        for (double& quotient : quotients)
        {
            double start = MonotonicSeconds();
            uint32_t a = seed, b = a + 1, c = a + 3, d = a + 5;
            for (int i = 0; i < kProbeSteps; ++i)
            {
                a = a * 3u + 1u;
                b = b * 5u + 1u;
                c = c * 7u + 1u;
                d = d * 9u + 1u;
            }
            const double parallel = MonotonicSeconds() - start;
            start = MonotonicSeconds();
            uint32_t e = a ^ b ^ c ^ d;
            for (int i = 0; i < kProbeSteps; ++i)
                e = e * 2654435761u + uint32_t(i);
            seed = e | 1u; // the chains' results feed the next probe: none is left out
            quotient = parallel / (MonotonicSeconds() - start);
        }
        std::sort(quotients, quotients + 3);
        return quotients[1];
    }

    static double MonotonicSeconds()
    {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

private:
    void CloseStretch()
    {
        const bool quietAfter = Probe();
        const bool quiet = m_QuietBefore && quietAfter;
        m_StretchQuiet.push_back(quiet);
        m_Pairs += m_PairsInStretch;
        m_Disturbed += quiet ? 0 : m_PairsInStretch;
        m_PairsInStretch = 0;
        m_QuietBefore = quietAfter || WaitUntilQuiet(kMostWaitSeconds);
        m_StretchStart = m_Clock();
    }

    static constexpr int kProbeSteps = 3000;

    CoreProbe m_Core;
    std::function<double()> m_Clock;
    long m_Pairs = 0;
    long m_Disturbed = 0;
    double m_Waited = 0.0;
    long m_GaveUp = 0;
    bool m_QuietBefore = true;
    std::vector<bool> m_StretchQuiet; // of every closed stretch
    long m_PairsInStretch = 0;
    double m_StretchStart = -1e30; // the first pair closes a stretch of its own
};
