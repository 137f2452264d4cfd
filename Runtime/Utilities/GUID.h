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
    // Word by word as unsigned numbers, word 0 first.
    bool operator<(const GUID& other) const
    {
        for (int i = 0; i < 4; ++i)
            if (m_Data[i] != other.m_Data[i])
                return m_Data[i] < other.m_Data[i];
        return false;
    }

    static const char* GetTypeString() { return "GUID"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Data[0], "data[0]");
        transfer.Transfer(m_Data[1], "data[1]");
        transfer.Transfer(m_Data[2], "data[2]");
        transfer.Transfer(m_Data[3], "data[3]");
    }
};

// Each word as eight lowercase hex digits, least significant nibble first.
std::string GUIDToString(const GUID& guid);
