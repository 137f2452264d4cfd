// The built-in textures exist once per process, so one test checks them all.
#include <gtest/gtest.h>

#include <cstring>

#include "External/tintlore/Library/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"

namespace
{
// Counts live objects of class Texture or derived from it, whoever made them, so one count alone
// says nothing; the test compares counts taken before and after a call.
int CountLiveTextures()
{
    int count = 0;
    ForEachLiveObject([&](Object* object) { count += IsObjectDerivedFrom(object, ClassID_Texture) ? 1 : 0; });
    return count;
}

// Reads one stored byte of the texture's first image. The byte offset is x times the format's
// pixel size plus the channel, so for Alpha8, with one byte a pixel, the channel must be 0.
int TexelOf(Texture2D& texture, int x, int y, int channel)
{
    ImageReference image;
    EXPECT_TRUE(texture.GetImageReference(image, 0, 0));
    return image.GetRowPtr(y)[x * GetBytesFromTextureFormat(image.GetFormat()) + channel];
}
} // namespace

TEST_F(TextureTest, BuiltinTexturesAreMadeOnceWithTheirBindings)
{
    CreateDevice();
    // The checks below rest on these two answers: with neither 3D textures nor cubemaps on the
    // device, nine textures are made and both of those dimensions give 0 as their default.
    ASSERT_FALSE(gGraphicsCaps.has3DTexture);
    ASSERT_FALSE(gGraphicsCaps.hasCubeMap);
    const int before = CountLiveTextures();
    CreateBuiltinTextures();
    const int made = CountLiveTextures() - before;
    // A second call has to leave the count as it was, so that code which asks again neither leaks
    // textures nor changes the ids that bindings already hold.
    CreateBuiltinTextures();
    EXPECT_EQ(CountLiveTextures() - before, made);
    EXPECT_EQ(made, 9); // seven 2D textures, the attenuation ramp and the grey default

    Texture2D* white = GetBuiltinWhiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->GetFlagBits(), Object::kEngineOwnedFlagBits);
    EXPECT_EQ(white->GetSettings().m_Aniso, 0);
    EXPECT_EQ(FindBuiltinTextureBinding("white")->textureID, white->GetTextureID());
    EXPECT_EQ(FindBuiltinTextureBinding("white")->width, 4);
    // These names are aliases: they share the id of the black texture instead of having textures
    // of their own. With gray and grey also sharing one, eleven bindings need fewer than eleven
    // textures.
    for (const char* name : {"black", "lightmap", "zorva_Lightmap", "zorva_LightmapInd"})
        EXPECT_EQ(FindBuiltinTextureBinding(name)->textureID, GetBlackTextureID()) << name;
    EXPECT_EQ(FindBuiltinTextureBinding("gray")->textureID, FindBuiltinTextureBinding("grey")->textureID);
    EXPECT_EQ(FindBuiltinTextureBinding("grayscaleRamp")->width, 256);
    // An unknown name gives null, so the result may be dereferenced unchecked only for names known
    // to be in the table, as above.
    EXPECT_EQ(FindBuiltinTextureBinding("nothing"), nullptr);
    // The table is also read by index, so its order is fixed here as well as its names. A list
    // longer than the count does not compile, and a shorter one leaves null entries that match no
    // name.
    const char* const order[kBuiltinTextureBindingCount] = {"white",
                                                            "black",
                                                            "red",
                                                            "gray",
                                                            "grey",
                                                            "grayscaleRamp",
                                                            "greyscaleRamp",
                                                            "bump",
                                                            "lightmap",
                                                            "zorva_Lightmap",
                                                            "zorva_LightmapInd"};
    for (int i = 0; i < kBuiltinTextureBindingCount; ++i)
    {
        EXPECT_STREQ(GetBuiltinTextureBindings()[i].name, order[i]);
        EXPECT_NE(GetBuiltinTextureBindings()[i].textureID, 0) << order[i];
        // Shaders see each one under its name: a material's unset texture
        // falls back to it ("white" and the like).
        int slot = -1;
        // This has to stop the test on failure, because the slot would still be -1 when GetTexEnv
        // is called with it.
        ASSERT_TRUE(FindBuiltinTexEnvParam(order[i], &slot)) << order[i];
        EXPECT_EQ(GetBuiltinShaderParamValues().GetTexEnv(slot)->GetDrawingTextureID(),
                  GetBuiltinTextureBindings()[i].textureID)
            << order[i];
    }

    Texture2D* halo = GetDefaultHaloTexture();
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->GetTextureFormat(), kTexFormatAlpha8);
    // The four texels fit 255 x (1 - r2), with r2 measured from (32, 32) in units of 32 texels and
    // the result held at 0. Texel (48, 32) is 0.5 away, so r2 = 0.25 and 191.25 is stored as 191;
    // the corner has r2 = 2 and stays at 0.
    EXPECT_EQ(TexelOf(*halo, 32, 32, 0), 255);
    EXPECT_EQ(TexelOf(*halo, 0, 0, 0), 0);
    EXPECT_EQ(TexelOf(*halo, 32, 0, 0), 0);
    EXPECT_EQ(TexelOf(*halo, 48, 32, 0), 191); // r2 = 0.25
    EXPECT_EQ(halo->GetSettings().m_WrapMode, kTexWrapClamp);

    Texture2D* ramp = GetAttenuationRampTexture();
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->GetTextureFormat(), kTexFormatAlpha8);
    // The ramp is 1024 texels wide and runs from full light in column 0 to none in column 1023, so
    // whatever samples beyond the light's range at the clamped end finds no light.
    EXPECT_EQ(TexelOf(*ramp, 0, 0, 0), 255);
    EXPECT_EQ(TexelOf(*ramp, 1023, 0, 0), 0);

    // A dimension the device lacks, or no dimension at all, gives id 0 instead of a texture of
    // another kind. A request for any dimension gets the 2D default.
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDim3D), 0);
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDimCube), 0);
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDimNone), 0);
    EXPECT_NE(GetDefaultTextureForDimension(kTexDim2D), 0);
    EXPECT_EQ(GetDefaultTextureForDimension(kTexDimAny), GetDefaultTextureForDimension(kTexDim2D));

    // The greyscale ramp on the GPU: column 200 is (200, 200, 200, 200).
    const std::vector<UInt8> rampPixels =
        ReadBack(FindBuiltinTextureBinding("grayscaleRamp")->textureID, 256, 2);
    // The pixels read back take four bytes each, so column 200 of the first row is bytes 800 to
    // 803.
    EXPECT_EQ(std::vector<UInt8>(rampPixels.begin() + 800, rampPixels.begin() + 804),
              (std::vector<UInt8>{200, 200, 200, 200}));
}

TEST(LightAttenuation, TheTaperStartsAt064000005AndRunsFor035999995)
{
    // Exact floats: the taper's constants differ from 0.64f and 1 - 0.64f in the last bits, and so
    // does every value past the start.
    const struct
    {
        float x;
        float falloff;
    } cases[] = {
        {0.0f, 1.0f},
        {0x1.47ae14p-1f /* 0.64f */, 0x1.e1e1e2p-5f},
        {0x1.47ae18p-1f /* just past 0.64000005 */, 0x1.e1e1d8p-5f},
        {0x1.48p-1f /* column 656 of 1024 */, 0x1.e09aa4p-5f},
        {0x1.666666p-1f /* 0.7 */, 0x1.710254p-5f},
        {0x1.a3d70ap-1f /* 0.82 */, 0x1.7d05fap-6f},
        {0x1.fae148p-1f /* 0.99 */, 0x1.1ac97ap-10f},
        {1.0f, 0.0f},
        {2.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LightAttenuationFalloff(c.x), c.falloff) << c.x;
}

TEST_F(TextureTest, GeneratedCubemapFacesFollowTheirDirections)
{
    // With two texels a side, s and t are -1 or 1, so the samples lie on the face's edges and not
    // at texel centres. Centres would give 0.5 and -0.5, hence 150 and 50 where 200 and 0 are
    // expected.
    Cubemap* cube = BuildGeneratedCubemap(2, kTexFormatRGBA32,
                                          [](UInt8* texel, float x, float y, float z)
                                          {
                                              // Maps a direction component from -1..1 to 0..200,
                                              // so that the bytes of a texel show which direction
                                              // it was made for.
                                              texel[0] = UInt8((x + 1) * 100);
                                              texel[1] = UInt8((y + 1) * 100);
                                              texel[2] = UInt8((z + 1) * 100);
                                              texel[3] = 255;
                                          });
    m_Objects.push_back(cube->GetInstanceID());
    ASSERT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetSettings().m_WrapMode, kTexWrapClamp);
    const UInt8* data = cube->GetRawImageData();
    // The faces follow one another in the order +X, -X, +Y, -Y, +Z, -Z, each of this many bytes,
    // so +Y starts at 2 x face and -Z at 5 x face.
    const int face = cube->GetCompleteImageSize();
    // Texel (0, 0): s = t = -1. +X: (1, 1, 1); -Z: (1, 1, -1); +Y: (-1, 1, -1).
    EXPECT_EQ(std::vector<UInt8>(data, data + 3), (std::vector<UInt8>{200, 200, 200}));
    EXPECT_EQ(std::vector<UInt8>(data + 5 * face, data + 5 * face + 3), (std::vector<UInt8>{200, 200, 0}));
    EXPECT_EQ(std::vector<UInt8>(data + 2 * face, data + 2 * face + 3), (std::vector<UInt8>{0, 200, 0}));
}
