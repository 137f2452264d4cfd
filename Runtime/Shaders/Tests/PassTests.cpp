// Passes applied through the GL device: light modes, vertex inputs, fog, the
// cost of applying a pass again, and the default shader drawn on screen.
#include <gtest/gtest.h>

#include "External/tintlore/Library/Tests/SampleShaders.h"
#include "Runtime/GfxDevice/opengles/GLESDispatch.h"
#include "Runtime/GfxDevice/opengles/VBOGLES.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

using namespace Tintlore;

namespace
{
// Builds passes from shader text, applies them through the GL device and checks the resulting
// light modes, vertex inputs, GL calls and pixels. OnePass wraps a pass body into a whole shader,
// Build parses it and returns its first pass, and Sheet gives the default properties that
// ApplyPass resolves values against. The shader in m_Parsed owns the pass, so a reference from
// Build is valid only until the next Build, and Sheet then belongs to the newer shader.
std::string OnePass(const std::string& properties, const std::string& body)
{
    return "Shader \"T\" { Properties { " + properties + " } SubShader { Pass { " + body + " } } }";
}

class Passes : public ShaderRuntimeTest
{
protected:
    // The first pass of the text's first sub-shader; the shader stays in m_Parsed.
    Pass& Build(const std::string& text)
    {
        m_Parsed = ParseText(text);
        EXPECT_TRUE(m_Parsed.shader) << m_Parsed.Messages();
        // The function returns a reference, so it has nothing to return without a shader, and a
        // fatal gtest assertion works only in a function returning void.
        if (!m_Parsed.shader)
            throw std::runtime_error("no shader");
        return *m_Parsed.shader->GetSubShader(0).GetPass(0);
    }
    // Needs a successful Build first, as the shader pointer is dereferenced.
    const PropertySheet* Sheet() const { return &m_Parsed.shader->GetDefaultProperties(); }

    ParsedShader m_Parsed;
};

TEST_F(Passes, LightModeAndOptionsComeFromTheTags)
{
    struct Case
    {
        const char* body;
        int lightMode;
        int options;
    } cases[] = {
        {"Tags { \"LightMode\" = \"forwardbase\" }", kLightModeForwardBase, 0},
        {"Tags { \"LightMode\" = \"ShadowCaster\" }", kLightModeShadowCaster, 0},
        {"Lighting On", kLightModeVertex, 0},
        {"", kLightModeAlways, 0},
        {"Tags { \"RequireOptions\" = \"softVegetation\" }", kLightModeAlways, 1},
    };
    // Tag values match in any case, so "forwardbase" is ForwardBase. Without a tag, Lighting On
    // makes the pass a vertex-lit one, and a pass with neither gets the always mode.
    for (const Case& c : cases)
    {
        Pass& pass = Build(OnePass("", c.body));
        EXPECT_EQ(c.lightMode, pass.GetLightMode()) << c.body;
        EXPECT_EQ(c.options, pass.GetOptions()) << c.body;
    }
    // Has to be checked before the next Build, which logs this message on purpose.
    EXPECT_FALSE(m_Log.Contains("Invalid lightMode"));
    Pass& pixel = Build(OnePass("", "Tags { \"LightMode\" = \"Pixel\" }"));
    EXPECT_TRUE(m_Log.Contains("Invalid lightMode: Pixel"));
    // An unknown mode is reported and then treated as if no tag were given.
    EXPECT_EQ(kLightModeAlways, pixel.GetLightMode());
}

TEST_F(Passes, VertexInputsFollowTheStateAndTheTexgenModes)
{
    // The targets mask has to match exactly, so an unexpected input fails the case, while bound
    // lists just the pairs whose source is worth checking. The lighting case, for instance, has
    // four bits in its mask but three pairs.
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::pair<int, int>> bound; // target, source
        UInt32 targets;
    } cases[] = {
        {"sphere map reads normals",
         OnePass("_Env (\"\", 2D) = \"\" { TexGen SphereMap }", "SetTexture [_Env] { combine texture }"),
         {{kVertexCompVertex, kShaderChannelVertex}, {kVertexCompNormal, kShaderChannelNormal}},
         (1u << kVertexCompVertex) | (1u << kVertexCompNormal)},
        {"object linear reads nothing",
         OnePass("_Env (\"\", 2D) = \"\" { TexGen ObjectLinear }", "SetTexture [_Env] { combine texture }"),
         {{kVertexCompVertex, kShaderChannelVertex}},
         1u << kVertexCompVertex},
        {"lighting and colour material",
         OnePass("_MainTex (\"\", 2D) = \"white\" {}",
                 "Lighting On ColorMaterial AmbientAndDiffuse SetTexture [_MainTex] { combine texture }"),
         {{kVertexCompNormal, kShaderChannelNormal},
          {kVertexCompColor, kShaderChannelColor},
          {kVertexCompTexCoord0, kShaderChannelTexCoord0}},
         (1u << kVertexCompVertex) | (1u << kVertexCompNormal) | (1u << kVertexCompColor) |
             (1u << kVertexCompTexCoord0)},
        {"explicit texcoord goes to every plain stage",
         OnePass("_A (\"\", 2D) = \"\" {} _B (\"\", 2D) = \"\" {}",
                 "BindChannels { Bind \"Vertex\", vertex Bind \"texcoord1\", texcoord } "
                 "SetTexture [_A] { combine texture } SetTexture [_B] { combine texture * previous }"),
         {{kVertexCompTexCoord0, kShaderChannelTexCoord1},
          {kVertexCompTexCoord0 + 1, kShaderChannelTexCoord1}},
         (1u << kVertexCompVertex) | (1u << kVertexCompTexCoord0) | (1u << (kVertexCompTexCoord0 + 1))},
    };
    for (const Case& c : cases)
    {
        Pass& pass = Build(c.text);
        // A generated coordinate needs no texcoord input: a sphere map is computed from the
        // normal, so only the vertex and normal bits are set. Without BindChannels the inputs are
        // derived from the state, while an explicit texcoord binding is spread over stages 0 and
        // 1.
        EXPECT_EQ(c.targets, pass.GetChannels().GetTargetMap()) << c.what;
        for (const auto& [target, source] : c.bound)
            EXPECT_EQ(source, pass.GetDeviceChannels().GetSourceForTarget(target))
                << c.what << " target " << target;
    }
}

TEST_F(Passes, FogFollowsTheSceneUnlessThePassSwitchesItOff)
{
    Pass& sceneFog = Build(OnePass("", ""));
    SetSceneFogMode(kFogLinear);
    // Formatted by the same helper as the recorded calls, so the two can be compared as text.
    const std::string enableFog = FormatGLCall("glEnable", GL_FOG);
    std::vector<std::string> calls = Record([&] { sceneFog.ApplyPass(Sheet()); });
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), enableFog));

    // Fog is still on from the pass before. That order matters, because state that already matches
    // the device's cache makes no GL call and glDisable would then not be recorded.
    Pass& noFog = Build(OnePass("", "Fog { Mode Off }"));
    calls = Record([&] { noFog.ApplyPass(Sheet()); });
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), FormatGLCall("glDisable", GL_FOG)));
}

TEST_F(Passes, ApplyingThePassAgainMakesNoGLCalls)
{
    Pass& pass = Build(SampleShaders::All()[2]);
    // Turned on so that the texture combiners can be recognised as unchanged too; it is turned off
    // again at the end of the test.
    Device().SetTextureCombinerPairCache(true);
    const int first = CountCalls([&] { pass.ApplyPass(Sheet()); });
    // Shows that the first apply really did work, so that the zero below means something.
    EXPECT_GT(first, 10);
    EXPECT_EQ(0, CountCalls([&] { pass.ApplyPass(Sheet()); }));
    Device().SetTextureCombinerPairCache(false);
}

// The provider is a plain function pointer and cannot capture, so the texture ID is passed through
// a global.
int gDefaultTexture = 0;
int DefaultTexture(int)
{
    return gDefaultTexture;
}

TEST_F(Passes, TheDefaultShaderDrawsMagenta)
{
    // The colour is far from magenta, so the expected pixel cannot come from sampling this
    // texture.
    gDefaultTexture = MakeSolidTexture(10, 200, 30, 255);
    SetDefaultTextureIDProvider(&DefaultTexture);
    Pass& pass = Build(SampleShaders::DefaultShader());
    SetUpPixelCamera();
    const VertexChannelAssigns* channels = pass.ApplyPass(Sheet());
    ASSERT_NE(nullptr, channels);

    // The layout must follow the channel mask below: three position floats, then two texture
    // coordinates, with nothing between them.
    struct Vertex
    {
        Vector3f position;
        float u, v;
    };
    DynamicVBO& buffer = Device().GetDynamicVBO();
    void* memory = nullptr;
    const UInt32 mask = (1u << kGfxChannelVertex) | (1u << kGfxChannelTexCoord0);
    // Asks for four vertices and no indices; the same counts are given back in ReleaseChunk before
    // the chunk is drawn.
    ASSERT_TRUE(buffer.GetChunk(mask, 4, 0, kDrawQuads, &memory, nullptr));
    Vertex* quad = static_cast<Vertex*>(memory);
    // Clockwise from this side: culling is off in the default shader.
    quad[0] = {{16, 16, 0}, 0, 0};
    quad[1] = {{48, 16, 0}, 1, 0};
    quad[2] = {{48, 48, 0}, 1, 1};
    quad[3] = {{16, 48, 0}, 0, 1};
    buffer.ReleaseChunk(4, 0);
    buffer.DrawChunk(*channels, 2);

    // The quad covers 16 to 48 in both directions, so (32, 32) is its centre and (4, 4) lies
    // outside and shows the background.
    EXPECT_EQ((std::vector<int>{255, 0, 255, 255}), ReadPixel(32, 32));
    EXPECT_EQ((std::vector<int>{0, 0, 0, 255}), ReadPixel(4, 4));
}
} // namespace
