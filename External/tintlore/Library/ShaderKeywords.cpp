/*
 * Maps keyword names to bit numbers through a table built on first use, which GetKeywords seeds
 * with the built-in names before any other can enter.
 */
#include "External/tintlore/Library/ShaderKeywords.h"

#include <map>

namespace
{
// Numbers 0 to 30 are stored, which leaves 15 for new names; 31 is shared by all later ones.
const int kMaxStoredKeywords = 31;

std::map<std::string, int>* gKeywords = nullptr;

std::map<std::string, int>& GetKeywords()
{
    if (!gKeywords)
    {
        gKeywords = new std::map<std::string, int>;
        static const char* const kBuiltin[] = {
            "SPOT",         "DIRECTIONAL",  "DIRECTIONAL_COOKIE",    "POINT",
            "POINT_COOKIE", "SHADOWS_OFF",  "SHADOWS_DEPTH",         "SHADOWS_SCREEN",
            "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE",
            "LIGHTMAP_OFF", "LIGHTMAP_ON",  "VERTEXLIGHT_ON",        "SOFTPARTICLES_ON",
        };
        // The size is read before the insertion, so array order sets the numbers: SPOT 0 to
        // SOFTPARTICLES_ON 15.
        for (const char* name : kBuiltin)
            gKeywords->emplace(name, static_cast<int>(gKeywords->size()));
    }
    return *gKeywords;
}
} // namespace

int ShaderKeywordIndex(const std::string& name)
{
    std::map<std::string, int>& keywords = GetKeywords();
    auto found = keywords.find(name);
    if (found != keywords.end())
        return found->second;
    const int count = static_cast<int>(keywords.size());
    if (count >= kMaxStoredKeywords)
        return kMaxStoredKeywords;
    keywords.emplace(name, count);
    return count;
}

void CleanupShaderKeywords()
{
    delete gKeywords;
    // The null makes GetKeywords rebuild the table. New names are then numbered afresh by order of
    // request.
    gKeywords = nullptr;
}
