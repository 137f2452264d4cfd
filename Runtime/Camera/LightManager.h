#pragma once
// LightManager: the list of the level's registered lights (it lives in the
// level's RenderSettings) and the per-object light selection of the vertex-lit
// loop: for one visible object, which lights reach it, most important first.
// Entries are never removed, only freed, and a freed entry is reused by the
// next light added. Main thread only.
//
// A light set, as appended to the render pass's buffer: a 32-bit count n
// followed by n Light pointers (8 bytes each here), unaligned; read it with
// ReadLightSet.
#include <vector>

#include "Runtime/MathTypes/AABB.h"
#include "Runtime/Utilities/BaseTypes.h"

class Light;
struct SceneNode;
struct SceneSlot;

struct LightImportance
{
    Light* light;
    float importance;
};

typedef std::vector<LightImportance> LightImportanceScratch;
typedef std::vector<UInt8> LightSetBuffer;

enum
{
    kMaxVertexLights = 8,
};

class LightManager
{
public:
    struct Entry
    {
        AABB bounds;
        Light* light = nullptr;
        // Spot and point lights reach only objects whose bounds overlap the entry's.
        bool testBounds = false;
    };

    LightManager() = default;
    // Lights still listed lose their entry index.
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // The first free entry, else a new one; filled from the light.
    int AddLight(Light& light);
    void RemoveLight(int index);
    // Refills the entry's bounds from the light's cached position and range.
    void UpdateEntry(Light& light, int index);

    // Appends (light, importance) for every light that reaches the object, then
    // sorts the appended records, highest importance first; returns their count.
    int SelectLightsForObject(const SceneNode& node, const SceneSlot& slot, UInt32 layerBit, bool lightmapped,
                              LightImportanceScratch& scratch) const;
    // Appends the object's light set (at most the light limit) to the buffer and
    // answers its offset there; the scratch array keeps its length. The node must
    // have a slot.
    size_t GetLightsForObject(const SceneNode& node, bool lightmapped, LightSetBuffer& out,
                              LightImportanceScratch& scratch) const;

    int GetEntryCount() const { return static_cast<int>(m_Entries.size()); }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

private:
    std::vector<Entry> m_Entries;
};

// The device's light count when it is at most 8, else 8.
int GetVertexLightLimit();
// The light set at the offset: its count, and up to kMaxVertexLights lights copied out.
int ReadLightSet(const LightSetBuffer& buffer, size_t offset, Light* lights[kMaxVertexLights]);
// Programs the first min(count, device light count) lights into device lights
// 0, 1, ... and switches the device's other lights off.
void SetupVertexLights(int count, Light* const* lights);
// The index of the shader keyword "VERTEXLIGHT_ON".
int GetVertexLightKeyword();

// The light list of the current level's render settings, or null.
LightManager* GetLightManagerPtr();
