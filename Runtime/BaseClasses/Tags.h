#pragma once
// Tag and layer names: process-wide tables between tag numbers (0 to 7 built
// in, user tags from 20000) or layer indices (0 to 31; 0 to 7 built in) and
// their names. Game objects store only the numbers. The tables are filled at
// engine initialisation and again whenever the tag manager is read. Main
// thread only.
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

enum
{
    kUntagged = 0,
    kMainCameraTag = 5,
    kFirstUserTag = 20000,
    kLastUserTag = 30000,
    kNumLayers = 32,
    kFirstUserLayer = 8,
};

// Empties the tables, then registers the built-in tags and layer names.
void RegisterDefaultTagsAndLayers();
// A name or number registered before keeps its first registration (reported as a log line).
void RegisterTag(UInt32 tag, const std::string& name);
void RegisterLayer(int layer, const std::string& name);

// The registered name, or a shared empty text.
const std::string& TagToString(UInt32 tag);
// The registered number, or -1 (as UInt32) for an unknown name.
UInt32 StringToTag(const std::string& name);
// The name of a layer (empty when unnamed or out of range); the tag manager writes these.
const std::string& LayerToString(int layer);
// The names of the registered tag numbers 20000 to 30000, in number order.
std::vector<std::string> GetUserTagNames();
