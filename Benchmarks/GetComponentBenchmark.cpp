// GameObject.GetComponent(Type) from script, measured in the same run against
//   - a bare internal call registered by hand that runs the same component
//     search on the cached engine pointer (no generated frame, no lookup), and
//   - the native search alone, called from C++ (no managed transition).
// The game object holds a Transform, a script behaviour and a Light; the
// searched type is either the Light (an engine class: found by class ID after
// the name lookup) or a script class (found by walking the script behaviours).
// Each takes the best of its repetitions; "ratio" is engine time over the bare
// internal call's, "ratio_native" engine time over the native search's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Benchmarks/MadeObjectsScope.h"

#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kSearchesPerLoop = 200000;
constexpr int kRepetitions = 5;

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

    // Seconds per search, or a negative value when a search missed.
    double TimeLoop(const char* method, MonoReflectionType* type)
    {
        MonoMethod* loop = mono_class_get_method_from_name(loops, method, 3);
        int count = kSearchesPerLoop;
        void* arguments[] = {wrapper, type, &count};
        MonoObject* exception = nullptr;
        const auto start = std::chrono::steady_clock::now();
        MonoObject* found = mono_runtime_invoke(loop, nullptr, arguments, &exception);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (exception != nullptr || found == nullptr || *static_cast<int*>(mono_object_unbox(found)) != count)
            return -1.0;
        return elapsed.count() / count;
    }

    double TimeNative(MonoReflectionType* type)
    {
        int found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSearchesPerLoop; ++i)
            found += FindComponentByManagedClass(*gameObject, type) != nullptr;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return found == kSearchesPerLoop ? elapsed.count() / kSearchesPerLoop : -1.0;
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
    GetComponentScene scene;
    MonoReflectionType* type = scene.SearchedType(state.range(0) != 0);
    double engine = 1e9, bare = 1e9, native = 1e9;
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions; ++i)
        {
            const double times[] = {scene.TimeLoop("EngineLoop", type), scene.TimeLoop("BareLoop", type),
                                    scene.TimeNative(type)};
            if (!CheckRan(state, *std::min_element(std::begin(times), std::end(times)) >= 0.0,
                          "a search did not find the component", state.range(0)))
                return;
            engine = std::min(engine, times[0]);
            bare = std::min(bare, times[1]);
            native = std::min(native, times[2]);
        }
        state.SetIterationTime(engine * kSearchesPerLoop);
    }
    state.counters["engine_calls_per_s"] = 1.0 / engine;
    state.counters["bare_calls_per_s"] = 1.0 / bare;
    state.counters["native_searches_per_s"] = 1.0 / native;
    state.counters["ratio"] = engine / bare;
    state.counters["ratio_native"] = engine / native;
}
BENCHMARK(BM_GetComponentByType)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1);
} // namespace
