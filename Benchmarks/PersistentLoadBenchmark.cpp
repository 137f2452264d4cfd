// Objects per second loading a 20,000-object file through the persistent
// manager (open, read every object, register and awaken), against two
// baselines: reading the same file's bytes raw ("ratio"), and the bare load of
// BareLoadBaseline.h ("bare_ratio"), in the calling thread's CPU time. Each
// iteration times three rounds of an engine load, a bare load and raw reads
// next to each other (the round below says in which order); each ratio is the
// median over the rounds of the engine load's time over its neighbour's
// (PairedRatio.h), and the objects per second follow each side's median time.
// The page faults of each load are counted too (per load). The heap's
// thresholds are fixed as the player fixes them at its start (for the whole
// binary, ProcessHeap.cpp), and each repetition starts after an untimed
// round, so that none times the heap growing to a load's size (the first
// repetition did, and the later ones reused what it grew). Both sides must
// have made the file's 20,000 objects, or the benchmark fails.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Benchmarks/BareLoadBaseline.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
enum
{
    ClassID_BenchmarkAsset = 195
};

// A small asset: a name, a few numbers, a vector and a reference.
class BenchmarkAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(BenchmarkAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    BenchmarkAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}
    SInt32 m_Count = 0;
    Vector3f m_Position;
    std::vector<SInt32> m_Values;
    PPtr<Object> m_Next;
};

template<class TransferFunction>
void BenchmarkAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Next, "m_Next");
}
IMPLEMENT_CLASS(BenchmarkAsset)
IMPLEMENT_OBJECT_SERIALIZE(BenchmarkAsset)

constexpr int kObjects = 20000;

struct BenchmarkFile
{
    BenchmarkFile()
    {
        InstallAllSubsystemHooks();
        RegisterAllClasses();
        RegisterClass_BenchmarkAsset();
        InitializeClassRegistry();
        char pattern[] = "/tmp/zorva-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/bench.assets";
        BenchmarkAsset* sample = static_cast<BenchmarkAsset*>(
            CreateObjectFromClassID(ClassID_BenchmarkAsset, 0, nullptr, kCreateObjectDefault));
        SerializedFileWriter writer;
        for (int i = 1; i <= kObjects; ++i)
        {
            sample->SetName(("asset" + std::to_string(i)).c_str());
            sample->m_Count = i;
            sample->m_Values.assign(i % 8, i);
            std::vector<UInt8> bytes;
            WriteObjectToVector(*sample, bytes, 0);
            writer.AddObject({i, SInt16(ClassID_BenchmarkAsset), bytes});
        }
        DestroyObject(sample);
        const std::vector<UInt8> file = writer.Write({});
        WriteBytesToFile(file.data(), static_cast<int>(file.size()), path);
    }
    ~BenchmarkFile() { DeleteFileOrDirectory(folder); }
    std::string folder;
    std::string path;
};

BenchmarkFile& GetFile()
{
    static BenchmarkFile file;
    return file;
}

// Adds the engine's loaded assets to `loaded`.
double LoadThroughEngine(const std::string& path, long& faults, long& loaded)
{
    // The loaded objects go again while their manager lives, and only they:
    // what other benchmarks of the process keep stays.
    MadeObjectsScope made;
    const long faultsBefore = ThreadPageFaults();
    const double start = ThreadSeconds();
    {
        PathNamePersistentManager manager(2);
        manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, false);
        manager.IntegrateAllThreadedObjects();
        const double end = ThreadSeconds();
        faults += ThreadPageFaults() - faultsBefore;
        ForEachLiveObject([&](Object* object) { loaded += object->GetClassID() == ClassID_BenchmarkAsset; });
        made.DestroyMade();
        return end - start;
    }
}

double ReadRaw(const std::string& path)
{
    const double start = ThreadSeconds();
    std::string bytes;
    ReadWholeFile(bytes, path);
    benchmark::DoNotOptimize(bytes.data());
    return ThreadSeconds() - start;
}

void BM_LoadTwentyThousandObjects(benchmark::State& state)
{
    const std::string& path = GetFile().path;
    BareLoadBaseline<BenchmarkAsset> bareLoad(path);
    long engineFaults = 0, bareFaults = 0, engineLoaded = 0;
    const auto runBare = [&]
    {
        const long faultsBefore = ThreadPageFaults();
        const double seconds = bareLoad.Run();
        bareFaults += ThreadPageFaults() - faultsBefore;
        return seconds;
    };
    // A round is a raw read, an engine load, a raw read and a bare load, always
    // in that order: the two loads come one after the other in a stream, so
    // that each follows a load of the other kind. A load that follows one of
    // its own kind finds its memory warm (the bare load took 2.3-3.3 ms after
    // its own and 3.5-4.3 ms after an engine load); with the sides taking
    // turns going first in each pair, a third or a half of the pairs had that
    // and the median fell between two groups. The raw reads stand before each
    // load, so that each starts after the same file read. Each side times
    // itself (what a load leaves is destroyed untimed).
    const auto round = [&](PairedRatio* bareRatio, PairedRatio* rawRatio)
    {
        long untimedFaults = 0, untimedLoaded = 0;
        const double rawBeforeEngine = ReadRaw(path);
        const double engine = bareRatio ? LoadThroughEngine(path, engineFaults, engineLoaded)
                                        : LoadThroughEngine(path, untimedFaults, untimedLoaded);
        const double rawBeforeBare = ReadRaw(path);
        const double bare = bareRatio ? runBare() : bareLoad.Run();
        if (bareRatio)
        {
            bareRatio->Add(engine, bare);
            rawRatio->Add(engine, (rawBeforeEngine + rawBeforeBare) / 2);
        }
    };
    // An untimed round first: the heap grows to a load's size in it.
    round(nullptr, nullptr);
    // A repetition has five iterations; three rounds in each give the medians
    // fifteen rounds to go by.
    constexpr int kRoundsPerIteration = 3;
    PairedRatio bareRatio, rawRatio;
    for (auto _ : state)
        for (int i = 0; i < kRoundsPerIteration; ++i)
            round(&bareRatio, &rawRatio);
    const double loads = double(bareRatio.Pairs());
    if (!CheckRan(state, bareLoad.GetObjectCount() == size_t(kObjects),
                  ("the bare load did not make the file's objects: " + bareLoad.GetProblem()).c_str()) ||
        !CheckRan(state, bareLoad.GetMissedLoads() == 0, "a bare load did not read the file whole") ||
        !CheckRan(state, engineLoaded == long(kObjects) * kRoundsPerIteration * state.iterations(),
                  "a load through the engine did not leave the file's 20,000 assets live"))
        return;
    const double engineSeconds = bareRatio.EngineSeconds(), bareSeconds = bareRatio.BareSeconds();
    state.counters["objects_per_second"] = engineSeconds > 0 ? kObjects / engineSeconds : 0;
    state.counters["ratio"] = rawRatio.Ratio();
    state.counters["bare_objects_per_second"] = bareSeconds > 0 ? kObjects / bareSeconds : 0;
    state.counters["bare_ratio"] = bareRatio.Ratio();
    state.counters["page_faults"] = loads > 0 ? double(engineFaults) / loads : 0;
    state.counters["bare_page_faults"] = loads > 0 ? double(bareFaults) / loads : 0;
}
BENCHMARK(BM_LoadTwentyThousandObjects)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
