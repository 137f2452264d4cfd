/*
 * Hands out property numbers and turns them back into text. Property looks in the table first and
 * asks NumberOfNewName only for unknown text, which then stays in the table until
 * CleanupPropertyNames. GetName reads the kind from the top bits and goes to the matching built-in
 * table or to the user names.
 */
#include "External/tintlore/Library/FastPropertyName.h"

#include <map>
#include <string>
#include <vector>

#include "External/tintlore/Library/BuiltinShaderParamNames.h"

namespace
{
const char kNonInit[] = "<noninit>";

struct PropertyNameTable
{
    // The transparent comparison lets Property search with a string_view, without building a
    // std::string.
    std::map<std::string, int, std::less<>> numbers;
    // Texts of user numbers by number, pointing at the map's keys (which never move).
    std::vector<const char*> userNames;
};

PropertyNameTable* gNames = nullptr;
// Not part of the table: numbers stay unique for the whole run.
int gNextUserNumber = 0;
int gGeneration = 0;

// Built-in names win over user numbers, and vectors are tried before matrices and textures. Vector
// index 5 becomes 0x40000005.
int NumberOfNewName(const char* name)
{
    int builtin;
    if (FindBuiltinShaderParam(name, &builtin))
        return kShaderPropBuiltinVectorMask | builtin;
    if (FindBuiltinMatrixParam(name, &builtin))
        return kShaderPropBuiltinMatrixMask | builtin;
    if (FindBuiltinTexEnvParam(name, &builtin))
        return kShaderPropBuiltinTexEnvMask | builtin;
    return gNextUserNumber++;
}
} // namespace

namespace Tintlore
{
int Property(const char* name)
{
    if (!gNames)
        gNames = new PropertyNameTable;
    auto found = gNames->numbers.find(std::string_view(name));
    if (found != gNames->numbers.end())
        return found->second;

    const int number = NumberOfNewName(name);
    auto inserted = gNames->numbers.emplace(name, number).first;
    // Built-in numbers need no entry, as their text comes from fixed tables. If numbers 0 to 9
    // were issued before a cleanup, the next user name gets 10 and slots 0 to 9 stay null.
    if ((number & kShaderPropBuiltinMask) == 0)
    {
        // Numbers issued before a cleanup have no text in the new table.
        if (gNames->userNames.size() <= static_cast<size_t>(number))
            gNames->userNames.resize(number + 1, nullptr);
        gNames->userNames[number] = inserted->first.c_str();
    }
    return number;
}

void CleanupPropertyNames()
{
    delete gNames;
    gNames = nullptr;
    ++gGeneration;
}

int PropertyNamesGeneration()
{
    return gGeneration;
}
} // namespace Tintlore

void FastPropertyName::Init(const char* name)
{
    index = Tintlore::Property(name);
}

const char* FastPropertyName::GetName() const
{
    // Must come before the switch: -1 has both top bits set and would pass for a default texture.
    if (index == -1)
        return kNonInit;
    const char* name = nullptr;
    const int slot = index & kShaderPropBuiltinIndexMask;
    switch (index & kShaderPropBuiltinMask)
    {
    case kShaderPropBuiltinVectorMask:
        name = GetBuiltinVectorParamName(slot);
        break;
    case kShaderPropBuiltinMatrixMask:
        name = GetBuiltinMatrixParamName(slot);
        break;
    case kShaderPropBuiltinTexEnvMask:
        name = GetBuiltinTexEnvParamName(slot);
        break;
    default:
        // With both top bits clear the index cannot be negative, so the cast keeps its value.
        if (gNames && static_cast<size_t>(index) < gNames->userNames.size())
            name = gNames->userNames[index];
        break;
    }
    return name ? name : kNonInit;
}
