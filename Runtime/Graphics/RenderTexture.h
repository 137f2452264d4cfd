#pragma once
// RenderTexture: a texture that cameras and effects draw into. It keeps no
// pixels in memory: its content lives in a colour and a depth surface of the
// device, made from its description (size, formats, power-of-two, cube,
// mip maps) the first time it becomes the render target. Once the surfaces
// exist the size, formats and cube flag are frozen (the setters refuse with an
// error) until Release. One render texture, or none (the back buffer), is
// active at a time.
//
// Creation failures are reported and leave the texture without surfaces, so
// the next SetActive tries again. Main thread only.
#include "Runtime/Graphics/Texture.h"
#include "Runtime/MathTypes/Rect.h"
#include "Runtime/Utilities/LinkedList.h"

struct RenderSurfaceGLES;

class RenderTexture : public Texture
{
    REGISTER_DERIVED_CLASS(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(BaseAllocator* allocator, ObjectCreationMode mode);
    // Releases the surfaces and leaves the list of render textures.
    ~RenderTexture() override;

    // Fixes the description (sizes at least 1, powers of two, a square cube,
    // clamped wrapping) and joins the list of render textures.
    void AwakeAfterLoad(int mode) override;
    int GetMemorySize() const override { return sizeof(RenderTexture); }
    int GetDimension() const override { return m_IsCubemap ? kTexDimCube : kTexDim2D; }
    bool ExtractImage(ImageReference&, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    void ApplySettings() override;
    void ReloadToGfxDevice() override {}

    // Whether the device can render into textures at all.
    static bool IsEnabled();
    bool Create();
    void Release();
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }

    // Null selects the back buffer. Flags bit 0 leaves the viewport alone.
    static void SetActive(RenderTexture* texture, int face = 0, int flags = 0);
    static RenderTexture* GetActive();
    // False when the device's targets did not change.
    static bool SetActiveSurfaces(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, RenderTexture* texture,
                                  int width, int height, int face, int flags);
    // The back buffer active and every listed render texture's surfaces released.
    static void ReleaseAll();

    // Refused (with an error) while the surfaces exist.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetIsCubemap(bool cubemap);
    // Allowed at any time: existing surfaces are made again.
    void SetIsPowerOfTwo(bool powerOfTwo);

    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetIsPowerOfTwo() const { return m_IsPowerOfTwo; }
    bool GetIsCubemap() const { return m_IsCubemap; }
    RenderSurfaceGLES* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceGLES* GetDepthSurface() const { return m_DepthSurface; }

    // Copies a rectangle of the current frame buffer into the texture (clipped to it).
    void GrabPixels(int x, int y, int width, int height);
    // This texture as the global shader texture property, with an identity placement.
    void SetGlobalTexture(int propertyName);

private:
    void UpdateTexelSize();

    int m_Width;
    int m_Height;
    int m_ColorFormat;
    int m_DepthFormat;
    bool m_IsPowerOfTwo;
    bool m_IsCubemap;
    bool m_MipMap;
    int m_DepthTextureID;
    RenderSurfaceGLES* m_ColorSurface;
    RenderSurfaceGLES* m_DepthSurface;
    int m_ColorSurfaceBytes;
    int m_DepthSurfaceBytes;
    ListNode<RenderTexture> m_ListNode;
    bool m_DepthIsTexture;
};

// Whether the render-texture format holds only depth (1 and 3).
bool IsDepthRTFormat(int format);

// The back buffer's viewport comes from the render manager's window rectangle
// (cameras sit above this library and install the query). Without one it is
// the whole surface of the device.
typedef Rectf BackBufferRectQuery();
void SetBackBufferRectQuery(BackBufferRectQuery* query);

template <class TransferFunction> void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_IsPowerOfTwo, "m_IsPowerOfTwo", 16);
    transfer.Transfer(m_IsCubemap, "m_IsCubemap");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}
