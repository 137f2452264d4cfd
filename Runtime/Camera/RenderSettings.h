#pragma once
// RenderSettings: the level manager (slot 18) holding the look of a level: fog,
// ambient light, the default skybox material, halo and flare strengths and the
// halo falloff texture; it owns the level's light list. Awakening a level's
// settings pushes fog and the halo texture to the device; the vertex-lit loop
// pushes the ambient colour before it draws (ApplyAmbient). Also the skybox
// drawing of the cameras. Registering the class builds the engine's built-in
// textures once. Main thread only.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

class Camera;
class Texture2D;
namespace Zorva
{
class Material;
}

class RenderSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode);
    ~RenderSettings() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;

    void ApplyFog();
    void ApplyHaloTexture();
    // The device's ambient colour: m_AmbientLight × 0.5, all four components.
    void ApplyAmbient();
    // Every live light refreshes its halo and flare with the current strengths.
    void RefreshLights();
    // 0 with fog off, else 1 − exp(−(density × distance)²).
    float CalcFogFactor(float distance) const;

    LightManager& GetLightManager() { return m_LightManager; }
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    bool GetFog() const { return m_Fog; }
    int GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    Zorva::Material* GetSkyboxMaterial() const;

    // Store only; the Apply calls push to the device.
    void SetAmbientLight(const ColorRGBAf& color) { m_AmbientLight = color; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; }
    void SetFog(bool fog) { m_Fog = fog; }
    void SetFogMode(int mode) { m_FogMode = mode; }
    void SetFogColor(const ColorRGBAf& color) { m_FogColor = color; }
    void SetFogDensity(float density) { m_FogDensity = density; }
    void SetLinearFogStart(float start) { m_LinearFogStart = start; }
    void SetLinearFogEnd(float end) { m_LinearFogEnd = end; }
    void SetSkyboxMaterial(Zorva::Material* material);
    void SetHaloTexture(Texture2D* texture);

private:
    LightManager m_LightManager;
    ColorRGBAf m_AmbientLight;
    float m_HaloStrength;
    float m_FlareStrength;
    bool m_Fog;
    int m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Zorva::Material> m_SkyboxMaterial;
};

RenderSettings* GetRenderSettingsPtr();

// Draws the skybox of the material for the camera: six faces with a six-pass
// shader, else one background quad with pass 0. Nothing for a null material.
void RenderSkybox(Zorva::Material* material, const Camera& camera);

// The indices of the shadow keywords "SHADOWS_OFF" ... "SHADOWS_NATIVE", in that order.
enum
{
    kShadowKeywordCount = 7
};
int GetShadowKeyword(int which);

template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Fog, "m_Fog", 2048);
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", 2048);
    transfer.Transfer(m_FogMode, "m_FogMode", 2048);
    transfer.Transfer(m_FogDensity, "m_FogDensity", 2048);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", 2048);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", 2048);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", 2048);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 2048);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
}
