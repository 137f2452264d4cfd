/*
 * Keeps a light's outside registrations (its entry in the level's light list, its halo and its
 * flare) in step with its fields, and turns those fields into the record sent to the
 * fixed-function device. Each registration is an index or handle with a value for "none": -1 for
 * list and flare, 0 for the halo. Changes that affect the record call Invalidate, and the record
 * is rebuilt on the next GetDeviceLight. Precalc refreshes the derived factors, the halo and the
 * flare. World position and world-to-local matrix are cached copies, so CacheTransform must run
 * before list bounds or halo are updated.
 */
#include "Runtime/Camera/Light.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Shared by all lights. The pointers are null until a flare system fills them in, so every call
// through them is preceded by a null test.
LightFlareHooks gFlareHooks;

// Layers 1 and 2 never hide a light's flare.
const UInt32 kFlareIgnoreLayers = 6;

void OnTransformChangedMessage(Object* receiver, int, const MessageData&)
{
    // The cast is unchecked: it relies on InitializeClass registering this callback under
    // ClassID_Light.
    static_cast<Light*>(receiver)->OnTransformChanged();
}

float ClampFloat(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}
} // namespace

// Returns the live table for writing. Installing hooks does not touch existing lights; each one
// picks them up at its next UpdateFlare.
LightFlareHooks& GetLightFlareHooks()
{
    return gFlareHooks;
}

// Also run by the constructor, so no instance starts with unset values. The defaults for bias,
// softness and fade lie inside the ranges that CheckConsistency clamps to.
void ShadowSettings::Reset()
{
    m_Type = 0;
    m_Resolution = -1;
    m_Strength = 1.0f;
    m_Bias = 0.05f;
    m_Softness = 4.0f;
    m_SoftnessFade = 1.0f;
}

IMPLEMENT_CLASS_WITH_CALLBACKS(Light, &Light::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Light)

void Light::InitializeClass()
{
    RegisterMessageCallback(ClassID_Light, kTransformChanged, &OnTransformChangedMessage, 0);
}

namespace
{
// Lights made (on any thread) and not yet freed.
std::atomic<int> gLightsInMemory{0};
} // namespace

int Light::CountLightsInMemory()
{
    // Relaxed order is enough because the counter guards no other data; with lights being made on
    // other threads the result is only a snapshot.
    return gLightsInMemory.load(std::memory_order_relaxed);
}

// The list index and both handles start at their "none" values, which the destructor tests. The
// attenuation factor 0.25 is 25 / 10² for the default range, while the cotangent of 1 is replaced
// in the body by the one for 30 degrees.
Light::Light(BaseAllocator* allocator, ObjectCreationMode mode)
    : Behaviour(allocator, mode), m_WorldPosition(0.0f, 0.0f, 0.0f), m_Color(1.0f, 1.0f, 1.0f, 1.0f),
      m_Intensity(1.0f), m_Range(10.0f), m_SpotAngle(30.0f), m_CookieSize(10.0f), m_SpotCotangent(1.0f),
      m_AttenuationFactor(0.25f),
      m_RenderMode(kLightRenderAuto), m_Lightmapping(1), m_Type(kLightPoint), m_DrawHalo(false),
      m_ActuallyLightmapped(false), m_LightListIndex(-1), m_HaloHandle(0), m_FlareHandle(-1),
      m_CachedDeviceLight(), m_DeviceLightValid(false)
{
    m_Enabled = 1;
    UpdateSpotCotangent();
    gLightsInMemory.fetch_add(1, std::memory_order_relaxed);
}

Light::~Light()
{
    gLightsInMemory.fetch_sub(1, std::memory_order_relaxed);
    // A light destroyed while registered must not leave a dangling entry behind.
    if (m_LightListIndex != -1 || m_HaloHandle != 0 || m_FlareHandle != -1)
        RemoveFromManager();
}

// Restores the default values but leaves list index, halo handle and flare handle alone, since a
// registered light stays registered through a reset. The derived factors are recomputed directly
// instead of through Precalc, which would also update halo and flare.
void Light::Reset()
{
    Super::Reset();
    m_Shadows.Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Flare = FlareReference();
    m_Cookie = PPtr<Texture>();
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_RenderMode = kLightRenderAuto;
    m_Lightmapping = 1;
    m_Type = kLightPoint;
    m_DrawHalo = false;
    m_ActuallyLightmapped = false;
    m_AttenuationFactor = 25.0f / (m_Range * m_Range);
    UpdateSpotCotangent();
    Invalidate();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = m_Cookie.Resolve())
    {
        // A point light needs a cubemap and the other types need anything but one, so one
        // comparison catches both mismatches: a point light with a flat texture gives true !=
        // false, a spot with a cubemap false != true, and either cookie is dropped.
        const bool isCube = IsObjectDerivedFrom(cookie, ClassID_Cubemap);
        if ((m_Type == kLightPoint) != isCube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            LogMessageString("Spotlight cookies must be square (width and height must be equal)", 0,
                             "Runtime/Camera/Light", 175, kError, GetInstanceID(), 0);
            m_Cookie = PPtr<Texture>();
        }
    }
    if (m_Range < 0.0f)
        m_Range = 0.0f;
    // With the angle held to 1..179 the half angle is 0.5 to 89.5 degrees, so the sine that
    // UpdateSpotCotangent divides by is not zero and the cotangent stays positive.
    if (m_SpotAngle > 179.0f)
        m_SpotAngle = 179.0f;
    if (m_SpotAngle < 1.0f)
        m_SpotAngle = 1.0f;
    if (m_CookieSize < 0.0f)
        m_CookieSize = 0.0f;
    m_Shadows.m_Bias = ClampFloat(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_Softness = ClampFloat(m_Shadows.m_Softness, 1.0f, 8.0f);
    m_Shadows.m_SoftnessFade = ClampFloat(m_Shadows.m_SoftnessFade, 0.1f, 5.0f);
}

void Light::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 1) == 0 && IsActiveAndEnabled())
    {
        // The transform comes first: UpdateEntry centres the list bounds on the cached position,
        // and the halo is placed there too.
        CacheTransform();
        if (LightManager* manager = GetLightManagerPtr(); manager != nullptr && m_LightListIndex != -1)
            manager->UpdateEntry(*this, m_LightListIndex);
        UpdateHalo();
        UpdateFlare();
    }
    // Loading writes the fields without the setters, so the record and the derived factors are
    // refreshed here whatever the mode and even for an inactive light.
    Invalidate();
    Precalc();
}

void Light::AddToManager()
{
    // Cached before AddLight, which computes the entry's bounds from the position. The index test
    // keeps a repeated call from adding a second entry; if there is no manager the index stays -1
    // and a later call can still register.
    CacheTransform();
    if (LightManager* manager = GetLightManagerPtr(); manager != nullptr && m_LightListIndex == -1)
        m_LightListIndex = manager->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    // Each index or handle is cleared even when its manager or hook is gone, so a second call does
    // nothing and the destructor can call this after a normal removal.
    if (m_LightListIndex != -1)
    {
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(m_LightListIndex);
        m_LightListIndex = -1;
    }
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManagerPtr())
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (gFlareHooks.deleteFlare != nullptr)
            gFlareHooks.deleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::OnTransformChanged()
{
    // A light that is not registered can skip the refresh, because AddToManager caches the
    // transform again. The record is invalidated either way, since it contains the forward
    // direction, which is read straight from the transform.
    if (IsAddedToManager())
    {
        CacheTransform();
        if (LightManager* manager = GetLightManagerPtr(); manager != nullptr && m_LightListIndex != -1)
            manager->UpdateEntry(*this, m_LightListIndex);
        Precalc();
    }
    Invalidate();
}

void Light::Precalc()
{
    // Used by AttenuateApprox. Range 10 gives 0.25, so at distance 10 the light counts 1 / (1 +
    // 0.25 × 100) = 1/26 of its strength.
    m_AttenuationFactor = 25.0f / (m_Range * m_Range);
    UpdateSpotCotangent();
    UpdateHalo();
    UpdateFlare();
}

void Light::UpdateSpotCotangent()
{
    // Half the cone angle in radians: 30 degrees becomes 15 degrees or about 0.262, whose
    // cotangent is about 3.73. SpotReachesSlot uses it as the x and y scale of its projection.
    const float radians = m_SpotAngle * 0.5f / 360.0f * 2.0f * static_cast<float>(M_PI);
    m_SpotCotangent = std::cos(radians) / std::sin(radians);
}

void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManagerPtr();
    // Creates, updates or deletes the halo as the current state demands, so callers need not know
    // whether one exists. If AddHalo returns 0 the handle stays empty and the next update tries
    // again.
    if (m_DrawHalo && IsActiveAndEnabled() && halos != nullptr)
    {
        if (m_HaloHandle == 0)
        {
            m_HaloHandle = halos->AddHalo();
            if (m_HaloHandle == 0)
                return;
        }
        RenderSettings* settings = GetRenderSettingsPtr();
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.0f;
        // Alpha is part of the factor, so the halo's alpha ends up as strength × intensity ×
        // alpha². With strength 0.5, range 10 and a white light of intensity 1, the colour is
        // scaled to 0.5 and the size is 5. Without render settings both become 0, but the handle
        // is kept.
        const float f = strength * m_Intensity * m_Color.a;
        const ColorRGBAf scaled(m_Color.r * f, m_Color.g * f, m_Color.b * f, m_Color.a * f);
        halos->UpdateHalo(m_HaloHandle, m_WorldPosition, ColorToRGBA32(scaled), strength * m_Range, GetLayerBit());
    }
    else if (m_HaloHandle != 0)
    {
        if (halos != nullptr)
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::UpdateFlare()
{
    Object* flare = nullptr;
    if (m_Flare.m_InstanceID != 0 && gFlareHooks.resolveFlare != nullptr)
        flare = gFlareHooks.resolveFlare(m_Flare.m_InstanceID);
    // Both hooks are required before a flare is added, so that a new handle is also filled in.
    // When the asset stops resolving or the light goes inactive, the branch below gives the flare
    // back.
    if (flare != nullptr && IsActiveAndEnabled() && gFlareHooks.addFlare != nullptr &&
        gFlareHooks.updateFlare != nullptr)
    {
        const bool directional = m_Type == kLightDirectional;
        // A directional light has no meaningful position, so its forward direction is passed
        // instead, and the flag tells the hook which of the two it received.
        const Vector3f where = directional ? GetWorldForward() : m_WorldPosition;
        if (m_FlareHandle == -1)
            m_FlareHandle = gFlareHooks.addFlare();
        RenderSettings* settings = GetRenderSettingsPtr();
        const ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                               m_Color.a * m_Intensity);
        gFlareHooks.updateFlare(m_FlareHandle, *flare, where, directional,
                                settings != nullptr ? settings->GetFlareStrength() : 1.0f, color, GetLayerBit(),
                                kFlareIgnoreLayers);
    }
    else if (m_FlareHandle != -1)
    {
        if (gFlareHooks.deleteFlare != nullptr)
            gFlareHooks.deleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::SetIntensity(float intensity)
{
    m_Intensity = ClampFloat(intensity, 0.0f, 8.0f);
    Invalidate();
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    Invalidate();
    Precalc();
}

void Light::SetRange(float range)
{
    // Written so that NaN, like any value not above 0, stores 0.
    m_Range = range > 0.0f ? range : 0.0f;
    RefreshEntry();
    Invalidate();
    Precalc();
}

void Light::SetType(int type)
{
    m_Type = type;
    // The type decides whether the entry's bounds are tested at all, so the entry has to follow
    // before the next selection.
    RefreshEntry();
    Invalidate();
    Precalc();
}

void Light::RefreshEntry()
{
    // The list's bounds hold the range and depend on the type: stale bounds would keep the light from objects
    // it now reaches.
    if (LightManager* manager = GetLightManagerPtr(); manager != nullptr && m_LightListIndex != -1)
        manager->UpdateEntry(*this, m_LightListIndex);
}

void Light::SetSpotAngle(float degrees)
{
    m_SpotAngle = degrees;
    Invalidate();
    Precalc();
}

void Light::SetCullingMask(UInt32 mask)
{
    // The selection reads the mask from the light each time and the device record does not contain
    // it, so nothing needs refreshing. The same holds for render mode and lightmapping.
    m_CullingMask.m_Bits = mask;
}

void Light::SetRenderMode(int mode)
{
    m_RenderMode = mode;
}

void Light::SetLightmapping(int mode, bool actuallyLightmapped)
{
    m_Lightmapping = mode;
    m_ActuallyLightmapped = actuallyLightmapped;
}

void Light::SetDrawHalo(bool drawHalo)
{
    m_DrawHalo = drawHalo;
    UpdateHalo();
}

void Light::SetCookie(Texture* cookie)
{
    m_Cookie = PPtr<Texture>(cookie);
}

// The w of the position tells the kinds apart: 0 marks a direction, 1 a point in space. A spot
// angle of -1 marks a light without a cone.
void Light::ComputeDeviceLight(DeviceLight& out) const
{
    switch (m_Type)
    {
    case kLightDirectional:
    {
        const Vector3f forward = GetWorldForward();
        out.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        out.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        out.quadAtten = 0.0f;
        out.spotAngle = -1.0f;
        break;
    }
    case kLightPoint:
        out.position = Vector4f(m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f);
        out.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        out.quadAtten = 25.0f / (m_Range * m_Range);
        out.spotAngle = -1.0f;
        break;
    case kLightSpot:
    {
        const Vector3f forward = GetWorldForward();
        out.position = Vector4f(m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f);
        out.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        out.quadAtten = 25.0f / (m_Range * m_Range);
        out.spotAngle = m_SpotAngle;
        break;
    }
    default:
        // Only the log is specific to this case: position, spot direction, attenuation and angle
        // keep what the caller had in out, while colour, range and type are still written below.
        LogMessageString("Unsupported light type", 0, "Runtime/Camera/Light", 383, kError, GetInstanceID(), 0);
        break;
    }
    out.color = ColorRGBAf(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity,
                           m_Color.a * m_Intensity);
    out.range = m_Range;
    out.type = m_Type;
}

const DeviceLight& Light::GetDeviceLight()
{
    // Several changes in a row cost one rebuild, made at first use. The returned reference points
    // at the member, so its contents change with a later rebuild.
    if (!m_DeviceLightValid)
    {
        ComputeDeviceLight(m_CachedDeviceLight);
        m_DeviceLightValid = true;
    }
    return m_CachedDeviceLight;
}

void Light::ApplyToDevice(int deviceLightIndex)
{
    const DeviceLight& light = GetDeviceLight();
    if (gGfxDevice == nullptr)
        return;
    // The type itself is not passed on; the position's w and the spot angle carry the distinction.
    GfxVertexLight data;
    data.position = light.position;
    data.spotDirection = light.spotDirection;
    data.color = light.color;
    data.range = light.range;
    data.quadAtten = light.quadAtten;
    data.spotAngle = light.spotAngle;
    gGfxDevice->SetLight(deviceLightIndex, data);
}

void Light::CacheTransform()
{
    auto* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    // Without a transform the previously cached values stay in place.
    if (transform == nullptr)
        return;
    // The matrix leaves out scale, so scaling the game object does not change the light's reach:
    // range stays in world units.
    m_WorldToLocal = transform->GetWorldToLocalMatrixNoScale();
    m_WorldPosition = transform->GetPosition();
}

UInt32 Light::GetLayerBit() const
{
    const auto* gameObject = GetGameObject();
    const UInt32 layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // The test comes before the shift because shifting a 32-bit value by 32 or more is undefined.
    // Layer 5 gives 32; without a game object layer 0 gives 1.
    return layer < 32 ? (1u << layer) : 0u;
}

bool Light::IsActiveAndEnabled() const
{
    return GetEnabled() && IsActive();
}

// Local +Z turned into world space. It is read from the transform on each call, not from the
// cached matrix, and falls back to world +Z when there is no transform.
Vector3f Light::GetWorldForward() const
{
    auto* gameObject = GetGameObject();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                : Vector3f(0.0f, 0.0f, 1.0f);
}
