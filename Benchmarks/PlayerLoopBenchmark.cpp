// The player loop in its steady state and the level switch.
//
// BM_PlayerLoop: whole frames (PlayerLoop, with the managers a loaded game
// has) over 1,000 and 10,000 behaviours on active game objects, against the
// raw operation: a loop calling the same behaviours' Update through a plain
// vector, each frame beside one such loop ("ratio": the median over frames of
// the frame's time over the loop's, PairedRatio.h). After warm-up frames a frame must not touch the
// heap; the allocations are read from the binary's counting operator new
// (ZorvaCountedHeapAllocations, defined beside it), and reported as -1 while
// that counter is not there.
//
// BM_LevelSwitch: objects per second switching to a level of 20,000 game
// objects (reading on the calling thread, then the main-thread integration
// with the level switch and the unused-asset collection), in the calling
// thread's CPU time, against three raw operations: the bare switch of
// BareLoadBaseline.h, which frees the objects of its previous load and loads
// the file's ("bare_ratio"; each switch replaces a live level, as every timed
// one here does), the bare load alone ("bare_load_ratio", into memory freed
// before it, untimed) and reading the level file's bytes raw ("ratio"). Each
// ratio is the median over switches of the switch's time over the other
// side's, timed beside it (PairedRatio.h); the switch and the bare switch
// take turns going first. The loading thread's pick-up latency (it polls its
// queue every 0.1 s when idle) is left out. Each repetition starts with the
// level's memory warm on both sides and the level live, so that every timed
// switch replaces one; the benchmark fails unless every switch left the
// level's 20,000 game objects live (and the bare switch its 40,000 objects).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/BareLoadBaseline.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/Persistent/SerializedFileWriter.h"
#include "Runtime/Serialize/PersistentIDMapping.h"
#include "Runtime/Serialize/SerializationMetaFlags.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

// The heap allocations counted so far by the benchmark binary's operator new.
long ZorvaCountedHeapAllocations() __attribute__((weak));

enum
{
    ClassID_LoopBenchBehaviour = 188,
};

class LoopBenchBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(LoopBenchBehaviour, Behaviour)
public:
    LoopBenchBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
        : Behaviour(allocator, mode), m_UpdateNode(this)
    {
    }
    void Update() override { ++m_Updates; }
    void RegisterWithManager() override { GetBehaviourManager()->AddBehaviour(m_UpdateNode, 0); }
    void UnregisterFromManager() override { GetBehaviourManager()->RemoveBehaviour(m_UpdateNode); }

    int m_Updates = 0;
    BehaviourListNode m_UpdateNode;
};
IMPLEMENT_CLASS(LoopBenchBehaviour)

namespace
{
const int kLoadedManagerSlots[] = {kPlayerSettings,     kInputManager,  kTimeManager,
                                   kDelayedCallManager, kBuildSettings, kQualitySettings};

void SetUpEngineOnce()
{
    static bool done = false;
    if (done)
        return;
    // Another benchmark may have registered the build's classes already.
    if (FindClassRecord(ClassID_Transform) == nullptr)
    {
        InstallAllSubsystemHooks();
        RegisterAllClasses();
    }
    RegisterClass_LoopBenchBehaviour();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    GetManagerTable().FillClassIDs();
    done = true;
}

long CountedAllocations()
{
    return ZorvaCountedHeapAllocations != nullptr ? ZorvaCountedHeapAllocations() : 0;
}

// The global managers of a loaded game, in their slots while it lives; the
// slots' earlier occupants come back afterwards.
class EngineScope
{
public:
    EngineScope()
    {
        for (int slot = 0; slot < kManagerCount; ++slot)
            SetGameManager(slot, nullptr);
        for (int slot : kLoadedManagerSlots)
            SetGameManager(slot, CreateDefaultGameManager(GetManagerTable().classIDs[slot]));
        InitScreenManager();
        ResetPlayerForTests();
    }
    ~EngineScope()
    {
        DestroyPreloadManager();
        // A level switch rebuilds the table from every live manager, and makes
        // defaults for the slots none fits: a slot may then hold a manager
        // that lived before this scope (not this scope's to destroy), while
        // one this scope made is in no slot any more. So everything made
        // while the scope lived goes, wherever it is, and the slots get their
        // earlier managers back (one that a switch destroyed leaves its slot
        // empty).
        m_Made.DestroyMade();
        ReleaseScreenManager();
    }

private:
    bool m_EngineSetUp = (SetUpEngineOnce(), true);
    MadeObjectsScope m_Made;
    UserDefaults m_Store{""};
    ScopedStandardUserDefaults m_StoreScope{m_Store};
};

void DestroyGameObjects(const std::vector<SInt32>& ids)
{
    for (SInt32 id : ids)
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(id)))
            DeleteGameObjectAndComponents(*gameObject);
}

void BM_PlayerLoop(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    FakeTimeSource clock;
    ScopedTimeSource clockScope(clock);
    EngineScope engine;
    // Only this benchmark's behaviours take part.
    CleanupBehaviourManagers();
    InitializeBehaviourManagers();

    std::vector<SInt32> gameObjects;
    std::vector<Behaviour*> behaviours;
    for (int i = 0; i < count; ++i)
    {
        auto* gameObject = static_cast<Zorva::GameObject*>(
            CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
        gameObject->Activate();
        auto* behaviour = static_cast<LoopBenchBehaviour*>(
            CreateObjectFromClassID(ClassID_LoopBenchBehaviour, 0, nullptr, kCreateObjectDefault));
        gameObject->AttachComponent(*behaviour);
        gameObjects.push_back(gameObject->GetInstanceID());
        behaviours.push_back(behaviour);
    }
    for (int warmUp = 0; warmUp < 3; ++warmUp)
    {
        clock.AdvanceSeconds(1.0 / 30.0);
        PlayerLoop();
    }

    PairedRatio frames;
    long allocations = 0;
    for (auto _ : state)
    {
        clock.AdvanceSeconds(1.0 / 30.0);
        long before = 0;
        frames.Add(TimePair(
            PairWallSeconds, frames.Pairs(),
            [&]
            {
                before = CountedAllocations();
                PlayerLoop();
                allocations += CountedAllocations() - before;
            },
            [&]
            {
                for (Behaviour* behaviour : behaviours)
                    behaviour->Update();
            }));
    }
    // Every frame, the three warm-up ones too, updated every behaviour once.
    const bool updatedEach = std::all_of(behaviours.begin(), behaviours.end(), [&](Behaviour* behaviour)
                                         { return static_cast<LoopBenchBehaviour*>(behaviour)->m_Updates ==
                                                  2 * int(state.iterations()) + 3; });
    if (CheckRan(state, updatedEach, "a frame did not update every behaviour once", state.range(0)))
        CheckRan(state, allocations == 0, "a steady-state frame allocated", state.range(0));
    state.counters["ratio"] = frames.Ratio();
    state.counters["frame_us"] = frames.EngineSeconds() * 1e6;
    state.counters["allocations_per_frame"] =
        ZorvaCountedHeapAllocations != nullptr ? static_cast<double>(allocations) / state.iterations() : -1.0;
    DestroyGameObjects(gameObjects);
}
BENCHMARK(BM_PlayerLoop)->Arg(1000)->Arg(10000);

constexpr int kLevelObjects = 20000;

// While the level is written: the sample game object's references stored as
// the path IDs of the pair being written (game object 2i - 1, its Transform 2i).
class LevelPairMapping : public PersistentIDMapping
{
public:
    LevelPairMapping(SInt32 gameObjectID, SInt32 transformID)
        : m_GameObjectID(gameObjectID), m_TransformID(transformID)
    {
    }
    SInt32 FileAndPathIDToInstanceID(SInt32, SInt32) override { return 0; }
    void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt32& pathID) override
    {
        fileID = 0;
        pathID = instanceID == m_GameObjectID ? 2 * m_Pair - 1 : instanceID == m_TransformID ? 2 * m_Pair : 0;
    }
    int m_Pair = 0;

private:
    SInt32 m_GameObjectID, m_TransformID;
};

// A level of kLevelObjects active game objects, each with its own Transform
// (a level's game object without one is refused when it loads).
struct LevelFile
{
    LevelFile()
    {
        SetUpEngineOnce();
        char pattern[] = "/tmp/zorva-level-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/level0";
        const char* const components[] = {"Transform", nullptr};
        Zorva::GameObject* sample = CreateGameObjectWithComponents("object", components);
        auto* transform = sample->QueryComponent<Transform>();
        LevelPairMapping mapping(sample->GetInstanceID(), transform->GetInstanceID());
        PersistentIDMapping* previous = GetPersistentIDMapping();
        SetPersistentIDMapping(&mapping);
        SerializedFileWriter writer;
        for (int i = 1; i <= kLevelObjects; ++i)
        {
            mapping.m_Pair = i;
            sample->SetName(("object" + std::to_string(i)).c_str());
            std::vector<UInt8> bytes;
            WriteObjectToVector(*sample, bytes, kReadWriteFromSerializedFile);
            writer.AddObject({2 * i - 1, SInt16(ClassID_GameObject), bytes});
            WriteObjectToVector(*transform, bytes, kReadWriteFromSerializedFile);
            writer.AddObject({2 * i, SInt16(ClassID_Transform), bytes});
        }
        SetPersistentIDMapping(previous);
        DestroyGameObjectHierarchy(*sample);
        const std::vector<UInt8> file = writer.Write({});
        WriteBytesToFile(file.data(), static_cast<int>(file.size()), path);
    }
    ~LevelFile() { DeleteFileOrDirectory(folder); }
    std::string folder;
    std::string path;
};

// The level's game objects that are live now, by ascending ID: destroyed in
// that order, as a switch destroys them, they go back to their pool in the
// order they were made, and the next level's objects are made in a
// contiguous run again (in the table's hash order, the pool would hand the
// next level scattered blocks).
std::vector<SInt32> LiveGameObjectIDs()
{
    std::vector<SInt32> gameObjects;
    ForEachLiveObject(
        [&](Object* object)
        {
            if (object->GetClassID() == ClassID_GameObject)
                gameObjects.push_back(object->GetInstanceID());
        });
    std::sort(gameObjects.begin(), gameObjects.end());
    return gameObjects;
}

void SwitchToLevel(const std::string& path)
{
    PreloadLevelOperation operation;
    operation.m_LevelPath = path;
    operation.m_LevelIndex = 1;
    operation.Perform();
    operation.IntegrateMainThread();
}

void BM_LevelSwitch(benchmark::State& state)
{
    static LevelFile level;
    EngineScope engine;
    PathNamePersistentManager persistent(2);
    InstallLevelLoadingHooks();
    // Each switch reports its collection on the console.
    FILE* quiet = fopen("/dev/null", "w");
    SetConsoleStreams(quiet, quiet);
    ResetLevelStateForFirstLevel();

    BareLoadBaseline<Zorva::GameObject, Transform> bareSwitch(level.path), bareLoad(level.path);
    PairedRatio againstBare, againstBareLoad, againstRaw;
    long loadFaults = 0, bareFaults = 0;
    bool loadedTheLevel = bareSwitch.GetObjectCount() == size_t(2 * kLevelObjects) &&
                          bareLoad.GetObjectCount() == size_t(2 * kLevelObjects);
    // The level's game object that the next switch must replace (as long as the file's names).
    static const char* const kReplacedMark = "objectX";
    SInt32 markedID = 0;
    // One switch beside a bare switch, the sides taking turns going first,
    // then beside a bare load and the raw read; the switch's time stands in
    // the three pairs.
    const auto switchOnce = [&](int pair)
    {
        double load = 0, bare = 0, bareLoadOnly = 0, raw = 0;
        const auto timedSwitch = [&]
        {
            const long faults = ThreadPageFaults();
            const double start = ThreadSeconds();
            SwitchToLevel(level.path);
            load = ThreadSeconds() - start;
            loadFaults += ThreadPageFaults() - faults;
        };
        const auto timedBare = [&]
        {
            const long faults = ThreadPageFaults();
            bare = bareSwitch.Switch();
            bareFaults += ThreadPageFaults() - faults;
        };
        RunInTurn(pair, timedSwitch, timedBare);
        bareLoadOnly = bareLoad.Run();
        const double start = ThreadSeconds();
        std::string bytes;
        ReadWholeFile(bytes, level.path);
        benchmark::DoNotOptimize(bytes.data());
        raw = ThreadSeconds() - start;
        againstBare.Add(load, bare);
        againstBareLoad.Add(load, bareLoadOnly);
        againstRaw.Add(load, raw);
        // Outside the timed spans: each switch must have left exactly the new level's objects. A
        // switch that kept the level it should have replaced leaves as many, so one game object of
        // each level is marked by a name of its own: the next switch must have taken it away
        // (or, reusing its instance ID, loaded it again with the file's name).
        const std::vector<SInt32> live = LiveGameObjectIDs();
        const auto* marked = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(markedID));
        if (live.size() != size_t(kLevelObjects) || bareSwitch.GetLiveCount() != size_t(2 * kLevelObjects) ||
            (marked != nullptr && std::strcmp(marked->GetName(), kReplacedMark) == 0))
            loadedTheLevel = false;
        markedID = live.empty() ? 0 : live.front();
        if (auto* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(markedID)))
            gameObject->SetName(kReplacedMark);
    };
    // Every repetition starts from the same state: the loop's body has run
    // four times, untimed, each order of the sides twice, so that the heap
    // already holds what its steady state needs (a level live beside the
    // next one on both sides, the raw read's buffer beside the bare load's:
    // with only a switch and a bare load into an empty scene before it, the
    // first repetition grew the heap by some 7 MB inside its timed bare loads,
    // about 500 page faults each, and read 2.2 where the later ones read 2.9;
    // with one round of each order, the process's first repetition still
    // took some 176 a bare load), the file is in the page cache, and the
    // level is live, so that every timed switch replaces it.
    for (int round = 0; round < 4; ++round)
        switchOnce(round);
    againstBare = againstBareLoad = againstRaw = PairedRatio();
    loadFaults = bareFaults = 0;

    // What earlier benchmarks of the process left live: every walk of a switch visits it too.
    const long otherLiveObjects = long(GetLiveObjectCount()) - 2L * kLevelObjects;
    for (auto _ : state)
        switchOnce(againstBare.Pairs());
    CheckRan(state, loadedTheLevel && againstBare.Pairs() == int(state.iterations()),
             "a switch did not replace the level by the file's 20,000 game objects");
    CheckRan(state, bareSwitch.GetMissedLoads() == 0 && bareLoad.GetMissedLoads() == 0,
             "a bare switch or load did not read the level file whole");
    const double load = againstBare.EngineSeconds();
    state.counters["page_faults"] = double(loadFaults) / double(state.iterations());
    state.counters["bare_page_faults"] = double(bareFaults) / double(state.iterations());
    state.counters["objects_per_second"] = load > 0 ? kLevelObjects / load : 0;
    state.counters["ratio"] = againstRaw.Ratio();
    state.counters["bare_objects_per_second"] =
        againstBare.BareSeconds() > 0 ? kLevelObjects / againstBare.BareSeconds() : 0;
    state.counters["bare_ratio"] = againstBare.Ratio();
    state.counters["bare_load_ratio"] = againstBareLoad.Ratio();
    state.counters["other_live_objects"] = double(otherLiveObjects);

    DestroyGameObjects(LiveGameObjectIDs());
    GetPreloadManagerHooks() = PreloadManagerHooks();
    SetEngineCleanupHooks(EngineCleanupHooks());
    SetConsoleStreams(nullptr, nullptr);
    if (quiet != nullptr)
        fclose(quiet);
}
BENCHMARK(BM_LevelSwitch)->Unit(benchmark::kMillisecond)->Iterations(41)->Repetitions(5);
} // namespace
