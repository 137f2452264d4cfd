// UTF-8 to UTF-16 conversion against a bare byte-widening loop over the same bytes,
// and the block allocator against malloc/free, each pair timed in the same run.
// "ratio" is the engine's best time over the baseline's best time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Utilities/UTF8.h"

#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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
    std::vector<UInt16> units;
    units.reserve(text.size());
    double bestEngine = 1e30;
    double bestBaseline = 1e30;
    bool convertedEach = true;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        WidenBytes(text, units);
        benchmark::DoNotOptimize(units.data());
        benchmark::ClobberMemory();
        bestBaseline = std::min(bestBaseline, SecondsSince(start));

        start = Clock::now();
        const bool ok = Utf8ToUtf16(text, units);
        convertedEach = convertedEach && ok;
        benchmark::DoNotOptimize(units.data());
        benchmark::ClobberMemory();
        const double engine = SecondsSince(start);
        bestEngine = std::min(bestEngine, engine);
        state.SetIterationTime(engine);
    }
    // ASCII converts to its widened bytes; the mixed text to fewer units than bytes.
    std::vector<UInt16> widened;
    WidenBytes(text, widened);
    const bool asExpected = state.range(0) == 0 ? units == widened : !units.empty() && units.size() < text.size();
    if (!CheckRan(state, convertedEach && asExpected, "the text did not convert to its UTF-16 units", state.range(0)))
        return;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["ratio"] = bestEngine / bestBaseline;
    state.counters["baseline_us"] = bestBaseline * 1e6;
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
    double bestEngine = 1e30;
    double bestBaseline = 1e30;

    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < count; ++i)
            pointers[i] = std::malloc(sizes[i]);
        benchmark::DoNotOptimize(pointers.data());
        for (int i = 0; i < count; ++i)
            std::free(pointers[i]);
        bestBaseline = std::min(bestBaseline, SecondsSince(start));

        start = Clock::now();
        for (int i = 0; i < count; ++i)
            pointers[i] = blocks.Allocate(sizes[i], 4);
        benchmark::DoNotOptimize(pointers.data());
        blocks.Reset(true);
        const double engine = SecondsSince(start);
        bestEngine = std::min(bestEngine, engine);
        state.SetIterationTime(engine);
    }
    // The last frame's blocks: each there, aligned, and none overlapping another.
    std::vector<std::pair<char*, size_t>> taken;
    for (int i = 0; i < count; ++i)
        taken.emplace_back(static_cast<char*>(pointers[i]), sizes[i]);
    std::sort(taken.begin(), taken.end());
    bool apart = true;
    for (size_t i = 0; i < taken.size(); ++i)
        apart = apart && taken[i].first != nullptr && reinterpret_cast<uintptr_t>(taken[i].first) % 4 == 0 &&
                (i + 1 == taken.size() || taken[i].first + taken[i].second <= taken[i + 1].first);
    if (!CheckRan(state, apart, "the block allocator did not hand out 1,000 separate aligned blocks"))
        return;
    state.counters["ratio"] = bestEngine / bestBaseline;
    state.counters["baseline_us"] = bestBaseline * 1e6;
}
BENCHMARK(BM_BlockAllocatorFrame)->UseManualTime();
} // namespace

