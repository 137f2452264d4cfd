#pragma once
// Texture2D: a texture that keeps its pixels in memory, uploaded through the
// GL device. The image data holds "m_ImageCount" images (one for a plain 2D
// texture, six faces for a cube map, slices for a 3D texture) of
// "m_CompleteImageSize" bytes each: mip level 0 first, then every halved
// level down to 1 x 1 when "m_MipMap" is set. Rows are stored bottom-up.
//
// A texture whose sides are not both powers of two is uploaded twice: a copy
// scaled to the next powers of two (to the main GPU texture) and a copy padded
// to them with its edges repeated (to the second GPU texture, which is then the
// one drawn with, under a UV scale of data size / GPU size).
//
// Textures read on the loading thread are queued and uploaded on the main
// thread by UploadPendingTextures; everything else is main thread only.
// Sizes read from data are checked against the format before anything is
// allocated; a texture that fails the check loads empty.
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture.h"

class Texture2D : public Texture
{
    REGISTER_DERIVED_CLASS(Texture2D, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    // InitTexture flags.
    enum
    {
        kMipmapMask = 1,
        kNoDestroyGPUTextures = 4,
    };
    enum
    {
        kMaxTextureSide = 10000,
        // Queued batches up to this size upload without holding the queue lock.
        kUploadBatchUnlockBytes = 512 * 1024,
    };

    Texture2D(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Texture2D() override;

    void AwakeAfterLoad(int mode) override;
    void AwakeOnLoadingThread() override;
    void Reset() override;
    int GetMemorySize() const override { return sizeof(Texture2D); }

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference& destination, int imageIndex) const override
    {
        return ExtractImage(destination, imageIndex, true);
    }
    int GetTextureID() const override { return m_UnscaledTextureUploaded ? m_UnscaledTexID : m_TexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    bool HasMipMap() const override { return m_MipMap; }
    void ApplySettings() override;
    void ReloadToGfxDevice() override;

    // False (logged) for a side outside 0..10000 or an invalid format; false
    // silently when the size overflows. Contents are undefined afterwards.
    virtual bool InitTexture(int width, int height, int format, unsigned flags, int imageCount);
    virtual void UploadTexture(bool forceNew);
    // Mip levels rebuilt from level 0, then uploaded.
    void UpdateImageData();
    void UpdateImageDataNoMipRebuild() { UploadTexture(false); }
    void RebuildMipMaps();

    // Copies one image into the destination: scaled (filtered) to its size, or
    // into its top-left corner with the last column and row repeated.
    bool ExtractImage(ImageReference& destination, int imageIndex, bool scale) const;
    // One level of one image inside the image data; false without data or for a compressed format.
    bool GetImageReference(ImageReference& image, int imageIndex, int mipLevel);
    // Frees the image data and deletes the GPU textures that exist.
    void DestroyTexture();

    // Main thread: uploads what the loading thread queued.
    static void UploadPendingTextures();
    static int GetPendingUploadCount();

    int GetTextureFormat() const { return m_TextureFormat; }
    int GetImageCount() const { return m_ImageCount; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    UInt8* GetRawImageData() { return m_ImageData; }
    const UInt8* GetRawImageData() const { return m_ImageData; }
    // Mip levels of the data, and of the GPU texture.
    int CountDataMipmaps() const;
    int CountMipmaps() const;
    bool IsPowerOfTwo() const { return m_PowerOfTwo; }
    bool IsUploaded() const { return m_TextureUploaded; }
    bool IsPaddedUploaded() const { return m_UnscaledTextureUploaded; }
    // The GPU names of the scaled (or only) copy and of the padded copy.
    int GetScaledTextureID() const { return m_TexID; }
    int GetPaddedTextureID() const { return m_UnscaledTexID; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // The dynamic font texture refills itself: reloads leave it alone.
    void SetSkipReload(bool skip) { m_SkipReload = skip; }

protected:
    // Mip count of a size: the full chain with mip maps, else 1.
    int MipCountFor(int width, int height) const;
    // Byte offset of one level of one image.
    size_t ImageOffset(int imageIndex, int mipLevel) const;
    // The data level that best matches a destination size.
    int SourceLevelFor(int destinationWidth, int destinationHeight) const;
    void SetGPUSize();

    UInt8* m_ImageData;
    int m_Width;
    int m_Height;
    int m_TextureFormat;
    int m_CompleteImageSize;
    int m_UnscaledTexID;
    int m_ImageCount;
    int m_TextureDimension;
    int m_GLWidth;
    int m_GLHeight;
    bool m_MipMap;
    bool m_PowerOfTwo;
    bool m_TextureUploaded;
    bool m_UnscaledTextureUploaded;
    bool m_IsReadable;
    bool m_ReadAllowed;
    bool m_SkipReload;

private:
    template <class TransferFunction> void TransferImageData(TransferFunction& transfer);
    // The layout read from a file matches its byte count and the format.
    bool IsLoadedLayoutValid(UInt32 byteCount) const;
    void ReadImageData(BinaryReadTransfer& transfer, UInt32 byteCount);
    UInt8* BuildScaledCopy(int& format) const;
    UInt8* BuildPaddedCopy() const;
    void UploadSources(bool forceNew);
};

template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", 16);
    transfer.Transfer(m_Height, "m_Height", 16);
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", 16);
    transfer.Transfer(m_TextureFormat, "m_TextureFormat", 1);
    transfer.Transfer(m_MipMap, "m_MipMap", 16);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", 16);
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount", 16);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", 1);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    TransferImageData(transfer);
}

template <class TransferFunction> void Texture2D::TransferImageData(TransferFunction& transfer)
{
    UInt32 byteCount = m_ImageData ? static_cast<UInt32>(m_CompleteImageSize) * m_ImageCount : 0;
    transfer.TransferTypelessData(byteCount, "image data", 1);
    if constexpr (TransferFunction::kIsReading)
        ReadImageData(transfer, byteCount);
    else
        transfer.TransferTypelessDataBytes(byteCount, m_ImageData);
}
