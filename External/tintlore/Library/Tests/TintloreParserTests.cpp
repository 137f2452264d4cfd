/*
 * Feeds short shader texts to ParseShaderSource and compares the records, the messages and their
 * line numbers with expected values. Parse keeps a shader and its error list together, InPass
 * wraps a fragment into a minimal shader, and PassOf fetches the pass back out of the records.
 * Tables of cases drive the parameterized suites, while the single tests cover inheritance,
 * merging, program blocks and limits. Tag IDs depend on the order of first use in the process, so
 * expected tags are looked up by name and never written as numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderKeywords.h"
#include "External/tintlore/Library/ShaderParser.h"
#include "External/tintlore/Library/Tests/SampleShaders.h"

using namespace Tintlore;

namespace
{
// The renderer kind Parse uses unless told otherwise. Tests that leave it at 7 count on it keeping
// SubProgram headers such as "gles " and "any".
const int kGLES11Renderer = 7;

// The two members have to be checked separately: a null shader means the grammar failed, but a
// shader can also come back together with reported errors.
struct Parsed
{
    std::unique_ptr<ParserShader> shader;
    ShaderErrors errors;
};

Parsed Parse(const std::string& text, int rendererKind = kGLES11Renderer)
{
    Parsed parsed;
    parsed.shader = ParseShaderSource(text.data(), text.size(), rendererKind, parsed.errors);
    return parsed;
}

std::string InPass(const std::string& body)
{
    return "Shader \"T\" { SubShader { Pass { " + body + " } } }";
}

// The position counts GrabPass and UsePass entries too, and it must name a real Pass block,
// because the cast follows whatever the kind check says. That check is an EXPECT since ASSERT
// macros only work in functions returning void. A missing index throws from at() and fails the
// test.
const ParserPass& PassOf(const ParserShader& shader, size_t subShader, size_t pass)
{
    const ParserBasePass& base = *shader.m_SubShaders.at(subShader)->m_Passes.at(pass);
    EXPECT_EQ(base.m_Kind, ParserBasePass::kPass);
    return static_cast<const ParserPass&>(base);
}

// Writes one line per message in list order, for example "2 warning: careful". Comparing the whole
// string checks the number, order, severity, line and wording of the messages at once; an empty
// list gives an empty string.
std::string Messages(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        text +=
            std::to_string(error.line) + (error.warning ? " warning: " : " error: ") + error.message + "\n";
    return text;
}

// A name that no parse has read yet gets a new ID here, so a wrong expectation fails to match and
// cannot hit another tag's number by accident.
int Tag(const char* name)
{
    return GetShaderTagID(name);
}

TEST(TintloreParser, DefaultShaderParsesIntoOnePassWithItsStageAndConstantColour)
{
    Parsed parsed = Parse(SampleShaders::DefaultShader());
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    EXPECT_TRUE(parsed.errors.GetErrors().empty()) << Messages(parsed.errors);
    const ParserShader& shader = *parsed.shader;
    EXPECT_EQ(shader.m_Name, "Default");
    EXPECT_EQ(GetCurrentShaderName(), "Default");
    EXPECT_TRUE(shader.m_Properties.empty());
    ASSERT_EQ(shader.m_SubShaders.size(), 1u);
    const ParserSubShader& subShader = *shader.m_SubShaders[0];
    EXPECT_EQ(subShader.m_Tags, (TagMap{{Tag("ForceSupported"), Tag("True")}}));
    ASSERT_EQ(subShader.m_Passes.size(), 1u);

    const ParserPass& pass = PassOf(shader, 0, 0);
    // Only the cull mode comes from the text, where Off is 0. Depth compare 4 and depth writing
    // are the state a parse starts with.
    EXPECT_EQ(pass.m_State.m_CullMode, 0);
    EXPECT_EQ(pass.m_State.m_DepthCompare, 4);
    EXPECT_TRUE(pass.m_State.m_DepthWrite);
    // The text has no Fog block, so the fog values stay bound to these properties by default. A
    // Fog command has to undo that binding, which StateCommandsSetTheirFields checks.
    EXPECT_EQ(pass.m_State.m_FogColor.m_Property, Property("zorva_FogColor"));
    EXPECT_EQ(pass.m_State.m_FogStart.m_Property, Property("zorva_FogStart"));
    ASSERT_EQ(pass.m_Stages.size(), 1u);
    const ParserTextureStage& stage = pass.m_Stages[0];
    EXPECT_EQ(stage.m_TextureName, Property("_Dummy"));
    EXPECT_EQ(stage.m_ColorCombiner, 0x01020000u); // constant, scale 1
    // A Combine without a comma part uses its expression for alpha as well.
    EXPECT_EQ(stage.m_AlphaCombiner, 0x01020000u);
    EXPECT_TRUE(stage.m_HasConstantColor);
    const float expected[4] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(stage.m_ConstantColor.m_Components[i].m_Value, expected[i]);
        // A property of -1 marks a literal number. A colour can be bound as a whole, through its
        // own property, or component by component, so both levels are checked.
        EXPECT_EQ(stage.m_ConstantColor.m_Components[i].m_Property, -1);
    }
    EXPECT_EQ(stage.m_ConstantColor.m_Property, -1);
    for (const auto& slot : pass.m_Programs)
        EXPECT_FALSE(slot);
}

// An empty message list is asked for in addition to a shader, because errors such as a bad channel
// binding do not stop a parse. The EXPECT checks let the loop go on to the remaining texts after a
// failure.
TEST(TintloreParser, EverySampleShaderParsesWithoutMessages)
{
    for (const std::string& text : SampleShaders::All())
    {
        Parsed parsed = Parse(text);
        EXPECT_TRUE(parsed.shader) << text;
        EXPECT_TRUE(parsed.errors.GetErrors().empty()) << Messages(parsed.errors);
    }
}

// One property declaration and the record it should give. The test body expects the name _P and
// the description Desc, so each declaration has to use them.
struct PropertyCase
{
    const char* declaration;
    int kind;
    // Unused places are 0. A colour or vector written with three numbers gets 1 as its fourth. A
    // Range stores its default before its limits: Range (0.01, 1) = 0.5 gives 0.5, 0.01, 1, 0.
    float values[4];
    int dimension; // texture properties
};

class TintloreProperties : public testing::TestWithParam<PropertyCase>
{
};

TEST_P(TintloreProperties, DeclarationGivesKindAndValues)
{
    const PropertyCase& c = GetParam();
    Parsed parsed = Parse(std::string("Shader \"P\" { Properties { ") + c.declaration + " } }");
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    ASSERT_EQ(parsed.shader->m_Properties.size(), 1u);
    const ParserProperty& property = parsed.shader->m_Properties[0];
    EXPECT_EQ(property.m_Name, "_P");
    EXPECT_EQ(property.m_Description, "Desc");
    EXPECT_EQ(property.m_Kind, c.kind);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(property.m_Values[i], c.values[i]) << "value " << i;
    // Cases of other kinds carry 0 as a filler dimension, which is not compared.
    if (c.kind == kParserPropTexture)
    {
        EXPECT_EQ(property.m_TexEnv.m_Dimension, c.dimension);
    }
}

// The Cube case has the word 2D in its option block and still expects dimension 4, so the declared
// type decides and not the option. Rect shares dimension 2 with 2D.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TintloreProperties,
    testing::Values(
        PropertyCase{"_P (\"Desc\", Color) = (0.5, 1, 0, 0.25)", kParserPropColor, {0.5f, 1, 0, 0.25f}, 0},
        PropertyCase{"_P (\"Desc\", Color) = (1, 2, 3)", kParserPropColor, {1, 2, 3, 1}, 0},
        PropertyCase{"_P (\"Desc\", Vector) = (1, 2, 3, 4)", kParserPropVector, {1, 2, 3, 4}, 0},
        // A Float written with a vector default becomes a Vector.
        PropertyCase{"_P (\"Desc\", Float) = (1, 2, 3)", kParserPropVector, {1, 2, 3, 1}, 0},
        PropertyCase{"_P (\"Desc\", Float) = -2.5", kParserPropFloat, {-2.5f, 0, 0, 0}, 0},
        PropertyCase{"_P (\"Desc\", Range (0.01, 1)) = 0.5", kParserPropRange, {0.5f, 0.01f, 1, 0}, 0},
        PropertyCase{"_P (\"Desc\", Rect) = \"white\"", kParserPropTexture, {0, 0, 0, 0}, 2},
        PropertyCase{"_P (\"Desc\", Cube) = \"\" { 2D }", kParserPropTexture, {0, 0, 0, 0}, 4},
        PropertyCase{"_P (\"Desc\", any) = \"black\" {}", kParserPropTexture, {0, 0, 0, 0}, 5}));

// The first property sets each option and the second none, which shows that the option record
// starts afresh for each property. The one without braces stands last, where the scanner state it
// leaves behind can't disturb another declaration.
TEST(TintloreParser, TexturePropertyDefaultsAndOptions)
{
    Parsed parsed =
        Parse("Shader \"P\" { Properties { _T (\"T\", 2D) = \"bump\" { TexGen EyeLinear Matrix [_Rot] "
              "LightmapMode } _U (\"U\", 3D) = \"white\" } }");
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    ASSERT_EQ(parsed.shader->m_Properties.size(), 2u);
    const ParserTexEnv& t = parsed.shader->m_Properties[0].m_TexEnv;
    EXPECT_EQ(t.m_DefaultTexture, "bump");
    EXPECT_EQ(t.m_TexGen, 3);
    EXPECT_EQ(t.m_MatrixName, "_Rot");
    EXPECT_EQ(t.m_Dimension, 2);
    const ParserTexEnv& u = parsed.shader->m_Properties[1].m_TexEnv;
    EXPECT_EQ(u.m_DefaultTexture, "white");
    EXPECT_EQ(u.m_TexGen, 0); // options of one property never leak into the next
    EXPECT_EQ(u.m_MatrixName, "");
    EXPECT_EQ(u.m_Dimension, 3);
}

struct AcceptCase
{
    const char* text;
    bool parses;
};

class TintloreAccepts : public testing::TestWithParam<AcceptCase>
{
};

// Looks only at whether a shader comes back; messages are printed to explain a failure but are not
// compared.
TEST_P(TintloreAccepts, GrammarAcceptsOrRejects)
{
    Parsed parsed = Parse(GetParam().text);
    EXPECT_EQ(parsed.shader != nullptr, GetParam().parses) << GetParam().text << "\n"
                                                           << Messages(parsed.errors);
}

// A texture property without its brace block leaves the scanner in the texture
// block, where Color and Range are plain words.
INSTANTIATE_TEST_SUITE_P(
    ScannerStateAfterTextureProperty, TintloreAccepts,
    testing::Values(
        AcceptCase{"Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\" _C (\"C\", Color) = (1,1,1,1) } }",
                   false},
        AcceptCase{
            "Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\" {} _C (\"C\", Color) = (1,1,1,1) } }",
            true},
        AcceptCase{"Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\" _R (\"R\", Range(0,1)) = 1 } }",
                   false},
        AcceptCase{"Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\" _F (\"F\", Float) = 1 } }", true},
        AcceptCase{"Shader \"S\" { Properties { _T (\"T\", 2D) = \"white\" _U (\"U\", 2D) = \"x\" } }",
                   true}));

// Several cases pin fine points of the scanner. Two spaces between Previous and Alpha are rejected
// although one space is accepted, as in Lerp(Primary Alpha), and a bracketed name may not have
// blanks inside its brackets. Others pin order: state commands may stand between passes but not
// after the last one, nor after a SetTexture within a pass. A Category may hold no sub-shader at
// all, while a SubShader needs a pass.
INSTANTIATE_TEST_SUITE_P(
    Structure, TintloreAccepts,
    testing::Values(
        AcceptCase{"Shader \"S\" { }", true}, AcceptCase{"Shader \"S\" { SubShader { } }", false}, // no pass
        AcceptCase{"Shader \"S\" { SubShader { Pass { } Cull Off } }", false}, // state after last pass
        AcceptCase{"Shader \"S\" { SubShader { Pass { } } Properties { } }", false},
        AcceptCase{"Shader \"S\" { SubShader { Cull Off Pass { } ZWrite Off Pass { } } }", true},
        AcceptCase{"Shader \"S\" { Category { Category { Fallback Off } } }", true},
        AcceptCase{"Shader \"S\" { SubShader { Pass { SetTexture [_A] Cull Off } } }", false},
        AcceptCase{"Shader \"S\" { SubShader { Pass { BindChannels { } } } }", false},
        AcceptCase{"Shader \"S\" { }\xFF\xFE", true}, // bytes above 127 end the input
        AcceptCase{"Shader \"S\" { } x", false},
        AcceptCase{"Shader \"S\" { SubShader { Pass { ZTest On } } }", false},
        AcceptCase{"Shader \"S\" { SubShader { Pass { ColorMask Off } } }", false},
        AcceptCase{"Shader \"S\" { SubShader { Pass { ColorMask 0.5 } } }", false},
        AcceptCase{"Shader \"S\" { SubShader { Pass { SetTexture [_A] { Combine Previous  Alpha } } } }",
                   false},
        AcceptCase{"Shader \"S\" { SubShader { Pass { SetTexture [ _A ] } } }", false}));

struct ErrorLineCase
{
    const char* text;
    int line;
};

class TintloreSyntaxErrors : public testing::TestWithParam<ErrorLineCase>
{
};

TEST_P(TintloreSyntaxErrors, ReportedAtTheScannerLine)
{
    Parsed parsed = Parse(GetParam().text);
    EXPECT_FALSE(parsed.shader);
    // Asserted before begin() is dereferenced below. Exactly one message also shows that the parse
    // stops at the first syntax error and doesn't try to recover.
    ASSERT_EQ(parsed.errors.GetErrors().size(), 1u) << Messages(parsed.errors);
    const ShaderErrors::ShaderError& error = *parsed.errors.GetErrors().begin();
    EXPECT_EQ(error.message, "Parse error: syntax error");
    EXPECT_FALSE(error.warning);
    EXPECT_EQ(error.line, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TintloreSyntaxErrors,
    testing::Values(ErrorLineCase{"Shader \"S\" {\n SubShader {\n Pass {\n Cull Sideways\n } } }", 4},
                    ErrorLineCase{"Shader \"S\" {\r\n\r\n\r\n Oops }", 4},
                    ErrorLineCase{"Shader \"S\" {\n#LINE 12\n Oops }", 12},
                    ErrorLineCase{"Shader \"S\" {\r\n#LINE 12\r\n Oops }", 13},
                    ErrorLineCase{"Shader \"S\" {\n/* one\n two */ Oops }", 3},
                    ErrorLineCase{"Shader \"S\" { SubShader {", 1}));

// The results match the state stack of ParseContext, where PushState copies the top entry and
// PopState drops the copy: a block sees what was set around it, and its own changes end with it.
// Sub-shaders 0 and 1 stand inside the category, and 2 stands after it.
TEST(TintloreParser, RenderStateIsInheritedFromCategoryAndSubShader)
{
    Parsed parsed = Parse("Shader \"S\" { Category { Cull Off Lighting On\n"
                          "  SubShader { ZWrite Off Pass { } Pass { Cull Front Name \"second\" } }\n"
                          "  SubShader { Pass { } } }\n"
                          "SubShader { Pass { } } }");
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    ASSERT_EQ(parsed.shader->m_SubShaders.size(), 3u);
    const ParserShaderState& first = PassOf(*parsed.shader, 0, 0).m_State;
    const ParserShaderState& second = PassOf(*parsed.shader, 0, 1).m_State;
    const ParserShaderState& sibling = PassOf(*parsed.shader, 1, 0).m_State;
    const ParserShaderState& outside = PassOf(*parsed.shader, 2, 0).m_State;
    // Cull codes are 0 for Off, 1 for Front and 2 when nothing was set. The second pass overrides
    // the category's Off with Front for itself alone.
    EXPECT_EQ(first.m_CullMode, 0);
    EXPECT_EQ(second.m_CullMode, 1);
    // Pass names are stored in upper case, whatever case the text uses.
    EXPECT_EQ(second.m_Name, "SECOND");
    EXPECT_FALSE(first.m_DepthWrite);
    EXPECT_FALSE(second.m_DepthWrite);
    EXPECT_TRUE(sibling.m_DepthWrite); // the first sub-shader's ZWrite ends with it
    EXPECT_TRUE(sibling.m_Lighting);
    EXPECT_EQ(sibling.m_CullMode, 0);
    EXPECT_EQ(outside.m_CullMode, 2); // the category's state ends with it
    EXPECT_FALSE(outside.m_Lighting);
}

// Three levels set Queue to A, B and C in turn. The outermost value has to survive, and QUEUE has
// to count as the same tag because lookups ignore letter case. The text also shows that tag names
// and values may be written without quotes.
TEST(TintloreParser, OuterTagsWinOverInnerOnes)
{
    Parsed parsed = Parse("Shader \"S\" { Category { Tags { \"Queue\" = \"A\" } SubShader {\n"
                          " Tags { \"QUEUE\" = \"B\" \"RenderType\" = \"One\" RenderType = Two } LOD 200\n"
                          " Pass { Tags { \"Queue\" = \"C\" \"LightMode\" = \"Vertex\" } } } } }");
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    const ParserSubShader& subShader = *parsed.shader->m_SubShaders[0];
    // The category's Queue stays; within one block a later pair replaces an earlier one.
    EXPECT_EQ(subShader.m_Tags, (TagMap{{Tag("Queue"), Tag("A")}, {Tag("RenderType"), Tag("Two")}}));
    EXPECT_EQ(subShader.m_LOD, 200);
    // A pass carries the merged tags of the levels around it: Queue from the category, RenderType
    // from the sub-shader, and LightMode as its own addition. Its Queue "C" is ignored.
    EXPECT_EQ(PassOf(*parsed.shader, 0, 0).m_State.m_Tags, (TagMap{{Tag("Queue"), Tag("A")},
                                                                   {Tag("RenderType"), Tag("Two")},
                                                                   {Tag("LightMode"), Tag("Vertex")}}));
}

// Puts many commands into one pass, so that a command writing into another's field would show up
// as a wrong value. Most fields are given values that differ from the defaults for the same
// reason.
TEST(TintloreParser, StateCommandsSetTheirFields)
{
    Parsed parsed =
        Parse(InPass("ZTest Greater AlphaTest GEqual [_Cut] ColorMask GA Blend DstColor Zero, One One "
                     "Offset -1, 2.5 ColorMaterial Emission SeparateSpecular On AlphaToMask True "
                     "Color (1, [_G], 0) Material { Shininess 0.25 Ambient [_Amb] } "
                     "Fog { Mode Exp2 Density [_D] Range 1, [_E] Color (0.5, 0.5, 0.5, 0) } LOD 300.9"));
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    const ParserShaderState& s = PassOf(*parsed.shader, 0, 0).m_State;
    EXPECT_EQ(s.m_DepthCompare, 5);
    EXPECT_EQ(s.m_AlphaCompare, 7);
    EXPECT_EQ(s.m_AlphaRef.m_Property, Property("_Cut"));
    // G and A each set one bit of the mask, and together they make 5.
    EXPECT_EQ(s.m_ColorWriteMask, 5);
    EXPECT_EQ(s.m_SrcBlend, 2);
    EXPECT_EQ(s.m_DstBlend, 0);
    EXPECT_EQ(s.m_SrcBlendAlpha, 1);
    EXPECT_EQ(s.m_DstBlendAlpha, 1);
    EXPECT_EQ(s.m_OffsetFactor, -1.0f);
    EXPECT_EQ(s.m_OffsetUnits, 2.5f);
    EXPECT_EQ(s.m_ColorMaterial, 1);
    EXPECT_TRUE(s.m_SeparateSpecular);
    EXPECT_TRUE(s.m_AlphaToMask);
    // The colour (1, [_G], 0) mixes numbers with a property, so only component 1 is bound and the
    // colour as a whole is not. The missing fourth component becomes 1.
    EXPECT_EQ(s.m_Color.m_Property, -1);
    EXPECT_EQ(s.m_Color.m_Components[1].m_Property, Property("_G"));
    EXPECT_EQ(s.m_Color.m_Components[3].m_Value, 1.0f);
    EXPECT_EQ(s.m_Shininess.m_Value, 0.25f);
    EXPECT_EQ(s.m_Ambient.m_Property, Property("_Amb"));
    EXPECT_EQ(s.m_FogMode, 3);
    EXPECT_EQ(s.m_FogDensity.m_Property, Property("_D"));
    EXPECT_EQ(s.m_FogStart.m_Value, 1.0f);
    // The fog start is bound to a property by default, so writing the number 1 must also reset the
    // binding to -1. The fog colour below needs the same.
    EXPECT_EQ(s.m_FogStart.m_Property, -1);
    EXPECT_EQ(s.m_FogEnd.m_Property, Property("_E"));
    EXPECT_EQ(s.m_FogColor.m_Property, -1);
    EXPECT_EQ(s.m_FogColor.m_Components[0].m_Value, 0.5f);
    // The text says 300.9; the fraction is cut off, not rounded.
    EXPECT_EQ(s.m_LOD, 300);
}

// A Blend command and the four factor codes it should leave behind, for colour and then for alpha.
struct BlendCase
{
    const char* command;
    int src, dst, srcAlpha, dstAlpha;
};

class TintloreBlend : public testing::TestWithParam<BlendCase>
{
};

TEST_P(TintloreBlend, FactorsOfTheCommand)
{
    const BlendCase& c = GetParam();
    // The leading Blend One One sets all four factors to 1, so a command that left one of them
    // untouched would be noticed. Blend Off, for example, has to bring both destination factors
    // back to 0.
    Parsed parsed = Parse(InPass(std::string("Blend One One ") + c.command));
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    const ParserShaderState& s = PassOf(*parsed.shader, 0, 0).m_State;
    EXPECT_EQ(s.m_SrcBlend, c.src);
    EXPECT_EQ(s.m_DstBlend, c.dst);
    EXPECT_EQ(s.m_SrcBlendAlpha, c.srcAlpha);
    EXPECT_EQ(s.m_DstBlendAlpha, c.dstAlpha);
}

// Without a comma part the two factors serve alpha as well: SrcAlpha OneMinusSrcAlpha gives 5, 10
// for both. The factors built on a constant are accepted but come out as 1 and 0, the same result
// as Blend Off.
INSTANTIATE_TEST_SUITE_P(Commands, TintloreBlend,
                         testing::Values(BlendCase{"Blend SrcAlpha OneMinusSrcAlpha", 5, 10, 5, 10},
                                         BlendCase{"Blend Off", 1, 0, 1, 0},
                                         BlendCase{"Blend SrcAlphaSaturate OneMinusDstAlpha, Zero DstAlpha",
                                                   9, 8, 0, 7},
                                         BlendCase{"Blend ConstantAlpha OneMinusConstantColor", 1, 0, 1, 0}));

// The entries of one SetTexture block and the packed colour and alpha descriptors they should
// give.
struct CombineCase
{
    const char* entries;
    uint32_t color, alpha;
};

class TintloreCombine : public testing::TestWithParam<CombineCase>
{
};

TEST_P(TintloreCombine, ExpressionEncodesIntoDescriptors)
{
    const CombineCase& c = GetParam();
    Parsed parsed = Parse(InPass(std::string("SetTexture [_MainTex] { ") + c.entries + " }"));
    ASSERT_TRUE(parsed.shader) << c.entries << "\n" << Messages(parsed.errors);
    const ParserTextureStage& stage = PassOf(*parsed.shader, 0, 0).m_Stages.at(0);
    EXPECT_EQ(stage.m_ColorCombiner, c.color) << c.entries;
    EXPECT_EQ(stage.m_AlphaCombiner, c.alpha) << c.entries;
}

// The cases show how a descriptor is packed. The top byte is the scale (2 for Double, 4 for Quad)
// and the next the first source: Previous 0, Texture 1, Constant 2, Primary 3, plus 4 for Alpha
// and 8 for One minus. Then come the operation and the second source, so Texture * Primary Double
// is 02 01 01 03. With three sources the middle one shares the operation byte: Constant Alpha (2 +
// 4) in a multiply-add gives A6. After a comma the alpha flag is set anyway, so writing Alpha
// there changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Expressions, TintloreCombine,
    testing::Values(CombineCase{"", 0x01010000, 0x01050004}, // the defaults
                    CombineCase{"Combine Texture * Primary Double", 0x02010103, 0x02010103},
                    CombineCase{"Combine Previous Lerp(Texture) Constant", 0x01008102, 0x01008102},
                    CombineCase{"Combine One - Texture", 0x01090000, 0x01090000},
                    CombineCase{"Combine Texture * Primary, Texture", 0x01010103, 0x01050004},
                    CombineCase{"Combine Texture + Previous Quad", 0x04010200, 0x04010200},
                    CombineCase{"Combine Texture +- Previous", 0x01010300, 0x01010300},
                    CombineCase{"Combine Texture - One - Primary", 0x0101040B, 0x0101040B},
                    CombineCase{"Combine Texture Dot3 Primary", 0x01010603, 0x01010603},
                    CombineCase{"Combine Texture Dot3rgba Primary", 0x01010703, 0x01010703},
                    CombineCase{"Combine Texture * Constant Alpha + Previous", 0x0101A600, 0x0101A600},
                    CombineCase{"Combine Texture * One - Constant +- Previous", 0x0101CA00, 0x0101CA00},
                    CombineCase{"Combine Texture * Primary - Previous Double", 0x0201E300, 0x0201E300},
                    CombineCase{"Combine Previous Lerp(Primary Alpha) Texture, Texture Alpha", 0x01008701,
                                0x01050004 | 0x00040004},
                    CombineCase{"Combine Texture Combine Constant", 0x01020000, 0x01020000}));

// The middle stage has no block at all and follows one that sets a colour and a matrix, so
// anything carried over from stage to stage would show in it.
TEST(TintloreParser, TextureStageConstantColourAndMatrix)
{
    Parsed parsed =
        Parse(InPass("SetTexture [_A] { ConstantColor (0.5, 0.25, 1) Matrix [_M] } SetTexture [_B] "
                     "SetTexture [_C] { constantColor [_Tint] }"));
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    const std::vector<ParserTextureStage>& stages = PassOf(*parsed.shader, 0, 0).m_Stages;
    ASSERT_EQ(stages.size(), 3u);
    EXPECT_TRUE(stages[0].m_HasConstantColor);
    EXPECT_EQ(stages[0].m_ConstantColor.m_Components[2].m_Value, 1.0f);
    EXPECT_EQ(stages[0].m_ConstantColor.m_Components[3].m_Value, 1.0f); // three values: alpha 1
    EXPECT_EQ(stages[0].m_MatrixName, Property("_M"));
    EXPECT_EQ(stages[1].m_TextureName, Property("_B"));
    EXPECT_FALSE(stages[1].m_HasConstantColor);
    EXPECT_EQ(stages[1].m_MatrixName, -1);
    EXPECT_EQ(stages[1].m_ConstantColor.m_Components[3].m_Value, 0.0f); // default (0, 0, 0, 0)
    EXPECT_EQ(stages[2].m_ConstantColor.m_Property, Property("_Tint"));
}

// Splits the bindings over two levels, with the vertex bound in the sub-shader and the rest in the
// pass, so the pass must end up with both sets. Binding the normal to texcoord0 is not allowed.
TEST(TintloreParser, ChannelBindingsAreValidatedAndMerged)
{
    Parsed parsed =
        Parse("Shader \"S\" { SubShader { BindChannels { Bind \"vertex\", vertex }\n Pass { BindChannels "
              "{ Bind \"Normal\", texcoord0 Bind \"color\", color Bind \"tangent\", ATTR3 } } } }");
    ASSERT_TRUE(parsed.shader);
    EXPECT_EQ(Messages(parsed.errors), "0 error: Invalid channel binding (1 to 5)\n");
    EXPECT_TRUE(parsed.errors.HasErrors());
    const ChannelAssigns& channels = PassOf(*parsed.shader, 0, 0).m_State.m_Channels;
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompColor), kShaderChannelColor);
    // Only the rejected pair is left out; the colour and tangent bindings after it still take
    // effect.
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompTexCoord0), -1);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompAttrib0 + 3), kShaderChannelTangent);
    EXPECT_EQ(channels.GetTargetMap(), (1u << 1) | (1u << 2) | (1u << 16));
    EXPECT_FALSE(channels.IsDirectlyWired());
}

TEST(TintloreParser, FallbackDependencyGrabAndUsePasses)
{
    Parsed parsed = Parse("Shader \"S\" { SubShader { GrabPass { } GrabPass { Name \"grab\" Tags { A = B } "
                          "\"_Tex\" Tags { A = C } } UsePass \"Other/BASE\" }\n Fallback \"Diffuse\", 2 "
                          "Dependency \"Base\" = \"Other\" Fallback \"Last\" }");
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    const ParserShader& shader = *parsed.shader;
    // Of two Fallback commands the later one wins. The number after the first one's comma is
    // accepted by the grammar.
    EXPECT_EQ(shader.m_FallbackName, "Last");
    EXPECT_FALSE(shader.m_FallbackOff);
    ASSERT_EQ(shader.m_Dependencies.size(), 1u);
    EXPECT_EQ(shader.m_Dependencies[0], std::make_pair(std::string("Base"), std::string("Other")));
    const auto& passes = shader.m_SubShaders[0]->m_Passes;
    ASSERT_EQ(passes.size(), 3u);
    // Asserted before the cast, since the entries of m_Passes are of different types and m_Kind
    // alone tells which one an entry is.
    ASSERT_EQ(passes[1]->m_Kind, ParserBasePass::kGrabPass);
    const ParserGrabPass& grab = static_cast<const ParserGrabPass&>(*passes[1]);
    EXPECT_EQ(grab.m_Name, "GRAB");
    EXPECT_EQ(grab.m_TextureName, "_Tex");
    // The two Tags blocks set A to B and then to C. Across blocks the earlier value stays, unlike
    // within a single block, where the later pair replaces the earlier.
    EXPECT_EQ(grab.m_Tags, (TagMap{{Tag("A"), Tag("B")}}));
    EXPECT_EQ(static_cast<const ParserGrabPass&>(*passes[0]).m_TextureName, "");
    ASSERT_EQ(passes[2]->m_Kind, ParserBasePass::kUsePass);
    EXPECT_EQ(static_cast<const ParserUsePass&>(*passes[2]).m_Name, "Other/BASE");

    EXPECT_TRUE(Parse("Shader \"S\" { Fallback Off }").shader->m_FallbackOff);
}

TEST(TintloreParser, ProgramBlocksFillTheirSlotsAndReportProblems)
{
    Parsed parsed = Parse(InPass("Program \"vp\" { SubProgram { \"first\" } }\n"
                                 "Program \"vp\" { SubProgram { \"second\" } SubProgram \"any\" { } }\n"
                                 "Program \"fp\" { }\n"
                                 "Program \"gp\" { SubProgram { \"dropped\" } }"));
    ASSERT_TRUE(parsed.shader);
    EXPECT_EQ(Messages(parsed.errors), "2 error: Shader program of type 'vp' already exists\n"
                                       "4 error: Shader program had errors\n");
    const ParserPass& pass = PassOf(*parsed.shader, 0, 0);
    EXPECT_FALSE(pass.m_Programs[0]);
    ASSERT_TRUE(pass.m_Programs[kProgramSlotVertex]);
    // The repeated vp block is reported, yet it replaces the first: the list holds its two
    // entries, "second" and the empty "any" one.
    ASSERT_EQ(pass.m_Programs[kProgramSlotVertex]->size(), 2u);
    EXPECT_EQ((*pass.m_Programs[kProgramSlotVertex])[0].m_ProgramText, "second");
    ASSERT_TRUE(pass.m_Programs[kProgramSlotFragment]);
    // An empty Program block still fills its slot with an empty list, which differs from a slot
    // that was never named and stays null.
    EXPECT_TRUE(pass.m_Programs[kProgramSlotFragment]->empty());

    // Slots empty when a pass begins, so a Program outside a pass has no effect.
    Parsed outside = Parse("Shader \"S\" { SubShader { Program \"vp\" { SubProgram { \"x\" } } Pass { } } }");
    ASSERT_TRUE(outside.shader);
    EXPECT_FALSE(PassOf(*outside.shader, 0, 0).m_Programs[kProgramSlotVertex]);
}

// One SubProgram with each kind of entry. Parameters before ConstBuffer belong to the program
// itself, and those after it to the buffer, which is why the counts below are split between the
// two.
TEST(TintloreParser, SubProgramEntries)
{
    Parsed parsed =
        Parse(InPass("Program \"vp\" { SubProgram \"gles \" {\n"
                     "Keywords { \"SPOT\" \"SHADOWS_OFF\" }\n"
                     "Bind \"vertex\" Vertex Bind \"texcoord\" ATTR2\n"
                     "Float 1.9 [_F] Matrix 4 [_M] Matrix 8 [_R] 3 SetTexture [_A] 2D "
                     "SetTexture 5 [_B] Cube SetTexture [_C] 2D\n"
                     "ConstBuffer \"cb\" 48 Vector 0 [_V] Matrix 1 [_CM] BindCB \"cb\" 2 \"text\" } }"));
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    const ParserSubProgram& program = (*PassOf(*parsed.shader, 0, 0).m_Programs[kProgramSlotVertex]).at(0);
    EXPECT_EQ(program.m_KeywordMask, (1u << 0) | (1u << 5));
    EXPECT_EQ(program.m_ProgramText, "text");
    EXPECT_EQ(program.m_Channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    EXPECT_EQ(program.m_Channels.GetSourceForTarget(kVertexCompAttrib0 + 2), kShaderChannelTexCoord0);
    ASSERT_EQ(program.m_ValueParams.size(), 1u);
    EXPECT_EQ(program.m_ValueParams[0].m_Name, "_F");
    // The index 1.9 is truncated to 1. Float parameters have dimension 1, and the Vector further
    // down has 4.
    EXPECT_EQ(program.m_ValueParams[0].m_Index, 1);
    EXPECT_EQ(program.m_ValueParams[0].m_Dimension, 1);
    ASSERT_EQ(program.m_MatrixParams.size(), 2u);
    // Without a number after its name a matrix has four rows; the 3 after [_R] sets the count for
    // that matrix only.
    EXPECT_EQ(program.m_MatrixParams[0].m_RowCount, 4);
    EXPECT_EQ(program.m_MatrixParams[1].m_RowCount, 3);
    ASSERT_EQ(program.m_TextureParams.size(), 3u);
    // A SetTexture without a number takes the count of texture parameters before it as its index.
    // Here that gives 0 for the first and 2 for the third, while the explicit 5 in between doesn't
    // shift the numbering.
    EXPECT_EQ(program.m_TextureParams[0].m_Index, 0);
    EXPECT_EQ(program.m_TextureParams[1].m_Index, 5);
    EXPECT_EQ(program.m_TextureParams[1].m_Dimension, 4);
    EXPECT_EQ(program.m_TextureParams[2].m_Index, 2); // the count of parameters before it
    ASSERT_EQ(program.m_ConstBuffers.size(), 1u);
    const ParserConstBuffer& buffer = program.m_ConstBuffers[0];
    EXPECT_EQ(buffer.m_Size, 48);
    ASSERT_EQ(buffer.m_ValueParams.size(), 1u);
    EXPECT_EQ(buffer.m_ValueParams[0].m_Dimension, 4);
    ASSERT_EQ(buffer.m_MatrixParams.size(), 1u);
    EXPECT_EQ(buffer.m_MatrixParams[0].m_Name, "_CM");
    ASSERT_EQ(program.m_BufferBindings.size(), 1u);
    EXPECT_EQ(program.m_BufferBindings[0].m_Index, 2);
}

// A renderer kind, a SubProgram header and whether that renderer keeps the block.
struct SkipCase
{
    int rendererKind;
    const char* header;
    bool kept;
};

class TintloreSubProgramFilter : public testing::TestWithParam<SkipCase>
{
};

TEST_P(TintloreSubProgramFilter, HeaderDecidesForTheRenderer)
{
    const SkipCase& c = GetParam();
    // The second SubProgram has no header, so the list is never empty and its size alone tells
    // whether the first was dropped. A dropped block must still be read to its closing brace, or
    // the second one could not parse.
    Parsed parsed = Parse(InPass(std::string("Program \"fp\" { SubProgram \"") + c.header +
                                 "\" { Keywords { \"NEVER_SEEN_WHEN_SKIPPED\" } \"text\" } SubProgram { } }"),
                          c.rendererKind);
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    const ParserSubProgramList& list = *PassOf(*parsed.shader, 0, 0).m_Programs[kProgramSlotFragment];
    ASSERT_EQ(list.size(), c.kept ? 2u : 1u); // a SubProgram without header is always kept
    if (c.kept)
    {
        EXPECT_EQ(list[0].m_ProgramText, "text");
    }
    // Asks the filter function directly as well, so that it and the parse are held to the same
    // answer.
    EXPECT_EQ(ShouldSkipSubProgram(c.rendererKind, c.header), !c.kept);
}

// The trailing space is part of a header's match: kind 8 keeps "gles " but drops "gles", and
// "glesdesktop " is kept by kind 10 only among the two. A header may list several platforms, as
// "d3d9 d3d11" does, and the unknown kind 99 keeps whatever it is given.
INSTANTIATE_TEST_SUITE_P(Renderers, TintloreSubProgramFilter,
                         testing::Values(SkipCase{7, "d3d9", true}, SkipCase{4, "ps3", true},
                                         SkipCase{0, "opengl ", true}, SkipCase{0, "gles ", false},
                                         SkipCase{8, "gles ", true}, SkipCase{8, "gles", false},
                                         SkipCase{8, "glesdesktop ", false},
                                         SkipCase{10, "glesdesktop ", true}, SkipCase{1, "d3d9 d3d11", true},
                                         SkipCase{5, "opengl", false}, SkipCase{99, "anything", true}));

TEST(TintloreParser, ScannerAndDirectiveMessagesLandInTheList)
{
    Parsed parsed = Parse("Shader \"S\" {\n#warning careful\n#error stop here\n}");
    ASSERT_TRUE(parsed.shader); // an #error makes the shader fail later, not the grammar
    EXPECT_EQ(Messages(parsed.errors), "2 warning: careful\n2 error: stop here\n");

    Parsed unclosed = Parse("Shader \"S\" { } /* trailing");
    EXPECT_TRUE(unclosed.shader); // end of input after a complete shader
    EXPECT_EQ(Messages(unclosed.errors), "1 error: Parse error: Block comment not closed (EOF in comment)\n");

    Parsed cut = Parse("Shader \"S\" { SubShader { /* cut");
    // Here the input ends inside an open SubShader, so the scanner's message is followed by a
    // syntax error and no shader comes back.
    EXPECT_FALSE(cut.shader);
    EXPECT_EQ(Messages(cut.errors), "1 error: Parse error: Block comment not closed (EOF in comment)\n"
                                    "1 error: Parse error: syntax error\n");
}

// The parser's stack is limited, so extreme nesting ends in an ordinary error. The blocks are
// never closed, which would be a syntax error in any case; the exact message is what proves that
// the stack limit was reached first.
TEST(TintloreParser, DeepNestingRunsOutOfParserStack)
{
    std::string text = "Shader \"S\" { ";
    for (int i = 0; i < 4000; ++i)
        text += "Category { ";
    Parsed parsed = Parse(text);
    EXPECT_FALSE(parsed.shader);
    EXPECT_EQ(Messages(parsed.errors), "1 error: Parse error: memory exhausted\n");

    // Well below the limit nesting is fine.
    std::string nested = "Shader \"S\" { ";
    for (int i = 0; i < 100; ++i)
        nested += "Category { Cull Front ";
    // Closes the 100 categories and the Shader block, hence 101 braces; SubShader and Pass close
    // themselves.
    nested += "SubShader { Pass { } }" + std::string(101, '}');
    Parsed ok = Parse(nested);
    ASSERT_TRUE(ok.shader) << Messages(ok.errors);
    // The Front setting has to pass through all the nested levels to reach the pass.
    EXPECT_EQ(PassOf(*ok.shader, 0, 0).m_State.m_CullMode, 1);
}

// Converting a float outside the int range is undefined in C++, so the values must be clamped
// before the conversion. One number lies above the range and one below, and they take different
// paths, through LOD and through a parameter index.
TEST(TintloreParser, HugeNumbersSaturateWhenTruncated)
{
    Parsed parsed =
        Parse(InPass("LOD 99999999999999999999 Program \"vp\" { SubProgram { Float -99999999999 [_F] } }"));
    ASSERT_TRUE(parsed.shader) << Messages(parsed.errors);
    const ParserPass& pass = PassOf(*parsed.shader, 0, 0);
    EXPECT_EQ(pass.m_State.m_LOD, 2147483647);
    // The smallest int is written as a subtraction because 2147483648 doesn't fit into an int, so
    // a minus sign in front of it would not give an int constant.
    EXPECT_EQ((*pass.m_Programs[kProgramSlotVertex])[0].m_ValueParams[0].m_Index, -2147483647 - 1);
}
} // namespace
