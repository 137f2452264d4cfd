// One script RPC of (int, float, Vector3) unpacked from its argument stream
// and invoked, against a bare mono_runtime_invoke of the same method on the
// same instance with argument pointers ready beforehand. Best of the
// repetitions; "ratio" is engine time over bare time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "Platform/NetworkKit/BitStream.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"
#include "Runtime/Network/PackMonoRPC.h"
#include "Runtime/Network/StatePacker.h"
#include "Benchmarks/MadeObjectsScope.h"

#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kCalls = 1000;
constexpr int kRepetitions = 20;

template <class Work> double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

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

    double engine = 1e9, bare = 1e9;
    bool allRan = true;
    for (auto _ : state)
    {
        for (int i = 0; i < kRepetitions; ++i)
        {
            engine = std::min(engine, Seconds([&] {
                                  for (int call = 0; call < kCalls; ++call)
                                  {
                                      arguments.ResetReadPointer();
                                      allRan &= UnpackAndInvokeRPC(behaviour, method, arguments,
                                                                   RakNet::kUnassignedSystemAddress, 2500, viewID,
                                                                   nullptr);
                                  }
                              }));
            bare = std::min(bare, Seconds([&] {
                                for (int call = 0; call < kCalls; ++call)
                                {
                                    MonoObject* exception = nullptr;
                                    mono_runtime_invoke(method, instance, ready, &exception);
                                }
                            }));
        }
        state.SetIterationTime(engine);
    }
    CheckRan(state, allRan, "the RPC was refused");
    state.counters["engine_calls_per_s"] = kCalls / engine;
    state.counters["bare_invokes_per_s"] = kCalls / bare;
    state.counters["ratio"] = engine / bare;
}
BENCHMARK(BM_ScriptRPCUnpackAndInvoke)->UseManualTime()->Iterations(1);
} // namespace
