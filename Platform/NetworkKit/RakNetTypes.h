#pragma once
// The kit's value types: addresses, peer identifiers, received packets, the
// message numbers the kit raises itself, priorities and reliabilities.
#include <cstddef>
#include <cstdint>
#include <string>

namespace RakNet
{

// An IPv4 address (kept in network byte order) and a port (host order).
// Equality compares address and port; the system index is the peer's own
// bookkeeping and takes no part.
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;
    uint16_t systemIndex = 0xFFFF;

    SystemAddress() = default;
    // hostOrderAddress: 127.0.0.1 is 0x7F000001.
    static SystemAddress FromHostOrder(uint32_t hostOrderAddress, uint16_t port);
    uint32_t GetHostOrderAddress() const;

    // Dotted-decimal text, followed by ":port" when writePort is set.
    std::string ToString(bool writePort = true) const;
    // A dotted IPv4 text or a host name (looked up). False, and the address
    // left unchanged, when it cannot be had.
    bool SetBinaryAddress(const char* text);

    bool operator==(const SystemAddress& other) const
    {
        return binaryAddress == other.binaryAddress && port == other.port;
    }
    bool operator!=(const SystemAddress& other) const { return !(*this == other); }
};

// The address no system has: address word and port all ones.
extern const SystemAddress kUnassignedSystemAddress;

// A peer's random 64-bit identifier, drawn when the peer is made.
struct RakNetGUID
{
    uint64_t g = 0xFFFFFFFFFFFFFFFFull;
    uint16_t systemIndex = 0xFFFF;

    // The number in decimal.
    std::string ToString() const;
    bool operator==(const RakNetGUID& other) const { return g == other.g; }
    bool operator!=(const RakNetGUID& other) const { return g != other.g; }
};

extern const RakNetGUID kUnassignedRakNetGUID;

// A received message or one of the kit's events; data[0] is its number. Made
// by the kit and given back with RakPeerInterface::DeallocatePacket.
struct Packet
{
    SystemAddress systemAddress;
    RakNetGUID guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    unsigned char* data = nullptr;
};

// Message numbers. The kit raises the connection events and the pong itself;
// the same numbers arriving as a peer's data are dropped, so that no peer can
// forge them (see IsKitRaisedMessage).
enum KitMessage : unsigned char
{
    kMsgRPC = 11,
    kMsgConnectionAccepted = 14,
    kMsgConnectionAttemptFailed = 15,
    kMsgAlreadyConnected = 16,
    kMsgNewIncomingConnection = 17,
    kMsgNoFreeIncomingConnections = 18,
    kMsgDisconnectionNotice = 19,
    kMsgConnectionLost = 20,
    kMsgPublicKeyMismatch = 21,
    kMsgConnectionBanned = 22,
    kMsgInvalidPassword = 23,
    kMsgModifiedPacket = 26,
    kMsgTimestamp = 27,
    kMsgPong = 28,
    // The punch-through and NAT-type exchanges of the kit's plug-ins with the
    // facilitator and the test endpoint (see NatPunchthroughClient.h).
    kMsgNatPunchthroughRequest = 60,
    kMsgNatConnectTo = 61,
    kMsgNatTargetNotFound = 62,
    kMsgNatTargetLost = 63,
    kMsgNatTypeRequest = 64,
    kMsgNatTypeAnswer = 65,
    // The plug-ins' outcomes, raised on the peer itself.
    kMsgNatTargetNotConnected = 69,
    kMsgNatTargetConnectionLost = 71,
    kMsgNatPunchthroughFailed = 73,
    kMsgNatPunchthroughSucceeded = 74,
    kMsgNatTypeDetectionResult = 108,
    kMsgProxyRelay = 134,
};

// 14 to 23, 26, 28, 69 to 74 and 108: numbers only the kit (or its plug-ins)
// may raise.
bool IsKitRaisedMessage(unsigned char number);

// A timestamped message: byte 0 is kMsgTimestamp, bytes 1-8 the time in ms
// (big-endian), byte 9 the real message number.
enum
{
    kTimestampHeaderSize = 9
};

// Priorities (the kit sends in order of queueing; they are accepted and kept
// for the callers' sake).
enum PacketPriority : int
{
    kPrioritySystem = 0,
    kPriorityHigh = 1,
    kPriorityMedium = 2,
    kPriorityLow = 3,
};

enum PacketReliability : int
{
    kUnreliable = 0,
    kUnreliableSequenced = 1,
    kReliable = 2,
    kReliableOrdered = 3,
    kReliableSequenced = 4,
};

// Ordering channels 0 to 31.
enum
{
    kOrderingChannelCount = 32
};

} // namespace RakNet
