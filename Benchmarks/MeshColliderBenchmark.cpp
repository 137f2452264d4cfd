// Cooking and creating the kit triangle mesh of a 10,000-triangle grid
// (Mesh::CreateNxMesh: cook into a stream, read it back, build the tree)
// against building a btBvhTriangleMeshShape straight from the same arrays, the
// two timed next to each other in each iteration (wall time), taking turns
// going first. "ratio" is the median over iterations of the mesh's time over
// the baseline's (PairedRatio.h); "cook_create_us" and "bare_bvh_us" are each
// side's median time.
#include <benchmark/benchmark.h>

#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Classes/RegisterAllClasses.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Graphics/Transform.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
struct QuietOutput : PhysicsKit::OutputStream
{
    void reportError(int, const char*, const char*, int) override {}
    void print(const char*) override {}
};

PhysicsKit::SDK* BenchmarkSDK()
{
    static QuietOutput output;
    static PhysicsKit::SDK* sdk = PhysicsKit::SDK::create(&output);
    return sdk;
}

void BM_MeshCookAndCreateAgainstBareBvh(benchmark::State& state)
{
    if (FindClassRecord(ClassID_Mesh) == nullptr)
    {
        RegisterAllClasses();
        InitializeClassRegistry();
    }
    Mesh::SetPhysicsSDKProvider(&BenchmarkSDK);
    const int columns = 100, rows = 50; // 100 x 50 cells, two triangles each
    std::vector<Vector3f> vertices;
    std::vector<UInt32> triangles;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x)
            vertices.push_back(Vector3f(float(x), float((x * 7 + y * 3) % 5) * 0.1f, float(y)));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            const UInt32 a = y * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
            triangles.insert(triangles.end(), {a, b, c, c, b, d});
        }
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetVertices(vertices.data(), int(vertices.size()));
    mesh->SetTriangles(triangles.data(), int(triangles.size()), 0, false);
    if (!CheckRan(state, mesh->GetCollisionTriangles().size() == 30000, "the grid must hold 10,000 triangles"))
    {
        DestroyObject(mesh);
        Mesh::SetPhysicsSDKProvider(nullptr);
        return;
    }

    bool cookedEach = true, builtEach = true;
    const auto bareSide = [&]
    {
        btIndexedMesh part;
        part.m_numTriangles = int(triangles.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(triangles.data());
        part.m_triangleIndexStride = 12;
        part.m_numVertices = int(vertices.size());
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices.data());
        part.m_vertexStride = 12;
        btTriangleIndexVertexArray array;
        array.addIndexedMesh(part, PHY_INTEGER);
        btBvhTriangleMeshShape shape(&array, true, true);
        benchmark::DoNotOptimize(&shape);
        // The tree spans the grid: 100 wide, 50 deep.
        const btVector3 extent = shape.getLocalAabbMax() - shape.getLocalAabbMin();
        builtEach = builtEach && extent.x() >= 99.9f && extent.z() >= 49.9f;
    };
    const auto meshSide = [&]
    {
        CookedKitMesh kit = mesh->CreateNxMesh(false, Matrix4x4f(), Transform::kNoScaleTransform);
        cookedEach =
            cookedEach && kit.triangles != nullptr && kit.triangles->triangles.size() == triangles.size();
        Mesh::ReleaseNxMesh(kit);
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), meshSide, bareSide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    if (!CheckRan(state, cookedEach && builtEach,
                  "a cook or a bare tree did not take the grid's 10,000 triangles"))
    {
        DestroyObject(mesh);
        Mesh::SetPhysicsSDKProvider(nullptr);
        return;
    }
    state.counters["ratio"] = pairs.Ratio();
    state.counters["cook_create_us"] = pairs.EngineSeconds() * 1e6;
    state.counters["bare_bvh_us"] = pairs.BareSeconds() * 1e6;
    DestroyObject(mesh);
    Mesh::SetPhysicsSDKProvider(nullptr);
}
BENCHMARK(BM_MeshCookAndCreateAgainstBareBvh)->UseManualTime()->Iterations(50);
} // namespace
