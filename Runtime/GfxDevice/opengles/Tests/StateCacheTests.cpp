/*
 * Pins the exact GL calls the OpenGL ES device sends for a state request, and the calls it leaves
 * out because its cached copy already matches. Each expectation runs a request in a lambda,
 * records the resulting calls as text and compares them, in order, with lines built by GL(), or
 * just counts them. State set earlier in a test body is what the later expectations start from, so
 * statements cannot be reordered freely. Requests that GL ES cannot express are also checked
 * through the log. The alpha test check is shared by a generic and a PowerVR fixture, which expect
 * different cutoffs.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"

namespace
{
using Lines = std::vector<std::string>;

// Gives colour and alpha the same factors, so one glBlendFunc line describes the result. Fields
// not set here, such as the write mask, keep the defaults of GfxBlendState; the expected
// glColorMask(1, 1, 1, 1) below relies on that.
GfxBlendState Blend(int src, int dst, int alphaTest = kFuncDisabled)
{
    GfxBlendState state;
    state.srcBlend = state.srcBlendAlpha = src;
    state.dstBlend = state.dstBlendAlpha = dst;
    state.alphaTest = alphaTest;
    return state;
}

class StateCache : public GfxDeviceTest
{
};

// Pointers are compared, and the descriptions are separate temporaries, so the lookup has to go by
// content. Other tests lean on this when they create a state again inside a recorded lambda.
TEST_F(StateCache, EqualDescriptionsShareOneStateObject)
{
    EXPECT_EQ(Device().CreateBlendState(Blend(kBlendOne, kBlendOne)),
              Device().CreateBlendState(Blend(kBlendOne, kBlendOne)));
    // Only the destination factor differs, and that must already be enough for a second object.
    EXPECT_NE(Device().CreateBlendState(Blend(kBlendOne, kBlendOne)),
              Device().CreateBlendState(Blend(kBlendOne, kBlendZero)));
    GfxDepthState depth;
    EXPECT_EQ(Device().CreateDepthState(depth), Device().CreateDepthState(depth));
}

TEST_F(StateCache, BlendStateSendsOnlyWhatChanged)
{
    // The first bind has no usable cached value, so all four parts go out, including a glDisable
    // for an alpha test that was never on.
    const DeviceBlendState* alphaBlend =
        Device().CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha));
    EXPECT_EQ((Lines{GL("glColorMask", 1, 1, 1, 1), GL("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
                     GL("glEnable", GL_BLEND), GL("glDisable", GL_ALPHA_TEST)}),
              Record([&] { Device().SetBlendState(alphaBlend, 0.0f); }));
    // The same object with the same reference is the case that must cost nothing.
    EXPECT_EQ(0, CountCalls([&] { Device().SetBlendState(alphaBlend, 0.0f); }));
    // Another reference re-evaluates only the alpha test.
    EXPECT_EQ((Lines{GL("glDisable", GL_ALPHA_TEST)}),
              Record([&] { Device().SetBlendState(alphaBlend, 0.5f); }));

    // One/Zero writes the source unchanged, so blending is switched off and no glBlendFunc is
    // sent. The reference stays at 0.5 on purpose: a new one would add the alpha test line seen
    // just above.
    const DeviceBlendState* opaque = Device().CreateBlendState(Blend(kBlendOne, kBlendZero));
    EXPECT_EQ((Lines{GL("glDisable", GL_BLEND)}), Record([&] { Device().SetBlendState(opaque, 0.5f); }));
}

// OpenGL ES 1.1 does not accept the source colour as a source factor, nor the destination colour
// or the saturate factor as a destination factor. The device answers with one logged error and
// blending off.
TEST_F(StateCache, UnsupportedBlendFactorsSwitchBlendingOff)
{
    struct Case
    {
        int src, dst;
        const char* message;
    };
    // The last entry has two bad factors. Since exactly one message is expected, it fixes that the
    // destination factor is the one reported.
    const Case cases[] = {
        {kBlendSrcColor, kBlendOne, "Check source factor"},
        {kBlendOneMinusSrcColor, kBlendOne, "Check source factor"},
        {kBlendOne, kBlendDstColor, "Check destination factor"},
        {kBlendOne, kBlendSrcAlphaSaturate, "Check destination factor"},
        {kBlendSrcColor, kBlendOneMinusDstColor, "Check destination factor"},
    };
    const DeviceBlendState* additive = Device().CreateBlendState(Blend(kBlendOne, kBlendOne));
    for (const Case& c : cases)
    {
        // Turns blending on again before each case. Without it the cache would already hold
        // blending off after the first case, and the expected glDisable would not appear.
        Device().SetBlendState(additive, 0.0f);
        // The log is emptied per case so that the count of one below covers this case alone.
        m_Log.Clear();
        // Creation happens inside the lambda, after the log was cleared, so the message is caught
        // whether it is raised on creation or on binding.
        const Lines calls =
            Record([&] { Device().SetBlendState(Device().CreateBlendState(Blend(c.src, c.dst)), 0.0f); });
        EXPECT_EQ((Lines{GL("glDisable", GL_BLEND)}), calls) << c.src << ", " << c.dst;
        ASSERT_EQ(1u, m_Log.Count());
        EXPECT_NE(std::string::npos, m_Log.Messages()[0].message.find(c.message));
        EXPECT_EQ(kError, m_Log.Messages()[0].mode);
    }
}

TEST_F(StateCache, DepthAndRasterStates)
{
    GfxDepthState depth;
    depth.depthFunc = kFuncLess;
    depth.depthWrite = false;
    // Depth writes are off while the test is on, which shows that the mask and the test are sent
    // separately.
    const DeviceDepthState* less = Device().CreateDepthState(depth);
    EXPECT_EQ((Lines{GL("glDepthFunc", GL_LESS), GL("glEnable", GL_DEPTH_TEST), GL("glDepthMask", 0)}),
              Record([&] { Device().SetDepthState(less); }));
    EXPECT_EQ(0, CountCalls([&] { Device().SetDepthState(less); }));

    // The bias pair is swapped on its way to GL: glPolygonOffset takes the slope factor first and
    // the constant units second, so a depthBias of -2 and a slope of -1 become (-1, -2).
    GfxRasterState raster;
    raster.cullMode = kCullFront;
    raster.depthBias = -2;
    raster.slopeScaledDepthBias = -1.0f;
    EXPECT_EQ((Lines{GL("glCullFace", GL_FRONT), GL("glEnable", GL_CULL_FACE),
                     GL("glPolygonOffset", -1.0f, -2.0f), GL("glEnable", GL_POLYGON_OFFSET_FILL)}),
              Record([&] { Device().SetRasterState(Device().CreateRasterState(raster)); }));
    // With both biases at zero the offset is reset as well as disabled, and kCullOff disables
    // culling without sending a new glCullFace.
    raster.depthBias = 0;
    raster.slopeScaledDepthBias = 0.0f;
    raster.cullMode = kCullOff;
    EXPECT_EQ((Lines{GL("glDisable", GL_CULL_FACE), GL("glPolygonOffset", 0.0f, 0.0f),
                     GL("glDisable", GL_POLYGON_OFFSET_FILL)}),
              Record([&] { Device().SetRasterState(Device().CreateRasterState(raster)); }));
}

TEST_F(StateCache, NormalizationAndMirror)
{
    // The two GL switches exclude each other, so choosing one turns the other off. No glFrontFace
    // appears because an unmirrored winding is already what the device holds.
    EXPECT_EQ((Lines{GL("glDisable", GL_NORMALIZE), GL("glEnable", GL_RESCALE_NORMAL)}),
              Record([&] { Device().SetNormalizationAndMirror(kNormalizationRescale, false); }));
    // A mode of 5 takes the GL_NORMALIZE path. Mirroring reverses the winding of triangles on
    // screen, so the front face changes to counter-clockwise along with it.
    EXPECT_EQ(
        (Lines{GL("glEnable", GL_NORMALIZE), GL("glDisable", GL_RESCALE_NORMAL), GL("glFrontFace", GL_CCW)}),
        Record([&] { Device().SetNormalizationAndMirror(5, true); }));
    EXPECT_EQ(0, CountCalls([&] { Device().SetNormalizationAndMirror(5, true); }));
}

// glClear obeys the colour and depth masks, so a clear under a state that masks out colour would
// leave the surface untouched unless the masks are opened first.
TEST_F(StateCache, ClearRestoresTheColourMaskAndForgetsTheBlendState)
{
    GfxBlendState noColor = Blend(kBlendOne, kBlendZero);
    noColor.renderTargetWriteMask = 0;
    const DeviceBlendState* state = Device().CreateBlendState(noColor);
    Device().SetBlendState(state, 0.0f);
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // The mask comes before glClear in the list, and that order is the point. Stencil is not among
    // the requested flags, so neither glClearStencil nor its buffer bit shows up.
    EXPECT_EQ((Lines{GL("glColorMask", 1, 1, 1, 1), GL("glClearColor", 0.25f, 0.5f, 0.75f, 1.0f),
                     GL("glDepthMask", 1), GL("glClearDepthf", 1.0f),
                     GL("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)}),
              Record([&] { Device().Clear(kGfxClearColor | kGfxClearDepth, color, 1.0f, 0); }));
    // The same blend state now reaches GL again for its mask.
    EXPECT_EQ((Lines{GL("glColorMask", 0, 0, 0, 0)}), Record([&] { Device().SetBlendState(state, 0.0f); }));
}

// GL has a single modelview matrix, so the device has to combine view and world itself. Setting
// the view alone is not recorded here; the load is expected from SetWorldMatrix.
TEST_F(StateCache, WorldMatrixIsLoadedTimesTheView)
{
    Matrix4x4f view, world, expected;
    view.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));
    world.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    // The expected product comes from the engine's own multiply, view on the left, rather than
    // from typed numbers, so its elements can be compared as exact text.
    MultiplyMatrices4x4_VFP(view, world, expected);
    Device().SetViewMatrix(view);
    EXPECT_EQ((Lines{GL("glLoadMatrixf", expected.GetPtr())}),
              Record([&] { Device().SetWorldMatrix(world); }));
    EXPECT_EQ(2.0f, Device().GetWorldMatrix()[0]);
    // Setting a view, even the same one, resets the world matrix to identity: element 0 falls from
    // the scale of 2 back to 1. Callers therefore have to set the view before the world matrix.
    Device().SetViewMatrix(view);
    EXPECT_EQ(1.0f, Device().GetWorldMatrix()[0]);
}

TEST_F(StateCache, FogSendsChangedValues)
{
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.color = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
    fog.start = 1.0f;
    fog.end = 10.0f;
    fog.density = 0.5f;
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Start, end and density all go out on the first request although linear fog uses only the
    // first two, because each value is cached on its own.
    EXPECT_EQ((Lines{GL("glFogx", GL_FOG_MODE, GL_LINEAR), GL("glEnable", GL_FOG),
                     GL("glFogf", GL_FOG_START, 1.0f), GL("glFogf", GL_FOG_END, 10.0f),
                     GL("glFogf", GL_FOG_DENSITY, 0.5f), GL("glFogfv", GL_FOG_COLOR, red)}),
              Record([&] { Device().SetFog(fog); }));
    // One changed field costs one call; mode, colour and the rest are filtered by their cached
    // values.
    fog.end = 20.0f;
    EXPECT_EQ((Lines{GL("glFogf", GL_FOG_END, 20.0f)}), Record([&] { Device().SetFog(fog); }));
    // Switching fog off also sends a density of zero, and a second request finds both already
    // cached.
    EXPECT_EQ((Lines{GL("glFogf", GL_FOG_DENSITY, 0.0f), GL("glDisable", GL_FOG)}),
              Record([&] { Device().DisableFog(); }));
    EXPECT_EQ(0, CountCalls([&] { Device().DisableFog(); }));
}

// A level switch leaves fog off in GL whatever the cache believed, and the
// next fog request sends every value again.
TEST_F(StateCache, FogResetSwitchesFogOffAndForgetsTheCachedValues)
{
    GfxFogParams fog;
    fog.mode = kFogExp;
    fog.color = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
    fog.start = 2.0f;
    fog.end = 5.0f;
    fog.density = 0.25f;
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // One list serves both requests below, so the request after the reset has to repeat the first
    // call for call.
    const Lines everything{GL("glFogx", GL_FOG_MODE, GL_EXP),      GL("glEnable", GL_FOG),
                           GL("glFogf", GL_FOG_START, 2.0f),       GL("glFogf", GL_FOG_END, 5.0f),
                           GL("glFogf", GL_FOG_DENSITY, 0.25f),    GL("glFogfv", GL_FOG_COLOR, blue)};
    const Lines off{GL("glFogf", GL_FOG_DENSITY, 0.0f), GL("glDisable", GL_FOG)};
    EXPECT_EQ(everything, Record([&] { Device().SetFog(fog); }));
    EXPECT_EQ(off, Record([&] { Device().ResetFogState(); }));
    // After a reset the cache holds fog off, so DisableFog stays silent. The forgotten values show
    // only in the next SetFog.
    EXPECT_EQ(0, CountCalls([&] { Device().DisableFog(); }));
    EXPECT_EQ(everything, Record([&] { Device().SetFog(fog); }));
    // Also when the cache already holds fog off: GL may have been changed behind it.
    Device().DisableFog();
    EXPECT_EQ(off, Record([&] { Device().ResetFogState(); }));
}

TEST_F(StateCache, ShininessIsClampedAndScaled)
{
    const ColorRGBAf gray(0.5f, 0.5f, 0.5f, 0.5f);
    struct Case
    {
        float shininess, sent;
    };
    for (const Case& c : {Case{2.0f, 128.0f}, Case{-1.0f, 0.0f}, Case{0.5f, 64.0f}})
    {
        // The returned lines are ignored because SetMaterial also sends colours. The filtered list
        // must hold exactly one line, so every case has to cause a fresh glMaterialf.
        Record([&] { Device().SetMaterial(gray, gray, gray, gray, c.shininess); });
        EXPECT_EQ((Lines{GL("glMaterialf", GL_FRONT_AND_BACK, GL_SHININESS, c.sent)}),
                  m_Recorder.GetCalls("glMaterialf"));
    }
}

TEST_F(StateCache, MaterialColoursAreSentOpaqueExceptDiffuse)
{
    // All colours come in with an alpha of 0.5. Ambient and emission are expected with 1.0, while
    // diffuse keeps 0.5, since in fixed-function lighting the diffuse alpha becomes the alpha of
    // the lit vertex.
    const ColorRGBAf ambient(0.1f, 0.2f, 0.3f, 0.5f), diffuse(0.4f, 0.5f, 0.6f, 0.5f);
    const float ambientSent[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    const float diffuseSent[4] = {0.4f, 0.5f, 0.6f, 0.5f};
    // Has to precede SetMaterial: the tracking mode decides which colours are sent again when the
    // same material is set twice.
    Device().SetLightingAndColorMaterial(true, false, kColorMatEmission);
    Record([&] { Device().SetMaterial(ambient, diffuse, ambient, ambient, 0.0f); });
    const Lines materials = m_Recorder.GetCalls("glMaterialfv");
    // A fatal check, because the lines after it index into the list.
    ASSERT_EQ(4u, materials.size());
    EXPECT_EQ(GL("glMaterialfv", GL_FRONT_AND_BACK, GL_AMBIENT, ambientSent), materials[0]);
    EXPECT_EQ(GL("glMaterialfv", GL_FRONT_AND_BACK, GL_DIFFUSE, diffuseSent), materials[1]);
    // With emission tracking only the emission is sent again.
    EXPECT_EQ((Lines{GL("glMaterialfv", GL_FRONT_AND_BACK, GL_EMISSION, ambientSent)}),
              Record([&] { Device().SetMaterial(ambient, diffuse, ambient, ambient, 0.0f); }));
}

TEST_F(StateCache, UnsupportedColorMaterialModeTracksAmbientAndDiffuse)
{
    // OpenGL ES 1.1 has no glColorMaterial call; its colour tracking is fixed to ambient and
    // diffuse. An emission request can therefore only enable GL_COLOR_MATERIAL and log the
    // mismatch.
    EXPECT_EQ((Lines{GL("glEnable", GL_LIGHTING), GL("glEnable", GL_COLOR_MATERIAL)}),
              Record([&] { Device().SetLightingAndColorMaterial(true, false, kColorMatEmission); }));
    EXPECT_TRUE(m_Log.Contains("Unsupported color material mode"));
}

TEST_F(StateCache, DirectionalAndSpotLights)
{
    // A w of zero marks a directional light. The engine passes the direction the light travels, GL
    // wants the vector towards the light, so (0, 0, 1) is sent as (-0, -0, -1). The zeros are
    // written as negative because the negation yields that and calls are compared as text.
    GfxVertexLight directional;
    directional.position = Vector4f(0.0f, 0.0f, 1.0f, 0.0f);
    directional.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    Record([&] { Device().SetLight(0, directional); });
    const float towards[4] = {-0.0f, -0.0f, -1.0f, 0.0f};
    ASSERT_FALSE(m_Recorder.GetCalls("glLightfv").empty());
    EXPECT_EQ(GL("glLightfv", GL_LIGHT0, GL_POSITION, towards), m_Recorder.GetCalls("glLightfv")[0]);
    // A cutoff of 180 is GL's value for a light without a cone, so a light that was a spot before
    // does not keep its old one.
    EXPECT_EQ(GL("glLightf", GL_LIGHT0, GL_SPOT_CUTOFF, 180.0f), m_Recorder.GetCalls("glLightf").back());

    GfxVertexLight spot = directional;
    // A w of one makes the light positional. GL measures the cutoff from the axis to the edge of
    // the cone, so the full angle of 60 degrees is sent as 30.
    spot.position.w = 1.0f;
    spot.spotAngle = 60.0f;
    spot.spotDirection = Vector4f(0.0f, -1.0f, 0.0f, 0.0f);
    Record([&] { Device().SetLight(1, spot); });
    const Lines scalars = m_Recorder.GetCalls("glLightf");
    ASSERT_EQ(4u, scalars.size());
    EXPECT_EQ(GL("glLightf", GL_LIGHT1, GL_SPOT_CUTOFF, 30.0f), scalars[2]);
    EXPECT_EQ(GL("glLightf", GL_LIGHT1, GL_SPOT_EXPONENT, 12.0f), scalars[3]);
    // Only the light itself is enabled here, which gives the single glEnable.
    EXPECT_EQ(1, m_Recorder.GetCallCount(kGLES_glEnable));

    // Lights 1 to 7 whose state is not known to be off are switched off.
    const Lines disabled = Record([&] { Device().DisableLights(1); });
    // Seven lights at two calls each make 14. Only light 1 was set, yet the others count too
    // because their state is unknown at this point; afterwards all seven are known to be off and
    // the repeat is silent.
    EXPECT_EQ(14u, disabled.size());
    EXPECT_EQ(0, CountCalls([&] { Device().DisableLights(1); }));
}

TEST_F(StateCache, TextureBindsAreSkippedUntilTheTextureIsDeleted)
{
    const int texture = Device().CreateTextureID();
    // The unit index is added to GL_TEXTURE0, so unit 1 has to be made active before the enable
    // and the bind can reach it.
    EXPECT_EQ((Lines{GL("glActiveTexture", GL_TEXTURE1), GL("glEnable", GL_TEXTURE_2D),
                     GL("glBindTexture", GL_TEXTURE_2D, texture)}),
              Record([&] { Device().SetTexture(1, texture, kTexDim2D); }));
    // The counter is compared with its earlier value, so binds skipped before this point do not
    // matter.
    const int skippedBefore = Device().GetFrameStats().textureBindsSkipped;
    EXPECT_EQ(0, CountCalls([&] { Device().SetTexture(1, texture, kTexDim2D); }));
    EXPECT_EQ(skippedBefore + 1, Device().GetFrameStats().textureBindsSkipped);

    // Deleting a texture must clear it from the unit caches. Otherwise a later bind of the same
    // number would be skipped and the unit would be left without it. Unit 1 is still active, so no
    // glActiveTexture is repeated.
    Device().DeleteTexture(texture);
    EXPECT_EQ((Lines{GL("glEnable", GL_TEXTURE_2D), GL("glBindTexture", GL_TEXTURE_2D, texture)}),
              Record([&] { Device().SetTexture(1, texture, kTexDim2D); }));
}

TEST_F(StateCache, TextureIDsCountUpFromTheDevice)
{
    const int first = Device().CreateTextureID();
    EXPECT_EQ(first + 1, Device().CreateTextureID());
    // Deletion makes the ID invalid, and binding the number again brings it back: GL creates a
    // texture object when an unused name is first bound.
    Device().DeleteTexture(first);
    EXPECT_FALSE(Device().IsValidTextureID(first));
    Device().SetTexture(0, first, kTexDim2D);
    EXPECT_TRUE(Device().IsValidTextureID(first));
}

TEST_F(StateCache, TextureFilterModes)
{
    struct Case
    {
        int filter;
        bool mipMaps;
        GLint mag, min;
    };
    // Only the minifying filter can use mipmaps. Trilinear without them falls back to GL_LINEAR,
    // since a mipmap filter on a texture without a full chain leaves it incomplete.
    const Case cases[] = {
        {kTexFilterTrilinear, false, GL_LINEAR, GL_LINEAR},
        {kTexFilterTrilinear, true, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
        {kTexFilterBilinear, true, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST},
        {kTexFilterNearest, true, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
        {kTexFilterNearest, false, GL_NEAREST, GL_NEAREST},
    };
    const int texture = Device().CreateTextureID();
    for (const Case& c : cases)
    {
        Record([&]
               { Device().SetTextureParams(texture, kTexDim2D, c.filter, kTexWrapRepeat, 1, c.mipMaps); });
        // The filters are expected as the last two calls, magnification before minification.
        // Whatever is sent ahead of them is not checked.
        const Lines parameters = m_Recorder.GetCalls("glTexParameteri");
        ASSERT_GE(parameters.size(), 2u);
        EXPECT_EQ(GL("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.mag),
                  parameters[parameters.size() - 2]);
        EXPECT_EQ(GL("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.min), parameters.back());
    }
}

TEST_F(StateCache, TexGenUnitsAreTracked)
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Eye-linear generation needs vertex positions and a sphere map needs normals. Both are set on
    // unit 1, so the second call must also drop the unit from the position users.
    Device().SetTextureTransform(1, kTexDim2D, kTexGenEyeLinear, true, identity);
    EXPECT_TRUE(Device().HasTexGenPosition());
    EXPECT_FALSE(Device().HasTexGenNormal());
    Device().SetTextureTransform(1, kTexDim2D, kTexGenSphereMap, true, identity);
    EXPECT_FALSE(Device().HasTexGenPosition());
    EXPECT_TRUE(Device().HasTexGenNormal());
    Device().SetTextureTransform(1, kTexDim2D, kTexGenCubeReflect, true, identity);
    Device().SetTexture(1, Device().CreateTextureID(), kTexDim2D);
    // Cleared after the cube mode has been set, so the message has to come from
    // ApplyTextureMatrices and not from the earlier calls.
    m_Log.Clear();
    Device().ApplyTextureMatrices();
    EXPECT_TRUE(m_Log.Contains("TexGen cube modes are not supported by OpenGLES!"));
}

// What an unlit pass applies for every draw, the way the render loop draws its
// sorted objects (texture-combiner pair cache on): the same values again must not reach GL.
TEST_F(StateCache, RepeatedIdenticalStateSetMakesNoGLCalls)
{
    Device().SetTextureCombinerPairCache(true);
    FakeStages stages;
    stages.stages.push_back(
        MakeStage(Combiner(2, 1, 1, 3), Combiner(1, 5, 1, 7), Device().CreateTextureID()));
    stages.stages.push_back(
        MakeStage(Combiner(1, 0, 0x81, 2), Combiner(1, 4, 0, 0), Device().CreateTextureID()));
    TextureCombinersGLES* combiners = Device().CreateTextureCombiners(2, &stages, nullptr);
    ASSERT_NE(nullptr, combiners);
    const DeviceBlendState* blend =
        Device().CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kFuncGreater));
    GfxDepthState depthDesc;
    const DeviceDepthState* depth = Device().CreateDepthState(depthDesc);
    GfxRasterState rasterDesc;
    const DeviceRasterState* raster = Device().CreateRasterState(rasterDesc);
    GfxFogParams fog;
    fog.mode = kFogExp2;
    fog.density = 0.1f;

    // Run three times: the first fills the caches, the second must be silent, and the third shows
    // what is left once the pair cache is off. The objects it uses are created outside, so
    // creation adds no calls.
    auto applyPass = [&]
    {
        Device().SetFog(fog);
        Device().SetLightingAndColorMaterial(false, false, kColorMatDisabled);
        Device().SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        Device().SetBlendState(blend, 0.5f);
        Device().SetDepthState(depth);
        Device().SetRasterState(raster);
        Device().SetNormalizationAndMirror(kNormalizationRescale, false);
        Device().SetAmbient(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
        Device().DisableLights(0);
        Device().SetTextureCombiners(combiners, nullptr);
    };
    // Guards the next check: if the pass sent nothing even the first time, an empty second
    // recording would prove nothing.
    EXPECT_GT(CountCalls(applyPass), 20);
    EXPECT_EQ(Lines{}, Record(applyPass));
    // Without the pair cache the stages are bound again: only the unit switches reach GL.
    Device().SetTextureCombinerPairCache(false);
    // Each of the two units is visited again and unit 0 is made active at the end. Bindings and
    // combiner words still match the unit caches, so nothing else is sent.
    EXPECT_EQ((Lines{GL("glActiveTexture", GL_TEXTURE1), GL("glActiveTexture", GL_TEXTURE0)}),
              Record(applyPass));
    Device().DeleteTextureCombiners(combiners);
}

TEST_F(StateCache, InvalidateStateForgetsEverything)
{
    // Invalidation forgets what is bound in GL but keeps the created objects: the same description
    // still gives the same pointer, and binding it sends calls again. Only a count above zero is
    // required, so the exact list may change.
    const DeviceBlendState* blend = Device().CreateBlendState(Blend(kBlendOne, kBlendOne));
    Device().SetBlendState(blend, 0.0f);
    Device().InvalidateState();
    EXPECT_EQ(blend, Device().CreateBlendState(Blend(kBlendOne, kBlendOne)));
    EXPECT_GT(CountCalls([&] { Device().SetBlendState(blend, 0.0f); }), 0);
}

// When testRuns is false, the device is expected to disable the alpha test instead of setting its
// function.
struct AlphaTestCase
{
    float reference;
    bool testRuns;
};

// Sets a Greater test with each reference after an opaque state, and checks whether GL runs the test.
void ExpectAlphaTests(GfxDeviceGLES& device, GLESCallRecorder& recorder,
                      std::initializer_list<AlphaTestCase> cases)
{
    // The two states differ only in the alpha test, so no blend or mask calls can mix into the
    // recorded list.
    const DeviceBlendState* opaque = device.CreateBlendState(Blend(kBlendOne, kBlendZero));
    const DeviceBlendState* greater = device.CreateBlendState(Blend(kBlendOne, kBlendZero, kFuncGreater));
    for (const AlphaTestCase& c : cases)
    {
        // No case uses a reference of 0.75, so every case changes both the state and the reference
        // and forces the alpha test to be evaluated again. Binding happens before the recorder is
        // reset, which keeps it out of the list.
        device.SetBlendState(opaque, 0.75f);
        recorder.Reset();
        recorder.SetRecording(true);
        device.SetBlendState(greater, c.reference);
        recorder.SetRecording(false);
        const Lines expected =
            c.testRuns ? Lines{GL("glAlphaFunc", GL_GREATER, c.reference), GL("glEnable", GL_ALPHA_TEST)}
                       : Lines{GL("glDisable", GL_ALPHA_TEST)};
        EXPECT_EQ(expected, recorder.GetCalls()) << c.reference;
    }
}

TEST_F(StateCache, AlphaTestGreaterRunsForAnyReference)
{
    // Even a reference of 0 has an effect with Greater, because pixels with an alpha of exactly 0
    // are rejected, so the test cannot be dropped here.
    ExpectAlphaTests(Device(), m_Recorder, {{0.0f, true}, {0.01f, true}, {0.02f, true}});
}

class PowerVRStateCache : public PowerVRDeviceTest
{
};

// PowerVR drops a Greater test whose reference is not above 0.01.
TEST_F(PowerVRStateCache, AlphaTestCutoff)
{
    // The first three references are those of the generic test: 0.0 and 0.01 now end in glDisable,
    // while 0.02 still runs. Using 0.01 itself pins the boundary to the dropped side.
    ExpectAlphaTests(Device(), m_Recorder, {{0.0f, false}, {0.01f, false}, {0.02f, true}, {0.5f, true}});
}
} // namespace
