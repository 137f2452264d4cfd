// Property sheets with their texture companions, and the value lookups that
// fall back from a material's sheet to the global sheet and the built-in values.
#include <gtest/gtest.h>

#include "Runtime/Shaders/BuiltinShaderParams.h"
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

// Checks that property sheets store values, keep the "_ST" and "_TexelSize" vectors in step with
// their texture, and hand lookups on to shared values when they lack a name. Most tests fill a
// local sheet, assign a FakeTexture and read the companion vectors back. The global sheet and the
// built-in values are shared state that outlives a local sheet. A local texture placed in the
// global sheet therefore has to be taken out again before it goes out of scope.
FastPropertyName Name(const char* text)
{
    return FastPropertyName(Property(text));
}

// The null check ends only this helper, so the calling test goes on after a missing vector.
void ExpectVector(const Vector4f& expected, const Vector4f* actual)
{
    ASSERT_NE(nullptr, actual);
    EXPECT_FLOAT_EQ(expected.x, actual->x);
    EXPECT_FLOAT_EQ(expected.y, actual->y);
    EXPECT_FLOAT_EQ(expected.z, actual->z);
    EXPECT_FLOAT_EQ(expected.w, actual->w);
}

// A sheet's texture property declared with a dimension, as a parsed shader makes it.
void DeclareTexture(PropertySheet& sheet, const char* name, int dimension, const char* defaultTexture = "")
{
    ParserTexEnv parsed;
    parsed.m_Dimension = dimension;
    parsed.m_DefaultTexture = defaultTexture;
    std::unique_ptr<TexEnv> env(new TexEnv);
    // The environment is filled in before the sheet takes ownership of it.
    env->InitFromParsed(parsed);
    sheet.SetTexEnv(Name(name), std::move(env));
}

using PropertySheets = ShaderRuntimeTest;

TEST_F(PropertySheets, SimpleValuesAreStoredAndCounted)
{
    PropertySheet sheet;
    // Setting one component of a vector that does not exist creates it with the others at zero.
    sheet.SetVectorComponent(Name("_Absent"), 2, 7.0f);
    ExpectVector(Vector4f(0, 0, 7, 0), sheet.FindVector(Name("_Absent")));
    sheet.SetFloat(Name("_Shininess"), 0.5f);
    sheet.SetMatrix(Name("_Rotation"), Matrix4x4f::identity);
    EXPECT_TRUE(sheet.HasProperty(Name("_Shininess")));
    EXPECT_TRUE(sheet.HasProperty(Name("_Rotation")));
    EXPECT_FALSE(sheet.HasProperty(Name("_Nothing")));
    // 96 + one float + one vector + one matrix.
    EXPECT_EQ(96 + 8 + 20 + 68, sheet.GetMemorySize());
    // A texture brings its two companions into the vector map.
    sheet.GetOrCreateTextureProperty(Name("_MainTex"));
    // Each value costs its own size plus 4 bytes: 8 for a float, 20 for a vector, 68 for a matrix.
    // The three vectors are "_Absent" and the two companions, and the texture entry adds 16, so
    // the sum is 248.
    EXPECT_EQ(96 + 8 + 3 * 20 + 68 + 16, sheet.GetMemorySize());
    ExpectVector(Vector4f(1, 1, 0, 0), sheet.FindVector(Name("_MainTex_ST")));
    ExpectVector(Vector4f(1, 1, 1, 1), sheet.FindVector(Name("_MainTex_TexelSize")));
}

TEST_F(PropertySheets, AssigningATextureFillsTheCompanionsAndNullResetsThem)
{
    PropertySheet sheet;
    DeclareTexture(sheet, "_MainTex", kTexDim2D);
    // Set before there is a texture; the environment keeps the scale and applies it once one is
    // assigned.
    sheet.SetTextureScale(Name("_MainTex"), 2.0f, 3.0f);
    FakeTexture texture(17, kTexDim2D, 64, 32);
    texture.info.uvScaleX = 0.5f;

    TexEnv* env = sheet.SetTexture(Name("_MainTex"), &texture);
    EXPECT_EQ(17, env->GetDrawingTextureID());
    EXPECT_TRUE(env->IsLinked());
    // The companion holds the property's scale times the texture's UV scale: 2 * 0.5 = 1, and 3 *
    // 1 = 3.
    ExpectVector(Vector4f(1.0f, 3.0f, 0, 0), sheet.FindVector(Name("_MainTex_ST")));
    // The order is 1 / width, 1 / height, width, height.
    ExpectVector(Vector4f(1.0f / 64, 1.0f / 32, 64, 32), sheet.FindVector(Name("_MainTex_TexelSize")));

    // The texture's UV scale changes: the environment and its "_ST" follow.
    texture.NotifyTexEnvsUVScaleChanged(1.0f, 0.25f);
    // Worked out from the kept scale of 2 and 3, not from the previous result: 2 * 1 = 2 and 3 *
    // 0.25 = 0.75.
    ExpectVector(Vector4f(2.0f, 0.75f, 0, 0), sheet.FindVector(Name("_MainTex_ST")));

    sheet.SetTexture(Name("_MainTex"), nullptr);
    // The environment itself stays in the sheet, so the pointer obtained earlier can still be
    // used.
    EXPECT_FALSE(env->HasTexture());
    EXPECT_FALSE(env->IsLinked());
    ExpectVector(Vector4f(1, 1, 0, 0), sheet.FindVector(Name("_MainTex_ST")));
    ExpectVector(Vector4f(1, 1, 1, 1), sheet.FindVector(Name("_MainTex_TexelSize")));
}

TEST_F(PropertySheets, ADimensionMismatchIsReportedAndTheTextureStillBound)
{
    PropertySheet sheet;
    DeclareTexture(sheet, "_MainTex", kTexDim2D);
    FakeTexture cube(5, kTexDimCube, 16, 16);
    TexEnv* env = sheet.SetTexture(Name("_MainTex"), &cube);
    EXPECT_TRUE(m_Log.Contains(
        "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"));
    EXPECT_EQ(5, env->GetAssignedTextureID());
    // The environment takes on the dimension of the texture it was given, in place of the declared
    // one.
    EXPECT_EQ(kTexDimCube, env->GetDimension());
}

TEST_F(PropertySheets, ABuiltinCompanionIsTheBuiltinValue)
{
    PropertySheet sheet;
    FakeTexture texture(9, kTexDim2D, 128, 64);
    // The name matters here: "lightmap_TexelSize" is in the built-in table, unlike the companions
    // of "_MainTex".
    sheet.SetTexture(Name("lightmap"), &texture);
    int slot = -1;
    ASSERT_TRUE(FindBuiltinShaderParam("lightmap_TexelSize", &slot));
    ExpectVector(Vector4f(1.0f / 128, 1.0f / 64, 128, 64), &GetBuiltinShaderParamValues().vectors[slot]);
    // The value went to the shared built-in slot, so the sheet must not hold a second copy that
    // could differ.
    EXPECT_EQ(nullptr, sheet.FindVector(Name("lightmap_TexelSize")));
}

TEST_F(PropertySheets, ACopyHasItsOwnEnvironmentsAndCompanions)
{
    PropertySheet source;
    FakeTexture texture(3, kTexDim2D, 8, 8);
    source.SetTexture(Name("_MainTex"), &texture);
    source.SetTextureScale(Name("_MainTex"), 2.0f, 2.0f);

    PropertySheet copy(source);
    TexEnv* copied = copy.GetTexEnv(Name("_MainTex"));
    ASSERT_NE(source.GetTexEnv(Name("_MainTex")), copied);
    EXPECT_EQ(3, copied->GetAssignedTextureID());
    // The copied environment registers with the texture as a user of its own, next to the
    // source's.
    EXPECT_EQ(2, texture.GetTexEnvUsers().Size());
    ExpectVector(Vector4f(2, 2, 0, 0), copy.FindVector(Name("_MainTex_ST")));

    // Changing the copy must leave the source's environment and companion as they were.
    copy.SetTextureScale(Name("_MainTex"), 4.0f, 5.0f);
    ExpectVector(Vector4f(4, 5, 0, 0), copy.FindVector(Name("_MainTex_ST")));
    ExpectVector(Vector4f(2, 2, 0, 0), source.FindVector(Name("_MainTex_ST")));
    EXPECT_FLOAT_EQ(2.0f, source.GetTexEnv(Name("_MainTex"))->GetScaleX());
}

TEST_F(PropertySheets, PlacementAndScaleOffsetComponents)
{
    PropertySheet sheet;
    FakeTexture texture(4, kTexDim2D, 8, 8);
    texture.info.uvScaleY = 0.5f;
    TexEnv* env =
        sheet.SetTextureWithPlacement(Name("_MainTex"), &texture, 2.0f, 4.0f, 0.25f, 0.5f, 0.0f, 0.0f, 0.0f);
    // The texture's vertical UV scale halves the scale, 4 * 0.5 = 2, but leaves the offsets alone.
    ExpectVector(Vector4f(2.0f, 2.0f, 0.25f, 0.5f), sheet.FindVector(Name("_MainTex_ST")));
    EXPECT_FALSE(env->IsIdentity());

    // Components follow the order of "_ST": 0 and 1 are the scale, 2 and 3 the offset. The value
    // given is the property's own scale, so 6 shows up as 6 * 0.5 = 3.
    sheet.SetTextureScaleOffsetComponent(Name("_MainTex"), 1, 6.0f);
    sheet.SetTextureScaleOffsetComponent(Name("_MainTex"), 3, 0.75f);
    ExpectVector(Vector4f(2.0f, 3.0f, 0.25f, 0.75f), sheet.FindVector(Name("_MainTex_ST")));
    // The matrix holds the property's scale without the texture's UV scale, hence 6 here against 3
    // in the companion.
    EXPECT_FLOAT_EQ(6.0f, env->GetMatrix()[5]);
    EXPECT_FLOAT_EQ(0.75f, env->GetMatrix()[13]);
}

TEST_F(PropertySheets, LookupsFallBackToTheGlobalSheetThenToNeutralValues)
{
    PropertySheet sheet;
    sheet.SetFloat(Name("_Own"), 1.0f);
    // The different global value proves that the material's own one wins.
    GetGlobalProperties().SetFloat(Name("_Own"), 2.0f);
    GetGlobalProperties().SetFloat(Name("_GlobalOnly"), 3.0f);
    // Each of the two light names in the table leads to this vector, and reading it as a float
    // gives its x component, 5.
    GetBuiltinShaderParamValues().vectors[6] = Vector4f(5, 6, 7, 8);

    struct Case
    {
        const char* name;
        float expected;
    } cases[] = {
        {"_Own", 1.0f},
        {"_GlobalOnly", 3.0f},
        {"_Missing", 0.0f},
        // An alias and its target read one built-in value.
        {"glstate_light2_position", 5.0f},
        {"zorva_LightPosition2", 5.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, GetFloat(&sheet, Property(c.name))) << c.name;
    // A property index of -1 names nothing and reads as zero.
    EXPECT_FLOAT_EQ(0.0f, GetFloat(&sheet, -1));
    // A missing matrix reads as identity, so transforming by it changes nothing.
    EXPECT_TRUE(GetMatrix(&sheet, Property("_MissingMatrix")).NearlyEqual(Matrix4x4f::identity, 1e-7f));
    const Vector4f missing = GetVector(&sheet, Property("_MissingVector"));
    EXPECT_EQ(0.0f, missing.x + missing.y + missing.z + missing.w);
}

TEST_F(PropertySheets, TextureLookupsFallBackToTheDefaultTextureAndTheDefaultEnvironment)
{
    PropertySheet sheet;
    // Names "_White" as the default, which is looked up in the global sheet when no texture is
    // assigned.
    DeclareTexture(sheet, "_MainTex", kTexDim2D, "_White");
    FakeTexture white(21, kTexDim2D, 4, 4);
    TexEnv* global = GetGlobalProperties().SetTexture(Name("_White"), &white);

    // The material's own environment has no texture: its default texture stands in.
    EXPECT_EQ(global, GetTexEnv(&sheet, Property("_MainTex"), kTexDimAny));
    // Asking for a cube map where only 2D textures exist gives the empty cube default.
    TexEnv* cube = GetTexEnv(&sheet, Property("_MainTex"), kTexDimCube);
    // A default of the wrong dimension is not handed out: "_White" is 2D, so the cube request
    // passes it by.
    EXPECT_EQ(&GetDefaultTexEnv(kTexDimCube), cube);
    EXPECT_FALSE(cube->HasTexture());

    int dimension = 0, texGen = 0;
    GetTexEnvDimensionAndTexGen(&sheet, Property("_MainTex"), dimension, texGen);
    EXPECT_EQ(kTexDim2D, dimension);
    GetTexEnvDimensionAndTexGen(&sheet, Property("_Unknown"), dimension, texGen);
    // Both outputs are overwritten with -1 for an unknown name, so no value of the previous call
    // remains.
    EXPECT_EQ(-1, dimension);
    EXPECT_EQ(-1, texGen);
    // The texture is a local variable, so the global sheet has to let go of it before the test
    // returns.
    GetGlobalProperties().SetTexture(Name("_White"), nullptr);
}
} // namespace
