// The mesh's vertex-buffer refill after an edit of a 10,000-vertex mesh
// (position, normal, UV): Mesh::GetSharedVBO against interleaving the same
// three arrays by hand plus one glBufferData of the same bytes, in the same
// run on a headless software-rendered surface. "ratio" is the mesh's best
// time over the baseline's best time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;
const int kGridSide = 100; // 10,000 vertices

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A device of its own on a surface of its own, made current for this benchmark.
GfxDeviceGLES& UseMeshDevice()
{
    static HeadlessSurfaceGLES* surface = nullptr;
    static GfxDeviceGLES* device = nullptr;
    if (device == nullptr)
    {
        SetConsoleStreams(fopen("/dev/null", "w"), fopen("/dev/null", "w"));
        surface = HeadlessSurfaceGLES::Create(64, 64);
        device = CreateGfxDeviceGLES(surface);
    }
    surface->MakeCurrent();
    gGfxDevice = device;
    return *device;
}

void BM_MeshVBORefillAgainstInterleaveAndUpload(benchmark::State& state)
{
    UseMeshDevice();
    if (FindClassRecord(ClassID_Mesh) == nullptr)
    {
        RegisterAllClasses();
        InitializeClassRegistry();
    }
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uv;
    std::vector<UInt32> triangles;
    for (int y = 0; y < kGridSide; ++y)
        for (int x = 0; x < kGridSide; ++x)
        {
            vertices.push_back(Vector3f(float(x), float(y), 0));
            normals.push_back(Vector3f(0, 0, 1));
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
    const UInt32 channels = kMeshVertexMask | kMeshNormalMask | kMeshTexCoord0Mask;
    UInt32 missing = 0;
    mesh->GetSharedVBO(channels, missing);

    const size_t stride = sizeof(Vector3f) * 2 + sizeof(Vector2f);
    std::vector<UInt8> interleaved(vertices.size() * stride);
    GLuint buffer = 0;
    gGL->glGenBuffers(1, &buffer);

    double bestMesh = 1e30, bestBaseline = 1e30;
    bool refilledEach = true;
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        UInt8* out = interleaved.data();
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            std::memcpy(out, &vertices[i], 12);
            std::memcpy(out + 12, &normals[i], 12);
            std::memcpy(out + 24, &uv[i], 8);
            out += stride;
        }
        gGL->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gGL->glBufferData(GL_ARRAY_BUFFER, interleaved.size(), interleaved.data(), GL_STATIC_DRAW);
        gGL->glBindBuffer(GL_ARRAY_BUFFER, 0);
        bestBaseline = std::min(bestBaseline, SecondsSince(start));

        vertices[0].z += 1.0f;
        mesh->SetVertices(vertices.data(), int(vertices.size()));
        start = Clock::now();
        missing = 0;
        const auto* vbo = mesh->GetSharedVBO(channels, missing);
        const double elapsed = SecondsSince(start);
        refilledEach = refilledEach && vbo != nullptr && missing == 0;
        bestMesh = std::min(bestMesh, elapsed);
        state.SetIterationTime(elapsed);
    }
    if (!CheckRan(state, refilledEach, "the mesh gave no buffer with its three channels"))
    {
        gGL->glDeleteBuffers(1, &buffer);
        DestroyObject(mesh);
        return;
    }
    state.counters["ratio"] = bestMesh / bestBaseline;
    state.counters["refill_us"] = bestMesh * 1e6;
    gGL->glDeleteBuffers(1, &buffer);
    DestroyObject(mesh);
}
BENCHMARK(BM_MeshVBORefillAgainstInterleaveAndUpload)->UseManualTime()->Iterations(200);
} // namespace
