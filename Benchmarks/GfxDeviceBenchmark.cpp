// The OpenGL ES device on a headless software-rendered surface, each against
// raw GL doing the same work in the same run:
// - sprite quads through the dynamic vertex buffer (write, release, draw,
//   finish) against the same quads drawn from a client array with a prebuilt
//   quad index list; "ratio" is the median over iterations of the device's
//   time over raw GL's, "quads_per_ms" the device's rate at its median time;
// - GL calls of one repeated pass (blend, depth, raster, fog, lighting, colour,
//   two texture stages) through the state cache against the same state sent
//   without a cache; "ratio" is the device's calls per pass over raw GL's,
//   "time_ratio" the median over iterations of the device's time over raw
//   GL's for 1,000 passes.
// The two sides of an iteration are timed next to each other, taking turns
// going first (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/GfxDevice/opengles/GLESCallRecorder.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureCombinersGLES.h"
#include "Runtime/GfxDevice/opengles/TextureStageSource.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kSurfaceSize = 64;
const int kQuadCount = 2000;

struct SpriteVertex
{
    float x, y, z;
    UInt8 color[4];
    float u, v;
};

// One device on one headless surface for the whole run.
GfxDeviceGLES& GetDevice()
{
    static GfxDeviceGLES* device = []
    {
        // The probe's console lines go nowhere.
        SetConsoleStreams(fopen("/dev/null", "w"), fopen("/dev/null", "w"));
        HeadlessSurfaceGLES* surface = HeadlessSurfaceGLES::Create(kSurfaceSize, kSurfaceSize);
        GfxDeviceGLES* created = CreateGfxDeviceGLES(surface);
        gGfxDevice = created;
        created->SetViewport(0, 0, kSurfaceSize, kSurfaceSize);
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, kSurfaceSize, 0.0f, kSurfaceSize, -1.0f, 1.0f);
        created->SetProjectionMatrix(projection);
        created->SetViewMatrix(Matrix4x4f::identity);
        return created;
    }();
    return *device;
}

// Small quads in rows, so that the rasteriser's share stays small.
void WriteSprites(SpriteVertex* out, int frame)
{
    for (int q = 0; q < kQuadCount; ++q)
    {
        const float x = static_cast<float>((q * 3 + frame) % 60), y = static_cast<float>((q / 20) % 60);
        const float corners[4][4] = {{x, y, 0, 0}, {x, y + 2, 0, 1}, {x + 2, y + 2, 1, 1}, {x + 2, y, 1, 0}};
        for (int c = 0; c < 4; ++c)
            out[q * 4 + c] = {corners[c][0],        corners[c][1], 0.0f,
                              {255, 200, 100, 255}, corners[c][2], corners[c][3]};
    }
}

void BM_SpriteQuadsDynamicBuffer(benchmark::State& state)
{
    GfxDeviceGLES& device = GetDevice();
    device.SetTextureCombiners(nullptr, nullptr);
    const UInt32 channels =
        (1u << kGfxChannelVertex) | (1u << kGfxChannelColor) | (1u << kGfxChannelTexCoord0);
    VertexChannelAssigns assigns;
    assigns.Bind(kGfxChannelVertex, kGfxTargetVertex);
    assigns.Bind(kGfxChannelColor, kGfxTargetColor);
    std::vector<SpriteVertex> raw(kQuadCount * 4);
    std::vector<UInt16> quadIndices(kQuadCount * 6);
    for (int q = 0; q < kQuadCount; ++q)
        FillQuadIndices(quadIndices.data() + q * 6, q * 4);
    PairedRatio pairs;
    int frame = 0;
    bool drewEach = true;
    bool gotMemory = true;
    // Raw GL changes the arrays behind the device's back: each side starts from all arrays off.
    const auto allArraysOff = [&] { device.DisableAllClientArrays(); };
    const auto deviceSetUp = [&]
    {
        device.DisableAllClientArrays();
        device.ResetFrameStats();
    };
    const auto rawQuads = [&]
    {
        WriteSprites(raw.data(), frame);
        gGL->glEnableClientState(GL_VERTEX_ARRAY);
        gGL->glEnableClientState(GL_COLOR_ARRAY);
        gGL->glVertexPointer(3, GL_FLOAT, sizeof(SpriteVertex), &raw[0].x);
        gGL->glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SpriteVertex), raw[0].color);
        gGL->glDrawElements(GL_TRIANGLES, kQuadCount * 6, GL_UNSIGNED_SHORT, quadIndices.data());
        gGL->glDisableClientState(GL_VERTEX_ARRAY);
        gGL->glDisableClientState(GL_COLOR_ARRAY);
        gGL->glFinish();
    };
    const auto deviceQuads = [&]
    {
        DynamicVBO& buffer = device.GetDynamicVBO();
        void* memory = nullptr;
        if (!buffer.GetChunk(channels, kQuadCount * 4, 0, kDrawQuads, &memory, nullptr))
        {
            gotMemory = false;
            return;
        }
        WriteSprites(static_cast<SpriteVertex*>(memory), frame);
        buffer.ReleaseChunk(kQuadCount * 4, 0);
        buffer.DrawChunk(assigns, kQuadCount * 2);
        gGL->glFinish();
    };

    for (auto _ : state)
    {
        ++frame;
        const auto pair =
            TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), deviceSetUp, deviceQuads, allArraysOff, rawQuads);
        if (!gotMemory)
            break;
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
        // The device drew the chunk's quads in one call.
        drewEach = drewEach && device.GetFrameStats().drawCalls == 1 && device.GetFrameStats().triangles == 2 * kQuadCount;
    }
    device.DisableAllClientArrays();
    // Raw GL's draws are seen by nothing but its error state.
    const bool rawClean = gGL->glGetError() == GL_NO_ERROR;
    // Each check called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    if (!CheckRan(state, gotMemory, "no dynamic buffer memory") ||
        !CheckRan(state, drewEach, "the dynamic buffer did not draw its quads") ||
        !CheckRan(state, rawClean, "a GL call reported an error"))
        return;
    state.SetItemsProcessed(state.iterations() * kQuadCount);
    state.counters["ratio"] = pairs.Ratio();
    state.counters["quads_per_ms"] = kQuadCount / (pairs.EngineSeconds() * 1000.0);
    state.counters["raw_quads_per_ms"] = kQuadCount / (pairs.BareSeconds() * 1000.0);
}
BENCHMARK(BM_SpriteQuadsDynamicBuffer)->UseManualTime();

// Two stages, each over a texture: Texture * Primary, then Previous * Texture.
class TwoStages : public TextureStageSource
{
public:
    int textures[2] = {};
    UInt32 GetColorCombiner(int stage) const override { return stage ? 0x01000101 : 0x01010103; }
    UInt32 GetAlphaCombiner(int stage) const override { return stage ? 0x01040105 : 0x01050107; }
    void GetTextureInfo(int, const Tintlore::PropertySheet*, int& dimension, int& texGen) const override
    {
        dimension = kTexDim2D;
        texGen = kTexGenDisabled;
    }
    void ApplyStage(int stage, const Tintlore::PropertySheet*, GfxDeviceGLES& device) const override
    {
        device.SetTexture(stage, textures[stage], kTexDim2D);
        device.SetTextureTransform(stage, kTexDim2D, kTexGenDisabled, true, nullptr);
        device.SetTextureBias(stage, 0.0f);
    }
    bool GetConstantColor(int, const Tintlore::PropertySheet*, ColorRGBAf&) const override { return false; }
};

struct PassState
{
    const DeviceBlendState* blend;
    const DeviceDepthState* depth;
    const DeviceRasterState* raster;
    GfxFogParams fog;
    TextureCombinersGLES* combiners;
};

void ApplyThroughDevice(GfxDeviceGLES& device, const PassState& pass)
{
    device.SetFog(pass.fog);
    device.SetLightingAndColorMaterial(false, false, kColorMatDisabled);
    device.SetColor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    device.SetBlendState(pass.blend, 0.5f);
    device.SetDepthState(pass.depth);
    device.SetRasterState(pass.raster);
    device.SetTextureCombiners(pass.combiners, nullptr);
}

void SendCombiner(GLenum combine, GLint function, GLenum source0, GLenum source1, GLenum operand,
                  GLenum scale)
{
    gGL->glTexEnvi(GL_TEXTURE_ENV, combine, function);
    gGL->glTexEnvi(GL_TEXTURE_ENV, combine == GL_COMBINE_RGB ? GL_SRC0_RGB : GL_SRC0_ALPHA, source0);
    gGL->glTexEnvi(GL_TEXTURE_ENV, combine == GL_COMBINE_RGB ? GL_OPERAND0_RGB : GL_OPERAND0_ALPHA, operand);
    gGL->glTexEnvi(GL_TEXTURE_ENV, combine == GL_COMBINE_RGB ? GL_SRC1_RGB : GL_SRC1_ALPHA, source1);
    gGL->glTexEnvi(GL_TEXTURE_ENV, combine == GL_COMBINE_RGB ? GL_OPERAND1_RGB : GL_OPERAND1_ALPHA, operand);
    gGL->glTexEnvf(GL_TEXTURE_ENV, scale, 1.0f);
}

// The same state, every value sent every pass.
void ApplyRaw(const TwoStages& stages)
{
    const float fogColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    gGL->glFogx(GL_FOG_MODE, GL_EXP2);
    gGL->glEnable(GL_FOG);
    gGL->glFogf(GL_FOG_DENSITY, 0.1f);
    gGL->glFogfv(GL_FOG_COLOR, fogColor);
    gGL->glDisable(GL_LIGHTING);
    gGL->glDisable(GL_COLOR_MATERIAL);
    gGL->glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    gGL->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gGL->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gGL->glEnable(GL_BLEND);
    gGL->glAlphaFunc(GL_GREATER, 0.5f);
    gGL->glEnable(GL_ALPHA_TEST);
    gGL->glDepthFunc(GL_LEQUAL);
    gGL->glEnable(GL_DEPTH_TEST);
    gGL->glDepthMask(GL_TRUE);
    gGL->glCullFace(GL_BACK);
    gGL->glEnable(GL_CULL_FACE);
    gGL->glPolygonOffset(0.0f, 0.0f);
    gGL->glDisable(GL_POLYGON_OFFSET_FILL);
    for (int unit = 0; unit < 2; ++unit)
    {
        gGL->glActiveTexture(GL_TEXTURE0 + unit);
        gGL->glEnable(GL_TEXTURE_2D);
        gGL->glBindTexture(GL_TEXTURE_2D, stages.textures[unit]);
        gGL->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        SendCombiner(GL_COMBINE_RGB, GL_MODULATE, unit ? GL_PREVIOUS : GL_TEXTURE,
                     unit ? GL_TEXTURE : GL_PRIMARY_COLOR, GL_SRC_COLOR, GL_RGB_SCALE);
        SendCombiner(GL_COMBINE_ALPHA, GL_MODULATE, unit ? GL_PREVIOUS : GL_TEXTURE,
                     unit ? GL_TEXTURE : GL_PRIMARY_COLOR, GL_SRC_ALPHA, GL_ALPHA_SCALE);
    }
    gGL->glActiveTexture(GL_TEXTURE0);
}

void BM_GLCallsPerRepeatedPass(benchmark::State& state)
{
    GfxDeviceGLES& device = GetDevice();
    device.InvalidateState();
    TwoStages stages;
    stages.textures[0] = device.CreateTextureID();
    stages.textures[1] = device.CreateTextureID();
    GfxBlendState blend;
    blend.srcBlend = blend.srcBlendAlpha = kBlendSrcAlpha;
    blend.dstBlend = blend.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    blend.alphaTest = kFuncGreater;
    PassState pass = {device.CreateBlendState(blend), device.CreateDepthState(GfxDepthState()),
                      device.CreateRasterState(GfxRasterState()), GfxFogParams(),
                      device.CreateTextureCombiners(2, &stages, nullptr)};
    pass.fog.mode = kFogExp2;
    pass.fog.density = 0.1f;
    pass.fog.color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    // The render loop draws its sorted objects with the combiner pair cache on.
    device.SetTextureCombinerPairCache(true);

    const int kPasses = 1000;
    GLESCallRecorder recorder;
    recorder.Begin();
    PairedRatio pairs;
    int deviceCalls = 0, rawCalls = 0;
    // The raw passes change GL behind the cache: the device's passes start from a cache told so.
    const auto invalidate = [&] { device.InvalidateState(); };
    const auto devicePasses = [&]
    {
        recorder.Reset();
        for (int i = 0; i < kPasses; ++i)
            ApplyThroughDevice(device, pass);
        deviceCalls = recorder.GetCallCount();
    };
    const auto rawPasses = [&]
    {
        recorder.Reset();
        for (int i = 0; i < kPasses; ++i)
            ApplyRaw(stages);
        rawCalls = recorder.GetCallCount();
    };
    for (auto _ : state)
    {
        const auto pair = TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), invalidate, devicePasses, NoSetUp, rawPasses);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    // Raw GL sends one pass's calls every pass.
    recorder.Reset();
    ApplyRaw(stages);
    const int rawCallsPerPass = recorder.GetCallCount();
    recorder.End();
    device.SetTextureCombinerPairCache(false);
    device.DeleteTextureCombiners(pass.combiners);
    // The first device pass after invalidation sends its state once; the rest send nothing.
    if (!CheckRan(state, deviceCalls > 0 && rawCallsPerPass > 0 && rawCalls == kPasses * rawCallsPerPass,
                  "a side did not send its passes' GL calls"))
        return;
    state.counters["device_calls_per_pass"] = static_cast<double>(deviceCalls) / kPasses;
    state.counters["raw_calls_per_pass"] = static_cast<double>(rawCalls) / kPasses;
    state.counters["ratio"] = static_cast<double>(deviceCalls) / rawCalls;
    state.counters["time_ratio"] = pairs.Ratio();
}
BENCHMARK(BM_GLCallsPerRepeatedPass)->UseManualTime();
} // namespace
