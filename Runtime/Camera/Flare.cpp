/*
 * Keeps a registry of flares, fades each one per camera, and draws the visible ones as textured
 * quads in camera space. LensFlare components and the light hooks obtain a handle and push their
 * state into the entry it indexes; FlareLayer adds the camera on its game object. Each camera has
 * a list of fade values parallel to the entries, so both must grow together. RenderFlares works on
 * the render manager's current camera: it first moves the fades by visibility, then writes four
 * vertices per flare element into the dynamic vertex buffer.
 */
#include "Runtime/Camera/Flare.h"

#include <cmath>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/VBO.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/MathTypes/Ray.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "External/tintlore/Library/FastPropertyName.h"

namespace
{
// Gives null until the builtin resources are ready. GetFlareRegistry then simply tries again on
// its next call.
Shader* FindBuiltinFlareShader()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    if (!resources.IsReady())
        return nullptr;
    return dynamic_zorva_cast<Shader>(resources.GetResource(ClassID_Shader, "Internal-Flare.shader"));
}

bool EnginePlayMode()
{
    return IsInPlayMode();
}

FlareShaderLookup* gShaderLookup = &FindBuiltinFlareShader;
FlarePlayModeQuery* gPlayModeQuery = &EnginePlayMode;

FastPropertyName FlareTextureProperty()
{
    static const CachedPropertyName name("_FlareTexture");
    return name.Get();
}

// Three floats, a packed colour and two floats make 12 + 4 + 8 = 24 bytes. Vertices are written
// straight into the buffer chunk, so padding would shift everything after the first one.
static_assert(sizeof(FlareVertex) == 24, "a flare vertex is position, colour and one texture coordinate");

Transform* TransformOf(const Zorva::Component& component)
{
    Zorva::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

Camera* CameraOf(const Zorva::Component& component)
{
    Zorva::GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
}
} // namespace

// Null is accepted and means that no shader is looked up, so no material gets created. The play
// mode query differs: null restores its default, because it is called without a check.
void SetFlareShaderLookup(FlareShaderLookup* lookup)
{
    gShaderLookup = lookup;
}

void SetFlarePlayModeQuery(FlarePlayModeQuery* query)
{
    gPlayModeQuery = query != nullptr ? query : &EnginePlayMode;
}

// Returns the texture rectangle of one image in a flare sheet. hx and hy are half a texel and pull
// edges inwards, so that filtering does not pick up the neighbouring image.
FlareImageRect GetFlareImageRect(int layout, UInt32 image, float hx, float hy)
{
    if (layout == 0)
    {
        if (image == 0)
            return {hx, hy, 1.0f - hx, 0.5f - hy};
        // Image 0 fills the first half of t, and the others form two columns below it in rows of
        // 0.25. Image 4 gives j = 3, column 1, row 1: s from 0.5 to 1 and t from 0.75 to 1, before
        // the inset. That is the last one that fits.
        const UInt32 j = image - 1;
        const float column = float(j % 2), row = float(j / 2);
        return {0.5f * column + hx, 0.5f + 0.25f * row + hy, 0.5f * (column + 1.0f) - hx,
                0.5f + 0.25f * (row + 1.0f) - hy};
    }
    if (layout == 1)
    {
        switch (image)
        {
        case 0: return {0.0f, 0.0f, 1.0f - hx, 0.5f - hy};
        case 1: return {0.0f, 0.5f, 0.5f - hx, 0.75f - hy};
        case 2: return {0.0f, 0.75f, 0.5f - hx, 1.0f - hy};
        default: break;
        }
        // From image 3 on, small cells fill the quarter where s and t both exceed 0.5, two per
        // row. Image 6 gives j = 3, column 1, row 1: s from 0.75 to 1 and t from 0.625 to 0.75,
        // before the inset.
        const UInt32 j = image - 3;
        const float column = float(j % 2), row = float(j / 2);
        return {0.5f + 0.25f * column + hx, 0.5f + 0.125f * row + hy, 0.5f + 0.25f * (column + 1.0f) - hx,
                0.5f + 0.125f * (row + 1.0f) - hy};
    }
    // Layouts 2 and up: a grid of (n - 1) by (n - 1); other values read as the whole texture.
    const UInt32 n = layout >= 2 ? UInt32(layout - 1) : 1u;
    // Layout 4 means n = 3, so image 5 lies in column 2, row 1: s from 2/3 to 1 and t from 1/3 to
    // 2/3, before the inset.
    const float c = 1.0f / float(n);
    const float column = float(image % n), row = float(image / n);
    return {column * c + hx, row * c + hy, (column + 1.0f) * c - hx, (row + 1.0f) * c - hy};
}

// ---------------------------------------------------------------------------

IMPLEMENT_CLASS(Flare)
IMPLEMENT_OBJECT_SERIALIZE(Flare)

Flare::Flare(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

void Flare::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // -1 marks the half texel size as unknown. WriteFlareVertices then works it out again, which
    // picks up a texture changed by the load.
    m_HalfTexelX = m_HalfTexelY = -1.0f;
}

void Flare::Reset()
{
    Super::Reset();
    m_Elements.assign(1, FlareElement());
    m_TextureLayout = 0;
    m_UseFog = true;
}

// ---------------------------------------------------------------------------

IMPLEMENT_CLASS(LensFlare)
IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

LensFlare::LensFlare(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

LensFlare::~LensFlare()
{
    // Normally gone with UnregisterFromManager; no material is made this late.
    if (m_Handle != -1)
        TheFlareRegistry().DeleteFlare(m_Handle);
}

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    // 6 is binary 110, so layers 1 and 2 are ignored by default.
    m_IgnoreLayers.m_Bits = 6;
    m_Directional = false;
}

void LensFlare::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Without a handle there is no entry to refresh; such a flare gets its first update from
    // RegisterWithManager.
    if ((mode & 1) == 0 && m_Handle != -1)
        UpdateFlare();
}

// The handle must come first, since UpdateFlare does nothing without one. The update must follow
// at once, because a reused entry still holds the state of its previous owner.
void LensFlare::RegisterWithManager()
{
    m_Handle = GetFlareRegistry().AddFlare();
    UpdateFlare();
}

void LensFlare::UnregisterFromManager()
{
    if (m_Handle != -1)
        GetFlareRegistry().DeleteFlare(m_Handle);
    // Forgetting the handle keeps the destructor from freeing the entry a second time, when
    // another flare may already have taken it over.
    m_Handle = -1;
}

void LensFlare::UpdateFlare()
{
    if (m_Handle == -1)
        return;
    Vector3f where(0.0f, 0.0f, 0.0f);
    // The entry's position field has two meanings: the world position, or for a directional flare
    // the direction its transform faces.
    if (Transform* transform = TransformOf(*this))
        where = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    Zorva::GameObject* gameObject = GetGameObject();
    // Layer 5 becomes the mask 32. A layer of 32 or more cannot be shifted into the mask and gives
    // 0, which makes UpdateVisibility pass over the flare.
    const UInt32 layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    GetFlareRegistry().UpdateFlare(m_Handle, m_Flare.Resolve(), where, m_Directional, m_Brightness, m_Color,
                                   layer < 32 ? int(1u << layer) : 0, int(m_IgnoreLayers.m_Bits));
}

// ---------------------------------------------------------------------------

IMPLEMENT_CLASS(FlareLayer)

void FlareLayer::RegisterWithManager()
{
    if (Camera* camera = CameraOf(*this))
        GetFlareRegistry().AddCamera(*camera);
}

void FlareLayer::UnregisterFromManager()
{
    if (Camera* camera = CameraOf(*this))
        GetFlareRegistry().RemoveCamera(*camera);
}

// ---------------------------------------------------------------------------

FlareRegistry& TheFlareRegistry()
{
    static FlareRegistry registry;
    return registry;
}

// Returns the registry and creates its material the first time a shader can be found. Use
// TheFlareRegistry where creating a material is unwanted.
FlareRegistry& GetFlareRegistry()
{
    FlareRegistry& registry = TheFlareRegistry();
    if (registry.GetMaterial() == nullptr)
        if (Shader* shader = gShaderLookup != nullptr ? gShaderLookup() : nullptr)
            registry.m_Material =
                Zorva::Material::CreateMaterial(*shader, Object::kEngineOwnedFlagBits)->GetInstanceID();
    return registry;
}

Zorva::Material* FlareRegistry::GetMaterial() const
{
    // The material is kept as an instance ID and looked up on every call, with 0 standing for
    // none.
    return m_Material != 0 ? dynamic_zorva_cast<Zorva::Material>(InstanceIDToObject(m_Material)) : nullptr;
}

// Takes the first free entry or appends one. Handles are indices and entries are never removed
// from the vector, so handles already given out stay valid.
int FlareRegistry::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (!m_Entries[i].used)
        {
            m_Entries[i].used = true;
            // A reused entry starts dark for every camera; otherwise the new flare would inherit
            // the fade of the old one.
            for (auto& [camera, fades] : m_Fades)
                fades[i] = 0.0f;
            return int(i);
        }
    }
    m_Entries.push_back(FlareEntry());
    // Each camera's list grows with the entries, which keeps a handle valid as an index into both.
    for (auto& [camera, fades] : m_Fades)
        fades.push_back(0.0f);
    return int(m_Entries.size()) - 1;
}

void FlareRegistry::UpdateFlare(int handle, Flare* flare, const Vector3f& positionOrDirection, bool directional,
                                float brightness, const ColorRGBAf& color, int layerMask, int ignoreLayers)
{
    if (handle < 0 || size_t(handle) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(handle)];
    entry.color = color;
    entry.position = positionOrDirection;
    // Stored as an instance ID, with 0 for no flare, and resolved again for each draw.
    entry.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.directional = directional;
}

// Only marks the entry as free. Its data and fades remain until AddFlare hands it out again, so
// readers must check used first.
void FlareRegistry::DeleteFlare(int handle)
{
    if (handle >= 0 && size_t(handle) < m_Entries.size())
        m_Entries[size_t(handle)].used = false;
}

void FlareRegistry::AddCamera(Camera& camera)
{
    std::vector<float>& fades = m_Fades[camera.GetInstanceID()];
    // One zero per existing entry. Adding a camera that is already present starts all its fades
    // over.
    fades.assign(m_Entries.size(), 0.0f);
}

void FlareRegistry::RemoveCamera(Camera& camera)
{
    m_Fades.erase(camera.GetInstanceID());
}

const std::vector<float>* FlareRegistry::GetFades(const Camera& camera) const
{
    auto found = m_Fades.find(camera.GetInstanceID());
    return found != m_Fades.end() ? &found->second : nullptr;
}

void FlareRegistry::UpdateVisibility()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    auto found = m_Fades.find(camera->GetInstanceID());
    if (found == m_Fades.end())
        return;
    std::vector<float>& fades = found->second;
    const TimeManager* time = GetTimeManager();
    // In play mode a flare gains 3 per second and is fully lit after a third of a second; it fades
    // out at half that rate. A frame of 0.02 s gives a step of 0.06 up or 0.03 down. Outside play
    // mode the step of 3 reaches either end at once.
    const float step = gPlayModeQuery() ? 3.0f * (time != nullptr ? time->GetDeltaTime() : 0.0f) : 3.0f;
    const float far = camera->GetFar();
    const Vector3f eye = camera->GetPosition();
    GameManager* physics = GetGameManager(kPhysicsManager);
    for (size_t i = 0; i < m_Entries.size() && i < fades.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        // A flare whose own layer is among its ignored ones is passed over and its fade stays
        // where it was. Layer 1 has the mask 2, and 2 & ~6 is 0.
        if (!entry.used || (entry.layerMask & ~entry.ignoreLayers) == 0)
            continue;
        // A point and its mirror through the eye project alike: a directional source (which lies
        // against the direction it faces) is tested along that direction.
        const Vector3f v = camera->WorldToViewportPoint(entry.directional ? eye + entry.position : entry.position);
        bool visible = IsFlareOnScreen(v, entry.directional, far);
        if (visible && physics != nullptr)
        {
            Vector3f direction;
            float length;
            if (entry.directional)
            {
                direction = Vector3f(-entry.position.x, -entry.position.y, -entry.position.z);
                length = 10000.0f;
            }
            else
            {
                // The ray ends at the flare, so objects behind it do not hide it. With the eye
                // exactly on the flare the length is zero, and a fixed direction avoids the
                // division.
                const Vector3f offset = entry.position - eye;
                length = Magnitude(offset);
                direction = length > 0.0f ? offset / length : Vector3f(0.0f, 0.0f, 1.0f);
            }
            // Ignored layers are taken out of the ray's mask, so their objects never block the
            // flare.
            visible = !physics->RaycastAny(Ray(eye, direction), length, ~entry.ignoreLayers);
        }
        float& f = fades[i];
        const float target = visible ? 1.0f : 0.0f;
        if (target > f)
            f = std::min(f + step, 1.0f);
        else if (target < f)
            f = std::max(f - step * 0.5f, 0.0f);
    }
}

// Draws nothing until GetFlareRegistry has created the material. Visibility is updated before the
// fades are read, so a change shows in the same call.
void FlareRegistry::RenderFlares()
{
    Zorva::Material* material = GetMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr)
        return;
    UpdateVisibility();
    GfxDeviceGLES* device = gGfxDevice;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (device == nullptr || camera == nullptr)
        return;
    auto found = m_Fades.find(camera->GetInstanceID());
    if (found == m_Fades.end())
        return;
    // Vertices are written in camera space, so the view matrix has to be identity while drawing.
    // Both saved matrices are put back at the end.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetViewMatrix(Matrix4x4f::identity);
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    const std::vector<float>& fades = found->second;
    Texture* lastTexture = nullptr;
    const VertexChannelAssigns* channels = nullptr;
    for (size_t i = 0; i < m_Entries.size() && i < fades.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        const float f = fades[i];
        Flare* flare = entry.used && f > 0.0f ? dynamic_zorva_cast<Flare>(InstanceIDToObject(entry.flare)) : nullptr;
        if (flare == nullptr)
            continue;
        Vector3f p;
        if (entry.directional)
        {
            // Puts the sprite at twice the near distance, opposite to the direction the flare
            // faces, clear of the near plane when seen straight ahead. A near plane of 0.3 gives a
            // scale of -0.6. Transforming it as a direction leaves out the camera's position.
            const float scale = -2.0f * camera->GetNear();
            worldToCamera.TransformDirection(
                Vector3f(scale * entry.position.x, scale * entry.position.y, scale * entry.position.z), p);
        }
        else
            worldToCamera.TransformPoint3x4(entry.position, p);
        Texture* texture = flare->m_FlareTexture.Resolve();
        // The pass is set only when the texture changes, so successive flares with the same
        // texture share one setup. The global texture is assigned before the pass is applied, so
        // that the pass can use it.
        if (texture != lastTexture)
        {
            Tintlore::GetGlobalProperties().SetTexture(FlareTextureProperty(), texture);
            channels = material->SetPassWithShader(0, shader, 0);
            lastTexture = texture;
        }
        // A texture-less flare before any pass was set has nothing to draw with.
        if (channels == nullptr)
            continue;
        DrawFlare(*flare, p, f * entry.brightness, entry, *channels);
    }
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// A directional flare has no real distance, so only a positional one is compared with the far
// plane. The viewport edges themselves count as off screen.
bool IsFlareOnScreen(const Vector3f& v, bool directional, float far)
{
    if (!directional && !(v.z < far))
        return false;
    return v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f;
}

// Writes four vertices per element, so out needs room for four times the element count, which is
// also the return value. p is the flare in camera space.
int WriteFlareVertices(Flare& flare, const Vector3f& p, float brightness, const FlareEntry& entry, FlareVertex* out)
{
    if (flare.m_HalfTexelX == -1.0f)
    {
        Texture* texture = flare.m_FlareTexture.Resolve();
        flare.m_HalfTexelX = texture != nullptr ? texture->GetTexelSizeX() * 0.5f : 0.0f;
        flare.m_HalfTexelY = texture != nullptr ? texture->GetTexelSizeY() * 0.5f : 0.0f;
    }
    // (dx, dy) is the unit direction from the view axis to the flare, used to turn rotating
    // elements. Close to the axis it falls back to (1, 0) rather than dividing by almost zero.
    const float lengthSquared = p.x * p.x + p.y * p.y;
    float dx = 1.0f, dy = 0.0f;
    if (lengthSquared > 1e-5f)
    {
        const float length = std::sqrt(lengthSquared);
        dx = p.x / length;
        dy = p.y / length;
    }
    float b = brightness;
    if (flare.m_UseFog)
        if (const RenderSettings* settings = GetRenderSettingsPtr())
            b *= 1.0f - settings->CalcFogFactor(p.z);
    for (const FlareElement& element : flare.m_Elements)
    {
        const FlareImageRect r =
            GetFlareImageRect(flare.m_TextureLayout, element.m_ImageIndex, flare.m_HalfTexelX, flare.m_HalfTexelY);
        // View depth is negative in front of the camera, so k is too: the sprite keeps its screen size.
        const float k = element.m_Size * p.z * (element.m_Zoom ? b * 0.01f : 0.01f);
        // The corners are (-a, -bb), (bb, -a), (a, bb) and (-bb, a) around the centre. Without
        // rotation both equal k, which gives an upright square. With rotation they follow (dx,
        // dy), and the factor 1.4, about the square root of 2, keeps the half diagonal nearly the
        // same. A size of 10 at depth -5 without zoom gives k = -0.5.
        const float a = element.m_Rotate ? k * 1.4f * dx : k;
        const float bb = element.m_Rotate ? k * 1.4f * dy : k;
        // Elements lie on the line through the flare and the screen centre: position 0 is on the
        // flare, 1 at the centre, and 2 mirrored on the far side.
        const float cx = p.x * (1.0f - element.m_Position), cy = p.y * (1.0f - element.m_Position);
        // An element with its own colour is always scaled by the brightness. One that takes the
        // flare's colour is scaled only when m_Fade is set.
        ColorRGBAf c;
        if (!element.m_UseLightColor)
            c = ColorRGBAf(element.m_Color.r * b, element.m_Color.g * b, element.m_Color.b * b, element.m_Color.a * b);
        else
        {
            c = ColorRGBAf(element.m_Color.r * entry.color.r, element.m_Color.g * entry.color.g,
                           element.m_Color.b * entry.color.b, element.m_Color.a * entry.color.a);
            if (element.m_Fade)
                c = ColorRGBAf(c.r * b, c.g * b, c.b * b, c.a * b);
        }
        // With k negative, the first vertex of an unrotated element is its top-right corner, which
        // is why it takes sEnd. Using 1 - t turns rows counted from the top of the sheet into
        // texture coordinates counted from the bottom.
        const ColorRGBA32 color = ColorToRGBA32(c);
        *out++ = {cx - a, cy - bb, p.z, color, r.sEnd, 1.0f - r.tStart};
        *out++ = {cx + bb, cy - a, p.z, color, r.sStart, 1.0f - r.tStart};
        *out++ = {cx + a, cy + bb, p.z, color, r.sStart, 1.0f - r.tEnd};
        *out++ = {cx - bb, cy + a, p.z, color, r.sEnd, 1.0f - r.tEnd};
    }
    return 4 * int(flare.m_Elements.size());
}

void FlareRegistry::DrawFlare(Flare& flare, const Vector3f& p, float brightness, const FlareEntry& entry,
                              const VertexChannelAssigns& channels)
{
    const int count = int(flare.m_Elements.size());
    DynamicVBO& vbo = gGfxDevice->GetDynamicVBO();
    // The channels must match the fields of FlareVertex, because the chunk is filled through that
    // type.
    const UInt32 mask = (1u << kGfxChannelVertex) | (1u << kGfxChannelColor) | (1u << kGfxChannelTexCoord0);
    void* memory = nullptr;
    if (count == 0 || !vbo.GetChunk(mask, UInt32(4 * count), 0, kDrawQuads, &memory, nullptr))
        return;
    WriteFlareVertices(flare, p, brightness, entry, static_cast<FlareVertex*>(memory));
    // The chunk is released with the number of vertices written before it is drawn. Three elements
    // make 12 vertices and 6 triangles.
    vbo.ReleaseChunk(UInt32(4 * count), 0);
    vbo.DrawChunk(channels, 2 * count);
}

// ---------------------------------------------------------------------------

void InstallFlareHooks()
{
    // Flares of lights go into the same registry as LensFlare components and share its handles,
    // fades and drawing.
    LightFlareHooks& hooks = GetLightFlareHooks();
    hooks.resolveFlare = [](SInt32 instanceID) -> Object*
    { return dynamic_zorva_cast<Flare>(InstanceIDToObject(instanceID)); };
    hooks.addFlare = [] { return GetFlareRegistry().AddFlare(); };
    hooks.updateFlare = [](int handle, Object& flare, const Vector3f& where, bool directional, float brightness,
                           const ColorRGBAf& color, UInt32 layerBit, UInt32 ignoreLayers)
    {
        // An object that is not a Flare becomes null here, and the entry then records that it has
        // no flare.
        GetFlareRegistry().UpdateFlare(handle, dynamic_zorva_cast<Flare>(&flare), where, directional, brightness, color,
                                       int(layerBit), int(ignoreLayers));
    };
    hooks.deleteFlare = [](int handle) { GetFlareRegistry().DeleteFlare(handle); };
}
