/*
 * Prepares a parsed shader for use: it appends the sub-shaders of the fallback, drops what the
 * device cannot run and picks one sub-shader per render path. Passes are shared between
 * sub-shaders by reference count. PostParse stores its picks as indices into m_SubShaders, so they
 * hold only while that list is unchanged; ResolveFallback and ResolveDependencies both change it.
 */
#include "Runtime/Shaders/IntShader.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/opengles/GraphicsCaps.h"
#include "Runtime/Shaders/Pass.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderBuilder.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct QueueName
{
    const char* name;
    int queue;
};
const QueueName kQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

bool IsShadowLightMode(int mode)
{
    return mode == Tintlore::kLightModeShadowCaster || mode == Tintlore::kLightModeShadowCollector;
}

bool HasShadowPrograms(const Tintlore::Pass& pass)
{
    // Entries of m_Programs can be null and are skipped.
    for (const Tintlore::Program* program : pass.GetState().m_Programs)
    {
        if (program && program->HasShadowKeywords())
            return true;
    }
    return false;
}
} // namespace

namespace Tintlore
{
// Shares the passes and does not clone them. The valid count restarts at the full number of
// passes, and the results of UpdateLightModeMask and m_ShadowOnly are not taken over, so they have
// to be computed again for the copy.
SubShader::SubShader(const SubShader& other)
    : m_Passes(other.m_Passes), m_ValidPassCount(static_cast<int>(other.m_Passes.size())),
      m_Tags(other.m_Tags), m_Channels(other.m_Channels), m_LOD(other.m_LOD)
{
    for (Pass* pass : m_Passes)
        pass->Retain();
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// Takes over a reference that the caller already holds, since the destructor releases every listed
// pass. A pass that does not render is listed but not counted.
void SubShader::AppendPass(Pass* pass, bool renders)
{
    m_Passes.push_back(pass);
    if (renders)
        ++m_ValidPassCount;
}

void SubShader::InsertPass(Pass* pass)
{
    // Unlike AppendPass, this takes its own reference. The pass goes to the front, so the indices
    // of the others grow by one.
    pass->Retain();
    m_Passes.insert(m_Passes.begin(), pass);
    ++m_ValidPassCount;
}

int SubShader::AddPassesNamed(const std::string& name, SubShader& target) const
{
    int added = 0;
    for (Pass* pass : m_Passes)
    {
        // Names may repeat, and every match is added. The target must be another sub-shader,
        // because appending to the list being walked would invalidate the loop.
        if (pass->GetName() == name)
        {
            pass->Retain();
            target.AppendPass(pass, true);
            ++added;
        }
    }
    return added;
}

// Returns false when the whole sub-shader has to be dropped. With fixed function, one unsupported
// pass is enough, apart from shadow and kLightModeVertexLMRGBM passes. Without it, unsupported
// passes are removed, and the sub-shader then survives only if shadow passes alone remain: losing
// a vertex pass and keeping a shadow caster returns true, while keeping a forward base pass
// returns false.
bool SubShader::RemoveUnsupportedPasses(const PropertySheet* sheet)
{
    bool lostPasses = false;
    for (size_t i = 0; i < m_Passes.size();)
    {
        Pass* pass = m_Passes[i];
        if (pass->IsSupported(sheet))
        {
            ++i;
            continue;
        }
        const int mode = pass->GetLightMode();
        if (IsShadowLightMode(mode))
        {
            // An unsupported shadow pass stays in the list and only leaves the count, so
            // m_ValidPassCount can be smaller than the list.
            --m_ValidPassCount;
            ++i;
            continue;
        }
        if (gGraphicsCaps.hasFixedFunction && mode != kLightModeVertexLMRGBM)
            return false;
        if (!gGraphicsCaps.hasFixedFunction)
            lostPasses = true;
        // The next pass moves into position i, so i is not advanced.
        m_Passes.erase(m_Passes.begin() + i);
        pass->Release();
        --m_ValidPassCount;
    }
    if (!lostPasses)
        return true;
    if (m_Passes.empty())
        return false;
    for (const Pass* pass : m_Passes)
    {
        if (!IsShadowLightMode(pass->GetLightMode()))
            return false;
    }
    m_ShadowOnly = true;
    return true;
}

// Sets bit path - 1 for each render path served, the layout PostParse tests. Forward add passes
// set no bit: a sub-shader with nothing else keeps mask 0 and is never picked.
void SubShader::UpdateLightModeMask()
{
    m_RenderPathMask = 0;
    m_HasForwardAddPass = false;
    m_HasForwardAddShadowPrograms = false;
    bool hasAlwaysPass = false;
    for (const Pass* pass : m_Passes)
    {
        switch (pass->GetLightMode())
        {
        case kLightModeVertex:
            m_RenderPathMask |= 1;
            break;
        case kLightModeVertexLM:
        case kLightModeVertexLMRGBM:
            m_RenderPathMask |= 2;
            break;
        case kLightModeForwardBase:
            m_RenderPathMask |= 4;
            break;
        case kLightModePrePassBase:
        case kLightModePrePassFinal:
            m_RenderPathMask |= 8;
            break;
        case kLightModeForwardAdd:
            m_HasForwardAddPass = true;
            if (HasShadowPrograms(*pass))
                m_HasForwardAddShadowPrograms = true;
            break;
        case kLightModeAlways:
            hasAlwaysPass = true;
            break;
        default:
            break;
        }
    }
    // An always pass counts only when no pass names a path. It then serves two of them: 5 = 1 + 4,
    // the bits of vertex and forward base.
    if (m_RenderPathMask == 0 && hasAlwaysPass)
        m_RenderPathMask = 5;
}

void SubShader::ComputeChannels(ChannelAssigns& output, const PropertySheet* sheet)
{
    // Starts from empty, so channels of passes removed since the last call do not linger.
    m_Channels = ChannelAssigns();
    for (Pass* pass : m_Passes)
        pass->ComputeChannels(m_Channels, sheet);
    output.MergeFrom(m_Channels);
}

int SubShader::GetTag(int tagName) const
{
    TagMap::const_iterator found = m_Tags.find(tagName);
    return found != m_Tags.end() ? found->second : -1;
}

IntShader::IntShader()
    : m_RenderQueue(kDefaultRenderQueue), m_ShaderLOD(-1), m_IgnoreProjector(false),
      m_DefaultProperties(new PropertySheet)
{
    std::fill(m_SubShaderForPath, m_SubShaderForPath + kRenderPathCount, -1);
}

IntShader::~IntShader() = default;

void IntShader::SetDefaultProperties(std::unique_ptr<PropertySheet> sheet)
{
    // A null sheet becomes an empty one, so m_DefaultProperties is never null for the code that
    // dereferences it.
    m_DefaultProperties = sheet ? std::move(sheet) : std::make_unique<PropertySheet>();
}

void IntShader::PostParse()
{
    // The code below reads m_SubShaders[0], which needs at least one entry.
    if (m_SubShaders.empty())
        return;
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        subShader->UpdateLightModeMask();

    // -1 means the shader sets no limit of its own and the global one applies.
    const int maximumLOD = m_ShaderLOD == -1 ? GetGlobalMaximumShaderLOD() : m_ShaderLOD;
    for (int path = 1; path <= kRenderPathCount; ++path)
    {
        int chosen = -1;
        // The first match wins, so the list order is the order of preference.
        for (int i = 0; i < GetSubShaderCount() && chosen == -1; ++i)
        {
            const SubShader& subShader = *m_SubShaders[i];
            if (subShader.GetLOD() <= maximumLOD && (subShader.GetRenderPathMask() & (1 << (path - 1))))
                chosen = i;
        }
        // A better sub-shader for a simpler path wins over this one.
        if (path != kRenderPathVertexLitLightmaps && chosen != -1)
        {
            // If path 1 took sub-shader 0 and path 3 finds sub-shader 1, path 3 ends with -1; had
            // both found 0, both would keep it. The lightmap path is exempt from this test, but
            // its pick still counts against later paths.
            for (int earlier = 0; earlier < path - 1; ++earlier)
            {
                if (m_SubShaderForPath[earlier] != -1 && m_SubShaderForPath[earlier] < chosen)
                    chosen = -1;
            }
        }
        m_SubShaderForPath[path - 1] = chosen;
    }

    // Queue and projector tags are read from the first sub-shader only, whichever one is picked
    // for a path.
    const SubShader& first = *m_SubShaders[0];
    m_RenderQueue = kDefaultRenderQueue;
    const int queueTag = first.GetTag(GetShaderTagID("QUEUE"));
    if (queueTag != -1)
    {
        const std::string& value = GetShaderTagName(queueTag);
        int queue;
        // An unknown name is reported and leaves the default queue in place.
        if (GetQueueFromName(value, queue))
            m_RenderQueue = queue;
        else
            ErrorString("Undefined Queue: '" + value + "'");
    }
    const int projectorTag = first.GetTag(GetShaderTagID("IGNOREPROJECTOR"));
    m_IgnoreProjector = projectorTag != -1 && projectorTag == GetShaderTagID("true");
}

void IntShader::ResolveFallback(const std::string& shaderName)
{
    if (m_FallbackName.empty())
        return;
    int instanceID = 0;
    const IntShader* fallback = FindIntShaderForBuild(m_FallbackName, instanceID);
    if (fallback)
    {
        // The copies go behind the shader's own sub-shaders, which are therefore preferred when
        // PostParse searches the list.
        for (const std::unique_ptr<SubShader>& subShader : fallback->m_SubShaders)
            m_SubShaders.push_back(std::make_unique<SubShader>(*subShader));
    }
    else
    {
        ConsolePrintf("Shader '%s': fallback shader '%s' not found\n", shaderName.c_str(),
                      m_FallbackName.c_str());
    }
    if (instanceID != 0)
        m_UsedShaderIDs.push_back(instanceID);
}

void IntShader::ResolveDependencies(const std::string& shaderName)
{
    for (const Dependency& dependency : m_Dependencies)
    {
        int instanceID = 0;
        // Only the instance ID matters here; the returned shader is ignored.
        FindIntShaderForBuild(dependency.shaderName, instanceID);
        if (instanceID != 0)
            m_UsedShaderIDs.push_back(instanceID);
        else
            ConsolePrintf("Shader '%s': dependency '%s' shader '%s' not found\n", shaderName.c_str(),
                          dependency.name.c_str(), dependency.shaderName.c_str());
    }
    // Walks backwards so that an erase shifts only entries already visited.
    for (int i = GetSubShaderCount() - 1; i >= 0; --i)
    {
        if (!m_SubShaders[i]->RemoveUnsupportedPasses(m_DefaultProperties.get()))
            m_SubShaders.erase(m_SubShaders.begin() + i);
    }
    ChannelAssigns all;
    // Runs after the removal, so dropped passes add no channels. The merged set is discarded; what
    // remains is the m_Channels each sub-shader stores for itself.
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
        subShader->ComputeChannels(all, m_DefaultProperties.get());
}

int IntShader::GetTag(int tagName, bool firstOnly) const
{
    if (firstOnly)
        return m_SubShaders.empty() ? -1 : m_SubShaders[0]->GetTag(tagName);
    // Sub-shaders without the tag are passed over, so the value may come from a later one.
    for (const std::unique_ptr<SubShader>& subShader : m_SubShaders)
    {
        const int value = subShader->GetTag(tagName);
        if (value != -1)
            return value;
    }
    return -1;
}

int IntShader::FindSubShaderWithTag(int tagName, int tagValue) const
{
    for (int i = 0; i < GetSubShaderCount(); ++i)
    {
        // A missing tag reads as -1, so a tagValue of -1 finds the first sub-shader without the
        // tag.
        if (m_SubShaders[i]->GetTag(tagName) == tagValue)
            return i;
    }
    return -1;
}

int IntShader::GetSubShaderForRenderPath(int path) const
{
    // Paths count from 1; others give -1, the same answer as a path without a sub-shader.
    return path >= 1 && path <= kRenderPathCount ? m_SubShaderForPath[path - 1] : -1;
}

bool GetQueueFromName(const std::string& name, int& queue)
{
    // Upper case makes the match ignore case: "Transparent-10" becomes "TRANSPARENT-10", and 3000
    // - 10 gives 2990.
    const std::string upper = ToUpperString(name);
    for (const QueueName& entry : kQueueNames)
    {
        if (!BeginsWith(upper, entry.name))
            continue;
        const char* rest = upper.c_str() + std::strlen(entry.name);
        if (*rest == '\0')
        {
            queue = entry.queue;
            return true;
        }
        char* end = nullptr;
        const long long offset = std::strtoll(rest, &end, 10);
        // Text after the name that is not a number, as in "GeometryX", is no match, and queue
        // stays untouched when nothing matches. Characters behind a number are ignored.
        if (end == rest)
            continue;
        // Clamping the offset first keeps the 64-bit sum from overflowing; the second clamp brings
        // the sum back into int range, so a huge offset ends at INT_MAX.
        const long long total =
            static_cast<long long>(entry.queue) + std::clamp<long long>(offset, INT_MIN, INT_MAX);
        queue = static_cast<int>(std::clamp<long long>(total, INT_MIN, INT_MAX));
        return true;
    }
    return false;
}
} // namespace Tintlore
