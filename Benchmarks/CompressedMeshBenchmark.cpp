// Expanding a compressed 10,000-vertex mesh (positions, normals, UV and its
// 58,806 indices) as a read does, against a memcpy of the same uncompressed
// arrays, the two timed next to each other in each iteration (wall time),
// taking turns going first. "ratio" is the median over iterations of the
// expansion's time over the copy's (PairedRatio.h); "expand_us" and
// "memcpy_us" are each side's median time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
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

// The copy side's sources and destinations, in one page-aligned block at the
// same offsets in every repetition. Taken from the heap one by one, their
// offsets from each other changed from one repetition to the next (with the
// heap's free blocks), and the copy's time with them: the first repetition's
// copy took 18-19 us where the later ones took 16.5. Each buffer starts on a
// page boundary plus a stagger of its own, so that no destination lies a
// whole number of pages from its source.
class CopyBlock
{
public:
    explicit CopyBlock(const std::vector<size_t>& sizes)
    {
        size_t total = 0;
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            m_Offsets.push_back(total + i * kStagger);
            total += (sizes[i] + i * kStagger + kPage - 1) / kPage * kPage;
        }
        m_Block.reset(static_cast<unsigned char*>(std::aligned_alloc(kPage, total)));
        if (m_Block != nullptr)
            std::memset(m_Block.get(), 0, total);
    }
    void* operator[](size_t i) const { return m_Block.get() + m_Offsets[i]; }
    bool Valid() const { return m_Block != nullptr; }

private:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kStagger = 320;
    struct Free
    {
        void operator()(unsigned char* block) const { std::free(block); }
    };
    std::unique_ptr<unsigned char, Free> m_Block;
    std::vector<size_t> m_Offsets;
};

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

    const std::vector<UInt8> indexBuffer = mesh->GetIndexBuffer();
    // Each array's source, then its copy.
    const size_t sizes[] = {vertices.size() * sizeof(Vector3f), normals.size() * sizeof(Vector3f),
                            uv.size() * sizeof(Vector2f), indexBuffer.size()};
    const void* const sources[] = {vertices.data(), normals.data(), uv.data(), indexBuffer.data()};
    const CopyBlock block({sizes[0], sizes[0], sizes[1], sizes[1], sizes[2], sizes[2], sizes[3], sizes[3]});
    if (!block.Valid())
    {
        CheckRan(state, false, "no memory for the copies");
        DestroyObject(mesh);
        return;
    }
    for (int i = 0; i < 4; ++i)
        std::memcpy(block[2 * i], sources[i], sizes[i]);
    std::string reason;
    bool expandedEach = true;
    const auto copySide = [&]
    {
        for (int i = 0; i < 4; ++i)
            std::memcpy(block[2 * i + 1], block[2 * i], sizes[i]);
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
    // The copy side copied every array whole.
    for (int i = 0; i < 4; ++i)
        sameMesh = sameMesh && std::memcmp(block[2 * i + 1], sources[i], sizes[i]) == 0;
    for (int i = 0; i < mesh->GetVertexCount() && sameMesh; ++i)
        sameMesh = Magnitude(mesh->GetVertices()[i] - vertices[i]) < 0.1f;
    if (!CheckRan(state, expandedEach && sameMesh,
                  ("the mesh did not expand to its 10,000 vertices, or the copies differ: " + reason).c_str()))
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
