/*
 * Checks the tables that turn shader names into numbers and back, and the small records the parser
 * fills: channel bindings, keywords, tags and errors. The property, keyword and tag tables outlive
 * a single test. The keyword and tag tests therefore clear their table first and expect fixed
 * numbers, while the property tests use names of their own and compare numbers relative to each
 * other. ChannelAssigns and ShaderErrors are local objects, so their tests start empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "External/tintlore/Library/BuiltinShaderParamNames.h"
#include "External/tintlore/Library/ChannelAssigns.h"
#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ParserRecords.h"
#include "External/tintlore/Library/ShaderErrors.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "External/tintlore/Library/ShaderTags.h"

using namespace Tintlore;

namespace
{
struct BuiltinCase
{
    const char* name;
    int number;
    const char* canonicalName; // what the number reads back as
};

class FastPropertyNameBuiltins : public testing::TestWithParam<BuiltinCase>
{
};

TEST_P(FastPropertyNameBuiltins, NameGivesTheBuiltinNumber)
{
    const BuiltinCase& c = GetParam();
    EXPECT_EQ(Property(c.name), c.number);
    // The way back need not return the name that went in: an alias shares the number of its target
    // and reads back as the target's name.
    EXPECT_STREQ(FastPropertyName(c.number).GetName(), c.canonicalName);
}

// The top two bits tell the kind and the rest is the index: 0x40000000 for vectors, 0x80000000 for
// matrices, 0xC0000000 for textures. So 0x40000006 is vector 6, reached by both
// "glstate_light2_position" and "zorva_LightPosition2". The casts are needed because values from
// 0x80000000 up do not fit an int and braces refuse a narrowing conversion.
INSTANTIATE_TEST_SUITE_P(
    Tables, FastPropertyNameBuiltins,
    testing::Values(BuiltinCase{"zorva_LightColor0", 0x40000000, "zorva_LightColor0"},
                    BuiltinCase{"glstate_light2_position", 0x40000006, "zorva_LightPosition2"},
                    BuiltinCase{"zorva_LightPosition2", 0x40000006, "zorva_LightPosition2"},
                    BuiltinCase{"glstate_light3_attenuation", 0x4000000F, "zorva_LightAtten3"},
                    BuiltinCase{"_GUIClipTexture_TexelSize", 0x40000049, "_GUIClipTexture_TexelSize"},
                    BuiltinCase{"zorva_FogColor", 0x4000003C, "zorva_FogColor"},
                    BuiltinCase{"zorva_World2Shadow0", static_cast<int>(0x80000002u), "_World2Shadow"},
                    BuiltinCase{"zorva_World2Shadow3", static_cast<int>(0x80000005u), "_World2Shadow3"},
                    BuiltinCase{"_LightMatrix0", static_cast<int>(0x8000000Bu), "_LightMatrix0"},
                    BuiltinCase{"white", static_cast<int>(0xC0000000u), "white"},
                    BuiltinCase{"zorva_LightmapInd", static_cast<int>(0xC000000Au), "zorva_LightmapInd"}));

TEST(FastPropertyName, UserNamesAreNumberedInOrderOfFirstUse)
{
    const int first = Property("_TablesTestFirst");
    EXPECT_EQ(first & kShaderPropBuiltinMask, 0);
    EXPECT_EQ(Property("_TablesTestFirst"), first);
    const int second = Property("_TablesTestSecond");
    // This holds only if no other code has used the second name earlier, since a known name keeps
    // its old number. Keep the names in this test unique to it.
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(Property("_time"), second + 1); // case matters: "_Time" is built-in, "_time" is not
    EXPECT_STREQ(FastPropertyName(second).GetName(), "_TablesTestSecond");

    FastPropertyName name;
    EXPECT_FALSE(name.IsValid());
    name.Init("_TablesTestFirst");
    EXPECT_EQ(name.index, first);
    EXPECT_FALSE(name.IsBuiltin());
    FastPropertyName builtin;
    builtin.Init("_Time");
    EXPECT_TRUE(builtin.IsBuiltinVector());
}

TEST(FastPropertyName, UnknownNumbersReadAsNonInit)
{
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
    EXPECT_STREQ(FastPropertyName(0x3FFFFFF0).GetName(), "<noninit>");
    // The count is one past the last valid index, so this probes the upper edge of the vector
    // table; the next line does so for textures, whose index 10 is still in use above.
    EXPECT_STREQ(FastPropertyName(0x40000000 + kShaderVecNameCount).GetName(), "<noninit>");
    EXPECT_STREQ(FastPropertyName(static_cast<int>(0xC0000000u) + 11).GetName(), "<noninit>");
}

TEST(FastPropertyName, NumbersAreNotReusedAfterCleanup)
{
    const int before = Property("_TablesTestBeforeCleanup");
    CleanupPropertyNames();
    EXPECT_STREQ(FastPropertyName(before).GetName(), "<noninit>");
    EXPECT_GT(Property("_TablesTestAfterCleanup"), before);
    // The counter runs on through the cleanup: the name asked for just above took before + 1, so
    // the old name comes back as before + 2. A number kept from earlier thus cannot come to mean
    // another name.
    EXPECT_EQ(Property("_TablesTestBeforeCleanup"), before + 2);
}

TEST(FastPropertyName, CachedNamesFollowACleanup)
{
    const CachedPropertyName cached("_TablesTestCached");
    const FastPropertyName first = cached.Get();
    EXPECT_EQ(first.index, Property("_TablesTestCached"));
    EXPECT_EQ(cached.Get(), first);
    CleanupPropertyNames();
    // Get() has to notice the cleanup and look the name up again. As numbers are not reused, the
    // fresh one must differ from the copy held in first.
    EXPECT_EQ(cached.Get().index, Property("_TablesTestCached"));
    EXPECT_NE(cached.Get(), first);
}

TEST(BuiltinShaderParams, LookupsAreExactAndAnswerAliasTargets)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinShaderParam("glstate_light0_diffuse", &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(FindBuiltinShaderParam("_time", &index));
    EXPECT_TRUE(FindBuiltinMatrixParam("zorva_World2Shadow", &index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(FindBuiltinTexEnvParam("greyscaleRamp", nullptr));
    EXPECT_FALSE(FindBuiltinTexEnvParam("White", nullptr));
    // Aliases have entries of their own in the name list, so the last vector name is an alias,
    // although looking it up answers the index of its target, 15.
    EXPECT_STREQ(GetBuiltinVectorParamName(kShaderVecNameCount - 1), "glstate_light3_attenuation");
    EXPECT_STREQ(GetBuiltinMatrixParamName(kShaderMatCount - 1), "_LightMatrix0");
    EXPECT_EQ(GetBuiltinTexEnvParamName(kShaderTexEnvCount), nullptr);
}

TEST(ChannelAssigns, BindUnbindAndDirectWiring)
{
    ChannelAssigns channels;
    EXPECT_TRUE(channels.IsEmpty());
    // An empty set counts as directly wired, since no binding departs from the default pairing.
    EXPECT_TRUE(channels.IsDirectlyWired());
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
    EXPECT_TRUE(channels.IsDirectlyWired());
    channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0 + 1); // texcoord into unit 1: indirect
    EXPECT_FALSE(channels.IsDirectlyWired());
    // The maps hold one bit per number. Targets are vertex 1 and texture units 0 and 1 at 5 and 6;
    // sources are vertex 0 and texcoord 3, which is set once though it feeds two units.
    EXPECT_EQ(channels.GetTargetMap(), (1u << 1) | (1u << 5) | (1u << 6));
    EXPECT_EQ(channels.GetSourceMap(), (1u << 0) | (1u << 3));
    channels.Unbind(kVertexCompTexCoord0 + 1);
    EXPECT_TRUE(channels.IsDirectlyWired());
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompTexCoord0 + 1), -1);
    EXPECT_EQ(channels.GetSourceMap(), (1u << 0) | (1u << 3)); // unbinding keeps source bits

    ChannelAssigns other;
    other.Bind(kShaderChannelNormal, kVertexCompNormal);
    other.Bind(kShaderChannelColor, kVertexCompVertex);
    channels.MergeFrom(other);
    // On a clash the merged-in binding wins: the vertex target was fed by the vertex channel and
    // now takes color.
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelColor);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompNormal), kShaderChannelNormal);
    // Source maps are united, so bit 0 stays set although no target reads the vertex channel any
    // longer.
    EXPECT_EQ(channels.GetSourceMap(), (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3));
    EXPECT_FALSE(channels.IsDirectlyWired());

    // A name that is no mesh channel (-1) binds nothing.
    ChannelAssigns unknown;
    unknown.Bind(GetShaderChannelFromName("position"), kVertexCompAttrib0);
    EXPECT_TRUE(unknown.IsEmpty());
    EXPECT_EQ(unknown.GetSourceMap(), 0u);
}

TEST(ChannelAssigns, ChannelNamesIgnoreCase)
{
    EXPECT_EQ(GetShaderChannelFromName("texcoord1"), kShaderChannelTexCoord1);
    EXPECT_EQ(GetShaderChannelFromName("TexCoord"), kShaderChannelTexCoord0);
    EXPECT_EQ(GetShaderChannelFromName("Tangent"), kShaderChannelTangent);
    EXPECT_EQ(GetShaderChannelFromName("texcoord2"), kShaderChannelNone);
    EXPECT_EQ(GetShaderChannelFromName(""), kShaderChannelNone);
}

struct BindingCase
{
    int source, target;
    bool valid;
};

class ChannelBindingRule : public testing::TestWithParam<BindingCase>
{
};

TEST_P(ChannelBindingRule, PairIsValidOrReported)
{
    const BindingCase& c = GetParam();
    ShaderErrors errors;
    EXPECT_EQ(IsChannelBindingValid(c.source, c.target, errors), c.valid);
    // A valid pair must leave the error list untouched, so the return value and the list have to
    // agree in both directions.
    EXPECT_EQ(errors.HasErrors(), !c.valid);
    if (!c.valid)
    {
        EXPECT_EQ(errors.GetErrors().begin()->message, "Invalid channel binding (" +
                                                           std::to_string(c.source) + " to " +
                                                           std::to_string(c.target) + ")");
    }
}

// Targets from 13 up are the generic attributes, and they accept even source -1. The lower ones
// are picky: 1 to 3 is valid but 1 to 5 is not, and source 3 may go to 12, the last texture unit,
// but not to 3. "13 - 1" marks that edge just below the attributes.
INSTANTIATE_TEST_SUITE_P(Pairs, ChannelBindingRule,
                         testing::Values(BindingCase{0, 1, true}, BindingCase{1, 3, true},
                                         BindingCase{2, 2, true}, BindingCase{3, 4, true},
                                         BindingCase{5, 12, true}, BindingCase{4, 5, true},
                                         BindingCase{-1, 13, true}, BindingCase{0, 28, true},
                                         BindingCase{1, 5, false}, BindingCase{0, 2, false},
                                         BindingCase{3, 13 - 1, true}, BindingCase{3, 3, false},
                                         BindingCase{-1, 1, false}));

TEST(ShaderKeywords, BuiltinsFirstThenNewNamesUpToThirtyOne)
{
    // Without this, keywords requested earlier in the same process would shift the numbers
    // expected below.
    CleanupShaderKeywords();
    EXPECT_EQ(ShaderKeywordIndex("MY_FIRST_KEYWORD"), 16); // the built-ins are made with the first request
    EXPECT_EQ(ShaderKeywordIndex("SPOT"), 0);
    EXPECT_EQ(ShaderKeywordIndex("SOFTPARTICLES_ON"), 15);
    EXPECT_EQ(ShaderKeywordIndex("spot"), 17); // exact names
    for (int i = 18; i <= 30; ++i)
        EXPECT_EQ(ShaderKeywordIndex("KEYWORD_" + std::to_string(i)), i);
    // The 16 built-ins, the two names above and the 13 from the loop fill 0 to 30. Each further
    // name gets the same answer, 31, so that index does not identify a keyword.
    EXPECT_EQ(ShaderKeywordIndex("OVERFLOW_A"), 31);
    EXPECT_EQ(ShaderKeywordIndex("OVERFLOW_B"), 31);
    EXPECT_EQ(ShaderKeywordIndex("KEYWORD_30"), 30);
    CleanupShaderKeywords();
    EXPECT_EQ(ShaderKeywordIndex("OVERFLOW_A"), 16); // never stored
}

TEST(ShaderTags, IdsInOrderOfFirstUseIgnoringCase)
{
    CleanupShaderTags();
    EXPECT_EQ(GetShaderTagID("LightMode"), 0);
    EXPECT_EQ(GetShaderTagID("Queue"), 1);
    // Tag names and tag values draw from one numbering, so the value "Transparent" takes the next
    // id after the name "Queue".
    EXPECT_EQ(GetShaderTagID("Transparent"), 2);
    EXPECT_EQ(GetShaderTagID("LIGHTMODE"), 0);
    EXPECT_EQ(GetShaderTagName(0), "LightMode"); // the case of its first use
    EXPECT_EQ(GetShaderTagName(3), "<unknown tag>");
    EXPECT_EQ(GetShaderTagName(-1), "<unknown tag>");
}

TEST(ShaderErrors, OrderedByLineThenTextWithoutDuplicates)
{
    ShaderErrors errors;
    errors.AddError("b", 5, true, false);
    errors.AddError("a", 5, true, true);
    errors.AddError("z", -1, true, false);
    // The entry stored first wins whole. This one is an error, yet the stored "b" stays a warning,
    // so HasErrors() is still false.
    errors.AddError("b", 5, false, true); // same line and text: not stored again
    EXPECT_FALSE(errors.HasErrors());
    std::string order;
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        order += std::to_string(error.line) + error.message + " ";
    EXPECT_EQ(order, "-1z 5a 5b ");

    errors.AddError("c", 2, false, false);
    EXPECT_TRUE(errors.HasErrors());
    // Entries added with true as the last argument survive this call. That leaves "a" alone: "b"
    // was first stored with false, and its later duplicate did not change that.
    errors.RemoveTransient();
    ASSERT_EQ(errors.GetErrors().size(), 1u);
    EXPECT_EQ(errors.GetErrors().begin()->message, "a");
}
} // namespace
