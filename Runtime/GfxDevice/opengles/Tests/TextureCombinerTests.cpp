/*
 * Checks how packed colour and alpha combiner words turn into GL texture-environment calls, which
 * stage lists the device refuses, and when a set that is already applied is skipped. Expected
 * lists are put together by Env and Concat; ApplyEnvCalls creates a set, applies it, keeps only
 * the matching recorded calls and deletes the set again. Tests that care about unit switches or
 * cached state create and apply sets directly, and then have to delete them themselves.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/opengles/TextureCombinersGLES.h"

namespace
{
using Lines = std::vector<std::string>;

// The texture-environment calls of a combiner step, in order.
Lines Env(GLenum combine, GLint function, std::initializer_list<std::pair<GLint, GLint>> arguments,
          GLenum scaleName, float scale, bool rgb)
{
    // Source and operand names alternate, so every argument uses up two entries: the second
    // argument takes entries 2 and 3. Six entries allow three arguments at most, which is what
    // GL_INTERPOLATE needs.
    static const GLenum kRGB[] = {GL_SRC0_RGB,     GL_OPERAND0_RGB, GL_SRC1_RGB,
                                  GL_OPERAND1_RGB, GL_SRC2_RGB,     GL_OPERAND2_RGB};
    static const GLenum kAlpha[] = {GL_SRC0_ALPHA,     GL_OPERAND0_ALPHA, GL_SRC1_ALPHA,
                                    GL_OPERAND1_ALPHA, GL_SRC2_ALPHA,     GL_OPERAND2_ALPHA};
    const GLenum* names = rgb ? kRGB : kAlpha;
    Lines lines{GL("glTexEnvi", GL_TEXTURE_ENV, combine, function)};
    int index = 0;
    for (const auto& [source, operand] : arguments)
    {
        lines.push_back(GL("glTexEnvi", GL_TEXTURE_ENV, names[index++], source));
        lines.push_back(GL("glTexEnvi", GL_TEXTURE_ENV, names[index++], operand));
    }
    // The scale closes the list because the device is expected to send it after the arguments; the
    // comparison depends on the order.
    lines.push_back(GL("glTexEnvf", GL_TEXTURE_ENV, scaleName, scale));
    return lines;
}

Lines Concat(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

class TextureCombiners : public GfxDeviceTest
{
protected:
    // The texture-environment calls (glTexEnvi and glTexEnvf on GL_TEXTURE_ENV) of applying the stages.
    Lines ApplyEnvCalls(const FakeStages& stages)
    {
        TextureCombinersGLES* combiners =
            Device().CreateTextureCombiners(static_cast<int>(stages.stages.size()), &stages, nullptr);
        // A non-fatal check, since the fatal gtest assertions can only be used in functions that
        // return void.
        EXPECT_NE(nullptr, combiners);
        Lines env;
        // The opening bracket keeps glTexEnvfv out of the prefix match, so constant colours are
        // not returned, and the comma stops a longer number that starts with the same digits from
        // matching.
        const std::string target = "(" + std::to_string(GL_TEXTURE_ENV) + ",";
        for (const std::string& call : Record([&] { Device().SetTextureCombiners(combiners, nullptr); }))
        {
            if (call.rfind("glTexEnvi" + target, 0) == 0 || call.rfind("glTexEnvf" + target, 0) == 0)
                env.push_back(call);
        }
        Device().DeleteTextureCombiners(combiners);
        return env;
    }

    // Each pair is a colour word and an alpha word. Every stage gets a texture ID of its own.
    FakeStages Stages(std::initializer_list<std::pair<UInt32, UInt32>> combiners)
    {
        FakeStages stages;
        for (const auto& [color, alpha] : combiners)
            stages.stages.push_back(MakeStage(color, alpha, Device().CreateTextureID()));
        return stages;
    }
};

TEST_F(TextureCombiners, StagesTheDeviceCannotRunAreRefused)
{
    struct Case
    {
        const char* what;
        int count;
        UInt32 color;
        int dimension;
        bool accepted;
    };
    // The limits tried are the number of units, the operation and the texture dimension. A lerp
    // maps to GL_INTERPOLATE, but core OpenGL ES 1.1 has no combiner that multiplies and adds, so
    // the three a * m forms are refused. Cube and 3D textures are refused too, while kTexDimAny
    // passes.
    const Case cases[] = {
        {"eight stages", 8, 0x01010000, kTexDim2D, true},
        {"nine stages on eight units", 9, 0x01010000, kTexDim2D, false},
        {"a * m + b", 1, Combiner(1, 1, 0xA0 + 3, 0), kTexDim2D, false},
        {"a * m +- b", 1, Combiner(1, 1, 0xC0 + 1, 0), kTexDim2D, false},
        {"a * m - b", 1, Combiner(1, 1, 0xE0 + 2, 0), kTexDim2D, false},
        {"lerp", 1, Combiner(1, 0, 0x81, 2), kTexDim2D, true},
        {"cube map", 1, 0x01010000, kTexDimCube, false},
        {"3D texture", 1, 0x01010000, kTexDim3D, false},
        {"any dimension", 1, 0x01010000, kTexDimAny, true},
    };
    for (const Case& c : cases)
    {
        FakeStages stages;
        for (int i = 0; i < c.count; ++i)
        {
            stages.stages.push_back(MakeStage(c.color, 0x01050004, 1));
            // Set after MakeStage so that the dimension of the case is the one the device sees.
            stages.stages.back().dimension = c.dimension;
        }
        TextureCombinersGLES* combiners = Device().CreateTextureCombiners(c.count, &stages, nullptr);
        EXPECT_EQ(c.accepted, combiners != nullptr) << c.what;
        // Called for refused sets too, so deletion has to accept null. It also clears the caller's
        // pointer, which makes the check below hold for both outcomes.
        Device().DeleteTextureCombiners(combiners);
        EXPECT_EQ(nullptr, combiners);
    }
}

TEST_F(TextureCombiners, DefaultStageReplacesWithTheTexture)
{
    // GL_REPLACE reads only the first argument, yet the second is sent as well, as GL_PREVIOUS.
    // RGB is complete before alpha starts.
    const Lines expected = Concat({
        {GL("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)},
        Env(GL_COMBINE_RGB, GL_REPLACE, {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PREVIOUS, GL_SRC_COLOR}},
            GL_RGB_SCALE, 1.0f, true),
        Env(GL_COMBINE_ALPHA, GL_REPLACE, {{GL_TEXTURE, GL_SRC_ALPHA}, {GL_PREVIOUS, GL_SRC_ALPHA}},
            GL_ALPHA_SCALE, 1.0f, false),
    });
    EXPECT_EQ(expected, ApplyEnvCalls(Stages({{0x01010000, 0x01050004}})));
}

// The words can be read off against the expected calls: in Combiner(2, 1, 1, 3) the first value is
// the scale of 2, the second the texture, the third the modulate operation and the fourth the
// primary colour. In alpha words 5 selects the texture's alpha and 9 its complement. With 0x81 the
// operation is a lerp weighted by the texture's alpha.
TEST_F(TextureCombiners, CombineExpressions)
{
    // Texture * Primary Double; alpha Texture alpha * Primary alpha.
    EXPECT_EQ(
        Concat({{GL("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)},
                Env(GL_COMBINE_RGB, GL_MODULATE,
                    {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PRIMARY_COLOR, GL_SRC_COLOR}}, GL_RGB_SCALE, 2.0f, true),
                Env(GL_COMBINE_ALPHA, GL_MODULATE,
                    {{GL_TEXTURE, GL_SRC_ALPHA}, {GL_PRIMARY_COLOR, GL_SRC_ALPHA}}, GL_ALPHA_SCALE, 1.0f,
                    false)}),
        ApplyEnvCalls(Stages({{Combiner(2, 1, 1, 3), Combiner(1, 5, 1, 7)}})));

    // Previous Lerp(Texture) Constant: the weight is the texture's alpha; One - Texture in the alpha.
    EXPECT_EQ(
        Concat({{GL("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)},
                Env(GL_COMBINE_RGB, GL_INTERPOLATE,
                    {{GL_PREVIOUS, GL_SRC_COLOR}, {GL_CONSTANT, GL_SRC_COLOR}, {GL_TEXTURE, GL_SRC_ALPHA}},
                    GL_RGB_SCALE, 1.0f, true),
                Env(GL_COMBINE_ALPHA, GL_REPLACE,
                    {{GL_TEXTURE, GL_ONE_MINUS_SRC_ALPHA}, {GL_PREVIOUS, GL_SRC_ALPHA}}, GL_ALPHA_SCALE, 1.0f,
                    false)}),
        ApplyEnvCalls(Stages({{Combiner(1, 0, 0x81, 2), Combiner(1, 9, 0, 0)}})));
}

TEST_F(TextureCombiners, DotProductLeavesTheAlphaCombiner)
{
    // Operation 6 becomes GL_DOT3_RGB. The expected list ends with the RGB scale, so no
    // GL_COMBINE_ALPHA call may follow even though the stage carries an alpha word.
    const UInt32 dot3 = Combiner(1, 1, 6, 3);
    EXPECT_EQ(Concat({{GL("glTexEnvi", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE)},
                      Env(GL_COMBINE_RGB, GL_DOT3_RGB,
                          {{GL_TEXTURE, GL_SRC_COLOR}, {GL_PRIMARY_COLOR, GL_SRC_COLOR}}, GL_RGB_SCALE, 1.0f,
                          true)}),
              ApplyEnvCalls(Stages({{dot3, 0x01050004}})));
    EXPECT_EQ(0x01050004u, Device().GetState().textures[0].combAlpha);
}

TEST_F(TextureCombiners, PairCacheSkipsTheSameSetAndSheet)
{
    FakeStages stages = Stages({{Combiner(2, 1, 1, 3), 0x01050004}, {0x01010000, 0x01050004}});
    // Only the second stage has a constant colour, so it can be told apart when the stages are
    // bound again.
    stages.stages[1].hasConstant = true;
    stages.stages[1].constant = ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f);
    TextureCombinersGLES* combiners = Device().CreateTextureCombiners(2, &stages, nullptr);
    // Switched on before the first application, so that the set is remembered and the repeat can
    // be skipped as a whole.
    Device().SetTextureCombinerPairCache(true);
    Device().SetTextureCombiners(combiners, nullptr);
    EXPECT_EQ(0, CountCalls([&] { Device().SetTextureCombiners(combiners, nullptr); }));

    // Invalidated: the stages are bound again, descriptors equal to the unit caches are skipped.
    Device().InvalidateTextureCombiners();
    // The constant colour is sent again although it is unchanged; the unit caches filter the
    // bindings and combiner words but not this call.
    const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_EQ((Lines{GL("glActiveTexture", GL_TEXTURE1),
                     GL("glTexEnvfv", GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, magenta),
                     GL("glActiveTexture", GL_TEXTURE0)}),
              Record([&] { Device().SetTextureCombiners(combiners, nullptr); }));

    // A deleted set is no longer the cached one.
    Device().DeleteTextureCombiners(combiners);
    // A pointer left behind here could match a new set allocated at the same address, which would
    // then be skipped without ever being applied.
    EXPECT_EQ(nullptr, Device().GetState().lastTextureCombiners);
}

TEST_F(TextureCombiners, UnitsBeyondTheStagesAreDisabled)
{
    FakeStages three = Stages({{0x01010000, 0x01050004}, {0x01010000, 0x01050004}, {0x01010000, 0x01050004}});
    TextureCombinersGLES* combiners = Device().CreateTextureCombiners(3, &three, nullptr);
    Device().SetTextureCombiners(combiners, nullptr);
    // The remaining stage is the one unit 0 already runs, so unit 0 needs no calls and the list
    // shows only the cleanup of units 1 and 2, followed by the return to unit 0.
    three.stages.resize(1);
    TextureCombinersGLES* single = Device().CreateTextureCombiners(1, &three, nullptr);
    EXPECT_EQ((Lines{GL("glActiveTexture", GL_TEXTURE1), GL("glDisable", GL_TEXTURE_2D),
                     GL("glActiveTexture", GL_TEXTURE2), GL("glDisable", GL_TEXTURE_2D),
                     GL("glActiveTexture", GL_TEXTURE0)}),
              Record([&] { Device().SetTextureCombiners(single, nullptr); }));
    // The unit cache has to follow the glDisable, or a later bind on unit 1 would leave out the
    // glEnable it needs.
    EXPECT_FALSE(Device().GetState().textures[1].textureEnabled);
    Device().DeleteTextureCombiners(combiners);
    Device().DeleteTextureCombiners(single);
}

class PowerVRTextureCombiners : public PowerVRDeviceTest
{
};

TEST_F(PowerVRTextureCombiners, TwoUnitsTakeTwoStages)
{
    FakeStages stages;
    for (int i = 0; i < 3; ++i)
        stages.stages.push_back(MakeStage(0x01010000, 0x01050004, 1));
    TextureCombinersGLES* combiners = Device().CreateTextureCombiners(3, &stages, nullptr);
    EXPECT_EQ(nullptr, combiners);
    // The list still holds three stages. Acceptance depends on the count passed in, so two of them
    // fit the two units of this profile.
    combiners = Device().CreateTextureCombiners(2, &stages, nullptr);
    EXPECT_NE(nullptr, combiners);
    Device().DeleteTextureCombiners(combiners);
}
} // namespace
