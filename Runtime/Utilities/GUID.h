#pragma once
// A 128-bit identifier as four 32-bit words, and its 32-character text form
// (used for folder names, so it holds only lowercase hexadecimal digits).
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

struct GUID
{
    UInt32 m_Data[4] = {0, 0, 0, 0};

    // A new random (version 4) identifier; its 16 bytes are taken as four
    // little-endian words in order.
    static GUID Generate();

    bool operator==(const GUID& other) const = default;
};

// Each word as eight lowercase hex digits, least significant nibble first.
std::string GUIDToString(const GUID& guid);
