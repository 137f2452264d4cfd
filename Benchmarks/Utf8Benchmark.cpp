// UTF-8 to UTF-16 conversion against a bare byte-widening loop over the same bytes,
// and the block allocator against malloc/free. Each iteration times a few rounds
// of each side next to each other (wall time), taking turns going first: one
// round takes a few microseconds, too short for a pair of its own. "ratio" is
// the median over iterations of the engine's time over the baseline's
// (PairedRatio.h), "baseline_us" the baseline's median time of one round; the
// manual time of an iteration is the engine's rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Utilities/UTF8.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
// Rounds of each side in one pair.
const int kRounds = 4;

std::string MakeText(bool asciiOnly)
{
    const std::string ascii = "The quick brown fox jumps over the lazy dog. 0123456789\n";
    const std::string mixed = "Caf\xC3\xA9 \xE2\x82\xAC"
                              "12 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E "
                              "\xF0\x9F\x98\x80 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9\n";
    std::string text;
    while (text.size() < 16384)
        text += asciiOnly ? ascii : mixed;
    return text;
}

// The floor any conversion pays: one pass writing one unit per byte.
void WidenBytes(const std::string& bytes, std::vector<UInt16>& units)
{
    units.resize(bytes.size());
    const unsigned char* source = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t i = 0; i < bytes.size(); ++i)
        units[i] = source[i];
}

void BM_Utf8ToUtf16(benchmark::State& state)
{
    const std::string text = MakeText(state.range(0) == 0);
    // Each side writes its own units, so that the check reads the engine's.
    std::vector<UInt16> units, baselineUnits;
    units.reserve(text.size());
    baselineUnits.reserve(text.size());
    bool convertedEach = true;
    const auto baselineSide = [&]
    {
        for (int round = 0; round < kRounds; ++round)
        {
            WidenBytes(text, baselineUnits);
            benchmark::DoNotOptimize(baselineUnits.data());
            benchmark::ClobberMemory();
        }
    };
    const auto engineSide = [&]
    {
        for (int round = 0; round < kRounds; ++round)
        {
            convertedEach = Utf8ToUtf16(text, units) && convertedEach;
            benchmark::DoNotOptimize(units.data());
            benchmark::ClobberMemory();
        }
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), engineSide, baselineSide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    // ASCII converts to its widened bytes; the mixed text to fewer units than bytes.
    std::vector<UInt16> widened;
    WidenBytes(text, widened);
    const bool asExpected = state.range(0) == 0 ? units == widened : !units.empty() && units.size() < text.size();
    if (!CheckRan(state, convertedEach && asExpected, "the text did not convert to its UTF-16 units", state.range(0)))
        return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRounds * text.size()));
    state.counters["ratio"] = pairs.Ratio();
    state.counters["baseline_us"] = pairs.BareSeconds() / kRounds * 1e6;
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(0)->Arg(1)->ArgNames({"mixed"})->UseManualTime();

// A frame's worth of small scratch allocations: bump and rewind against malloc and free.
void BM_BlockAllocatorFrame(benchmark::State& state)
{
    const int count = 1000;
    std::vector<size_t> sizes(count);
    for (int i = 0; i < count; ++i)
        sizes[i] = 16 + (i * 37) % 240;
    std::vector<void*> pointers(count);
    BlockAllocator blocks(0x20000);
    const auto baselineSide = [&]
    {
        for (int round = 0; round < kRounds; ++round)
        {
            for (int i = 0; i < count; ++i)
                pointers[i] = std::malloc(sizes[i]);
            benchmark::DoNotOptimize(pointers.data());
            for (int i = 0; i < count; ++i)
                std::free(pointers[i]);
        }
    };
    // Rewinds before its frame rather than after it, so that the last frame's
    // blocks are still the allocator's when the check reads them.
    std::vector<void*> blockPointers(count);
    const auto engineSide = [&]
    {
        for (int round = 0; round < kRounds; ++round)
        {
            blocks.Reset(true);
            for (int i = 0; i < count; ++i)
                blockPointers[i] = blocks.Allocate(sizes[i], 4);
            benchmark::DoNotOptimize(blockPointers.data());
        }
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), engineSide, baselineSide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    // The last frame's blocks: each there, aligned, and none overlapping another.
    std::vector<std::pair<char*, size_t>> taken;
    for (int i = 0; i < count; ++i)
        taken.emplace_back(static_cast<char*>(blockPointers[i]), sizes[i]);
    std::sort(taken.begin(), taken.end());
    bool apart = true;
    for (size_t i = 0; i < taken.size(); ++i)
        apart = apart && taken[i].first != nullptr && reinterpret_cast<uintptr_t>(taken[i].first) % 4 == 0 &&
                (i + 1 == taken.size() || taken[i].first + taken[i].second <= taken[i + 1].first);
    if (!CheckRan(state, apart, "the block allocator did not hand out 1,000 separate aligned blocks"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["baseline_us"] = pairs.BareSeconds() / kRounds * 1e6;
}
BENCHMARK(BM_BlockAllocatorFrame)->UseManualTime();
} // namespace

