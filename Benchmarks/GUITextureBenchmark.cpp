// 100 nine-sliced GUI textures a frame through DrawGUITexture (mesh built per
// call, the texture's property applied, the pass set, the chunk drawn) against
// the same 16-vertex grids copied straight into the dynamic vertex buffer and
// drawn with the pass set once, in the same run on the headless surface. Both
// wait for GL at the end of the frame. "ratio" is the median over iterations
// of the frame through DrawGUITexture over the bare frame, the two timed next
// to each other and taking turns going first (PairedRatio.h); "submit_ratio"
// the same up to the wait (the CPU cost of issuing the draws). Each
// repetition makes its shader, material and texture and destroys them again.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/GUI/GUITexture.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/VertexChannels.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kDraws = 100;

// The text of Data/Shaders/Internal-GUITexture.shader.
const char kGUITextureShader[] = R"TL(Shader "Hidden/Internal-GUITexture" {
Properties {
	_MainTex ("Texture", 2D) = "white" {}
}
SubShader {
	Cull Off Lighting Off ZWrite Off ZTest Always Fog { Mode Off }
	Blend SrcAlpha OneMinusSrcAlpha
	BindChannels {
		Bind "Vertex", vertex
		Bind "TexCoord", texcoord
		Bind "Color", color
	}
	Pass {
		SetTexture [_MainTex] { combine primary * texture DOUBLE, primary * texture DOUBLE }
	}
}
}
)TL";

Shader* gShader = nullptr;
Shader* BenchShader()
{
    return gShader;
}

GfxDeviceGLES& Device()
{
    static HeadlessSurfaceGLES* surface = nullptr;
    if (gGfxDevice == nullptr)
    {
        SetConsoleStreams(fopen("/dev/null", "w"), fopen("/dev/null", "w"));
        surface = HeadlessSurfaceGLES::Create(64, 64);
        gGfxDevice = CreateGfxDeviceGLES(surface);
    }
    if (surface != nullptr)
        surface->MakeCurrent();
    return *gGfxDevice;
}

void StartObjectModelOnce()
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
}

void BM_GUITextureNineSlice(benchmark::State& state)
{
    GfxDeviceGLES& device = Device();
    StartObjectModelOnce();
    gShader = static_cast<Shader*>(CreateObjectFromClassID(ClassID_Shader, 0, nullptr, kCreateObjectDefault));
    gShader->Reset();
    gShader->SetScriptText(kGUITextureShader, false);
    SetGUITextureShaderLookup(&BenchShader);
    auto* texture = static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
    texture->Reset();
    texture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1);
    std::memset(texture->GetRawImageData(), 200, 32 * 32 * 4);
    texture->UpdateImageData();
    Zorva::Material* material = GetGUITextureMaterial();

    device.SetViewport(0, 0, 64, 64);
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 64.0f, 64.0f, 0.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    const ColorRGBA32 color(128, 128, 128, 128);
    auto rectOf = [](int i) { return Rectf(static_cast<float>(i % 10) * 4.0f, static_cast<float>(i / 10) * 4.0f, 24, 20); };
    // The bare path's grids, made once.
    GUITextureVertex grids[kDraws][16];
    UInt16 indices[54];
    for (int i = 0; i < kDraws; ++i)
    {
        int vertices = 0, count = 0;
        BuildGUITextureMesh(grids[i], indices, vertices, count, rectOf(i), 32, 32, Rectf(0, 0, 1, 1), 4, 4, 4, 4,
                            color);
    }
    const UInt32 channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelColor) | (1u << kGfxChannelTexCoord0);

    PairedRatio frames, submits;
    double submit = 0, bareSubmit = 0;
    bool drewEach = true;
    const auto resetStats = [&] { device.ResetFrameStats(); };
    const auto engineFrame = [&]
    {
        const double start = PairWallSeconds();
        for (int i = 0; i < kDraws; ++i)
            DrawGUITexture(rectOf(i), texture, Rectf(0, 0, 1, 1), 4, 4, 4, 4, color, nullptr);
        submit = PairWallSeconds() - start;
        device.Finish();
        drewEach = drewEach && device.GetFrameStats().drawCalls == kDraws;
    };
    const auto bareFrame = [&]
    {
        const double start = PairWallSeconds();
        DynamicVBO& vbo = device.GetDynamicVBO();
        ApplyGUITextureProperty(material->GetProperties(), *texture);
        const VertexChannelAssigns* assigns = material->SetPass(0);
        for (int i = 0; i < kDraws; ++i)
        {
            void* vertexMemory = nullptr;
            void* indexMemory = nullptr;
            if (!vbo.GetChunk(channels, 16, 54, kDrawIndexedTriangles, &vertexMemory, &indexMemory))
                continue;
            std::memcpy(vertexMemory, grids[i], sizeof(grids[i]));
            std::memcpy(indexMemory, indices, sizeof(indices));
            vbo.ReleaseChunk(16, 54);
            if (assigns != nullptr)
                vbo.DrawChunk(*assigns, 18);
        }
        bareSubmit = PairWallSeconds() - start;
        device.Finish();
        drewEach = drewEach && device.GetFrameStats().drawCalls == kDraws;
    };
    // One frame of each side untimed: the process's first draws of this state made the GL driver
    // compile its code for them inside the first repetition's timing (8% more work than the later ones).
    resetStats();
    engineFrame();
    resetStats();
    bareFrame();
    for (auto _ : state)
    {
        frames.Add(TimePairAfterSetUp(PairWallSeconds, frames.Pairs(), resetStats, engineFrame, resetStats, bareFrame));
        submits.Add(submit, bareSubmit);
    }
    // The material was made for this repetition's shader, which goes below:
    // left live, every repetition would add one more.
    const auto destroyMade = [&]
    {
        SetGUITextureShaderLookup(nullptr);
        DestroyObject(material);
        DestroyObject(texture);
        DestroyObject(gShader);
        gShader = nullptr;
    };
    if (!CheckRan(state, drewEach, "a side did not draw its 100 nine-sliced textures"))
    {
        destroyMade();
        return;
    }
    state.counters["engine_us"] = frames.EngineSeconds() * 1e6;
    state.counters["bare_us"] = frames.BareSeconds() * 1e6;
    state.counters["ratio"] = frames.Ratio();
    // Without the wait: the cost of issuing the draws alone.
    state.counters["submit_ratio"] = submits.Ratio();
    destroyMade();
}
BENCHMARK(BM_GUITextureNineSlice)->Iterations(200)->Unit(benchmark::kMicrosecond);
} // namespace
