/*
 * Runs shader text through the scanner, either with the grammar to build a ParserShader or alone
 * to list tokens. Both ways set up a ParseContext, point it at the caller's message list and
 * enclose the work between BeginScan and EndScan. Success of a parse is decided by the grammar's
 * result, not by the messages. The number helpers at the end turn text into floats and floats into
 * ints with defined results for extreme values.
 */
#include "External/tintlore/Library/ShaderParser.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "External/tintlore/Library/ShaderParserLocal.h"
#include "Runtime/Utilities/LogAssert.h"
#include "TintloreGrammar.hpp"

namespace
{
std::string gCurrentShaderName;
} // namespace

namespace Tintlore
{
void ParseContext::ReportParseError(const char* message)
{
    m_Errors->AddError(FormatString("Parse error: %s", message), m_Line, false, false);
}

std::unique_ptr<ParserShader> ParseShaderSource(const char* text, size_t length, int rendererKind,
                                                ShaderErrors& errors)
{
    ParseContext context;
    context.m_RendererKind = rendererKind;
    // The context starts with one state holding the defaults.
    context.m_States.emplace_back();
    InitDefaultShaderState(context.m_States.back());
    context.m_Errors = &errors;
    // Keeps the name of an earlier parse from showing up in this one.
    gCurrentShaderName.clear();
    std::unique_ptr<ParserShader> shader(new ParserShader);
    // The context only borrows the pointer; the local variable owns the shader until it is
    // returned.
    context.m_Shader = shader.get();

    BeginScan(context, text, length);
    const int result = RunShaderGrammar(context);
    // Comes before the result is tested, so a failed parse ends its scan too.
    EndScan(context);
    // A failed parse leaves the records it was building in the context, which frees them.
    if (result != 0)
        return nullptr;
    return shader;
}

const std::string& GetCurrentShaderName()
{
    return gCurrentShaderName;
}

void SetCurrentShaderName(const std::string& name)
{
    gCurrentShaderName = name;
}

int ScanShaderText(const char* text, size_t length, ShaderErrors& errors, std::vector<ShaderToken>* tokens)
{
    ParseContext context;
    context.m_Errors = &errors;
    BeginScan(context, text, length);
    int count = 0;
    for (;;)
    {
        TINTLORE_STYPE value;
        const int kind = tintlore_next_token(&value, &context);
        ShaderToken token{kind, context.m_Line, false, 0, 0.0f, std::string()};
        switch (kind)
        {
        case TOK_IDENTIFIER:
        case TOK_STRING:
        case TOK_BRACKETNAME:
            // Text tokens arrive as a heap string that belongs to this loop, so it is freed even
            // when the caller wants only the count.
            token.text = std::move(*value.str);
            delete value.str;
            break;
        case TOK_NUMBER:
            token.floatValue = value.num;
            break;
        case TOK_COMPAREFUNC:
        case TOK_COLORMASKVALUE:
        case TOK_CULLMODE:
        case TOK_BLENDFACTOR:
        case TOK_FOGMODE:
        case TOK_COMBINESOURCE:
        case TOK_TEXTUREDIM:
        case TOK_TEXGENMODE:
        case TOK_CHANNEL:
        case TOK_COLORMATERIALMODE:
            token.hasIntValue = true;
            token.intValue = value.ival;
            break;
        default:
            break;
        }
        // The closing token (kind 0 or less) is counted and stored as well, so three tokens before
        // it give 4.
        ++count;
        if (tokens)
            tokens->push_back(std::move(token));
        if (kind <= 0)
            break;
    }
    EndScan(context);
    return count;
}
} // namespace Tintlore

// Reads an optional sign, digits and a fraction, and stops at the first other character: "-12.5"
// gives -12.5, "1e5" gives 1 and empty text 0. The text must not be null.
float ParseFloatText(const char* text)
{
    const char* c = text;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;
    double value = 0.0;
    for (; *c >= '0' && *c <= '9'; ++c)
        value = value * 10.0 + (*c - '0');
    if (*c == '.')
    {
        double weight = 0.1;
        for (++c; *c >= '0' && *c <= '9'; ++c)
        {
            value += (*c - '0') * weight;
            weight *= 0.1;
        }
    }
    if (negative)
        value = -value;
    // Narrowing a double beyond the float range is undefined; hundreds of digits get there.
    if (value > FLT_MAX)
        return INFINITY;
    if (value < -FLT_MAX)
        return -INFINITY;
    return static_cast<float>(value);
}

int TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // The limit is 2 to the power 31, which a float holds exactly, unlike INT_MAX. Converting NaN
    // or a value out of range would be undefined; the rest drops its fraction, so -2.7 gives -2.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}
