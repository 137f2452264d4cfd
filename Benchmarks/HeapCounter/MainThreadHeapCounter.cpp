// Counts the heap allocations (malloc, calloc, realloc, the aligned forms; the
// C++ operators reach malloc) made by the process's main thread, and where
// they come from: each allocation's stack is walked a few frames up and the
// count kept per stack. At exit the totals and the busiest stacks are written
// to the file named by ZORVA_HEAP_COUNTER_OUT (module and offset of each
// frame, for addr2line), or to standard error.
//
// Frames end where the player presents (its glFlush, called directly or
// through eglGetProcAddress), and its glDrawElements calls are counted: the report lists the main thread's allocations
// of each frame, and ZORVA_HEAP_COUNTER_FRAMES=first-last limits the call-site
// counts to those frames (counted from 1).
// Use: LD_PRELOAD=zorva-heap-counter.so zorva-player ...
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kDepth = 20;
constexpr int kSkip = 2; // this library's own frames
constexpr size_t kSites = 1 << 16;

struct Site
{
    void* frames[kDepth];
    long count;
};

Site gSites[kSites];
long gUnplaced = 0;
std::atomic<long> gTotal{0};
constexpr int kMaxFrames = 1 << 17;
long gFrameEnds[kMaxFrames];
int gFrames = 0;
long gDrawsInWindow = 0;
long gFirstFrame = 1, gLastFrame = 0x7fffffff;
thread_local bool tInside = false;
bool gReady = false;

bool OnMainThread()
{
    return syscall(SYS_gettid) == getpid();
}

size_t HashFrames(void* const* frames, int depth)
{
    size_t hash = 1469598103934665603ull;
    for (int i = 0; i < depth; ++i)
        hash = (hash ^ reinterpret_cast<size_t>(frames[i])) * 1099511628211ull;
    return hash;
}

void Count()
{
    if (!gReady || tInside || !OnMainThread())
        return;
    tInside = true;
    ++gTotal;
    const long frame = gFrames + 1;
    if (frame < gFirstFrame || frame > gLastFrame)
    {
        tInside = false;
        return;
    }
    void* stack[kDepth + kSkip] = {};
    const int got = backtrace(stack, kDepth + kSkip);
    void* frames[kDepth] = {};
    for (int i = kSkip; i < got; ++i)
        frames[i - kSkip] = stack[i];
    for (size_t probe = HashFrames(frames, kDepth) & (kSites - 1), n = 0; n < kSites;
         probe = (probe + 1) & (kSites - 1), ++n)
    {
        Site& site = gSites[probe];
        if (site.count == 0)
            memcpy(site.frames, frames, sizeof(frames));
        else if (memcmp(site.frames, frames, sizeof(frames)) != 0)
            continue;
        ++site.count;
        tInside = false;
        return;
    }
    ++gUnplaced; // every site taken: counted in the totals, not by stack
    tInside = false;
}

template<class T>
T Next(const char* name)
{
    return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

// dlsym itself may allocate through calloc before the real one is known.
char gEarly[8192];
size_t gEarlyUsed = 0;

void* EarlyAllocate(size_t size)
{
    size = (size + 15) & ~size_t(15);
    if (gEarlyUsed + size > sizeof(gEarly))
        return nullptr;
    void* result = gEarly + gEarlyUsed;
    gEarlyUsed += size;
    return result;
}

bool IsEarly(void* p)
{
    return p >= static_cast<void*>(gEarly) && p < static_cast<void*>(gEarly + sizeof(gEarly));
}

using MallocFunction = void* (*)(size_t);
using CallocFunction = void* (*)(size_t, size_t);
using ReallocFunction = void* (*)(void*, size_t);
using FreeFunction = void (*)(void*);
using MemalignFunction = int (*)(void**, size_t, size_t);
using AlignedFunction = void* (*)(size_t, size_t);
MallocFunction gMalloc;
CallocFunction gCalloc;
ReallocFunction gRealloc;
FreeFunction gFree;
MemalignFunction gPosixMemalign;
AlignedFunction gAlignedAlloc, gMemalign;
bool gResolving = false;

void Resolve()
{
    if (gMalloc != nullptr || gResolving)
        return;
    gResolving = true;
    gCalloc = Next<CallocFunction>("calloc");
    gRealloc = Next<ReallocFunction>("realloc");
    gFree = Next<FreeFunction>("free");
    gPosixMemalign = Next<MemalignFunction>("posix_memalign");
    gAlignedAlloc = Next<AlignedFunction>("aligned_alloc");
    gMemalign = Next<AlignedFunction>("memalign");
    gMalloc = Next<MallocFunction>("malloc");
    gResolving = false;
}

// The GL driver's own modules (Mesa's DRI driver and the code generator it
// compiles shaders with): an allocation with one of them on its stack is the
// driver's, not the engine's.
bool IsDriverModule(const char* path)
{
    return strstr(path, "_dri.so") != nullptr || strstr(path, "libgallium") != nullptr ||
           strstr(path, "libLLVM") != nullptr;
}

bool HasDriverFrame(const Site& site)
{
    for (void* frame : site.frames)
    {
        Dl_info info;
        if (frame != nullptr && dladdr(frame, &info) != 0 && info.dli_fname != nullptr &&
            IsDriverModule(info.dli_fname))
            return true;
    }
    return false;
}

void WriteReport()
{
    gReady = false;
    const char* path = getenv("ZORVA_HEAP_COUNTER_OUT");
    FILE* out = path != nullptr ? fopen(path, "w") : stderr;
    if (out == nullptr)
        return;
    fprintf(out, "main-thread allocations: %ld\n", gTotal.load());
    fprintf(out, "frames: %d\n", gFrames);
    fprintf(out, "glDrawElements calls in the counted frames: %ld\n", gDrawsInWindow);
    long counted = 0, driver = 0;
    for (const Site& site : gSites)
    {
        counted += site.count;
        if (site.count != 0 && HasDriverFrame(site))
            driver += site.count;
    }
    fprintf(out, "allocations in the counted frames: %ld, with the GL driver on the stack: %ld\n", counted + gUnplaced,
            driver);
    if (gUnplaced != 0)
        fprintf(out, "allocations of stacks beyond the table's %zu: %ld\n", kSites, gUnplaced);
    for (int i = 0; i < gFrames; ++i)
        fprintf(out, "frame %d: %ld\n", i + 1, gFrameEnds[i] - (i > 0 ? gFrameEnds[i - 1] : 0));
    for (const Site& site : gSites)
    {
        if (site.count == 0)
            continue;
        fprintf(out, "%ld", site.count);
        for (void* frame : site.frames)
        {
            Dl_info info;
            if (frame != nullptr && dladdr(frame, &info) != 0 && info.dli_fname != nullptr)
                fprintf(out, " %s+0x%lx", info.dli_fname,
                        static_cast<unsigned long>(static_cast<char*>(frame) - static_cast<char*>(info.dli_fbase)));
            else
                fprintf(out, " ?");
        }
        fprintf(out, "\n");
    }
    if (out != stderr)
        fclose(out);
}

struct Start
{
    Start()
    {
        Resolve();
        // backtrace loads its unwinder on first use, which allocates: once, here.
        void* warm[2];
        backtrace(warm, 2);
        if (const char* frames = getenv("ZORVA_HEAP_COUNTER_FRAMES"))
            sscanf(frames, "%ld-%ld", &gFirstFrame, &gLastFrame);
        atexit(WriteReport);
        gReady = true;
    }
} gStart;

using FlushFunction = void (*)();
using DrawElementsFunction = void (*)(unsigned, int, unsigned, const void*);
DrawElementsFunction gDrawElements;

// Draw calls of the counted frames, to set the allocations the driver makes
// inside a draw against the number of draws.
void CountingDrawElements(unsigned mode, int count, unsigned type, const void* indices)
{
    const long frame = gFrames + 1;
    if (frame >= gFirstFrame && frame <= gLastFrame)
        ++gDrawsInWindow;
    gDrawElements(mode, count, type, indices);
}
using ProcFunction = void* (*)(const char*);
FlushFunction gFlush;

void EndFrame()
{
    if (OnMainThread() && gFrames < kMaxFrames)
        gFrameEnds[gFrames++] = gTotal.load();
}

void FlushAndEndFrame()
{
    EndFrame();
    if (gFlush == nullptr)
        gFlush = Next<FlushFunction>("glFlush");
    gFlush();
}
} // namespace

extern "C" {
void glFlush()
{
    FlushAndEndFrame();
}

void glDrawElements(unsigned mode, int count, unsigned type, const void* indices)
{
    if (gDrawElements == nullptr)
        gDrawElements = Next<DrawElementsFunction>("glDrawElements");
    CountingDrawElements(mode, count, type, indices);
}

void* eglGetProcAddress(const char* name)
{
    static ProcFunction real = Next<ProcFunction>("eglGetProcAddress");
    if (strcmp(name, "glFlush") == 0)
    {
        gFlush = reinterpret_cast<FlushFunction>(real(name));
        return reinterpret_cast<void*>(&FlushAndEndFrame);
    }
    return real(name);
}

void* malloc(size_t size)
{
    Resolve();
    if (gMalloc == nullptr)
        return EarlyAllocate(size);
    Count();
    return gMalloc(size);
}

void* calloc(size_t count, size_t size)
{
    Resolve();
    if (gCalloc == nullptr)
    {
        void* p = EarlyAllocate(count * size);
        if (p != nullptr)
            memset(p, 0, count * size);
        return p;
    }
    Count();
    return gCalloc(count, size);
}

void* realloc(void* p, size_t size)
{
    Resolve();
    if (IsEarly(p))
    {
        void* moved = malloc(size);
        if (moved != nullptr)
            memcpy(moved, p, size);
        return moved;
    }
    Count();
    return gRealloc(p, size);
}

void free(void* p)
{
    if (p == nullptr || IsEarly(p))
        return;
    Resolve();
    gFree(p);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    Resolve();
    Count();
    return gPosixMemalign(out, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    Resolve();
    Count();
    return gAlignedAlloc(alignment, size);
}

void* memalign(size_t alignment, size_t size)
{
    Resolve();
    Count();
    return gMemalign(alignment, size);
}
}
