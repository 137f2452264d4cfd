/*
 * Writes and parses the RPC packet. The parser walks the fields in the writer's order, checks each
 * length against the bits left, and answers a reason at the first failure. The arguments are not
 * copied: the result points into the caller's bytes, which must outlive it.
 */
#include "Platform/NetworkKit/RPCPacket.h"

#include <cstring>

#include "Platform/NetworkKit/BitStream.h"

namespace RakNet
{

bool WriteRPCPacket(BitStream& out, const char* name, const unsigned char* arguments, uint32_t bitCount,
                    const uint64_t* timestamp)
{
    // A null name counts as length 0 and is refused like an empty one.
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    if (nameLength == 0 || nameLength > kMaximumRPCNameLength)
        return false;
    if (timestamp != nullptr)
    {
        out.Write(static_cast<uint8_t>(kMsgTimestamp));
        out.Write(*timestamp);
    }
    out.Write(static_cast<uint8_t>(kMsgRPC));
    out.Write(static_cast<uint16_t>(nameLength));
    out.Write(name, static_cast<uint32_t>(nameLength));
    out.Write(bitCount);
    // With a count of 0 the arguments may be null.
    if (bitCount > 0)
        out.WriteBits(arguments, bitCount, false);
    return true;
}

const char* ParseRPCPacket(const unsigned char* data, uint32_t length, ParsedRPC& out)
{
    BitStream stream(data, length, false);
    uint8_t number = 0;
    if (!stream.Read(number))
        return "RPC packet is empty";
    if (number == kMsgTimestamp)
    {
        if (!stream.Read(out.timestamp) || !stream.Read(number))
            return "RPC packet ends inside its timestamp";
        // Set here but not cleared elsewhere, so pass a fresh ParsedRPC for each packet.
        out.timestamped = true;
    }
    if (number != kMsgRPC)
        return "Packet is not an RPC";
    uint16_t nameLength = 0;
    if (!stream.Read(nameLength))
        return "RPC packet ends before its name";
    if (nameLength == 0 || nameLength > kMaximumRPCNameLength)
        return "RPC name length is out of range";
    if (stream.GetNumberOfUnreadBits() < static_cast<size_t>(nameLength) * 8)
        return "RPC name passes the end of the packet";
    // The fields so far are whole bytes, so the division is exact: the name starts at byte 3, or
    // at 12 after a timestamp.
    const unsigned char* nameBytes = data + stream.GetReadOffset() / 8;
    // A zero byte would end the name early wherever it is used as a C string.
    if (std::memchr(nameBytes, 0, nameLength) != nullptr)
        return "RPC name holds a zero byte";
    out.name.assign(reinterpret_cast<const char*>(nameBytes), nameLength);
    stream.IgnoreBits(nameLength * 8u);
    if (!stream.Read(out.bitCount))
        return "RPC packet ends before its bit count";
    if (out.bitCount > stream.GetNumberOfUnreadBits())
        return "RPC bit count passes the end of the packet";
    out.arguments = data + stream.GetReadOffset() / 8;
    return nullptr;
}

} // namespace RakNet
