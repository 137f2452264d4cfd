// The binary's main: Google Benchmark's own, with reporters that add to every
// benchmark's figures how many of its timed pairs ran on a disturbed core and
// were left out of its ratios, and how long it waited for a quiet one
// (QuietCore.h). The counts are of all repetitions of a benchmark together:
// the library reports a benchmark's repetitions once they have all run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Benchmarks/QuietCore.h"

namespace
{
struct QuietCounts
{
    long pairs = 0;
    long disturbed = 0;
    double waited = 0.0;
    long gaveUp = 0;
};

// The main thread's counts since the last benchmark reported, taken once per
// benchmark and shared by both reporters (the console's reports first).
QuietCounts CountsFor(const std::string& benchmark)
{
    static std::map<std::string, QuietCounts> taken;
    static QuietCounts before;
    const auto found = taken.find(benchmark);
    if (found != taken.end())
        return found->second;
    const QuietCore& core = QuietCore::ForThisThread();
    QuietCounts now;
    now.pairs = core.Pairs();
    now.disturbed = core.DisturbedPairs();
    now.waited = core.SecondsWaited();
    now.gaveUp = core.TimesGivenUp();
    const QuietCounts counts{now.pairs - before.pairs, now.disturbed - before.disturbed,
                             now.waited - before.waited, now.gaveUp - before.gaveUp};
    before = now;
    taken[benchmark] = counts;
    return counts;
}

template <class Reporter> class WithQuietCounts : public Reporter
{
public:
    using Reporter::Reporter;

    void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override
    {
        std::vector<benchmark::BenchmarkReporter::Run> counted = runs;
        for (benchmark::BenchmarkReporter::Run& run : counted)
        {
            const QuietCounts counts = CountsFor(run.run_name.str());
            if (counts.pairs == 0)
                continue;
            run.counters["disturbed_pairs"] = benchmark::Counter(double(counts.disturbed));
            run.counters["disturbed_share"] =
                benchmark::Counter(double(counts.disturbed) / double(counts.pairs));
            run.counters["quiet_wait_s"] = benchmark::Counter(counts.waited);
            if (counts.gaveUp > 0)
                run.counters["quiet_waits_given_up"] = benchmark::Counter(double(counts.gaveUp));
        }
        Reporter::ReportRuns(counted);
    }
};

// The value of a --name=value flag, or empty.
std::string FlagValue(int argc, char** argv, const char* name)
{
    const std::string prefix = std::string("--") + name + "=";
    std::string value;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            value = argv[i] + prefix.size();
    return value;
}
} // namespace

int main(int argc, char** argv)
{
    // Read before Initialize, which takes the library's flags out of argv.
    const std::string format = FlagValue(argc, argv, "benchmark_format");
    const std::string outFormat = FlagValue(argc, argv, "benchmark_out_format");
    const bool tabular = FlagValue(argc, argv, "benchmark_counters_tabular") == "true";
    const bool toFile = !FlagValue(argc, argv, "benchmark_out").empty();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int options =
        isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : benchmark::ConsoleReporter::OO_None;
    if (tabular)
        options |= benchmark::ConsoleReporter::OO_Tabular;
    WithQuietCounts<benchmark::ConsoleReporter> console(
        static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
    WithQuietCounts<benchmark::JSONReporter> json;
    benchmark::BenchmarkReporter* display = format.empty() || format == "console" ? &console : nullptr;
    if (format == "json")
        display = &json;
    // Other formats than these print without the counts.
    benchmark::BenchmarkReporter* file = outFormat.empty() || outFormat == "json" ? &json : nullptr;
    if (display == &json && file == &json)
        file = nullptr;
    if (!toFile)
        file = nullptr;
    benchmark::RunSpecifiedBenchmarks(display, file);
    benchmark::Shutdown();
    return 0;
}
