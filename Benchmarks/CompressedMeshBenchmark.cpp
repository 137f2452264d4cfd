// Expanding a compressed 10,000-vertex mesh (positions, normals, UV and its
// 58,806 indices) as a read does, against a memcpy of the same uncompressed
// arrays, the two timed next to each other in each iteration (wall time),
// taking turns going first. "ratio" is the median over iterations of the
// expansion's time over the copy's (PairedRatio.h); "expand_us" and
// "memcpy_us" are each side's median time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Classes/RegisterAllClasses.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kGridSide = 100; // 10,000 vertices

void BM_CompressedMeshExpandAgainstMemcpy(benchmark::State& state)
{
    if (FindClassRecord(ClassID_Mesh) == nullptr)
    {
        SetConsoleStreams(fopen("/dev/null", "w"), fopen("/dev/null", "w"));
        RegisterAllClasses();
        InitializeClassRegistry();
    }
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv;
    std::vector<UInt32> triangles;
    for (int y = 0; y < kGridSide; ++y)
        for (int x = 0; x < kGridSide; ++x)
        {
            vertices.push_back(Vector3f(float(x), float(y), 0.1f * float(x % 7)));
            normals.push_back(Normalize(Vector3f(0.1f * float(x % 5), 0.2f, 1.0f)));
            uv.push_back(Vector2f(x / float(kGridSide), y / float(kGridSide)));
        }
    for (int y = 0; y + 1 < kGridSide; ++y)
        for (int x = 0; x + 1 < kGridSide; ++x)
        {
            const UInt32 a = y * kGridSide + x, b = a + 1, c = a + kGridSide, d = c + 1;
            triangles.insert(triangles.end(), {a, b, c, c, b, d});
        }
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetVertices(vertices.data(), int(vertices.size()));
    mesh->SetNormals(normals.data(), int(normals.size()));
    mesh->SetUV(uv.data(), int(uv.size()));
    mesh->SetTriangles(triangles.data(), int(triangles.size()), 0, false);
    CompressedMesh compressed;
    compressed.Compress(*mesh, 2);

    std::vector<Vector3f> copiedVertices(vertices.size()), copiedNormals(normals.size());
    std::vector<Vector2f> copiedUV(uv.size());
    const std::vector<UInt8> indexBuffer = mesh->GetIndexBuffer();
    std::vector<UInt8> copiedIndices(indexBuffer.size());
    std::string reason;
    bool expandedEach = true;
    const auto copySide = [&]
    {
        std::memcpy(copiedVertices.data(), vertices.data(), vertices.size() * sizeof(Vector3f));
        std::memcpy(copiedNormals.data(), normals.data(), normals.size() * sizeof(Vector3f));
        std::memcpy(copiedUV.data(), uv.data(), uv.size() * sizeof(Vector2f));
        std::memcpy(copiedIndices.data(), indexBuffer.data(), indexBuffer.size());
        benchmark::ClobberMemory();
    };
    const auto expandSide = [&] { expandedEach = compressed.Decompress(*mesh, reason) && expandedEach; };
    PairedRatio pairs;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), expandSide, copySide);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    // The mesh held its vertices before the first expansion too: emptied, it must get them
    // (and its index buffer) back from one more expansion, untimed.
    mesh->Clear();
    expandedEach = compressed.Decompress(*mesh, reason) && expandedEach;
    bool sameMesh = mesh->GetVertexCount() == kGridSide * kGridSide && mesh->GetIndexBuffer() == indexBuffer;
    for (int i = 0; i < mesh->GetVertexCount() && sameMesh; ++i)
        sameMesh = Magnitude(mesh->GetVertices()[i] - vertices[i]) < 0.1f;
    if (!CheckRan(state, expandedEach && sameMesh,
                  ("the mesh did not expand to its 10,000 vertices: " + reason).c_str()))
    {
        DestroyObject(mesh);
        return;
    }
    state.counters["ratio"] = pairs.Ratio();
    state.counters["expand_us"] = pairs.EngineSeconds() * 1e6;
    state.counters["memcpy_us"] = pairs.BareSeconds() * 1e6;
    DestroyObject(mesh);
}
BENCHMARK(BM_CompressedMeshExpandAgainstMemcpy)->UseManualTime()->Iterations(1000);
} // namespace
