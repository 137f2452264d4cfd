/*
 * Holds the fixed state of a pass, sends it to the device and tells whether the hardware can draw
 * it. Apply resolves the values that may be properties against the given sheet on each call, then
 * hands over the prepared blend, depth and raster objects. The state owns one reference to each
 * program in its slots.
 */
#include "Runtime/Shaders/ShaderState.h"

#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/ShaderGlobals.h"

namespace
{
// These factors multiply a colour by itself, which needs the blend-square capability. Destination
// colour as a source factor is not such a case.
bool UsesColorFactors(const GfxBlendState& blend)
{
    return blend.srcBlend == kBlendSrcColor || blend.srcBlend == kBlendOneMinusSrcColor ||
           blend.dstBlend == kBlendDstColor || blend.dstBlend == kBlendOneMinusDstColor;
}
} // namespace

namespace Tintlore
{
// The material colours copy m_Color, so it must be declared before them. m_Programs() sets each
// slot to null, which the destructor relies on.
ShaderState::ShaderState()
    : m_BlendState(nullptr), m_DepthState(nullptr), m_RasterState(nullptr),
      m_AlphaRef(FloatOrProperty::Constant(0)), m_Shininess(FloatOrProperty::Constant(0)), m_Lighting(false),
      m_AlphaToMask(false), m_Color(ColorOrProperty::Constant(0, 0, 0, 1)), m_Diffuse(m_Color),
      m_Ambient(m_Color), m_Specular(m_Color), m_Emission(m_Color), m_SeparateSpecular(0),
      m_FogStart(FloatOrProperty::Constant(0)), m_FogEnd(FloatOrProperty::Constant(1)),
      m_FogDensity(FloatOrProperty::Constant(1)), m_FogColor(ColorOrProperty::Constant(0, 0, 0, 0)),
      m_FogMode(0), m_ColorMaterial(0), m_Programs(), m_ProgramUnsupported(false)
{
}

ShaderState::~ShaderState()
{
    for (Program* program : m_Programs)
    {
        if (program)
            program->Release();
    }
}

void ShaderState::Apply(const PropertySheet* sheet) const
{
    GfxDeviceGLES* device = gGfxDevice;
    if (!device)
        return;
    // -1 follows the scene's mode at draw time; other values are the pass's own.
    const int fogMode = m_FogMode == -1 ? GetSceneFogMode() : m_FogMode;
    if (fogMode != kFogDisabled)
    {
        GfxFogParams fog;
        fog.mode = fogMode;
        fog.color = ResolveColor(m_FogColor, sheet);
        fog.start = ResolveFloat(m_FogStart, sheet);
        fog.end = ResolveFloat(m_FogEnd, sheet);
        fog.density = ResolveFloat(m_FogDensity, sheet);
        device->SetFog(fog);
    }
    else
    {
        device->DisableFog();
    }

    device->SetLightingAndColorMaterial(m_Lighting, m_SeparateSpecular != 0, m_ColorMaterial);
    // A vertex program can read the material colours even when fixed lighting is off.
    if (m_Lighting || m_Programs[kProgramSlotVertex])
    {
        device->SetMaterial(ResolveColor(m_Ambient, sheet), ResolveColor(m_Diffuse, sheet),
                            ResolveColor(m_Specular, sheet), ResolveColor(m_Emission, sheet),
                            ResolveFloat(m_Shininess, sheet));
    }
    device->SetColor(ResolveColor(m_Color, sheet));
    // The alpha reference travels beside the state object because it can differ between materials.
    if (m_BlendState)
        device->SetBlendState(m_BlendState, ResolveFloat(m_AlphaRef, sheet));
    if (m_DepthState)
        device->SetDepthState(m_DepthState);
    if (m_RasterState)
        device->SetRasterState(m_RasterState);
}

bool ShaderState::IsSupported() const
{
    if (m_ProgramUnsupported)
        return false;
    // A state built without a device has no blend object, so there is nothing to check.
    if (!m_BlendState)
        return true;
    const GfxBlendState& blend = m_BlendState->desc;
    if (UsesColorFactors(blend) && !gGraphicsCaps.hasBlendSquare)
        return false;
    // Alpha factors equal to the colour factors need no separate-alpha support, so only a
    // difference counts.
    const bool separateAlpha = blend.srcBlendAlpha != blend.srcBlend || blend.dstBlendAlpha != blend.dstBlend;
    if (separateAlpha && !gGraphicsCaps.hasSeparateAlphaBlend)
        return false;
    return true;
}
} // namespace Tintlore
