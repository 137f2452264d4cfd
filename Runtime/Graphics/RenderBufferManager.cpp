/*
 * Recycles temporary render textures so that effects need not create new ones for each use.
 * GetTempBuffer hands out a matching free texture or creates one, ReleaseTempBuffer returns it
 * with a stamp, and GarbageCollect destroys those left unused too long. Textures are tracked by
 * instance ID, in a taken set or a free list, so one destroyed elsewhere is simply not found
 * instead of leaving a dangling pointer.
 */
#include "Runtime/Graphics/RenderBufferManager.h"

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
RenderBufferManager* gRenderBufferManager = nullptr;
CurrentCameraViewportQuery* gCurrentCameraViewport = nullptr;

bool IsPowerOfTwo(int value)
{
    // 64 & 63 is 0, while 96 & 95 leaves 64.
    return value > 0 && (value & (value - 1)) == 0;
}

RenderTexture* FindTexture(SInt32 instanceID)
{
    return dynamic_zorva_cast<RenderTexture>(InstanceIDToObject(instanceID));
}

void DestroyTexture(SInt32 instanceID)
{
    if (RenderTexture* texture = FindTexture(instanceID))
        DestroyObject(texture);
}
} // namespace

RenderBufferManager::~RenderBufferManager()
{
    ReleaseAll();
}

RenderTexture* RenderBufferManager::GetTempBuffer(int width, int height, int depthFormat, int colorFormat,
                                                  bool cubemap, bool powerOfTwo)
{
    // Resolved before the search, since free textures are compared by their actual format.
    if (colorFormat == kRTFormatDefault && gGfxDevice != nullptr)
        colorFormat = gGfxDevice->GetDefaultRenderTextureFormat();
    if (width > 0 && height > 0)
    {
        if (cubemap && (!IsPowerOfTwo(width) || width != height))
            return nullptr;
    }
    else
    {
        Rectf viewport;
        // A size taken from the camera needs a current viewport and is not offered for cubemaps,
        // which must be given a size.
        if (cubemap || gCurrentCameraViewport == nullptr || !gCurrentCameraViewport(viewport))
            return nullptr;
        // Adding a half rounds to the nearest pixel: 639.6 becomes 640. A positive width given
        // with a height of -1 is kept.
        if (width == -1)
            width = static_cast<int>(viewport.width + 0.5f);
        if (height == -1)
            height = static_cast<int>(viewport.height + 0.5f);
    }

    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        RenderTexture* texture = FindTexture(it->instanceID);
        // An entry whose texture is gone is skipped here and stays until GarbageCollect ages it
        // out.
        if (texture == nullptr || texture->GetDepthFormat() != depthFormat ||
            texture->GetColorFormat() != colorFormat || texture->GetIsCubemap() != cubemap ||
            texture->GetIsPowerOfTwo() != powerOfTwo || texture->GetDataWidth() != width ||
            texture->GetDataHeight() != height)
            continue;
        m_Taken.insert(it->instanceID);
        m_Free.erase(it);
        // The previous user may have changed sampling settings, which the match does not compare.
        texture->GetSettings().Reset();
        texture->SetWrapMode(kTexWrapClamp);
        return texture;
    }

    ++m_CreatedCount;
    RenderTexture* texture = static_cast<RenderTexture*>(
        CreateObjectFromClassID(ClassID_RenderTexture, 0, nullptr, kCreateObjectDefault));
    texture->Reset();
    texture->SetIsPowerOfTwo(powerOfTwo);
    texture->SetFlagBits(Object::kDontUnloadFlagBits);
    texture->SetName(FormatString("TempBuffer %d", m_CreatedCount).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetIsCubemap(cubemap);
    // Comes after the setters so that awakening sees the complete description.
    texture->AwakeAfterLoad(4);
    m_Taken.insert(texture->GetInstanceID());
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const SInt32 instanceID = texture->GetInstanceID();
    auto taken = m_Taken.find(instanceID);
    // A second release of the same texture also ends here, because the first took its ID out of
    // the set; the free list thus never gets it twice.
    if (taken == m_Taken.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer",
                          instanceID);
        return;
    }
    m_Taken.erase(taken);
    m_Free.push_back({m_FrameCounter, instanceID});
}

void RenderBufferManager::GarbageCollect()
{
    // The counter wraps rather than overflowing; a stamp above it is from before the wrap.
    m_FrameCounter = static_cast<SInt32>(static_cast<UInt32>(m_FrameCounter) + 1u);
    for (auto it = m_Free.begin(); it != m_Free.end();)
    {
        // Subtracting in 64 bits cannot overflow: a stamp of 2147483647 against a wrapped counter
        // of -2147483648 gives -4294967295, which counts as expired.
        const SInt64 age = SInt64(m_FrameCounter) - it->frameStamp;
        if (age > kMaxUnusedFrames || age < 0)
        {
            DestroyTexture(it->instanceID);
            it = m_Free.erase(it);
        }
        else
            ++it;
    }
}

void RenderBufferManager::ReleaseAll()
{
    // Textures still in use are destroyed too, so no pointer from GetTempBuffer may be used after
    // this.
    for (SInt32 instanceID : m_Taken)
        DestroyTexture(instanceID);
    m_Taken.clear();
    for (const FreeEntry& entry : m_Free)
        DestroyTexture(entry.instanceID);
    m_Free.clear();
}

RenderBufferManager* GetRenderBufferManager()
{
    return gRenderBufferManager;
}

void InitializeRenderBufferManager()
{
    if (gRenderBufferManager == nullptr)
        gRenderBufferManager = new RenderBufferManager;
}

void CleanupRenderBufferManager()
{
    // The destructor destroys the pooled textures through the object system, so this has to run
    // while that still works.
    delete gRenderBufferManager;
    gRenderBufferManager = nullptr;
}

void SetCurrentCameraViewportQuery(CurrentCameraViewportQuery* query)
{
    // With a null query, requests that take their size from the camera return null.
    gCurrentCameraViewport = query;
}
