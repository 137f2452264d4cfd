// Compositing the overlay once (a changed 320 x 480 window with one view:
// drawn into its Cairo image, uploaded, blended over the frame with the GL
// state it needs) against the bare upload and quad of the same size: a
// glTexSubImage2D of a ready BGRA picture and one blended textured quad, in
// the same run on the shell's headless surface. Both wait for GL (wall time).
// "ratio" is the median over pairs of one composite and one bare upload timed
// next to each other, the two taking turns going first, of the composite's
// time over the bare one's (PairedRatio.h); "composite_us" and "bare_us" are
// each side's median.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>
#include <GLES/glext.h>
#include <algorithm>
#include <vector>

#include "Classes/OverlayCompositor.h"
#include "Classes/ShellState.h"
#include "Classes/iPhoneGlesSupport.h"
#include "Classes/iPhonePlayerInit.h"
#include "Platform/Application.h"
#include "Platform/PlatformViews.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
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

    const auto composite = [&]
    {
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        CompositeOverlay(framebuffer, kWidth, kHeight, 1);
        gGL->glFinish();
    };
    const auto bareSide = [&]
    {
        gGL->glBindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer);
        BareUploadAndQuad(bare, pixels);
        gGL->glFinish();
    };
    // One round of each side untimed: the first composite and upload of the process made the GL
    // driver compile its code for them inside the first repetition's timing.
    banner.SetNeedsDisplay();
    composite();
    bareSide();
    PairedRatio pairs;
    bool drawnEach = true;
    for (auto _ : state)
    {
        for (int round = 0; round < 20; ++round)
        {
            // Nothing of the last pair left queued, and the window changed again for the composite.
            gGL->glFinish();
            banner.SetNeedsDisplay();
            pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), composite, bareSide));
            // The timed composite drew the changed window.
            drawnEach = drawnEach && !IsViewDisplayDirty();
        }
    }
    // Both checked in every repetition, so that one that failed fails every later one too (RunCheck.h).
    const bool drawn = drawnEach;
    const bool clean = gGL->glGetError() == GL_NO_ERROR;
    CheckRan(state, drawn, "the composite left the window undrawn");
    CheckRan(state, clean, "GL error");
    state.counters["composite_us"] = pairs.EngineSeconds() * 1e6;
    state.counters["bare_us"] = pairs.BareSeconds() * 1e6;
    state.counters["ratio"] = pairs.Ratio();
    banner.RemoveFromSuperview();
    gGL->glDeleteTextures(1, &bare);
    DestroyWindowAndGLView();
    ReleaseScreenManager();
    ResetShellState();
}
BENCHMARK(BM_OverlayCompositeAgainstBareUpload)->Iterations(10);
} // namespace
