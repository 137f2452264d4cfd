#pragma once
// Animation clips in descriptions. A clip is described by its plain curves
// whatever its "m_Compressed" says: a compressed clip is built by reading the
// described rotation curves plain and packing them when the clip is written,
// and is dumped with its rotation curves expanded again (times in whole
// hundredths, rotations and slopes as the packing left them).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Utilities/BaseTypes.h"

class Object;
class TypeTree;

// Before a described clip is read: true when the clip must be marked
// compressed after the read (its description then reads as a plain clip).
// A description that gives compressed records itself is left alone.
bool TakeCompressedClipDescription(Object& object, nlohmann::json& fields);
void MarkClipCompressed(Object& object);

// After the generic dump of a clip's bytes: a compressed clip's rotation
// curves replace its (empty) plain ones and its compressed records go. False
// with a message when the bytes do not read as a clip.
bool ExpandCompressedClipDump(int classID, const TypeTree& tree, const std::vector<UInt8>& bytes,
                              nlohmann::json& fields, std::string& error);
