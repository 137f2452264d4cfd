/*
 * Keeps a list of glowing discs for lights and draws them as camera-facing sprites in one triangle
 * strip. A caller takes a handle from AddHalo, fills the entry through UpdateHalo and gives the
 * handle back to DeleteHalo. AwakeAfterLoad registers the manager for rendering and makes the
 * shared material; Render then moves the entries into the current camera's space, drops or fades
 * those too close, and writes the rest straight into the device's dynamic vertex buffer. The
 * material is held by instance ID in a file-level variable, so it is shared between managers.
 */
#include "Runtime/Camera/HaloManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
SInt32 gHaloMaterial = 0;

Shader* FindBuiltinHaloShader()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    if (!resources.IsReady())
        return nullptr;
    return dynamic_zorva_cast<Shader>(resources.GetResource(ClassID_Shader, "Internal-Halo.shader"));
}

HaloShaderLookup* gShaderLookup = &FindBuiltinHaloShader;

// Made once from the built-in shader and shared by every level's manager.
void CreateHaloMaterialOnce()
{
    // Tests the object behind the ID, not the ID itself, so a material that no longer resolves is
    // made again. If no shader is found, the next manager to awake tries once more.
    if (GetHaloMaterial() != nullptr)
        return;
    if (Shader* shader = gShaderLookup != nullptr ? gShaderLookup() : nullptr)
        gHaloMaterial = Zorva::Material::CreateMaterial(*shader, Object::kEngineOwnedFlagBits)->GetInstanceID();
}

// Written straight into vertex buffer memory, so the field order and size must match the position,
// colour and texture coordinate channels Render asks for.
struct HaloVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "a halo vertex is position, colour and one texture coordinate");

// Each channel times t / 256.
ColorRGBA32 ScaleColor(const ColorRGBA32& c, int t)
{
    return ColorRGBA32(static_cast<UInt8>((c.r * t) / 256), static_cast<UInt8>((c.g * t) / 256),
                       static_cast<UInt8>((c.b * t) / 256), static_cast<UInt8>((c.a * t) / 256));
}

// The eight-sided fan of one halo, joined to its neighbours by its doubled first and last vertices.
HaloVertex* WriteHalo(HaloVertex* out, const Vector3f& v, float s, const ColorRGBA32& color)
{
    // The centre is pulled towards the camera by a third of the half-width, making a shallow cone
    // instead of a flat disc. Render accepts z <= -s, so the centre stays at or beyond 0.667 s in
    // front of the camera.
    const float cx = v.x, cy = v.y, z = v.z, zc = v.z + 0.333f * s;
    const float l = cx - s, r = cx + s, b = cy - s, t = cy + s;
    const HaloVertex centre = {cx, cy, zc, color, 0.5f, 0.5f};
    const HaloVertex rim[8] = {{l, cy, z, color, 0.0f, 0.5f}, {l, b, z, color, 0.0f, 0.0f},
                               {cx, b, z, color, 0.5f, 0.0f}, {r, b, z, color, 1.0f, 0.0f},
                               {r, cy, z, color, 1.0f, 0.5f}, {r, t, z, color, 1.0f, 1.0f},
                               {cx, t, z, color, 0.5f, 1.0f}, {l, t, z, color, 0.0f, 1.0f}};
    *out++ = centre;
    // Repeating the centre before every rim vertex turns the strip into a fan: rim 0, centre, rim
    // 1 is a visible triangle, while centre, rim 1, centre has no area. The total is 1 + 16 + 4 =
    // 21 vertices, which must equal kVerticesPerHalo.
    for (const HaloVertex& vertex : rim)
    {
        *out++ = centre;
        *out++ = vertex;
    }
    *out++ = centre;
    *out++ = rim[0];
    *out++ = centre;
    *out++ = centre;
    return out;
}
} // namespace

void SetHaloShaderLookup(HaloShaderLookup* lookup)
{
    // Affects later material creation; a material that already exists keeps its shader. Null means
    // no material gets made, it does not bring back the built-in lookup.
    gShaderLookup = lookup;
}

Zorva::Material* GetHaloMaterial()
{
    return gHaloMaterial != 0 ? dynamic_zorva_cast<Zorva::Material>(InstanceIDToObject(gHaloMaterial)) : nullptr;
}

IMPLEMENT_CLASS(HaloManager)
IMPLEMENT_OBJECT_SERIALIZE(HaloManager)

HaloManager::HaloManager(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}

HaloManager::~HaloManager()
{
    // The render manager holds a plain pointer to this object, so it has to be dropped before the
    // object goes.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(this);
    // Lights that outlive their level's manager must not delete a later manager's halo by its handle.
    if (!m_Halos.empty())
    {
        // Entries do not record which light owns them, so every light found has its handle
        // cleared.
        std::vector<SInt32> lights;
        FindObjectIDsOfClass(ClassID_Light, &lights);
        for (SInt32 id : lights)
            if (Light* light = dynamic_zorva_cast<Light>(InstanceIDToObject(id)))
                light->m_HaloHandle = 0;
    }
}

void HaloManager::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        // Awakened again (a reload): still one registration.
        manager->RemoveRenderable(this);
        manager->AddRenderable(this, kRenderQueue);
    }
    CreateHaloMaterialOnce();
}

int HaloManager::AddHalo()
{
    HaloEntry entry;
    // Relies on the list being in ascending handle order, so the last entry has the highest. With
    // 1, 2, 3 stored, deleting 2 makes the next handle 4, while deleting 3 makes it 3 again. Zero
    // is not given out, which lets lights use it for "no halo".
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size,
                             UInt32 layerBit)
{
    for (HaloEntry& entry : m_Halos)
    {
        // An unknown handle, such as 0, falls through the loop and changes nothing.
        if (entry.handle == handle)
        {
            entry.position = position;
            entry.color = color;
            entry.size = size;
            entry.layerBit = layerBit;
            return;
        }
    }
}

void HaloManager::DeleteHalo(int handle)
{
    // Erasing keeps the order of the remaining entries, which AddHalo needs.
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [&](const HaloEntry& e) { return e.handle == handle; });
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

void HaloManager::Render()
{
    if (m_Halos.empty())
        return;
    GfxDeviceGLES* device = gGfxDevice;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    Zorva::Material* material = GetHaloMaterial();
    // Without the halo shader there is nothing sound to draw with.
    if (device == nullptr || camera == nullptr || material == nullptr)
        return;
    Shader* shader = material->GetShader();
    // The cap counts stored entries before culling, so it bounds the buffer request even if all of
    // them turn out to be visible.
    const int n = std::min<int>(static_cast<int>(m_Halos.size()), kMaxHalosPerCamera);

    DynamicVBO& vbo = device->GetDynamicVBO();
    const UInt32 channels = (1u << kGfxChannelVertex) | (1u << kGfxChannelColor) | (1u << kGfxChannelTexCoord0);
    void* memory = nullptr;
    if (!vbo.GetChunk(channels, kVerticesPerHalo * n, 0, kDrawTriangleStrip, &memory, nullptr))
        return;

    const UInt32 cullingMask = camera->GetCullingMask();
    const Matrix4x4f& worldToCamera = camera->GetWorldToCameraMatrix();
    HaloVertex* out = static_cast<HaloVertex*>(memory);
    int drawn = 0;
    for (int i = 0; i < n; ++i)
    {
        const HaloEntry& halo = m_Halos[i];
        Vector3f v;
        worldToCamera.TransformPoint3x4(halo.position, v);
        const float s = halo.size;
        // The camera looks down negative z, so a halo is kept when its centre lies at least its
        // half-width ahead. The negated test also rejects a NaN depth.
        if (!(v.z <= -s) || (halo.layerBit & cullingMask) == 0)
            continue;
        ColorRGBA32 color = halo.color;
        if (v.z > -2.0f * s)
        {
            // Fades from full at two half-widths away to nothing at one. With s = 2 and z = -3, f
            // is 382.5 - 255 + 0.5 = 128, and a channel of 200 becomes 100. A size of zero does
            // not get here, so the division is sound.
            float f = v.z * -255.0f / s - 255.0f + 0.5f;
            if (f < 0.0f)
                f -= 0.99999994f;
            color = ScaleColor(color, static_cast<int>(f));
        }
        out = WriteHalo(out, v, s, color);
        ++drawn;
    }
    // The chunk was sized for n halos, but culling may have left fewer, so the used count is
    // passed. This must come before the early return, or the chunk would stay open.
    vbo.ReleaseChunk(kVerticesPerHalo * drawn, 0);
    if (drawn == 0)
        return;

    // The vertices are already in camera space, so the view becomes identity for the draw and the
    // old matrices are put back for whatever renders next.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    device->SetViewMatrix(Matrix4x4f::identity);
    if (const VertexChannelAssigns* assigns = material->SetPassWithShader(0, shader, 0))
        vbo.DrawChunk(*assigns, kTrianglesPerHalo * drawn);
    device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

HaloManager* GetHaloManagerPtr()
{
    return static_cast<HaloManager*>(GetGameManager(kHaloManager));
}
