// World-position queries on 5- and 40-deep Transform chains, against the raw
// operation: the same arithmetic over a plain array of the chain's local
// values. Each iteration times a batch of engine queries and a batch of raw
// ones next to each other (wall time), taking turns going first; "ratio" is
// the median over iterations of the engine's time per query over the raw
// time per query (PairedRatio.h). Three queries:
//   walk    GetPosition (quaternion walk up the parents, no matrix)  vs the raw walk
//   cached  the local-to-world matrix with a valid cache              vs the raw matrix product
//   stale   the same after the root moved (the chain is rebuilt)      vs the raw matrix product
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Transform.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
struct LocalTRS
{
    Quaternionf rotation;
    Vector3f position;
    Vector3f scale;
};

struct Chain
{
    std::vector<Transform*> transforms; // root first
    std::vector<LocalTRS> raw;          // the same values, root first
};

Chain MakeChain(int depth)
{
    Chain chain;
    for (int i = 0; i < depth; ++i)
    {
        auto* gameObject = static_cast<Zorva::GameObject*>(
            CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
        gameObject->Activate();
        auto* transform =
            static_cast<Transform*>(ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr));
        LocalTRS trs{AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 3)), 0.1f * (i + 1)),
                     Vector3f(0.5f * i, 1.0f, -0.25f),
                     i % 4 == 1 ? Vector3f(1.5f, 1.5f, 1.5f) : Vector3f::one};
        transform->SetLocalTRS(trs.position, trs.rotation, trs.scale);
        if (!chain.transforms.empty())
            transform->SetParent(chain.transforms.back(), 0);
        chain.transforms.push_back(transform);
        chain.raw.push_back(trs);
    }
    return chain;
}

struct Scenes
{
    Scenes()
    {
        // Another benchmark's scene may have registered the build's classes already.
        if (FindClassRecord(ClassID_Transform) == nullptr)
        {
            InstallAllSubsystemHooks();
            RegisterAllClasses();
        }
        InitializeClassRegistry();
        BuildMessageIdentifiers();
        InitializeAllClasses();
        BuildMessageHandlers();
        shallow = MakeChain(5);
        deep = MakeChain(40);
    }
    Chain shallow;
    Chain deep;
};

Chain& GetChain(int depth)
{
    static Scenes scenes;
    return depth == 5 ? scenes.shallow : scenes.deep;
}

Vector3f RawWalk(const std::vector<LocalTRS>& raw)
{
    Vector3f position = raw.back().position;
    for (int i = static_cast<int>(raw.size()) - 2; i >= 0; --i)
        position = RotateVectorByQuat(raw[i].rotation, Scale(position, raw[i].scale)) + raw[i].position;
    return position;
}

Vector3f RawMatrixProduct(const std::vector<LocalTRS>& raw)
{
    Matrix4x4f world;
    for (const LocalTRS& trs : raw)
    {
        Matrix4x4f local;
        local.SetTRS(trs.position, trs.rotation, trs.scale);
        MultiplyMatrices4x4_VFP(world, local, world);
    }
    return world.GetPosition();
}

enum Query
{
    kWalk,
    kCached,
    kStale,
};

Vector3f EngineQuery(Chain& chain, Query query)
{
    Transform& deepest = *chain.transforms.back();
    if (query == kWalk)
        return deepest.GetPosition();
    if (query == kStale)
        chain.transforms.front()->SetLocalPosition(chain.raw.front().position);
    Matrix4x4f world;
    deepest.CalculateTransformMatrix(world);
    return world.GetPosition();
}

void BM_TransformWorldPosition(benchmark::State& state)
{
    Chain& chain = GetChain(static_cast<int>(state.range(0)));
    const Query query = static_cast<Query>(state.range(1));
    // Batches long enough (20 us and more) that a pair is not down to the
    // clock's own cost: the 5-deep chain's queries are short, a cached matrix
    // shortest of all.
    const int depthFactor = state.range(0) == 5 ? 4 : 1;
    const int rawRepeats = 64 * depthFactor;
    const int engineRepeats = rawRepeats * (query == kCached ? 64 : 1);
    const auto engineSide = [&]
    {
        for (int i = 0; i < engineRepeats; ++i)
            benchmark::DoNotOptimize(EngineQuery(chain, query));
    };
    const auto rawSide = [&]
    {
        for (int i = 0; i < rawRepeats; ++i)
            benchmark::DoNotOptimize(query == kWalk ? RawWalk(chain.raw) : RawMatrixProduct(chain.raw));
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), engineSide, rawSide);
        pairs.Add(pair.first / engineRepeats, pair.second / rawRepeats);
    }
    // Both sides found the same world position.
    const Vector3f found = EngineQuery(chain, query);
    const Vector3f expected = query == kWalk ? RawWalk(chain.raw) : RawMatrixProduct(chain.raw);
    const float tolerance = 1e-4f * (1.0f + Magnitude(expected));
    if (!CheckRan(state, Magnitude(found - expected) <= tolerance, "the engine's world position is not the raw one",
                  10 * state.range(0) + state.range(1)))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * engineRepeats);
    state.SetLabel(query == kWalk ? "walk" : query == kCached ? "cached" : "stale");
}
BENCHMARK(BM_TransformWorldPosition)->ArgsProduct({{5, 40}, {kWalk, kCached, kStale}});
} // namespace
