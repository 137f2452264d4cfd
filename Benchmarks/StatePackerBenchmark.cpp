// A transform's state (position, rotation, scale) written by the state packer
// in comparing mode against the same ten floats written plainly on the bit
// stream, over the same moving transforms, the two timed next to each other in
// each iteration (wall time), taking turns going first. "ratio" is the median
// over iterations of the packer's time over the plain writes' (PairedRatio.h);
// "baseline_us" the plain writes' median time.
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Runtime/Network/StatePacker.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kMessageCount = 1024;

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
    bool comparedEach = true, wroteEach = true;
    const auto baselineSide = [&]
    {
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
        // The last message's ten floats.
        wroteEach = wroteEach && stream.GetNumberOfBytesUsed() == 10 * sizeof(float);
    };
    const auto packerSide = [&]
    {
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
        // Each message with a new position, and only those, wrote a change.
        comparedEach = comparedEach && changed == kMessageCount / 2;
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), packerSide, baselineSide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    if (!CheckRan(state, comparedEach && wroteEach,
                  "the packer did not find the 512 changed messages, or a plain write fell short"))
        return;
    state.SetItemsProcessed(state.iterations() * kMessageCount);
    state.counters["ratio"] = pairs.Ratio();
    state.counters["baseline_us"] = pairs.BareSeconds() * 1e6;
}
BENCHMARK(BM_TransformStateComparing)->UseManualTime();
} // namespace
