// Drawing with mesh renderers against the bare operations, in the same run on
// a headless software-rendered surface:
// - 500 small mesh renderers (one quad each, one material, dynamic batching
//   on) queued through the batch queue and drawn, against 500 glDrawElements
//   of the same quad, pre-uploaded, with the pass set once;
// - TransformVerticesStrided of 300 interleaved vertices (position, normal,
//   UV) against a plain per-vertex loop over the same data held in separate
//   arrays, 20 times a side so that the clock's own cost does not count.
// "ratio" is the median over iterations of the engine's time over the
// baseline's, the two timed next to each other and taking turns going first
// (PairedRatio.h); "frame_us" and "transform_ns" are the engine side's median.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Filters/Mesh/LodMesh.h"
#include "Runtime/Filters/Mesh/MeshRenderer.h"
#include "Runtime/GfxDevice/opengles/BatchRenderer.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/MathTypes/StridedVertexTransform.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kRenderers = 500;

GfxDeviceGLES& UseRenderDevice()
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

void StartObjectModel()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    InstallAllSubsystemHooks();
    RegisterAllClasses();
    InitializeClassRegistry();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    RegisterDefaultTagsAndLayers();
    BuildSettings* settings = static_cast<BuildSettings*>(CreateDefaultGameManager(ClassID_BuildSettings));
    settings->SetEnableDynamicBatching(true);
    SetGameManager(kBuildSettings, settings);
}

void BM_BatchedMeshRenderersAgainstBareDraws(benchmark::State& state)
{
    GfxDeviceGLES& device = UseRenderDevice();
    StartObjectModel();

    const Vector3f quad[] = {Vector3f(0, 0, 0), Vector3f(0.1f, 0, 0), Vector3f(0, 0.1f, 0), Vector3f(0.1f, 0.1f, 0)};
    const Vector3f normals[] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    const Vector2f uv[] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    const UInt32 triangles[] = {0, 1, 2, 2, 1, 3};
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(ClassID_Mesh, 0, nullptr, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeAfterLoad(4);
    mesh->SetVertices(quad, 4);
    mesh->SetNormals(normals, 4);
    mesh->SetUV(uv, 4);
    mesh->SetTriangles(triangles, 6, 0, false);

    Shader* shader = static_cast<Shader*>(CreateObjectFromClassID(ClassID_Shader, 0, nullptr, kCreateObjectDefault));
    shader->Reset();
    shader->AwakeAfterLoad(4);
    shader->SetScriptText("Shader \"Bench\" { SubShader { Pass { BindChannels { Bind \"Vertex\", vertex "
                          "Bind \"Normal\", normal Bind \"TexCoord\", TexCoord0 } Color (1,1,1,1) } } }",
                          false);
    Zorva::Material* material = Zorva::Material::CreateMaterial(*shader, 0);
    const Tintlore::Pass* pass = shader->GetIntShader()->GetSubShader(0).GetPass(0);

    std::vector<Zorva::GameObject*> objects;
    std::vector<MeshRenderer*> renderers;
    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < kRenderers; ++i)
    {
        auto* gameObject = static_cast<Zorva::GameObject*>(
            CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
        gameObject->Activate();
        Transform* transform = static_cast<Transform*>(ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr));
        transform->SetPosition(Vector3f(0.01f * float(i % 25), 0.01f * float(i / 25), 5));
        MeshFilter* filter = static_cast<MeshFilter*>(ProduceComponent(*gameObject, ClassID_MeshFilter, nullptr, nullptr));
        MeshRenderer* renderer =
            static_cast<MeshRenderer*>(ProduceComponent(*gameObject, ClassID_MeshRenderer, nullptr, nullptr));
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Zorva::Material>(material), 0);
        Matrix4x4f world;
        transform->CalculateTransformMatrix(world);
        matrices.push_back(world);
        objects.push_back(gameObject);
        renderers.push_back(renderer);
    }
    BatchRenderer batcher;
    batcher.Reserve(128);

    // The baseline: the same quad uploaded once, drawn 500 times with one pass set-up.
    UInt32 missing = 0;
    VBO* vbo = mesh->GetSharedVBO(kMeshVertexMask | kMeshNormalMask | kMeshTexCoord0Mask, missing);
    VertexStreamData streams;
    vbo->GetVertexStreams(streams);
    GLuint buffer = 0;
    gGL->glGenBuffers(1, &buffer);
    gGL->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    std::vector<float> interleaved;
    for (int v = 0; v < 4; ++v)
        interleaved.insert(interleaved.end(),
                           {quad[v].x, quad[v].y, quad[v].z, normals[v].x, normals[v].y, normals[v].z, uv[v].x, uv[v].y});
    gGL->glBufferData(GL_ARRAY_BUFFER, interleaved.size() * 4, interleaved.data(), GL_STATIC_DRAW);
    const UInt16 indices[] = {0, 1, 2, 2, 1, 3};
    PairedRatio pairs;
    bool batchedEach = true;
    // Each side sets the pass as its frame would; raw GL changes state behind
    // the device's cache, so the batches start from a cache told so.
    const auto bareSetUp = [&] { material->SetPassWithShader(0, shader, 0); };
    const auto bareDraws = [&]
    {
        gGL->glBindBuffer(GL_ARRAY_BUFFER, buffer);
        gGL->glEnableClientState(GL_VERTEX_ARRAY);
        gGL->glEnableClientState(GL_NORMAL_ARRAY);
        gGL->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        gGL->glVertexPointer(3, GL_FLOAT, 32, reinterpret_cast<const void*>(0));
        gGL->glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void*>(12));
        gGL->glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<const void*>(24));
        for (int i = 0; i < kRenderers; ++i)
        {
            gGL->glMatrixMode(GL_MODELVIEW);
            gGL->glLoadMatrixf(matrices[i].m_Data);
            gGL->glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
        }
        gGL->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gGL->glFinish();
    };
    const auto batchesSetUp = [&]
    {
        device.InvalidateState();
        material->SetPassWithShader(0, shader, 0);
        device.ResetFrameStats();
    };
    const auto batches = [&]
    {
        for (int i = 0; i < kRenderers; ++i)
            batcher.Add(renderers[i], 0, pass, matrices[i], 0);
        batcher.Flush();
        gGL->glFinish();
    };
    // One frame of each side untimed: the process's first draws of this state made the GL driver
    // compile its code for them inside the first repetition's timing (a fifth more work than the later ones).
    batchesSetUp();
    batches();
    bareSetUp();
    bareDraws();
    for (auto _ : state)
    {
        const auto pair =
            TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), batchesSetUp, batches, bareSetUp, bareDraws);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
        // Every renderer's two triangles drawn, in batches.
        batchedEach = batchedEach && device.GetFrameStats().batchedObjects == kRenderers &&
                      device.GetFrameStats().triangles == 2 * kRenderers;
    }
    // Raw GL's draws are seen by nothing but its error state.
    const bool rawClean = gGL->glGetError() == GL_NO_ERROR;
    if (CheckRan(state, batchedEach && rawClean,
                 "the batches did not draw the 500 renderers' triangles, or GL failed"))
    {
        state.counters["ratio"] = pairs.Ratio();
        state.counters["frame_us"] = pairs.EngineSeconds() * 1e6;
    }
    gGL->glDeleteBuffers(1, &buffer);
    for (Zorva::GameObject* gameObject : objects)
        DeleteGameObjectAndComponents(*gameObject);
    DestroyObject(material);
    DestroyObject(shader);
    DestroyObject(mesh);
}
BENCHMARK(BM_BatchedMeshRenderersAgainstBareDraws)->UseManualTime()->Iterations(200);

void BM_StridedTransformAgainstPerVertexLoop(benchmark::State& state)
{
    const int count = 300, stride = 32;
    std::vector<Vector3f> positions(count), normals(count);
    std::vector<Vector2f> uvs(count);
    std::vector<UInt8> stream(count * stride);
    for (int i = 0; i < count; ++i)
    {
        positions[i] = Vector3f(float(i), float(i % 7), 1.0f);
        normals[i] = Vector3f(0, 0, 1);
        uvs[i] = Vector2f(float(i) / count, 0.5f);
        std::memcpy(&stream[i * stride], &positions[i], 12);
        std::memcpy(&stream[i * stride + 12], &normals[i], 12);
        std::memcpy(&stream[i * stride + 24], &uvs[i], 8);
    }
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf::identity(), Vector3f(2, 2, 2));
    std::vector<UInt8> out(count * stride), outBaseline(count * stride);
    // One transform of 300 vertices is too short for the clock: each side runs this many times a pair.
    const int kRuns = 20;
    PairedRatio pairs;
    const auto strided = [&]
    {
        for (int run = 0; run < kRuns; ++run)
        {
            TransformVerticesStrided(&stream[0], &stream[12], nullptr, &stream[24], nullptr, nullptr, out.data(),
                                     matrix, count, stride);
            benchmark::DoNotOptimize(out.data());
        }
    };
    const auto perVertex = [&]
    {
        for (int run = 0; run < kRuns; ++run)
        {
            UInt8* o = outBaseline.data();
            for (int i = 0; i < count; ++i)
            {
                Vector3f p, n;
                matrix.TransformPoint3x4(positions[i], p);
                matrix.TransformDirection(normals[i], n);
                std::memcpy(o, &p, 12);
                std::memcpy(o + 12, &n, 12);
                std::memcpy(o + 24, &uvs[i], 8);
                o += stride;
            }
            benchmark::DoNotOptimize(outBaseline.data());
        }
    };
    bool sameVertices = true;
    for (auto _ : state)
    {
        const auto pair = TimePair(PairWallSeconds, pairs.Pairs(), strided, perVertex);
        pairs.Add(pair);
        state.SetIterationTime(pair.first / kRuns);
        sameVertices = sameVertices && out == outBaseline;
    }
    if (!CheckRan(state, sameVertices, "the strided transform did not write the loop's vertices"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["transform_ns"] = pairs.EngineSeconds() / kRuns * 1e9;
}
BENCHMARK(BM_StridedTransformAgainstPerVertexLoop)->UseManualTime()->Iterations(2000);
} // namespace
