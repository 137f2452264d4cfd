/*
 * Turns a level's stored look into device and shader state, and draws the skybox. The setters and
 * loading only change fields; ApplyFog, ApplyHaloTexture and ApplyAmbient copy them into built-in
 * shader values, global properties or the device. AwakeAfterLoad runs the first two, while ambient
 * light waits for its own call. InitializeClass must run first, because it resolves the shadow
 * keyword indices that GetShadowKeyword hands out. RenderSkybox stands apart from the settings
 * object: it takes a material and a camera, replaces the device matrices, draws through
 * DrawSkyFace and puts the matrices back.
 */
#include "Runtime/Camera/RenderSettings.h"

#include <cmath>
#include <cstring>

#include "External/tintlore/Library/BuiltinShaderParamNames.h"
#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
// Filled by InitializeClass; before that, GetShadowKeyword answers 0 for any index in range.
int gShadowKeywords[kShadowKeywordCount] = {};

FastPropertyName HaloFalloffProperty()
{
    static const CachedPropertyName name("_HaloFalloff");
    return name.Get();
}

// A name without a built-in slot, or a slot outside the vector array, is silently ignored, so the
// caller gets no sign that nothing was written.
void SetBuiltinVector(const char* name, const Vector4f& value)
{
    int slot = -1;
    if (FindBuiltinShaderParam(name, &slot) && slot >= 0 && slot < kShaderVecCount)
        GetBuiltinShaderParamValues().vectors[slot] = value;
}

// Copied as raw bytes into the dynamic buffer, so the field order must match the channels
// DrawSkyFace requests: position first, then texture coordinates.
struct SkyVertex
{
    float x, y, z, u, v;
};

// Faces z+, z−, x+, x−, y+, y− of the unit cube, each in drawing order.
const SkyVertex kSkyFaces[6][4] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}},
};
// The z− face lies straight ahead when the view matrix is identity, because the camera looks down
// negative z.
const int kBackgroundFace = 1;

// One quad of a face through the dynamic buffer, drawn with the material's pass.
void DrawSkyFace(GfxDeviceGLES& device, Zorva::Material& material, Shader* shader, int face, int pass)
{
    DynamicVBO& vbo = device.GetDynamicVBO();
    const UInt32 channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelTexCoord0);
    void* vertices = nullptr;
    if (!vbo.GetChunk(channels, 4, 0, kDrawQuads, &vertices, nullptr))
        return;
    std::memcpy(vertices, kSkyFaces[face], sizeof(kSkyFaces[face]));
    vbo.ReleaseChunk(4, 0);
    const VertexChannelAssigns* assigns = material.SetPassWithShader(pass, shader, 0);
    if (assigns != nullptr)
        vbo.DrawChunk(*assigns, 2);
}

// The projection changed to reach infinity.
void MakeInfinite(Matrix4x4f& projection, float nearPlane)
{
    // With near plane n, a point at z = -n gets depth (0.999999n - 1.999999n) / n = -1, and a
    // point infinitely far away tends to 0.999999. That is just inside the far limit of 1, so
    // distance alone does not clip the sky. The other projection terms stay as they were.
    projection.Get(2, 2) = -0.999999f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = -1.999999f * nearPlane;
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(RenderSettings, &RenderSettings::InitializeClass, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

void RenderSettings::InitializeClass()
{
    // The result is dropped: the call only makes the cached name exist from class registration on.
    HaloFalloffProperty();
    static const char* const kShadowKeywordNames[kShadowKeywordCount] = {
        "SHADOWS_OFF",           "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
        "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"};
    for (int i = 0; i < kShadowKeywordCount; ++i)
        gShadowKeywords[i] = ShaderKeywordIndex(kShadowKeywordNames[i]);
    GetVertexLightKeyword();
    // The textures take their formats from the device's capabilities: built only once a device exists, as in
    // the player, whose class initialisation follows the device's creation.
    if (gGfxDevice != nullptr)
        CreateBuiltinTextures();
}

int GetShadowKeyword(int which)
{
    return which >= 0 && which < kShadowKeywordCount ? gShadowKeywords[which] : -1;
}

RenderSettings::RenderSettings(BaseAllocator* allocator, ObjectCreationMode mode)
    : LevelGameManager(allocator, mode), m_AmbientLight(0.2f, 0.2f, 0.2f, 1.0f), m_HaloStrength(0.5f),
      m_FlareStrength(1.0f), m_Fog(false), m_FogMode(3), m_FogColor(0.5f, 0.5f, 0.5f, 1.0f), m_LinearFogStart(0.0f),
      m_LinearFogEnd(300.0f), m_FogDensity(0.01f)
{
}

RenderSettings::~RenderSettings() = default;

// Repeats the constructor's defaults, so a changed default has to be changed in both places. The
// skybox, halo and cookie references are not reset here.
void RenderSettings::Reset()
{
    Super::Reset();
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    m_Fog = false;
    m_FogMode = 3;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_FogDensity = m_FogDensity < 0.0f ? 0.0f : (m_FogDensity > 1.0f ? 1.0f : m_FogDensity);
    m_HaloStrength = m_HaloStrength < 0.0f ? 0.0f : (m_HaloStrength > 1.0f ? 1.0f : m_HaloStrength);
}

void RenderSettings::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    ApplyFog();
    ApplyHaloTexture();
    if (gGfxDevice != nullptr)
        gGfxDevice->DisableLights(0);
    if ((mode & 1) == 0)
        RefreshLights();
}

// Scalars are spread over all four components. The values are written even with fog off; it is the
// scene fog mode of 0 that disables it.
void RenderSettings::ApplyFog()
{
    const float s = m_LinearFogStart, e = m_LinearFogEnd, d = m_FogDensity;
    SetBuiltinVector("zorva_FogStart", Vector4f(s, s, s, s));
    SetBuiltinVector("zorva_FogEnd", Vector4f(e, e, e, e));
    SetBuiltinVector("zorva_FogDensity", Vector4f(d, d, d, d));
    SetBuiltinVector("zorva_FogColor", Vector4f(m_FogColor.r, m_FogColor.g, m_FogColor.b, m_FogColor.a));
    Tintlore::SetSceneFogMode(m_Fog ? m_FogMode : 0);
}

// An unset or vanished texture falls back to the default one. SetHaloTexture only stores its
// argument, so this has to be called afterwards for a change to show.
void RenderSettings::ApplyHaloTexture()
{
    Texture2D* texture = m_HaloTexture.Resolve();
    if (texture == nullptr)
        texture = GetDefaultHaloTexture();
    Tintlore::GetGlobalProperties().SetTexture(HaloFalloffProperty(), texture);
}

void RenderSettings::ApplyAmbient()
{
    if (gGfxDevice != nullptr)
        gGfxDevice->SetAmbient(ColorRGBAf(m_AmbientLight.r * 0.5f, m_AmbientLight.g * 0.5f,
                                          m_AmbientLight.b * 0.5f, m_AmbientLight.a * 0.5f));
}

void RenderSettings::RefreshLights()
{
    // The search walks every live object; a level without lights (its
    // settings are made and awoken with each switch) has nothing to refresh.
    if (Light::CountLightsInMemory() == 0)
        return;
    // IDs are gathered first and resolved one at a time, so a light that disappears during the
    // loop is skipped.
    std::vector<SInt32> lights;
    FindObjectIDsOfClass(ClassID_Light, &lights);
    for (SInt32 id : lights)
    {
        if (Light* light = dynamic_zorva_cast<Light>(InstanceIDToObject(id)))
        {
            light->UpdateHalo();
            light->UpdateFlare();
        }
    }
}

// Uses the squared exponential curve whatever m_FogMode says. With density 0.01 and distance 100,
// x is 1 and the factor is 1 - exp(-1), about 0.63; at distance 0 it is 0.
float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    const float x = m_FogDensity * distance;
    return 1.0f - std::exp(-(x * x));
}

Zorva::Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial.Resolve();
}

void RenderSettings::SetSkyboxMaterial(Zorva::Material* material)
{
    m_SkyboxMaterial = PPtr<Zorva::Material>(material);
}

void RenderSettings::SetHaloTexture(Texture2D* texture)
{
    m_HaloTexture = PPtr<Texture2D>(texture);
}

RenderSettings* GetRenderSettingsPtr()
{
    return static_cast<RenderSettings*>(GetGameManager(kRenderSettings));
}

void RenderSkybox(Zorva::Material* material, const Camera& camera)
{
    GfxDeviceGLES* device = gGfxDevice;
    if (material == nullptr || device == nullptr)
        return;
    Shader* shader = material->GetShader();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedProjection = device->GetProjectionMatrix();

    // The near plane is pulled in to a hundredth, and the cube is scaled past the far plane: a far
    // of 1000 puts its faces 10000 units away. This works only because MakeInfinite removes the
    // far limit.
    const float nearPlane = camera.GetNear() * 0.01f;
    const float scale = camera.GetFar() * 10.0f;
    Matrix4x4f projection;
    if (!camera.GetOrthographic())
        projection = camera.GetProjectionMatrixWithNear(nearPlane);
    MakeInfinite(projection, nearPlane);
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    const Vector3f position = camera.GetPosition();
    // Elements 12 to 14 are the translation. Centring the cube on the camera keeps the sky at the
    // same apparent distance wherever the camera moves.
    world[12] = position.x;
    world[13] = position.y;
    world[14] = position.z;
    device->SetProjectionMatrix(projection);
    device->SetWorldMatrix(world);

    Tintlore::IntShader* intShader = shader != nullptr ? shader->GetIntShader() : nullptr;
    // Exactly six passes in the first subshader means one pass per cube face, so the face number
    // doubles as the pass number. Any other count takes the single-quad path.
    const bool sixPasses = intShader != nullptr && intShader->GetSubShaderCount() > 0 &&
                           intShader->GetSubShader(0).GetTotalPassCount() == 6;
    if (sixPasses)
    {
        for (int face = 0; face < 6; ++face)
            DrawSkyFace(*device, *material, shader, face, face);
    }
    else
    {
        // Identity view and a world matrix without translation fix the quad in front of the
        // camera, so the background ignores where the camera is and how it is turned.
        device->SetViewMatrix(Matrix4x4f::identity);
        Matrix4x4f background;
        background.SetScale(Vector3f(scale, scale, scale));
        device->SetWorldMatrix(background);
        DrawSkyFace(*device, *material, shader, kBackgroundFace, 0);
    }

    // Whatever is drawn next relies on the device matrices, so all three are restored on both
    // paths.
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
    device->SetProjectionMatrix(savedProjection);
}
