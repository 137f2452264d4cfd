// Lightmap settings: entries resolved to GPU texture names, the 254-lightmap
// cap on appending, and the stored form.
#include <gtest/gtest.h>

#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
using LightmapSettingsTest = TextureTest;

// Appending resolves each texture reference to a plain texture name, and reading plus awakening
// must rebuild the same list from the stored references.
TEST_F(LightmapSettingsTest, EntriesResolveToTextureNames)
{
    LightmapSettings* settings = NewTexture<LightmapSettings>();
    EXPECT_EQ(1, settings->GetLightmapsMode());
    EXPECT_TRUE(settings->GetResolvedLightmaps().empty());
    Texture2D* lightmap = NewTexture();
    Texture2D* indirect = NewTexture();
    LightmapData both{PPtr<Texture2D>(lightmap), PPtr<Texture2D>(indirect)};
    LightmapData direct{PPtr<Texture2D>(lightmap), PPtr<Texture2D>()};
    // No object has this instance ID. The entry resolves to name 0 but keeps its slot, so the
    // positions of the other lightmaps do not shift.
    LightmapData missing{PPtr<Texture2D>::FromInstanceID(-999998), PPtr<Texture2D>()};
    settings->AppendLightmaps({both, direct, missing});
    const auto& resolved = settings->GetResolvedLightmaps();
    ASSERT_EQ(3u, resolved.size());
    EXPECT_EQ(UInt32(lightmap->GetTextureID()), resolved[0].lightmap);
    EXPECT_EQ(UInt32(indirect->GetTextureID()), resolved[0].indirectLightmap);
    EXPECT_EQ(0u, resolved[1].indirectLightmap);
    EXPECT_EQ(0u, resolved[2].lightmap);

    std::vector<UInt8> bytes;
    WriteObjectToVector(*settings, bytes, 0);
    LightmapSettings* read = NewTexture<LightmapSettings>();
    ReadObjectFromVector(*read, bytes, 0);
    // The stored references are resolved by awakening, so this call has to come before the
    // resolved list is looked at.
    read->AwakeAfterLoad(0);
    ASSERT_EQ(3u, read->GetResolvedLightmaps().size());
    EXPECT_EQ(resolved[0].indirectLightmap, read->GetResolvedLightmaps()[0].indirectLightmap);
    std::vector<UInt8> again;
    WriteObjectToVector(*read, again, 0);
    // Writing the copy again must give identical bytes, which also covers the entry whose texture
    // does not exist.
    EXPECT_EQ(bytes, again);
}

TEST_F(LightmapSettingsTest, AppendingStopsAtTheLimit)
{
    LightmapSettings* settings = NewTexture<LightmapSettings>();
    // Default entries refer to no texture but still count towards the limit.
    settings->AppendLightmaps(std::vector<LightmapData>(250));
    EXPECT_EQ(0u, m_Log.Count());
    // 250 are in place, so 254 - 250 = 4 of these ten fit. The call keeps those and reports the
    // cut instead of refusing the whole batch.
    settings->AppendLightmaps(std::vector<LightmapData>(10));
    EXPECT_TRUE(m_Log.Contains("Can't append 10 lightmaps, since that would exceed the 254 lightmaps limit. "
                               "Appending only 4 lightmaps."));
    EXPECT_EQ(254u, settings->GetLightmaps().size());
    EXPECT_EQ(254u, settings->GetResolvedLightmaps().size());
    // With no room left an append adds nothing.
    settings->AppendLightmaps(std::vector<LightmapData>(1));
    EXPECT_EQ(254u, settings->GetLightmaps().size());
}
} // namespace
