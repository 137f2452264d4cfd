// RunCheck.h against the installed Google Benchmark: a benchmark whose first
// repetition fails its check and whose later ones would pass must come out as
// three failed repetitions, the later two naming the earlier failure, and the
// run must end normally (plain SkipWithError in the first repetition alone
// makes the library crash while it sums the repetitions up).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/RunCheck.h"

namespace
{
int gRepetitions = 0;

void BM_FirstRepetitionFails(benchmark::State& state)
{
    const int repetition = gRepetitions++;
    for (auto _ : state)
        benchmark::DoNotOptimize(repetition);
    if (CheckRan(state, repetition != 0, "the work did not happen"))
        state.counters["repetition"] = repetition;
}
BENCHMARK(BM_FirstRepetitionFails)->Iterations(1)->Repetitions(3);

class Collector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                errors.push_back(run.error_occurred ? run.error_message : std::string("(passed)"));
    }
    std::vector<std::string> errors;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    const std::vector<std::string> expected = {"the work did not happen",
                                               "the work did not happen (in an earlier repetition)",
                                               "the work did not happen (in an earlier repetition)"};
    if (collector.errors == expected)
        return 0;
    std::fprintf(stderr, "repetitions reported:\n");
    for (const std::string& error : collector.errors)
        std::fprintf(stderr, "  %s\n", error.c_str());
    return 1;
}
