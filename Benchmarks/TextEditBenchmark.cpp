// A key through the text editor's bindings (GUITextFieldState.ProcessKey of a
// bound key whose action changes nothing) against a bare Hashtable lookup of
// the same prebuilt key event, both in managed loops. "ratio" is the median
// over pairs of ProcessKey time over lookup time (target: at most 2), each
// pair a batch of keys of each side timed next to each other (wall time), the
// sides taking turns going first; a pair in which the managed heap was
// collected is timed again (ManagedPairTiming.h).
#include <benchmark/benchmark.h>

#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

#include "Benchmarks/ManagedPairTiming.h"
#include "Benchmarks/RunCheck.h"

namespace
{
// Keys in one batch of a side (about 55 us of look-ups), and pairs in a repetition.
constexpr int kKeysPerBatch = 1000;
constexpr int kPairs = 401;

// One batch of the loop; `boundEach` is cleared when it threw or a key was not bound.
void RunLoop(MonoMethod* loop, bool& boundEach)
{
    int count = kKeysPerBatch;
    void* arguments[] = {&count};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(loop, nullptr, arguments, &exception);
    boundEach = boundEach && exception == nullptr && result != nullptr &&
                *static_cast<int*>(mono_object_unbox(result)) == kKeysPerBatch;
}

void BM_TextEditProcessKey(benchmark::State& state)
{
    MonoManager& manager = GetBenchmarkScriptManager();
    MonoClass* loops = manager.FindClassInScriptImages("ZorvaTests", "TextEditLoops");
    MonoMethod* processKey = mono_class_get_method_from_name(loops, "ProcessKeyLoop", 1);
    MonoMethod* lookup = mono_class_get_method_from_name(loops, "LookupLoop", 1);
    bool boundEach = processKey != nullptr && lookup != nullptr;
    const auto engineSide = [&] { RunLoop(processKey, boundEach); };
    const auto bareSide = [&] { RunLoop(lookup, boundEach); };
    // Untimed first batches: the loops are compiled and the field state and table made.
    if (boundEach)
    {
        engineSide();
        bareSide();
    }
    mono_gc_collect(mono_gc_max_generation());
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs && boundEach; ++i)
            pairs.Add(TimePairOutsideCollections(PairWallSeconds, i, [] {}, engineSide, bareSide));
        state.SetIterationTime(pairs.EngineSeconds()); // one pair's batch of keys
    }
    if (CheckRan(state, boundEach, "a loop threw or a key was not bound"))
    {
        state.counters["process_key_ns"] = pairs.EngineSeconds() / kKeysPerBatch * 1e9;
        state.counters["lookup_ns"] = pairs.BareSeconds() / kKeysPerBatch * 1e9;
        state.counters["ratio"] = pairs.Ratio();
    }
    // The loops' field state, key and table.
    ClearStaticReferences(loops);
}
BENCHMARK(BM_TextEditProcessKey)->UseManualTime()->Iterations(1);
} // namespace
