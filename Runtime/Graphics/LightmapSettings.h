#pragma once
// LightmapSettings: the level manager (slot 20) that lists the level's baked
// lightmaps. Renderers refer to an entry by their lightmap index; after
// loading, every entry is resolved once to the GPU names of its two textures,
// so that rendering binds them without touching the object registry. Levels
// loaded additively append their lightmaps, up to 254 in all. Main thread only.
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

class LightmapSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kMaxLightmaps = 254,
    };
    // GPU texture names of one entry; 0 where the texture is missing.
    struct ResolvedLightmap
    {
        UInt32 lightmap;
        UInt32 indirectLightmap;
    };

    LightmapSettings(BaseAllocator* allocator, ObjectCreationMode mode) : LevelGameManager(allocator, mode) {}

    // Any mode: the resolved table is built again.
    void AwakeAfterLoad(int mode) override;

    // Appends as many as fit under the limit (the rest is reported) and resolves again.
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    const std::vector<ResolvedLightmap>& GetResolvedLightmaps() const { return m_Resolved; }
    int GetLightmapsMode() const { return m_LightmapsMode; }
    bool GetUseDualLightmapsInForward() const { return m_UseDualLightmapsInForward; }

private:
    void ResolveLightmaps();

    std::vector<ResolvedLightmap> m_Resolved;
    std::vector<LightmapData> m_Lightmaps;
    int m_LightmapsMode = 1;
    bool m_UseDualLightmapsInForward = false;
};

// The manager of slot 20, or null when the level has none.
LightmapSettings* GetLightmapSettings();

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Transfer(m_UseDualLightmapsInForward, "m_UseDualLightmapsInForward");
    transfer.Align();
}
