// GameObject.GetComponent(Type) from script, measured in the same run against
//   - a bare internal call registered by hand that runs the same component
//     search on the cached engine pointer (no generated frame, no lookup), and
//   - the native search alone, called from C++ (no managed transition).
// The game object holds a Transform, a script behaviour and a Light; the
// searched type is either the Light (an engine class: found by class ID after
// the name lookup) or a script class (found by walking the script behaviours).
// "ratio" is the median over pairs of the engine's time over the bare internal
// call's, "ratio_native" the same against the native search, each pair a
// batch of searches of each of its two sides timed next to each other (wall
// time), the sides taking turns going first; a pair in which the managed heap
// was collected is timed again (ManagedPairTiming.h). The counters report
// searches per second from each side's median batch.
#include <benchmark/benchmark.h>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/ManagedPairTiming.h"
#include "Benchmarks/RunCheck.h"

namespace
{
// Searches in one batch of a side (about 40 us), and rounds of two pairs in a repetition.
constexpr int kSearchesPerBatch = 200;
constexpr int kRounds = 401;

MonoObject* BareGetComponent(MonoObject* gameObject, MonoReflectionType* type)
{
    return FindComponentByManagedClass(*static_cast<Zorva::GameObject*>(GetManagedCachedPointer(gameObject)),
                                       type);
}

// The searched game object and its script, for one benchmark (made after
// the script manager, and gone again with the scene).
struct GetComponentScene
{
    GetComponentScene() : manager(&GetBenchmarkScriptManager())
    {

        const char* components[] = {"Transform", nullptr};
        gameObject = CreateGameObjectWithComponents("Searched", components);
        script = static_cast<MonoScript*>(
            CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
        script->SetNames("PlainStart", "", "Assembly-CSharp.dll", false);
        manager->GetScriptCache().Register(script);
        script->AwakeAfterLoad(0);
        AddComponentToGameObject(*gameObject, ClassID_MonoBehaviour, script, nullptr);
        AddComponentToGameObject(*gameObject, ClassID_Light, nullptr, nullptr);
        wrapper = ScriptingWrapperFor(gameObject);
        loops = manager->FindClassInScriptImages("ZorvaTests", "ObjectBenchmarkLoops");
    }

    MonoReflectionType* SearchedType(bool scriptClass)
    {
        return ReflectionTypeForClass(scriptClass ? script->GetClass()
                                                  : manager->GetClassForClassID(ClassID_Light));
    }

    // One batch of the named loop; `foundEach` is cleared when a search missed.
    void RunLoop(MonoMethod* loop, MonoReflectionType* type, bool& foundEach)
    {
        int count = kSearchesPerBatch;
        void* arguments[] = {wrapper, type, &count};
        MonoObject* exception = nullptr;
        MonoObject* found = mono_runtime_invoke(loop, nullptr, arguments, &exception);
        foundEach = foundEach && exception == nullptr && found != nullptr &&
                    *static_cast<int*>(mono_object_unbox(found)) == kSearchesPerBatch;
    }

    void RunNative(MonoReflectionType* type, bool& foundEach)
    {
        int found = 0;
        for (int i = 0; i < kSearchesPerBatch; ++i)
            found += FindComponentByManagedClass(*gameObject, type) != nullptr;
        foundEach = foundEach && found == kSearchesPerBatch;
    }

    MonoManager* manager = nullptr;
    MadeObjectsScope made;
    MonoScript* script = nullptr;
    Zorva::GameObject* gameObject = nullptr;
    MonoObject* wrapper = nullptr;
    MonoClass* loops = nullptr;
};

// The bare internal call, registered once before the loops' class is first used.
void RegisterBareGetComponent()
{
    static const bool registered = []
    {
        EnsureScriptRuntime();
        mono_dangerous_add_raw_internal_call("ZorvaTests.ObjectBenchmarkLoops::BareGetComponent",
                                             reinterpret_cast<const void*>(&BareGetComponent));
        return true;
    }();
    (void)registered;
}

// Argument 0: an engine class (Light); 1: a script class.
void BM_GetComponentByType(benchmark::State& state)
{
    RegisterBareGetComponent();
    // The scene is made in a freshly collected heap, the same start for every repetition.
    mono_gc_collect(mono_gc_max_generation());
    GetComponentScene scene;
    MonoReflectionType* type = scene.SearchedType(state.range(0) != 0);
    MonoMethod* engineLoop = mono_class_get_method_from_name(scene.loops, "EngineLoop", 3);
    MonoMethod* bareLoop = mono_class_get_method_from_name(scene.loops, "BareLoop", 3);
    bool foundEach = engineLoop != nullptr && bareLoop != nullptr;
    const auto engineSide = [&] { scene.RunLoop(engineLoop, type, foundEach); };
    const auto bareSide = [&] { scene.RunLoop(bareLoop, type, foundEach); };
    const auto nativeSide = [&] { scene.RunNative(type, foundEach); };
    const auto nothing = [] {};
    // Untimed first batches: the loops are compiled and the searched type's look-up cached.
    if (foundEach)
    {
        engineSide();
        bareSide();
        nativeSide();
    }
    mono_gc_collect(mono_gc_max_generation());
    // Each round times the engine once beside the bare call and once beside the native search.
    PairedRatio bare, native;
    for (auto _ : state)
    {
        for (int i = 0; i < kRounds && foundEach; ++i)
        {
            bare.Add(TimePairOutsideCollections(PairWallSeconds, i, nothing, engineSide, bareSide));
            native.Add(TimePairOutsideCollections(PairWallSeconds, i, nothing, engineSide, nativeSide));
        }
        state.SetIterationTime(bare.EngineSeconds()); // one pair's batch of engine searches
    }
    if (!CheckRan(state, foundEach, "a search did not find the component", state.range(0)))
        return;
    state.counters["engine_calls_per_s"] = kSearchesPerBatch / bare.EngineSeconds();
    state.counters["bare_calls_per_s"] = kSearchesPerBatch / bare.BareSeconds();
    state.counters["native_searches_per_s"] = kSearchesPerBatch / native.BareSeconds();
    state.counters["ratio"] = bare.Ratio();
    state.counters["ratio_native"] = native.Ratio();
}
BENCHMARK(BM_GetComponentByType)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1);
} // namespace
