// The stored forms of lights, render settings and the halo manager: field
// order, types and flags, and a copy that writes the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ObjectTransfer.h"
#include "Runtime/Camera/Lights/Tests/LightTestSupport.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace
{
// "name:type" of the children after the first skip ones.
std::vector<std::string> Fields(const TypeTree& root, size_t skip)
{
    std::vector<std::string> fields;
    // Counts the children passed, not those kept: with a skip of 2, indexes 0 and 1 are dropped
    // and index 2 is the first one listed.
    size_t index = 0;
    for (const TypeTree& child : root.m_Children)
        if (index++ >= skip)
            fields.push_back(child.m_Name + ":" + child.m_Type);
    return fields;
}

// Looks at one flag bit only and gives 2048 or 0. A missing path gives -1, which matches neither,
// so the caller's comparison fails as well. Dots in the path lead into nested fields.
int Flags(const TypeTree& root, const char* path)
{
    const TypeTree* field = FindTypeTreeByPath(root.m_Children, path);
    EXPECT_NE(field, nullptr) << path;
    return field != nullptr ? (field->m_MetaFlag & 2048) : -1;
}
} // namespace

TEST_F(LightTest, LightStoresVersion3InItsFieldOrder)
{
    // The lists below are compared whole, so adding, renaming, retyping or moving a stored field
    // fails here. Such a change alters the stored layout and must be deliberate.
    Light& light = NewLight("light", kLightSpot);
    TypeTree root;
    GenerateTypeTree(light, root);
    EXPECT_EQ(root.m_Type, "Light");
    EXPECT_EQ(root.m_Version, 3);
    // After the behaviour's "m_GameObject" and "m_Enabled".
    EXPECT_EQ(Fields(root, 2),
              (std::vector<std::string>{"m_Type:int", "m_Color:ColorRGBA", "m_Intensity:float", "m_Range:float",
                                        "m_SpotAngle:float", "m_CookieSize:float", "m_Shadows:ShadowSettings",
                                        "m_Cookie:PPtr<Texture>", "m_DrawHalo:bool", "m_ActuallyLightmapped:bool",
                                        "m_Flare:PPtr<Flare>", "m_RenderMode:int", "m_CullingMask:BitField",
                                        "m_Lightmapping:int"}));
    const TypeTree* shadows = FindTypeTreeByPath(root.m_Children, "m_Shadows");
    // An assert, because the node is dereferenced on the next line.
    ASSERT_NE(shadows, nullptr);
    EXPECT_EQ(Fields(*shadows, 0), (std::vector<std::string>{"m_Type:int", "m_Resolution:int", "m_Strength:float",
                                                             "m_Bias:float", "m_Softness:float",
                                                             "m_SoftnessFade:float"}));
    // The two nested rows show that the flag belongs to the single field: the shadow type carries
    // it while the shadow resolution beside it does not.
    const struct
    {
        const char* path;
        int flags;
    } flags[] = {{"m_Type", 2048},        {"m_Color", 2048},         {"m_Intensity", 0},
                 {"m_Range", 2048},       {"m_SpotAngle", 2048},     {"m_CookieSize", 0},
                 {"m_Shadows.m_Type", 2048}, {"m_Shadows.m_Resolution", 0}, {"m_DrawHalo", 2048},
                 {"m_ActuallyLightmapped", 0}, {"m_RenderMode", 0}};
    for (const auto& c : flags)
        EXPECT_EQ(Flags(root, c.path), c.flags) << c.path;
}

TEST_F(LightTest, SettingsAndHalosStoreTheirFields)
{
    // Nothing is skipped for the settings: unlike a light, their tree starts directly with their
    // own fields.
    TypeTree settings;
    GenerateTypeTree(*m_Settings, settings);
    EXPECT_EQ(settings.m_Type, "RenderSettings");
    EXPECT_EQ(Fields(settings, 0),
              (std::vector<std::string>{"m_Fog:bool", "m_FogColor:ColorRGBA", "m_FogMode:int", "m_FogDensity:float",
                                        "m_LinearFogStart:float", "m_LinearFogEnd:float", "m_AmbientLight:ColorRGBA",
                                        "m_SkyboxMaterial:PPtr<Material>", "m_HaloStrength:float",
                                        "m_FlareStrength:float", "m_HaloTexture:PPtr<Texture2D>",
                                        "m_SpotCookie:PPtr<Texture2D>"}));
    for (const char* field : {"m_Fog", "m_FogColor", "m_FogMode", "m_AmbientLight", "m_SkyboxMaterial"})
        EXPECT_EQ(Flags(settings, field), 2048) << field;
    // The counterpart to the loop above: a field without the bit, so a tree that set it everywhere
    // would fail.
    EXPECT_EQ(Flags(settings, "m_HaloStrength"), 0);

    // The halo manager stores no fields at all, so its tree has a type name but no children.
    TypeTree halos;
    GenerateTypeTree(*m_Halos, halos);
    EXPECT_EQ(halos.m_Type, "HaloManager");
    EXPECT_TRUE(halos.m_Children.empty());
}

TEST_F(LightTest, CopiesWriteTheSameBytes)
{
    // The source is a spot light and the copy starts as a point light, so the type check below can
    // pass only if the type was really copied.
    Light& source = NewLight("source", kLightSpot);
    source.SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    source.SetIntensity(3.0f);
    source.SetRange(12.0f);
    source.SetSpotAngle(50.0f);
    // The mask has gaps, so a copy that kept only part of its bits would show.
    source.SetCullingMask(0x0F0F);
    source.SetRenderMode(kLightRenderImportant);
    source.SetLightmapping(2, true);
    source.GetShadows().m_Type = 1;
    Light& copy = NewLight("copy", kLightPoint);
    // Writes over the fields of an existing light; the copy stays a component of its own game
    // object.
    CopySerializedObject(source, copy);
    EXPECT_EQ(copy.GetType(), kLightSpot);
    EXPECT_EQ(copy.GetRange(), 12.0f);
    EXPECT_EQ(copy.GetSpotAngle(), 50.0f);
    EXPECT_EQ(copy.GetCullingMask(), 0x0F0Fu);
    EXPECT_EQ(copy.GetLightmappingMode(), 2);
    EXPECT_EQ(copy.GetShadows().m_Type, 1);
    // The copy was awoken: its device record and cotangent follow its new values.
    EXPECT_EQ(copy.GetDeviceLight().spotAngle, 50.0f);
    // The cotangent is of half the spot angle: 50 degrees gives 1 / tan 25 = 2.1445. It is derived
    // from the angle, so a copy that only moved the stored fields would still hold the value for
    // its old angle.
    EXPECT_NEAR(copy.GetSpotCotangent(), 1.0f / std::tan(25.0f * static_cast<float>(M_PI) / 180.0f), 1e-5f);
    // Comparing the written bytes also covers stored fields that have no check of their own above.
    std::vector<UInt8> first, second;
    WriteObjectToVector(source, first, 0);
    WriteObjectToVector(copy, second, 0);
    // Past the game object reference, which is each component's own.
    ASSERT_EQ(first.size(), second.size());
    // Makes sure the iterators 8 bytes in stay inside both vectors, whose sizes were just found
    // equal.
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(std::vector<UInt8>(first.begin() + 8, first.end()), std::vector<UInt8>(second.begin() + 8, second.end()));
}
