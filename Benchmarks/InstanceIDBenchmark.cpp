// Instance-ID look-ups with 100,000 live objects, against the bare hash table
// (the same dense_hash_map and hash function, used directly) filled with the
// same keys. BM_InstanceIDToObjectRatio's "ratio" is the median over
// iterations of the engine's look-ups' time over the bare table's, the two
// timed next to each other (wall time, PairedRatio.h), taking turns going first.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
constexpr int kLiveObjects = 100000;
constexpr int kLookups = 4096;

struct JenkinsHash
{
    size_t operator()(SInt32 key) const { return InstanceIDHash(static_cast<UInt32>(key)); }
};

void SetUpClassesOnce()
{
    static const bool done = []
    {
        InstallAllSubsystemHooks();
        RegisterAllClasses();
        InitializeClassRegistry();
        return true;
    }();
    (void)done;
}

// The live objects of one run of a benchmark, gone again at its end: kept,
// they would grow the live table for every later benchmark of the process.
struct Scene
{
    Scene()
    {
        raw.set_empty_key(-1);
        raw.set_deleted_key(-2);
        for (int i = 0; i < kLiveObjects; ++i)
        {
            Object* object = CreateObjectFromClassID(ClassID_EditorExtension, 0, nullptr, kCreateObjectDefault);
            objects.push_back(object);
            raw[object->GetInstanceID()] = object;
        }
        std::mt19937 random(7);
        for (int i = 0; i < kLookups; ++i)
            keys.push_back(objects[random() % objects.size()]->GetInstanceID());
    }
    // Both look-ups find each key's object (untimed, after the loop).
    bool FindsEach() const
    {
        for (SInt32 key : keys)
        {
            Object* object = InstanceIDToObject(key);
            const auto found = raw.find(key);
            if (object == nullptr || object->GetInstanceID() != key || found == raw.end() || found->second != object)
                return false;
        }
        return true;
    }
    MadeObjectsScope made;
    std::vector<Object*> objects;
    std::vector<SInt32> keys;
    google::dense_hash_map<SInt32, Object*, JenkinsHash> raw{0x20000};
};

void BM_InstanceIDToObject(benchmark::State& state)
{
    SetUpClassesOnce();
    Scene scene;
    for (auto _ : state)
        for (SInt32 key : scene.keys)
            benchmark::DoNotOptimize(InstanceIDToObject(key));
    if (!CheckRan(state, scene.FindsEach(), "a look-up did not find its live object"))
        return;
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_InstanceIDToObject);

void BM_RawDenseHashMapFind(benchmark::State& state)
{
    SetUpClassesOnce();
    Scene scene;
    for (auto _ : state)
        for (SInt32 key : scene.keys)
            benchmark::DoNotOptimize(scene.raw.find(key)->second);
    if (!CheckRan(state, scene.FindsEach(), "a look-up did not find its live object"))
        return;
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_RawDenseHashMapFind);

// Both in one loop, so the ratio is measured under the same conditions.
void BM_InstanceIDToObjectRatio(benchmark::State& state)
{
    SetUpClassesOnce();
    Scene scene;
    const auto engineSide = [&]
    {
        for (SInt32 key : scene.keys)
            benchmark::DoNotOptimize(InstanceIDToObject(key));
    };
    const auto rawSide = [&]
    {
        for (SInt32 key : scene.keys)
            benchmark::DoNotOptimize(scene.raw.find(key)->second);
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), engineSide, rawSide));
    if (!CheckRan(state, scene.FindsEach(), "a look-up did not find its live object"))
        return;
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_InstanceIDToObjectRatio);
} // namespace
