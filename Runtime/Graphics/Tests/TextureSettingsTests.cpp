// Sampling settings, the anisotropy modes and the master texture limit.
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/BlockAllocator.h"

namespace
{
class TextureSettingsTest : public TextureTest
{
protected:
    void TearDown() override
    {
        // The mode is static and would carry over into the next test. It goes back to 1 before the
        // base class destroys the textures and the device.
        Texture::SetAnisotropicFilteringMode(1);
        TextureTest::TearDown();
    }

    // Callers create the device first, so that the update has somewhere to upload to. The fill
    // covers the complete image size, mip levels included, because the update does not build the
    // smaller levels from the top one.
    Texture2D* UploadedTexture()
    {
        Texture2D* texture = NewTexture();
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask, 1));
        std::memset(texture->GetRawImageData(), 60, texture->GetCompleteImageSize());
        texture->UpdateImageDataNoMipRebuild();
        return texture;
    }
};
} // namespace

TEST_F(TextureSettingsTest, EffectiveAnisotropyFollowsTheMode)
{
    // Mode 1 keeps the texture's own value, mode 0 forces 1 and mode 2 raises it, here from 4 to
    // 9. A value of 0 gives 1 in all three modes, nearest filtering gives 1 even in mode 2, and 40
    // ends at 16.
    const struct
    {
        int aniso, filter, mode, expected;
    } cases[] = {
        {4, kTexFilterBilinear, 1, 4}, {4, kTexFilterBilinear, 0, 1},    {4, kTexFilterBilinear, 2, 9},
        {0, kTexFilterBilinear, 1, 1}, {0, kTexFilterBilinear, 0, 1},    {0, kTexFilterBilinear, 2, 1},
        {4, kTexFilterNearest, 2, 1},  {40, kTexFilterTrilinear, 2, 16},
    };
    for (const auto& c : cases)
    {
        Texture::SetAnisotropicFilteringMode(c.mode);
        GLTextureSettings settings;
        settings.m_Aniso = c.aniso;
        settings.m_FilterMode = c.filter;
        EXPECT_EQ(settings.GetEffectiveAniso(), c.expected)
            << c.aniso << " " << c.filter << " mode " << c.mode;
    }
}

TEST_F(TextureSettingsTest, ConsistencyClampsFilterAndWrapOnly)
{
    Texture2D* texture = NewTexture();
    // The values are filter 5, anisotropy -7, mip bias 3.5 and wrap -3. The filter comes down to 2
    // and the wrap mode goes up to 0, while the odd anisotropy stays as stored.
    texture->GetSettings() = GLTextureSettings{5, -7, 3.5f, -3};
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 0);
    EXPECT_EQ(texture->GetSettings().m_Aniso, -7);
    EXPECT_FLOAT_EQ(texture->GetSettings().m_MipBias, 3.5f);
}

TEST_F(TextureSettingsTest, AnisotropyLimitsOutsideTheRangeAreReported)
{
    GLTextureSettings::SetAnisoLimits(0, 17);
    EXPECT_TRUE(m_Log.Contains("gUserMinAniso < 1"));
    EXPECT_TRUE(m_Log.Contains("gUserMaxAniso > 16"));
    EXPECT_EQ(GLTextureSettings::GetMinAniso(), 0);
    EXPECT_EQ(GLTextureSettings::GetMaxAniso(), 17);
    // The limits are static and are stored even when they are reported as bad, so the test puts
    // them back itself.
    GLTextureSettings::SetAnisoLimits(1, 16);
}

TEST_F(TextureSettingsTest, UnchangedSettingsTouchNoTexture)
{
    CreateDevice();
    Texture2D* texture = UploadedTexture();
    EXPECT_FALSE(RecordCalls("glTexParameteri", [&] { texture->SetFilterMode(kTexFilterNearest); }).empty());
    EXPECT_TRUE(RecordCalls("glTexParameteri", [&] { texture->SetFilterMode(kTexFilterNearest); }).empty());
    // Repeat is already the wrap mode of a new texture, so even the first call has nothing to
    // send.
    EXPECT_TRUE(RecordCalls("glTexParameteri", [&] { texture->SetWrapMode(kTexWrapRepeat); }).empty());

    EXPECT_FALSE(RecordCalls("glTexParameteri", [&] { Texture::SetAnisotropicFilteringMode(2); }).empty());
    EXPECT_TRUE(RecordCalls("glTexParameteri", [&] { Texture::SetAnisotropicFilteringMode(2); }).empty());

    EXPECT_FALSE(RecordCalls("glTexImage2D", [&] { Texture::SetMasterTextureLimit(1, true); }).empty());
    EXPECT_TRUE(RecordCalls("glTexImage2D", [&] { Texture::SetMasterTextureLimit(1, true); }).empty());
}

TEST_F(TextureSettingsTest, MasterTextureLimitReloadsWithoutTheTopLevels)
{
    CreateDevice();
    Texture2D* texture = UploadedTexture();
    Texture::SetMasterTextureLimit(2, false);
    const std::vector<std::string> uploads =
        RecordCalls("glTexImage2D", [&] { texture->ReloadToGfxDevice(); });
    // 4 x 4 with mip maps: only the 1 x 1 level is left, as GL level 0.
    ASSERT_EQ(uploads.size(), 1u);
    // Only the arguments up to the size are compared; the rest of the line is left open.
    EXPECT_EQ(uploads[0].substr(0, std::string("glTexImage2D(3553, 0, 6408, 1, 1,").size()),
              "glTexImage2D(3553, 0, 6408, 1, 1,");
}

TEST_F(TextureSettingsTest, EnvironmentsBoundToATextureFollowItsScaleAndBias)
{
    CreateDevice();
    Texture2D* texture = NewTexture();
    // 100 x 60 is padded to 128 x 64 on upload, so the scales become 100 / 128 = 0.78125 and 60 /
    // 64 = 0.9375. Before the upload the environment still has scale 1.
    ASSERT_TRUE(texture->InitTexture(100, 60, kTexFormatRGBA32, 0, 1));
    Tintlore::TexEnv environment;
    environment.AssignTexture(texture);
    ASSERT_TRUE(environment.IsLinked());
    EXPECT_FLOAT_EQ(environment.GetUVScaleX(), 1.0f);

    texture->UpdateImageDataNoMipRebuild();
    EXPECT_FLOAT_EQ(environment.GetUVScaleX(), 100.0f / 128);
    EXPECT_FLOAT_EQ(environment.GetUVScaleY(), 60.0f / 64);
    texture->GetSettings().m_MipBias = -0.5f;
    texture->ApplySettings();
    EXPECT_FLOAT_EQ(environment.GetLODBias(), -0.5f);

    TexEnvTextureInfo info;
    texture->GetTexEnvInfo(info);
    EXPECT_EQ(info.textureID, texture->GetPaddedTextureID());
    EXPECT_EQ(info.glWidth, 128);
    EXPECT_FLOAT_EQ(info.texelSizeX, 1.0f / 128);

    // The environment must drop its link here, or it would keep a pointer to a dead texture.
    // TearDown copes with the early destruction because it looks textures up by ID.
    DestroyObject(texture);
    EXPECT_FALSE(environment.IsLinked());
}

TEST_F(TextureSettingsTest, CubeMapsAndVolumesCheckTheirSizes)
{
    const struct
    {
        int width, height;
        const char* message;
    } cubeCases[] = {
        {64, 32, "Cubemap faces must be square"},
        {48, 48, "Texture has non-power of two size"},
        {64, 64, nullptr},
    };
    for (const auto& c : cubeCases)
    {
        Cubemap* cube = NewTexture<Cubemap>();
        m_Log.Clear();
        // The image count of 1 passed in does not stick: a cube that passes the size checks
        // reports 6.
        EXPECT_EQ(cube->InitTexture(c.width, c.height, kTexFormatRGBA32, 0, 1), c.message == nullptr);
        if (c.message)
            EXPECT_TRUE(m_Log.Contains(c.message)) << c.message;
        else
            EXPECT_EQ(cube->GetImageCount(), 6);
    }

    BaseAllocator& allocator = GetDefaultAllocator();
    for (int depth : {12, 8})
    {
        // Built directly in the allocator instead of through NewTexture, so TearDown does not know
        // it and the loop has to delete it itself.
        Texture3D* volume =
            new (allocator.Allocate(sizeof(Texture3D))) Texture3D(&allocator, kCreateObjectDefault);
        m_Log.Clear();
        EXPECT_EQ(volume->InitTexture(16, 16, kTexFormatAlpha8, 0, depth), depth == 8);
        if (depth == 8)
            EXPECT_EQ(volume->GetImageCount(), 8);
        else
            EXPECT_TRUE(m_Log.Contains("Texture has non-power of two size"));
        EXPECT_EQ(volume->GetDimension(), 3);
        DeleteObjectWithAllocator(volume);
    }
}

TEST_F(TextureSettingsTest, CubeUploadWithoutCubeSupportLeavesTheCubeAlone)
{
    CreateDevice();
    ASSERT_FALSE(gGraphicsCaps.hasCubeMap);
    Cubemap* cube = NewTexture<Cubemap>();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, 0, 6));
    // Without the capability the update gives up before it changes the cube, so the wrap mode is
    // still repeat.
    cube->UpdateImageDataNoMipRebuild();
    EXPECT_FALSE(cube->IsUploaded());
    EXPECT_EQ(cube->GetSettings().m_WrapMode, kTexWrapRepeat);
    EXPECT_EQ(cube->GetDimension(), 4);
    EXPECT_TRUE(IsDerivedFromClassID(ClassID_Cubemap, ClassID_Texture2D));
    // With support claimed, the device reports that it cannot take cube maps.
    gGraphicsCaps.hasCubeMap = true;
    // The same call now gets as far as the device, and the cube has been switched to clamp even
    // though the upload is refused. TearDown resets the capabilities.
    cube->UpdateImageDataNoMipRebuild();
    EXPECT_TRUE(m_Log.Contains("Cube textures are not supported by OpenGLES!"));
    EXPECT_EQ(cube->GetSettings().m_WrapMode, kTexWrapClamp);
}
