// Grab passes against a host that stands in for cameras and the render-texture pool.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Shaders/TexEnv.h"

using namespace Tintlore;

namespace
{
// Runs grab passes against a fake host that hands out textures and counts grabs, flips and
// releases. Each test sets the host's flags, builds passes through MakeGrabPass, applies them and
// reads the counters, or the texture published in the global sheet. A pass may be built before the
// host is installed, since support is asked of the host at the time of the call. The host's
// textures live as long as the fixture, even after they are released.
class FakeGrabHost : public GrabPassHost
{
public:
    bool hasCamera = true;
    bool renderTextures = true;
    bool poolEmpty = false;
    int grabs = 0;
    int flips = 0;
    int released = 0;
    std::vector<std::unique_ptr<FakeTexture>> textures;

    bool AreRenderTexturesEnabled() override { return renderTextures; }
    bool GetCurrentCamera(Camera& camera) override
    {
        // The fractional size shows the rounding: 99.6 x 50.2 must arrive in GrabPixels as 100 x
        // 50, where cutting off would give 99 and rounding up 51.
        camera = Camera{99.6f, 50.2f, 0.0f, 0.0f, 99.6f, 50.2f, Matrix4x4f::identity};
        return hasCamera;
    }
    TexEnvTexture* GetTemporaryTexture(int width, int height, int, int) override
    {
        if (poolEmpty)
            return nullptr;
        // IDs count up from 500, so a test can tell the first texture from the second by its ID.
        textures.push_back(
            std::make_unique<FakeTexture>(500 + static_cast<int>(textures.size()), 2, width, height));
        return textures.back().get();
    }
    // Only counts; the texture stays in the vector, so pointers to it remain valid.
    void ReleaseTemporaryTexture(TexEnvTexture*) override { ++released; }
    void GrabPixels(TexEnvTexture*, int, int, int width, int height) override
    {
        EXPECT_EQ(100, width);
        EXPECT_EQ(50, height);
        ++grabs;
    }
    // With the row order not kept, each grab is expected to flip the texel size once.
    bool GrabKeepsRowOrder() override { return false; }
    void FlipTexelSizeY(TexEnvTexture*) override { ++flips; }
    void SetFilterMode(TexEnvTexture*, int) override {}
};

class GrabPasses : public ShaderRuntimeTest
{
protected:
    Pass* MakeGrabPass(const char* textureName)
    {
        ParserGrabPass parsed;
        parsed.m_TextureName = textureName;
        // The vector takes over the reference; callers get a borrowed pointer that is valid until
        // TearDown.
        m_Passes.emplace_back(BuildGrabPass(parsed));
        return m_Passes.back().get();
    }
    void TearDown() override
    {
        // The member's destructor would release the passes only after the base fixture has been
        // torn down.
        m_Passes.clear();
        ShaderRuntimeTest::TearDown();
    }

    struct Releaser
    {
        // Passes are reference counted, so the reference is given back through Release instead of
        // delete.
        void operator()(Pass* pass) const { pass->Release(); }
    };
    std::vector<std::unique_ptr<Pass, Releaser>> m_Passes;
    FakeGrabHost m_Host;
};

TEST_F(GrabPasses, ANameIsGrabbedOncePerCameraRendering)
{
    SetGrabPassHost(&m_Host);
    Pass* first = MakeGrabPass("_Behind");
    Pass* second = MakeGrabPass("_Behind");
    // A grab draws nothing, so there are no vertex channels to return.
    EXPECT_EQ(nullptr, first->ApplyPass(nullptr));
    second->ApplyPass(nullptr);
    EXPECT_EQ(1, m_Host.grabs);
    EXPECT_EQ(1u, m_Host.textures.size());
    TexEnv* published = GetGlobalProperties().GetTexEnv(FastPropertyName(Property("_Behind")));
    ASSERT_NE(nullptr, published);
    EXPECT_EQ(500, published->GetAssignedTextureID());
    EXPECT_EQ(kTexGenEyeLinear, published->GetTexGen());
    // The identity projection leaves the bias matrix, flipped vertically.
    EXPECT_FLOAT_EQ(-0.5f, published->GetMatrix()[5]);
    // Entry 12 is the horizontal offset of the bias, which the vertical flip leaves alone.
    EXPECT_FLOAT_EQ(0.5f, published->GetMatrix()[12]);

    // Also forgets that the name was grabbed, so the next apply takes a new texture and grabs
    // again.
    ReleaseGrabTextures();
    EXPECT_EQ(1, m_Host.released);
    second->ApplyPass(nullptr);
    EXPECT_EQ(2, m_Host.grabs);
    EXPECT_EQ(2, m_Host.flips);
}

TEST_F(GrabPasses, TheUnnamedGrabReturnsItsPreviousTexture)
{
    SetGrabPassHost(&m_Host);
    Pass* grab = MakeGrabPass("");
    grab->ApplyPass(nullptr);
    // Takes texture 501 and gives back 500, hence two grabs but one release.
    grab->ApplyPass(nullptr);
    EXPECT_EQ(2, m_Host.grabs);
    EXPECT_EQ(1, m_Host.released);
    EXPECT_EQ(
        501,
        GetGlobalProperties().GetTexEnv(FastPropertyName(Property("_GrabTexture")))->GetAssignedTextureID());
}

TEST_F(GrabPasses, ANameThatGotNoTextureGrabsWhenItGetsOne)
{
    SetGrabPassHost(&m_Host);
    Pass* grab = MakeGrabPass("_Behind");
    // A failed request must not mark the name as grabbed, or the next apply would skip it.
    m_Host.poolEmpty = true;
    grab->ApplyPass(nullptr);
    EXPECT_EQ(0, m_Host.grabs);
    m_Host.poolEmpty = false;
    grab->ApplyPass(nullptr);
    grab->ApplyPass(nullptr);
    EXPECT_EQ(1, m_Host.grabs);
    EXPECT_EQ(1u, m_Host.textures.size());
}

TEST_F(GrabPasses, SupportAndCameraComeFromTheHost)
{
    Pass* grab = MakeGrabPass("");
    EXPECT_FALSE(grab->IsSupported(nullptr));
    SetGrabPassHost(&m_Host);
    EXPECT_TRUE(grab->IsSupported(nullptr));
    m_Host.renderTextures = false;
    EXPECT_FALSE(grab->IsSupported(nullptr));
    // Neither render textures nor a camera are left now, so applying must end before a texture is
    // asked for.
    m_Host.hasCamera = false;
    grab->ApplyPass(nullptr);
    EXPECT_EQ(0, m_Host.grabs);
    EXPECT_TRUE(m_Host.textures.empty());
}
} // namespace
