// Texture2D uploads: the two upload sources of non-power-of-two textures,
// reloads after a master-texture-limit change, and the queue of textures read
// on the loading thread.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Function-local statics are built on first use, so the queue and its mutex are ready whichever
// thread asks first. Queue accesses in this file are made under this lock.
Mutex& UploadQueueMutex()
{
    static Mutex mutex;
    return mutex;
}

// The loading thread only appends; the main thread drains it.
std::vector<Texture2D*>& UploadQueue()
{
    static std::vector<Texture2D*> queue;
    return queue;
}

// Halves by shifting and stops at 1, so an 8 x 2 texture has a 2 x 1 level 2 (2 >> 2 is 0, raised
// to 1).
int LevelSide(int side, int level)
{
    return std::max(side >> level, 1);
}
} // namespace

Texture2D::~Texture2D()
{
    {
        // A texture destroyed before its queued upload must not be uploaded.
        Mutex::AutoLock lock(UploadQueueMutex());
        std::vector<Texture2D*>& queue = UploadQueue();
        // Removes every entry for this texture, since AwakeOnLoadingThread appends without looking
        // for an earlier one.
        queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
    }
    DestroyTexture();
}

void Texture2D::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // For modes 0 and 4 a texture without pixels is normal, so it returns before UploadTexture
    // would log an error.
    if ((mode == 0 || mode == 4) && !m_ImageData)
        return;
    // With bit 2 set, the queued upload may already have run, and may have dropped the pixels of
    // an unreadable texture.
    if ((mode & 2) && m_TextureUploaded)
        return;
    UploadTexture(false);
}

void Texture2D::AwakeOnLoadingThread()
{
    Super::AwakeOnLoadingThread();
    {
        Mutex::AutoLock lock(UploadQueueMutex());
        UploadQueue().push_back(this);
    }
    // The lock's scope has ended, so the main thread can take the queue during this pause.
    Thread::Sleep(0.001);
}

void Texture2D::UploadPendingTextures()
{
    Mutex& mutex = UploadQueueMutex();
    mutex.Lock();
    std::vector<Texture2D*> pending;
    // The swap empties the shared queue at once; textures appended later wait for the next call.
    pending.swap(UploadQueue());
    size_t total = 0;
    for (Texture2D* texture : pending)
        total += static_cast<size_t>(texture->m_CompleteImageSize);
    // A large batch keeps the lock while it uploads, which holds the loading thread back.
    bool locked = true;
    // The limit is 524288 bytes: a single 512 x 256 RGBA32 texture without mip maps just fits and
    // uploads unlocked, while a 512 x 512 one keeps the lock.
    if (total <= kUploadBatchUnlockBytes)
    {
        mutex.Unlock();
        locked = false;
    }
    for (Texture2D* texture : pending)
        if (texture->m_ImageData)
            texture->UploadTexture(false);
    if (locked)
        mutex.Unlock();
}

int Texture2D::GetPendingUploadCount()
{
    Mutex::AutoLock lock(UploadQueueMutex());
    return static_cast<int>(UploadQueue().size());
}

// Resamples each GPU level from the image data. Compressed data comes out as RGBA32, so the caller
// must upload with the format handed back here. The caller frees the result, which is null when
// the allocation fails.
UInt8* Texture2D::BuildScaledCopy(int& format) const
{
    format = IsCompressedTextureFormat(m_TextureFormat) ? kTexFormatRGBA32 : m_TextureFormat;
    const int bpp = GetBytesFromTextureFormat(format);
    const int levels = CountMipmaps();
    // The offset of the level after the last is the size of the whole chain: 4 x 4 RGBA32 with
    // three levels takes 64 + 16 + 4 = 84 bytes.
    const size_t imageBytes = ComputeMipLevelOffset(m_GLWidth, m_GLHeight, format, levels);
    UInt8* copy = static_cast<UInt8*>(std::calloc(imageBytes * m_ImageCount + bpp, 1));
    for (int image = 0; image < m_ImageCount && copy; ++image)
    {
        UInt8* level = copy + image * imageBytes;
        for (int i = 0; i < levels; ++i)
        {
            const int w = LevelSide(m_GLWidth, i), h = LevelSide(m_GLHeight, i);
            ImageReference destination(w, h, w * bpp, format, level);
            ExtractImage(destination, image, true);
            level += ComputeCompressedImageSize(w, h, format);
        }
    }
    return copy;
}

// Keeps the data's own format, unlike BuildScaledCopy, and never resamples within a level. The
// caller frees the result.
UInt8* Texture2D::BuildPaddedCopy() const
{
    if (!m_ImageData)
    {
        ErrorString("Texture data can not be accessed");
        return nullptr;
    }
    const int levels = CountMipmaps();
    const size_t imageBytes = ComputeMipLevelOffset(m_GLWidth, m_GLHeight, m_TextureFormat, levels);
    UInt8* copy = static_cast<UInt8*>(
        std::calloc(imageBytes * m_ImageCount + GetBytesFromTextureFormat(m_TextureFormat), 1));
    const bool compressed = IsCompressedTextureFormat(m_TextureFormat);
    const int bpp = GetBytesFromTextureFormat(m_TextureFormat);
    for (int image = 0; image < m_ImageCount && copy; ++image)
    {
        UInt8* level = copy + image * imageBytes;
        for (int i = 0; i < levels; ++i)
        {
            const int w = LevelSide(m_GLWidth, i), h = LevelSide(m_GLHeight, i);
            // Each GPU level takes the data level nearest its size, so the image fills about the
            // same share of every level: for 100 x 60 data in a 128 x 64 texture, level 1 holds 50
            // x 30 in 64 x 32.
            const int sourceLevel = SourceLevelFor(w, h);
            const int sw = LevelSide(m_Width, sourceLevel), sh = LevelSide(m_Height, sourceLevel);
            UInt8* source = m_ImageData + ImageOffset(image, sourceLevel);
            if (compressed)
                CopyCompressedWithPadding(m_TextureFormat, source, sw, sh, level, w, h, true);
            else
            {
                ImageReference destination(w, h, w * bpp, m_TextureFormat, level);
                destination.BlitImage(ImageReference(sw, sh, sw * bpp, m_TextureFormat, source),
                                      kImageBlitCopy);
                // The copy starts zeroed, so without repeated edges filtering at the image's
                // border would blend in empty pixels.
                PadImageEdges(destination, sw, sh);
            }
            level += ComputeCompressedImageSize(w, h, m_TextureFormat);
        }
    }
    return copy;
}

void Texture2D::UploadTexture(bool forceNew)
{
    // Without an image there are no pixels behind the pointer to upload.
    if (!m_ImageData || m_ImageCount < 1)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    // Must come before UploadSources, which reads the dimension for the device calls.
    if (m_TextureDimension == kTexDim1D)
        m_TextureDimension = kTexDim2D;
    if (gGfxDevice)
        UploadSources(forceNew);
    // Only with a device have the pixels reached the GPU; without one they are kept for a later
    // upload.
    if (!m_IsReadable && gGfxDevice)
    {
        std::free(m_ImageData);
        m_ImageData = nullptr;
        m_CompleteImageSize = 0;
    }
}

void Texture2D::UploadSources(bool forceNew)
{
    const int skip = GetMasterTextureLimit();
    const int levels = CountMipmaps();
    const int dimension = GetDimension();
    const float oldU = GetUVScaleX(), oldV = GetUVScaleY();
    if (m_PowerOfTwo)
    {
        // The max keeps a zero side from dividing by zero.
        SetTexelSize(1.0f / std::max(m_Width, 1), 1.0f / std::max(m_Height, 1));
        gGfxDevice->UploadTexture2D(m_TexID, dimension, m_ImageData, m_Width, m_Height, m_TextureFormat,
                                    levels, forceNew || !m_TextureUploaded, skip);
        m_TextureSettings.Apply(m_TexID, dimension, m_MipMap);
        m_TextureUploaded = true;
        SetUVScale(1.0f, 1.0f);
    }
    else
    {
        int scaledFormat = m_TextureFormat;
        UInt8* scaled = BuildScaledCopy(scaledFormat);
        UInt8* padded = BuildPaddedCopy();
        gGfxDevice->UploadTexture2D(m_TexID, dimension, scaled, m_GLWidth, m_GLHeight, scaledFormat, levels,
                                    forceNew || !m_TextureUploaded, skip);
        m_TextureSettings.Apply(m_TexID, dimension, m_MipMap);
        m_TextureUploaded = true;
        // Read before the flag is set on the next line; afterwards a first upload would look like
        // an update of an existing texture. Setting the flag also makes GetTextureID return the
        // padded copy.
        const bool newPadded = forceNew || !m_UnscaledTextureUploaded;
        m_UnscaledTextureUploaded = true;
        gGfxDevice->UploadTexture2D(m_UnscaledTexID, dimension, padded, m_GLWidth, m_GLHeight,
                                    m_TextureFormat, levels, newPadded, skip);
        m_TextureSettings.Apply(m_UnscaledTexID, dimension, m_MipMap);
        std::free(scaled);
        std::free(padded);
        // The padded copy is the one drawn: only its top-left part holds the image.
        SetUVScale(static_cast<float>(m_Width) / m_GLWidth, static_cast<float>(m_Height) / m_GLHeight);
    }
    // Listeners hear only of a real change, such as from 1 x 1 to 0.78125 x 0.9375 for 100 x 60
    // data in a 128 x 64 texture.
    if (oldU != GetUVScaleX() || oldV != GetUVScaleY())
        NotifyUVScaleChanged();
}

void Texture2D::ReloadToGfxDevice()
{
    if (m_SkipReload)
        return;
    if (m_ImageData || m_IsReadable)
    {
        if (gGfxDevice && m_TextureUploaded)
            gGfxDevice->DeleteTexture(m_TexID);
        if (gGfxDevice && m_UnscaledTextureUploaded)
            gGfxDevice->DeleteTexture(m_UnscaledTexID);
        // The uploaded flags are still set after the deletes, so true is needed to create the
        // textures anew rather than update deleted ones.
        UploadTexture(true);
        return;
    }
    // The pixels were dropped after the upload: read them again, keeping run-time settings.
    const GLTextureSettings saved = m_TextureSettings;
    if (PersistentManager* manager = GetGlobalPersistentManager())
        manager->ReloadAssetFromDisk(*this);
    // The read overwrites the settings with the stored ones, so the saved copy goes back only
    // after it.
    m_TextureSettings = saved;
    ApplySettings();
}
