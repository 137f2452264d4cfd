// Render textures: the description fixed on awakening, creation and its
// limits, switching targets, drawing into a texture and grabbing the frame,
// and the setters frozen while surfaces exist.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/ShaderAssetTestSupport.h"

namespace
{
class RenderTextureTest : public ShaderAssetTest
{
protected:
    // Sets the whole description before awakening, because awakening is the step that rounds and
    // clamps it. Tests that need an unadjusted size call the setters afterwards.
    RenderTexture* NewRenderTexture(int width, int height, bool powerOfTwo = false, bool cubemap = false)
    {
        RenderTexture* texture = NewTexture<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetIsPowerOfTwo(powerOfTwo);
        texture->SetIsCubemap(cubemap);
        texture->AwakeAfterLoad(4);
        return texture;
    }
    void Clear(float r, float g, float b)
    {
        const float color[4] = {r, g, b, 1.0f};
        m_Device->Clear(kGfxClearColor, color, 1.0f, 0);
    }
};

TEST_F(RenderTextureTest, AwakeningFixesTheDescription)
{
    // For 200, 256 is 56 away and 128 is 72 away. For 40, 32 is 8 away and 64 is 24 away. Sides of
    // 0 or less become 1, and a cubemap takes its width for both sides.
    struct Case
    {
        int width, height;
        bool powerOfTwo, cubemap;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {300, 200, true, false, 256, 256}, // 256 is nearer than 512 and than 128
        {48, 40, true, false, 64, 32},     // a tie goes up
        {0, -5, false, false, 1, 1},       {128, 64, true, true, 128, 128}, {100, 30, false, false, 100, 30},
    };
    for (const Case& c : cases)
    {
        RenderTexture* texture = NewRenderTexture(c.width, c.height, c.powerOfTwo, c.cubemap);
        EXPECT_EQ(c.expectedWidth, texture->GetDataWidth()) << c.width << "x" << c.height;
        EXPECT_EQ(c.expectedHeight, texture->GetDataHeight()) << c.width << "x" << c.height;
        // The texel size has to follow the adjusted width: a request for 300 that becomes 256
        // gives 1/256, not 1/300.
        EXPECT_FLOAT_EQ(1.0f / c.expectedWidth, texture->GetTexelSizeX());
        EXPECT_EQ(c.cubemap ? kTexDimCube : kTexDim2D, texture->GetDimension());
    }
    // Wrapping: repeat only for power-of-two sizes; never for depth-only formats.
    RenderTexture* plain = NewTexture<RenderTexture>();
    plain->GetSettings().m_WrapMode = kTexWrapRepeat;
    plain->AwakeAfterLoad(4);
    EXPECT_EQ(int(kTexWrapClamp), plain->GetSettings().m_WrapMode);
    RenderTexture* depth = NewTexture<RenderTexture>();
    // With power of two set, the clamping below can only come from the depth format.
    depth->SetIsPowerOfTwo(true);
    depth->SetColorFormat(kRTFormatDepth);
    depth->GetSettings().m_WrapMode = kTexWrapRepeat;
    depth->AwakeAfterLoad(4);
    EXPECT_EQ(int(kTexWrapClamp), depth->GetSettings().m_WrapMode);
    EXPECT_FALSE(depth->HasMipMap());
}

TEST_F(RenderTextureTest, CreationRespectsTheDeviceLimits)
{
    // A lowered limit makes the size checks independent of the machine that runs the test.
    gGraphicsCaps.maxRenderTextureSize = 1024;
    // Both sides are halved together until they fit: 4096 x 2048, 2048 x 1024, 1024 x 512. The
    // ratio of 2 to 1 is kept.
    RenderTexture* halved = NewRenderTexture(4096, 2048, true);
    EXPECT_TRUE(halved->Create());
    EXPECT_EQ(1024, halved->GetDataWidth());
    EXPECT_EQ(512, halved->GetDataHeight());

    struct Case
    {
        int width, height;
        bool powerOfTwo;
        const char* message;
    } cases[] = {
        {3000, 100, false, "RenderTexture.Create failed: requested size is too large."},
        {64, 64, false, nullptr},
    };
    for (const Case& c : cases)
    {
        m_Log.Clear();
        RenderTexture* texture = NewRenderTexture(c.width, c.height, c.powerOfTwo);
        // Creation must succeed exactly when the case names no message, and IsCreated has to agree
        // with the result.
        EXPECT_EQ(c.message == nullptr, texture->Create()) << c.width;
        EXPECT_EQ(c.message == nullptr, texture->IsCreated()) << c.width;
        if (c.message)
        {
            EXPECT_TRUE(m_Log.Contains(c.message)) << c.message;
        }
    }

    // Sides set after awakening are checked by creation itself.
    RenderTexture* uneven = NewRenderTexture(64, 64, true);
    // The setter stores 100 as it is, since nothing rounds it until the texture awakens again.
    uneven->SetWidth(100);
    EXPECT_FALSE(uneven->Create());
    EXPECT_TRUE(m_Log.Contains("RenderTexture.Create failed: width or height is not a power of two"));
    RenderTexture* flat = NewRenderTexture(64, 64);
    flat->SetHeight(0);
    EXPECT_FALSE(flat->Create());
    EXPECT_TRUE(m_Log.Contains("RenderTexture.Create failed: width & height must be larger than 0"));
    RenderTexture* format = NewRenderTexture(64, 64);
    // Support is withdrawn last because the creations above depend on it.
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGB32] = false;
    EXPECT_FALSE(format->Create());
    EXPECT_TRUE(m_Log.Contains("RenderTexture.Create failed: format unsupported."));
}

TEST_F(RenderTextureTest, DrawingIntoTheActiveTextureAndBack)
{
    RenderTexture* texture = NewRenderTexture(16, 8);
    // Making a texture active creates its surfaces if needed and sets the viewport to its full
    // size, so no Create call comes first.
    RenderTexture::SetActive(texture);
    EXPECT_EQ(texture, RenderTexture::GetActive());
    ASSERT_TRUE(texture->IsCreated());
    int viewport[4];
    m_Device->GetViewport(viewport);
    EXPECT_EQ(16, viewport[2]);
    EXPECT_EQ(8, viewport[3]);
    Clear(0.0f, 1.0f, 0.0f);
    // The same target again changes nothing, the viewport included.
    m_Device->SetViewport(1, 1, 2, 2);
    EXPECT_TRUE(RecordCalls("glViewport", [&] { RenderTexture::SetActive(texture); }).empty());
    // False means that no switch took place, because the same surfaces are already bound.
    EXPECT_FALSE(RenderTexture::SetActiveSurfaces(texture->GetColorSurface(), texture->GetDepthSurface(),
                                                  texture, 16, 8, 0, 0));

    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    m_Device->GetViewport(viewport);
    EXPECT_EQ(64, viewport[2]); // the whole back buffer without a render manager
    // Read after switching back, so the green clear must have gone into the texture and not into
    // the back buffer.
    const std::vector<UInt8> pixels = ReadBack(texture->GetTextureID(), 16, 8);
    EXPECT_EQ((std::vector<UInt8>{0, 255, 0, 255}), std::vector<UInt8>(pixels.begin(), pixels.begin() + 4));
}

TEST_F(RenderTextureTest, GrabbingCopiesTheFrameClippedToTheTexture)
{
    RenderTexture* texture = NewRenderTexture(8, 8);
    // No render texture is active, so this colours the back buffer that is grabbed next.
    Clear(1.0f, 0.0f, 0.0f);
    // The texture has no surfaces yet; grabbing has to create them before it can copy.
    texture->GrabPixels(-4, -4, 100, 100); // clipped to (0, 0, 8, 8)
    EXPECT_TRUE(texture->IsCreated());
    const std::vector<UInt8> pixels = ReadBack(texture->GetTextureID(), 8, 8);
    // The last pixel is the farthest from the origin, so a copy that stopped short would miss it.
    EXPECT_EQ((std::vector<UInt8>{255, 0, 0, 255}), std::vector<UInt8>(pixels.end() - 4, pixels.end()));
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureIsReportedAndItsDescriptionThawed)
{
    RenderTexture* texture = NewRenderTexture(32, 32);
    RenderTexture::SetActive(texture);
    // Releasing the active texture must also deactivate it, or the device would go on drawing into
    // surfaces that no longer exist.
    texture->Release();
    EXPECT_TRUE(m_Log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_FALSE(texture->IsCreated());
    // With the surfaces gone the size may change again, and the texel size follows at once without
    // another awakening.
    texture->SetWidth(64);
    EXPECT_EQ(64, texture->GetDataWidth());
    EXPECT_FLOAT_EQ(1.0f / 64, texture->GetTexelSizeX());
}

TEST_F(RenderTextureTest, TheDescriptionIsFrozenWhileSurfacesExist)
{
    RenderTexture* texture = NewRenderTexture(32, 32);
    ASSERT_TRUE(texture->Create());
    // Each case holds its setter as a callable, so one loop can run them all and match the message
    // each logs.
    struct Case
    {
        std::function<void()> set;
        const char* message;
    } cases[] = {
        {[&] { texture->SetWidth(64); }, "Resizing of render texture that is loaded not supported!"},
        {[&] { texture->SetHeight(64); }, "Resizing of render texture that is loaded not supported!"},
        {[&] { texture->SetDepthFormat(0); },
         "Setting depth of render texture that is loaded not supported!"},
        {[&] { texture->SetColorFormat(kRTFormatRGB565); },
         "Changing format of render texture that is loaded not supported!"},
        {[&] { texture->SetIsCubemap(true); },
         "Setting cubemap mode of render texture that is loaded not supported!"},
    };
    for (const Case& c : cases)
    {
        // Width and height share one message, so without clearing the log the height case could
        // pass on the width's entry.
        m_Log.Clear();
        c.set();
        EXPECT_TRUE(m_Log.Contains(c.message)) << c.message;
    }
    // A refused setter must leave the old value as well as report: the width stays 32 and the
    // depth format 2, although 64 and 0 were asked for.
    EXPECT_EQ(32, texture->GetDataWidth());
    EXPECT_EQ(2, texture->GetDepthFormat());
    EXPECT_EQ(int(kRTFormatARGB32), texture->GetColorFormat());
    EXPECT_FALSE(texture->GetIsCubemap());
    // Power of two may change: the surfaces are made again.
    texture->SetIsPowerOfTwo(true);
    EXPECT_TRUE(texture->IsCreated());

    // Reaches this texture without being given it, so render textures have to be tracked in one
    // shared place.
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(texture->IsCreated());
}
} // namespace
