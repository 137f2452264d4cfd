/*
 * Recognises program texts by their leading characters and remembers each requested text in a map.
 * The first request inserts a null entry, counts as a creation and may report; later ones count as
 * hits and report nothing. IsGpuProgramTextAccepted makes the same prefix test without touching
 * the cache.
 */
#include "Runtime/Shaders/GpuProgram.h"

#include <cstring>

#include "External/tintlore/Library/ShaderErrors.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kKnownProgramKinds[] = {
    "!!ARBvp1.0", "3.0-!!ARBvp1.0", "!!ARBfp1.0", "3.0-!!ARBfp1.0", "!!GLSL",  "!!GLES",  "!!ATIfs1.0",
    "vs_1_1",     "vs_2_0",         "vs_3_0",     "ps_2_0",         "ps_3_0",  "vs_dx11", "ps_dx11",
    "vs_360",     "ps_360",         "sce_vp_rsx", "sce_fp_rsx",     "agal_vs", "agal_ps",
};
const char kATIfsKind[] = "!!ATIfs1.0";
const char kErrorProgram[] = "!!error";
const size_t kShownCharacters = 10;

GpuProgram::Cache& GetCache()
{
    static GpuProgram::Cache* cache = new GpuProgram::Cache;
    return *cache;
}

GpuProgramCacheStats gStats;

bool StartsWith(const std::string& text, const char* prefix)
{
    // compare clamps the length to the text, so a text shorter than the prefix simply does not
    // match.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The known kind the text starts with, or null.
const char* FindKnownKind(const std::string& text)
{
    // No entry is a prefix of another, so the table order does not affect the result.
    for (const char* kind : kKnownProgramKinds)
    {
        if (StartsWith(text, kind))
            return kind;
    }
    return nullptr;
}

void ReportATIfs()
{
    ConsolePrintf("@TODO: found ATIfs1.0 shader; those are not supported anymore\n");
}
} // namespace

bool GpuProgramsSupported()
{
    return false;
}

bool IsGpuProgramTextAccepted(const std::string& text)
{
    const char* kind = FindKnownKind(text);
    // Compares characters, because kind points into the table and not at kATIfsKind.
    if (kind && std::strcmp(kind, kATIfsKind) == 0)
        ReportATIfs();
    return kind == nullptr;
}

// This device makes no program for any text: the entry stays empty and only
// reports what it could not recognise.
GpuProgram* GetGpuProgram(const std::string& text, ShaderErrors& errors)
{
    GpuProgram::Cache& cache = GetCache();
    // The whole text is the key, and an existing entry is left as it is.
    const auto [entry, inserted] = cache.try_emplace(text, nullptr);
    if (!inserted)
    {
        ++gStats.hits;
        if (entry->second)
            ++entry->second->m_RefCount;
        return entry->second;
    }
    ++gStats.creations;
    const char* kind = FindKnownKind(text);
    if (kind)
    {
        if (std::strcmp(kind, kATIfsKind) == 0)
            ReportATIfs();
    }
    else if (text == kErrorProgram)
    {
        // Needs the exact text; "!!error" followed by anything else is reported as unrecognised.
        ConsolePrintf("Shader had programs with errors, disabling subshader\n");
    }
    else if (text.empty())
    {
        errors.AddError("Empty program string", -1, false, false);
    }
    else
    {
        errors.AddError(
            FormatString("Unrecognized program string: %s ...", text.substr(0, kShownCharacters).c_str()), -1,
            false, false);
    }
    return nullptr;
}

void ReleaseGpuProgram(GpuProgram* program)
{
    if (!program || --program->m_RefCount > 0)
        return;
    // The iterator is read from the program, so the entry must go before the delete. Map iterators
    // survive other insertions and erasures, which lets the program keep one.
    GetCache().erase(program->m_Entry);
    delete program;
}

const GpuProgramCacheStats& GetGpuProgramCacheStats()
{
    return gStats;
}
