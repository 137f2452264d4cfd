// The 4x4 product and inverse against textbook loops doing the same arithmetic
// (a triple loop for the product, Gauss-Jordan with physical row swaps for the
// inverse), over the same matrices, the two timed next to each other in each
// iteration (wall time), taking turns going first. "ratio" is the median over
// iterations of the engine's time over the baseline's (PairedRatio.h);
// "baseline_us" the baseline's median time of one pass over the matrices; the
// manual time of an iteration is the engine's passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/MathTypes/Matrix4x4.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kMatrixCount = 1024;
// Passes over the matrices a side makes in one pair. One pass of the product
// takes about 10 us, too short for a pair of its own; and the textbook product
// (as the compiler vectorises it) runs at two speeds by what ran just before
// it (about 70 us a pass after two engine passes, 105 us after one of its
// own), so that with one pass a side the pairs fell into two groups by which
// side went first and the median sat between them. With many passes a side
// runs after itself nearly always.
const int kPasses = 16;

std::vector<Matrix4x4f> MakeMatrices(unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<Matrix4x4f> matrices(kMatrixCount);
    for (Matrix4x4f& m : matrices)
    {
        Quaternionf q = Normalize(Quaternionf(value(rng), value(rng), value(rng), value(rng)));
        m.SetTRS(Vector3f(value(rng), value(rng), value(rng)), q,
                 Vector3f(1.5f + value(rng) * 0.5f, 1.5f + value(rng) * 0.5f, 1.5f + value(rng) * 0.5f));
    }
    return matrices;
}

// The engine's matrices are the textbook loops' to within rounding: both sides did the arithmetic.
bool Agree(const std::vector<Matrix4x4f>& engine, const std::vector<Matrix4x4f>& baseline)
{
    for (size_t i = 0; i < engine.size(); ++i)
        for (int k = 0; k < 16; ++k)
        {
            const float a = engine[i].GetPtr()[k], b = baseline[i].GetPtr()[k];
            if (!(std::fabs(a - b) <= 1e-4f * (1.0f + std::fabs(b))))
                return false;
        }
    return true;
}

void NaiveMultiply(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

bool NaiveInvert(const float* source, float* destination)
{
    float m[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            m[r][c] = source[c * 4 + r];
            m[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    for (int c = 0; c < 4; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        if (m[pivot][c] == 0.0f)
            return false;
        for (int k = 0; k < 8; ++k)
            std::swap(m[c][k], m[pivot][k]);
        float p = m[c][c];
        for (int k = 0; k < 8; ++k)
            m[c][k] /= p;
        for (int r = 0; r < 4; ++r)
        {
            if (r == c)
                continue;
            float f = m[r][c];
            for (int k = 0; k < 8; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            destination[c * 4 + r] = m[r][4 + c];
    return true;
}

void BM_Multiply4x4(benchmark::State& state)
{
    const std::vector<Matrix4x4f> a = MakeMatrices(1), b = MakeMatrices(2);
    // Each side writes its own products, so that neither reads the other's output.
    std::vector<Matrix4x4f> out(kMatrixCount), baseline(kMatrixCount);
    const auto engineSide = [&]
    {
        for (int pass = 0; pass < kPasses; ++pass)
            for (int i = 0; i < kMatrixCount; ++i)
                MultiplyMatrices4x4_VFP(a[i], b[i], out[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    };
    const auto baselineSide = [&]
    {
        for (int pass = 0; pass < kPasses; ++pass)
            for (int i = 0; i < kMatrixCount; ++i)
                NaiveMultiply(a[i].GetPtr(), b[i].GetPtr(), baseline[i].GetPtr());
        benchmark::DoNotOptimize(baseline.data());
        benchmark::ClobberMemory();
    };
    PairedRatio pairs;
    bool agree = true;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), engineSide, baselineSide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
        agree = agree && Agree(out, baseline);
    }
    if (!CheckRan(state, agree, "the engine's products are not the textbook loop's"))
        return;
    state.SetItemsProcessed(state.iterations() * kPasses * kMatrixCount);
    state.counters["ratio"] = pairs.Ratio();
    state.counters["baseline_us"] = pairs.BareSeconds() / kPasses * 1e6;
}
BENCHMARK(BM_Multiply4x4)->UseManualTime();

void BM_Invert4x4(benchmark::State& state)
{
    const std::vector<Matrix4x4f> source = MakeMatrices(3);
    std::vector<Matrix4x4f> out(kMatrixCount), baseline(kMatrixCount);
    int inverted = 0, baselineInverted = 0;
    const auto engineSide = [&]
    {
        inverted = 0;
        for (int pass = 0; pass < kPasses; ++pass)
            for (int i = 0; i < kMatrixCount; ++i)
                inverted += InvertMatrix4x4(source[i], out[i]);
        benchmark::DoNotOptimize(inverted);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    };
    const auto baselineSide = [&]
    {
        baselineInverted = 0;
        for (int pass = 0; pass < kPasses; ++pass)
            for (int i = 0; i < kMatrixCount; ++i)
                baselineInverted += NaiveInvert(source[i].GetPtr(), baseline[i].GetPtr());
        benchmark::DoNotOptimize(baselineInverted);
        benchmark::DoNotOptimize(baseline.data());
        benchmark::ClobberMemory();
    };
    PairedRatio pairs;
    bool agree = true;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), engineSide, baselineSide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
        agree = agree && inverted == kPasses * kMatrixCount && baselineInverted == kPasses * kMatrixCount && Agree(out, baseline);
    }
    if (!CheckRan(state, agree, "the engine's inverses are not the textbook loop's"))
        return;
    state.SetItemsProcessed(state.iterations() * kPasses * kMatrixCount);
    state.counters["ratio"] = pairs.Ratio();
    state.counters["baseline_us"] = pairs.BareSeconds() / kPasses * 1e6;
}
BENCHMARK(BM_Invert4x4)->UseManualTime();
} // namespace
