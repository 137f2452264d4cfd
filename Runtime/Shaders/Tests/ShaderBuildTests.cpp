// Shader texts built into run-time shaders: sub-shaders the device cannot run,
// borrowed passes, fallbacks and their cycles, LOD, render paths and queues.
#include <gtest/gtest.h>

#include "External/tintlore/Library/ShaderKeywords.h"
#include "External/tintlore/Library/ShaderParser.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/ShaderTestSupport.h"

using namespace Tintlore;

namespace
{
// A program block, which this device cannot run.
const std::string kProgram = "Program \"vp\" { SubProgram \"opengl \" { \"!!ARBvp1.0\nEND\n\" } }";
// A pass with nothing but the program, for tests in which the whole sub-shader has to be dropped.
const std::string kProgramPass = "Pass { " + kProgram + " }";

std::string Shader(const std::string& name, const std::string& body)
{
    return "Shader \"" + name + "\" { " + body + " }";
}

// The search resumes one character after each hit, so overlapping occurrences would count
// separately.
int CountOf(const std::string& text, const std::string& fragment)
{
    int count = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

using ShaderBuild = ShaderRuntimeTest;

TEST_F(ShaderBuild, AShaderOfOnlyAProgramPassCannotRunHere)
{
    // An ordinary pass that cannot run takes its sub-shader with it. No sub-shader is left here,
    // so the build returns no shader and reports why.
    ParsedShader parsed = ParseText(Shader("Programs", "SubShader { " + kProgramPass + " }"));
    EXPECT_EQ(nullptr, parsed.shader);
    EXPECT_TRUE(parsed.HasMessage("No subshaders can run on this graphics card")) << parsed.Messages();

    // Fallback Off states that having no shader is acceptable, so the result is still null but no
    // error is reported.
    parsed = ParseText(Shader("Programs", "SubShader { " + kProgramPass + " } Fallback Off"));
    EXPECT_EQ(nullptr, parsed.shader);
    EXPECT_TRUE(parsed.errors.GetErrors().empty()) << parsed.Messages();
}

TEST_F(ShaderBuild, AnUnsupportedShadowPassStaysButDoesNotRender)
{
    // A program pass is unsupported here; as a shadow caster it stays listed but does not render.
    const std::string shadow =
        "SubShader { Pass { } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " + kProgram + " } }";
    ParsedShader parsed = ParseText(Shader("Shadow", shadow));
    ASSERT_TRUE(parsed.shader) << parsed.Messages();
    EXPECT_EQ(2, parsed.shader->GetSubShader(0).GetTotalPassCount());
    // The total counts listed passes and the valid count only those that render, so the shadow
    // pass makes the difference between 2 and 1.
    EXPECT_EQ(1, parsed.shader->GetSubShader(0).GetValidPassCount());
}

class PowerVRShaderBuild : public ShaderRuntimeTest
{
protected:
    // Replaces the fixture's usual set-up, so the device is created with the PowerVR profile from
    // the start.
    void SetUp() override { CreateDevice(&GetPowerVRProfileDescription()); }
};

TEST_F(PowerVRShaderBuild, AnUnsupportedLightmapPassIsDroppedAlone)
{
    // Three stages need more units than the PowerVR profile has.
    const std::string lightmap =
        "SubShader { Pass { } Pass { Tags { \"LightMode\" = \"VertexLMRGBM\" } SetTexture [_A] { combine "
        "texture } "
        "SetTexture [_B] { combine texture * previous } SetTexture [_C] { combine texture * previous } } }";
    ParsedShader parsed = ParseText(Shader("Lightmapped", lightmap));
    ASSERT_TRUE(parsed.shader) << parsed.Messages();
    // Unlike the shadow caster above, the lightmap pass leaves the list altogether, so both counts
    // are 1. Its sub-shader survives, which an ordinary unsupported pass would not allow.
    EXPECT_EQ(1, parsed.shader->GetSubShader(0).GetTotalPassCount());
    EXPECT_EQ(1, parsed.shader->GetSubShader(0).GetValidPassCount());
    // The pass that is left is the first one, which has no light mode tag.
    EXPECT_EQ(kLightModeAlways, parsed.shader->GetSubShader(0).GetPass(0)->GetLightMode());
}

TEST_F(ShaderBuild, UsePassBorrowsPassesByTheirUpperCaseName)
{
    ShaderRegistry registry;
    // The pass name is stored in upper case while a reference is compared as written. "Outline" is
    // therefore found as "OUTLINE" only, and "Base/Outline" fails.
    registry.Add("Base", Shader("Base", "SubShader { Pass { Name \"Outline\" Cull Front } Pass { } }"));
    struct Case
    {
        const char* reference;
        bool built;
        const char* message;
    } cases[] = {
        {"Base/OUTLINE", true, nullptr},
        {"Base/Outline", false, nullptr},
        {"Missing/OUTLINE", false, nullptr},
        {"/OUTLINE", false, "UsePass: unable to separate shader/passname part in '/OUTLINE'"},
        {"OUTLINE", false, "UsePass: unable to separate shader/passname part in 'OUTLINE'"},
    };
    // A reference needs a shader name, a slash and a pass name. "/OUTLINE" lacks the first and
    // "OUTLINE" the slash, so both are reported as malformed. A null message means that the case
    // checks none.
    for (const Case& c : cases)
    {
        // Fallback Off leaves UsePass as the only source of passes, so the shader is built exactly
        // when the reference is found.
        ParsedShader parsed = ParseText(
            Shader("User", std::string("SubShader { UsePass \"") + c.reference + "\" } Fallback Off"));
        EXPECT_EQ(c.built, parsed.shader != nullptr) << c.reference << "\n" << parsed.Messages();
        if (c.message)
        {
            EXPECT_TRUE(parsed.HasMessage(c.message)) << c.reference << "\n" << parsed.Messages();
        }
        if (parsed.shader)
        {
            const Pass* borrowed = parsed.shader->GetSubShader(0).GetPass(0);
            // The pass is shared and not copied, so both shaders point to the same object.
            EXPECT_EQ(registry.Get("Base")->GetSubShader(0).GetPass(0), borrowed);
            // One reference belongs to the lender's sub-shader and one to the borrower's, so the
            // pass lives until both have let go.
            EXPECT_EQ(2, borrowed->GetRefCount());
            // The lender's ID is recorded as a used shader, so the dependency can be traced from
            // the borrower.
            EXPECT_EQ(std::vector<int>{registry.GetInstanceID("Base")}, parsed.shader->GetUsedShaderIDs());
        }
    }
}

TEST_F(ShaderBuild, TheFallbackAppendsItsSubShadersAndAMissingOneIsPrinted)
{
    ShaderRegistry registry;
    registry.Add("Simple", Shader("Simple", "SubShader { Tags { \"Queue\" = \"Overlay\" } Pass { } }"));
    // The shader's own sub-shader cannot run here, so the only one in the result comes from the
    // fallback.
    ParsedShader parsed =
        ParseText(Shader("Fancy", "SubShader { " + kProgramPass + " } Fallback \"Simple\""));
    ASSERT_TRUE(parsed.shader) << parsed.Messages();
    ASSERT_EQ(1, parsed.shader->GetSubShaderCount());
    const Pass* shared = parsed.shader->GetSubShader(0).GetPass(0);
    EXPECT_EQ(registry.Get("Simple")->GetSubShader(0).GetPass(0), shared);
    // The fallback's passes are shared like borrowed ones, with one reference for each of the two
    // shaders.
    EXPECT_EQ(2, shared->GetRefCount());
    // The queue is read after PostParse; the Overlay tag arrives with the fallback's sub-shader
    // and gives 4000.
    parsed.shader->PostParse();
    EXPECT_EQ(4000, parsed.shader->GetRenderQueue());

    // The assignment destroys the previous shader, so its pass pointer must not be used from here
    // on.
    parsed = ParseText(Shader("Lonely",
                              "SubShader { Pass { } } Fallback \"Nowhere\" "
                              "Dependency \"BaseMapShader\" = \"Simple\" Dependency \"Other\" = \"Gone\""));
    ASSERT_TRUE(parsed.shader);
    EXPECT_EQ(1, parsed.shader->GetSubShaderCount());
    // Only the dependency that was found is recorded; the missing fallback and the missing
    // dependency add no ID.
    EXPECT_EQ(std::vector<int>{registry.GetInstanceID("Simple")}, parsed.shader->GetUsedShaderIDs());
    const std::string console = m_Log.ConsoleText();
    // Names that cannot be found are printed to the console, once each, and do not stop the shader
    // from being built.
    EXPECT_EQ(1, CountOf(console, "Shader 'Lonely': fallback shader 'Nowhere' not found\n"));
    EXPECT_EQ(1, CountOf(console, "Shader 'Lonely': dependency 'Other' shader 'Gone' not found\n"));
}

TEST_F(ShaderBuild, AShaderFallingBackToItselfIsWarnedAndKeepsItsOwnSubShaders)
{
    ShaderRegistry registry;
    registry.Add("Self", Shader("Self", "SubShader { Pass { } } Fallback \"Self\""));
    const IntShader* shader = registry.Parse("Self");
    ASSERT_NE(nullptr, shader);
    // Appending its own sub-shaders would have given 2.
    EXPECT_EQ(1, shader->GetSubShaderCount());
    // The name is cleared, so nothing can follow the fallback back to this shader later.
    EXPECT_TRUE(shader->GetFallbackName().empty());
    // Parsed once more outside the registry, because the warning is read from the collected
    // messages.
    ParsedShader parsed = ParseText(Shader("Self", "SubShader { Pass { } } Fallback \"Self\""));
    EXPECT_TRUE(parsed.HasMessage("can't fallback to the same shader name 'Self'")) << parsed.Messages();
}

// A chain that leads back to the shader being built finds nothing there, not
// the freed form the shader is replacing: the builder refuses the name of a
// shader in progress, and ReparseShader clears the slot for other names.
TEST_F(ShaderBuild, FallbackAndUsePassCyclesFindNoShaderBeingBuilt)
{
    ShaderRegistry registry;
    // The slot keeps pointing at the old form during a new parse, so only the builder's check of
    // names in progress can break the cycle.
    registry.SetClearsBeforeParse(false);
    registry.Add("A", Shader("A", "SubShader { Pass { Name \"P\" } } Fallback \"B\""));
    // The second sub-shader consists of a pass borrowed from A. It is lost when A cannot be found,
    // which is why B ends up with one sub-shader.
    registry.Add(
        "B", Shader("B", "SubShader { Pass { Name \"Q\" } } SubShader { UsePass \"A/P\" } Fallback \"A\""));
    registry.Add("C", Shader("C", "SubShader { Pass { } } Fallback \" Old C\""));
    // The alias leads to C under a different name, which the check of names in progress does not
    // recognise.
    registry.AddAlias(" Old C", "C");

    for (int round = 1; round <= 2; ++round)
    {
        // B is parsed on demand while A is being built (again, in the second
        // round, while A's slot still points at its deleted first form).
        registry.MarkNeedsParse("B");
        IntShader* a = registry.Parse("A");
        ASSERT_NE(nullptr, a);
        // B is parsed exactly once per round; a higher count would mean that the cycle had been
        // followed.
        EXPECT_EQ(round, registry.GetParseCount("B"));
        // B could neither fall back to A nor borrow from it.
        const IntShader* b = registry.Get("B");
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(1, b->GetSubShaderCount());
        // A's own sub-shader plus the one that B kept.
        EXPECT_EQ(2, a->GetSubShaderCount());
        EXPECT_EQ(std::vector<int>{registry.GetInstanceID("B")}, a->GetUsedShaderIDs());
    }
    // Each of the two rounds parses B once, and each time the fallback to A is refused.
    EXPECT_EQ(2, CountOf(m_Log.ConsoleText(), "Shader 'B': fallback shader 'A' not found\n"));

    // Under another name the shader's own slot is empty while it is parsed again.
    registry.SetClearsBeforeParse(true);
    // The first parse puts a finished C behind the alias, so the second has an old form it could
    // wrongly find.
    ASSERT_NE(nullptr, registry.Parse("C"));
    IntShader* c = registry.Parse("C");
    // Both parses print the message, so clearing the slot works with and without an earlier form.
    EXPECT_EQ(2, CountOf(m_Log.ConsoleText(), "Shader 'C': fallback shader ' Old C' not found\n"));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(1, c->GetSubShaderCount());
    EXPECT_EQ(2, registry.GetParseCount("C"));
}

TEST_F(ShaderBuild, SubShadersAreChosenPerRenderPathWithinTheLOD)
{
    // The sub-shaders are numbered 0 to 3 in this order, and the expected values below are these
    // indices, with -1 for none.
    const std::string text =
        Shader("Paths", "SubShader { LOD 300 Pass { Tags { \"LightMode\" = \"Vertex\" } } } "
                        "SubShader { LOD 100 Pass { Tags { \"LightMode\" = \"Vertex\" } } } "
                        "SubShader { LOD 100 Pass { Tags { \"LightMode\" = \"ForwardBase\" } } } "
                        "SubShader { LOD 100 Pass { } }");
    struct Case
    {
        int shaderLOD;
        int vertexLit, forward, lightmapped;
    } cases[] = {
        {-1, 0, -1, -1},
        {200, 1, -1, -1},
        {50, -1, -1, -1},
    };
    // At -1 there is no limit and sub-shader 0 serves vertex-lit. At 200 its LOD of 300 is too
    // high, so sub-shader 1 takes over, and at 50 all four are out. Forward is expected to be -1
    // even where sub-shaders 2 and 3 are within the limit.
    for (const Case& c : cases)
    {
        ParsedShader parsed = ParseText(text);
        ASSERT_TRUE(parsed.shader) << parsed.Messages();
        // The limit has to be set before PostParse for the choice to take it into account.
        parsed.shader->SetShaderLOD(c.shaderLOD);
        parsed.shader->PostParse();
        EXPECT_EQ(c.vertexLit, parsed.shader->GetSubShaderForRenderPath(kRenderPathVertexLit)) << c.shaderLOD;
        EXPECT_EQ(c.forward, parsed.shader->GetSubShaderForRenderPath(kRenderPathForward)) << c.shaderLOD;
        EXPECT_EQ(c.lightmapped, parsed.shader->GetSubShaderForRenderPath(kRenderPathVertexLitLightmaps));
        // Passes without a light mode and without lighting draw in the vertex-lit and forward paths.
        EXPECT_EQ(5, parsed.shader->GetSubShader(3).GetRenderPathMask());
    }
}

TEST_F(ShaderBuild, QueueNamesTakeAnOffset)
{
    // An offset is added to the queue of the name: Transparent+1 is 3000 + 1 and geometry-10 is
    // 2000 - 10. Case does not matter and a space may stand before the sign. Other trailing text
    // makes the name undefined, as in Geometryfoo.
    struct Case
    {
        const char* name;
        int queue;
        bool defined;
    } cases[] = {
        {"Transparent+1", 3001, true}, {"geometry-10", 1990, true},  {"Overlay", 4000, true},
        {"background +5", 1005, true}, {"Geometryfoo", 2000, false}, {"Foreground", 2000, false},
    };
    for (const Case& c : cases)
    {
        // Starts at 2000, which is also what the undefined names are expected to end with.
        int queue = 2000;
        EXPECT_EQ(c.defined, GetQueueFromName(c.name, queue)) << c.name;
        EXPECT_EQ(c.queue, queue) << c.name;

        // Only what building this one shader logs may count in the check below.
        m_Log.Clear();
        ParsedShader parsed = ParseText(
            Shader("Q", std::string("SubShader { Tags { \"Queue\" = \"") + c.name + "\" } Pass { } }"));
        ASSERT_TRUE(parsed.shader);
        parsed.shader->PostParse();
        EXPECT_EQ(c.queue, parsed.shader->GetRenderQueue()) << c.name;
        EXPECT_EQ(!c.defined, m_Log.Contains(std::string("Undefined Queue: '") + c.name + "'")) << c.name;
    }
}

TEST_F(ShaderBuild, TagsOfTheFirstSubShader)
{
    ParsedShader parsed =
        ParseText(Shader("T", "SubShader { Tags { \"IgnoreProjector\" = \"True\" } Pass { } } "
                              "SubShader { Tags { \"RenderType\" = \"Solid\" } Pass { } }"));
    ASSERT_TRUE(parsed.shader);
    parsed.shader->PostParse();
    EXPECT_TRUE(parsed.shader->GetIgnoreProjector());
    const int renderType = GetShaderTagID("RenderType");
    // With true only the first sub-shader is asked, and it has no RenderType; with false the
    // second one's tag is found as well.
    EXPECT_EQ(-1, parsed.shader->GetTag(renderType, true));
    EXPECT_EQ(GetShaderTagID("Solid"), parsed.shader->GetTag(renderType, false));
    // The result is the index of the second sub-shader. Tag IDs ignore case, so "solid" and
    // "Solid" are the same tag.
    EXPECT_EQ(1, parsed.shader->FindSubShaderWithTag(renderType, GetShaderTagID("solid")));
}

// Keywords past the table's capacity all share bit 31; a program using them
// still builds (and is declined here) without touching the shadow keywords.
TEST_F(ShaderBuild, KeywordOverflowSharesTheLastBit)
{
    // The program cache lives as long as the process: a new text per run.
    static int run = 0;
    // Kept short because the error message quotes just the first 10 characters of a program text.
    const std::string mystery = "mystery" + std::to_string(run++);
    std::string keywords;
    // Twenty new names are more than the table has room for, so at the latest KW_19 comes too late
    // for a bit of its own.
    for (int i = 0; i < 20; ++i)
        keywords += "\"KW_" + std::to_string(i) + "\" ";
    const std::string text =
        Shader("K", "SubShader { Pass { Program \"vp\" { SubProgram { Keywords { " + keywords +
                        "\"SHADOWS_DEPTH\" } \"!!GLES\n\" } SubProgram { Keywords { \"KW_19\" } \"" +
                        mystery + "\" } } } } Fallback Off");
    std::unique_ptr<ParserShader> records;
    ShaderErrors errors;
    // Called directly because the test needs the parsed records, which remain available even
    // though no shader can be built from them.
    std::unique_ptr<IntShader> shader = ParseShader(text.data(), text.size(), records, errors);
    EXPECT_EQ(nullptr, shader);
    ASSERT_TRUE(records);
    const ParserPass& pass = static_cast<const ParserPass&>(*records->m_SubShaders[0]->m_Passes[0]);
    const ParserSubProgramList& variants = *pass.m_Programs[kProgramSlotVertex];
    // Both variants stay in the records, the declined "!!GLES" text included, so their masks can
    // be compared.
    ASSERT_EQ(2u, variants.size());
    // 0x80000000 is bit 31, the shared one.
    EXPECT_EQ(0x80000000u, variants[1].m_KeywordMask & 0x80000000u);
    // The shadow keyword keeps its own bit although it is listed after the twenty names that
    // overflow the table.
    EXPECT_NE(0u, variants[0].m_KeywordMask & (1u << ShaderKeywordIndex("SHADOWS_DEPTH")));
    // A name first seen now gets the shared bit too, since the table stays full.
    EXPECT_EQ(31, ShaderKeywordIndex("ANOTHER_NEW_KEYWORD"));
    // The accepted text was asked for and reported; the declined one was not.
    bool reported = false;
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        reported |= error.message == "Unrecognized program string: " + mystery.substr(0, 10) + " ...";
    EXPECT_TRUE(reported);
    // Bits 6, 7 and 8, or 64 + 128 + 256 = 448. The shared bit 31 is not among them, so an
    // overflowing keyword cannot pass for a shadow keyword.
    EXPECT_EQ(1u << 6 | 1u << 7 | 1u << 8, GetShadowKeywordMask());
}
} // namespace
