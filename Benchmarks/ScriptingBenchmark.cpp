// The script boundary, measured against the bare runtime in the same run:
// ZorvaEngine.Object equality (answered in managed code while both wrappers
// hold their engine object's address, else through the generated binding
// frame's wrapper and the native comparison) against a bare internal call
// registered by hand that does the same comparison; and MonoManager::CallMethod with its argument check against
// a bare mono_runtime_invoke of the same method. Each "ratio" is the median
// over pairs of the engine's time over the bare side's, each pair a batch of
// each side timed next to each other (wall time), the sides taking turns going
// first; a pair in which the managed heap was collected is timed again
// (ManagedPairTiming.h). The counters report calls per second from each
// side's median batch (target: a ratio of at most 1.5 for the internal calls).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/ManagedPairTiming.h"
#include "Benchmarks/RunCheck.h"

namespace
{
// Comparisons in one batch of a side (about 50 us), and pairs in a repetition.
constexpr int kComparesPerBatch = 5000;
constexpr int kComparePairs = 401;
// Calls in one batch of a side (about 40 us of bare invokes), and pairs in a repetition.
constexpr int kCallsPerBatch = 100;
constexpr int kCallPairs = 401;

MonoBoolean BareCompare(MonoObject* a, MonoObject* b)
{
    return CompareBaseObjects(a, b);
}

// The bare internal call, registered once before the loops' class is first used.
void RegisterBareCompare()
{
    static const bool registered = []
    {
        EnsureScriptRuntime();
        mono_dangerous_add_raw_internal_call("ZorvaTests.BenchmarkLoops::BareCompare",
                                             reinterpret_cast<const void*>(&BareCompare));
        return true;
    }();
    (void)registered;
}

// The compared asset and the call target, for one benchmark: the asset goes again with the scene.
struct ScriptingScene
{
    // Made in a freshly collected heap, the same start for every repetition.
    ScriptingScene() : manager((RegisterBareCompare(), &GetBenchmarkScriptManager()))
    {
        mono_gc_collect(mono_gc_max_generation());
        asset = static_cast<TextAsset*>(
            CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault));
        wrapper = ScriptingWrapperFor(asset);
        loops = manager->FindClassInScriptImages("ZorvaTests", "BenchmarkLoops");
        target = manager->FindClassInScriptImages("", "CallTarget");
        instance = mono_object_new(mono_domain_get(), target);
        takeInt = mono_class_get_method_from_name(target, "TakeInt", 1);
    }

    // Runs the named loop over one batch; `ranEach` is cleared unless every comparison found the two equal.
    void RunLoop(MonoMethod* loop, bool& ranEach)
    {
        int count = kComparesPerBatch;
        void* arguments[] = {wrapper, wrapper, &count};
        MonoObject* exception = nullptr;
        MonoObject* equal = mono_runtime_invoke(loop, nullptr, arguments, &exception);
        ranEach = ranEach && exception == nullptr && equal != nullptr &&
                  *static_cast<int*>(mono_object_unbox(equal)) == kComparesPerBatch;
    }

    MonoManager* manager = nullptr;
    MadeObjectsScope made;
    TextAsset* asset = nullptr;
    MonoObject* wrapper = nullptr;
    MonoClass* loops = nullptr;
    MonoClass* target = nullptr;
    MonoObject* instance = nullptr;
    MonoMethod* takeInt = nullptr;
};


void BM_InternalCallThroughBindingFrame(benchmark::State& state)
{
    ScriptingScene scene;
    MonoMethod* engineLoop = mono_class_get_method_from_name(scene.loops, "EngineLoop", 3);
    MonoMethod* bareLoop = mono_class_get_method_from_name(scene.loops, "BareLoop", 3);
    bool ranEach = engineLoop != nullptr && bareLoop != nullptr;
    const auto engineSide = [&] { scene.RunLoop(engineLoop, ranEach); };
    const auto bareSide = [&] { scene.RunLoop(bareLoop, ranEach); };
    // Untimed first runs: the loops are compiled and their first boxed results made.
    if (ranEach)
    {
        engineSide();
        bareSide();
    }
    mono_gc_collect(mono_gc_max_generation());
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int i = 0; i < kComparePairs && ranEach; ++i)
            pairs.Add(TimePairOutsideCollections(PairWallSeconds, i, [] {}, engineSide, bareSide));
        state.SetIterationTime(pairs.EngineSeconds()); // one pair's batch of comparisons
    }
    if (!CheckRan(state, ranEach, "a loop did not find the wrappers equal in every call"))
        return;
    state.counters["engine_calls_per_s"] = kComparesPerBatch / pairs.EngineSeconds();
    state.counters["bare_calls_per_s"] = kComparesPerBatch / pairs.BareSeconds();
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_InternalCallThroughBindingFrame)->UseManualTime()->Iterations(1);

void BM_CallMethod(benchmark::State& state)
{
    ScriptingScene scene;
    int value = 7;
    MonoObject* boxed = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    // The script records its last call: cleared before each pair, it must read
    // "int 7" after it. The sides take turns going last, so every other pair
    // checks each of them.
    MonoMethod* forget = mono_class_get_method_from_name(scene.target, "Forget", 0);
    MonoMethod* last = mono_class_get_method_from_name(scene.target, "Last", 0);
    const auto called = [&]
    {
        MonoObject* exception = nullptr;
        auto* text = reinterpret_cast<MonoString*>(mono_runtime_invoke(last, nullptr, nullptr, &exception));
        char* utf8 = text != nullptr && exception == nullptr ? mono_string_to_utf8(text) : nullptr;
        const bool took = utf8 != nullptr && std::string(utf8) == "int 7";
        mono_free(utf8);
        return took;
    };
    const auto forgetLast = [&]
    {
        MonoObject* exception = nullptr;
        mono_runtime_invoke(forget, nullptr, nullptr, &exception);
    };
    const auto engineSide = [&]
    {
        for (int call = 0; call < kCallsPerBatch; ++call)
            scene.manager->CallMethod(nullptr, scene.instance, scene.takeInt, boxed, nullptr);
    };
    const auto bareSide = [&]
    {
        for (int call = 0; call < kCallsPerBatch; ++call)
        {
            void* arguments[] = {&value};
            MonoObject* exception = nullptr;
            mono_runtime_invoke(scene.takeInt, scene.instance, arguments, &exception);
        }
    };
    bool calledEach = forget != nullptr && last != nullptr;
    // Untimed first batches: the first calls compile the method and the runtime's invoke wrapper.
    if (calledEach)
    {
        engineSide();
        bareSide();
        forgetLast();
    }
    mono_gc_collect(mono_gc_max_generation());
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallPairs && calledEach; ++i)
        {
            pairs.Add(TimePairOutsideCollections(PairWallSeconds, i, forgetLast, engineSide, bareSide));
            calledEach = called();
        }
        state.SetIterationTime(pairs.EngineSeconds()); // one pair's batch of calls
    }
    if (calledEach)
        forgetLast();
    if (!CheckRan(state, calledEach, "a side did not reach the script method"))
        return;
    state.counters["calls_per_s"] = kCallsPerBatch / pairs.EngineSeconds();
    state.counters["bare_invokes_per_s"] = kCallsPerBatch / pairs.BareSeconds();
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_CallMethod)->UseManualTime()->Iterations(1);
} // namespace
