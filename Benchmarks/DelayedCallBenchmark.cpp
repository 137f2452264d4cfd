// Scheduling 1,000 delayed calls at spread times and running them all in one
// RunDueCalls, against the raw operation: the same records inserted into a
// bare std::multimap (default allocator) and walked, called and erased.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"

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

struct Scene
{
    Scene()
    {
        // Another benchmark's scene may have registered the build's classes already.
        if (FindClassRecord(ClassID_TimeManager) == nullptr)
        {
            InstallAllSubsystemHooks();
            RegisterAllClasses();
        }
        InitializeClassRegistry();
        GetManagerTable().FillClassIDs();
        time = static_cast<TimeManager*>(
            CreateObjectFromClassID(ClassID_TimeManager, 0, nullptr, kCreateObjectDefault));
        SetGameManager(kTimeManager, time);
        calls = static_cast<DelayedCallManager*>(
            CreateObjectFromClassID(ClassID_DelayedCallManager, 0, nullptr, kCreateObjectDefault));
        target = CreateObjectFromClassID(ClassID_BuildSettings, 0, nullptr, kCreateObjectDefault);
        for (int i = 0; i < kCalls; ++i)
            delays.push_back(static_cast<float>((i * 7919) % kCalls) * 0.001f);
    }
    TimeManager* time;
    DelayedCallManager* calls;
    Object* target;
    std::vector<float> delays;
    long counter = 0;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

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
    Scene& scene = GetScene();
    double engine = 0, raw = 0;
    bool calledEach = true;
    for (auto _ : state)
    {
        const long before = scene.counter;
        auto t0 = std::chrono::steady_clock::now();
        RunEngine(scene);
        auto t1 = std::chrono::steady_clock::now();
        const long byEngine = scene.counter - before;
        RunRaw(scene);
        auto t2 = std::chrono::steady_clock::now();
        calledEach = calledEach && byEngine == kCalls && scene.counter - before == 2 * kCalls;
        engine += std::chrono::duration<double>(t1 - t0).count();
        raw += std::chrono::duration<double>(t2 - t1).count();
    }
    if (!CheckRan(state, calledEach, "a run did not make each of its 1,000 due calls once"))
        return;
    state.counters["ratio"] = raw > 0 ? engine / raw : 0;
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DelayedCallsScheduleAndRunRatio);
