// Start-up of the device shell to its first presented frame (window, GL view,
// OpenGL ES context, render surface, graphics device, one cleared frame
// presented), against the bare start of the same runtime in the same run: an
// SDL window and context with one framebuffer object, cleared and read back.
// Both on SDL's offscreen driver, on wall time, in pairs of one start of each
// next to each other, the two taking turns going first. "ratio" is the median
// over the pairs of the shell's time over the bare time (PairedRatio.h);
// "shell_ms" and "bare_ms" each side's median. The script runtime and the
// data files start once per process and are not part of this measure.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Platform/Application.h"
#include "Classes/iPhoneGlesSupport.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
bool BareStartToFirstFrame()
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 320, 480, SDL_WINDOW_OPENGL);
    if (window == nullptr)
        return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr)
    {
        SDL_DestroyWindow(window);
        return false;
    }
    auto genRenderbuffers =
        reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(SDL_GL_GetProcAddress("glGenRenderbuffersOES"));
    auto bindRenderbuffer =
        reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(SDL_GL_GetProcAddress("glBindRenderbufferOES"));
    auto storage =
        reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(SDL_GL_GetProcAddress("glRenderbufferStorageOES"));
    auto genFramebuffers =
        reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(SDL_GL_GetProcAddress("glGenFramebuffersOES"));
    auto bindFramebuffer =
        reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(SDL_GL_GetProcAddress("glBindFramebufferOES"));
    auto attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(
        SDL_GL_GetProcAddress("glFramebufferRenderbufferOES"));
    GLuint renderbuffer = 0, framebuffer = 0;
    genRenderbuffers(1, &renderbuffer);
    bindRenderbuffer(GL_RENDERBUFFER_OES, renderbuffer);
    storage(GL_RENDERBUFFER_OES, GL_RGB565_OES, 320, 480);
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_FRAMEBUFFER_OES, framebuffer);
    attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, renderbuffer);
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    // The clear colour read back, to within the 5-6-5 buffer's steps.
    const int cleared[3] = {51, 77, 102};
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(pixel[i]) - cleared[i]) > 8)
            return false;
    return true;
}

bool ShellStartToFirstFrame()
{
    InstallShellGraphicsSurface();
    if (!InitializeGfxDevice())
        return false;
    gGL->glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    gGL->glClear(GL_COLOR_BUFFER_BIT);
    gGfxDevice->PresentFrame();
    gGfxDevice->Finish();
    ShutdownGfxDevice();
    DestroyWindowAndGLView();
    return true;
}

void BM_StartupToFirstPresentedFrame(benchmark::State& state)
{
    // The device's start-up lines go nowhere.
    SetConsoleStreams(fopen("/dev/null", "w"), fopen("/dev/null", "w"));
    if (!InitPlatformVideo(true))
    {
        CheckRan(state, false, "no SDL video");
        return;
    }
    bool bareStarted = true, shellStarted = true;
    const auto shell = [&] { shellStarted = ShellStartToFirstFrame(); };
    const auto bare = [&] { bareStarted = BareStartToFirstFrame(); };
    // Three pairs an iteration: twenty pairs of starts that vary as much as these left a
    // repetition's median a tenth away from the next one's.
    constexpr int kPairsPerIteration = 3;
    PairedRatio pairs;
    for (auto _ : state)
    {
        double shellSeconds = 0;
        for (int i = 0; i < kPairsPerIteration; ++i)
        {
            const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), shell, bare);
            if (!bareStarted || !shellStarted)
                break;
            pairs.Add(pair);
            shellSeconds += pair.first;
        }
        // The iteration's time stays that of one shell start.
        state.SetIterationTime(shellSeconds / kPairsPerIteration);
        if (!bareStarted || !shellStarted)
            break;
    }
    // Each check called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    if (!CheckRan(state, bareStarted, "the bare context could not start or clear its frame") ||
        !CheckRan(state, shellStarted, "the shell could not start"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.counters["shell_ms"] = pairs.EngineSeconds() * 1000.0;
    state.counters["bare_ms"] = pairs.BareSeconds() * 1000.0;
}
BENCHMARK(BM_StartupToFirstPresentedFrame)->UseManualTime()->Iterations(20);
} // namespace
