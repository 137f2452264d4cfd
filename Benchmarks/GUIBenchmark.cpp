// One GUI frame of 10 behaviours with an empty OnGUI (a repaint: the layout
// pass and the repaint pass, each with the window pass) through the GUI
// manager, against bare mono_runtime_invoke calls of an empty static method,
// three for every OnGUI call the frame makes (the framing's begin and end and
// the call itself). Best of the repetitions; "ratio" is engine time over bare time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Export/GUIScriptingHooks.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

namespace
{
constexpr int kGUIBehaviours = 10;
constexpr int kGUIRepetitions = 200;

template <class Work> double GUISeconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count();
}

void BM_GUIFrameOfEmptyOnGUI(benchmark::State& state)
{
    MonoManager& manager = GetBenchmarkScriptManager();
    if (GetTimeManager() == nullptr)
        SetGameManager(kTimeManager, CreateDefaultGameManager(GetManagerTable().classIDs[kTimeManager]));
    InstallGUIHooks();
    InitializeGUIManager();
    // Every pass installs the built-in skin, which this host has no resources file for.
    MonoScript* skinScript =
        static_cast<MonoScript*>(CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    skinScript->SetNames("GUISkin", "ZorvaEngine", "ZorvaEngine.dll", false);
    manager.GetScriptCache().Register(skinScript);
    skinScript->AwakeAfterLoad(0);
    auto* skin = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault));
    skin->SetScript(PPtr<MonoScript>(skinScript));
    SetBuiltinGUISkin(0, skin->GetInstanceID());

    MonoScript* script =
        static_cast<MonoScript*>(CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    script->SetNames("BenchGUI", "", "Assembly-CSharp.dll", false);
    manager.GetScriptCache().Register(script);
    script->AwakeAfterLoad(0);
    const char* components[] = {"Transform", nullptr};
    for (int i = 0; i < kGUIBehaviours; ++i)
        AddComponentToGameObject(*CreateGameObjectWithComponents("BenchGUI", components), ClassID_MonoBehaviour,
                                 script, nullptr);
    MonoMethod* empty = mono_class_get_method_from_name(manager.FindClassInScriptImages("", "BenchGUI"), "Empty", 0);

    // OnGUI calls of one frame: a layout and a repaint call for each behaviour.
    const int onGUICalls = 2 * kGUIBehaviours;
    GetGUIManager().Repaint(); // the behaviours' Start and the first ID lists settle
    double engine = 1e9, bare = 1e9;
    for (auto _ : state)
    {
        for (int i = 0; i < kGUIRepetitions; ++i)
        {
            engine = std::min(engine, GUISeconds([] { GetGUIManager().Repaint(); }));
            bare = std::min(bare, GUISeconds(
                                      [&]
                                      {
                                          for (int call = 0; call < 3 * onGUICalls; ++call)
                                          {
                                              MonoObject* exception = nullptr;
                                              mono_runtime_invoke(empty, nullptr, nullptr, &exception);
                                          }
                                      }));
        }
        state.SetIterationTime(engine);
    }
    state.counters["frame_us"] = engine * 1e6;
    state.counters["bare_us"] = bare * 1e6;
    state.counters["ratio"] = engine / bare;
    CleanupGUIManager();
    SetBuiltinGUISkin(0, 0);
}
BENCHMARK(BM_GUIFrameOfEmptyOnGUI)->UseManualTime()->Iterations(1);
} // namespace
