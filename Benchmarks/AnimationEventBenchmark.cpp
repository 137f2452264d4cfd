// Firing one animation event into a script method that takes a string (the
// method looked up by name, a managed string made from the event's data, the
// call), against a bare mono_runtime_invoke of the same method on the same
// instance with a string made once beforehand. "ratio" is the median over
// pairs of the engine's time over the bare side's, each pair a batch of
// events and a batch of invokes timed next to each other (wall time), the
// sides taking turns going first; a pair in which the managed heap was
// collected is timed again (ManagedPairTiming.h). Each call logs a line in
// the test scripts' call log: the log is emptied before every pair, and each
// repetition starts after a full collection, so that no pair appends to a
// longer list or collects more garbage than the first (kept over a
// repetition's 40,000 calls, the log made later repetitions read up to a
// quarter higher).
#include <benchmark/benchmark.h>

#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/Animation/Component/AnimationEventCalls.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/ManagedPairTiming.h"
#include "Benchmarks/RunCheck.h"

namespace
{
// Calls of each side in a pair (about 30 us of bare invokes), and pairs in a repetition.
constexpr int kCalls = 250;
constexpr int kPairs = 401;

void BM_AnimationEventIntoStringMethod(benchmark::State& state)
{
    MonoManager& manager = GetBenchmarkScriptManager();
    // The script, the game object and its components, the clip and a time manager go again at the end.
    MadeObjectsScope made;
    if (GetTimeManager() == nullptr)
        SetGameManager(kTimeManager, CreateDefaultGameManager(GetManagerTable().classIDs[kTimeManager]));
    auto* script = static_cast<MonoScript*>(CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    script->SetNames("HalfString", "", "Assembly-CSharp.dll", false);
    manager.GetScriptCache().Register(script);
    script->AwakeAfterLoad(0);

    const char* components[] = {"Transform", nullptr};
    Zorva::GameObject* gameObject = CreateGameObjectWithComponents("Animated", components);
    auto& behaviour = *static_cast<MonoBehaviour*>(
        AddComponentToGameObject(*gameObject, ClassID_MonoBehaviour, script, nullptr));
    auto& animation =
        *static_cast<Animation*>(AddComponentToGameObject(*gameObject, ClassID_Animation, nullptr, nullptr));
    auto* clip = static_cast<AnimationClip*>(CreateObjectFromClassID(ClassID_AnimationClip, 0, nullptr, kCreateObjectDefault));
    clip->SetName("slide");
    animation.AddClip(clip);
    AnimationState* animationState = animation.GetState("slide");

    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Half";
    event.data = "payload";

    MonoObject* instance = behaviour.GetInstance();
    MonoMethod* method = behaviour.FindMethod("Half");
    MonoString* prepared = mono_string_new_wrapper("payload");
    const UInt32 handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(prepared), true);

    const auto engineSide = [&]
    {
        for (int call = 0; call < kCalls; ++call)
            FireAnimationEvent(event, *animationState, &animation);
    };
    const auto bareSide = [&]
    {
        for (int call = 0; call < kCalls; ++call)
        {
            void* arguments[1] = {prepared};
            MonoObject* exception = nullptr;
            mono_runtime_invoke(method, instance, arguments, &exception);
        }
    };
    const auto emptyLog = [&] { ClearScriptCallLog(manager); };
    // A thousand untimed calls of each side first: the process's first
    // repetition otherwise timed the managed heap's first use of its memory.
    for (int i = 0; i < 1000 / kCalls; ++i)
    {
        engineSide();
        bareSide();
    }
    emptyLog();
    mono_gc_collect(mono_gc_max_generation());
    PairedRatio pairs;
    bool calledEach = true;
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            pairs.Add(TimePairOutsideCollections(PairWallSeconds, i, emptyLog, engineSide, bareSide));
            calledEach = calledEach && ScriptCallLogCount(manager) == 2 * kCalls;
        }
        state.SetIterationTime(pairs.EngineSeconds()); // one pair's batch of events
    }
    if (!CheckRan(state, calledEach, "a round did not reach the script method once a call"))
    {
        mono_gchandle_free(handle);
        ClearScriptCallLog(manager);
        return;
    }
    state.counters["engine_events_per_s"] = kCalls / pairs.EngineSeconds();
    state.counters["bare_invokes_per_s"] = kCalls / pairs.BareSeconds();
    state.counters["ratio"] = pairs.Ratio();

    mono_gchandle_free(handle);
    // Both sides' calls logged a line each: the log would keep their strings in the managed heap.
    ClearScriptCallLog(manager);
}
BENCHMARK(BM_AnimationEventIntoStringMethod)->UseManualTime()->Iterations(1);
} // namespace
