// The level's render settings: clamps, fog, ambient, the halo falloff
// texture and the skybox drawn for the cameras.
#include <gtest/gtest.h>

#include <cmath>

#include "External/tintlore/Library/BuiltinShaderParamNames.h"
#include "External/tintlore/Library/FastPropertyName.h"
#include "Runtime/Camera/Lights/Tests/LightTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/TexEnv.h"

namespace
{
// Goes through the name lookup to the slot that the shaders read, so it sees only what the
// settings have already published, not what is still held in the settings object.
Vector4f BuiltinVector(const char* name)
{
    int slot = -1;
    EXPECT_TRUE(FindBuiltinShaderParam(name, &slot)) << name;
    return GetBuiltinShaderParamValues().vectors[slot];
}

// Gives 0 when nothing has been bound under the name, so a missing binding fails a comparison
// instead of crashing.
int HaloFalloffTextureID()
{
    Tintlore::TexEnv* env = Tintlore::GetGlobalProperties().GetTexEnv(FastPropertyName(Tintlore::Property("_HaloFalloff")));
    return env != nullptr ? env->GetAssignedTextureID() : 0;
}

// A quaternion holds half the angle: 90 degrees gives y = w = sin 45 = 0.707, and 180 degrees
// gives y = 1 with w close to 0.
Quaternionf AboutY(float degrees)
{
    const float half = degrees * 0.5f * static_cast<float>(M_PI) / 180.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

// The test's own skybox shader: a plain colour per pass.
std::string SkyShader(int passes)
{
    // Indexed by pass number, so passes may be at most 6.
    static const char* const kColors[] = {"(1,0,0,1)", "(0,1,0,1)", "(0,0,1,1)",
                                          "(1,1,0,1)", "(0,1,1,1)", "(1,0,1,1)"};
    // Culling, depth writes, lighting and fog are all off, so the pixel read back is exactly the
    // pass colour and can be compared without a tolerance.
    std::string text = "Shader \"Test/Sky\" { SubShader { Cull Off ZWrite Off Lighting Off Fog { Mode Off } ";
    for (int i = 0; i < passes; ++i)
        text += std::string("Pass { Color ") + kColors[i] + " } ";
    return text + "} }";
}
} // namespace

TEST_F(LightTest, DataIsClampedAndFogFactorFollowsDensity)
{
    // Both values are held to 0..1: a density of 3 ends as 1, a strength of -1 ends as 0, and the
    // last row is in range and must come through unchanged.
    const struct
    {
        float density, haloStrength;
        float expectedDensity, expectedStrength;
    } cases[] = {
        {3.0f, -1.0f, 1.0f, 0.0f},
        {-0.5f, 2.0f, 0.0f, 1.0f},
        {0.1f, 0.25f, 0.1f, 0.25f},
    };
    for (const auto& c : cases)
    {
        m_Settings->SetFogDensity(c.density);
        m_Settings->SetHaloStrength(c.haloStrength);
        // The getters are read only after this call, so the test does not depend on whether a
        // setter already clamps.
        m_Settings->CheckConsistency();
        EXPECT_EQ(m_Settings->GetFogDensity(), c.expectedDensity);
        EXPECT_EQ(m_Settings->GetHaloStrength(), c.expectedStrength);
    }
    // The last row above left the density at 0.1. At distance 10 the product is 1, so the factor
    // is 1 - e^-1 = 0.632; reordering the rows would change this number.
    m_Settings->SetFog(true);
    EXPECT_NEAR(m_Settings->CalcFogFactor(10.0f), 1.0f - std::exp(-1.0f), 1e-6f);
    EXPECT_NEAR(m_Settings->CalcFogFactor(10.0f), 0.632f, 0.001f);
    EXPECT_EQ(m_Settings->CalcFogFactor(0.0f), 0.0f);
    m_Settings->SetFog(false);
    EXPECT_EQ(m_Settings->CalcFogFactor(10.0f), 0.0f);
}

TEST_F(LightTest, FogReachesTheShaderValuesAndTheSceneFogMode)
{
    // These values reach the shader parameters through AwakeAfterLoad in the loop below; the
    // setters come first so that every pass publishes them.
    m_Settings->SetLinearFogStart(2.0f);
    m_Settings->SetLinearFogEnd(40.0f);
    m_Settings->SetFogDensity(0.25f);
    m_Settings->SetFogColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    // With fog off the scene mode must be 0 whatever mode is stored (2 and 3 here); with fog on it
    // is the stored mode.
    const struct
    {
        bool fog;
        int mode;
        int expectedMode;
    } cases[] = {{false, 2, 0}, {true, 2, 2}, {true, 1, 1}, {false, 3, 0}};
    for (const auto& c : cases)
    {
        m_Settings->SetFog(c.fog);
        m_Settings->SetFogMode(c.mode);
        m_Settings->AwakeAfterLoad(0);
        EXPECT_EQ(Tintlore::GetSceneFogMode(), c.expectedMode) << c.fog << " " << c.mode;
    }
    // A single number is spread over all four components. The last row had fog off, so the values
    // must be readable even then.
    EXPECT_EQ(BuiltinVector("zorva_FogStart"), Vector4f(2, 2, 2, 2));
    EXPECT_EQ(BuiltinVector("zorva_FogEnd"), Vector4f(40, 40, 40, 40));
    EXPECT_EQ(BuiltinVector("zorva_FogDensity"), Vector4f(0.25f, 0.25f, 0.25f, 0.25f));
    EXPECT_EQ(BuiltinVector("zorva_FogColor"), Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    // The scene fog mode is global and outlives the fixture, so it is put back to 0 for the tests
    // that follow.
    Tintlore::SetSceneFogMode(0);
}

TEST_F(LightDeviceTest, HaloTextureIsTheLevelsOrTheBuiltinFalloff)
{
    // An assert, because the texture is dereferenced in the comparisons below.
    ASSERT_NE(GetDefaultHaloTexture(), nullptr);
    m_Settings->ApplyHaloTexture();
    EXPECT_EQ(HaloFalloffTextureID(), GetDefaultHaloTexture()->GetTextureID());

    auto* own = static_cast<Texture2D*>(CreateObjectFromClassID(ClassID_Texture2D, 0, nullptr, kCreateObjectDefault));
    own->Reset();
    ASSERT_TRUE(own->InitTexture(8, 8, kTexFormatAlpha8, 0, 1));
    m_Settings->SetHaloTexture(own);
    m_Settings->ApplyHaloTexture();
    EXPECT_EQ(HaloFalloffTextureID(), own->GetTextureID());
    // Without this the match above could also hold if both textures shared one ID, and the
    // fallback would pass for the level's own texture.
    EXPECT_NE(own->GetTextureID(), GetDefaultHaloTexture()->GetTextureID());

    // A reference to an object that is gone falls back too.
    DestroyObject(own);
    // The settings still hold the reference to the destroyed texture; binding again is what makes
    // them resolve it and find nothing.
    m_Settings->ApplyHaloTexture();
    EXPECT_EQ(HaloFalloffTextureID(), GetDefaultHaloTexture()->GetTextureID());
}

TEST_F(LightDeviceTest, AmbientIsHalvedAndLevelsSwitchLightsOff)
{
    // White ambient must arrive as 0.5 in each component, alpha included.
    m_Settings->SetAmbientLight(ColorRGBAf(1, 1, 1, 1));
    m_Recorder.SetRecording(true);
    m_Settings->ApplyAmbient();
    const float half[] = {0.5f, 0.5f, 0.5f, 0.5f};
    // Comparing with a one-element list also fails if the call is sent twice.
    EXPECT_EQ(m_Recorder.GetCalls("glLightModelfv"),
              (std::vector<std::string>{FormatGLCall("glLightModelfv", GL_LIGHT_MODEL_AMBIENT, half)}));

    // One point light is set up first, so that the device has light 0 switched on and there is
    // something for the level load to switch off.
    Light& light = NewLight("light", kLightPoint);
    Light* lights[] = {&light};
    SetupVertexLights(1, lights);
    // Drops the calls made during the setup, so the glDisable list below holds just those of
    // AwakeAfterLoad.
    m_Recorder.Reset();
    m_Settings->AwakeAfterLoad(0);
    EXPECT_EQ(m_Recorder.GetCalls("glDisable"), (std::vector<std::string>{FormatGLCall("glDisable", GL_LIGHT0)}));
}

// Each DrawSky call builds its own shader, material and camera, draws one sky and reads one pixel
// back, so the cases of a loop share only the device and the settings.
class SkyboxTest : public LightDeviceTest
{
protected:
    // The colour at the centre of the test surface after the camera cleared and drew its skybox.
    std::vector<int> DrawSky(int passes, const Quaternionf& rotation, bool orthographic = false, int x = 32, int y = 32)
    {
        Shader* shader = NewShaderFromText(SkyShader(passes));
        m_Settings->SetSkyboxMaterial(Zorva::Material::CreateMaterial(*shader, 0));
        // The window covers the whole test surface, so x and y address the same pixel in the view
        // and in the read-back.
        m_RenderManager->SetWindowRect(Rectf(0, 0, kTestSurfaceSize, kTestSurfaceSize));
        Camera& camera = NewCamera("camera");
        camera.GetGameObject()->QueryComponent<Transform>()->SetRotation(rotation);
        camera.SetOrthographic(orthographic);
        // Grey is none of the colours the tests expect, so a pixel that nothing draws to cannot
        // pass as sky.
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        m_Device->Clear(kGfxClearAll, grey, 1.0f, 0);
        // The order matters: the camera's matrices are set, then the target is cleared, then the
        // sky is drawn over the cleared pixels.
        camera.SetupRender();
        camera.Clear();
        camera.RenderSkybox();
        // Drawing the sky must leave the camera's own view matrix on the device, since whatever is
        // drawn next relies on it.
        EXPECT_TRUE(m_Device->GetViewMatrix().NearlyEqual(camera.GetWorldToCameraMatrix(), 1e-6f)) << "matrices restored";
        UInt8 rgba[4] = {};
        m_Device->ReadPixels(x, y, 1, 1, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
};

TEST_F(SkyboxTest, SixPassesDrawTheFacesAroundTheCamera)
{
    typedef std::vector<int> RGB;
    // Each turn brings another side face to the centre of the view. A turn of +90 looks along x+,
    // so pass 2 answers with blue; swapped left and right faces would give yellow.
    const struct
    {
        const char* name;
        Quaternionf rotation;
        RGB expected;
    } cases[] = {
        {"identity: pass 0 (z+)", Quaternionf::identity(), RGB{255, 0, 0}},
        {"turned 180 about y: pass 1 (z-)", AboutY(180.0f), RGB{0, 255, 0}},
        {"turned 90 about y: pass 2 (x+)", AboutY(90.0f), RGB{0, 0, 255}},
        {"turned -90 about y: pass 3 (x-)", AboutY(-90.0f), RGB{255, 255, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawSky(6, c.rotation), c.expected) << c.name;
}

TEST_F(SkyboxTest, OnePassFillsTheViewWithItsColour)
{
    // Checks the centre and points near the corners, with both projections. The 37 degree turn
    // keeps the view off the axes, so the one pass has to cover more than a face seen head-on.
    const struct
    {
        int x, y;
        bool orthographic;
    } points[] = {{32, 32, false}, {1, 1, false}, {62, 62, false}, {32, 32, true}, {1, 62, true}};
    for (const auto& p : points)
        EXPECT_EQ(DrawSky(1, AboutY(37.0f), p.orthographic, p.x, p.y), (std::vector<int>{255, 0, 0}))
            << p.x << "," << p.y << " orthographic " << p.orthographic;
}

TEST_F(SkyboxTest, WithoutAMaterialTheCameraClearsToItsBackground)
{
    m_RenderManager->SetWindowRect(Rectf(0, 0, kTestSurfaceSize, kTestSurfaceSize));
    Camera& camera = NewCamera("camera");
    // Blue must survive RenderSkybox, which has no material here and so may not draw over the
    // cleared background.
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    camera.SetupRender();
    camera.Clear();
    camera.RenderSkybox();
    UInt8 rgba[4] = {};
    m_Device->ReadPixels(32, 32, 1, 1, rgba);
    EXPECT_EQ((std::vector<int>{rgba[0], rgba[1], rgba[2]}), (std::vector<int>{0, 0, 255}));
}
