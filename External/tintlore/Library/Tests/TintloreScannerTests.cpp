/*
 * Runs short texts through ScanShaderText and checks the tokens, line numbers and messages that
 * come back. Table cases go through two helpers: Summary folds the token list into one string that
 * is compared whole, and LineOfLastToken picks one line number out of it. Checks that such a
 * string would blur, such as exact float values, the zero byte and the digit limit, read the token
 * vector directly. Each scan gets its own ShaderErrors and token vector, so cases do not pass
 * results to one another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "External/tintlore/Library/ShaderParser.h"

using namespace Tintlore;

namespace
{
// The tokens of a text in one line, without the end of input: names, with the
// value in brackets ("COMPAREFUNC(4) IDENTIFIER(e3) NUMBER(0.5)").
std::string Summary(const std::string& text, ShaderErrors* errorsOut = nullptr)
{
    ShaderErrors errors;
    std::vector<ShaderToken> tokens;
    ScanShaderText(text.data(), text.size(), errors, &tokens);
    std::string summary;
    for (const ShaderToken& token : tokens)
    {
        // Kind 0 is the end of input and a negative kind is a byte above 127. Both end the
        // summary, so the case with bytes C3 A9 expects just IDENTIFIER(a).
        if (token.kind <= 0)
            break;
        std::string item = GetShaderTokenName(token.kind);
        if (item == "IDENTIFIER" || item == "STRING" || item == "BRACKETNAME")
            item += "(" + token.text + ")";
        else if (item == "NUMBER")
        {
            char buffer[32];
            // %g keeps six significant digits and drops trailing zeros, so "1." prints as (1).
            // Exact float values therefore need their own test below.
            std::snprintf(buffer, sizeof(buffer), "(%g)", token.floatValue);
            item += buffer;
        }
        else if (token.hasIntValue)
            item += "(" + std::to_string(token.intValue) + ")";
        summary += (summary.empty() ? "" : " ") + item;
    }
    if (errorsOut)
        *errorsOut = errors;
    return summary;
}

// The line the scanner reports for the last token before the end of input.
int LineOfLastToken(const std::string& text)
{
    ShaderErrors errors;
    std::vector<ShaderToken> tokens;
    ScanShaderText(text.data(), text.size(), errors, &tokens);
    // The list closes with an end token, so the last real one sits at size - 2. A text without
    // tokens gives -1, which no LineCase expects.
    return tokens.size() >= 2 ? tokens[tokens.size() - 2].line : -1;
}

struct TokenCase
{
    const char* text;
    const char* tokens;
};

class TintloreTokens : public testing::TestWithParam<TokenCase>
{
};

TEST_P(TintloreTokens, TextScansIntoTheseTokens)
{
    EXPECT_EQ(Summary(GetParam().text), GetParam().tokens) << "text: " << GetParam().text;
}

// A keyword counts only as a whole name: "Shader2" and "_Pass" stay identifiers. True and false
// scan as ON and OFF, and the two constant blend factors come back as plain 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    KeywordsIgnoreCaseButNotTrailingNameCharacters, TintloreTokens,
    testing::Values(TokenCase{"SHADER shader Shader sHaDeR", "SHADER SHADER SHADER SHADER"},
                    TokenCase{"Shader2 Passes Pass _Pass #Pass",
                              "IDENTIFIER(Shader2) IDENTIFIER(Passes) PASS "
                              "IDENTIFIER(_Pass) IDENTIFIER(#Pass)"},
                    TokenCase{"subshader CATEGORY properties usepass grabpass lod",
                              "SUBSHADER CATEGORY PROPERTIES USEPASS GRABPASS LOD"},
                    TokenCase{"On true OFF false", "ON ON OFF OFF"},
                    TokenCase{"Cull front BACK", "CULL CULLMODE(1) CULLMODE(2)"},
                    TokenCase{"Blend srcalpha OneMinusSrcAlpha, ConstantColor OneMinusConstantAlpha",
                              "BLEND BLENDFACTOR(5) BLENDFACTOR(10) ',' BLENDFACTOR(1) BLENDFACTOR(0)"}));

// A command word changes how later words scan. After ZTest one compare word is taken and the state
// ends, so "Less" following "True" is an identifier; a word that does not fit, such as "On",
// leaves the state in place. SetTexture, 2D and Fog hold theirs until '}'. ColorMask ors its
// letters, R 8, G 4, B 2 and A 1, so "rrgg0" gives 8 + 4 = 12. "Previous Alpha" is one token only
// with a single space between the words. ColorMaterial skips everything up to a mode word, even
// '}' and Cull.
INSTANTIATE_TEST_SUITE_P(
    StatesFollowTheCommandWords, TintloreTokens,
    testing::Values(
        TokenCase{"ZTest True Less", "ZTEST COMPAREFUNC(4) IDENTIFIER(Less)"},
        TokenCase{"ZTest On GEqual", "ZTEST IDENTIFIER(On) COMPAREFUNC(7)"}, // On is no compare word
        TokenCase{"AlphaTest false Off", "ALPHATEST OFF OFF"},
        TokenCase{"ColorMask RGB", "COLORMASK COLORMASKVALUE(14)"},
        TokenCase{"ColorMask a", "COLORMASK COLORMASKVALUE(1)"},
        TokenCase{"ColorMask 0", "COLORMASK COLORMASKVALUE(0)"},
        TokenCase{"ColorMask rrgg0", "COLORMASK COLORMASKVALUE(12)"},
        TokenCase{"ColorMask 0.5 RGBA", "COLORMASK NUMBER(0.5) COLORMASKVALUE(15)"},
        TokenCase{"ColorMask Off A", "COLORMASK IDENTIFIER(Off) COLORMASKVALUE(1)"},
        TokenCase{"SetTexture Previous Alpha", "SETTEXTURE COMBINESOURCE(4)"},
        TokenCase{"SetTexture Previous  Alpha", "SETTEXTURE COMBINESOURCE(0) IDENTIFIER(Alpha)"},
        TokenCase{"SetTexture primary alpha Constant", "SETTEXTURE COMBINESOURCE(7) COMBINESOURCE(2)"},
        TokenCase{"SetTexture One Double Dot3 Dot3rgba Lerp", "SETTEXTURE ONE DOUBLE DOT3 DOT3RGBA LERP"},
        TokenCase{"SetTexture Cull Matrix } Cull", "SETTEXTURE IDENTIFIER(Cull) MATRIX '}' CULL"},
        TokenCase{"2D Color } Color", "TEXTUREDIM(2) IDENTIFIER(Color) '}' COLOR"},
        TokenCase{"Rect Cube 3D Any", "TEXTUREDIM(2) TEXTUREDIM(4) TEXTUREDIM(3) TEXTUREDIM(5)"},
        TokenCase{"SetTexture TexGen CubeNormal Combine", "SETTEXTURE TEXGEN TEXGENMODE(5) COMBINE"},
        TokenCase{"SetTexture Bind Vertex", "SETTEXTURE BIND IDENTIFIER(Vertex)"},
        TokenCase{"Fog { Off Exp2 Global Color Range Mode } Off",
                  "FOG '{' FOGMODE(0) FOGMODE(3) FOGMODE(-1) COLOR RANGE MODE '}' OFF"},
        TokenCase{"Bind Color Color", "BIND CHANNEL(2) COLOR"},
        TokenCase{"Bind Pass texcoord7", "BIND PASS CHANNEL(12)"},
        TokenCase{"Bind ATTR15 Bind ATTR0 Bind TexCoord Bind TexCoord8",
                  "BIND CHANNEL(28) BIND CHANNEL(13) BIND CHANNEL(4) BIND IDENTIFIER(TexCoord8)"},
        TokenCase{"ColorMaterial x } Cull\n Emission Cull", "COLORMATERIAL COLORMATERIALMODE(1) CULL"}));

INSTANTIATE_TEST_SUITE_P(
    NamesNumbersAndStrings, TintloreTokens,
    testing::Values(
        TokenCase{"1e3", "NUMBER(1) IDENTIFIER(e3)"},
        TokenCase{"1. .5 -.5 -2 12.25", "NUMBER(1) NUMBER(0.5) NUMBER(-0.5) NUMBER(-2) NUMBER(12.25)"},
        TokenCase{"- 1", "'-' NUMBER(1)"},
        TokenCase{"[_MainTex] [ _MainTex ]", "BRACKETNAME(_MainTex) '[' IDENTIFIER(_MainTex) ']'"},
        TokenCase{"[2D]", "'[' TEXTUREDIM(2) ']'"},
        TokenCase{"\"Keeps CASE // and /* */\"", "STRING(Keeps CASE // and /* */)"},
        TokenCase{"a // comment\nb", "IDENTIFIER(a) IDENTIFIER(b)"},
        TokenCase{"a /* outer /* inner */ still comment */ b", "IDENTIFIER(a) IDENTIFIER(b)"},
        TokenCase{"#LINE12 #lines", "IDENTIFIER(#LINE12) IDENTIFIER(#lines)"},
        TokenCase{"a /* x */ */", "IDENTIFIER(a) '*' '/'"},
        TokenCase{"a \xC3\xA9", "IDENTIFIER(a)"})); // a byte above 127 ends the input

TEST(TintloreScanner, ZeroByteEndsTheText)
{
    // The explicit length keeps the text behind the embedded zero, where a plain C string would
    // stop. It is 16 characters plus the literal's own terminator.
    const std::string text("a #warning x\0y\nb", 17);
    ShaderErrors errors;
    std::vector<ShaderToken> tokens;
    ScanShaderText(text.data(), text.size(), errors, &tokens);
    // Only "a" and the end token remain: the zero cuts the #warning off before its line break, so
    // the message counts as unterminated and "b" is never reached.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].kind, 0);
    ASSERT_EQ(errors.GetErrors().size(), 1u);
    EXPECT_EQ(errors.GetErrors().begin()->message, "Parse error: #warning not terminated");
}

TEST(TintloreScanner, NumberValuesAndTokenValuesAreExact)
{
    ShaderErrors errors;
    std::vector<ShaderToken> tokens;
    // 400 nines exceed even the range of a double, about 1.8e308, so the value must become
    // infinity. The final byte FF then closes the list with kind 255 - 256 = -1.
    const std::string text = "0.1 -12.5 " + std::string(400, '9') + " \xFF";
    ScanShaderText(text.data(), text.size(), errors, &tokens);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].floatValue, 0.1f);
    EXPECT_EQ(tokens[1].floatValue, -12.5f);
    EXPECT_TRUE(std::isinf(tokens[2].floatValue)); // hundreds of digits: no undefined narrowing
    EXPECT_EQ(tokens[3].kind, 0xFF - 256);         // bytes above 127 come back negative
    EXPECT_TRUE(errors.GetErrors().empty());
}

struct LineCase
{
    const char* text;
    int line; // of the final token "x"
};

class TintloreLines : public testing::TestWithParam<LineCase>
{
};

TEST_P(TintloreLines, LastTokenIsReportedOnThisLine)
{
    EXPECT_EQ(LineOfLastToken(GetParam().text), GetParam().line) << "text: " << GetParam().text;
}

// Outside strings "\r\n", "\n\r" and a lone "\r" each count as one break; inside a string the lone
// "\r" does not count. #LINE and #warning swallow the single character that ends them, so "\n"
// adds nothing, while "\r\n" leaves its "\n" to be counted: 12 becomes 13. #LINE gathers digits
// across spaces ("1 2" is 12), gives 0 without digits and clamps at the largest int. Breaks
// skipped by ColorMaterial are not counted.
INSTANTIATE_TEST_SUITE_P(LineBreaksDirectivesAndComments, TintloreLines,
                         testing::Values(LineCase{"x", 1}, LineCase{"a\nx", 2}, LineCase{"a\r\nx", 2},
                                         LineCase{"a\n\rx", 2}, LineCase{"a\rx", 2}, LineCase{"a\n\nx", 3},
                                         LineCase{"a\r\n\r\nx", 3}, LineCase{"\"one\ntwo\nthree\" x", 3},
                                         LineCase{"\"one\rtwo\" x", 1}, LineCase{"a\n#LINE 12\nx", 12},
                                         LineCase{"a\r\n#LINE 12\r\nx", 13}, LineCase{"#line 1 2\nx", 12},
                                         LineCase{"#LINE\nx", 0}, LineCase{"#LINE 7;x", 7},
                                         LineCase{"#LINE 99999999999999\nx", 2147483647},
                                         LineCase{"/* a\n /* b\r\n */ c\n */ x", 4},
                                         LineCase{"// a /*\nx", 2}, LineCase{"#warning w\nx", 1},
                                         LineCase{"#warning w\r\nx", 2},
                                         LineCase{"ColorMaterial \n\n Emission x", 1}));

TEST(TintloreScanner, LineDirectiveReadsAtMost255Digits)
{
    // The 256th digit ends the directive and is consumed; the rest scans as a number.
    const std::string text = "#LINE " + std::string(254, '0') + "42x";
    ShaderErrors errors;
    std::vector<ShaderToken> tokens;
    ScanShaderText(text.data(), text.size(), errors, &tokens);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].line, 4);
    EXPECT_EQ(tokens[0].text, "x");
}

struct DirectiveCase
{
    const char* text;
    const char* tokens;  // what is scanned before the end of input
    const char* message; // the one message
    bool warning;
    int line;
};

class TintloreDirectives : public testing::TestWithParam<DirectiveCase>
{
};

TEST_P(TintloreDirectives, MessageAndWhereScanningStops)
{
    const DirectiveCase& c = GetParam();
    ShaderErrors errors;
    EXPECT_EQ(Summary(c.text, &errors), c.tokens) << "text: " << c.text;
    // This must stop the test on failure, because the next line dereferences begin(), which is
    // undefined for an empty set.
    ASSERT_EQ(errors.GetErrors().size(), 1u) << "text: " << c.text;
    const ShaderErrors::ShaderError& error = *errors.GetErrors().begin();
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.warning, c.warning);
    EXPECT_EQ(error.line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    WarningErrorAndUnclosedComments, TintloreDirectives,
    testing::Values(
        DirectiveCase{"a\n#warning \t take care \nb", "IDENTIFIER(a) IDENTIFIER(b)", "take care ", true, 2},
        DirectiveCase{"#ERROR broken\r\nb", "IDENTIFIER(b)", "broken", false, 1},
        DirectiveCase{"a #warning at the end", "IDENTIFIER(a)", "Parse error: #warning not terminated", false,
                      1},
        DirectiveCase{"a\n#warning\nb", "IDENTIFIER(a)", "Parse error: #warning not terminated", false, 2},
        DirectiveCase{"#error   \r\nb", "", "Parse error: #error not terminated", false, 1},
        DirectiveCase{"a /* x /* y */\n z", "IDENTIFIER(a)",
                      "Parse error: Block comment not closed (EOF in comment)", false, 2}));
} // namespace
