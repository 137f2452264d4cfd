// Transform.position read and written through the engine's binding (managed
// property, generated frame, wrapper lookup, native transform) against bare
// internal calls registered by hand that take the native transform's address
// and do the same get and set, and against the same loop in C++. Each ratio is
// the median over pairs of the engine's time over the other side's, each pair
// a batch of get-set pairs of each of its two sides timed next to each other
// (wall time), the sides taking turns going first; a pair in which the
// managed heap was collected is timed again (ManagedPairTiming.h). The
// counters report get-set pairs per second from each side's median batch.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Graphics/Transform.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/ManagedPairTiming.h"
#include "Benchmarks/RunCheck.h"

namespace
{
// Get-set pairs in one batch of a side (about 50 us in C++), and rounds of two timed pairs in a repetition.
constexpr int kPairsPerBatch = 800;
constexpr int kRounds = 401;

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

    // Each batch writes x = its index: from -1 before it, the last pair leaves count - 1.
    void Prepare() { transform->SetPosition(Vector3f(-1, 0, 0)); }
    void Wrote() { ranEach = ranEach && transform->GetPosition().x == float(kPairsPerBatch - 1); }

    // One batch of the loop (its Prepare and check are timed too: one position
    // set and read beside the batch's 800 of each).
    void RunLoop(MonoMethod* loop)
    {
        Prepare();
        void* native = transform;
        int count = kPairsPerBatch;
        void* arguments[] = {wrapper, &native, &count};
        MonoObject* exception = nullptr;
        mono_runtime_invoke(loop, nullptr, arguments, &exception);
        if (exception != nullptr)
            std::abort();
        Wrote();
    }

    void RunNative()
    {
        Prepare();
        for (int i = 0; i < kPairsPerBatch; ++i)
        {
            Vector3f p = transform->GetPosition();
            p.x = float(i);
            transform->SetPosition(p);
        }
        benchmark::DoNotOptimize(transform->GetPosition());
        Wrote();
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
    // The scene is made in a freshly collected heap, from the same start in every repetition.
    EnsureScriptRuntime();
    mono_gc_collect(mono_gc_max_generation());
    TransformScene scene;
    MonoMethod* engineLoop = mono_class_get_method_from_name(scene.loops, "EngineLoop", 3);
    MonoMethod* bareLoop = mono_class_get_method_from_name(scene.loops, "BareLoop", 3);
    if (engineLoop == nullptr || bareLoop == nullptr)
        std::abort();
    const auto engineSide = [&] { scene.RunLoop(engineLoop); };
    const auto bareSide = [&] { scene.RunLoop(bareLoop); };
    const auto nativeSide = [&] { scene.RunNative(); };
    const auto nothing = [] {};
    // Untimed first batches: the loops are compiled before any pair.
    engineSide();
    bareSide();
    nativeSide();
    mono_gc_collect(mono_gc_max_generation());
    // Each round times the engine once beside the bare calls and once beside the C++ loop.
    PairedRatio bare, native;
    for (auto _ : state)
    {
        for (int i = 0; i < kRounds; ++i)
        {
            bare.Add(TimePairOutsideCollections(PairWallSeconds, i, nothing, engineSide, bareSide));
            native.Add(TimePairOutsideCollections(PairWallSeconds, i, nothing, engineSide, nativeSide));
        }
        state.SetIterationTime(bare.EngineSeconds()); // one pair's batch through the binding
    }
    if (!CheckRan(state, scene.ranEach, "a loop did not write the Transform's position"))
        return;
    state.counters["engine_pairs_per_s"] = kPairsPerBatch / bare.EngineSeconds();
    state.counters["bare_call_pairs_per_s"] = kPairsPerBatch / bare.BareSeconds();
    state.counters["native_pairs_per_s"] = kPairsPerBatch / native.BareSeconds();
    state.counters["ratio_to_bare_call"] = bare.Ratio();
    state.counters["ratio_to_native"] = native.Ratio();
}
BENCHMARK(BM_TransformPositionThroughBinding)->UseManualTime()->Iterations(1);
} // namespace
