// A parsed shader pass applied again and again with one material's sheet (two
// texture stages, blending, alpha test, fog), as the render loop draws sorted
// objects, against raw GL sending the same state every pass in the same run.
// The pass's state objects are compared by pointer and the combiner pair cache
// skips the stages, so after the first application a pass should cost almost
// nothing: "calls_per_pass" against "raw_calls_per_pass", "ratio" the median
// over iterations of the time of 1,000 passes through the shader runtime over
// raw GL's, the two timed next to each other and taking turns going first
// (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderErrors.h"
#include "Runtime/GfxDevice/opengles/GLESCallRecorder.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/TexEnvTexture.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kSurfaceSize = 64;
const int kPasses = 1000;

const char kShaderText[] = R"TL(Shader "Bench/Two Stages" {
Properties {
	_Tint ("Tint", Color) = (0.5,0.5,0.5,0.5)
	_MainTex ("Texture", 2D) = "white" {}
	_Detail ("Detail", 2D) = "white" {}
}
SubShader {
	Pass {
		Blend SrcAlpha OneMinusSrcAlpha
		AlphaTest Greater 0.5
		Lighting Off
		Fog { Mode Exp2 Density 0.1 Color (0.5,0.5,0.5,1) }
		SetTexture [_MainTex] { constantColor [_Tint] combine texture * primary, texture * constant }
		SetTexture [_Detail] { combine previous * texture }
	}
}
}
)TL";

// The device of the run; another benchmark may have made it already.
GfxDeviceGLES& GetDevice()
{
    static HeadlessSurfaceGLES* surface = nullptr;
    if (!gGfxDevice)
    {
        SetConsoleStreams(fopen("/dev/null", "w"), fopen("/dev/null", "w"));
        surface = HeadlessSurfaceGLES::Create(kSurfaceSize, kSurfaceSize);
        gGfxDevice = CreateGfxDeviceGLES(surface);
    }
    if (surface)
        surface->MakeCurrent();
    return *gGfxDevice;
}

struct BenchTexture : public TexEnvTexture
{
    explicit BenchTexture(int id) : textureID(id) {}
    void GetTexEnvInfo(TexEnvTextureInfo& info) const override
    {
        info.textureID = textureID;
        info.dimension = 2;
        info.glWidth = info.glHeight = 16;
        info.texelSizeX = info.texelSizeY = 1.0f / 16;
    }
    int textureID;
};

void SendCombiner(GLenum combine, GLint function, GLenum source0, GLenum source1, GLenum operand0,
                  GLenum operand1, GLenum scale)
{
    const bool rgb = combine == GL_COMBINE_RGB;
    gGL->glTexEnvi(GL_TEXTURE_ENV, combine, function);
    gGL->glTexEnvi(GL_TEXTURE_ENV, rgb ? GL_SRC0_RGB : GL_SRC0_ALPHA, source0);
    gGL->glTexEnvi(GL_TEXTURE_ENV, rgb ? GL_OPERAND0_RGB : GL_OPERAND0_ALPHA, operand0);
    gGL->glTexEnvi(GL_TEXTURE_ENV, rgb ? GL_SRC1_RGB : GL_SRC1_ALPHA, source1);
    gGL->glTexEnvi(GL_TEXTURE_ENV, rgb ? GL_OPERAND1_RGB : GL_OPERAND1_ALPHA, operand1);
    gGL->glTexEnvf(GL_TEXTURE_ENV, scale, 1.0f);
}

// The pass's state as a renderer without a cache sends it: everything, every pass.
void ApplyRaw(const int textures[2])
{
    static const float kFogColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    static const float kTint[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gGL->glFogx(GL_FOG_MODE, GL_EXP2);
    gGL->glEnable(GL_FOG);
    gGL->glFogf(GL_FOG_DENSITY, 0.1f);
    gGL->glFogfv(GL_FOG_COLOR, kFogColor);
    gGL->glDisable(GL_LIGHTING);
    gGL->glDisable(GL_COLOR_MATERIAL);
    gGL->glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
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
        gGL->glBindTexture(GL_TEXTURE_2D, textures[unit]);
        gGL->glMatrixMode(GL_TEXTURE);
        gGL->glLoadMatrixf(kIdentity);
        gGL->glMatrixMode(GL_MODELVIEW);
        gGL->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        if (unit == 0)
        {
            gGL->glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kTint);
            SendCombiner(GL_COMBINE_RGB, GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR, GL_SRC_COLOR,
                         GL_SRC_COLOR, GL_RGB_SCALE);
            SendCombiner(GL_COMBINE_ALPHA, GL_MODULATE, GL_TEXTURE, GL_CONSTANT, GL_SRC_ALPHA, GL_SRC_ALPHA,
                         GL_ALPHA_SCALE);
        }
        else
        {
            SendCombiner(GL_COMBINE_RGB, GL_MODULATE, GL_PREVIOUS, GL_TEXTURE, GL_SRC_COLOR, GL_SRC_COLOR,
                         GL_RGB_SCALE);
            SendCombiner(GL_COMBINE_ALPHA, GL_MODULATE, GL_PREVIOUS, GL_TEXTURE, GL_SRC_ALPHA, GL_SRC_ALPHA,
                         GL_ALPHA_SCALE);
        }
    }
    gGL->glActiveTexture(GL_TEXTURE0);
}

void BM_RepeatedShaderPass(benchmark::State& state)
{
    GfxDeviceGLES& device = GetDevice();
    device.InvalidateState();
    std::unique_ptr<Tintlore::ParserShader> records;
    ShaderErrors errors;
    std::unique_ptr<Tintlore::IntShader> shader =
        Tintlore::ParseShader(kShaderText, sizeof(kShaderText) - 1, records, errors);
    if (!CheckRan(state, shader != nullptr, "the benchmark shader does not build"))
        return;
    Tintlore::Pass& pass = *shader->GetSubShader(0).GetPass(0);
    BenchTexture mainTex(device.CreateTextureID()), detail(device.CreateTextureID());
    const int textures[2] = {mainTex.textureID, detail.textureID};
    // A material's sheet: a copy of the shader's with its textures assigned.
    std::unique_ptr<Tintlore::PropertySheet> material(
        new Tintlore::PropertySheet(shader->GetDefaultProperties()));
    material->SetTexture(FastPropertyName(Tintlore::Property("_MainTex")), &mainTex);
    material->SetTexture(FastPropertyName(Tintlore::Property("_Detail")), &detail);
    device.SetTextureCombinerPairCache(true);

    GLESCallRecorder recorder;
    recorder.Begin();
    PairedRatio pairs;
    int shaderCalls = 0, rawCalls = 0, firstPassCalls = 0;
    // Raw GL changes the state behind the cache: the first application sends everything.
    const auto invalidate = [&] { device.InvalidateState(); };
    const auto shaderPasses = [&]
    {
        recorder.Reset();
        pass.ApplyPass(material.get());
        firstPassCalls = recorder.GetCallCount();
        for (int i = 1; i < kPasses; ++i)
            pass.ApplyPass(material.get());
        shaderCalls = recorder.GetCallCount();
    };
    const auto rawPasses = [&]
    {
        recorder.Reset();
        for (int i = 0; i < kPasses; ++i)
            ApplyRaw(textures);
        rawCalls = recorder.GetCallCount();
    };
    for (auto _ : state)
    {
        const auto pair = TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), invalidate, shaderPasses, NoSetUp, rawPasses);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
    }
    // Raw GL sends one pass's calls every pass.
    recorder.Reset();
    ApplyRaw(textures);
    const int rawCallsPerPass = recorder.GetCallCount();
    recorder.End();
    device.SetTextureCombinerPairCache(false);
    material.reset();
    shader.reset();

    // After the raw calls the first application must send state; raw GL sent its own.
    if (!CheckRan(state, firstPassCalls > 0 && rawCallsPerPass > 0 && rawCalls == kPasses * rawCallsPerPass,
                  "a side did not send its passes' GL calls"))
        return;
    state.counters["first_pass_calls"] = firstPassCalls;
    state.counters["calls_per_pass"] = static_cast<double>(shaderCalls) / kPasses;
    state.counters["raw_calls_per_pass"] = static_cast<double>(rawCalls) / kPasses;
    state.counters["calls_ratio"] = static_cast<double>(shaderCalls) / rawCalls;
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_RepeatedShaderPass)->UseManualTime();
} // namespace
