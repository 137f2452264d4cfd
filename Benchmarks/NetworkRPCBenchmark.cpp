// One script RPC of (int, float, Vector3) unpacked from its argument stream
// and invoked, against a bare mono_runtime_invoke of the same method on the
// same instance with argument pointers ready beforehand: 1,000 calls of each
// timed next to each other on the wall clock, the two taking turns going
// first. "ratio" is the median over the pairs of the engine's time over the
// bare invokes' (PairedRatio.h); the calls per second are each side's median.
#include <benchmark/benchmark.h>

#include <mono/metadata/mono-gc.h>

#include "Platform/NetworkKit/BitStream.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/StatePacker.h"
#include "Benchmarks/MadeObjectsScope.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kCalls = 1000;
// Pairs of a repetition: enough that a preempted few do not move the median.
constexpr int kRepetitions = 100;

void BM_ScriptRPCUnpackAndInvoke(benchmark::State& state)
{
    MonoManager& manager = GetBenchmarkScriptManager();
    // The script and the receiver go again at the end.
    MadeObjectsScope made;
    auto* script = static_cast<MonoScript*>(CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    script->SetNames("RpcBenchReceiver", "", "Assembly-CSharp.dll", false);
    manager.GetScriptCache().Register(script);
    script->AwakeAfterLoad(0);
    const char* components[] = {"Transform", nullptr};
    Zorva::GameObject* gameObject = CreateGameObjectWithComponents("Receiver", components);
    auto& behaviour =
        *static_cast<MonoBehaviour*>(AddComponentToGameObject(*gameObject, ClassID_MonoBehaviour, script, nullptr));
    MonoObject* instance = behaviour.GetInstance();
    MonoMethod* method = behaviour.FindMethod("Move");

    RakNet::BitStream arguments;
    {
        StatePacker packer(arguments, false);
        SInt32 step = 3;
        float scale = 0.5f;
        Vector3f offset(1, 2, 3);
        packer.Serialize(step);
        packer.Serialize(scale, 0.0f);
        packer.Serialize(offset, 0.0f);
    }
    SInt32 step = 3;
    float scale = 0.5f;
    Vector3f offset(1, 2, 3);
    void* ready[3] = {&step, &scale, &offset};
    const NetworkViewID viewID = NetworkViewID::Allocated(5);

    bool allRan = true;
    const auto engineSide = [&]
    {
        for (int call = 0; call < kCalls; ++call)
        {
            arguments.ResetReadPointer();
            allRan &= UnpackAndInvokeRPC(behaviour, method, arguments, RakNet::kUnassignedSystemAddress, 2500, viewID,
                                         nullptr);
        }
    };
    bool bareThrew = false;
    const auto bareSide = [&]
    {
        for (int call = 0; call < kCalls; ++call)
        {
            MonoObject* exception = nullptr;
            mono_runtime_invoke(method, instance, ready, &exception);
            bareThrew |= exception != nullptr;
        }
    };
    // The method adds step * scale + offset.x (2.5) to the receiver's total at each call of either
    // side: the timed calls must add it 2 * kCalls times a pair (exact in a float at these sums).
    MonoClassField* totalField = mono_class_get_field_from_name(mono_object_get_class(instance), "total");
    const auto total = [&]
    {
        float value = -1;
        if (totalField != nullptr)
            mono_field_get_value(instance, totalField, &value);
        return value;
    };
    // One untimed round of each side and a full collection first: the
    // process's first repetition otherwise timed the method's compilation
    // and the managed heap's first use of its memory.
    engineSide();
    bareSide();
    mono_gc_collect(mono_gc_max_generation());
    const float totalBefore = total();
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions; ++i)
            pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), engineSide, bareSide));
        state.SetIterationTime(pairs.EngineSeconds());
    }
    const double added = double(total()) - double(totalBefore);
    // Each check called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    CheckRan(state, allRan, "the RPC was refused") &&
        CheckRan(state, !bareThrew && totalBefore >= 0 && added == 2.5 * 2 * kCalls * pairs.Pairs(),
                 "a side did not call the script method once a call");
    state.counters["engine_calls_per_s"] = pairs.EngineSeconds() > 0 ? kCalls / pairs.EngineSeconds() : 0;
    state.counters["bare_invokes_per_s"] = pairs.BareSeconds() > 0 ? kCalls / pairs.BareSeconds() : 0;
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_ScriptRPCUnpackAndInvoke)->UseManualTime()->Iterations(1);
} // namespace
