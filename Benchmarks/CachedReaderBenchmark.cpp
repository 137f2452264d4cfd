// The cached reader reading a mix of small fields (ints, floats, bytes, aligns, as
// an object's transfer reads them) against a bare memcpy loop doing the same reads
// over the same bytes, the two timed next to each other in each iteration (wall
// time), taking turns going first. "ratio" is the median over iterations of the
// reader's time over the baseline's (PairedRatio.h); "baseline_us" the
// baseline's median time. Arg 0: 256-byte blocks (memory streams, a block
// change every few records); arg 1: 102400-byte blocks (decompressed web streams).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const size_t kRecordBytes = 28;
const size_t kRecords = 8192;

// The reads every record makes: id, position, a flag, a count, two bytes.
template <class Reader> UInt32 ReadRecords(Reader& reader)
{
    UInt32 sum = 0;
    for (size_t i = 0; i < kRecords; ++i)
    {
        SInt32 id;
        float x, y, z;
        UInt8 flag, a, b;
        UInt32 count;
        reader.Read(id);
        reader.Read(x);
        reader.Read(y);
        reader.Read(z);
        reader.Read(flag);
        reader.Align();
        reader.Read(count);
        reader.Read(a);
        reader.Read(b);
        reader.Align();
        UInt32 bits;
        memcpy(&bits, &y, 4);
        sum += UInt32(id) + bits + flag + count + a + b;
    }
    return sum;
}

// The floor: a pointer walking the bytes with a copy per field.
struct RawReader
{
    const UInt8* base;
    const UInt8* cursor;
    template <class T> void Read(T& value)
    {
        memcpy(&value, cursor, sizeof(T));
        cursor += sizeof(T);
    }
    void Align() { cursor = base + ((size_t(cursor - base) + 3) & ~size_t(3)); }
};

struct EngineReader
{
    CachedReader reader;
    template <class T> void Read(T& value) { reader.Read(value); }
    void Align() { reader.CachedReaderAlign(); }
};

std::vector<UInt8> MakeRecords()
{
    std::vector<UInt8> bytes(kRecords * kRecordBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = UInt8(i * 31 + 7);
    return bytes;
}

void BM_CachedReaderSmallFields(benchmark::State& state)
{
    std::vector<UInt8> bytes = MakeRecords();
    std::vector<UInt8> blockBytes(MemoryCacherReadBlocks::kBlockSize * (bytes.size() / 102400 + 1));
    memcpy(blockBytes.data(), bytes.data(), bytes.size());
    std::vector<UInt8*> blocks;
    for (size_t at = 0; at < blockBytes.size(); at += MemoryCacherReadBlocks::kBlockSize)
        blocks.push_back(blockBytes.data() + at);

    std::unique_ptr<CacheBase> cache;
    if (state.range(0) == 0)
        cache = std::make_unique<MemoryCacher>(bytes);
    else
        cache = std::make_unique<MemoryCacherReadBlocks>(blocks.data(), bytes.size());

    UInt32 baselineSum = 0, engineSum = 0;
    const auto baselineSide = [&]
    {
        RawReader raw{bytes.data(), bytes.data()};
        baselineSum = ReadRecords(raw);
        benchmark::DoNotOptimize(baselineSum);
    };
    const auto engineSide = [&]
    {
        EngineReader engine;
        engine.reader.Init(*cache, 0, bytes.size());
        engineSum = ReadRecords(engine);
        engine.reader.End();
        benchmark::DoNotOptimize(engineSum);
    };
    PairedRatio pairs;
    UInt32 check = 0;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), engineSide, baselineSide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
        // The records are not all zero: a sum of 0 means nothing was read.
        check |= (baselineSum ^ engineSum) | (baselineSum == 0 ? 1u : 0u);
    }
    CheckRan(state, check == 0, "the cached reader read other values than the baseline", state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["ratio"] = pairs.Ratio();
    state.counters["baseline_us"] = pairs.BareSeconds() * 1e6;
}
BENCHMARK(BM_CachedReaderSmallFields)->Arg(0)->Arg(1)->ArgNames({"bigBlocks"})->UseManualTime();
} // namespace
