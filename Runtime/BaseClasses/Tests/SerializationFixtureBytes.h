#pragma once
// Builds expected byte streams by hand (little-endian words, strings as a
// length, the characters and padding to 4), independently of the visitors, so
// that a fault shared by the writer and the reader still shows.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

struct FixtureBytes
{
    std::vector<UInt8> bytes;

    FixtureBytes& Int(SInt32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<UInt8>(static_cast<UInt32>(value) >> (8 * i)));
        return *this;
    }
    FixtureBytes& UInt16(UInt16 value)
    {
        bytes.push_back(static_cast<UInt8>(value));
        bytes.push_back(static_cast<UInt8>(value >> 8));
        return *this;
    }
    FixtureBytes& Byte(UInt8 value)
    {
        bytes.push_back(value);
        return *this;
    }
    FixtureBytes& Float(float value)
    {
        UInt32 bits;
        std::memcpy(&bits, &value, 4);
        return Int(static_cast<SInt32>(bits));
    }
    FixtureBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    FixtureBytes& String(const std::string& text)
    {
        Int(static_cast<SInt32>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return Align();
    }
    // A reference outside a serialized file: the instance ID, then path ID 0.
    FixtureBytes& Reference(SInt32 instanceID) { return Int(instanceID).Int(0); }
};
