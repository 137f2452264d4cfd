/*
 * Interns tag strings through a map from name to ID and a vector from ID back to name, both held
 * in one table that is created on first use and filled only by GetShaderTagID.
 */
#include "External/tintlore/Library/ShaderTags.h"

#include <vector>

#include "Runtime/Utilities/Word.h"

namespace
{
struct CaseInsensitiveLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return StrICmp(a.c_str(), b.c_str()) < 0;
    }
};

struct TagTable
{
    std::map<std::string, int, CaseInsensitiveLess> ids;
    std::vector<const std::string*> names; // by ID, pointing at the map's keys
};

TagTable& GetTagTable()
{
    static TagTable* table = new TagTable;
    return *table;
}
} // namespace

namespace Tintlore
{
int GetShaderTagID(const std::string& name)
{
    TagTable& table = GetTagTable();
    auto found = table.ids.find(name);
    if (found != table.ids.end())
        return found->second;
    const int id = static_cast<int>(table.names.size());
    // Map nodes stay where they are when others are added, so the address of the key can be kept.
    // Clearing the map ends those addresses, which is why CleanupShaderTags empties both
    // containers.
    auto inserted = table.ids.emplace(name, id).first;
    table.names.push_back(&inserted->first);
    return id;
}

const std::string& GetShaderTagName(int id)
{
    static const std::string unknown("<unknown tag>");
    const TagTable& table = GetTagTable();
    if (id < 0 || static_cast<size_t>(id) >= table.names.size())
        return unknown;
    return *table.names[id];
}

void CleanupShaderTags()
{
    TagTable& table = GetTagTable();
    table.ids.clear();
    table.names.clear();
}
} // namespace Tintlore
