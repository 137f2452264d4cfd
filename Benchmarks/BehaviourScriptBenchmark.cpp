// Script behaviours measured against the bare runtime in the same run:
//   - one Update pass of 1,000 script behaviours through the behaviour manager
//     and each behaviour's cached method, against 1,000 bare mono_runtime_invoke
//     calls of the same methods on the same instances;
//   - one frame of 1,000 coroutines yielding null (the delayed-call queue runs
//     each continuation, which steps its enumerator), against 1,000 bare
//     MoveNext and get_Current invokes on as many enumerators.
// The pass is timed against the bare calls in alternating batches
// (InterleavedTiming.h), "ratio" the passes' total time over the bare calls'
// total time; the coroutine frame takes the best of its runs, "ratio" engine
// time over bare time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Platform/Clock.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Benchmarks/InterleavedTiming.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Tests/Support/LogCapture.h"

#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kBehaviours = 1000;
constexpr int kRepetitions = 20;
// A repetition times about 0.2 s of passes and bare calls, in batches of 70-130 us.
constexpr int kPassPairs = 1000;
constexpr int kPassesPerBatch = 2;

// The object model, a loaded script manager, a clock and the time and
// delayed-call managers, for one benchmark: what it made (scripts, game
// objects, the managers) goes again with it, and the clock is put back.
struct BehaviourScene
{
    BehaviourScene() : manager(&GetBenchmarkScriptManager()), clockScope(clock)
    {
        for (int slot : {kTimeManager, kDelayedCallManager})
            SetGameManager(slot, CreateDefaultGameManager(GetManagerTable().classIDs[slot]));
        GetTimeManager()->ResetTime();
    }

    MonoScript& Script(const char* className)
    {
        MonoScript* script = static_cast<MonoScript*>(
            CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
        script->SetNames(className, "", "Assembly-CSharp.dll", false);
        manager->GetScriptCache().Register(script);
        script->AwakeAfterLoad(0);
        return *script;
    }

    MonoBehaviour& AddBehaviour(MonoScript& script)
    {
        const char* components[] = {"Transform", nullptr};
        Zorva::GameObject* gameObject = CreateGameObjectWithComponents("Bench", components);
        made.push_back(gameObject);
        return *static_cast<MonoBehaviour*>(
            AddComponentToGameObject(*gameObject, ClassID_MonoBehaviour, &script, nullptr));
    }

    // The next frame's time and frame count.
    void NextFrame()
    {
        clock.AdvanceSeconds(0.02);
        GetTimeManager()->Update();
    }

    // Every repetition of a benchmark starts from the empty scene: what one
    // made is destroyed before the next, which would otherwise run it too.
    void DestroyWhatWasMade()
    {
        for (Zorva::GameObject* gameObject : made)
            DestroyGameObjectHierarchy(*gameObject);
        made.clear();
    }

    MonoManager* manager = nullptr;
    MadeObjectsScope objects;
    std::vector<Zorva::GameObject*> made;
    FakeTimeSource clock;
    ScopedTimeSource clockScope;
};


void BM_BehaviourUpdatePass(benchmark::State& state)
{
    BehaviourScene scene;
    MonoScript& script = scene.Script("BenchUpdate");
    std::vector<MonoObject*> instances;
    for (int i = 0; i < kBehaviours; ++i)
        instances.push_back(scene.AddBehaviour(script).GetInstance());
    MonoMethod* update = script.GetMethod(kMethodUpdate);
    scene.NextFrame();
    GetBehaviourManager()->RunPass(); // the queued Start steps and pending members settle

    MonoClass* benchUpdate = mono_object_get_class(instances[0]);
    MonoVTable* benchUpdateStatics = mono_class_vtable(mono_domain_get(), benchUpdate);
    MonoClassField* callCount = mono_class_get_field_from_name(benchUpdate, "calls");
    int calls = 0;
    mono_field_static_set_value(benchUpdateStatics, callCount, &calls);
    bool bareThrew = false;
    InterleavedTimes times;
    LogCapture log;
    for (auto _ : state)
    {
        times = TimeInterleaved(
            kPassPairs, kPassesPerBatch, [] { GetBehaviourManager()->RunPass(); },
            [&]
            {
                for (MonoObject* instance : instances)
                {
                    MonoObject* exception = nullptr;
                    mono_runtime_invoke(update, instance, nullptr, &exception);
                    bareThrew |= exception != nullptr;
                }
            });
        state.SetIterationTime(times.engineSeconds);
    }
    // Both sides call the same Update, which counts.
    mono_field_static_get_value(benchUpdateStatics, callCount, &calls);
    // Each check called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    CheckRan(state, times.timedPairs == kPassPairs, "the managed heap was collected in too many batches") &&
        CheckRan(state, calls == 2 * kBehaviours * times.allRuns,
                 "a pass did not call every behaviour's Update once") &&
        CheckRan(state, log.Count() == 0 && !bareThrew, "a pass or a bare call reported an error");
    state.counters["engine_updates_per_s"] = kBehaviours / times.engineSeconds;
    state.counters["bare_invokes_per_s"] = kBehaviours / times.bareSeconds;
    state.counters["ratio"] = times.ratio;
    state.counters["retimed_batches"] = times.retimedPairs;
    state.counters["dropped_batches"] = times.droppedPairs;
    scene.DestroyWhatWasMade();
}
BENCHMARK(BM_BehaviourUpdatePass)->UseManualTime()->Iterations(1)->Repetitions(5);

void BM_CoroutinesYieldingNull(benchmark::State& state)
{
    BehaviourScene scene;
    MonoBehaviour& owner = scene.AddBehaviour(scene.Script("CallTarget"));
    MonoClass* coroutines = scene.manager->FindClassInScriptImages("", "BenchCoroutines");
    MonoMethod* loop = mono_class_get_method_from_name(coroutines, "Loop", 0);
    std::vector<UInt32> handles; // the coroutines' managed objects and the bare enumerators stay alive
    for (int i = 0; i < kBehaviours; ++i)
        handles.push_back(mono_gchandle_new(
            owner.StartCoroutineManaged(mono_runtime_invoke(loop, nullptr, nullptr, nullptr)), false));
    std::vector<MonoObject*> enumerators;
    for (int i = 0; i < kBehaviours; ++i)
    {
        enumerators.push_back(mono_runtime_invoke(loop, nullptr, nullptr, nullptr));
        handles.push_back(mono_gchandle_new(enumerators.back(), true));
    }
    MonoMethod* moveNext;
    MonoMethod* current;
    Coroutine::FindEnumeratorMethods(mono_object_get_class(enumerators[0]), moveNext, current);
    DelayedCallManager& calls = *GetDelayedCallManager();

    // Every frame steps each coroutine once on each side.
    MonoClassField* stepsField = mono_class_get_field_from_name(coroutines, "steps");
    MonoVTable* vtable = mono_class_vtable(mono_domain_get(), coroutines);
    const auto steps = [&]
    {
        int value = 0;
        mono_field_static_get_value(vtable, stepsField, &value);
        return value;
    };
    bool steppedEach = stepsField != nullptr;
    // A frame's steps on each side, timed in pairs (the frame advanced before
    // either): "ratio" is the median over the pairs (PairedRatio.h).
    PairedRatio frames;
    // From the same heap each repetition: what earlier ones left goes first,
    // instead of being collected inside one side's timing some frames on.
    mono_gc_collect(mono_gc_max_generation());
    const auto engineSide = [&] { calls.RunDueCalls(DelayedCallManager::kRunDynamicFrameRate); };
    const auto bareSide = [&]
    {
        for (MonoObject* enumerator : enumerators)
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(moveNext, enumerator, nullptr, &exception);
            mono_runtime_invoke(current, enumerator, nullptr, &exception);
        }
    };
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions && steppedEach; ++i)
        {
            const int before = steps();
            scene.NextFrame();
            frames.Add(TimePair(PairWallSeconds, i, engineSide, bareSide));
            steppedEach = steps() - before == 2 * kBehaviours;
        }
        state.SetIterationTime(frames.EngineSeconds());
    }
    if (CheckRan(state, steppedEach && calls.GetPendingCount() == size_t(kBehaviours),
                 "a frame did not step every coroutine once"))
        state.counters["pending_continuations"] = double(calls.GetPendingCount());
    state.counters["engine_steps_per_s"] = kBehaviours / frames.EngineSeconds();
    state.counters["bare_steps_per_s"] = kBehaviours / frames.BareSeconds();
    state.counters["ratio"] = frames.Ratio();
    owner.StopAllCoroutines();
    for (UInt32 handle : handles)
        mono_gchandle_free(handle);
    scene.DestroyWhatWasMade();
}
BENCHMARK(BM_CoroutinesYieldingNull)->UseManualTime()->Iterations(1);
} // namespace
