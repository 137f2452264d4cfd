// The physics bridge against bare Bullet in the same world and run:
// PhysicsManager::Raycast over 100 static capsules against the world's own
// closest-hit rayTest along the same rays, and PhysicsManager::FixedStep with
// 100 bodies resting on a ground box against a bare stepSimulation of the same
// step (the two alternate, so both see the same resting pile; sleeping is off).
// Each iteration times one engine run and one bare run next to each other
// (wall time), taking turns going first; "ratio" is the median over
// iterations of the engine's time over the bare time (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Classes/RegisterAllClasses.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitBullet.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Scripting/ScriptingValueTypes.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
Zorva::GameObject& NewGameObject(const Vector3f& position)
{
    auto* gameObject = static_cast<Zorva::GameObject*>(
        CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
    gameObject->Activate();
    ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr);
    gameObject->QueryComponent<Transform>()->SetPosition(position);
    return *gameObject;
}

// Counts the world's simulation ticks while it lives, so that a benchmark sees that each step stepped.
class TickCounter
{
public:
    explicit TickCounter(btDiscreteDynamicsWorld& world) : m_World(world)
    {
        m_World.setInternalTickCallback(&Count, this);
    }
    ~TickCounter() { m_World.setInternalTickCallback(nullptr); }
    long ticks = 0;

private:
    static void Count(btDynamicsWorld* world, btScalar)
    {
        ++static_cast<TickCounter*>(world->getWorldUserInfo())->ticks;
    }
    btDiscreteDynamicsWorld& m_World;
};

// Counts the contact pairs the scene reports while it lives, and hands each on to the report it found.
class ContactCounter : public PhysicsKit::UserContactReport
{
public:
    explicit ContactCounter(PhysicsKit::Scene& scene) : m_Scene(scene), m_Next(scene.getUserContactReport())
    {
        m_Scene.setUserContactReport(this);
    }
    ~ContactCounter() override { m_Scene.setUserContactReport(m_Next); }
    void onContactNotify(const PhysicsKit::ContactPair& pair, uint32_t events) override
    {
        ++pairs;
        if (m_Next != nullptr)
            m_Next->onContactNotify(pair, events);
    }
    long pairs = 0;

private:
    PhysicsKit::Scene& m_Scene;
    PhysicsKit::UserContactReport* m_Next;
};

PhysicsManager& Manager()
{
    static PhysicsManager* manager = nullptr;
    if (manager == nullptr)
    {
        if (FindClassRecord(ClassID_Transform) == nullptr)
            RegisterAllClasses();
        InitializeClassRegistry();
        BuildMessageIdentifiers();
        InitializeAllClasses();
        BuildMessageHandlers();
        SetGameManager(kTimeManager, CreateDefaultGameManager(ClassID_TimeManager));
        manager = static_cast<PhysicsManager*>(CreateDefaultGameManager(ClassID_PhysicsManager));
        SetGameManager(kPhysicsManager, manager);
        manager->AwakeAfterLoad(0);
    }
    return *manager;
}

void BM_Raycast(benchmark::State& state)
{
    PhysicsManager& manager = Manager();
    static std::vector<Ray> rays;
    if (rays.empty())
    {
        for (int i = 0; i < 100; ++i)
        {
            Zorva::GameObject& gameObject = NewGameObject(Vector3f(float(i % 10) * 2 - 9, float(i / 10) * 2 - 9, 30));
            static_cast<CapsuleCollider*>(ProduceComponent(gameObject, ClassID_CapsuleCollider, nullptr, nullptr))
                ->Reset();
        }
        // Rays at the capsules, beside them and between them.
        for (int i = 0; i < 256; ++i)
        {
            Vector3f target(float(i % 16) * 1.3f - 10, float(i / 16) * 1.3f - 10, 30);
            rays.push_back(Ray(Vector3f(0, 0, 0), Normalize(target)));
        }
    }
    btDiscreteDynamicsWorld& world = PhysicsKit::BulletWorldOf(*GetPhysicsScene());
    int engineHits = 0, rawHits = 0;
    const auto engineSide = [&]
    {
        for (const Ray& ray : rays)
        {
            RaycastHit hit;
            engineHits += manager.Raycast(ray, 1000.0f, hit, -1) ? 1 : 0;
        }
    };
    const auto rawSide = [&]
    {
        for (const Ray& ray : rays)
        {
            const btVector3 from(ray.m_Origin.x, ray.m_Origin.y, ray.m_Origin.z);
            const btVector3 to = from + btVector3(ray.m_Direction.x, ray.m_Direction.y, ray.m_Direction.z) * 1000.0f;
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            world.rayTest(from, to, callback);
            rawHits += callback.hasHit() ? 1 : 0;
        }
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), engineSide, rawSide));
    if (!CheckRan(state, engineHits > 0 && engineHits == rawHits, "the bridge's ray casts did not hit what Bullet's hit"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["hits"] = state.iterations() > 0 ? double(engineHits) / double(state.iterations()) : 0;
    state.counters["rawHits"] = state.iterations() > 0 ? double(rawHits) / double(state.iterations()) : 0;
    state.SetItemsProcessed(state.iterations() * int64_t(rays.size()));
}
BENCHMARK(BM_Raycast);

void BM_FixedStep(benchmark::State& state)
{
    PhysicsManager& manager = Manager();
    static bool built = false;
    if (!built)
    {
        built = true;
        Zorva::GameObject& ground = NewGameObject(Vector3f(0, -200.5f, 0));
        auto* box = static_cast<BoxCollider*>(ProduceComponent(ground, ClassID_BoxCollider, nullptr, nullptr));
        box->Reset();
        box->SetSize(Vector3f(100, 1, 100));
        for (int i = 0; i < 100; ++i)
        {
            Zorva::GameObject& gameObject = NewGameObject(Vector3f(float(i % 10) * 1.5f, -199.5f, float(i / 10) * 1.5f));
            ProduceComponent(gameObject, ClassID_Rigidbody, nullptr, nullptr);
            static_cast<BoxCollider*>(ProduceComponent(gameObject, ClassID_BoxCollider, nullptr, nullptr))->Reset();
        }
        GetPhysicsSDK()->setParameter(PhysicsKit::kParamSleepLinearVelocitySquared, 0.0f);
        GetPhysicsSDK()->setParameter(PhysicsKit::kParamSleepAngularVelocitySquared, 0.0f);
        for (int i = 0; i < 50; ++i)
            manager.FixedStep();
    }
    btDiscreteDynamicsWorld& world = PhysicsKit::BulletWorldOf(*GetPhysicsScene());
    bool steppedEach = true;
    TickCounter counter(world);
    const auto engineSide = [&]
    {
        const long before = counter.ticks;
        manager.FixedStep();
        steppedEach = steppedEach && counter.ticks - before == 1;
    };
    const auto rawSide = [&]
    {
        const long before = counter.ticks;
        world.stepSimulation(0.02f, 0, 0.02f);
        steppedEach = steppedEach && counter.ticks - before == 1;
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), engineSide, rawSide));
    if (!CheckRan(state, steppedEach, "a step did not advance the world by one tick"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_FixedStep);

// FixedStep over 50 bodies resting on 50 static boxes whose actors ask for
// every contact report (group 2: start, stay and end, queued and delivered
// as "OnCollisionStay" each step) against the same scene asking for none
// (group 0), one step of each timed next to each other in each iteration,
// taking turns going first; "ratio" is the median of the reporting step's
// time over the quiet one's.
void BM_FixedStepContactReports(benchmark::State& state)
{
    PhysicsManager& manager = Manager();
    static std::vector<PhysicsKit::Actor*> actors;
    if (actors.empty())
    {
        for (int i = 0; i < 50; ++i)
        {
            const Vector3f base(float(i % 10) * 3.0f, 300.0f, float(i / 10) * 3.0f);
            Zorva::GameObject& floor = NewGameObject(base);
            auto* box = static_cast<BoxCollider*>(ProduceComponent(floor, ClassID_BoxCollider, nullptr, nullptr));
            box->Reset();
            box->SetSize(Vector3f(2, 1, 2));
            Zorva::GameObject& gameObject = NewGameObject(base + Vector3f(0, 1.0f, 0));
            auto* body = static_cast<Rigidbody*>(ProduceComponent(gameObject, ClassID_Rigidbody, nullptr, nullptr));
            static_cast<BoxCollider*>(ProduceComponent(gameObject, ClassID_BoxCollider, nullptr, nullptr))->Reset();
            actors.push_back(&box->GetShape()->getActor());
            actors.push_back(body->GetActor());
        }
        GetPhysicsSDK()->setParameter(PhysicsKit::kParamSleepLinearVelocitySquared, 0.0f);
        GetPhysicsSDK()->setParameter(PhysicsKit::kParamSleepAngularVelocitySquared, 0.0f);
        for (int i = 0; i < 50; ++i)
            manager.FixedStep();
    }
    auto setGroups = [](UInt16 group)
    {
        for (PhysicsKit::Actor* actor : actors)
            actor->setGroup(group);
    };
    TickCounter counter(PhysicsKit::BulletWorldOf(*GetPhysicsScene()));
    // The scene's reports pass through a counter on their way to the manager's queue: each reporting
    // step must report the 50 resting pairs, and each quiet one none.
    PhysicsKit::Scene& scene = *GetPhysicsScene();
    ContactCounter contacts(scene);
    long reportedPairs = 0, quietPairs = 0;
    PairedRatio pairs;
    for (auto _ : state)
    {
        // The groups change outside the timed steps; a pair is one step of each.
        const bool reportingFirst = pairs.Pairs() % 2 == 0;
        double reported = 0, quiet = 0;
        for (int side = 0; side < 2; ++side)
        {
            const bool reporting = (side == 0) == reportingFirst;
            setGroups(reporting ? 2 : 0);
            const long before = contacts.pairs;
            const double start = PairWallSeconds();
            manager.FixedStep();
            (reporting ? reported : quiet) = PairWallSeconds() - start;
            (reporting ? reportedPairs : quietPairs) += contacts.pairs - before;
        }
        pairs.Add(reported, quiet);
    }
    if (!CheckRan(state, counter.ticks == 2 * state.iterations(),
                  "a step did not advance the world by one tick") ||
        !CheckRan(state, reportedPairs >= 50 * state.iterations() && quietPairs == 0,
                  "a reporting step did not report its resting pairs, or a quiet one did"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_FixedStepContactReports);
} // namespace
