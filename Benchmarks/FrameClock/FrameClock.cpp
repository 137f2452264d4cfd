// The main thread's processor time over a range of frames of the player,
// read from outside it, so that players of different builds (an old one has
// no timing of its own) are measured the same way. Preload it (LD_PRELOAD)
// with
//   ZORVA_FRAME_CLOCK_FRAMES=first-last  the frames, counted by presents from 1
//   ZORVA_FRAME_CLOCK_OUT=<file>         where the reading goes
// A frame ends at its present (the player's glFlush, called directly or
// through eglGetProcAddress, on the main thread). The main thread's clock
// (CLOCK_THREAD_CPUTIME_ID) is read at the present that ends frame first - 1
// (for frame 1: when the library is loaded) and at the one that ends frame
// last. At those two presents "frame clock: frames <first>-<last> begin" and
// "... end" go to standard output, in order with the player's own lines, so a
// log shows what happened within the timed frames.
//
// The scripts' log calls (the internal call behind Debug.Log, LogWarning and
// LogError) are counted, and their errors and warnings, since an older player
// has no count of what it logged and its log does not tell an error line from
// any other: each line of the log sink names its source ("(Filename: "), so
// as many such lines as script calls means that the engine logged nothing
// through the sink (no engine error, assertion or exception) and the errors
// count those of the scripts.
//
// At exit the file gets
//   presents: <n>
//   script log: <n> calls, <e> errors, <w> warnings   ("not registered" when
//                           the process registered no such internal call)
//   frames <first>-<last>: <t> us CPU, <t / frames> us a frame
// the last line reading "frames <first>-<last>: not reached" when the
// process presented fewer frames.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
using FlushFunction = void (*)();
using ProcFunction = void* (*)(const char*);
using AddInternalCallFunction = void (*)(const char*, const void*);
using ScriptLogFunction = void (*)(int, void*, void*);

long gFirst = 0, gLast = 0; // 0: no range asked for
long gPresents = 0;
long long gFrom = -1, gTo = -1;
FlushFunction gFlush;
ScriptLogFunction gScriptLog;
std::atomic<long> gScriptLogCalls{0}, gScriptErrors{0}, gScriptWarnings{0};
constexpr const char* kScriptLogCall = "ZorvaEngine.Debug::Internal_Log";

bool OnMainThread()
{
    return syscall(SYS_gettid) == getpid();
}

long long ThreadCPUMicroseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void Mark(const char* edge)
{
    printf("frame clock: frames %ld-%ld %s\n", gFirst, gLast, edge);
    fflush(stdout);
}

void WriteReading()
{
    const char* path = getenv("ZORVA_FRAME_CLOCK_OUT");
    FILE* out = path != nullptr ? fopen(path, "w") : stderr;
    if (out == nullptr)
        return;
    fprintf(out, "presents: %ld\n", gPresents);
    if (gScriptLog != nullptr)
        fprintf(out, "script log: %ld calls, %ld errors, %ld warnings\n", gScriptLogCalls.load(), gScriptErrors.load(),
                gScriptWarnings.load());
    else
        fprintf(out, "script log: not registered\n");
    if (gFirst > 0 && gTo >= 0)
        fprintf(out, "frames %ld-%ld: %lld us CPU, %lld us a frame\n", gFirst, gLast, gTo - gFrom,
                (gTo - gFrom) / (gLast - gFirst + 1));
    else if (gFirst > 0)
        fprintf(out, "frames %ld-%ld: not reached\n", gFirst, gLast);
    if (out != stderr)
        fclose(out);
}

struct Start
{
    Start()
    {
        const char* frames = getenv("ZORVA_FRAME_CLOCK_FRAMES");
        char extra = 0;
        if (frames == nullptr || sscanf(frames, "%ld-%ld%c", &gFirst, &gLast, &extra) != 2 || gFirst < 1 ||
            gLast < gFirst)
        {
            fprintf(stderr, "zorva-frame-clock: ZORVA_FRAME_CLOCK_FRAMES wants first-last (frames from 1), not %s\n",
                    frames != nullptr ? frames : "nothing");
            gFirst = gLast = 0;
        }
        // The library is loaded on the main thread before its first present.
        else if (gFirst == 1)
        {
            Mark("begin");
            gFrom = ThreadCPUMicroseconds();
        }
        atexit(WriteReading);
    }
} gStart;

void EndFrame()
{
    if (!OnMainThread())
        return;
    ++gPresents;
    if (gPresents == gFirst - 1)
    {
        Mark("begin");
        gFrom = ThreadCPUMicroseconds();
    }
    else if (gPresents == gLast)
    {
        gTo = ThreadCPUMicroseconds();
        Mark("end");
    }
}

void FlushAndEndFrame()
{
    EndFrame();
    if (gFlush == nullptr)
        gFlush = reinterpret_cast<FlushFunction>(dlsym(RTLD_NEXT, "glFlush"));
    gFlush();
}

// Levels as Debug's: 0 log, 1 warning, anything else an error.
void CountingScriptLog(int level, void* message, void* context)
{
    ++gScriptLogCalls;
    if (level == 1)
        ++gScriptWarnings;
    else if (level != 0)
        ++gScriptErrors;
    gScriptLog(level, message, context);
}

} // namespace

extern "C" {
__attribute__((visibility("default"))) void glFlush()
{
    FlushAndEndFrame();
}

// The engine's GL table takes its functions from eglGetProcAddress.
__attribute__((visibility("default"))) void* eglGetProcAddress(const char* name)
{
    static const ProcFunction real = reinterpret_cast<ProcFunction>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    if (strcmp(name, "glFlush") == 0)
    {
        gFlush = reinterpret_cast<FlushFunction>(real(name));
        return reinterpret_cast<void*>(&FlushAndEndFrame);
    }
    return real(name);
}

// The generated bindings register their internal calls raw.
__attribute__((visibility("default"))) void mono_dangerous_add_raw_internal_call(const char* name, const void* method)
{
    static const auto real =
        reinterpret_cast<AddInternalCallFunction>(dlsym(RTLD_NEXT, "mono_dangerous_add_raw_internal_call"));
    if (strcmp(name, kScriptLogCall) == 0)
    {
        gScriptLog = reinterpret_cast<ScriptLogFunction>(const_cast<void*>(method));
        method = reinterpret_cast<const void*>(&CountingScriptLog);
    }
    real(name, method);
}
}
