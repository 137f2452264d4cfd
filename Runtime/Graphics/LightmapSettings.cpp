/*
 * Keeps a table of GPU texture names in step with the level's list of lightmap references. Loading
 * and appending both end in ResolveLightmaps, which rebuilds the whole table, so entry i of one
 * describes entry i of the other. The names are a snapshot: a texture that gets another name later
 * is not noticed until the next resolve.
 */
#include "Runtime/Graphics/LightmapSettings.h"

#include <algorithm>

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
UInt32 TextureName(const PPtr<Texture2D>& reference)
{
    const Texture2D* texture = reference.Resolve();
    return texture != nullptr ? static_cast<UInt32>(texture->GetTextureID()) : 0;
}
} // namespace

IMPLEMENT_CLASS(LightmapSettings)
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

void LightmapSettings::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    ResolveLightmaps();
}

void LightmapSettings::ResolveLightmaps()
{
    m_Resolved.assign(m_Lightmaps.size(), ResolvedLightmap{0, 0});
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        m_Resolved[i].lightmap = TextureName(m_Lightmaps[i].m_Lightmap);
        m_Resolved[i].indirectLightmap = TextureName(m_Lightmaps[i].m_IndirectLightmap);
    }
}

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const int current = static_cast<int>(m_Lightmaps.size());
    int count = static_cast<int>(lightmaps.size());
    // With 250 entries held and 10 offered, 260 exceeds 254 and only the first 4 are added.
    if (current + count > kMaxLightmaps)
    {
        ErrorString(
            FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. "
                         "Appending only %i lightmaps. Objects that use lightmaps past that limit won't get "
                         "proper lightmaps.",
                         count, int(kMaxLightmaps), kMaxLightmaps - current));
        // A loaded list may already be longer than the limit, and the count must not go negative.
        count = std::max(kMaxLightmaps - current, 0);
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + count);
    ResolveLightmaps();
}

LightmapSettings* GetLightmapSettings()
{
    return dynamic_zorva_cast<LightmapSettings>(GetGameManager(kLightmapSettings));
}
