#pragma once
// RenderBufferManager: the pool of temporary render textures (camera depth
// textures, image filters, grab passes). A texture given back waits in the free
// list and goes to the next request with the same description, surfaces and
// last contents intact; one that nobody asked for during 16 collections (one a
// frame) is destroyed. One manager per process, from engine start-up to
// shutdown. Main thread only.
#include <list>
#include <memory>
#include <new>
#include <set>

#include "Runtime/MathTypes/Rect.h"
#include "Runtime/Utilities/BaseTypes.h"
#include "Runtime/Utilities/MemoryPool.h"

class RenderTexture;

// A container allocator over one fixed-size pool per node type: list and set
// nodes come from pools, not from the heap.
template <class T> class RenderBufferPoolAllocator
{
public:
    typedef T value_type;
    RenderBufferPoolAllocator() = default;
    template <class U> RenderBufferPoolAllocator(const RenderBufferPoolAllocator<U>&) {}
    T* allocate(size_t count);
    void deallocate(T* block, size_t count);
    template <class U> bool operator==(const RenderBufferPoolAllocator<U>&) const { return true; }

private:
    static MemoryPool& Pool()
    {
        static MemoryPool pool(true, "mempoolalloc", sizeof(T), 32768);
        return pool;
    }
};

class RenderBufferManager
{
public:
    enum
    {
        // A free texture is destroyed when the counter has moved on more than this.
        kMaxUnusedFrames = 15,
    };

    RenderBufferManager() = default;
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // A width or height of -1 stands for the current camera's pixel size.
    // Colour format 7 is the device's default. Null when the request cannot be served.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, bool cubemap,
                                 bool powerOfTwo);
    // Null is ignored; a texture the pool did not hand out is reported and kept.
    void ReleaseTempBuffer(RenderTexture* texture);
    // Once a frame.
    void GarbageCollect();
    // Destroys every texture, handed out or free.
    void ReleaseAll();

    int GetTakenCount() const { return static_cast<int>(m_Taken.size()); }
    int GetFreeCount() const { return static_cast<int>(m_Free.size()); }

private:
    struct FreeEntry
    {
        SInt32 frameStamp;
        SInt32 instanceID;
    };

    std::list<FreeEntry, RenderBufferPoolAllocator<FreeEntry>> m_Free; // oldest first
    std::set<SInt32, std::less<SInt32>, RenderBufferPoolAllocator<SInt32>> m_Taken;
    int m_CreatedCount = 0;
    int m_FrameCounter = 0;
};

// Null before InitializeRenderBufferManager and after CleanupRenderBufferManager.
RenderBufferManager* GetRenderBufferManager();
void InitializeRenderBufferManager();
// Destroys the pooled textures and the manager.
void CleanupRenderBufferManager();

// The camera being rendered (cameras sit above this library and install the
// query): false outside camera rendering, else its screen viewport in pixels.
typedef bool CurrentCameraViewportQuery(Rectf& viewport);
void SetCurrentCameraViewportQuery(CurrentCameraViewportQuery* query);

template <class T> T* RenderBufferPoolAllocator<T>::allocate(size_t count)
{
    if (count != 1)
        return std::allocator<T>().allocate(count);
    void* block = Pool().Allocate();
    if (block == nullptr)
        throw std::bad_alloc();
    return static_cast<T*>(block);
}

template <class T> void RenderBufferPoolAllocator<T>::deallocate(T* block, size_t count)
{
    if (count != 1)
        std::allocator<T>().deallocate(block, count);
    else
        Pool().Deallocate(block);
}
