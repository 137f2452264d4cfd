/*
 * Finds the lights that reach an object, ranks them by importance and packs the best into a byte
 * buffer for later use. Entries hold a copy of each light's world bounds, so a change of position,
 * range or type must be pushed through UpdateEntry. GetLightsForObject writes a set and returns
 * its offset, ReadLightSet unpacks it, and SetupVertexLights programs the lights into the device.
 * The buffer holds plain Light pointers, so a set must be used before any of its lights is freed.
 */
#include "Runtime/Camera/LightManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "External/tintlore/Library/ShaderKeywords.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Scene.h"
#include "Runtime/GfxDevice/opengles/AABBUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"

namespace
{
const float kDirectionalExtent = 1000000.0f;
const float kSpotNear = 0.0001f;
const float kShadowedDirectionalFactor = 16.0f;

// Strict on every axis: boxes that only touch do not overlap.
inline bool BoundsOverlap(const AABB& a, const AABB& b)
{
    return std::fabs(a.m_Center.x - b.m_Center.x) < a.m_Extent.x + b.m_Extent.x &&
           std::fabs(a.m_Center.y - b.m_Center.y) < a.m_Extent.y + b.m_Extent.y &&
           std::fabs(a.m_Center.z - b.m_Center.z) < a.m_Extent.z + b.m_Extent.z;
}

// Large enough to outweigh ordinary scores: a white directional light with shadows at intensity 8
// reaches 8 × 16 = 128, still far below 1000.
inline float RenderModeBias(int mode)
{
    switch (mode)
    {
    case kLightRenderImportant: return 1000.0f;
    case kLightRenderNotImportant: return -1000.0f;
    default: return 0.0f;
    }
}

// The spot light's frustum in the object's draw space: P · S · W · M.
bool SpotReachesSlot(const Light& light, const SceneSlot& slot)
{
    // The caller has already checked IsValid, which asks for a spot range of at least 0.001. That
    // is above the near distance of 0.0001, so n - f below is not zero.
    const float n = kSpotNear, f = light.GetRange();
    Matrix4x4f projection;
    for (float& value : projection.m_Data)
        value = 0.0f;
    projection.Get(0, 0) = projection.Get(1, 1) = light.GetSpotCotangent();
    projection.Get(2, 2) = (f + n) / (n - f);
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = 2.0f * n * f / (n - f);
    // The light shines along its local +Z, while this projection looks down -Z, so z is mirrored
    // in between.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    // Carrying the frustum into the object's space lets the slot's bounds be tested as they are,
    // without transforming the box.
    Matrix4x4f lightClip, objectToLight, clip;
    MultiplyMatrices4x4_VFP(projection, flip, lightClip);
    MultiplyMatrices4x4_VFP(light.GetWorldToLocalMatrix(), slot.worldMatrix, objectToLight);
    MultiplyMatrices4x4_VFP(lightClip, objectToLight, clip);
    Plane planes[6];
    ExtractProjectionPlanes(clip, planes);
    return IntersectAABBFrustum(slot.bounds, planes);
}

// The point light's sphere in the object's draw space against the slot's bounds.
bool PointReachesSlot(const Light& light, const SceneSlot& slot)
{
    const Matrix4x4f& m = slot.worldMatrix;
    const float k = slot.invScale;
    // The dot products with the matrix columns apply the transpose, which for a uniform scale s is
    // s² times the inverse, hence the factor k² with k = 1/s. With s = 2 and a light 4 units away
    // along x: 4 × 2 × 0.25 = 2 local units, and a range of 10 becomes a radius of 5.
    const Vector3f d = light.GetWorldPosition() - Vector3f(m[12], m[13], m[14]);
    const float k2 = k * k;
    const Vector3f centre(k2 * (d.x * m[0] + d.y * m[1] + d.z * m[2]), k2 * (d.x * m[4] + d.y * m[5] + d.z * m[6]),
                          k2 * (d.x * m[8] + d.y * m[9] + d.z * m[10]));
    const float radius = k * light.GetRange();
    return SqrDistanceToAABB(centre, slot.bounds) < radius * radius;
}

// Highest importance first; the appended ranges are short, so insertion sort.
void SortByImportance(LightImportance* begin, LightImportance* end)
{
    for (LightImportance* i = begin + 1; i < end; ++i)
    {
        const LightImportance record = *i;
        LightImportance* j = i;
        // The strict comparison leaves equal lights in list order, so ties do not change places
        // between calls.
        while (j > begin && (j - 1)->importance < record.importance)
        {
            *j = *(j - 1);
            --j;
        }
        *j = record;
    }
}
} // namespace

LightManager::~LightManager()
{
    // The lights outlive their level's list only while the level is torn down: their entries are gone.
    for (Entry& entry : m_Entries)
        if (entry.light != nullptr)
            entry.light->m_LightListIndex = -1;
}

int LightManager::AddLight(Light& light)
{
    // The first freed entry is reused before the list grows.
    int index = -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (m_Entries[i].light == nullptr)
        {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index == -1)
    {
        if (m_Entries.size() == m_Entries.capacity())
            m_Entries.reserve(std::max<size_t>(1, m_Entries.capacity() * 2));
        m_Entries.emplace_back();
        index = static_cast<int>(m_Entries.size()) - 1;
    }
    m_Entries[index].light = &light;
    // The light's own index is still -1 here, as the caller stores it only after the return, so it
    // is passed along.
    UpdateEntry(light, index);
    return index;
}

// The entry is emptied, not erased: erasing would shift the later ones and make the indices held
// by their lights wrong.
void LightManager::RemoveLight(int index)
{
    if (index >= 0 && index < static_cast<int>(m_Entries.size()))
        m_Entries[index].light = nullptr;
}

void LightManager::UpdateEntry(Light& light, int index)
{
    if (index < 0 || index >= static_cast<int>(m_Entries.size()))
        return;
    Entry& entry = m_Entries[index];
    // Only spot and point lights have limited reach. Their bounds are a cube around the position,
    // so range 10 at the origin covers -10 to 10 on each axis.
    entry.testBounds = light.GetType() == kLightSpot || light.GetType() == kLightPoint;
    if (light.GetType() == kLightDirectional)
        entry.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f),
                            Vector3f(kDirectionalExtent, kDirectionalExtent, kDirectionalExtent));
    else
    {
        const float range = light.GetRange();
        entry.bounds = AABB(light.GetWorldPosition(), Vector3f(range, range, range));
    }
}

int LightManager::SelectLightsForObject(const SceneNode& node, const SceneSlot& slot, UInt32 layerBit,
                                        bool lightmapped, LightImportanceScratch& scratch) const
{
    // The scratch may already hold a caller's records; this call appends after them and sorts only
    // its own part.
    const size_t first = scratch.size();
    // Room for every entry is made up front, so push_back does not reallocate inside the loop.
    if (scratch.capacity() < first + m_Entries.size())
        scratch.reserve(std::max(first + m_Entries.size(), scratch.capacity() * 2));
    const AABB objectBounds = node.worldAABB;
    for (const Entry& entry : m_Entries)
    {
        Light* light = entry.light;
        // The overlap reads only the entry, so it goes first: every test must pass, and
        // most lights fail this one without the light being touched.
        if (light == nullptr || (entry.testBounds && !BoundsOverlap(objectBounds, entry.bounds)))
            continue;
        // The mode is 0 unless the light is actually lightmapped. Mode 2 drops the light for every
        // object, mode 1 only for lightmapped ones.
        const int lightmapping = light->GetLightmappingMode();
        if (lightmapping == 2 || (lightmapped && lightmapping == 1))
            continue;
        if ((light->GetCullingMask() & layerBit) == 0 || !light->IsValid())
            continue;
        const int type = light->GetType();
        if (type == kLightSpot)
        {
            // The cheap box test is repeated only where the entry's flag skipped it above, and
            // comes before the costlier frustum test.
            if ((!entry.testBounds && !BoundsOverlap(objectBounds, entry.bounds)) || !SpotReachesSlot(*light, slot))
                continue;
        }
        else if (type == kLightPoint)
        {
            if ((!entry.testBounds && !BoundsOverlap(objectBounds, entry.bounds)) ||
                !PointReachesSlot(*light, slot))
                continue;
        }
        const ColorRGBAf& color = light->GetColor();
        // The weights add up to 1, so a white light of intensity 2 scores 2 before attenuation.
        float importance = (0.3f * color.r + 0.59f * color.g + 0.11f * color.b) * light->GetIntensity();
        if (type == kLightDirectional)
        {
            if (light->GetShadows().m_Type != 0)
                importance *= kShadowedDirectionalFactor;
        }
        else
        {
            const Vector3f d = objectBounds.m_Center - light->GetWorldPosition();
            importance *= light->AttenuateApprox(d.x * d.x + d.y * d.y + d.z * d.z);
        }
        // Added after the attenuation, so distance cannot weaken the effect of the render mode.
        importance += RenderModeBias(light->GetRenderMode());
        scratch.push_back(LightImportance{light, importance});
    }
    SortByImportance(scratch.data() + first, scratch.data() + scratch.size());
    return static_cast<int>(scratch.size() - first);
}

size_t LightManager::GetLightsForObject(const SceneNode& node, bool lightmapped, LightSetBuffer& out,
                                        LightImportanceScratch& scratch) const
{
    const size_t offset = out.size();
    const size_t previous = scratch.size();
    int count = 0;
    // A node without slot or renderer still gets a block with count 0, so the returned offset can
    // be read like any other.
    if (node.slot != nullptr && node.renderer != nullptr)
    {
        const int layer = node.renderer->GetLayer();
        const UInt32 layerBit = layer >= 0 && layer < 32 ? (1u << layer) : 0u;
        count = SelectLightsForObject(node, *node.slot, layerBit, lightmapped, scratch);
    }
    const UInt32 n = static_cast<UInt32>(std::min(count, GetVertexLightLimit()));
    // A set is a 4-byte count followed by the pointers: two lights take 4 + 16 = 20 bytes with
    // 8-byte pointers. The pointers may therefore be unaligned, which is why both writer and
    // reader use memcpy.
    out.resize(offset + sizeof(UInt32) + n * sizeof(Light*));
    UInt8* write = out.data() + offset;
    std::memcpy(write, &n, sizeof(n));
    write += sizeof(n);
    for (UInt32 i = 0; i < n; ++i, write += sizeof(Light*))
        std::memcpy(write, &scratch[previous + i].light, sizeof(Light*));
    // Removes this call's records and leaves the caller's earlier ones.
    scratch.resize(previous);
    return offset;
}

int GetVertexLightLimit()
{
    return std::min<int>(gGraphicsCaps.maxLights, kMaxVertexLights);
}

int ReadLightSet(const LightSetBuffer& buffer, size_t offset, Light* lights[kMaxVertexLights])
{
    UInt32 n = 0;
    // An offset too close to the end for a count reads as an empty set.
    if (offset + sizeof(n) > buffer.size())
        return 0;
    std::memcpy(&n, buffer.data() + offset, sizeof(n));
    // Capped to the size of the caller's array; elements past the returned count are not written.
    const int count = std::min<int>(static_cast<int>(n), kMaxVertexLights);
    const UInt8* read = buffer.data() + offset + sizeof(n);
    for (int i = 0; i < count; ++i, read += sizeof(Light*))
        std::memcpy(&lights[i], read, sizeof(Light*));
    return count;
}

void SetupVertexLights(int count, Light* const* lights)
{
    if (gGfxDevice == nullptr)
        return;
    // A negative count becomes 0, and DisableLights is still called then.
    const int m = std::max(0, std::min(count, gGraphicsCaps.maxLights));
    for (int i = 0; i < m; ++i)
        lights[i]->ApplyToDevice(i);
    gGfxDevice->DisableLights(m);
}

int GetVertexLightKeyword()
{
    // Looked up on the first call only and reused afterwards.
    static const int keyword = ShaderKeywordIndex("VERTEXLIGHT_ON");
    return keyword;
}

// The list is a member of the render settings, so the pointer is good only as long as they are;
// callers must expect null when there are none.
LightManager* GetLightManagerPtr()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? &settings->GetLightManager() : nullptr;
}
