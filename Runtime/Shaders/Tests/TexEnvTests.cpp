// Texture environments: the placement matrix, the texture binding and the
// stage record the device's combiner set-up gets from them.
#include <gtest/gtest.h>

#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Shaders/TexEnv.h"

using namespace Tintlore;

namespace
{
// The shader library's dimension codes, not the device's enum of the same names.
using Tintlore::kTexDim2D;
using Tintlore::kTexDimAny;
using Tintlore::kTexDimCube;
using Tintlore::kTexDimNone;

// The coordinate is transformed as a point, so the translation in entries 12 and 13 counts as well
// as the rotation and scale.
Vector3f Transform(const Matrix4x4f& matrix, float u, float v)
{
    Vector3f out;
    matrix.TransformPoint3x4(Vector3f(u, v, 0), out);
    return out;
}

using TexEnvs = ShaderRuntimeTest;

TEST_F(TexEnvs, RotationTurnsAboutThePivot)
{
    TexEnv env;
    env.SetPivot(0.5f, 0.5f);
    env.SetRotation(90.0f);
    EXPECT_FALSE(env.IsIdentity());
    // With cosine 0 and sine 1 the matrix translates by (0, 1), so (1, 0.5) gives x = 0.5 + 0 and
    // y = -1 + 1. The tolerance is there because the cosine of 90 degrees does not come out as
    // exactly 0 in floats.
    const Vector3f corner = Transform(env.GetMatrix(), 1.0f, 0.5f);
    EXPECT_NEAR(0.5f, corner.x, 1e-6f);
    EXPECT_NEAR(0.0f, corner.y, 1e-6f);
    const Vector3f centre = Transform(env.GetMatrix(), 0.5f, 0.5f);
    EXPECT_NEAR(0.5f, centre.x, 1e-6f);
    EXPECT_NEAR(0.5f, centre.y, 1e-6f);
}

TEST_F(TexEnvs, PlacementWithinTheEpsilonKeepsTheIdentity)
{
    // The first two cases lie about half an epsilon away from the neutral value, the last two well
    // outside it. The negative offset checks that the distance is taken without its sign.
    struct Case
    {
        float scaleX, scaleY, offsetX, offsetY;
        bool identity;
    } cases[] = {
        {1.0000005f, 1.0f, 0.0f, 0.0f, true},
        {1.0f, 1.0f, 0.0000005f, 0.0f, true},
        {1.01f, 1.0f, 0.0f, 0.0f, false},
        {1.0f, 1.0f, 0.0f, -0.25f, false},
    };
    for (const Case& c : cases)
    {
        TexEnv env;
        env.SetScale(c.scaleX, c.scaleY);
        env.SetOffset(c.offsetX, c.offsetY);
        EXPECT_EQ(c.identity, env.IsIdentity()) << c.scaleX << " " << c.offsetX;
        if (c.identity)
        {
            // The tolerance can be tighter than the placement epsilon because the setters store an
            // exact 1 or 0 for a value that close, and the matrix is built from those.
            EXPECT_TRUE(env.GetMatrix().NearlyEqual(Matrix4x4f::identity, 1e-7f));
        }
    }
}

TEST_F(TexEnvs, ADeclaredCubeTakingA2DTextureIsReported)
{
    TexEnv env;
    env.SetDimensions(kTexDimNone, kTexDimCube);
    FakeTexture texture(12, kTexDim2D, 32, 16);
    Vector4f texelSize;
    env.SetTexture(&texture, &texelSize);
    EXPECT_TRUE(
        m_Log.Contains("Error assigning 2D texture to cubemap texture property: Dimensions must match"));
    // The mismatch is only reported: the texture stays assigned and the texel size is still filled
    // in, here as (1/32, 1/16, 32, 16).
    EXPECT_EQ(12, env.GetAssignedTextureID());
    EXPECT_FLOAT_EQ(32.0f, texelSize.z);
    EXPECT_FLOAT_EQ(1.0f / 16, texelSize.y);
}

int DefaultTextureOfDimension(int dimension)
{
    // The offset of 100 lets a test read from the texture ID which dimension the environment asked
    // for.
    return 100 + dimension;
}

TEST_F(TexEnvs, PreparingAStageSubstitutesTheDefaultTextureAndScalesByUV)
{
    SetDefaultTextureIDProvider(&DefaultTextureOfDimension);
    TexEnv env;
    TextureStageRecord record;
    env.PrepareStage(3, nullptr, record);
    // Nothing was assigned, so the provider is asked for the declared dimension, which starts as
    // "any", while the record itself falls back to 2D. Flag value 1 marks an identity matrix.
    EXPECT_EQ(100 + kTexDimAny, record.textureID);
    EXPECT_EQ(3, record.stage);
    EXPECT_EQ(kTexDim2D, record.dimensionAndTexGen & 0xF);
    EXPECT_EQ(1, record.flags);

    FakeTexture texture(40, kTexDim2D, 8, 8);
    texture.info.uvScaleX = 0.5f;
    texture.info.uvScaleY = 0.25f;
    texture.info.mipBias = -1.0f;
    env.SetTexture(&texture, nullptr);
    env.SetOffset(1.0f, 2.0f);
    env.SetTexGen(kTexGenSphereMap);
    env.PrepareStage(0, nullptr, record);
    EXPECT_EQ(40, record.textureID);
    EXPECT_EQ(kTexGenSphereMap, record.dimensionAndTexGen >> 4);
    EXPECT_FLOAT_EQ(-1.0f, record.bias);
    EXPECT_EQ(0, record.flags);
    // The UV scale multiplies the translation too: offsets 1 and 2 become 1 * 0.5 and 2 * 0.25, so
    // both entries end up as 0.5.
    EXPECT_FLOAT_EQ(0.5f, record.matrix[0]);
    EXPECT_FLOAT_EQ(0.25f, record.matrix[5]);
    EXPECT_FLOAT_EQ(0.5f, record.matrix[12]);
    EXPECT_FLOAT_EQ(0.5f, record.matrix[13]);
}

TEST_F(TexEnvs, AStageMatrixPropertyAppliesToThatStageOnly)
{
    PropertySheet sheet;
    Matrix4x4f shifted;
    shifted[12] = 3.0f;
    sheet.SetMatrix(FastPropertyName(Property("_Shift")), shifted);
    TexEnv& shared = GetDefaultTexEnv(kTexDimAny);

    TextureStageRecord record;
    // The property is passed for this call and not stored, which is what lets several stages share
    // one environment.
    shared.PrepareStage(0, &sheet, record, Property("_Shift"));
    EXPECT_FLOAT_EQ(3.0f, record.matrix[12]);
    EXPECT_EQ(0, record.flags);
    // The next stage drawing with the same environment keeps its own matrix.
    shared.PrepareStage(1, &sheet, record);
    EXPECT_FLOAT_EQ(0.0f, record.matrix[12]);
    EXPECT_EQ(1, record.flags);
}
} // namespace
