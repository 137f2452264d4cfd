#pragma once
// GLTextureSettings: how a texture is sampled (filter, anisotropy, mip bias,
// wrap), serialized with every texture and applied to its GPU texture. The
// anisotropy limits are process-wide and set by the quality settings.
#include "Runtime/GfxDevice/opengles/GfxDeviceTypes.h"

struct GLTextureSettings
{
    int m_FilterMode = kTexFilterBilinear;
    int m_Aniso = 1;
    float m_MipBias = 0.0f;
    int m_WrapMode = kTexWrapRepeat;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }

    void Reset() { *this = GLTextureSettings(); }
    // Filter mode into 0..2, wrap mode into 0..1.
    void CheckConsistency();
    // The anisotropy the device gets: 1 for point sampling or "m_Aniso" 0, else clamped to the limits.
    int GetEffectiveAniso() const;
    // Nothing when the ID names no GPU texture (or there is no device).
    void Apply(int textureID, int dimension, bool hasMipMap) const;

    // Reports a minimum below 1 or a maximum above 16; the values are kept either way.
    static void SetAnisoLimits(int minimum, int maximum);
    static int GetMinAniso();
    static int GetMaxAniso();
};
