// Scheduling 1,000 delayed calls at spread times and running them all in one
// RunDueCalls, against the raw operation: the same records inserted into a
// bare std::multimap (default allocator) and walked, called and erased.
// "ratio" is the median over iterations of the engine's time over the bare
// side's, the two timed next to each other (wall time, PairedRatio.h), taking
// turns going first.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"

#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kCalls = 1000;

void CountCall(Object*, void* userData)
{
    ++*static_cast<long*>(userData);
}

struct RawCall
{
    void* userData;
    DelayedCall* callback;
    PPtr<Object> object;
    int mode;
};

void SetUpClassesOnce()
{
    static const bool done = []
    {
        // Another benchmark's scene may have registered the build's classes already.
        if (FindClassRecord(ClassID_TimeManager) == nullptr)
        {
            InstallAllSubsystemHooks();
            RegisterAllClasses();
        }
        InitializeClassRegistry();
        GetManagerTable().FillClassIDs();
        return true;
    }();
    (void)done;
}

// The managers and target of one run of the benchmark, gone again at its end
// with the time manager's slot as it was: once made for the whole process,
// they stayed live, and the time manager in its slot, under every later
// benchmark, and each repetition started from the last one's managers.
struct Scene
{
    Scene()
    {
        SetUpClassesOnce();
        time = static_cast<TimeManager*>(
            CreateObjectFromClassID(ClassID_TimeManager, 0, nullptr, kCreateObjectDefault));
        SetGameManager(kTimeManager, time);
        calls = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(ClassID_DelayedCallManager, 0, nullptr, kCreateObjectDefault));
        target = CreateObjectFromClassID(ClassID_BuildSettings, 0, nullptr, kCreateObjectDefault);
        for (int i = 0; i < kCalls; ++i)
            delays.push_back(static_cast<float>((i * 7919) % kCalls) * 0.001f);
    }
    MadeObjectsScope made;
    TimeManager* time;
    DelayedCallManager* calls;
    Object* target;
    std::vector<float> delays;
    long counter = 0;
};

void RunEngine(Scene& scene)
{
    scene.time->SetTime(0.0);
    for (float delay : scene.delays)
        scene.calls->ScheduleCall(&CountCall, scene.target, delay, &scene.counter, 0.0f, nullptr,
                                  DelayedCallManager::kRunDynamicFrameRate);
    scene.time->SetTime(2.0);
    scene.calls->RunDueCalls(DelayedCallManager::kRunDynamicFrameRate);
}

void RunRaw(Scene& scene)
{
    std::multimap<float, RawCall> queue;
    for (float delay : scene.delays)
        queue.insert({delay, RawCall{&scene.counter, &CountCall, scene.target, 2}});
    for (auto it = queue.begin(); it != queue.end() && it->first <= 2.0f;)
    {
        const RawCall call = it->second;
        it = queue.erase(it);
        if ((call.mode & 2) != 0)
            if (Object* object = call.object.Resolve())
                call.callback(object, call.userData);
    }
}
} // namespace

void BM_DelayedCallsScheduleAndRunRatio(benchmark::State& state)
{
    // On the heap: with the scene (and the counter each call bumps) on this
    // frame's stack, the ratio read some 10% higher in trial runs.
    const std::unique_ptr<Scene> made = std::make_unique<Scene>();
    Scene& scene = *made;
    bool calledEach = true;
    const auto engineSide = [&]
    {
        const long before = scene.counter;
        RunEngine(scene);
        calledEach = calledEach && scene.counter - before == kCalls;
    };
    const auto rawSide = [&]
    {
        const long before = scene.counter;
        RunRaw(scene);
        calledEach = calledEach && scene.counter - before == kCalls;
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), engineSide, rawSide));
    if (!CheckRan(state, calledEach, "a run did not make each of its 1,000 due calls once"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DelayedCallsScheduleAndRunRatio);
