#pragma once
// Converts an object's serialized bytes to readable JSON and back, driven by
// the object's type tree, so that any registered class can be described and
// dumped without code of its own.
//
// Value forms: numbers and bools as JSON numbers and booleans, strings as JSON
// strings (a string that is not valid UTF-8 as {"bytes": "<hex>"}, since JSON
// text cannot hold it), arrays and typeless data as JSON arrays, structs as JSON objects
// keyed by field name. A reference (a "PPtr<...>" node) goes through the
// ReferenceCodec, which decides how a stored (file ID, path ID) pair reads.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/BaseTypes.h"

class ReferenceCodec
{
public:
    virtual ~ReferenceCodec() = default;
    virtual nlohmann::json Decode(SInt32 fileID, SInt32 pathID) = 0;
    // False with a message when the JSON does not name an object it knows.
    virtual bool Encode(const nlohmann::json& reference, SInt32& fileID, SInt32& pathID, std::string& error) = 0;
};

// The fields under the type tree's root, read from bytes (positions count from
// the first byte, which is 4-aligned where the object is stored). False with a
// message when the bytes do not match the tree. With numberArraysAsBytes,
// arrays of numbers (bools aside) stay their stored bytes, as JSON binary
// values that EncodeFields writes back unchanged: a build's own round trip,
// not a readable form.
bool DecodeFields(const TypeTree& root, const std::vector<UInt8>& bytes, ReferenceCodec& references,
                  nlohmann::json& fields, std::string& error, bool numberArraysAsBytes = false);

// A stored string as JSON: itself when it is valid UTF-8, else {"bytes": "<hex>"}.
nlohmann::json TextToJson(const std::string& text);
// Either form back to the stored bytes; false for any other JSON.
bool JsonToText(const nlohmann::json& value, std::string& text);

// The bytes of the fields; every field of the tree must be present in fields.
// A number that does not fit its field's type is refused, never wrapped.
bool EncodeFields(const TypeTree& root, const nlohmann::json& fields, ReferenceCodec& references,
                  std::vector<UInt8>& bytes, std::string& error);
