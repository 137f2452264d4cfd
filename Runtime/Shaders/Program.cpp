/*
 * Owns the variants of a program slot and decides which to keep. AddSubProgram sorts them as they
 * arrive, and GatherChannels later collects the inputs of those kept.
 */
#include "Runtime/Shaders/Program.h"

#include "External/tintlore/Library/ShaderKeywords.h"
#include "Runtime/Shaders/GpuProgram.h"

namespace
{
UInt32 KeywordBit(const char* name)
{
    const int index = ShaderKeywordIndex(name);
    // A keyword that is unknown or beyond 31 adds no bit; shifting a 32-bit value further would be
    // undefined.
    return index >= 0 && index < 32 ? 1u << index : 0u;
}
} // namespace

namespace Tintlore
{
SubProgram::~SubProgram()
{
    ReleaseGpuProgram(m_GpuProgram);
}

Program::~Program()
{
    for (SubProgram* variant : m_SubPrograms)
        delete variant;
}

void Program::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

void Program::AddSubProgram(SubProgram* variant, UInt32 keywordMask)
{
    if (!variant)
        return;
    // Set before the test, so a rejected variant still counts as present. One kept and one
    // rejected leave GetSubProgramCount at 1 but IsSupported false.
    m_HasPrograms = true;
    if (variant->GetGpuProgram() && GpuProgramsSupported())
    {
        // The two vectors run in parallel: a variant and its mask share an index.
        m_SubPrograms.push_back(variant);
        m_KeywordMasks.push_back(keywordMask);
        if (keywordMask & GetShadowKeywordMask())
            m_HasShadowKeywords = true;
        return;
    }
    m_Rejected = true;
    delete variant;
}

void Program::GatherChannels(ChannelAssigns& output)
{
    for (SubProgram* variant : m_SubPrograms)
    {
        if (GpuProgram* program = variant->GetGpuProgram())
        {
            // The variant takes its GPU program's inputs in addition to bindings it already holds,
            // and the last merge passes on both.
            variant->GetChannels().MergeFrom(program->GetChannels());
            output.MergeFrom(program->GetChannels());
        }
        output.MergeFrom(variant->GetChannels());
    }
}

// Built-in keywords keep their numbers even across a rebuild of the keyword table.
UInt32 GetShadowKeywordMask()
{
    // Computed on the first call and then kept, so the keywords must be registered before that.
    static const UInt32 mask =
        KeywordBit("SHADOWS_DEPTH") | KeywordBit("SHADOWS_CUBE") | KeywordBit("SHADOWS_SCREEN");
    return mask;
}
} // namespace Tintlore
