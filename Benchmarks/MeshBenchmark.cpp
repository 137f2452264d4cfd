// The mesh's vertex-buffer refill after an edit of a 10,000-vertex mesh
// (position, normal, UV): Mesh::GetSharedVBO against interleaving the same
// three arrays by hand plus one glBufferData of the same bytes, in the same
// run on a headless software-rendered surface. "ratio" is the median over
// iterations of the refill's time over the baseline's, the two timed next to
// each other and taking turns going first (PairedRatio.h); the edit before
// each refill is not timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kGridSide = 100; // 10,000 vertices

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
    GfxDeviceGLES& device = UseMeshDevice();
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

    PairedRatio pairs;
    bool refilledEach = true;
    const auto interleaveAndUpload = [&]
    {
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
    };
    // The edit before each refill: one vertex moved up, and back down the next time.
    bool raised = false;
    const auto edit = [&]
    {
        raised = !raised;
        vertices[0].z = raised ? 1.0f : 0.0f;
        mesh->SetVertices(vertices.data(), int(vertices.size()));
    };
    const auto refill = [&]
    {
        missing = 0;
        const auto* vbo = mesh->GetSharedVBO(channels, missing);
        refilledEach = refilledEach && vbo != nullptr && missing == 0;
    };
    // The device counts the buffer uploads (nothing here resets the counts): every refill must upload
    // the edited vertices, as many bytes as the bare side's interleaved copy.
    device.ResetFrameStats();
    for (auto _ : state)
    {
        const auto pair = TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), edit, refill, NoSetUp, interleaveAndUpload);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    const GfxDeviceStats& uploads = device.GetFrameStats();
    refilledEach = refilledEach && uploads.vboUploads == int(state.iterations()) &&
                   (long long)uploads.vboUploadBytes == (long long)interleaved.size() * state.iterations();
    // Raw GL's uploads are seen by nothing but its error state.
    const bool rawClean = gGL->glGetError() == GL_NO_ERROR;
    if (!CheckRan(state, refilledEach && rawClean, "a refill did not upload the mesh's three channels"))
    {
        gGL->glDeleteBuffers(1, &buffer);
        DestroyObject(mesh);
        return;
    }
    state.counters["ratio"] = pairs.Ratio();
    state.counters["refill_us"] = pairs.EngineSeconds() * 1e6;
    gGL->glDeleteBuffers(1, &buffer);
    DestroyObject(mesh);
}
BENCHMARK(BM_MeshVBORefillAgainstInterleaveAndUpload)->UseManualTime()->Iterations(200);
} // namespace
