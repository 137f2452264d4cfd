// Transform.position read and written through the engine's binding (managed
// property, generated frame, wrapper lookup, native transform) against bare
// internal calls registered by hand that take the native transform's address
// and do the same get and set, and against the same loop in C++. Best of the
// repetitions; the counters report get-set pairs per second and the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Transform.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kPairsPerLoop = 1000000;
constexpr int kRepetitions = 5;

void BareGetPosition(Transform* transform, Vector3f* value)
{
    *value = transform->GetPosition();
}

void BareSetPosition(Transform* transform, Vector3f* value)
{
    transform->SetPosition(*value);
}

// The bare internal calls, registered once before the loops' class is first used.
void RegisterBareCalls()
{
    static const bool registered = []
    {
        EnsureScriptRuntime();
        mono_dangerous_add_raw_internal_call("ZorvaTests.TransformBenchmarkLoops::BareGetPosition",
                                             reinterpret_cast<const void*>(&BareGetPosition));
        mono_dangerous_add_raw_internal_call("ZorvaTests.TransformBenchmarkLoops::BareSetPosition",
                                             reinterpret_cast<const void*>(&BareSetPosition));
        return true;
    }();
    (void)registered;
}

// The parent and child game objects, for one benchmark: gone again with the scene.
struct TransformScene
{
    TransformScene() : manager((RegisterBareCalls(), &GetBenchmarkScriptManager()))
    {
        const char* components[] = {"Transform", nullptr};
        Zorva::GameObject* parentObject = CreateGameObjectWithComponents("parent", components);
        Zorva::GameObject* childObject = CreateGameObjectWithComponents("child", components);
        // A child, so that the world position composes one parent level.
        transform = childObject->QueryComponent<Transform>();
        transform->SetParent(parentObject->QueryComponent<Transform>(), 0);
        wrapper = ScriptingWrapperFor(transform);
        loops = manager->FindClassInScriptImages("ZorvaTests", "TransformBenchmarkLoops");
    }

    // Each loop writes x = its index: from -1 before it, the last pair leaves count - 1.
    void Prepare() { transform->SetPosition(Vector3f(-1, 0, 0)); }
    void Wrote() { ranEach = ranEach && transform->GetPosition().x == float(kPairsPerLoop - 1); }

    // The loop's seconds per get-set pair.
    double TimeLoop(const char* method)
    {
        Prepare();
        MonoMethod* loop = mono_class_get_method_from_name(loops, method, 3);
        void* native = transform;
        int count = kPairsPerLoop;
        void* arguments[] = {wrapper, &native, &count};
        MonoObject* exception = nullptr;
        const auto start = std::chrono::steady_clock::now();
        mono_runtime_invoke(loop, nullptr, arguments, &exception);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (exception != nullptr)
            std::abort();
        Wrote();
        return elapsed.count() / kPairsPerLoop;
    }

    double TimeNative()
    {
        Prepare();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPairsPerLoop; ++i)
        {
            Vector3f p = transform->GetPosition();
            p.x = float(i);
            transform->SetPosition(p);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        benchmark::DoNotOptimize(transform->GetPosition());
        Wrote();
        return elapsed.count() / kPairsPerLoop;
    }

    MonoManager* manager = nullptr;
    MadeObjectsScope made;
    Transform* transform = nullptr;
    MonoObject* wrapper = nullptr;
    MonoClass* loops = nullptr;
    bool ranEach = true;
};

void BM_TransformPositionThroughBinding(benchmark::State& state)
{
    TransformScene scene;
    double engine = 1e9, bare = 1e9, native = 1e9;
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions; ++i)
        {
            engine = std::min(engine, scene.TimeLoop("EngineLoop"));
            bare = std::min(bare, scene.TimeLoop("BareLoop"));
            native = std::min(native, scene.TimeNative());
        }
        state.SetIterationTime(engine * kPairsPerLoop);
    }
    if (!CheckRan(state, scene.ranEach, "a loop did not write the Transform's position"))
        return;
    state.counters["engine_pairs_per_s"] = 1.0 / engine;
    state.counters["bare_call_pairs_per_s"] = 1.0 / bare;
    state.counters["native_pairs_per_s"] = 1.0 / native;
    state.counters["ratio_to_bare_call"] = engine / bare;
    state.counters["ratio_to_native"] = engine / native;
}
BENCHMARK(BM_TransformPositionThroughBinding)->UseManualTime()->Iterations(1);
} // namespace
