/*
 * Keeps two-way tables between tag numbers and names, plus the layer names, in one shared
 * TagTables. The register functions fill it, and the lookups read it and fall back to an empty
 * text or -1. RegisterDefaultTagsAndLayers clears everything first, so user entries have to be
 * registered again after it.
 */
#include "Runtime/BaseClasses/Tags.h"

#include <map>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
struct ByteLess
{
    bool operator()(const std::string& a, const std::string& b) const { return a.compare(b) < 0; }
};

struct TagTables
{
    std::map<std::string, UInt32, ByteLess> tagNames;
    std::map<UInt32, std::string> tagNumbers;
    std::map<std::string, int, ByteLess> layerNames;
    std::string layers[kNumLayers];
};

TagTables& GetTables()
{
    static TagTables tables;
    return tables;
}

const std::string kEmpty;
} // namespace

void RegisterTag(UInt32 tag, const std::string& name)
{
    TagTables& tables = GetTables();
    // Each map is filled on its own. RegisterTag(20000, "Player") after the defaults logs a line
    // and leaves "Player" at 6, yet 20000 still gets the name "Player". A repeated empty name is
    // not logged here.
    if (!tables.tagNames.emplace(name, tag).second && !name.empty())
        LogString("Default GameObject Tag: " + name + " already registered");
    if (!tables.tagNumbers.emplace(tag, name).second)
        LogString("Default GameObject Tag for name: " + name + " already registered");
}

void RegisterLayer(int layer, const std::string& name)
{
    if (layer < 0 || layer >= kNumLayers)
        return;
    TagTables& tables = GetTables();
    if (!tables.layerNames.emplace(name, layer).second && !name.empty())
        LogString("Default GameObject BitMask: " + name + " already registered");
    // An empty slot counts as unnamed, so a layer registered with an empty name can still be named
    // later.
    if (!tables.layers[layer].empty())
        LogString("Default GameObject BitMask for name: " + name + " already registered");
    else
        tables.layers[layer] = name;
}

void RegisterDefaultTagsAndLayers()
{
    TagTables& tables = GetTables();
    tables.tagNames.clear();
    tables.tagNumbers.clear();
    tables.layerNames.clear();
    for (std::string& layer : tables.layers)
        layer.clear();

    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");

    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
}

// A found name is a reference into the table, so copy the text if it must outlive the next reset.
const std::string& TagToString(UInt32 tag)
{
    const TagTables& tables = GetTables();
    auto found = tables.tagNumbers.find(tag);
    return found == tables.tagNumbers.end() ? kEmpty : found->second;
}

UInt32 StringToTag(const std::string& name)
{
    const TagTables& tables = GetTables();
    auto found = tables.tagNames.find(name);
    return found == tables.tagNames.end() ? static_cast<UInt32>(-1) : found->second;
}

const std::string& LayerToString(int layer)
{
    return layer >= 0 && layer < kNumLayers ? GetTables().layers[layer] : kEmpty;
}

std::vector<std::string> GetUserTagNames()
{
    const TagTables& tables = GetTables();
    std::vector<std::string> names;
    // Gaps in the numbering are lost: 20000 and 20002 give a list of two, and the tag manager
    // would read those names back as 20000 and 20001.
    for (auto it = tables.tagNumbers.lower_bound(kFirstUserTag);
         it != tables.tagNumbers.end() && it->first <= kLastUserTag; ++it)
        names.push_back(it->second);
    return names;
}
