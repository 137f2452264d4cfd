/*
 * Keeps the state that concrete textures share and passes changes on, either to the GPU texture or
 * to the texture environments bound to it. The two process-wide values are file-level variables: a
 * change first stores the new value, then walks the IDs of all Texture objects and has them
 * reapply their settings or upload again.
 */
#include "Runtime/Graphics/Texture.h"

#include <vector>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
int gAnisotropicFilteringMode = 1;
int gMasterTextureLimit = 0;

// Returns a copy of the IDs, so objects loaded while a caller loops over them cannot disturb the
// loop.
std::vector<SInt32> FindTextureIDs()
{
    std::vector<SInt32> ids;
    FindObjectIDsOfClass(ClassID_Texture, &ids);
    return ids;
}
} // namespace

IMPLEMENT_CLASS(Texture)
IMPLEMENT_OBJECT_SERIALIZE(Texture)

Texture::Texture(BaseAllocator* allocator, ObjectCreationMode mode)
    : NamedObject(allocator, mode), m_TexID(GfxDeviceGLES::CreateTextureID()), m_LightmapFormat(0),
      m_UVScaleX(1.0f), m_UVScaleY(1.0f), m_TexelSizeX(1.0f), m_TexelSizeY(1.0f)
{
}

Texture::~Texture()
{
    // Otherwise the environments would stay linked to a destroyed texture.
    GetTexEnvUsers().Clear();
}

void Texture::Reset()
{
    Super::Reset();
    m_LightmapFormat = 0;
}

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap());
    NotifyMipBiasChanged();
}

void Texture::NotifyMipBiasChanged()
{
    NotifyTexEnvsMipBiasChanged(m_TextureSettings.m_MipBias);
}

void Texture::GetTexEnvInfo(TexEnvTextureInfo& info) const
{
    // Goes through the virtual getters, so a derived class that overrides its name or GPU size is
    // reported with those values.
    info.textureID = GetTextureID();
    info.dimension = GetDimension();
    info.uvScaleX = m_UVScaleX;
    info.uvScaleY = m_UVScaleY;
    info.mipBias = m_TextureSettings.m_MipBias;
    info.texelSizeX = m_TexelSizeX;
    info.texelSizeY = m_TexelSizeY;
    info.glWidth = GetGLWidth();
    info.glHeight = GetGLHeight();
}

void Texture::SetFilterMode(int mode)
{
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

// Only stores the values; bound environments learn of them through NotifyUVScaleChanged, which the
// caller has to call afterwards.
void Texture::SetUVScale(float x, float y)
{
    m_UVScaleX = x;
    m_UVScaleY = y;
}

void Texture::NotifyUVScaleChanged()
{
    NotifyTexEnvsUVScaleChanged(m_UVScaleX, m_UVScaleY);
}

void Texture::SetAnisotropicFilteringMode(int mode)
{
    if (mode == gAnisotropicFilteringMode)
        return;
    gAnisotropicFilteringMode = mode;
    if (mode == 0)
        GLTextureSettings::SetAnisoLimits(1, 1);
    else if (mode == 2)
        GLTextureSettings::SetAnisoLimits(9, 16);
    else
        GLTextureSettings::SetAnisoLimits(1, 16);
    // The limits are already in place when the settings are applied again. IDs without an object
    // in memory are skipped, not loaded.
    for (SInt32 id : FindTextureIDs())
        if (Texture* texture = dynamic_zorva_cast<Texture>(InstanceIDToObject(id)))
            texture->ApplySettings();
}

int Texture::GetAnisotropicFilteringMode()
{
    return gAnisotropicFilteringMode;
}

void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == gMasterTextureLimit)
        return;
    gMasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    for (SInt32 id : FindTextureIDs())
    {
        Object* object = InstanceIDToObject(id);
        // Unlike the filtering change, this one loads a texture that is not in memory yet.
        if (!object)
            object = LoadPersistentObject(id);
        if (Texture* texture = dynamic_zorva_cast<Texture>(object))
            texture->ReloadToGfxDevice();
    }
}

int Texture::GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}
