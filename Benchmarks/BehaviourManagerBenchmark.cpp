// An Update pass of the behaviour manager over 10,000 behaviours (on active
// game objects, spread over four keys), against the raw operation: a loop
// calling the same behaviours' Update through a plain vector, in the same run.
// "ratio" is the median over iterations of the pass's time over the loop's,
// the two timed next to each other (wall time, PairedRatio.h), taking turns
// going first. After a warm-up pass the manager's passes must not touch the
// heap: every global operator new in this binary is counted, and a pass that
// allocates fails the benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
std::atomic<long> gHeapAllocations{0};

void* CountedAllocate(std::size_t size)
{
    gHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
} // namespace

// Heap allocations counted by the replaced operator new, for the other benchmarks of this binary.
long ZorvaCountedHeapAllocations()
{
    return gHeapAllocations.load(std::memory_order_relaxed);
}

// The counting shim for the whole benchmark binary.
void* operator new(std::size_t size)
{
    return CountedAllocate(size);
}
void* operator new[](std::size_t size)
{
    return CountedAllocate(size);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

enum
{
    ClassID_BenchBehaviour = 199,
};

class BenchBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(BenchBehaviour, Behaviour)
public:
    BenchBehaviour(BaseAllocator* allocator, ObjectCreationMode mode)
        : Behaviour(allocator, mode), m_UpdateNode(this)
    {
    }
    void Update() override { ++m_Updates; }
    void RegisterWithManager() override { GetBehaviourManager()->AddBehaviour(m_UpdateNode, m_Key); }
    void UnregisterFromManager() override { GetBehaviourManager()->RemoveBehaviour(m_UpdateNode); }

    int m_Key = 0;
    int m_Updates = 0;
    BehaviourListNode m_UpdateNode;
};

IMPLEMENT_CLASS(BenchBehaviour)

namespace
{
constexpr int kBehaviours = 10000;
const int kKeys[] = {-1, 0, 1, 100};

void SetUpClassesOnce()
{
    static bool done = false;
    if (done)
        return;
    // Another benchmark's scene may have registered the build's classes already.
    if (FindClassRecord(ClassID_Transform) == nullptr)
    {
        InstallAllSubsystemHooks();
        RegisterAllClasses();
    }
    RegisterClass_BenchBehaviour();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    done = true;
}

// The behaviours of one run of the benchmark: they leave the behaviour
// manager with their game objects at its end (left registered, the next
// script benchmark's passes would update them too).
struct Scene
{
    Scene()
    {
        for (int i = 0; i < kBehaviours; ++i)
        {
            auto* gameObject = static_cast<Zorva::GameObject*>(
                CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
            gameObject->Reset();
            gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
            gameObject->Activate();
            auto* behaviour = static_cast<BenchBehaviour*>(
                CreateObjectFromClassID(ClassID_BenchBehaviour, 0, nullptr, kCreateObjectDefault));
            behaviour->m_Key = kKeys[i % 4];
            gameObject->AttachComponent(*behaviour);
            behaviours.push_back(behaviour);
        }
        GetBehaviourManager()->RunPass(); // warm-up: integrates the pending members
    }
    MadeObjectsScope made;
    std::vector<Behaviour*> behaviours;
};

void BM_BehaviourManagerPass(benchmark::State& state)
{
    SetUpClassesOnce();
    Scene scene;
    BehaviourManager& manager = *GetBehaviourManager();
    long allocations = 0;
    const auto engineSide = [&]
    {
        const long before = gHeapAllocations.load(std::memory_order_relaxed);
        manager.RunPass();
        allocations += gHeapAllocations.load(std::memory_order_relaxed) - before;
    };
    const auto rawSide = [&]
    {
        for (Behaviour* behaviour : scene.behaviours)
            behaviour->Update();
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), engineSide, rawSide));
    // The warm-up pass, then each timed pass and each raw loop: one Update apiece.
    const bool updatedEach = std::all_of(scene.behaviours.begin(), scene.behaviours.end(), [&](Behaviour* behaviour)
                                         { return static_cast<BenchBehaviour*>(behaviour)->m_Updates ==
                                                  2 * int(state.iterations()) + 1; });
    if (!CheckRan(state, updatedEach, "a pass did not update every behaviour once") ||
        !CheckRan(state, allocations == 0, "the behaviour manager's pass allocated after warm-up"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
// A fixed count of passes: with the count found by trial runs, the first
// repetition alone followed runs of other counts, each over a scene of its
// own, and read 11-13% higher than the later ones on a shared machine.
BENCHMARK(BM_BehaviourManagerPass)->Iterations(4000);
} // namespace
