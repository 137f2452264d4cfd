/*
 * Supplies the parser with its starting render state and with two rules of the language.
 * InitDefaultShaderState overwrites each field of a state, mixing plain constants with fog values
 * that refer to properties. ShouldSkipSubProgram matches a header against the renderer kind, and
 * IsChannelBindingValid judges a channel pair and reports a bad one without storing anything.
 */
#include "External/tintlore/Library/ParserRecords.h"

#include <cstring>

#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderErrors.h"
#include "Runtime/Utilities/LogAssert.h"

ColorOrProperty ColorOrProperty::Constant(float r, float g, float b, float a)
{
    return ColorOrProperty{{FloatOrProperty::Constant(r), FloatOrProperty::Constant(g),
                            FloatOrProperty::Constant(b), FloatOrProperty::Constant(a)},
                           -1};
}

// The zero components are only filler, each marked as a constant itself; the colour's own
// m_Property tells that the whole value comes from a property.
ColorOrProperty ColorOrProperty::Property(int property)
{
    ColorOrProperty color = Constant(0, 0, 0, 0);
    color.m_Property = property;
    return color;
}

namespace Tintlore
{
void InitDefaultShaderState(ParserShaderState& state)
{
    enum
    {
        kBlendZero = 0,
        kBlendOne = 1,
        kCompareLEqual = 4,
        kCullBack = 2,
    };
    const ColorOrProperty black = ColorOrProperty::Constant(0, 0, 0, 1);

    state.m_Name.clear();
    state.m_DepthCompare = kCompareLEqual;
    state.m_AlphaCompare = 0;
    state.m_AlphaRef = FloatOrProperty::Constant(0);
    state.m_Shininess = FloatOrProperty::Constant(0);
    state.m_CullMode = kCullBack;
    state.m_DepthWrite = true;
    state.m_Lighting = false;
    state.m_AlphaToMask = false;
    // One and Zero make the pass replace what is in the target, so blending is off in effect.
    state.m_SrcBlend = state.m_SrcBlendAlpha = kBlendOne;
    state.m_DstBlend = state.m_DstBlendAlpha = kBlendZero;
    // All four channels: 8 + 4 + 2 + 1.
    state.m_ColorWriteMask = 15;
    state.m_Color = state.m_Diffuse = state.m_Ambient = state.m_Specular = state.m_Emission = black;
    state.m_SeparateSpecular = false;
    // Fog defaults are looked up by name, so this needs the property table and creates it when
    // absent.
    state.m_FogStart = FloatOrProperty::Property(Property("zorva_FogStart"));
    state.m_FogEnd = FloatOrProperty::Property(Property("zorva_FogEnd"));
    state.m_FogDensity = FloatOrProperty::Property(Property("zorva_FogDensity"));
    state.m_FogColor = ColorOrProperty::Property(Property("zorva_FogColor"));
    state.m_FogMode = -1;
    state.m_OffsetFactor = 0;
    state.m_OffsetUnits = 0;
    state.m_ColorMaterial = 0;
    state.m_Channels = ChannelAssigns();
    state.m_Tags.clear();
    state.m_LOD = 0;
}
} // namespace Tintlore

// Searches the header for the renderer's word anywhere in it: kind 1 with the header "d3d11 "
// finds no "d3d9" and skips. Kind 5 skips everything that has a header, while kinds without a case
// skip nothing.
bool ShouldSkipSubProgram(int rendererKind, const char* header)
{
    if (!header)
        return false;
    const char* pattern = nullptr;
    switch (rendererKind)
    {
    case 0:
        pattern = "opengl";
        break;
    case 1:
        pattern = "d3d9";
        break;
    case 2:
        pattern = "d3d11";
        break;
    case 3:
        pattern = "ps3";
        break;
    case 5:
        return true;
    case 6:
        pattern = "xbox360";
        break;
    case 8:
        // The trailing space keeps this from matching "glesdesktop ".
        pattern = "gles ";
        break;
    case 9:
        pattern = "molehill";
        break;
    case 10:
        pattern = "glesdesktop ";
        break;
    default:
        return false;
    }
    return std::strstr(header, pattern) == nullptr;
}

bool IsChannelBindingValid(int source, int target, ShaderErrors& errors)
{
    bool valid = false;
    // Generic attributes are tested first and accept any source, even -1, which
    // ChannelAssigns::Bind then ignores. For other targets -1 is invalid.
    if (target >= kVertexCompAttrib0 && target <= kVertexCompAttrib15)
        valid = true;
    else if (source == kShaderChannelVertex)
        valid = target == kVertexCompVertex;
    else if (source == kShaderChannelNormal)
        valid = target == kVertexCompNormal;
    else if (source == kShaderChannelColor)
        valid = target == kVertexCompColor;
    else if (source >= kShaderChannelTexCoord0 && source <= kShaderChannelTangent)
        valid = target >= kVertexCompTexCoord && target <= kVertexCompTexCoord7;
    if (!valid)
        errors.AddError(FormatString("Invalid channel binding (%d to %d)", source, target), 0, false, false);
    return valid;
}
