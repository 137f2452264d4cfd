// A transform's state (position, rotation, scale) written by the state packer
// in comparing mode against the same ten floats written plainly on the bit
// stream, over the same moving transforms in the same run. "ratio" is the
// packer's best time over the plain writes' best time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Runtime/Network/StatePacker.h"

#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;
const int kMessageCount = 1024;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct TransformState
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

void BM_TransformStateComparing(benchmark::State& state)
{
    // Every other message moves the position only, so both the changed and
    // the unchanged paths run.
    std::vector<TransformState> transforms(kMessageCount);
    for (int i = 0; i < kMessageCount; ++i)
        transforms[i] = {Vector3f(float(i / 2), 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1)};
    RakNet::BitStream stream;
    std::vector<UInt8> previous, next;
    double bestPacker = 1e30, bestBaseline = 1e30;
    bool comparedEach = true;

    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (TransformState& t : transforms)
        {
            stream.Reset();
            const float* values[] = {&t.position.x, &t.position.y, &t.position.z, &t.rotation.x, &t.rotation.y,
                                     &t.rotation.z, &t.rotation.w, &t.scale.x, &t.scale.y, &t.scale.z};
            for (const float* v : values)
                stream.Write(*v);
            benchmark::DoNotOptimize(stream.GetData());
        }
        benchmark::ClobberMemory();
        bestBaseline = std::min(bestBaseline, SecondsSince(start));

        start = Clock::now();
        previous.clear();
        int changed = 0;
        for (TransformState& t : transforms)
        {
            stream.Reset();
            StatePacker packer(stream, &next, previous.data(), static_cast<UInt32>(previous.size()), false);
            packer.Serialize(t.position, 0.001f);
            packer.Serialize(t.rotation, 0.001f);
            packer.Serialize(t.scale, 0.001f);
            benchmark::DoNotOptimize(stream.GetData());
            changed += packer.HasChanged() ? 1 : 0;
            previous.swap(next);
        }
        benchmark::ClobberMemory();
        const double packer = SecondsSince(start);
        bestPacker = std::min(bestPacker, packer);
        state.SetIterationTime(packer);
        // Each message with a new position, and only those, wrote a change.
        comparedEach = comparedEach && changed == kMessageCount / 2;
    }
    if (!CheckRan(state, comparedEach, "the packer did not find the 512 changed messages"))
        return;
    state.SetItemsProcessed(state.iterations() * kMessageCount);
    state.counters["ratio"] = bestPacker / bestBaseline;
    state.counters["baseline_us"] = bestBaseline * 1e6;
}
BENCHMARK(BM_TransformStateComparing)->UseManualTime();
} // namespace
