/*
 * Prepares a pass for drawing and applies it. IsSupported checks the programs and state and
 * creates the device's combiners; ComputeChannels settles which mesh channel feeds each vertex
 * input and copies the result into the device record. ApplyPass then uses both, so the two must
 * have run before a normal pass is drawn. The combiners are created with this pass as their
 * source, through which stage settings are read by stage index.
 */
#include "Runtime/Shaders/Pass.h"

#include <algorithm>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TextureCombinersGLES.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Indexed by LightMode value: an entry's position is its mode, so order must follow the enum.
// "FORWARDADD" sits at index 5, which is kLightModeForwardAdd.
const char* const kLightModeNames[Tintlore::kLightModeCount] = {
    "ALWAYS",     "VERTEX",      "VERTEXLM",     "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
};
// Both ends count, hence the + 1. Stage i is bound to kVertexCompTexCoord0 + i, so clamping stages
// to this number keeps targets from running past TexCoord7.
const int kMaxStageTargets = kVertexCompTexCoord7 - kVertexCompTexCoord0 + 1;

// Texgen modes that read normals as coordinates, and the one that reads nothing.
bool TexGenReadsNormals(int mode)
{
    return mode == kTexGenSphereMap || mode == kTexGenCubeReflect || mode == kTexGenCubeNormal;
}

// Object texgen needs no extra channel. Any mode not singled out here, including -1 for a texture
// that was not found, gets the first UV set.
void BindStageInput(ChannelAssigns& channels, int stage, int texGen)
{
    if (texGen == kTexGenObject)
        return;
    if (TexGenReadsNormals(texGen))
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    else
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0 + stage);
}
} // namespace

namespace Tintlore
{
int FindLightMode(const std::string& text)
{
    for (int mode = 0; mode < kLightModeCount; ++mode)
    {
        if (StrICmp(text.c_str(), kLightModeNames[mode]) == 0)
            return mode;
    }
    return -1;
}

const char* GetLightModeName(int mode)
{
    // An out-of-range mode, such as the -1 FindLightMode returns, gives an empty string rather
    // than null.
    return mode >= 0 && mode < kLightModeCount ? kLightModeNames[mode] : "";
}

TexEnv* TextureStage::GetTexEnv(const PropertySheet* sheet) const
{
    // The qualification is needed: inside this member the plain name would find the member itself,
    // not the free function.
    return Tintlore::GetTexEnv(sheet, m_TextureName, kTexDimAny);
}

Pass::Pass(int kind)
    : m_RefCount(1), m_Kind(kind), m_Combiners(nullptr), m_LightModeAndOptions(0), m_GrabTextureName(-1)
{
}

Pass::~Pass()
{
    // Combiners came from the device, so they go back through it while it exists; at shutdown the
    // device may already be gone.
    if (gGfxDevice)
        gGfxDevice->DeleteTextureCombiners(m_Combiners);
    else
        delete m_Combiners;
}

void Pass::Release()
{
    // The count starts at 1 for the creator, and the destructor is private, so this is how a pass
    // gets destroyed.
    if (--m_RefCount == 0)
        delete this;
}

const VertexChannelAssigns* Pass::ApplyPass(const PropertySheet* sheet)
{
    if (m_Kind == kPassGrab)
    {
        ApplyGrabPass(m_GrabTextureName);
        return nullptr;
    }
    if (m_Kind != kPassNormal)
        return nullptr;
    m_State.Apply(sheet);
    if (gGfxDevice)
        gGfxDevice->SetTextureCombiners(m_Combiners, sheet);
    // Points into the pass itself: it lasts only as long as the pass, and ComputeChannels rewrites
    // what it points at.
    return &m_DeviceChannels;
}

bool Pass::IsSupported(const PropertySheet* sheet)
{
    if (m_Kind == kPassGrab)
        return IsGrabPassSupported();
    if (m_Kind != kPassNormal)
        return false;
    const bool hasPrograms =
        m_State.m_Programs[kProgramSlotVertex] && m_State.m_Programs[kProgramSlotFragment];
    // Without fixed-function hardware both stages must be programs; a vertex program alone is not
    // enough.
    if (!gGraphicsCaps.hasFixedFunction && !hasPrograms)
        return false;
    if (!m_State.IsSupported())
        return false;
    // Combiners are created once and kept. Later calls still repeat the checks above, but a
    // different sheet does not rebuild the combiners.
    if (m_Combiners)
        return true;
    if (!gGfxDevice)
        return false;
    m_Combiners = gGfxDevice->CreateTextureCombiners(static_cast<int>(m_Stages.size()), this, sheet);
    return m_Combiners != nullptr;
}

int Pass::UpdateLightModeAndOptions()
{
    int mode;
    TagMap::const_iterator tag = m_Tags.find(GetShaderTagID("LIGHTMODE"));
    if (tag == m_Tags.end())
    {
        // With no tag, a lit pass counts as a vertex-lit one and an unlit pass is drawn always.
        mode = m_State.m_Lighting ? kLightModeVertex : kLightModeAlways;
    }
    else
    {
        const std::string& value = GetShaderTagName(tag->second);
        mode = FindLightMode(value);
        if (mode == -1)
        {
            ErrorString("Invalid lightMode: " + value);
            mode = kLightModeAlways;
        }
    }
    int options = 0;
    tag = m_Tags.find(GetShaderTagID("REQUIREOPTIONS"));
    if (tag != m_Tags.end() &&
        ToUpperString(GetShaderTagName(tag->second)).find("SOFTVEGETATION") != std::string::npos)
        options |= 1;
    // Mode in the upper 16 bits, options in the lower: ForwardAdd (5) with soft vegetation gives 5
    // * 65536 + 1 = 327681, from which GetLightMode reads 5 and GetOptions reads 1.
    m_LightModeAndOptions = mode * 65536 + options;
    return mode;
}

void Pass::ComputeChannels(ChannelAssigns& output, const PropertySheet* sheet)
{
    // The generic TexCoord target is only a placeholder and is gone after each branch. A vertex
    // program has it removed outright; fixed function has it spread over the stages. A second call
    // therefore finds nothing left to spread.
    if (m_Channels.IsEmpty())
    {
        BindDefaultChannels(sheet);
    }
    else if (m_State.m_Programs[kProgramSlotVertex])
    {
        m_Channels.Unbind(kVertexCompTexCoord);
    }
    else if (m_Channels.GetTargetMap() & (1u << kVertexCompTexCoord))
    {
        // With two plain 2D stages and TexCoord fed by the first UV set, TexCoord0 and TexCoord1
        // both end up reading that set.
        const int source = m_Channels.GetSourceForTarget(kVertexCompTexCoord);
        const int stages = std::min<int>(static_cast<int>(m_Stages.size()), kMaxStageTargets);
        for (int i = 0; i < stages; ++i)
        {
            // Resolved as at draw time: the material's sheet, then the global one (a halo's
            // "_HaloFalloff" is global).
            int dimension, texGen;
            GetTexEnvDimensionAndTexGen(sheet, m_Stages[i].m_TextureName, dimension, texGen);
            // Stages whose texture is not found, or whose coordinates are generated, take no mesh
            // UVs here.
            if (dimension != -1 && texGen == kTexGenDisabled)
                m_Channels.Bind(source, kVertexCompTexCoord0 + i);
        }
        m_Channels.Unbind(kVertexCompTexCoord);
    }
    // Merged only after the placeholder is resolved, so the caller's mask holds the real per-stage
    // targets.
    output.MergeFrom(m_Channels);
    UpdateDeviceChannels();
}

void Pass::BindDefaultChannels(const PropertySheet* sheet)
{
    m_Channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    if (m_State.m_Lighting)
        m_Channels.Bind(kShaderChannelNormal, kVertexCompNormal);
    if (m_State.m_ColorMaterial != 0)
        m_Channels.Bind(kShaderChannelColor, kVertexCompColor);
    const int stages = std::min<int>(static_cast<int>(m_Stages.size()), kMaxStageTargets);
    for (int i = 0; i < stages; ++i)
    {
        int dimension, texGen;
        GetTexEnvDimensionAndTexGen(sheet, m_Stages[i].m_TextureName, dimension, texGen);
        BindStageInput(m_Channels, i, texGen);
    }
    Program* fragment = m_State.m_Programs[kProgramSlotFragment];
    // A fragment program without a vertex program still takes its coordinates from fixed-function
    // inputs, so each texture it samples needs one. These bindings are stored in each variant's
    // own channels, not in the pass's.
    if (!fragment || m_State.m_Programs[kProgramSlotVertex])
        return;
    for (int variant = 0; variant < fragment->GetSubProgramCount(); ++variant)
    {
        GpuProgramParameters& params = fragment->GetSubProgram(variant).GetParams();
        for (const GpuProgramParameters::TextureParameter& texture : params.GetTextureParams())
        {
            // The texture index doubles as the stage number, so one outside the range has no
            // coordinate target.
            if (texture.m_Index < 0 || texture.m_Index >= kMaxStageTargets)
                continue;
            int dimension, texGen;
            GetTexEnvDimensionAndTexGen(sheet, texture.m_Property, dimension, texGen);
            BindStageInput(fragment->GetSubProgram(variant).GetChannels(), texture.m_Index, texGen);
        }
    }
}

void Pass::UpdateDeviceChannels()
{
    // Starts from an empty record so that targets unbound since the last call do not linger; -1
    // marks a target without a source.
    m_DeviceChannels = VertexChannelAssigns();
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        const int source = m_Channels.GetSourceForTarget(target);
        if (source != -1)
            m_DeviceChannels.Bind(source, target);
    }
}

void Pass::GetTextureInfo(int stage, const PropertySheet* sheet, int& dimension, int& texGenMode) const
{
    int foundDimension, foundTexGen;
    GetTexEnvDimensionAndTexGen(sheet, m_Stages[stage].m_TextureName, foundDimension, foundTexGen);
    // Each output is written only when a value was found. Otherwise the caller's value stands, so
    // callers must initialise both.
    if (foundDimension != -1)
        dimension = foundDimension;
    if (foundTexGen != -1)
        texGenMode = foundTexGen;
}

void Pass::ApplyStage(int stage, const PropertySheet* sheet, GfxDeviceGLES& device) const
{
    const TextureStage& source = m_Stages[stage];
    TexEnv* env = source.GetTexEnv(sheet);
    TextureStageRecord record;
    // The sheet's values and the stage's matrix are resolved into the record first; the device
    // then works from the record alone.
    env->PrepareStage(stage, sheet, record, source.m_MatrixName);
    TexEnv::ApplyStage(stage, record, device);
}

bool Pass::GetConstantColor(int stage, const PropertySheet* sheet, ColorRGBAf& color) const
{
    const TextureStage& source = m_Stages[stage];
    // On false the colour is left untouched. Otherwise it is resolved at each call, so a colour
    // taken from a property follows the sheet.
    if (!source.m_HasConstantColor)
        return false;
    color = ResolveColor(source.m_ConstantColor, sheet);
    return true;
}
} // namespace Tintlore
