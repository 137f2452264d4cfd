// Compositing the overlay once (a changed 320 x 480 window with one view:
// drawn into its Cairo image, uploaded, blended over the frame with the GL
// state it needs) against the bare upload and quad of the same size: a
// glTexSubImage2D of a ready BGRA picture and one blended textured quad, in
// the same run on the shell's headless surface. Both wait for GL.
// "ratio" is the best composite over the best bare one.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <algorithm>
#include <chrono>
#include <vector>

#include "Classes/OverlayCompositor.h"
#include "Classes/ShellState.h"
#include "Classes/iPhoneGlesSupport.h"
#include "Classes/iPhonePlayerInit.h"
#include "Platform/Application.h"
#include "Platform/PlatformViews.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"

#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;
const int kWidth = 320, kHeight = 480;

void BareUploadAndQuad(GLuint texture, const std::vector<unsigned char>& pixels)
{
    gGL->glEnable(GL_TEXTURE_2D);
    gGL->glEnable(GL_BLEND);
    gGL->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gGL->glBindTexture(GL_TEXTURE_2D, texture);
    gGL->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels.data());
    static const float positions[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    static const float texels[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    gGL->glEnableClientState(GL_VERTEX_ARRAY);
    gGL->glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    gGL->glVertexPointer(2, GL_FLOAT, 0, positions);
    gGL->glTexCoordPointer(2, GL_FLOAT, 0, texels);
    gGL->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void BM_OverlayCompositeAgainstBareUpload(benchmark::State& state)
{
    if (!InitPlatformVideo(true))
    {
        CheckRan(state, false, "no headless video");
        return;
    }
    ResetShellState();
    InitScreenManager();
    SetMainScreen(kWidth, kHeight, 1.0f);
    int width = 0, height = 0, api = 0;
    if (!CreateWindowAndGLView(width, height, api) || width != kWidth || height != kHeight)
    {
        CheckRan(state, false, "no 320 x 480 surface");
        return;
    }
    const GLuint framebuffer = GetGLSurface().framebuffer;
    PlatformView banner({10, 40, 300, 60});
    banner.SetBackgroundColor({0.2f, 0.3f, 0.6f, 0.8f});
    GetApplicationWindow().AddSubview(banner);

    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4, 0x40);
    GLuint bare = 0;
    gGL->glGenTextures(1, &bare);
    gGL->glBindTexture(GL_TEXTURE_2D, bare);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gGL->glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, kWidth, kHeight, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                      pixels.data());

    double bestComposite = 1e9, bestBare = 1e9;
    for (auto _ : state)
    {
        for (int round = 0; round < 20; ++round)
        {
            gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
            gGL->glFinish();
            banner.SetNeedsDisplay();
            auto start = Clock::now();
            CompositeOverlay(framebuffer, kWidth, kHeight, 1);
            gGL->glFinish();
            bestComposite = std::min(bestComposite, std::chrono::duration<double>(Clock::now() - start).count());

            gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
            gGL->glFinish();
            start = Clock::now();
            BareUploadAndQuad(bare, pixels);
            gGL->glFinish();
            bestBare = std::min(bestBare, std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    // The timed composites must have drawn the changed window each time.
    banner.SetNeedsDisplay();
    CompositeOverlay(framebuffer, kWidth, kHeight, 1);
    if (IsViewDisplayDirty())
        CheckRan(state, false, "the composite left the window undrawn");
    if (gGL->glGetError() != GL_NO_ERROR)
        CheckRan(state, false, "GL error");
    state.counters["composite_us"] = bestComposite * 1e6;
    state.counters["bare_us"] = bestBare * 1e6;
    state.counters["ratio"] = bestComposite / bestBare;
    banner.RemoveFromSuperview();
    gGL->glDeleteTextures(1, &bare);
    DestroyWindowAndGLView();
    ReleaseScreenManager();
    ResetShellState();
}
BENCHMARK(BM_OverlayCompositeAgainstBareUpload)->Iterations(10);
} // namespace
