// zorva-gfxprobe: starts the OpenGL ES 1.1 device without a display, prints
// the GL version and the capability record, draws two sprite quads through the
// dynamic vertex buffer with a colour combiner (Constant * Primary) and checks
// the pixels read back. It does this on the driver's own capabilities and then
// through the PowerVR capability profile; both must give the same pixels.
//
//   zorva-gfxprobe [--native | --profile]   (default: both)
//
// Exit status: 0 when every pixel matched, 1 when one did not or no device
// could be made, 2 for bad arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/opengles/GLESCapabilityProfile.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/HeadlessSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureCombinersGLES.h"
#include "Runtime/GfxDevice/opengles/TextureStageSource.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Both sides of the surface in pixels. SetUpFrame uses the same number for the projection, so one
// unit in the scene is one pixel.
const int kSurfaceSize = 64;

GraphicsSurfaceGLES* CreateProbeSurface()
{
    return HeadlessSurfaceGLES::Create(kSurfaceSize, kSurfaceSize);
}

// One stage: the constant colour times the vertex colour, over a white texture.
class ConstantTimesPrimary : public TextureStageSource
{
public:
    // Keeps the texture's ID only; this class neither creates nor deletes the texture.
    explicit ConstantTimesPrimary(int texture) : m_Texture(texture) {}
    UInt32 GetColorCombiner(int) const override { return 0x01020103; }
    UInt32 GetAlphaCombiner(int) const override { return 0x01060107; }
    void GetTextureInfo(int, const Tintlore::PropertySheet*, int& dimension, int& texGen) const override
    {
        dimension = kTexDim2D;
        texGen = kTexGenDisabled;
    }
    // Binds with the same dimension and texture generation mode that GetTextureInfo reports, so a
    // change to one belongs in the other too.
    void ApplyStage(int stage, const Tintlore::PropertySheet*, GfxDeviceGLES& device) const override
    {
        device.SetTexture(stage, m_Texture, kTexDim2D);
        device.SetTextureTransform(stage, kTexDim2D, kTexGenDisabled, true, nullptr);
        device.SetTextureBias(stage, 0.0f);
    }
    // Times the white vertices this gives 255, 127.5 and 63.75, which RunProbe expects as 255, 128
    // and 64. The three channels differ, so a swapped pair would show up as a mismatch.
    bool GetConstantColor(int, const Tintlore::PropertySheet*, ColorRGBAf& color) const override
    {
        color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
        return true;
    }

private:
    int m_Texture;
};

// One vertex as it lies in the dynamic buffer: 12 bytes of position, then 4 of colour. DrawQuads
// writes through this type, so its fields must keep to the channels requested there, in that
// order.
struct SpriteVertex
{
    float x, y, z;
    UInt8 color[4];
};

void PrintCaps(const GraphicsCaps& caps)
{
    std::printf("GL version: %s\n", caps.versionString.c_str());
    std::printf("Capabilities:\n");
    std::printf("  renderer %s, vendor %s\n", caps.rendererString.c_str(), caps.vendorString.c_str());
    std::printf("  shaderCaps %d, maxLights %d, maxTexUnits %d, maxTextureSize %d, maxRenderTextureSize %d\n",
                caps.shaderCaps, caps.maxLights, caps.maxTexUnits, caps.maxTextureSize,
                caps.maxRenderTextureSize);
    std::printf("  maxAnisoLevel %d, npotLevel %d, isPowerVR %d, hasVertexArrayObject %d\n",
                caps.maxAnisoLevel, caps.npotLevel, caps.isPowerVR, caps.hasVertexArrayObject);
    std::printf("  hasAnisoFilter %d, hasMipLevelBias %d, hasMipMaxLevel %d, hasRenderTargetDepth24 %d\n",
                caps.hasAnisoFilter, caps.hasMipLevelBias, caps.hasMipMaxLevel, caps.hasRenderTargetDepth24);
    std::printf("  texture formats:");
    // The number printed is the index into the table of supported formats; formats without support
    // are left out.
    for (int code = 0; code < kTextureFormatCount; ++code)
    {
        if (caps.supportsTextureFormat[code])
            std::printf(" %d", code);
    }
    std::printf("\n  render texture formats:");
    for (int code = 0; code < kRenderTextureFormatCount; ++code)
    {
        if (caps.supportsRenderTextureFormat[code])
            std::printf(" %d", code);
    }
    std::printf("\n");
}

// Makes a 2 by 2 texture of opaque white, which would leave a colour unchanged if it were
// multiplied in.
int MakeWhiteTexture(GfxDeviceGLES& device)
{
    const int texture = device.CreateTextureID();
    const UInt8 white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // The upload below goes to whichever texture is bound to GL_TEXTURE_2D, and nothing here binds
    // one directly, so it relies on this call leaving the new texture bound.
    device.SetTextureParams(texture, kTexDim2D, kTexFilterNearest, kTexWrapClamp, 1, false);
    gGL->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    return texture;
}

void SetUpFrame(GfxDeviceGLES& device)
{
    device.SetViewport(0, 0, kSurfaceSize, kSurfaceSize);
    Matrix4x4f projection;
    // Maps 0 to 64 on both axes onto the 64 pixel viewport, so a quad from 8 to 24 covers pixels 8
    // to 23.
    projection.SetOrtho(0.0f, kSurfaceSize, 0.0f, kSurfaceSize, -1.0f, 1.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
    GfxDepthState depth;
    depth.depthFunc = kFuncDisabled;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster;
    // With culling off, the winding of the quads' corners does not decide whether they are drawn.
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
    // The check between the quads expects exactly this colour, 0, 0, 0, 255, so the two must
    // change together.
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.Clear(kGfxClearColor | kGfxClearDepth, black, 1.0f, 0);
}

bool DrawQuads(GfxDeviceGLES& device)
{
    DynamicVBO& buffer = device.GetDynamicVBO();
    const UInt32 channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelColor);
    void* memory = nullptr;
    // Asks for room for 8 vertices and no indices. On failure nothing has been written or drawn,
    // and RunProbe counts the run as failed.
    if (!buffer.GetChunk(channels, 8, 0, kDrawQuads, &memory, nullptr))
        return false;
    SpriteVertex* v = static_cast<SpriteVertex*>(memory);
    const float quads[2][4] = {{8, 8, 24, 24}, {40, 40, 56, 56}};
    for (int q = 0; q < 2; ++q)
    {
        const float* r = quads[q];
        // The corners go round the edge: (8, 8), (8, 24), (24, 24), (24, 8) for the first quad.
        // Swapping two neighbours would make the outline cross itself.
        const float corners[4][2] = {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}};
        for (int c = 0; c < 4; ++c)
            v[q * 4 + c] = {corners[c][0], corners[c][1], 0.0f, {255, 255, 255, 255}};
    }
    // The vertices must all be written before the chunk is released, and released before it is
    // drawn; memory is not to be used after this.
    buffer.ReleaseChunk(8, 0);
    VertexChannelAssigns assigns;
    assigns.Bind(kGfxChannelVertex, kGfxTargetVertex);
    assigns.Bind(kGfxChannelColor, kGfxTargetColor);
    buffer.DrawChunk(assigns, 4);
    return true;
}

// Allows a difference of 1 in each channel, because drivers may round differently: 127.5 can come
// back as 127 or 128, and both pass against 128. The subtraction is done in int, so it cannot wrap
// below zero.
bool PixelMatches(const UInt8* pixel, const int* expected)
{
    for (int i = 0; i < 4; ++i)
    {
        if (std::abs(pixel[i] - expected[i]) > 1)
            return false;
    }
    return true;
}

// Runs one whole life of the device, from creation to shutdown, so main can call it twice in one
// process. Without a description the profile object exists but is never begun.
bool RunProbe(const char* label, const GLESProfileDescription* profileDescription)
{
    std::printf("== %s ==\n", label);
    GLESCapabilityProfile profile(profileDescription ? *profileDescription : GLESProfileDescription());
    SetCreateGraphicsSurface(&CreateProbeSurface);
    // The profile must sit between the device and GL before the probe reads the strings.
    if (profileDescription)
    {
        SetGLESDispatch(nullptr);
        profile.Begin();
    }
    // The record is global; clearing it keeps the first run's capabilities out of the second.
    gGraphicsCaps = GraphicsCaps();
    if (!InitializeGfxDevice())
    {
        std::printf("no OpenGL ES 1.1 device\n");
        return false;
    }
    PrintCaps(gGraphicsCaps);

    GfxDeviceGLES& device = *gGfxDevice;
    SetUpFrame(device);
    ConstantTimesPrimary stage(MakeWhiteTexture(device));
    // The combiners get a pointer to stage, a local of this function, and are deleted below while
    // it still exists. If none are made, drawing is skipped but the pixels are still read and
    // printed.
    TextureCombinersGLES* combiners = device.CreateTextureCombiners(1, &stage, nullptr);
    bool ok = combiners != nullptr;
    if (ok)
    {
        device.SetTextureCombiners(combiners, nullptr);
        ok = DrawQuads(device);
        device.DeleteTextureCombiners(combiners);
    }
    device.PresentFrame();

    struct Check
    {
        int x, y;
        int rgba[4];
    };
    // The first two points are the centres of the quads, (8 + 24) / 2 = 16 and (40 + 56) / 2 = 48.
    // The third, 32, lies in the gap from 24 to 40 and must show the clear colour.
    const Check checks[] = {
        {16, 16, {255, 128, 64, 255}}, {48, 48, {255, 128, 64, 255}}, {32, 32, {0, 0, 0, 255}}};
    for (const Check& check : checks)
    {
        // Starts at zero so that a read which writes nothing fails: every check expects an alpha
        // of 255.
        UInt8 pixel[4] = {};
        device.ReadPixels(check.x, check.y, 1, 1, pixel);
        const bool match = PixelMatches(pixel, check.rgba);
        std::printf("pixel (%d, %d): %d %d %d %d, expected %d %d %d %d: %s\n", check.x, check.y, pixel[0],
                    pixel[1], pixel[2], pixel[3], check.rgba[0], check.rgba[1], check.rgba[2], check.rgba[3],
                    match ? "ok" : "MISMATCH");
        // The match is worked out and printed first, so one bad pixel does not hide the results of
        // the others.
        ok = ok && match;
    }
    std::printf("draw calls %d, vertices %d\n", device.GetFrameStats().drawCalls,
                device.GetFrameStats().vertices);
    // The device goes before the profile ends, so GL calls made during its shutdown still find the
    // profile in place.
    ShutdownGfxDevice();
    profile.End();
    return ok;
}

bool AlwaysReady()
{
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    // Takes one option at most: naming both is a usage error, since leaving them out already runs
    // both.
    bool native = true, profiled = true;
    if (argc == 2 && std::strcmp(argv[1], "--native") == 0)
        profiled = false;
    else if (argc == 2 && std::strcmp(argv[1], "--profile") == 0)
        native = false;
    else if (argc != 1)
    {
        std::fprintf(stderr, "usage: zorva-gfxprobe [--native | --profile]\n");
        return 2;
    }
    SetConsoleReadyQuery(&AlwaysReady);

    bool ok = true;
    if (native)
        ok = RunProbe("driver capabilities", nullptr) && ok;
    // RunProbe stands to the left of &&, so this run takes place even when the first failed. The
    // runs are not compared with each other; both are held to the same expected colours.
    if (profiled)
        ok = RunProbe("PowerVR capability profile", &GetPowerVRProfileDescription()) && ok;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
