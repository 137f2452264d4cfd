// Camera::Cull over 1,000 and 10,000 registered renderers, half of them in
// front of the camera, against the bare operation: IntersectAABBFrustum over
// the same world boxes with the same planes. "ratio" is the median over
// iterations of the cull's time over the bare test's, the two timed next to
// each other and taking turns going first (PairedRatio.h); with 1,000
// renderers each side runs ten times a pair, so that the clock's own cost
// does not count. The culled renderers keep their slots from frame to frame,
// as in a steady game frame; "allocs" counts the heap allocations per warm
// cull.
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/Graphics/Transform.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

// Counted by the operator new that BehaviourManagerBenchmark.cpp replaces for the whole binary.
long ZorvaCountedHeapAllocations();

namespace
{
enum
{
    ClassID_BenchRenderer = 192,
};

class BenchRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(BenchRenderer, Renderer)
public:
    BenchRenderer(BaseAllocator* allocator, ObjectCreationMode mode) : Renderer(allocator, mode, kRendererMesh) {}
    void Render(int, const Tintlore::Pass*) override {}
    void GetLocalAABB(AABB& box) override { box = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)); }
};
IMPLEMENT_CLASS(BenchRenderer)

struct CullScene
{
    GameManager* scene = nullptr;
    Camera* camera = nullptr;
    std::vector<AABB> boxes;
};

Zorva::GameObject& NewGameObject()
{
    auto* gameObject = static_cast<Zorva::GameObject*>(
        CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
    gameObject->Activate();
    ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr);
    return *gameObject;
}

// The classes and the render manager, once for the process.
void SetUpOnce()
{
    static bool initialised = false;
    if (!initialised)
    {
        initialised = true;
        if (FindClassRecord(ClassID_Transform) == nullptr)
            RegisterAllClasses();
        RegisterClass_BenchRenderer();
        InitializeClassRegistry();
        BuildMessageIdentifiers();
        InitializeAllClasses();
        BuildMessageHandlers();
        SetGameManager(kRenderManager, CreateDefaultGameManager(ClassID_RenderManager));
        GetRenderManagerPtr()->SetWindowRect(Rectf(0, 0, 480, 320));
    }
}

// A scene with a scene registry of its own, for one run of the benchmark: the
// caller's MadeObjectsScope takes it away again (10,000 renderers with their
// game objects and Transforms, left live, would be walked and collected by
// every later benchmark that switches a level).
CullScene MakeScene(int count)
{
    CullScene scene;
    scene.scene = CreateDefaultGameManager(ClassID_Scene);
    SetGameManager(kScene, scene.scene);
    const int layer = 8;
    Zorva::GameObject& cameraObject = NewGameObject();
    scene.camera = static_cast<Camera*>(ProduceComponent(cameraObject, ClassID_Camera, nullptr, nullptr));
    scene.camera->SetCullingMask(1u << layer);
    // A grid in front of the camera (z > 0) and its mirror image behind it.
    const int side = count == 1000 ? 23 : 71;
    for (int i = 0; i < count; ++i)
    {
        const int cell = i / 2;
        const float x = float(cell % side - side / 2) * 0.4f;
        const float y = float(cell / side - side / 2) * 0.25f;
        const float z = (i % 2 == 0 ? 1.0f : -1.0f) * (30.0f + float(cell % 7));
        Zorva::GameObject& gameObject = NewGameObject();
        gameObject.SetLayer(layer);
        gameObject.QueryComponent<Transform>()->SetPosition(Vector3f(x, y, z));
        BenchRenderer* renderer =
            static_cast<BenchRenderer*>(ProduceComponent(gameObject, ClassID_BenchRenderer, nullptr, nullptr));
        Renderer::UpdateDirtyRenderers();
        AABB box;
        renderer->GetWorldAABB(box);
        scene.boxes.push_back(box);
    }
    return scene;
}

void BM_CameraCull(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    SetUpOnce();
    MadeObjectsScope made;
    CullScene scene = MakeScene(count);
    Plane planes[6];
    ExtractProjectionPlanes(scene.camera->GetWorldToClipMatrix(), planes);
    scene.camera->Cull(); // warm: slots made, lists grown
    const int runs = count < 10000 ? 10 : 1;
    PairedRatio pairs;
    long allocations = 0;
    size_t visible = 0;
    int passed = 0;
    const auto cull = [&]
    {
        for (int run = 0; run < runs; ++run)
        {
            const long before = ZorvaCountedHeapAllocations();
            scene.camera->Cull();
            allocations += ZorvaCountedHeapAllocations() - before;
        }
    };
    const auto bareTest = [&]
    {
        for (int run = 0; run < runs; ++run)
        {
            passed = 0;
            for (const AABB& box : scene.boxes)
                passed += IntersectAABBFrustum(box, planes) ? 1 : 0;
            benchmark::DoNotOptimize(passed);
        }
    };
    for (auto _ : state)
    {
        pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), cull, bareTest));
        visible = scene.camera->GetVisibleList().size();
    }
    // Half the grid lies in front of the camera: both sides must find the same renderers there.
    if (!CheckRan(state, visible > 0 && visible == size_t(passed), "the cull did not find the boxes the frustum test passes",
                  count))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["visible"] = double(visible);
    state.counters["allocs"] = state.iterations() > 0 ? double(allocations) / double(state.iterations() * runs) : 0;
    state.SetItemsProcessed(state.iterations() * count * runs);
}
BENCHMARK(BM_CameraCull)->Arg(1000)->Arg(10000);
} // namespace
