// The manager's side of the outside services: the facilitator (punch-through
// and its outcomes, the server's reconnection), the proxy relay for servers
// and clients, and the connection test.
#include <string>

#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Platform/NetworkKit/SocketLayer.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"

namespace
{
// Byte 7 of a relayed message is the inner number, or behind the inner
// timestamp, byte 16.
const UInt32 kRelayHeaderSize = 7;
const UInt32 kTimestampedRelayHeaderSize = kRelayHeaderSize + RakNet::kTimestampHeaderSize;

// Replaces the IP part of address and keeps its port. When the name lookup itself fails, address
// is left as it was, so a zero binaryAddress stays zero and the next call of a lazy getter tries
// the lookup again.
bool ResolveHost(const std::string& host, RakNet::SystemAddress& address)
{
    std::string ip;
    if (!RakNet::SocketLayer::DomainNameToIP(host.c_str(), ip))
        return false;
    // The port is set aside before SetBinaryAddress and put back after it, so the configured port
    // survives whatever that call writes to it.
    const UInt16 port = address.port;
    if (!address.SetBinaryAddress(ip.c_str()))
        return false;
    address.port = port;
    return true;
}

// Skips the 8-bit message number and reads the 64-bit GUID behind it. HandleNatOutcome uses the
// result for its log text and takes no decision from it.
UInt64 ReadGUID(const RakNet::Packet* packet)
{
    UInt64 guid = 0;
    RakNet::BitStream in(packet->data, packet->length, false);
    in.IgnoreBits(8);
    in.Read(guid);
    return guid;
}
} // namespace

// A binaryAddress of 0 means not resolved yet. The lookup then runs on demand and its result stays
// in m_FacilitatorAddress, so later calls cost nothing. With resolve false the stored address
// comes back as it is, possibly still zero. A failed lookup is logged and the address is returned
// all the same.
RakNet::SystemAddress NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (m_FacilitatorAddress.binaryAddress == 0 && resolve && !ResolveHost(m_DefaultFacilitatorHost, m_FacilitatorAddress))
        LogNetErrorAlways(this, "Cannot resolve facilitator address, make sure you are connected to the internet "
                                "before attempting operations which require access to the facilitator (like "
                                "connection testing) or set the address to something accessible to you.");
    return m_FacilitatorAddress;
}

// The address lives in two places, here and in m_NatPunchthrough, and both must change together.
// The lazy lookup in GetFacilitatorAddress updates just the first, which is why
// StartNatPunchthrough hands the address on itself.
void NetworkManager::SetFacilitatorAddress(const RakNet::SystemAddress& address)
{
    m_FacilitatorAddress = address;
    m_NatPunchthrough.SetFacilitator(address);
}

void NetworkManager::ResolveProxyAddress()
{
    if (m_ProxyAddress.binaryAddress == 0 && !ResolveHost(m_DefaultProxyHost, m_ProxyAddress))
        LogNetErrorAlways(this, "Cannot resolve proxy address, make sure you are connected to the internet before "
                                "connecting to a server.");
}

// Stores the names without looking them up. An address that is already resolved stays in use,
// because both lookups are skipped while binaryAddress is not 0.
void NetworkManager::SetDefaultServiceHosts(const std::string& facilitator, const std::string& proxy)
{
    m_DefaultFacilitatorHost = facilitator;
    m_DefaultProxyHost = proxy;
}

void NetworkManager::ChangeFacilitator(const RakNet::SystemAddress& address)
{
    // Whether the old facilitator was connected is read before the close is
    // queued: the kit closes on its own thread, and a later look could
    // already find the connection gone.
    const bool wasConnected = m_Peer->IsConnected(m_FacilitatorAddress, false, false);
    // The close and the copy into m_PreviousFacilitator both need the old address, so they must
    // come before SetFacilitatorAddress overwrites it.
    m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, RakNet::kPriorityLow);
    m_PreviousFacilitator = m_FacilitatorAddress;
    SetFacilitatorAddress(address);
    if (wasConnected &&
        !m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 0, 12,
                         500))
        LogNetErrorAlways(this, "Internal problem connecting to new facilitator address");
}

// Starts the first stage only: the connection to the facilitator. True means that this attempt was
// started, not that the target was reached; the result of the punch-through arrives later in
// HandleNatOutcome.
bool NetworkManager::StartNatPunchthrough(const RakNet::RakNetGUID& target, const char* bindHost)
{
    // A peer that is already running is used as it is, and bindHost then has no effect.
    if (!m_Peer->IsActive() && !m_Peer->Startup(2, 0, bindHost))
    {
        LogNetErrorAlways(this, "Failed to initialize network connection before connecting.");
        return false;
    }
    // The flag, the target and the NAT switch are set before Connect, so they are in place by the
    // time the facilitator answers.
    m_ServerInitReceived = false;
    m_NatTarget = target;
    SetUseNat(true);
    const RakNet::SystemAddress facilitator = GetFacilitatorAddress(true);
    m_NatPunchthrough.SetFacilitator(facilitator);
    if (!m_Peer->Connect(facilitator.ToString(false).c_str(), facilitator.port, nullptr, 0, 0, 12, 500))
    {
        LogNetErrorAlways(this, "Failed to connect to NAT facilitator at %s\n", facilitator.ToString().c_str());
        return false;
    }
    return true;
}

// Turns a facilitator message into a log line and, where a connection attempt of this peer has
// ended, into kOnFailedToConnect with the message number as its reason. On success the side that
// started the punch-through goes on to connect to the server.
void NetworkManager::HandleNatOutcome(RakNet::Packet* packet, int number)
{
    const std::string sender = packet->systemAddress.ToString(true);
    switch (number)
    {
    case RakNet::kMsgNatTargetNotConnected:
        LogNetErrorAlways(this, "NAT target %s not connected to NAT facilitator %s\n",
                          std::to_string(ReadGUID(packet)).c_str(), sender.c_str());
        SendMessageToAllWithInt(kOnFailedToConnect, number);
        return;
    case RakNet::kMsgNatTargetConnectionLost:
        LogNetErrorAlways(this, "Connection to target %s lost\n", std::to_string(ReadGUID(packet)).c_str());
        SendMessageToAllWithInt(kOnFailedToConnect, number);
        return;
    case RakNet::kMsgNatPunchthroughFailed:
    {
        // The top bit of byte 1 marks the side that began the attempt: 0x81 gives true, 0x01 gives
        // false, and a packet of one byte counts as the receiving side. Just the initiating side
        // tells the scripts, since the other one had no connect call pending.
        const bool initiated = packet->length > 1 && (packet->data[1] & 0x80) != 0;
        if (initiated)
        {
            LogNetErrorAlways(this, "Initiating NAT punchthrough attempt to target %s failed\n",
                              packet->guid.ToString().c_str());
            SendMessageToAllWithInt(kOnFailedToConnect, number);
        }
        else
            LogNetErrorAlways(this, "Receiving NAT punchthrough attempt from target %s failed\n",
                              packet->guid.ToString().c_str());
        return;
    }
    case RakNet::kMsgNatPunchthroughSucceeded:
        // Here any non-zero byte 1 marks the initiator, unlike the failure case above, which tests
        // the top bit alone. The accepting side just logs and waits for the other to connect.
        if (packet->length > 1 && packet->data[1] != 0)
        {
            LogNetInfo(this, "Successfully performed NAT punchthrough to %s\n", sender.c_str());
            // The address the punch-through opened becomes the server's address. The RPC handlers
            // compare senders with the server address, so it is set before the connection is
            // attempted.
            m_ServerAddress = packet->systemAddress;
            if (!m_Peer->Connect(sender.c_str(), packet->systemAddress.port, m_ConnectPassword.c_str(),
                                 static_cast<int>(m_ConnectPassword.size())))
                LogNetErrorAlways(this, "Failed to connect. This is caused by an incorrect parameters, internal "
                                        "error or too many existing connections.");
        }
        else
            LogNetInfo(this, "Successfully accepted NAT punchthrough connection from %s\n", sender.c_str());
        return;
    }
}

// Tries again at once with the stored address. A successful return from Connect means the attempt
// has begun, hence "reconnecting" in the log.
void NetworkManager::FacilitatorLost()
{
    if (m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 0, 12,
                        500))
        LogNetMessageAlways(this, "Connection lost to NAT facilitator, reconnecting.\n");
    else
        LogNetErrorAlways(this, "Failed to reconnect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str());
}

// Asks the proxy for a relay port once the connection to it stands. The answer comes back under
// the same message number and is handled in ReceiveProxyInfo.
void NetworkManager::ProxyConnected()
{
    if (!m_UseProxy)
    {
        LogNetErrorAlways(this, "Connected to proxy server but proxy support not enabled.");
        return;
    }
    // m_Stream is a member shared with other senders such as RemoveRPCs, so it must be emptied
    // before each message is built.
    m_Stream.Reset();
    m_Stream.Write(static_cast<UInt8>(kMsgProxyInfo));
    m_Stream.Write(static_cast<UInt32>(1));
    if (!m_Peer->Send(&m_Stream, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, m_ProxyAddress, false))
        LogNetErrorAlways(this, "Failed to send server init to proxy server.");
    else
        LogNetInfo(this, "Sending init req. to proxy server at %s", m_ProxyAddress.ToString().c_str());
}

// Expects the message number, a 32-bit version and a 16-bit port, 7 bytes in all. Port 0 means
// that no relay port was free. Scripts get kOnServerInitialized in both cases and tell them apart
// by the value: -2 with a relay port, -1 without.
void NetworkManager::ReceiveProxyInfo(RakNet::Packet* packet)
{
    RakNet::BitStream in(packet->data, packet->length, false);
    UInt32 version = 0;
    UInt16 port = 0;
    in.IgnoreBits(8);
    if (!in.Read(version) || !in.Read(port))
    {
        LogShortMessage(packet, kMsgProxyInfo);
        return;
    }
    LogNetTrace(this, "Proxy version %d", static_cast<int>(version));
    if (port != 0)
    {
        m_RelayPort = port;
        LogNetTrace(this, "Successfully initialized relay service from proxy server. Using port %u.",
                    static_cast<unsigned>(port));
        SendMessageToAllWithInt(kOnServerInitialized, -2);
    }
    else
    {
        LogNetTrace(this, "Failed to initialize relay service from proxy server. No available ports reported.");
        SendMessageToAllWithInt(kOnServerInitialized, -1);
    }
}

// Unwraps a message that the proxy passed on for a client: the outer number, the client's address,
// then the inner message from byte 7. Handlers are given firstSender, because the packet's own
// address is that of the relaying connection and would not identify the client.
void NetworkManager::ReceiveProxyRelay(RakNet::Packet* packet)
{
    // Guarantees that the inner number can be read below. A packet of 7 bytes is dropped and one
    // of 8 passes, but if byte 7 announces a timestamp, 17 bytes are needed to reach byte 16.
    if (packet->length <= kRelayHeaderSize ||
        (packet->data[kRelayHeaderSize] == RakNet::kMsgTimestamp && packet->length <= kTimestampedRelayHeaderSize))
    {
        LogShortMessage(packet, kMsgProxyServerRelay);
        return;
    }
    RakNet::BitStream in(packet->data, packet->length, false);
    RakNet::SystemAddress firstSender;
    in.IgnoreBits(8);
    in.Read(firstSender);
    const int inner = packet->data[kRelayHeaderSize] == RakNet::kMsgTimestamp
                          ? packet->data[kTimestampedRelayHeaderSize]
                          : packet->data[kRelayHeaderSize];
    switch (inner)
    {
    case RakNet::kMsgRPC:
        if (const char* error = m_Peer->HandleRPCPacket(packet->data + kRelayHeaderSize,
                                                        packet->length - kRelayHeaderSize, firstSender))
            LogNetError(this, "Error receiving proxy RPC: %s", error);
        return;
    case RakNet::kMsgDisconnectionNotice:
        LogNetInfo(this, "A proxied client has disconnected from this server. Player ID %d, IP %s",
                   FindPlayerID(firstSender), firstSender.ToString().c_str());
        PlayerDisconnected(firstSender);
        return;
    case kMsgStateUpdate:
    case kMsgStateInitial:
        if (NetLogEnabled(2))
            LogNetTrace(this, "State update from client %s, through proxy", firstSender.ToString().c_str());
        ReceiveStateUpdate(packet, kRelayHeaderSize, firstSender);
        return;
    case kMsgClientInit:
    {
        if (m_PeerType != kServer)
        {
            LogNetError(this, "Join request from %s ignored: this peer is not a server",
                        firstSender.ToString().c_str());
            return;
        }
        UInt32 version = 0;
        // Without an inner timestamp the stream stands at byte 7 here. Skipping the inner number
        // leads to the version, and AcceptNewPlayer goes on reading from the same stream behind
        // it.
        in.IgnoreBits(8);
        if (!in.Read(version))
        {
            LogShortMessage(packet, kMsgProxyServerRelay);
            return;
        }
        LogNetTrace(this, "Proxy version %d", static_cast<int>(version));
        AcceptNewPlayer(packet, &firstSender, in);
        return;
    }
    default:
        LogNetError(this, "Unhandled relayed message %d from %s", inner, packet->systemAddress.ToString().c_str());
        return;
    }
}

// A client loses its way to the server along with the proxy, so its scripts are told of a
// disconnection. Other peers just log the loss.
void NetworkManager::ProxyLost(int number)
{
    LogNetTrace(this, "Lost connection to proxy server at %s", m_ProxyAddress.ToString().c_str());
    if (m_PeerType == kClient)
        SendMessageToAllWithInt(kOnDisconnectedFromServer, number);
}

// Replaces any earlier tester, so at most one exists. The new one is kept even when Start fails,
// and its status is copied to m_TesterStatus in both cases.
bool NetworkManager::StartConnectionTest(int mode, SInt32 startTime, const char* bindHost)
{
    DestroyConnectionTester();
    RakNet::SystemAddress endpoint = m_ConnectionTestAddress;
    if (endpoint.binaryAddress == 0)
    {
        // An unset test address borrows the facilitator's IP but keeps its own port. The result is
        // stored, so a later change of facilitator does not move the test address once it holds an
        // IP.
        endpoint.binaryAddress = GetFacilitatorAddress(true).binaryAddress;
        m_ConnectionTestAddress = endpoint;
    }
    m_ConnectionTester = new ConnectionTester(endpoint);
    const bool started = m_ConnectionTester->Start(mode, startTime, bindHost);
    m_TesterStatus = m_ConnectionTester->GetStatus();
    if (!started)
        LogNetErrorAlways(this, "Connection tester failed to start towards %s", endpoint.ToString().c_str());
    return started;
}

// Can be called without a tester, since deleting a null pointer does nothing. Clearing the pointer
// keeps a second call from deleting the same object again.
void NetworkManager::DestroyConnectionTester()
{
    delete m_ConnectionTester;
    m_ConnectionTester = nullptr;
}
