// The script boundary, measured against the bare runtime in the same run:
// ZorvaEngine.Object equality (answered in managed code while both wrappers
// hold their engine object's address, else through the generated binding
// frame's wrapper and the native comparison) against a bare internal call
// registered by hand that does the same comparison; and MonoManager::CallMethod with its argument check against
// a bare mono_runtime_invoke of the same method. Both take the best of their
// repetitions; the counters report calls per second and the ratio (target:
// at most 1.5 for the internal calls).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kCallsPerLoop = 1000000;
constexpr int kRepetitions = 5;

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
    ScriptingScene() : manager((RegisterBareCompare(), &GetBenchmarkScriptManager()))
    {
        asset = static_cast<TextAsset*>(
            CreateObjectFromClassID(ClassID_TextAsset, 0, nullptr, kCreateObjectDefault));
        wrapper = ScriptingWrapperFor(asset);
        loops = manager->FindClassInScriptImages("ZorvaTests", "BenchmarkLoops");
        target = manager->FindClassInScriptImages("", "CallTarget");
        instance = mono_object_new(mono_domain_get(), target);
        takeInt = mono_class_get_method_from_name(target, "TakeInt", 1);
    }

    // The loop's seconds per call; `ranEach` is cleared unless every comparison found the two equal.
    double TimeLoop(const char* method, bool& ranEach)
    {
        MonoMethod* loop = mono_class_get_method_from_name(loops, method, 3);
        int count = kCallsPerLoop;
        void* arguments[] = {wrapper, wrapper, &count};
        MonoObject* exception = nullptr;
        const auto start = std::chrono::steady_clock::now();
        MonoObject* equal = mono_runtime_invoke(loop, nullptr, arguments, &exception);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        ranEach = ranEach && exception == nullptr && equal != nullptr &&
                  *static_cast<int*>(mono_object_unbox(equal)) == kCallsPerLoop;
        return elapsed.count() / kCallsPerLoop;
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
    double engine = 1e9, bare = 1e9;
    bool ranEach = true;
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions; ++i)
        {
            engine = std::min(engine, scene.TimeLoop("EngineLoop", ranEach));
            bare = std::min(bare, scene.TimeLoop("BareLoop", ranEach));
        }
        state.SetIterationTime(engine * kCallsPerLoop);
    }
    if (!CheckRan(state, ranEach, "a loop did not find the wrappers equal in every call"))
        return;
    state.counters["engine_calls_per_s"] = 1.0 / engine;
    state.counters["bare_calls_per_s"] = 1.0 / bare;
    state.counters["ratio"] = engine / bare;
}
BENCHMARK(BM_InternalCallThroughBindingFrame)->UseManualTime()->Iterations(1);

void BM_CallMethod(benchmark::State& state)
{
    ScriptingScene scene;
    int value = 7;
    MonoObject* boxed = mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
    constexpr int kCalls = 100000;
    double engine = 1e9, bare = 1e9;
    // The script records its last call: cleared before each side, it must read "int 7" after it.
    MonoMethod* forget = mono_class_get_method_from_name(scene.target, "Forget", 0);
    MonoMethod* last = mono_class_get_method_from_name(scene.target, "Last", 0);
    const auto called = [&]
    {
        MonoObject* exception = nullptr;
        auto* text = reinterpret_cast<MonoString*>(mono_runtime_invoke(last, nullptr, nullptr, &exception));
        char* utf8 = text != nullptr && exception == nullptr ? mono_string_to_utf8(text) : nullptr;
        const bool took = utf8 != nullptr && std::string(utf8) == "int 7";
        mono_free(utf8);
        mono_runtime_invoke(forget, nullptr, nullptr, &exception);
        return took;
    };
    bool calledEach = forget != nullptr && last != nullptr;
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions && calledEach; ++i)
        {
            auto start = std::chrono::steady_clock::now();
            for (int call = 0; call < kCalls; ++call)
                scene.manager->CallMethod(nullptr, scene.instance, scene.takeInt, boxed, nullptr);
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            engine = std::min(engine, elapsed.count() / kCalls);
            calledEach = called();

            start = std::chrono::steady_clock::now();
            for (int call = 0; call < kCalls; ++call)
            {
                void* arguments[] = {&value};
                MonoObject* exception = nullptr;
                mono_runtime_invoke(scene.takeInt, scene.instance, arguments, &exception);
            }
            elapsed = std::chrono::steady_clock::now() - start;
            bare = std::min(bare, elapsed.count() / kCalls);
            calledEach = calledEach && called();
        }
        state.SetIterationTime(engine * kCalls);
    }
    if (!CheckRan(state, calledEach, "a side did not reach the script method"))
        return;
    state.counters["calls_per_s"] = 1.0 / engine;
    state.counters["bare_invokes_per_s"] = 1.0 / bare;
    state.counters["ratio"] = engine / bare;
}
BENCHMARK(BM_CallMethod)->UseManualTime()->Iterations(1);
} // namespace
