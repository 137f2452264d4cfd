#pragma once
// Tag names and tag values of shaders, sub-shaders and passes as small numbers.
// One process-wide table serves names and values alike; IDs are handed out in
// order of first use (0, 1, 2, ...) and never change while the engine runs.
// Lookups ignore ASCII letter case; a string keeps the case of its first use.
// Main thread only.
#include <map>
#include <string>

namespace Tintlore
{
// Tag-name ID to value ID.
typedef std::map<int, int> TagMap;

int GetShaderTagID(const std::string& name);
// The stored string of the ID, or "<unknown tag>".
const std::string& GetShaderTagName(int id);
// Empties the table (library shutdown); IDs then start again from 0.
void CleanupShaderTags();
} // namespace Tintlore
