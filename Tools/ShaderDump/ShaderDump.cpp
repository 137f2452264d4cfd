// zorva-shaderdump: prints the parse records of Tintlore shader texts, or the
// scanner's tokens, for debugging shaders and the parser.
//
//   zorva-shaderdump [--tokens] [--renderer N] FILE...   ("-" reads standard input)
//
// Exit status: 0 when every text parsed without errors, 1 when one did not,
// 2 for bad arguments or unreadable files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "Platform/WholeFile.h"
#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderParser.h"

using namespace Tintlore;

namespace
{
// The device this engine runs on; it skips no SubProgram.
const int kDefaultRendererKind = 7;

// Escapes line breaks, tabs, quotes and backslashes so that any string, even a whole program text,
// stays on one output line with a clear end. A two-line text of a and b prints as "a\nb". Other
// bytes, UTF-8 sequences included, go through unchanged.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        switch (c)
        {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '"':
            out += "\\\"";
            break;
        // The backslash is escaped as well, so a literal backslash followed by n prints as \\n and
        // can't be mistaken for a line break.
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
            break;
        }
    }
    return out + "\"";
}

// The brackets set a property reference apart from a literal value in the same position.
std::string PropertyText(int property)
{
    return "[" + std::string(FastPropertyName(property).GetName()) + "]";
}

// %g keeps six significant digits and drops trailing zeros: 1.0 prints as 1, 0.5 as 0.5, and
// 1234567 as 1.23457e+06. The longest such text is far shorter than the buffer.
std::string FloatText(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

std::string ValueText(const FloatOrProperty& value)
{
    // -1 marks a literal. The test is against -1 and not zero, so index 0 counts as a property.
    return value.m_Property != -1 ? PropertyText(value.m_Property) : FloatText(value.m_Value);
}

std::string ColorText(const ColorOrProperty& color)
{
    // A property for the whole colour takes precedence over the components. Without one, each
    // component is resolved by itself, so literals and properties can mix, as in (1, 1, 1,
    // [_Alpha]).
    if (color.m_Property != -1)
        return PropertyText(color.m_Property);
    std::string text = "(";
    for (int i = 0; i < 4; ++i)
        text += (i ? ", " : "") + ValueText(color.m_Components[i]);
    return text + ")";
}

std::string TagsText(const TagMap& tags)
{
    // Keys and values are both tag ids that have to be looked up. No tags give {}, one tag gives {
    // "Queue" = "Transparent" }.
    std::string text = "{";
    for (const TagMap::value_type& tag : tags)
        text += " " + Quoted(GetShaderTagName(tag.first)) + " = " + Quoted(GetShaderTagName(tag.second));
    return text + (tags.empty() ? "}" : " }");
}

std::string ChannelsText(const ChannelAssigns& channels)
{
    // Handled first so that an empty set prints a word, not a blank after the caller's label.
    if (channels.IsEmpty())
        return "none";
    std::string text;
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        // The lookup goes by target, so one source feeding two targets is listed twice. Target 0
        // fed by source 0 and target 2 by source 3 print as 0->0 3->2. Targets without a source
        // return -1 and are left out.
        const int source = channels.GetSourceForTarget(target);
        if (source != -1)
            text += (text.empty() ? "" : " ") + std::to_string(source) + "->" + std::to_string(target);
    }
    return text + (channels.IsDirectlyWired() ? " (direct)" : "");
}

std::string Hex(uint32_t value)
{
    // Zero-padded to eight digits so masks line up: 31 becomes 0x0000001F. That takes 11 bytes
    // with the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "0x%08X", value);
    return buffer;
}

// Modes and masks are printed as the stored values, not as shader keywords. Fields that a material
// property can drive go through ValueText or ColorText, which show the property's name in place of
// a number.
void PrintState(std::ostream& out, const ParserShaderState& s, const char* indent)
{
    out << indent << "Name " << Quoted(s.m_Name) << "  LOD " << s.m_LOD << "  Tags " << TagsText(s.m_Tags)
        << "\n";
    out << indent << "ZTest " << s.m_DepthCompare << "  ZWrite " << s.m_DepthWrite << "  Cull "
        << s.m_CullMode << "  AlphaTest " << s.m_AlphaCompare << " " << ValueText(s.m_AlphaRef)
        << "  AlphaToMask " << s.m_AlphaToMask << "  ColorMask " << s.m_ColorWriteMask << "\n";
    // The colour factors stand before the comma and the alpha factors after it. The offsets are
    // plain floats, so they can't name a property.
    out << indent << "Blend " << s.m_SrcBlend << " " << s.m_DstBlend << ", " << s.m_SrcBlendAlpha << " "
        << s.m_DstBlendAlpha << "  Offset " << FloatText(s.m_OffsetFactor) << ", "
        << FloatText(s.m_OffsetUnits) << "\n";
    out << indent << "Lighting " << s.m_Lighting << "  SeparateSpecular " << s.m_SeparateSpecular
        << "  ColorMaterial " << s.m_ColorMaterial << "  Color " << ColorText(s.m_Color) << "\n";
    out << indent << "Material Diffuse " << ColorText(s.m_Diffuse) << " Ambient " << ColorText(s.m_Ambient)
        << " Specular " << ColorText(s.m_Specular) << " Emission " << ColorText(s.m_Emission) << " Shininess "
        << ValueText(s.m_Shininess) << "\n";
    out << indent << "Fog Mode " << s.m_FogMode << " Color " << ColorText(s.m_FogColor) << " Density "
        << ValueText(s.m_FogDensity) << " Range " << ValueText(s.m_FogStart) << ", " << ValueText(s.m_FogEnd)
        << "\n";
    out << indent << "BindChannels " << ChannelsText(s.m_Channels) << "\n";
}

// Parameters outside constant buffers come first, then each buffer with its own parameters
// indented one step further. A value parameter of dimension 1 is shown as Float, any other
// dimension as Vector.
void PrintSubProgram(std::ostream& out, const ParserSubProgram& program, size_t index)
{
    out << "        SubProgram " << index << ": keywords " << Hex(program.m_KeywordMask) << ", channels "
        << ChannelsText(program.m_Channels) << ", text " << Quoted(program.m_ProgramText) << "\n";
    for (const ParserValueParam& p : program.m_ValueParams)
        out << "          " << (p.m_Dimension == 1 ? "Float " : "Vector ") << p.m_Index << " " << p.m_Name
            << "\n";
    for (const ParserMatrixParam& p : program.m_MatrixParams)
        out << "          Matrix " << p.m_Index << " " << p.m_Name << " rows " << p.m_RowCount << "\n";
    for (const ParserTextureParam& p : program.m_TextureParams)
        out << "          SetTexture " << p.m_Index << " " << p.m_Name << " dimension " << p.m_Dimension
            << "\n";
    for (const ParserConstBuffer& buffer : program.m_ConstBuffers)
    {
        out << "          ConstBuffer " << Quoted(buffer.m_Name) << " size " << buffer.m_Size << "\n";
        for (const ParserValueParam& p : buffer.m_ValueParams)
            out << "            " << (p.m_Dimension == 1 ? "Float " : "Vector ") << p.m_Index << " "
                << p.m_Name << "\n";
        for (const ParserMatrixParam& p : buffer.m_MatrixParams)
            out << "            Matrix " << p.m_Index << " " << p.m_Name << " rows " << p.m_RowCount << "\n";
    }
    for (const ParserBufferBinding& b : program.m_BufferBindings)
        out << "          BindCB " << Quoted(b.m_Name) << " " << b.m_Index << "\n";
}

void PrintPass(std::ostream& out, const ParserBasePass& base, size_t index)
{
    // m_Kind decides which derived type the static_casts below assume, and nothing checks it at
    // run time. Whatever is neither UsePass nor GrabPass is treated as a ParserPass, so a new kind
    // needs its own branch before that point.
    if (base.m_Kind == ParserBasePass::kUsePass)
    {
        out << "    UsePass " << index << ": " << Quoted(static_cast<const ParserUsePass&>(base).m_Name)
            << "\n";
        return;
    }
    if (base.m_Kind == ParserBasePass::kGrabPass)
    {
        const ParserGrabPass& grab = static_cast<const ParserGrabPass&>(base);
        out << "    GrabPass " << index << ": name " << Quoted(grab.m_Name) << ", texture "
            << Quoted(grab.m_TextureName) << ", tags " << TagsText(grab.m_Tags) << "\n";
        return;
    }
    const ParserPass& pass = static_cast<const ParserPass&>(base);
    out << "    Pass " << index << "\n";
    PrintState(out, pass.m_State, "      ");
    for (const ParserTextureStage& stage : pass.m_Stages)
    {
        out << "      SetTexture " << PropertyText(stage.m_TextureName) << " combine "
            << Hex(stage.m_ColorCombiner) << ", " << Hex(stage.m_AlphaCombiner);
        // A separate flag is needed here because -1 inside a colour means a literal, not an absent
        // colour. The matrix below is a bare property index, so there -1 can mean none.
        if (stage.m_HasConstantColor)
            out << " constantColor " << ColorText(stage.m_ConstantColor);
        if (stage.m_MatrixName != -1)
            out << " matrix " << PropertyText(stage.m_MatrixName);
        out << "\n";
    }
    // Indexed by slot. If the slot count grows, add a name as well: a missing entry would be a
    // null pointer, which must not be streamed.
    static const char* const kSlotNames[kProgramSlotCount] = {"0", "vp", "fp"};
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        // A null slot is skipped, while a slot with an empty list still prints a line with 0
        // SubPrograms.
        if (!pass.m_Programs[slot])
            continue;
        out << "      Program " << kSlotNames[slot] << ": " << pass.m_Programs[slot]->size()
            << " SubProgram(s)\n";
        for (size_t i = 0; i < pass.m_Programs[slot]->size(); ++i)
            PrintSubProgram(out, (*pass.m_Programs[slot])[i], i);
    }
}

void PrintShader(std::ostream& out, const ParserShader& shader)
{
    out << "Shader " << Quoted(shader.m_Name) << "\n";
    // Off is a flag of its own, so a shader that merely has no fallback name prints "" instead.
    out << "  Fallback " << (shader.m_FallbackOff ? "Off" : Quoted(shader.m_FallbackName)) << "\n";
    for (const auto& dependency : shader.m_Dependencies)
        out << "  Dependency " << Quoted(dependency.first) << " = " << Quoted(dependency.second) << "\n";
    // Indexed by m_Kind, so the order must match the parser's property kinds.
    static const char* const kKindNames[] = {"Color", "Vector", "Float", "Range", "Texture"};
    for (const ParserProperty& p : shader.m_Properties)
    {
        // Texture properties keep their defaults in m_TexEnv. The other kinds print all four
        // values, even a Float.
        out << "  Property " << p.m_Name << " " << Quoted(p.m_Description) << " " << kKindNames[p.m_Kind];
        if (p.m_Kind == kParserPropTexture)
            out << " dimension " << p.m_TexEnv.m_Dimension << " default "
                << Quoted(p.m_TexEnv.m_DefaultTexture) << " texgen " << p.m_TexEnv.m_TexGen << " matrix "
                << Quoted(p.m_TexEnv.m_MatrixName) << "\n";
        else
            out << " (" << FloatText(p.m_Values[0]) << ", " << FloatText(p.m_Values[1]) << ", "
                << FloatText(p.m_Values[2]) << ", " << FloatText(p.m_Values[3]) << ")\n";
    }
    for (size_t i = 0; i < shader.m_SubShaders.size(); ++i)
    {
        const ParserSubShader& subShader = *shader.m_SubShaders[i];
        out << "  SubShader " << i << ": LOD " << subShader.m_LOD << ", tags " << TagsText(subShader.m_Tags)
            << "\n";
        for (size_t p = 0; p < subShader.m_Passes.size(); ++p)
            PrintPass(out, *subShader.m_Passes[p], p);
    }
}

void PrintTokens(std::ostream& out, const std::vector<ShaderToken>& tokens)
{
    for (const ShaderToken& token : tokens)
    {
        // Columns are separated by tabs: line, token name, then a value if there is one. Text wins
        // over numbers, and a NUMBER shows its float value even when it also has an integer one.
        out << token.line << "\t" << GetShaderTokenName(token.kind);
        if (!token.text.empty())
            out << "\t" << Quoted(token.text);
        else if (std::strcmp(GetShaderTokenName(token.kind), "NUMBER") == 0)
            out << "\t" << FloatText(token.floatValue);
        else if (token.hasIntValue)
            out << "\t" << token.intValue;
        out << "\n";
    }
}

void PrintMessages(std::ostream& out, const ShaderErrors& errors)
{
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        out << (error.warning ? "warning" : "error") << " (line " << error.line << "): " << error.message
            << "\n";
}

// The file's text, or on failure the reason it could not be read.
bool ReadText(const char* path, std::string& text)
{
    if (std::strcmp(path, "-") == 0)
    {
        // Stream buffer iterators copy each character, including the whitespace that >> would
        // skip.
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::string problem;
    if (ReadEntireFile(path, text, problem))
        return true;
    // The caller's string also carries the reason for a failure, so the result must be tested
    // before the text is used.
    text = problem;
    return false;
}

int Usage()
{
    std::cerr << "usage: zorva-shaderdump [--tokens] [--renderer N] FILE...\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    bool tokensOnly = false;
    int rendererKind = kDefaultRendererKind;
    std::vector<const char*> paths;
    // Options are collected before any file is read, so they apply to all files wherever they
    // stand. --renderer takes the next argument; as the last argument it falls through to the
    // usage message. A lone "-" has nothing after the dash and so counts as a path.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--tokens") == 0)
            tokensOnly = true;
        else if (std::strcmp(argv[i], "--renderer") == 0 && i + 1 < argc)
            rendererKind = std::atoi(argv[++i]);
        else if (argv[i][0] == '-' && argv[i][1] != '\0')
            return Usage();
        else
            paths.push_back(argv[i]);
    }
    if (paths.empty())
        return Usage();

    int status = 0;
    for (const char* path : paths)
    {
        std::string text;
        if (!ReadText(path, text))
        {
            std::cerr << "zorva-shaderdump: cannot read " << path << ": " << text << "\n";
            // An unreadable file sets 2 over any earlier status, while a parse failure sets 1 only
            // over 0. A bad shader, a missing file and another bad shader therefore end with 2.
            // The loop goes on to the remaining files either way.
            status = 2;
            continue;
        }
        if (paths.size() > 1)
            std::cout << "== " << path << "\n";
        // Created anew for each file, so one text's errors don't count against the next.
        ShaderErrors errors;
        if (tokensOnly)
        {
            std::vector<ShaderToken> tokens;
            ScanShaderText(text.data(), text.size(), errors, &tokens);
            PrintTokens(std::cout, tokens);
        }
        else
        {
            std::unique_ptr<ParserShader> shader =
                ParseShaderSource(text.data(), text.size(), rendererKind, errors);
            // A shader can come back along with errors. Its records are still printed, and the
            // status below becomes 1 all the same.
            if (shader)
                PrintShader(std::cout, *shader);
            else
                std::cout << "Parse failed\n";
            if ((!shader || errors.HasErrors()) && status == 0)
                status = 1;
        }
        // Runs in both modes and also without a shader, so the reasons follow the "Parse failed"
        // line.
        PrintMessages(std::cout, errors);
    }
    return status;
}
