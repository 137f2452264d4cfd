#pragma once
// What a shader texture environment reads of a texture, and the texture's list
// of the environments bound to it. Texture classes implement this interface;
// the shader runtime never sees their classes, only texture IDs and these
// values.
//
// A texture keeps every environment that was assigned it in its list, so that
// a change of its UV scale or mip bias reaches every material that uses it. An
// environment leaves the list when it takes another texture or dies; the list
// lets go of all of them when the texture dies.
#include "Runtime/Utilities/LinkedList.h"

namespace Tintlore
{
class TexEnv;
}

struct TexEnvTextureInfo
{
    int textureID = 0;
    int dimension = 0; // 2 2D, 3 3D, 4 cube map
    float uvScaleX = 1.0f;
    float uvScaleY = 1.0f;
    float mipBias = 0.0f;
    float texelSizeX = 1.0f;
    float texelSizeY = 1.0f;
    int glWidth = 0;
    int glHeight = 0;
};

class TexEnvTexture
{
public:
    TexEnvTexture() = default;
    TexEnvTexture(const TexEnvTexture&) = delete;
    TexEnvTexture& operator=(const TexEnvTexture&) = delete;

    virtual void GetTexEnvInfo(TexEnvTextureInfo& info) const = 0;

    List<Tintlore::TexEnv>& GetTexEnvUsers() { return m_TexEnvUsers; }
    // Hand a new UV scale or mip bias to every environment that uses the texture.
    void NotifyTexEnvsUVScaleChanged(float x, float y);
    void NotifyTexEnvsMipBiasChanged(float bias);

protected:
    // The list's destructor unlinks every environment.
    virtual ~TexEnvTexture() = default;

private:
    List<Tintlore::TexEnv> m_TexEnvUsers;
};

// Dimension names of the texture dimension codes 0-5, for messages; "NONE" outside the range.
const char* GetTextureDimensionName(int dimension);
