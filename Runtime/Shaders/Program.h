#pragma once
// A program slot of a pass (vertex or fragment program): its variants, one per
// keyword combination, each with the GPU program the device made of its text.
// Variants the device cannot run are rejected, and a program with a rejected
// variant (or none at all) is not supported: on the OpenGL ES 1.1 device every
// program ends so, and the pass that needs it is never drawn.
#include <vector>

#include "External/tintlore/Library/ChannelAssigns.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"
#include "Runtime/Utilities/BaseTypes.h"

class GpuProgram;

namespace Tintlore
{
class SubProgram
{
public:
    // Takes the reference GetGpuProgram handed out (or null).
    explicit SubProgram(GpuProgram* program) : m_GpuProgram(program) {}
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    ChannelAssigns& GetChannels() { return m_Channels; }
    GpuProgramParameters& GetParams() { return m_Params; }

private:
    GpuProgram* m_GpuProgram;
    ChannelAssigns m_Channels;
    GpuProgramParameters m_Params;
};

class Program
{
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void Retain() { ++m_RefCount; }
    void Release();

    // Takes the variant (null does nothing).
    void AddSubProgram(SubProgram* variant, UInt32 keywordMask);
    bool IsSupported() const { return m_HasPrograms && !m_Rejected; }
    bool HasShadowKeywords() const { return m_HasShadowKeywords; }
    int GetSubProgramCount() const { return static_cast<int>(m_SubPrograms.size()); }
    SubProgram& GetSubProgram(int index) { return *m_SubPrograms[index]; }
    UInt32 GetKeywordMask(int index) const { return m_KeywordMasks[index]; }

    // The variants' declared inputs, merged into each variant and into output.
    void GatherChannels(ChannelAssigns& output);

private:
    ~Program();

    int m_RefCount = 1;
    std::vector<SubProgram*> m_SubPrograms;
    std::vector<UInt32> m_KeywordMasks;
    bool m_HasPrograms = false;
    bool m_Rejected = false;
    bool m_HasShadowKeywords = false;
};

// The mask of the keywords "SHADOWS_DEPTH", "SHADOWS_CUBE" and "SHADOWS_SCREEN".
UInt32 GetShadowKeywordMask();
} // namespace Tintlore
