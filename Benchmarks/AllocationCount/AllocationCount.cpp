// A heap allocation counter to preload into a process (LD_PRELOAD): each
// malloc, calloc, growing realloc and aligned allocation is counted for the
// thread that makes it and handed on to the C library's own allocator, so
// the process runs as it would without the counter. The count is read with
// ZorvaThreadAllocationCount() on the thread itself (the player looks it up
// by name for --time-frames).
#include <cerrno>
#include <cstddef>
#include <unistd.h>

extern "C"
{
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

namespace
{
// Initial-exec: a preloaded library's thread storage is set up with the
// thread, before its first allocation; the general model could allocate.
__thread unsigned long long tAllocations __attribute__((tls_model("initial-exec")));

bool IsPowerOfTwo(size_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}
} // namespace

__attribute__((visibility("default"))) unsigned long long ZorvaThreadAllocationCount()
{
    return tAllocations;
}

__attribute__((visibility("default"))) void* malloc(size_t size)
{
    ++tAllocations;
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t count, size_t size)
{
    ++tAllocations;
    return __libc_calloc(count, size);
}

// A realloc to nothing frees; one of a null block allocates.
__attribute__((visibility("default"))) void* realloc(void* block, size_t size)
{
    if (size != 0)
        ++tAllocations;
    return __libc_realloc(block, size);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size)
{
    ++tAllocations;
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size)
{
    if (!IsPowerOfTwo(alignment))
    {
        errno = EINVAL;
        return nullptr;
    }
    return memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** block, size_t alignment, size_t size)
{
    if (!IsPowerOfTwo(alignment) || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* made = memalign(alignment, size);
    if (made == nullptr)
        return ENOMEM;
    *block = made;
    return 0;
}

__attribute__((visibility("default"))) void* valloc(size_t size)
{
    return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}
}
