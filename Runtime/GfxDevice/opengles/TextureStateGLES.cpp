// Texture units of GfxDeviceGLES: binds, sampling parameters, texture
// matrices and the texgen emulation (positions or normals fed as texture
// coordinates through the unit's texture matrix).
#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The device's unit count, capped at the size of m_State.textures, so a loop up to it never runs
// past the array.
int GetTextureUnitCount()
{
    return std::min<int>(gGraphicsCaps.maxTexUnits, kMaxSupportedTextureUnitsGLES);
}

bool IsValidUnit(int unit)
{
    return unit >= 0 && unit < kMaxSupportedTextureUnitsGLES;
}
} // namespace

// Every unit switch here goes through this cache. A direct glActiveTexture call elsewhere would
// leave activeTextureUnit stale, and later calls would then change the wrong unit.
void GfxDeviceGLES::ActivateTextureUnit(int unit)
{
    if (unit == m_State.activeTextureUnit)
        return;
    gGL->glActiveTexture(GL_TEXTURE0 + unit);
    m_State.activeTextureUnit = unit;
}

// Rewrites one unit's bit in both masks from that unit's flags and leaves the other bits alone:
// unit 2 owns bit 4. It has to run after a change to texGenPositions or texGenNormals.
void GfxDeviceGLES::RefreshTexGenMasks(int unit)
{
    const TextureUnitStateGLES& state = m_State.textures[unit];
    const UInt32 bit = 1u << unit;
    m_State.texGenPositionMask =
        state.texGenPositions ? (m_State.texGenPositionMask | bit) : (m_State.texGenPositionMask & ~bit);
    m_State.texGenNormalMask =
        state.texGenNormals ? (m_State.texGenNormalMask | bit) : (m_State.texGenNormalMask & ~bit);
}

// Clears the mask bits but keeps texID and the texgen flags, so the SetTexture that enables the
// unit again can restore the bits through RefreshTexGenMasks.
void GfxDeviceGLES::DisableTextureUnit(int unit)
{
    ActivateTextureUnit(unit);
    gGL->glDisable(GL_TEXTURE_2D);
    m_State.textures[unit].textureEnabled = false;
    m_State.texGenPositionMask &= ~(1u << unit);
    m_State.texGenNormalMask &= ~(1u << unit);
}

// Every texture is a GL_TEXTURE_2D on this device; the dimension is not used.
void GfxDeviceGLES::SetTexture(int unit, int textureID, int)
{
    if (!IsValidUnit(unit))
        return;
    ActivateTextureUnit(unit);
    TextureUnitStateGLES& state = m_State.textures[unit];
    // Matching IDs are not enough: a disabled unit still remembers its texID, and skipping then
    // would leave GL_TEXTURE_2D off.
    if (state.textureEnabled && state.texID == textureID)
    {
        ++m_Stats.textureBindsSkipped;
        return;
    }
    gGL->glEnable(GL_TEXTURE_2D);
    gGL->glBindTexture(GL_TEXTURE_2D, textureID);
    ++m_Stats.textureBinds;
    state.textureEnabled = true;
    state.texID = textureID;
    RefreshTexGenMasks(unit);
}

// The parameters belong to the bound texture object, so the texture is bound first. Unit 0 stays
// active with this texture bound after the call.
void GfxDeviceGLES::SetTextureParams(int textureID, int dimension, int filter, int wrap, int anisoLevel,
                                     bool hasMipMaps)
{
    // Textures are configured on unit 0.
    SetTexture(0, textureID, dimension);
    if (gGraphicsCaps.hasAnisoFilter)
    {
        anisoLevel = std::min(anisoLevel, gGraphicsCaps.maxAnisoLevel);
        gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisoLevel);
    }
    const GLint wrapMode = wrap == kTexWrapClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);

    GLint magFilter, minFilter;
    if (!hasMipMaps && filter == kTexFilterTrilinear)
    {
        magFilter = minFilter = GL_LINEAR;
    }
    else
    {
        magFilter = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
        // GL treats a texture as incomplete when its filter needs mip levels it lacks, so the
        // mipmap filters are chosen only when hasMipMaps is set.
        if (hasMipMaps)
        {
            static const GLint kMipFilters[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                                GL_LINEAR_MIPMAP_LINEAR};
            // The clamp keeps the table lookup in range: a filter of 5 reads entry 2.
            minFilter = kMipFilters[std::clamp(filter, 0, 2)];
        }
        else
        {
            minFilter = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
        }
    }
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    gGL->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
}

// Only records state; GL sees the matrix when ApplyTextureMatrices runs. A null matrix counts as
// identity whatever the flag says.
void GfxDeviceGLES::SetTextureTransform(int unit, int, int texGen, bool identity, const float matrix[16])
{
    if (!IsValidUnit(unit))
        return;
    TextureUnitStateGLES& state = m_State.textures[unit];
    state.texGen = texGen;
    state.texGenPositions = texGen == kTexGenObject || texGen == kTexGenEyeLinear;
    state.texGenNormals = texGen == kTexGenSphereMap;
    if (identity || !matrix)
        state.matrix.SetIdentity();
    else
        state.matrix = Matrix4x4f(matrix);
    state.identityMatrix = identity || !matrix;
    RefreshTexGenMasks(unit);
}

void GfxDeviceGLES::SetTextureBias(int unit, float bias)
{
    if (!IsValidUnit(unit))
        return;
    TextureUnitStateGLES& state = m_State.textures[unit];
    if (bias == state.bias)
        return;
    // The bias belongs to the texture unit rather than the texture, so the unit must be active.
    // Without the extension the value is only remembered.
    if (gGraphicsCaps.hasMipLevelBias)
    {
        ActivateTextureUnit(unit);
        gGL->glTexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, bias);
    }
    state.bias = bias;
}

// Loads the texture matrix of a texgen unit (the unit is active); leaves GL in the texture matrix mode.
void GfxDeviceGLES::ApplyTexGenMatrix(int unit, TextureUnitStateGLES& state)
{
    // Cleared before any load, so that when the unit goes back to an identity matrix without
    // texgen, ApplyTextureMatrices reloads it instead of trusting the old flag.
    state.glMatrixIsIdentity = false;
    Matrix4x4f modelView;
    MultiplyMatrices4x4_VFP(m_State.viewMatrix, m_State.worldMatrix, modelView);
    Matrix4x4f texMatrix;
    if (state.texGen == kTexGenEyeLinear)
    {
        MultiplyMatrices4x4_VFP(state.matrix, modelView, texMatrix);
    }
    else if (state.texGen == kTexGenSphereMap)
    {
        // Eye-space normals mapped from [-1, 1] into [0, 1]; the view scale is divided out.
        modelView[12] = modelView[13] = modelView[14] = 0.0f;
        // The length of the first column is the scale of the combined view and world matrix, which
        // is exact when that scale is uniform. With a scale of 2, a normal component of 1 becomes
        // 2, times 0.25 gives 0.5, and the bias makes it 1; a component of -1 ends at 0.
        const float length = std::sqrt(modelView[0] * modelView[0] + modelView[1] * modelView[1] +
                                       modelView[2] * modelView[2]);
        const float scale = 0.5f / length;
        Matrix4x4f scaleBias;
        scaleBias.SetScale(Vector3f(scale, scale, 0.0f));
        scaleBias[12] = 0.5f;
        scaleBias[13] = 0.5f;
        Matrix4x4f sphere;
        MultiplyMatrices4x4_VFP(scaleBias, modelView, sphere);
        MultiplyMatrices4x4_VFP(state.matrix, sphere, texMatrix);
    }
    else
    {
        // The fallback is an identity matrix, so coordinates pass through unchanged.
        // glMatrixIsIdentity stays false, which costs at most one redundant load later.
        ErrorString("TexGen cube modes are not supported by OpenGLES!");
        gGL->glMatrixMode(GL_TEXTURE);
        gGL->glLoadIdentity();
        return;
    }
    gGL->glMatrixMode(GL_TEXTURE);
    gGL->glLoadMatrixf(texMatrix.GetPtr());
}

void GfxDeviceGLES::ApplyTextureMatrices()
{
    bool textureMatrixMode = false;
    const int units = GetTextureUnitCount();
    for (int unit = 0; unit < units; ++unit)
    {
        TextureUnitStateGLES& state = m_State.textures[unit];
        if (!state.textureEnabled)
            continue;
        if (state.texGen == kTexGenDisabled || state.texGen == kTexGenObject)
        {
            // Skipping needs both flags: identity is wanted and GL is known to hold it. Other
            // matrices are loaded on every call, because their last loaded value is not kept.
            if (state.identityMatrix && state.glMatrixIsIdentity)
                continue;
            ActivateTextureUnit(unit);
            gGL->glMatrixMode(GL_TEXTURE);
            if (state.identityMatrix)
                gGL->glLoadIdentity();
            else
                gGL->glLoadMatrixf(state.matrix.GetPtr());
            state.glMatrixIsIdentity = state.identityMatrix;
            textureMatrixMode = true;
        }
        else if (state.texGen >= kTexGenSphereMap && state.texGen <= kTexGenCubeNormal)
        {
            ActivateTextureUnit(unit);
            ApplyTexGenMatrix(unit, state);
            textureMatrixMode = true;
        }
    }
    // The world matrix is loaded without setting the mode: leave GL in model-view.
    if (textureMatrixMode)
        gGL->glMatrixMode(GL_MODELVIEW);
}

// Hands out names without asking GL, which creates the object at the first bind. Counting starts
// at 1, since 0 is GL's default texture.
int GfxDeviceGLES::CreateTextureID()
{
    static std::atomic<int> counter{0};
    return ++counter;
}

void GfxDeviceGLES::DeleteTexture(int textureID)
{
    const GLuint name = textureID;
    gGL->glDeleteTextures(1, &name);
    // GL drops a deleted texture from the units it was bound to, so the cached units are reset to
    // match. Otherwise SetTexture with the same ID could take the bind for a repeat and skip it.
    for (int unit = 0; unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        if (m_State.textures[unit].texID != textureID)
            continue;
        m_State.textures[unit] = TextureUnitStateGLES();
        RefreshTexGenMasks(unit);
    }
}

// GL reports a name as a texture only once it has been bound, so an ID fresh from CreateTextureID
// is not valid yet.
bool GfxDeviceGLES::IsValidTextureID(int textureID) const
{
    return gGL->glIsTexture(textureID) == GL_TRUE;
}
