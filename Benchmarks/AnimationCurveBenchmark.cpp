// Clamped curve sampling against the bare nested cubic, measured in the same
// loop; "ratio" is the median over iterations of the engine's time over the
// bare side's (PairedRatio.h), the sides taking turns going first:
//   cached   64 times inside one cached segment of a float and a Vector3f curve
//            vs the cubic on the cache's own coefficients
//   forward  a 300-key Vector3f curve (keys 0.1 s apart) sampled forward at 1/30 s
//            vs the same cubics precomputed per segment, found by a forward walk
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationCurve.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
template <class T> T Cubic(const T* c, float u)
{
    return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}

// The engine's sample and the bare cubic agree: both sides computed the curve.
bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-4f * (1.0f + std::fabs(b));
}
bool Near(const Vector3f& a, const Vector3f& b)
{
    return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

template <class T> T Value(int i);
template <> float Value<float>(int i)
{
    return std::sin(0.37f * i);
}
template <> Vector3f Value<Vector3f>(int i)
{
    return Vector3f(std::sin(0.37f * i), std::cos(0.21f * i), 0.1f * i);
}

template <class T> AnimationCurveTpl<T> MakeCurve(int keyCount, float spacing)
{
    std::vector<KeyframeTpl<T>> keys;
    for (int i = 0; i < keyCount; ++i)
        keys.push_back({spacing * i, Value<T>(i), Value<T>(i + 1) - Value<T>(i), Value<T>(i + 1) - Value<T>(i)});
    AnimationCurveTpl<T> curve;
    curve.SetKeys(keys.data(), keyCount);
    return curve;
}

template <class T> void BM_SampleClampedCachedSegment(benchmark::State& state)
{
    AnimationCurveTpl<T> curve = MakeCurve<T>(4, 1.0f);
    constexpr int kSamples = 64;
    // Enough work per timed stretch that the clock's own cost does not count.
    constexpr int kRepeats = 200;
    std::vector<float> times;
    for (int i = 0; i < kSamples; ++i)
        times.push_back(1.0f + (i + 0.5f) / kSamples); // all inside the segment 1..2
    curve.SampleClamped(times[0]);
    const typename AnimationCurveTpl<T>::Cache cache = curve.GetClampedCache();
    const auto engineSide = [&]
    {
        for (int repeat = 0; repeat < kRepeats; ++repeat)
            for (float time : times)
                benchmark::DoNotOptimize(curve.SampleClamped(time));
    };
    const auto bareSide = [&]
    {
        for (int repeat = 0; repeat < kRepeats; ++repeat)
            for (float time : times)
                benchmark::DoNotOptimize(Cubic(cache.coefficients, time - cache.startTime));
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairThreadSeconds, pairs.Pairs(), engineSide, bareSide));
    bool agree = true;
    for (float time : times)
        agree = agree && Near(curve.SampleClamped(time), Cubic(cache.coefficients, time - cache.startTime));
    if (!CheckRan(state, agree, "the cached samples are not the segment's cubic"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * kSamples * kRepeats);
}
BENCHMARK_TEMPLATE(BM_SampleClampedCachedSegment, float);
BENCHMARK_TEMPLATE(BM_SampleClampedCachedSegment, Vector3f);

void BM_SampleClampedForward300Keys(benchmark::State& state)
{
    constexpr int kKeys = 300;
    constexpr int kRepeats = 20;
    constexpr float kSpacing = 0.1f;
    AnimationCurveVec3 curve = MakeCurve<Vector3f>(kKeys, kSpacing);
    // The bare side: each segment's cubic computed once, found by walking forward with the time.
    struct Segment
    {
        float start, end;
        Vector3f c[4];
    };
    std::vector<Segment> segments;
    for (int i = 0; i + 1 < kKeys; ++i)
    {
        AnimationCurveVec3::Cache cache = curve.GetClampedCache();
        curve.FillSegmentCache(i, i + 1, 0.0f, cache);
        segments.push_back({cache.startTime, cache.endTime, {cache.coefficients[0], cache.coefficients[1],
                                                             cache.coefficients[2], cache.coefficients[3]}});
    }
    std::vector<float> times;
    for (float t = 0.0f; t < kSpacing * (kKeys - 1); t += 1.0f / 30.0f)
        times.push_back(t);

    const auto engineSide = [&]
    {
        for (int repeat = 0; repeat < kRepeats; ++repeat)
        {
            // Each pass starts over at time 0, as a replayed clip does.
            for (float time : times)
                benchmark::DoNotOptimize(curve.SampleClamped(time));
        }
    };
    const auto bareSide = [&]
    {
        for (int repeat = 0; repeat < kRepeats; ++repeat)
        {
            size_t segment = 0;
            for (float time : times)
            {
                while (segment + 1 < segments.size() && time >= segments[segment].end)
                    ++segment;
                benchmark::DoNotOptimize(Cubic(segments[segment].c, time - segments[segment].start));
            }
        }
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairThreadSeconds, pairs.Pairs(), engineSide, bareSide));
    bool agree = true;
    size_t segment = 0;
    for (float time : times)
    {
        while (segment + 1 < segments.size() && time >= segments[segment].end)
            ++segment;
        agree = agree && Near(curve.SampleClamped(time), Cubic(segments[segment].c, time - segments[segment].start));
    }
    if (!CheckRan(state, agree, "the forward samples are not the segments' cubics"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * kRepeats * static_cast<int64_t>(times.size()));
}
BENCHMARK(BM_SampleClampedForward300Keys);
} // namespace
