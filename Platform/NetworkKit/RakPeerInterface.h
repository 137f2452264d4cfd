#pragma once
// The kit's peer: connections over ENet between kit peers, with the kit's own
// handshake (passwords answered by HMAC, never sent), connection events as
// packets, reliable and sequenced sends on 32 ordering channels, RPCs by name,
// timestamps moved into the receiver's clock, and unconnected ping and pong.
//
// Threads: a started peer runs one service thread that owns its ENet host.
// Every call here is made from one caller thread (the engine's main thread):
// sends and commands are queued to the service thread, received packets are
// queued back and taken by Receive / ReceiveIgnoreRPC. RPC handlers and
// plug-ins run on the thread that calls Receive.
#include <cstdint>

#include "Platform/NetworkKit/RakNetTypes.h"

namespace RakNet
{
class BitStream;
class RakPeerInterface;

// What an RPC handler is given. input points into the received packet and is
// valid only during the call.
struct RPCCall
{
    const unsigned char* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    SystemAddress sender;
    // The sender's time in the receiver's clock (ms); 0 when not timestamped.
    uint64_t remoteTimestamp = 0;
    const char* functionName = nullptr;
    RakPeerInterface* recipient = nullptr;
};
typedef void (*RPCHandler)(RPCCall* call);

enum PluginReceiveResult
{
    // The packet is released and no one else sees it.
    kPluginDeallocate,
    // The packet goes on to the next plug-in and the caller.
    kPluginContinue,
    // The plug-in keeps the packet and releases it later with DeallocatePacket.
    kPluginKeep,
};

// Sees every received packet before the caller, in order of attaching.
class KitPlugin
{
public:
    virtual ~KitPlugin() {}
    virtual void OnAttach(RakPeerInterface* peer) { m_Peer = peer; }
    virtual void OnDetach(RakPeerInterface* peer) { m_Peer = nullptr; }
    // Called once per Receive / ReceiveIgnoreRPC call, before any packet.
    virtual void Update() {}
    virtual PluginReceiveResult OnReceive(Packet* packet) = 0;

protected:
    RakPeerInterface* m_Peer = nullptr;
};

class RakPeerInterface
{
public:
    virtual ~RakPeerInterface() {}

    // Starts the peer on port (0: the system picks) of bindAddress (null or
    // empty: every interface), for up to maxConnections connections. False when
    // started already or the socket cannot be had.
    virtual bool Startup(uint16_t maxConnections, uint16_t port, const char* bindAddress = nullptr) = 0;
    // Incoming connections beyond this are refused with 18. Defaults to the
    // Startup maximum.
    virtual void SetMaximumIncomingConnections(uint16_t count) = 0;
    virtual uint16_t GetMaximumIncomingConnections() const = 0;
    // Closes every connection (with a notification, waiting up to blockTime ms,
    // when blockTime is above 0; silently at 0), stops the service thread and
    // drops the packets not yet received.
    virtual void Shutdown(uint32_t blockTime, uint8_t orderingChannel = 0, int priority = kPriorityLow) = 0;
    virtual bool IsActive() const = 0;

    // host may end in ":port", which is ignored. The outcome arrives as a packet
    // (14, or 15 when no acceptance came within attempts x interval ms, 16, 18,
    // 23). timeoutTime above 0 sets this connection's time-out. False when the
    // peer is not started, the host gives no address or the arguments are bad.
    // Passwords longer than 255 bytes are cut to 255.
    virtual bool Connect(const char* host, uint16_t port, const char* passwordData, int passwordDataLength,
                         unsigned connectionSocketIndex = 0, unsigned sendConnectionAttemptCount = 12,
                         unsigned timeBetweenSendConnectionAttemptsMS = 500, uint32_t timeoutTime = 0) = 0;
    virtual void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification,
                                 uint8_t orderingChannel = 0, int priority = kPriorityLow) = 0;
    virtual bool IsConnected(const SystemAddress& address, bool includeInProgress = false,
                             bool includeDisconnecting = false) const = 0;
    virtual uint16_t NumberOfConnections() const = 0;
    virtual uint16_t GetMaximumNumberOfPeers() const = 0;
    // The own bound address (system index 0); unassigned when not started.
    virtual SystemAddress GetInternalID(const SystemAddress& systemAddress = kUnassignedSystemAddress,
                                        int index = 0) const = 0;
    virtual RakNetGUID GetOwnGUID() const = 0;
    // The GUID of a connected system; unassigned when there is none.
    virtual RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const = 0;

    // The password remote systems must give (none and 0: no password).
    virtual void SetIncomingPassword(const char* passwordData, int passwordDataLength) = 0;
    // Copies up to *length bytes into passwordData (when not null) and sets
    // *length to the password's length.
    virtual void GetIncomingPassword(char* passwordData, int* passwordDataLength) = 0;
    // Kept for the callers: the kit has no key exchange to switch off.
    virtual void DisableSecurity() = 0;
    // The time without an answer after which a connection is lost (20); for
    // every connection when address is unassigned, and for later ones. 10 s
    // by default.
    virtual void SetTimeoutTime(uint32_t timeMS, const SystemAddress& address) = 0;

    // Keeps every connection's round trip and clock difference measured.
    virtual void SetOccasionalPing(bool doPing) = 0;
    // Measures one connection now.
    virtual void Ping(const SystemAddress& target) = 0;
    // Sends an unconnected ping; a kit peer there answers with a pong (28)
    // carrying the ping's send time (8 bytes). onlyReplyOnAcceptingConnections
    // asks for no answer from a peer that takes no more connections.
    virtual bool Ping(const char* host, uint16_t port, bool onlyReplyOnAcceptingConnections) = 0;
    // The last measured round trip in ms; -1 when none.
    virtual int GetLastPing(const SystemAddress& address) const = 0;
    // The remote clock minus the kit clock (ms) as last measured; 0 before.
    virtual int64_t GetClockDifferential(const SystemAddress& address) const = 0;
    // Makes this peer's clock read the kit clock plus offset ms: the time its
    // ping answers give and the timestamp (27) of every message it sends move
    // by it. For testing the correction of clocks that differ between machines.
    virtual void SetClockOffset(int64_t offsetMS) = 0;

    // reliability 1: unreliable sequenced; 2, 3 (and 4): reliable on the
    // ordering channel. broadcast: to every connection except target. False
    // when not queued (peer stopped, no such connection, bad arguments).
    virtual bool Send(const BitStream* bitStream, int priority, int reliability, uint8_t orderingChannel,
                      const SystemAddress& target, bool broadcast) = 0;
    virtual bool Send(const char* data, uint32_t length, int priority, int reliability, uint8_t orderingChannel,
                      const SystemAddress& target, bool broadcast) = 0;

    // The next packet with RPC packets handled inside (their handlers are
    // called here); null when none is waiting.
    virtual Packet* Receive() = 0;
    // The next packet of any kind, RPC packets included.
    virtual Packet* ReceiveIgnoreRPC() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;

    virtual void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCHandler handler) = 0;
    virtual void UnregisterAsRemoteProcedureCall(const char* uniqueID) = 0;
    // Calls the handler of the RPC packet in data (a whole packet, or the RPC
    // part of a relayed one) with sender as its sender. Answers null, or the
    // error text when the bytes are no valid RPC packet or the name is unknown
    // (no handler is called then).
    virtual const char* HandleRPCPacket(const unsigned char* data, uint32_t length, const SystemAddress& sender) = 0;
    // Sends an RPC packet (timestamped when includedTimestamp is not null).
    virtual bool RPC(const char* uniqueID, const BitStream* parameters, int priority, int reliability,
                     uint8_t orderingChannel, const SystemAddress& target, bool broadcast,
                     const uint64_t* includedTimestamp) = 0;
    // The same through a proxy: 134 and the final destination ahead of the RPC
    // packet, sent to proxy.
    virtual bool RPC(const char* uniqueID, const BitStream* parameters, int priority, int reliability,
                     uint8_t orderingChannel, const SystemAddress& proxy, const uint64_t* includedTimestamp,
                     const SystemAddress& destination) = 0;

    virtual void AttachPlugin(KitPlugin* plugin) = 0;
    virtual void DetachPlugin(KitPlugin* plugin) = 0;
    // For plug-ins raising their own events: queues a copy of the bytes as a
    // packet from address and guid, behind the packets waiting (ahead of them
    // when atHead). Plug-ins see it like any other packet.
    virtual void PushBackPacket(const SystemAddress& address, const RakNetGUID& guid, const unsigned char* data,
                                uint32_t length, bool atHead) = 0;
};

class RakNetworkFactory
{
public:
    static RakPeerInterface* GetRakPeerInterface();
    // Shuts the peer down silently (if started) and frees it.
    static void DestroyRakPeerInterface(RakPeerInterface* peer);
};

} // namespace RakNet
