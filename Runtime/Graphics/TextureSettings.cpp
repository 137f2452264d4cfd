/*
 * Brings sampling settings into range and hands them to the device, with anisotropy bounded by two
 * process-wide limits that are read at each Apply, so changing them does not touch textures
 * already set up.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include <algorithm>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
int gUserMinAniso = 1;
int gUserMaxAniso = 16;
} // namespace

void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapMode = std::clamp(m_WrapMode, 0, 1);
}

int GLTextureSettings::GetEffectiveAniso() const
{
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        return 1;
    // The minimum is applied last and wins if the limits cross: m_Aniso 2 with limits 8 and 4
    // gives 8. With limits 1 and 16 it stays 2.
    return std::max(std::min(m_Aniso, gUserMaxAniso), gUserMinAniso);
}

void GLTextureSettings::Apply(int textureID, int dimension, bool hasMipMap) const
{
    if (!gGfxDevice || !gGfxDevice->IsValidTextureID(textureID))
        return;
    gGfxDevice->SetTextureParams(textureID, dimension, m_FilterMode, m_WrapMode, GetEffectiveAniso(),
                                 hasMipMap);
}

void GLTextureSettings::SetAnisoLimits(int minimum, int maximum)
{
    gUserMinAniso = minimum;
    gUserMaxAniso = maximum;
    if (gUserMinAniso < 1)
        AssertString("gUserMinAniso < 1");
    if (gUserMaxAniso > 16)
        AssertString("gUserMaxAniso > 16");
}

int GLTextureSettings::GetMinAniso()
{
    return gUserMinAniso;
}

int GLTextureSettings::GetMaxAniso()
{
    return gUserMaxAniso;
}
