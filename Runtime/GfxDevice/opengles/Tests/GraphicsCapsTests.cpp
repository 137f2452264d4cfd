/*
 * Checks how the device's capabilities are found: the whole-word search of the extension list, the
 * limits read from the software driver and through the PowerVR profile, and the fallbacks when GL
 * answers no strings. Creating a device fills the global gGraphicsCaps, which the device tests
 * then read. The last test creates no device: it swaps the global dispatch table and probes into a
 * local GraphicsCaps, so it has to put the old table back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"

namespace
{
struct ExtensionCase
{
    const char* list;
    const char* name;
    bool found;
};

TEST(GLExtensionQuery, MatchesWholeWordsOnly)
{
    // A name is found only with a space or an end of the list on both sides: GL_OES_depth is
    // passed over inside GL_OES_depth24 and then found as the second word. A name holding a space,
    // an empty name and a null on either side are not found.
    const ExtensionCase cases[] = {
        {"GL_OES_depth24 GL_OES_mapbuffer", "GL_OES_depth", false},
        {"GL_OES_depth24 GL_OES_depth", "GL_OES_depth", true},
        {"GL_OES_depth24", "GL_OES_depth24", true},
        {"GL_A GL_OES_depth24 GL_B", "GL_OES_depth24", true},
        {"XGL_OES_depth24 GL_B", "GL_OES_depth24", false},
        {"GL_A GL_B ", "GL_B", true},
        {"GL_A GL_B", "GL_A GL_B", false},
        {"GL_A", "", false},
        {"GL_A", nullptr, false},
        {nullptr, "GL_A", false},
    };
    for (const ExtensionCase& c : cases)
        EXPECT_EQ(c.found, FindGLExtension(c.list, c.name))
            << (c.list ? c.list : "null") << " / " << (c.name ? c.name : "null");
}

class GraphicsCapsProbe : public GfxDeviceTest
{
};

TEST_F(GraphicsCapsProbe, SoftwareRendererReportsItsOwnLimits)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    EXPECT_EQ(8, caps.maxTexUnits);
    // Listed, but not served to OpenGL ES 1.1 contexts by this driver.
    EXPECT_TRUE(HasGLExtension("GL_OES_vertex_array_object"));
    EXPECT_FALSE(caps.hasVertexArrayObject);
    EXPECT_TRUE(caps.hasRenderTargetDepth24);
    EXPECT_FALSE(caps.isPowerVR);
    EXPECT_EQ(2, caps.npotLevel);
    EXPECT_EQ(6, caps.shaderCaps);
    EXPECT_EQ(0, caps.maxProgramTextures);
    EXPECT_TRUE(caps.supportsTextureFormat[34]);  // ETC1
    EXPECT_FALSE(caps.supportsTextureFormat[32]); // PVRTC
    EXPECT_FALSE(caps.supportsTextureFormat[5]);  // converted on upload
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatRGB565]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatDepth]);
    // No profile stands between here, so the reported version is the driver's own.
    EXPECT_EQ(caps.versionString, caps.driverVersionString);
    EXPECT_TRUE(m_Log.ConsoleText().find("Renderer: llvmpipe") != std::string::npos);
    EXPECT_TRUE(m_Log.ConsoleText().find("Creating OpenGLES1.x graphics device") != std::string::npos);
}

class PowerVRCapsProbe : public PowerVRDeviceTest
{
};

TEST_F(PowerVRCapsProbe, ProfileReportsThePowerVRDevice)
{
    const GraphicsCaps& caps = gGraphicsCaps;
    EXPECT_EQ("PowerVR MBX", caps.rendererString);
    EXPECT_EQ(2, caps.maxTexUnits);
    EXPECT_FALSE(caps.hasVertexArrayObject);
    EXPECT_TRUE(caps.isPowerVR);
    EXPECT_EQ(1, caps.npotLevel);
    EXPECT_EQ(1024, caps.maxTextureSize);
    EXPECT_TRUE(caps.hasMipLevelBias);
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_EQ(1, caps.maxAnisoLevel);
    EXPECT_TRUE(caps.supportsTextureFormat[30]); // PVRTC
    EXPECT_FALSE(caps.supportsTextureFormat[34]);
    EXPECT_TRUE(HasGLExtension("GL_APPLE_framebuffer_multisample"));
}

TEST_F(PowerVRCapsProbe, FakesThePathsTheDriverLacks)
{
    // 8 x 8 texels at 4 bits each take 32 bytes, the size passed with the upload below.
    const UInt8 block[32] = {};
    // The counter may already have moved while the device was created, so only the growth is
    // compared.
    const int before = m_Profile->GetFakedCallCount();
    gGL->glCompressedTexImage2D(GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 8, 8, 0, 32, block);
    gGL->glResolveMultisampleFramebufferAPPLE();
    EXPECT_EQ(before + 2, m_Profile->GetFakedCallCount());
    EXPECT_EQ(GLenum(GL_NO_ERROR), gGL->glGetError());
}

// Probes through a profile whose texture-unit count and renderer vary.
class ProfileVariations : public GfxDeviceTest
{
protected:
    // Creates no device, so a test can edit its description before Probe does. In a test that
    // never calls Probe, TearDown runs with m_Device still null.
    void SetUp() override {}
    void Probe(const GLESProfileDescription& description) { CreateDevice(&description); }
};

TEST_F(ProfileVariations, TextureUnitsAreClampedToOneToEight)
{
    GLESProfileDescription description = GetPowerVRProfileDescription();
    description.maxTextureUnits = 0;
    Probe(description);
    EXPECT_EQ(1, gGraphicsCaps.maxTexUnits);
    // The first device has to go before Probe fills the same members again; the fixture's own
    // TearDown removes the second one.
    TearDown();
    description.maxTextureUnits = 16;
    Probe(description);
    EXPECT_EQ(8, gGraphicsCaps.maxTexUnits);
}

TEST_F(ProfileVariations, PowerVRIsFoundCaseSensitively)
{
    GLESProfileDescription description = GetPowerVRProfileDescription();
    // Only the spelling differs from the profile that gives isPowerVR true: the capitals must not
    // match.
    description.renderer = "Imagination POWERVR SGX";
    Probe(description);
    EXPECT_FALSE(gGraphicsCaps.isPowerVR);
}

TEST_F(ProfileVariations, FullNonPowerOfTwoWinsOverRestricted)
{
    GLESProfileDescription description = GetPowerVRProfileDescription();
    // The leading space keeps the new name a word of its own. The profile's limited extension,
    // which alone gives level 1, stays in the list.
    description.extensions += " GL_OES_texture_npot";
    Probe(description);
    EXPECT_EQ(2, gGraphicsCaps.npotLevel);
}

// A driver that answers no strings at all.
const GLubyte* GL_APIENTRY NoStrings(GLenum)
{
    return nullptr;
}

TEST_F(ProfileVariations, MissingStringsFallBack)
{
    // A copy of the real table with one entry replaced, so the other queries still reach the
    // driver.
    GLESDispatch table = GetRealGLESDispatch();
    table.glGetString = &NoStrings;
    // The replacement table is a local, so the previous one goes back after each of the two
    // probes.
    const GLESDispatch* previous = gGL;
    SetGLESDispatch(&table);
    GraphicsCaps caps;
    ProbeGraphicsCaps(caps);
    SetGLESDispatch(previous);
    EXPECT_EQ("OpenGLES", caps.rendererString);
    EXPECT_EQ("POWERVR", caps.vendorString);
    EXPECT_EQ("MBXlite", caps.versionString);
    EXPECT_FALSE(caps.hasVertexArrayObject);
    EXPECT_TRUE(m_Log.ConsoleText().find("glGetString(GL_EXTENSIONS) - failure") != std::string::npos);

    // With console detail off the extension line goes; the driver's three names stay.
    SetGLESDispatch(&table);
    SetConsoleDetailShown(false);
    // The captured text keeps growing, so the second probe is judged only by what it adds after
    // this point.
    const size_t before = m_Log.ConsoleText().size();
    ProbeGraphicsCaps(caps);
    SetConsoleDetailShown(true);
    SetGLESDispatch(previous);
    const std::string quiet = m_Log.ConsoleText().substr(before);
    EXPECT_EQ(quiet, "Renderer: OpenGLES\nVendor:   POWERVR\nVersion:  MBXlite\n");
}
} // namespace
