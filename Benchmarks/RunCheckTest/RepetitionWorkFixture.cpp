// Benchmarks for the test of Benchmarks/repetition-work: two whose timed loops
// do the same work in every repetition (one of a fixed iteration count, one
// that finds it by trial), one whose loop walks a list that each repetition
// leaves longer, and one that refuses.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

namespace
{
void BM_SteadyLoop(benchmark::State& state)
{
    const std::vector<int> values(20000, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::accumulate(values.begin(), values.end(), 0L));
}
BENCHMARK(BM_SteadyLoop)->Iterations(4);

// Its iteration count found by trial runs of the first repetition, which are not repetitions.
void BM_SteadyTrialLoop(benchmark::State& state)
{
    const std::vector<int> values(20000, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::accumulate(values.begin(), values.end(), 0L));
}
BENCHMARK(BM_SteadyTrialLoop);

// The list outlives the repetition: the fifth walks five times what the first walked.
void BM_CarriedLoop(benchmark::State& state)
{
    static std::vector<int> values;
    values.resize(values.size() + 20000, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::accumulate(values.begin(), values.end(), 0L));
}
BENCHMARK(BM_CarriedLoop)->Iterations(4);

void BM_RefusedLoop(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(state.iterations());
    state.SkipWithError("the work did not happen");
}
BENCHMARK(BM_RefusedLoop)->Iterations(4);
} // namespace

BENCHMARK_MAIN();
