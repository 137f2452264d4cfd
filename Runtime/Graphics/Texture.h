#pragma once
// Texture: the abstract base of every texture asset (2D textures, cube maps,
// 3D textures, render textures). It owns what they share: the GPU texture
// name (drawn once at construction from the device's counter and never given
// back), the sampling settings and their application, the UV scale and texel
// size, and the list of shader texture environments bound to it (through the
// shader runtime's TexEnvTexture interface).
//
// Two process-wide settings live here, set by the quality settings and
// applied to every live texture at once: the anisotropic filtering mode and
// the master texture limit (how many top mip levels uploads leave out).
// Main thread only.
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Shaders/TexEnvTexture.h"

class ImageReference;

class Texture : public NamedObject, public TexEnvTexture
{
    REGISTER_DERIVED_ABSTRACT_CLASS(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture(BaseAllocator* allocator, ObjectCreationMode mode);
    // Unlinks every texture environment; concrete classes delete their GPU textures first.
    ~Texture() override;

    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    void Reset() override;
    bool IgnoreInReferenceTracking() const override { return true; }

    // 2 for a 2D texture, 3 for a 3D texture, 4 for a cube map.
    virtual int GetDimension() const = 0;
    // Copies one image into the caller's image, scaled to its size; false when the pixels are not there.
    virtual bool ExtractImage(ImageReference& destination, int imageIndex) const = 0;
    virtual int GetTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const = 0;
    // The settings to the GPU texture, the mip bias to the environments.
    virtual void ApplySettings();
    // Uploads again after the master texture limit changed.
    virtual void ReloadToGfxDevice() = 0;

    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    // Nothing when the value is unchanged.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);

    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    int GetLightmapFormat() const { return m_LightmapFormat; }

    // What a texture environment bound to this texture draws with.
    void GetTexEnvInfo(TexEnvTextureInfo& info) const override;
    // Hands the UV scale to every environment bound to the texture.
    void NotifyUVScaleChanged();

    // 0 off (limits 1, 1), 2 forced on (9, 16), anything else per texture (1, 16).
    static void SetAnisotropicFilteringMode(int mode);
    static int GetAnisotropicFilteringMode();
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static int GetMasterTextureLimit();

protected:
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    void SetUVScale(float x, float y);
    // Hands "m_MipBias" to every environment.
    void NotifyMipBiasChanged();

    GLTextureSettings m_TextureSettings;
    int m_TexID;
    int m_LightmapFormat;

private:
    float m_UVScaleX, m_UVScaleY;
    float m_TexelSizeX, m_TexelSizeY;
};

template <class TransferFunction> void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
