#pragma once
// The RPC packet: [27, 64-bit time] when timestamped, then 11, the name as a
// 16-bit length and its bytes, the 32-bit bit count of the arguments and the
// argument bits (from a byte boundary, the last byte's high bits first).
// The proxy form puts 134 and the 48-bit destination address ahead of it.
#include <cstdint>
#include <string>

#include "Platform/NetworkKit/RakNetTypes.h"

namespace RakNet
{
class BitStream;

enum
{
    kMaximumRPCNameLength = 4096
};

// False (nothing written) for an empty name or one longer than the maximum.
bool WriteRPCPacket(BitStream& out, const char* name, const unsigned char* arguments, uint32_t bitCount,
                    const uint64_t* timestamp);

struct ParsedRPC
{
    std::string name;
    const unsigned char* arguments = nullptr; // inside the parsed bytes
    uint32_t bitCount = 0;
    bool timestamped = false;
    uint64_t timestamp = 0;
};

// Null, or the reason the bytes are no RPC packet. Reads nothing past length;
// the name's length is checked against the maximum and the bytes left before
// the name is copied, and it may hold no zero byte.
const char* ParseRPCPacket(const unsigned char* data, uint32_t length, ParsedRPC& out);

} // namespace RakNet
