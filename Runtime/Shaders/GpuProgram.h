#pragma once
// GPU program objects and the process-wide cache of them by source text. The
// OpenGL ES 1.1 device runs no GPU programs: it declines every text of a
// program kind it knows, and the cache only reports texts it cannot recognise
// (to the shader's message list, once per text: a second request is a hit).
// A program object, on a device that makes them, is shared through the cache
// and reference counted. Main thread only.
#include <map>
#include <string>

#include "External/tintlore/Library/ChannelAssigns.h"

class ShaderErrors;

class GpuProgram
{
public:
    typedef std::map<std::string, GpuProgram*> Cache;

    const ChannelAssigns& GetChannels() const { return m_Channels; }
    bool IsSupported() const { return !m_NotSupported; }
    void SetNotSupported() { m_NotSupported = true; }
    int GetRefCount() const { return m_RefCount; }

private:
    friend GpuProgram* GetGpuProgram(const std::string&, ShaderErrors&);
    friend void ReleaseGpuProgram(GpuProgram*);
    explicit GpuProgram(Cache::iterator entry) : m_RefCount(1), m_Entry(entry), m_NotSupported(false) {}

    int m_RefCount;
    Cache::iterator m_Entry;
    // The vertex inputs the program declares.
    ChannelAssigns m_Channels;
    bool m_NotSupported;
};

// False on this device: program variants are never kept.
bool GpuProgramsSupported();
// False for texts that start with a known program kind ("!!ARBvp1.0", "!!GLES", "vs_2_0", ...).
bool IsGpuProgramTextAccepted(const std::string& text);
// The cached program of the text, with one more reference, or null.
GpuProgram* GetGpuProgram(const std::string& text, ShaderErrors& errors);
void ReleaseGpuProgram(GpuProgram* program);

struct GpuProgramCacheStats
{
    int hits = 0;
    int creations = 0;
};
const GpuProgramCacheStats& GetGpuProgramCacheStats();
