/*
 * Turns shader text into parse records and those records into a run-time shader with its
 * sub-shaders, passes, device state objects and programs. Control runs down from ParseShader
 * through BuildIntShader, BuildSubShader and BuildPass to BuildProgram and BuildSubProgram, and
 * one ShaderErrors list is handed along to collect messages. The stages share a stack of the
 * shader names whose build is under way, which the lookup by name consults so that circular
 * references end in null. The finder has to be installed before a build if references to other
 * shaders are to be found, and a device has to exist for state objects to be made.
 */
#include "Runtime/Shaders/ShaderBuilder.h"

#include <algorithm>
#include <cmath>

#include "External/tintlore/Library/FastPropertyName.h"
#include "External/tintlore/Library/ShaderErrors.h"
#include "External/tintlore/Library/ShaderParser.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Longest shader name taken from a UsePass reference; a longer one is cut to its first 255
// characters before the lookup.
const size_t kMaxUsePassShaderName = 255;

// While this is null, lookups of other shaders answer null, so a UsePass makes its sub-shader
// fail.
Tintlore::FindIntShaderFunc* gFinder = nullptr;
// Names of the shaders whose build is under way, outermost first.
std::vector<std::string> gShadersBeingBuilt;

// Keeps a name on the stack for exactly as long as its build lasts. Builds nest, so pop_back
// removes the name this object pushed; a copy would pop a second time and uncover an outer build,
// hence no copying.
class ShaderBuildScope
{
public:
    explicit ShaderBuildScope(const std::string& name) { gShadersBeingBuilt.push_back(name); }
    ~ShaderBuildScope() { gShadersBeingBuilt.pop_back(); }
    ShaderBuildScope(const ShaderBuildScope&) = delete;
    ShaderBuildScope& operator=(const ShaderBuildScope&) = delete;
};

// Searches the whole stack and not just its top, because a chain can lead back to a shader several
// builds further out.
bool IsBeingBuilt(const std::string& name)
{
    return std::find(gShadersBeingBuilt.begin(), gShadersBeingBuilt.end(), name) != gShadersBeingBuilt.end();
}

// A property of -1 marks a constant, which is kept as it is. A property reference is made anew
// from its number alone, so the parsed record's m_Value is not carried over.
FloatOrProperty ConvertFloat(const FloatOrProperty& value)
{
    return value.m_Property == -1 ? value : FloatOrProperty::Property(value.m_Property);
}

ColorOrProperty ConvertColor(const ColorOrProperty& value)
{
    // A property for the whole colour takes precedence and the components are then ignored.
    // Without one, each component may be a constant or a property of its own.
    if (value.m_Property != -1)
        return ColorOrProperty::Property(value.m_Property);
    ColorOrProperty result = value;
    for (FloatOrProperty& component : result.m_Components)
        component = ConvertFloat(component);
    return result;
}

// Cuts towards zero: 1.9 gives 1 and -1.9 gives -1. Values beyond the int range end at its limits.
int TruncateOffset(float value)
{
    // std::clamp would let a NaN through, and converting that to int is undefined.
    if (std::isnan(value))
        return 0;
    // 2147483520 is the largest float below 2^31. The largest int, 2147483647, would round up to
    // 2^31 as a float, and the cast of that would overflow.
    return static_cast<int>(std::clamp(value, -2147483648.0f, 2147483520.0f));
}

// Without a device the text is parsed as for OpenGL ES, so parsing does not depend on a device
// being there.
int RendererKind()
{
    return gGfxDevice ? gGfxDevice->GetRenderer() : kGfxRendererOpenGLES;
}

// A tag in both maps takes the source's value; tags found only in the target stay.
void MergeTags(const Tintlore::TagMap& source, Tintlore::TagMap& target)
{
    for (const auto& [name, value] : source)
        target[name] = value;
}

// Fills a new sheet from the declared properties in order, so a later float or vector of the same
// name replaces the earlier value.
std::unique_ptr<Tintlore::PropertySheet> BuildDefaultProperties(const Tintlore::ParserShader& parsed)
{
    std::unique_ptr<Tintlore::PropertySheet> sheet(new Tintlore::PropertySheet);
    for (const Tintlore::ParserProperty& property : parsed.m_Properties)
    {
        const FastPropertyName name(Tintlore::Property(property.m_Name.c_str()));
        const float* v = property.m_Values;
        switch (property.m_Kind)
        {
        // Ranges share the float store with plain floats, so GetFloat finds both in the same way.
        case Tintlore::kParserPropFloat:
        case Tintlore::kParserPropRange:
            sheet->SetFloat(name, v[0]);
            break;
        case Tintlore::kParserPropColor:
        case Tintlore::kParserPropVector:
            sheet->SetVector(name, Vector4f(v[0], v[1], v[2], v[3]));
            break;
        case Tintlore::kParserPropTexture:
        {
            // The environment is filled before the handover, because the sheet then owns it and
            // env is empty.
            std::unique_ptr<Tintlore::TexEnv> env(new Tintlore::TexEnv);
            env->InitFromParsed(property.m_TexEnv);
            sheet->SetTexEnv(name, std::move(env));
            break;
        }
        // A kind without a case leaves no entry, so lookups of that name go on to the global
        // sheet.
        default:
            break;
        }
    }
    return sheet;
}
} // namespace

namespace Tintlore
{
// Parses, then builds, and gives null if either leaves nothing to draw. The records stay in parsed
// even when the result is null.
std::unique_ptr<IntShader> ParseShader(const char* text, size_t length, std::unique_ptr<ParserShader>& parsed,
                                       ShaderErrors& errors)
{
    // Must come before the parse, or it could remove messages that the parse and the build add
    // below.
    errors.RemoveTransient();
    InitializeGlobals();
    parsed = ParseShaderSource(text, length, RendererKind(), errors);
    if (!parsed || errors.HasErrors())
        return nullptr;
    std::unique_ptr<IntShader> shader = BuildIntShader(*parsed, errors);
    // The count is taken after the fallback was resolved, so a shader whose own sub-shaders all
    // failed can still succeed through its fallback. Messages added during the build do not by
    // themselves make the result null.
    if (shader->GetSubShaderCount() == 0)
    {
        // With the fallback switched off, null is answered without this message.
        if (!parsed->m_FallbackOff)
            errors.AddError("No subshaders can run on this graphics card", -1, true, false);
        return nullptr;
    }
    return shader;
}

void ReparseShader(IntShader*& slot, const IntShader* shared, const char* text, size_t length,
                   std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors)
{
    // The slot is a reference to the owner's pointer, so clearing it here hides the old form from
    // whoever reads that pointer during the delete and the parse.
    IntShader* old = slot;
    slot = nullptr;
    if (old != shared)
        delete old;
    // Ownership passes to the slot; the next call deletes the form unless it is the shared one.
    slot = ParseShader(text, length, parsed, errors).release();
}

// Always answers a shader, possibly one without sub-shaders, which ParseShader then rejects.
std::unique_ptr<IntShader> BuildIntShader(const ParserShader& parsed, ShaderErrors& errors)
{
    // Has to last to the end of the function, since fallback and dependencies are resolved there
    // too. If A borrows a pass from B and B falls back to A, the lookup during B's build finds A
    // on the stack and answers null instead of building without end.
    ShaderBuildScope scope(parsed.m_Name);
    std::unique_ptr<IntShader> shader(new IntShader);
    // The empty test comes first so that a nameless shader without a fallback raises no message. A
    // shader naming itself gets the message and is built with no fallback set.
    if (parsed.m_FallbackName.empty() || parsed.m_FallbackName != parsed.m_Name)
        shader->SetFallbackName(parsed.m_FallbackName);
    else
        errors.AddError(FormatString("can't fallback to the same shader name '%s'", parsed.m_Name.c_str()), 0,
                        true, false);
    for (const auto& [name, shaderName] : parsed.m_Dependencies)
        shader->GetDependencies().push_back({name, shaderName});
    shader->SetDefaultProperties(BuildDefaultProperties(parsed));

    for (const std::unique_ptr<ParserSubShader>& parsedSubShader : parsed.m_SubShaders)
    {
        std::unique_ptr<SubShader> subShader =
            BuildSubShader(*parsedSubShader, shader->GetUsedShaderIDs(), errors);
        // A sub-shader that could not be built is left out and the rest keep their order. Shader
        // IDs it had already recorded stay in the used list.
        if (subShader)
            shader->AppendSubShader(std::move(subShader));
    }
    // Follows the loop so that the fallback's sub-shaders come after the shader's own.
    shader->ResolveFallback(parsed.m_Name);
    shader->ResolveDependencies(parsed.m_Name);
    return shader;
}

// Builds the passes in their declared order. An early null return frees the partly filled
// sub-shader through its unique_ptr.
std::unique_ptr<SubShader> BuildSubShader(const ParserSubShader& parsed, std::vector<int>& dependencies,
                                          ShaderErrors& errors)
{
    std::unique_ptr<SubShader> subShader(new SubShader);
    for (const std::unique_ptr<ParserBasePass>& parsedPass : parsed.m_Passes)
    {
        switch (parsedPass->m_Kind)
        {
        case ParserBasePass::kGrabPass:
            subShader->AppendPass(BuildGrabPass(static_cast<const ParserGrabPass&>(*parsedPass)), true);
            break;
        case ParserBasePass::kPass:
            subShader->AppendPass(BuildPass(static_cast<const ParserPass&>(*parsedPass), errors), true);
            break;
        case ParserBasePass::kUsePass:
        {
            const std::string& reference = static_cast<const ParserUsePass&>(*parsedPass).m_Name;
            // Shader names may contain slashes, so the last one separates the pass:
            // "Group/Name/BASE" means pass "BASE" of shader "Group/Name".
            const size_t slash = reference.rfind('/');
            // A slash at position 0 would leave an empty shader name, so it counts as malformed
            // too.
            if (slash == std::string::npos || slash == 0)
            {
                errors.AddError("UsePass: unable to separate shader/passname part in '" + reference + "'", -1,
                                false, false);
                return nullptr;
            }
            const std::string shaderName = reference.substr(0, std::min(slash, kMaxUsePassShaderName));
            int instanceID = 0;
            const IntShader* other = FindIntShaderForBuild(shaderName, instanceID);
            int added = 0;
            if (other)
            {
                // Recorded before the pass is looked for, so the shader counts as used even when
                // it has no pass of that name.
                dependencies.push_back(instanceID);
                // Only the first sub-shader of the other shader is searched, and several passes
                // may match the name.
                if (other->GetSubShaderCount() > 0)
                    added = other->GetSubShader(0).AddPassesNamed(reference.substr(slash + 1), *subShader);
            }
            // One reference that yields no pass drops the whole sub-shader, as it would otherwise
            // draw with a pass missing.
            if (added == 0)
                return nullptr;
            break;
        }
        }
    }
    MergeTags(parsed.m_Tags, subShader->GetTags());
    subShader->SetLOD(parsed.m_LOD);
    return subShader;
}

Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors)
{
    Pass* pass = new Pass(Pass::kPassNormal);
    ShaderState& state = pass->GetState();
    ConvertShaderState(parsed.m_State, state);
    // The parsed bindings come first; each supported program below then adds the channels it
    // needs.
    pass->GetChannels() = parsed.m_State.m_Channels;
    MergeTags(parsed.m_State.m_Tags, pass->GetTags());
    pass->SetName(parsed.m_State.m_Name);

    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        if (!parsed.m_Programs[slot])
            continue;
        Program* program = BuildProgram(*parsed.m_Programs[slot], errors);
        if (program->IsSupported())
        {
            // The reference from BuildProgram moves into the state, whose destructor releases it.
            state.m_Programs[slot] = program;
            program->GatherChannels(pass->GetChannels());
        }
        else
        {
            // The slot stays null and the flag makes ShaderState::IsSupported answer false, so the
            // pass is not taken for one that has no program here.
            state.m_ProgramUnsupported = true;
            program->Release();
        }
    }

    for (const ParserTextureStage& parsedStage : parsed.m_Stages)
    {
        TextureStage stage;
        stage.m_TextureName = parsedStage.m_TextureName;
        stage.m_MatrixName = parsedStage.m_MatrixName;
        stage.m_ColorCombiner = parsedStage.m_ColorCombiner;
        stage.m_AlphaCombiner = parsedStage.m_AlphaCombiner;
        if (parsedStage.m_HasConstantColor)
        {
            stage.m_ConstantColor = ConvertColor(parsedStage.m_ConstantColor);
            stage.m_HasConstantColor = true;
        }
        pass->GetStages().push_back(stage);
    }
    // Comes last, when state, tags, programs and stages are all in place.
    pass->UpdateLightModeAndOptions();
    return pass;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(Pass::kPassGrab);
    pass->SetName(parsed.m_Name);
    MergeTags(parsed.m_Tags, pass->GetTags());
    // Without a texture name the pass keeps the grab texture name it was constructed with.
    if (!parsed.m_TextureName.empty())
        pass->SetGrabTextureName(Property(parsed.m_TextureName.c_str()));
    pass->UpdateLightModeAndOptions();
    return pass;
}

// Values that may be properties are copied unresolved, since they depend on the material at draw
// time. Fixed settings are baked into device state objects.
void ConvertShaderState(const ParserShaderState& parsed, ShaderState& state)
{
    state.m_AlphaRef = ConvertFloat(parsed.m_AlphaRef);
    state.m_Shininess = ConvertFloat(parsed.m_Shininess);
    state.m_Lighting = parsed.m_Lighting;
    state.m_AlphaToMask = parsed.m_AlphaToMask;
    state.m_Color = ConvertColor(parsed.m_Color);
    state.m_Diffuse = ConvertColor(parsed.m_Diffuse);
    state.m_Ambient = ConvertColor(parsed.m_Ambient);
    state.m_Specular = ConvertColor(parsed.m_Specular);
    state.m_Emission = ConvertColor(parsed.m_Emission);
    state.m_SeparateSpecular = parsed.m_SeparateSpecular ? 1 : 0;
    state.m_FogStart = ConvertFloat(parsed.m_FogStart);
    state.m_FogEnd = ConvertFloat(parsed.m_FogEnd);
    state.m_FogDensity = ConvertFloat(parsed.m_FogDensity);
    state.m_FogColor = ConvertColor(parsed.m_FogColor);
    state.m_FogMode = parsed.m_FogMode;
    state.m_ColorMaterial = parsed.m_ColorMaterial;

    GfxDeviceGLES* device = gGfxDevice;
    // The three state pointers then keep the null from the constructor, which Apply skips and
    // IsSupported accepts.
    if (!device)
        return;
    GfxBlendState blend;
    blend.srcBlend = parsed.m_SrcBlend;
    blend.dstBlend = parsed.m_DstBlend;
    blend.srcBlendAlpha = parsed.m_SrcBlendAlpha;
    blend.dstBlendAlpha = parsed.m_DstBlendAlpha;
    blend.renderTargetWriteMask = parsed.m_ColorWriteMask;
    // Only the comparison belongs to the state object; the reference value stays in m_AlphaRef
    // because it can be a property.
    blend.alphaTest = parsed.m_AlphaCompare;
    blend.alphaToMask = parsed.m_AlphaToMask;
    state.m_BlendState = device->CreateBlendState(blend);
    GfxDepthState depth;
    depth.depthWrite = parsed.m_DepthWrite;
    depth.depthFunc = parsed.m_DepthCompare;
    state.m_DepthState = device->CreateDepthState(depth);
    GfxRasterState raster;
    raster.cullMode = parsed.m_CullMode;
    // The units are cut to a whole number, so -1.5 becomes -1, while the slope factor keeps its
    // fraction.
    raster.depthBias = TruncateOffset(parsed.m_OffsetUnits);
    raster.slopeScaledDepthBias = parsed.m_OffsetFactor;
    state.m_RasterState = device->CreateRasterState(raster);
}

Program* BuildProgram(const ParserSubProgramList& list, ShaderErrors& errors)
{
    Program* program = new Program;
    // A declined text arrives here as null together with its keyword mask.
    for (const ParserSubProgram& parsed : list)
        program->AddSubProgram(BuildSubProgram(parsed, errors), parsed.m_KeywordMask);
    return program;
}

SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors)
{
    if (!IsGpuProgramTextAccepted(parsed.m_ProgramText))
        return nullptr;
    SubProgram* variant = new SubProgram(GetGpuProgram(parsed.m_ProgramText, errors));
    // Channels the variant already has win over the parsed ones, which only fill an empty set.
    if (variant->GetChannels().IsEmpty())
        variant->GetChannels() = parsed.m_Channels;

    GpuProgramParameters& params = variant->GetParams();
    // Used for the loose parameters and for those of the first constant buffer, so both end up in
    // the same lists.
    auto addValues =
        [&params](const std::vector<ParserValueParam>& values, const std::vector<ParserMatrixParam>& matrices)
    {
        for (const ParserValueParam& value : values)
            params.AddVectorParam(value.m_Index, value.m_Dimension, value.m_Name.c_str());
        for (const ParserMatrixParam& matrix : matrices)
            params.AddMatrixParam(matrix.m_Index, matrix.m_Name.c_str(), matrix.m_RowCount, 4);
    };
    addValues(parsed.m_ValueParams, parsed.m_MatrixParams);
    if (!parsed.m_ConstBuffers.empty())
        addValues(parsed.m_ConstBuffers[0].m_ValueParams, parsed.m_ConstBuffers[0].m_MatrixParams);
    for (const ParserTextureParam& texture : parsed.m_TextureParams)
        params.AddTextureParam(texture.m_Index, texture.m_Name.c_str(), texture.m_Dimension);

    GpuProgram* gpuProgram = variant->GetGpuProgram();
    // Checked once all textures are added. Reaching the limit is allowed: with a maximum of 8, 8
    // textures pass and 9 make the program unsupported.
    if (gpuProgram && static_cast<int>(params.GetTextureParams().size()) > gGraphicsCaps.maxProgramTextures)
        gpuProgram->SetNotSupported();
    return variant;
}

void SetIntShaderFinder(FindIntShaderFunc* finder)
{
    gFinder = finder;
}

IntShader* FindIntShaderForBuild(const std::string& name, int& instanceID)
{
    // Cleared first so that an early return does not leave the caller's old ID in place.
    instanceID = 0;
    if (!gFinder || IsBeingBuilt(name))
        return nullptr;
    // The finder may parse the named shader now, which re-enters BuildIntShader and deepens the
    // name stack.
    return gFinder(name, instanceID);
}
} // namespace Tintlore
