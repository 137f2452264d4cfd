/*
 * Keeps the source of each vertex input in an array indexed by target, with bit masks beside it.
 * Bind adds a pair, Unbind empties a slot, and MergeFrom replays another record's pairs through
 * Bind, so the same range checks apply. Bind can only turn the directly-wired flag off;
 * RecalculateIsDirect works it out anew from the array.
 */
#include "External/tintlore/Library/ChannelAssigns.h"

#include <cstring>
#include <string>

#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kChannelNames[kShaderChannelCount] = {"VERTEX",   "NORMAL",    "COLOR",
                                                        "TEXCOORD", "TEXCOORD1", "TANGENT"};
// Indexed by source. The two enums order normal and colour differently: normal (1) goes to input
// 3, colour (2) to input 2. The tangent takes the third texture unit, input 7.
const int kNaturalTarget[kShaderChannelCount] = {kVertexCompVertex,        kVertexCompNormal,
                                                 kVertexCompColor,         kVertexCompTexCoord0,
                                                 kVertexCompTexCoord0 + 1, kVertexCompTexCoord0 + 2};
} // namespace

ShaderChannel GetShaderChannelFromName(const char* name)
{
    const std::string upper = ToUpperString(name);
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if (upper == kChannelNames[i])
            return static_cast<ShaderChannel>(i);
    }
    return kShaderChannelNone;
}

bool IsDirectBinding(int source, int target)
{
    return source >= 0 && source < kShaderChannelCount && kNaturalTarget[source] == target;
}

ChannelAssigns::ChannelAssigns() : m_TargetMap(0), m_SourceMap(0), m_DirectlyWired(true)
{
    for (int32_t& channel : m_Channels)
        channel = -1;
}

void ChannelAssigns::Bind(int source, int target)
{
    if (target < 0 || target >= kVertexCompCount)
    {
        AssertString("ChannelAssigns::Bind: target out of range");
        return;
    }
    // The limit of 32 keeps the mask shift below defined. Sources 6 to 31 are stored but are never
    // a direct binding.
    if (source < 0 || source >= 32)
        return;
    m_Channels[target] = source;
    m_TargetMap |= 1u << target;
    m_SourceMap |= 1u << source;
    if (m_DirectlyWired)
        m_DirectlyWired = IsDirectBinding(source, target);
}

void ChannelAssigns::Unbind(int target)
{
    if (target < 0 || target >= kVertexCompCount)
    {
        AssertString("ChannelAssigns::Unbind: target out of range");
        return;
    }
    m_TargetMap &= ~(1u << target);
    m_Channels[target] = -1;
    RecalculateIsDirect();
}

void ChannelAssigns::RecalculateIsDirect()
{
    // Starts from true, so a record with no bindings counts as directly wired; the first unnatural
    // pair ends the loop.
    m_DirectlyWired = true;
    for (int target = 0; target < kVertexCompCount && m_DirectlyWired; ++target)
    {
        if (m_Channels[target] != -1)
            m_DirectlyWired = IsDirectBinding(m_Channels[target], target);
    }
}

void ChannelAssigns::MergeFrom(const ChannelAssigns& other)
{
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        // Slots empty in the other record keep their binding here; filled ones overwrite it.
        if (other.m_Channels[target] != -1)
            Bind(other.m_Channels[target], target);
    }
}

bool ChannelAssigns::operator==(const ChannelAssigns& other) const
{
    return m_TargetMap == other.m_TargetMap && m_SourceMap == other.m_SourceMap &&
           m_DirectlyWired == other.m_DirectlyWired &&
           std::memcmp(m_Channels, other.m_Channels, sizeof(m_Channels)) == 0;
}
