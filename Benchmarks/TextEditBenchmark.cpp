// A key through the text editor's bindings (GUITextFieldState.ProcessKey of a
// bound key whose action changes nothing) against a bare Hashtable lookup of
// the same prebuilt key event, both in managed loops. Best of the repetitions;
// "ratio" is ProcessKey time over lookup time (target: at most 2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kKeysPerLoop = 200000;
constexpr int kKeyRepetitions = 7;

double SecondsPerKey(MonoMethod* loop)
{
    int count = kKeysPerLoop;
    void* arguments[] = {&count};
    MonoObject* exception = nullptr;
    const auto start = std::chrono::steady_clock::now();
    MonoObject* result = mono_runtime_invoke(loop, nullptr, arguments, &exception);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (exception != nullptr || result == nullptr || *static_cast<int*>(mono_object_unbox(result)) != kKeysPerLoop)
        return -1.0;
    return elapsed.count() / kKeysPerLoop;
}

void BM_TextEditProcessKey(benchmark::State& state)
{
    MonoManager& manager = GetBenchmarkScriptManager();
    MonoClass* loops = manager.FindClassInScriptImages("ZorvaTests", "TextEditLoops");
    MonoMethod* processKey = mono_class_get_method_from_name(loops, "ProcessKeyLoop", 1);
    MonoMethod* lookup = mono_class_get_method_from_name(loops, "LookupLoop", 1);
    double engine = 1e9, bare = 1e9;
    for (auto _ : state)
    {
        for (int i = 0; i < kKeyRepetitions; ++i)
        {
            const double key = SecondsPerKey(processKey);
            const double plain = SecondsPerKey(lookup);
            if (!CheckRan(state, key >= 0 && plain >= 0, "a loop threw or a key was not bound"))
                return;
            engine = std::min(engine, key);
            bare = std::min(bare, plain);
        }
        state.SetIterationTime(engine * kKeysPerLoop);
    }
    state.counters["process_key_ns"] = engine * 1e9;
    state.counters["lookup_ns"] = bare * 1e9;
    state.counters["ratio"] = engine / bare;
    // The loops' field state, key and table.
    ClearStaticReferences(loops);
}
BENCHMARK(BM_TextEditProcessKey)->UseManualTime()->Iterations(1);
} // namespace
