#pragma once
// Light: the light component. While enabled on an active game object it holds
// an entry in the level's light list (LightManager.h), which the vertex-lit
// loop asks for each object's lights; it may show a halo (HaloManager.h) and a
// flare, and it turns itself into the record the device programs into one
// fixed-function light. Values from data are clamped by CheckConsistency,
// values from scripts by the setters. Main thread only.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/MathTypes/Color.h"
#include "Runtime/MathTypes/Matrix4x4.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/MathTypes/Vector4.h"
#include "Runtime/Serialize/SerializeTraitsMath.h"

class Texture;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
};

enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

struct ShadowSettings
{
    int m_Type;
    int m_Resolution;
    float m_Strength;
    float m_Bias;
    float m_Softness;
    float m_SoftnessFade;

    ShadowSettings() { Reset(); }
    void Reset();
    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The device's view of one light.
struct DeviceLight
{
    // World position with w = 1, or a directional light's forward direction with w = 0.
    Vector4f position;
    // w = 0; (1, 0, 0, 0) when not a spot.
    Vector4f spotDirection;
    // m_Color times m_Intensity, all four components.
    ColorRGBAf color;
    float range;
    // 25 / range² for spot and point lights, 0 for directional ones.
    float quadAtten;
    // Degrees; -1 when not a spot.
    float spotAngle;
    int type;
};

// A reference to a flare asset, stored as "PPtr<Flare>". No flare class is
// registered in this build, so the flare hooks below decide whether it resolves.
struct FlareReference
{
    SInt32 m_InstanceID = 0;
    static const char* GetTypeString() { return "PPtr<Flare>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }
};

// The flare registry a later subsystem installs; without it no flare resolves
// and a light never holds a flare.
struct LightFlareHooks
{
    // The flare asset of the reference, or null.
    Object* (*resolveFlare)(SInt32 instanceID) = nullptr;
    int (*addFlare)() = nullptr;
    void (*updateFlare)(int handle, Object& flare, const Vector3f& positionOrDirection, bool directional,
                        float brightness, const ColorRGBAf& color, UInt32 layerBit, UInt32 ignoreLayers) = nullptr;
    void (*deleteFlare)(int handle) = nullptr;
};
LightFlareHooks& GetLightFlareHooks();

class Light : public Behaviour
{
    REGISTER_DERIVED_CLASS(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Light(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Light() override;

    static void InitializeClass();
    // Lights made and not yet freed, live or not (one being loaded counts):
    // while it is zero, no search for the live lights can find any.
    static int CountLightsInMemory();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;
    void RegisterWithManager() override { AddToManager(); }
    void UnregisterFromManager() override { RemoveFromManager(); }

    void AddToManager();
    void RemoveFromManager();
    void OnTransformChanged();
    void Precalc();
    void UpdateSpotCotangent();
    void UpdateHalo();
    void UpdateFlare();

    // Setters for scripts: each invalidates the device record and runs Precalc.
    void SetIntensity(float intensity); // clamped to 0..8
    void SetColor(const ColorRGBAf& color);
    void SetRange(float range);         // at least 0; NaN stores 0; the light-list bounds follow

    // Setters for engine code and tests: store as given, invalidate, Precalc.
    void SetType(int type);
    void SetSpotAngle(float degrees);
    void SetCullingMask(UInt32 mask);
    void SetRenderMode(int mode);
    void SetLightmapping(int mode, bool actuallyLightmapped);
    void SetDrawHalo(bool drawHalo);
    void SetCookie(Texture* cookie);
    ShadowSettings& GetShadows() { return m_Shadows; }
    const ShadowSettings& GetShadows() const { return m_Shadows; }

    // Builds the device record from the current values (logs an unsupported type).
    void ComputeDeviceLight(DeviceLight& out) const;
    // The cached record, rebuilt when stale; valid until the next change.
    const DeviceLight& GetDeviceLight();
    // Programs the cached record into the device's fixed-function light of that index.
    void ApplyToDevice(int deviceLightIndex);

    int GetLightmappingMode() const { return m_ActuallyLightmapped ? m_Lightmapping : 0; }
    bool IsValid() const
    {
        switch (m_Type)
        {
        case kLightSpot: return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
        case kLightPoint: return m_Range >= 0.00000001f;
        default: return true;
        }
    }
    // 1 / (1 + 25 / range² × d²).
    float AttenuateApprox(float squaredDistance) const { return 1.0f / (1.0f + m_AttenuationFactor * squaredDistance); }

    int GetType() const { return m_Type; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetIntensity() const { return m_Intensity; }
    float GetRange() const { return m_Range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    float GetCookieSize() const { return m_CookieSize; }
    float GetSpotCotangent() const { return m_SpotCotangent; }
    UInt32 GetCullingMask() const { return m_CullingMask.m_Bits; }
    int GetRenderMode() const { return m_RenderMode; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    PPtr<Texture> GetCookie() const { return m_Cookie; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    int GetLightListIndex() const { return m_LightListIndex; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }

private:
    friend class LightManager;
    friend class HaloManager;
    void CacheTransform();
    void Invalidate() { m_DeviceLightValid = false; }
    void RefreshEntry();
    // The bit of the game object's layer; 0 for layers 32 and above.
    UInt32 GetLayerBit() const;
    bool IsActiveAndEnabled() const;
    Vector3f GetWorldForward() const;

    Matrix4x4f m_WorldToLocal;
    Vector3f m_WorldPosition;
    ShadowSettings m_Shadows;
    ColorRGBAf m_Color;
    FlareReference m_Flare;
    PPtr<Texture> m_Cookie;
    BitField m_CullingMask;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    float m_SpotCotangent;
    // 25 / m_Range², refreshed by Precalc: the light selection attenuates every candidate.
    float m_AttenuationFactor;
    int m_RenderMode;
    int m_Lightmapping;
    int m_Type;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    int m_LightListIndex;
    int m_HaloHandle;
    int m_FlareHandle;
    DeviceLight m_CachedDeviceLight;
    bool m_DeviceLightValid;
};

template <class TransferFunction> void ShadowSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Type, "m_Type", 2048);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_Strength, "m_Strength");
    transfer.Transfer(m_Bias, "m_Bias");
    transfer.Transfer(m_Softness, "m_Softness");
    transfer.Transfer(m_SoftnessFade, "m_SoftnessFade");
}

template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Type, "m_Type", 2048);
    transfer.Transfer(m_Color, "m_Color", 2048);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", 2048);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", 2048);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", 2048);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped");
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
}
