// LightManager::GetLightsForObject for 1,000 objects and 16 point lights (each
// object reached by a few of them) against the bare operation: the same
// box-overlap and draw-space sphere-distance tests over the same boxes, lights
// and matrices. "ratio" is the median over iterations of the selection's time
// over the bare tests' time, the two timed next to each other and taking
// turns going first (PairedRatio.h). The light-set buffer and the scratch
// array keep their storage from frame to frame, as in a render pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Classes/RegisterAllClasses.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GfxDevice/opengles/AABBUtility.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kObjects = 1000;
const int kLights = 16;

// An object as the render loop hands it over: node, slot and layer.
class BenchObject : public BaseRenderer
{
public:
    BenchObject() : BaseRenderer(kRendererMesh) {}
    void Place(const Vector3f& position)
    {
        m_SceneNode.worldAABB = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        m_SceneNode.renderer = this;
        m_SceneNode.slot = &slot;
        slot.worldMatrix.SetTranslate(position);
        slot.invScale = 1.0f;
        slot.bounds = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        slot.node = &m_SceneNode;
    }
    void Render(int, const Tintlore::Pass*) override {}
    void GetWorldPose(Vector3f&, Quaternionf&) override {}
    void GetMatrices(Matrix4x4f&, Matrix4x4f&) override {}
    void GetWorldMatrix(Matrix4x4f& world) override { world = slot.worldMatrix; }
    void GetWorldAABB(AABB& box) override { box = m_SceneNode.worldAABB; }
    void GetLocalAABB(AABB& box) override { box = slot.bounds; }
    void FillDrawInfo(SceneSlot&, int) override {}
    int GetLayer() override { return 0; }
    int GetMaterialCount() const override { return 0; }
    PPtr<Zorva::Material> GetMaterial(int) const override { return PPtr<Zorva::Material>(); }

    SceneSlot slot{};
};

struct LightScene
{
    std::unique_ptr<BenchObject[]> objects;
    std::vector<Light*> lights;
    LightManager* list = nullptr;
};

LightScene& GetLightScene()
{
    static LightScene scene;
    if (scene.list != nullptr)
        return scene;
    if (FindClassRecord(ClassID_Transform) == nullptr)
        RegisterAllClasses();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    SetGameManager(kRenderSettings, CreateDefaultGameManager(ClassID_RenderSettings));
    scene.list = GetLightManagerPtr();

    // Objects on a 40 × 25 grid, 1 unit apart; lights of range 7 over it, about three reaching each object.
    scene.objects.reset(new BenchObject[kObjects]);
    for (int i = 0; i < kObjects; ++i)
        scene.objects[i].Place(Vector3f(float(i % 40), float(i / 40), 0.0f));
    for (int i = 0; i < kLights; ++i)
    {
        auto* gameObject = static_cast<Zorva::GameObject*>(
            CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
        gameObject->Activate();
        auto* transform =
            static_cast<Transform*>(ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr));
        transform->SetPosition(Vector3f(2.5f + 2.5f * (i % 16), 3.0f + 19.0f * float((i * 7) % 16) / 16.0f, 1.0f));
        auto* light = static_cast<Light*>(ProduceComponent(*gameObject, ClassID_Light, nullptr, nullptr));
        light->SetRange(7.0f);
        scene.lights.push_back(light);
    }
    return scene;
}

// The two geometric tests of a point light, done directly.
inline bool Reaches(const AABB& world, const SceneSlot& slot, const Vector3f& position, float range)
{
    const Vector3f d = world.m_Center - position;
    if (!(std::fabs(d.x) < world.m_Extent.x + range && std::fabs(d.y) < world.m_Extent.y + range &&
          std::fabs(d.z) < world.m_Extent.z + range))
        return false;
    const Matrix4x4f& m = slot.worldMatrix;
    const Vector3f p = position - Vector3f(m[12], m[13], m[14]);
    const Vector3f local(p.x * m[0] + p.y * m[1] + p.z * m[2], p.x * m[4] + p.y * m[5] + p.z * m[6],
                         p.x * m[8] + p.y * m[9] + p.z * m[10]);
    return SqrDistanceToAABB(local, slot.bounds) < range * range;
}

void BM_GetLightsForObject(benchmark::State& state)
{
    LightScene& scene = GetLightScene();
    std::vector<Vector3f> positions;
    std::vector<float> ranges;
    for (Light* light : scene.lights)
    {
        positions.push_back(light->GetWorldPosition());
        ranges.push_back(light->GetRange());
    }
    LightSetBuffer buffer;
    LightImportanceScratch scratch;
    PairedRatio pairs;
    size_t setBytes = 0;
    int reached = 0;
    const auto select = [&]
    {
        buffer.clear();
        for (BenchObject* object = scene.objects.get(); object != scene.objects.get() + kObjects; ++object)
            scene.list->GetLightsForObject(object->GetSceneNode(), false, buffer, scratch);
    };
    const auto bareTests = [&]
    {
        int passed = 0;
        for (BenchObject* object = scene.objects.get(); object != scene.objects.get() + kObjects; ++object)
            for (int i = 0; i < kLights; ++i)
                passed += Reaches(object->GetSceneNode().worldAABB, object->slot, positions[i], ranges[i]) ? 1 : 0;
        benchmark::DoNotOptimize(passed);
        reached = passed;
    };
    for (auto _ : state)
    {
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), select, bareTests));
        setBytes = buffer.size();
    }
    // Untimed: each object's light set holds the lights the bare tests find
    // reaching it, up to the light limit.
    bool selectedEach = reached > 0;
    buffer.clear();
    for (BenchObject* object = scene.objects.get(); object != scene.objects.get() + kObjects && selectedEach; ++object)
    {
        const size_t offset = scene.list->GetLightsForObject(object->GetSceneNode(), false, buffer, scratch);
        int reaching = 0;
        for (int i = 0; i < kLights; ++i)
            reaching += Reaches(object->GetSceneNode().worldAABB, object->slot, positions[i], ranges[i]) ? 1 : 0;
        Light* lights[kMaxVertexLights];
        selectedEach = ReadLightSet(buffer, offset, lights) == std::min(reaching, GetVertexLightLimit());
    }
    // The checked pass made the same light sets as each timed one.
    selectedEach = selectedEach && buffer.size() == setBytes;
    if (!CheckRan(state, selectedEach, "a light set does not hold the lights that reach its object"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["lightsPerObject"] = double(reached) / kObjects;
    state.counters["setBytes"] = double(setBytes);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_GetLightsForObject);
} // namespace
