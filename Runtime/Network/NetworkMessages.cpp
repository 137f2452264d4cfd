// The manager's packet dispatch: the kit's connection events, the join
// handshake (131 from a client, 129 from the server) and state messages.
// Every field read from a packet is checked; a message too short for its
// fields is dropped with an error line.
#include <cmath>

#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"

namespace
{
// Written as a 32-bit field right after the message number in the join request (131, or 132
// through a proxy) and in the server's answer (129), so its width and place must match what the
// readers of those messages take out.
const UInt32 kProtocolVersion = 1;

std::string SenderText(const RakNet::Packet* packet)
{
    return packet->systemAddress.ToString(true);
}
} // namespace

// The number is passed in rather than read from the packet, because the packet may be too short to
// hold it; callers then pass -1.
void NetworkManager::LogShortMessage(RakNet::Packet* packet, int number)
{
    LogNetError(this, "Message %d from %s is too short and was dropped", number, SenderText(packet).c_str());
}

// The address is remembered only once the ping has gone out, so a null or unparsable host, or a
// failed ping, leaves the list of pinged hosts and the connect-by-ping flag as they were.
bool NetworkManager::PingForConnect(const char* host, UInt16 port)
{
    RakNet::SystemAddress address;
    if (host == nullptr || !address.SetBinaryAddress(host))
        return false;
    // The port is filled in separately because HandlePong compares the stored address with the
    // pong's sender.
    address.port = port;
    if (!m_Peer->Ping(address.ToString(false).c_str(), port, false))
        return false;
    m_PingedHosts.push_back(address);
    SetConnectByPing(true);
    return true;
}

// Dispatches on number, not on the first data byte, since a timestamp may come first. The frequent
// messages leave before the switch; failures of a connection attempt are logged and passed to
// scripts with the kit's message number as the reason.
void NetworkManager::HandlePacket(RakNet::Packet* packet, int number)
{
    // State messages come many a frame: the sender's text is made only for log lines.
    if (number == kMsgStateUpdate || number == kMsgStateInitial)
    {
        // Offset 0 because a direct message starts at the packet's first byte; the whole packet
        // goes along, with any timestamp still in front.
        ReceiveStateUpdate(packet, 0, packet->systemAddress);
        return;
    }
    // Relayed messages carry a proxied player's state as often: from the proxy in use, straight on.
    if (number == kMsgProxyServerRelay && m_UseProxy && IsFromProxy(packet->systemAddress))
    {
        ReceiveProxyRelay(packet);
        return;
    }
    const std::string sender = SenderText(packet);
    switch (number)
    {
    case 1:
        return;
    case RakNet::kMsgRPC:
        // The call returns null on success and otherwise the text to log, so a failed RPC costs
        // one error line and the packet.
        if (const char* error = m_Peer->HandleRPCPacket(packet->data, packet->length, packet->systemAddress))
            LogNetError(this, "%s", error);
        return;
    case RakNet::kMsgConnectionAccepted:
        HandleConnectionAccepted(packet);
        return;
    case RakNet::kMsgConnectionAttemptFailed:
        LogNetErrorAlways(this,
                          "The connection request to %s failed. Are you sure the server can be connected to?",
                          sender.c_str());
        SendMessageToAllWithInt(kOnFailedToConnect, number);
        return;
    case RakNet::kMsgAlreadyConnected:
        LogNetError(this,
                    "Failed to connect to %s because this system is already connected. This can occur when the "
                    "network connection is disconnected too quickly for the remote system to receive the disconnect "
                    "notification, for example when using Network.Disconnect(0).",
                    sender.c_str());
        SendMessageToAllWithInt(kOnFailedToConnect, number);
        return;
    case RakNet::kMsgNewIncomingConnection:
        // The connection-test endpoint connecting back: the test has its answer.
        if (packet->systemAddress == m_ConnectionTestAddress)
        {
            // The return below is taken with or without a tester, so a connection from the test
            // endpoint is neither logged as a new client nor closed as an unwanted one.
            if (m_ConnectionTester != nullptr)
            {
                m_TesterStatus = 2;
                m_ConnectionTester->ReportIncomingConnection();
            }
            return;
        }
        // A server only logs here. The player gets an ID and a table entry when its join request
        // (131) arrives and AcceptNewPlayer runs; a peer that is not a server closes the
        // connection at once.
        if (m_PeerType == kServer)
            LogNetInfo(this, "New connection established (%s)", sender.c_str());
        else
        {
            m_Peer->CloseConnection(packet->systemAddress, true, 0, RakNet::kPriorityLow);
            LogNetError(this, "New incoming connection but not a server.");
        }
        return;
    case RakNet::kMsgNoFreeIncomingConnections:
        LogNetErrorAlways(this, "The system we attempted to connect to is not accepting new connections.");
        SendMessageToAllWithInt(kOnFailedToConnect, number);
        return;
    case RakNet::kMsgDisconnectionNotice:
    case RakNet::kMsgConnectionLost:
        HandleConnectionEnded(packet, number);
        return;
    case RakNet::kMsgPublicKeyMismatch:
        LogNetErrorAlways(this,
                          "We preset an RSA public key which does not match what the system we connected to is using.");
        SendMessageToAllWithInt(kOnFailedToConnect, number);
        return;
    case RakNet::kMsgConnectionBanned:
        LogNetErrorAlways(this, "We are banned from the system we attempted to connect to.");
        SendMessageToAllWithInt(kOnFailedToConnect, number);
        return;
    case RakNet::kMsgInvalidPassword:
        if (IsFromProxy(packet->systemAddress))
            LogNetErrorAlways(this, "The proxy server is using a password and has refused our connection because we "
                                    "did not set it correctly.");
        else
            LogNetErrorAlways(this, "The remote system is using a password and has refused our connection because "
                                    "we did not set the correct password.");
        SendMessageToAllWithInt(kOnFailedToConnect, number);
        return;
    case RakNet::kMsgModifiedPacket:
        LogNetErrorAlways(this, "A packet has been tampered with in transit.");
        return;
    case RakNet::kMsgPong:
        HandlePong(packet);
        return;
    case kMsgServerInit:
        ReceiveServerInit(packet);
        return;
    case kMsgRemoveRPCs:
        ReceiveRemoveRPCs(packet);
        return;
    case kMsgClientInit:
        // Only a server hands out player IDs and view-ID batches, so any other peer drops the
        // request before reading it.
        if (m_PeerType != kServer)
        {
            LogNetError(this, "Join request from %s ignored: this peer is not a server", sender.c_str());
            return;
        }
        {
            // The extra braces keep the stream local: without them the later case labels would
            // jump past its initialisation, which C++ forbids. The 8 bits skipped are the message
            // number, as AcceptNewPlayer expects the stream at the protocol version.
            RakNet::BitStream in(packet->data, packet->length, false);
            in.IgnoreBits(8);
            AcceptNewPlayer(packet, nullptr, in);
        }
        return;
    case RakNet::kMsgNatTargetNotConnected:
    case RakNet::kMsgNatTargetConnectionLost:
    case RakNet::kMsgNatPunchthroughFailed:
    case RakNet::kMsgNatPunchthroughSucceeded:
        HandleNatOutcome(packet, number);
        return;
    case kMsgProxyServerRelay:
    case kMsgProxyInfo:
        // Only the proxy in use may speak for the players behind it.
        if (!m_UseProxy || !IsFromProxy(packet->systemAddress))
        {
            LogNetError(this, "Message %d from %s dropped: it is taken only from the proxy server in use", number,
                        sender.c_str());
            return;
        }
        if (number == kMsgProxyServerRelay)
            ReceiveProxyRelay(packet);
        else
            ReceiveProxyInfo(packet);
        return;
    default:
        LogNetError(this, "Unhandled message %d from %s", packet->length > 0 ? packet->data[0] : -1, sender.c_str());
        return;
    }
}

// Every pong is logged, but only one from a host recorded by PingForConnect, while connect-by-ping
// is set, leads to a connection.
void NetworkManager::HandlePong(RakNet::Packet* packet)
{
    LogNetMessageAlways(this, "Received pong from %s", SenderText(packet).c_str());
    if (!m_ConnectByPing)
        return;
    bool pinged = false;
    for (const RakNet::SystemAddress& host : m_PingedHosts)
        pinged = pinged || host == packet->systemAddress;
    if (!pinged)
    {
        LogNetInfo(this, "Pong from %s was not asked for; not connecting", SenderText(packet).c_str());
        return;
    }
    // Flag and list are cleared before connecting, so when several hosts were pinged the first to
    // answer wins and later pongs are only logged.
    m_ConnectByPing = false;
    m_PingedHosts.clear();
    ConnectTo(packet->systemAddress.ToString(false).c_str(), packet->systemAddress.port, m_ConnectPassword);
}

// Tells by address what has accepted the connection: the facilitator, the proxy of a server, or
// else the server to join (directly or through the proxy), to which the join request is sent. The
// service cases must come first, or a join request would go to them.
void NetworkManager::HandleConnectionAccepted(RakNet::Packet* packet)
{
    const RakNet::SystemAddress& sender = packet->systemAddress;
    if (sender == m_FacilitatorAddress && (m_UseNat || m_PeerType == kServer))
    {
        LogNetInfo(this, "Connected to facilitator at %s\n", sender.ToString().c_str());
        // A server only needs to stay connected to the facilitator. A client was connecting to it
        // for the punch-through, which can start only now that the facilitator is reachable.
        if (m_UseNat && m_PeerType != kServer)
        {
            LogNetInfo(this, "Doing NAT punch through to %s using %s\n", m_NatTarget.ToString().c_str(),
                       m_FacilitatorAddress.ToString().c_str());
            m_NatPunchthrough.OpenNAT(m_NatTarget, m_FacilitatorAddress);
        }
        return;
    }
    if (IsFromProxy(sender) && m_PeerType == kServer)
    {
        ProxyConnected();
        return;
    }

    m_Stream.Reset();
    RakNet::SystemAddress target = sender;
    if (m_UseProxy)
    {
        // Layout for the proxy: number 132, version, the real server's address, a password flag,
        // then length and bytes only when the flag is set, the use-NAT bit and a 32-bit 1. The
        // fields carry no tags, so the reader depends on this exact order.
        m_Stream.Write(static_cast<UInt8>(kMsgProxyClientInit));
        m_Stream.Write(kProtocolVersion);
        // The address must already be that of the server to join, since the sender of this packet
        // is not used for it on the proxy path.
        m_Stream.Write(m_ServerAddress);
        m_Stream.Write(!m_ConnectPassword.empty());
        if (!m_ConnectPassword.empty())
        {
            m_Stream.Write(static_cast<UInt32>(m_ConnectPassword.size()));
            m_Stream.Write(m_ConnectPassword.data(), static_cast<UInt32>(m_ConnectPassword.size()));
        }
        m_Stream.Write(m_UseNat);
        m_Stream.Write(static_cast<UInt32>(1));
        LogNetInfo(this, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
        target = m_ProxyAddress;
    }
    else
    {
        m_Stream.Write(static_cast<UInt8>(kMsgClientInit));
        m_Stream.Write(kProtocolVersion);
        // On a direct connection the sender is the server. ReceiveServerInit later accepts a 129
        // from this address alone.
        m_ServerAddress = sender;
    }
    // Reset for each new join, because ReceiveServerInit ignores a 129 while the flag is still
    // set.
    m_ServerInitReceived = false;
    if (!m_Peer->Send(&m_Stream, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, target, false))
        LogNetErrorAlways(this, "Failed to send client init to server.");
    LogNetInfo(this, "Connected to %s\n", sender.ToString().c_str());
}

// Registers a player and answers with message 129: IDs, batch size and the view-ID batches it may
// use. relayAddress is null for a direct client; for one behind the proxy it is the client's
// address, while the packet's sender is where the answer goes.
void NetworkManager::AcceptNewPlayer(RakNet::Packet* packet, const RakNet::SystemAddress* relayAddress,
                                     RakNet::BitStream& in)
{
    const RakNet::SystemAddress& address = relayAddress ? *relayAddress : packet->systemAddress;
    // A second request from the same address would otherwise add a second table entry and use up
    // another set of view-ID batches. This test and the version read come before any state
    // changes, so a rejected request consumes no player ID.
    if (FindPlayerByAddress(address) != nullptr)
    {
        LogNetError(this, "Repeated join request from %s ignored", address.ToString().c_str());
        return;
    }
    UInt32 version = 0;
    if (!in.Read(version))
    {
        LogShortMessage(packet, kMsgClientInit);
        return;
    }

    // IDs come from a counter that is not lowered when a player leaves: after player 3 the next to
    // join gets 4, even if 3 has gone.
    const SInt32 playerID = m_HighestPlayerID + 1;
    m_HighestPlayerID = playerID;
    LogNetTrace(this, "Network protocol version %d connected", static_cast<int>(version));

    PlayerTableEntry entry;
    entry.playerID = playerID;
    entry.slotIndex = AllocatePlayerIndex();
    entry.guid = packet->guid.ToString();
    // The scratch stream is shared by the whole manager, so nothing that also writes to it may run
    // between this reset and the send below.
    m_Stream.Reset();
    if (relayAddress)
    {
        entry.address = *relayAddress;
        entry.proxied = true;
        LogNetInfo(this, "Registering new proxied client %s", relayAddress->ToString().c_str());
        // For a proxied client the 129 is wrapped: number 134 and the client's address go first,
        // and the ordinary message follows in the same stream.
        m_Stream.Write(static_cast<UInt8>(kMsgProxyServerMessage));
        m_Stream.Write(*relayAddress);
    }
    else
    {
        entry.address = packet->systemAddress;
        entry.proxied = false;
    }
    // The entry has to stay the last one until SendBufferedRPCs is called with m_Players.back().
    m_Players.push_back(entry);

    const UInt32 batchSize = m_Allocator.GetBatchSize();
    // Rounds up to whole batches: for 100 free IDs, a batch size of 50 gives 99 / 50 + 1 = 2, and
    // a size of 30 gives 99 / 30 + 1 = 4.
    const UInt32 wanted = (static_cast<UInt32>(m_MinimumFreeViewIDs) - 1) / batchSize + 1;
    std::vector<UInt32> batches;
    for (UInt32 i = 0; i < wanted; ++i)
    {
        const UInt32 batch = m_Allocator.AllocateBatch(playerID);
        // When the allocator runs out the player still joins with the batches obtained so far,
        // possibly none; the count sent below is the real one, not the number wanted.
        if (batch == NetworkViewIDAllocator::kInvalidBatch)
            break;
        batches.push_back(batch);
    }
    m_Stream.Write(static_cast<UInt8>(kMsgServerInit));
    m_Stream.Write(kProtocolVersion);
    m_Stream.Write(m_PlayerID);
    m_Stream.Write(playerID);
    m_Stream.Write(batchSize);
    m_Stream.Write(static_cast<UInt32>(batches.size()));
    for (UInt32 batch : batches)
        m_Stream.Write(batch);
    LogNetTrace(this, "Allocated %d batches of size %d for player %d", static_cast<int>(batches.size()),
                static_cast<int>(batchSize), playerID);

    // Sent to the packet's sender, which for a proxied client is the proxy and not entry.address.
    // A failed send is only logged, and the player stays in the table.
    if (m_Peer->Send(&m_Stream, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, packet->systemAddress, false))
        LogNetInfo(this, "Sent initalization to player %d", playerID);
    else
        LogNetErrorAlways(this, "Failed to send initialization message to new client");
    // The buffered calls go out after the 129, which gives the client its player ID and view IDs;
    // scripts are told last, when the entry is complete.
    SendBufferedRPCs(m_Players.back());
    SendMessageToAllWithInt(kOnPlayerConnected, playerID);
}

// The client's side of the handshake. Everything is read and checked before the first member
// changes, so a refused message leaves the player ID, the allocator and the player table
// untouched.
void NetworkManager::ReceiveServerInit(RakNet::Packet* packet)
{
    // Through a proxy the 129 arrives from the proxy's address, although m_ServerAddress still
    // names the real server at this point.
    const RakNet::SystemAddress expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
    if (m_PeerType == kServer || packet->systemAddress != expected || m_ServerInitReceived)
    {
        LogNetError(this, "Server initialization from %s ignored: not from the server joined, or repeated",
                    SenderText(packet).c_str());
        return;
    }
    RakNet::BitStream in(packet->data, packet->length, false);
    UInt8 number = 0;
    UInt32 version = 0, batchSize = 0, batchCount = 0;
    SInt32 serverID = 0, playerID = 0;
    if (!in.Read(number) || !in.Read(version) || !in.Read(serverID) || !in.Read(playerID) || !in.Read(batchSize) ||
        !in.Read(batchCount))
    {
        LogShortMessage(packet, kMsgServerInit);
        return;
    }
    // Bounds the count by what the packet can hold before memory is reserved for it: 64 unread
    // bits allow at most 2 batches. It also ensures that the reads in the loop below have their 32
    // bits.
    if (batchCount > in.GetNumberOfUnreadBits() / 32)
    {
        LogShortMessage(packet, kMsgServerInit);
        return;
    }
    // With an empty batch list the loop below would not run, and a size of 0 would reach the
    // allocator.
    if (batchSize == 0)
    {
        LogNetError(this, "Server initialization from %s refused: batch size 0", SenderText(packet).c_str());
        return;
    }
    std::vector<UInt32> batches(batchCount);
    for (UInt32& batch : batches)
    {
        in.Read(batch);
        // The last ID of the batch: batch 2 of size 50 covers 100 to 149, as (2 + 1) * 50 - 1 =
        // 149. The sum is done in 64 bits so that a large batch number cannot wrap round and pass
        // the limit.
        const UInt64 last = (static_cast<UInt64>(batch) + 1) * batchSize - 1;
        if (last > NetworkViewID::kMaxAllocatedID)
        {
            LogNetError(this, "Server initialization from %s refused: batch %u passes the largest view ID",
                        SenderText(packet).c_str(), batch);
            return;
        }
    }

    m_PlayerID = playerID;
    // The allocator is set up with the server's batch size before the batches are fed, as a batch
    // number stands for a range of IDs only together with that size.
    m_Allocator.Clear(batchSize, static_cast<UInt32>(m_MinimumFreeViewIDs), serverID, playerID);
    for (UInt32 batch : batches)
        m_Allocator.FeedAvailableBatch(batch);

    // The server becomes an entry in the client's own table, under the address its packets come
    // from (the proxy's when one is used), so FindPlayerID can name the sender of a state message.
    PlayerTableEntry server;
    server.playerID = serverID;
    server.slotIndex = 0;
    server.address = packet->systemAddress;
    m_Players.push_back(server);

    m_ServerInitReceived = true;
    // The role changes only after the IDs, the batches and the server's entry are in place, so
    // scripts told of the connection below find them ready.
    m_PeerType = kClient;
    m_SendGroupMask = 0xFFFFFFFFu;
    // From here on the proxy stands in for the server, matching the address just stored in the
    // server's entry.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendMessageToAll(kOnConnectedToServer);
    LogNetInfo(this, "Set player ID to %d\n", m_PlayerID);
}

// Sorts out the support services by address before it looks at the role. The order matters: a
// server that lost its facilitator or proxy would otherwise search for it among the players.
void NetworkManager::HandleConnectionEnded(RakNet::Packet* packet, int number)
{
    const RakNet::SystemAddress& sender = packet->systemAddress;
    // A server that has moved on to another master server or facilitator expects the old
    // connection to end, so nothing is reported.
    if ((sender == m_PreviousMasterServer || sender == m_PreviousFacilitator) && m_PeerType == kServer)
        return;
    if (sender == m_ConnectionTestAddress)
        return;
    if (sender == m_FacilitatorAddress && m_PeerType == kServer)
    {
        FacilitatorLost();
        return;
    }
    if (IsFromProxy(sender))
    {
        ProxyLost(number);
        return;
    }
    if (m_PeerType == kServer)
    {
        LogNetInfo(this, "A client has disconnected from this server. Player ID %d, IP %s", FindPlayerID(sender),
                   sender.ToString().c_str());
        PlayerDisconnected(sender);
        return;
    }
    LogNetMessageAlways(this, "The server has disconnected from the client. Most likely the server has shut down.");
    ServerLost(number);
}

// Scripts are told first, while the peer type and the player table still describe the lost
// connection; reason is the kit's message number.
void NetworkManager::ServerLost(int reason)
{
    SendMessageToAllWithInt(kOnDisconnectedFromServer, reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

// Works in three steps: mark the entry, tell the scripts, then remove it. The player can thus
// still be looked up by ID while scripts react. An address with no entry is only logged.
void NetworkManager::PlayerDisconnected(const RakNet::SystemAddress& address)
{
    const SInt32 playerID = FindPlayerID(address);
    if (playerID == -1)
    {
        LogNetErrorAlways(this, "A client which was not in the connected player list disconnected. ???");
        return;
    }
    // The mark makes BroadcastRPC pass over this player, so calls sent by scripts in the handler
    // below do not go to a closed connection.
    for (PlayerTableEntry& entry : m_Players)
        if (entry.playerID == playerID)
            entry.disconnecting = true;
    SendMessageToAllWithInt(kOnPlayerDisconnected, playerID);
    // The entry is searched for again after the scripts have run, instead of keeping an iterator
    // across the call, which a change to the vector would invalidate.
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
    {
        if (it->address != address)
            continue;
        // The range check skips an entry without a valid slot, such as the default -1 of a missing
        // one; otherwise the slot is marked free.
        if (it->slotIndex >= 0 && static_cast<size_t>(it->slotIndex) < m_UsedPlayerSlots.size())
            m_UsedPlayerSlots[it->slotIndex] = false;
        m_Players.erase(it);
        // The erase invalidates the iterator, so the loop must end here.
        break;
    }
}

// Reads number, optional timestamp and view ID, checks that the sender may update that view, and
// only then lets the view read the rest of the stream. An offset above 0 skips what a relay put in
// front of the state message.
void NetworkManager::ReceiveStateUpdate(RakNet::Packet* packet, UInt32 offset, const RakNet::SystemAddress& sender)
{
    // Checked first because the subtraction below is unsigned and would wrap to a huge length.
    if (offset >= packet->length)
    {
        LogShortMessage(packet, -1);
        return;
    }
    RakNet::BitStream in(packet->data + offset, packet->length - offset, false);
    UInt8 number = 0;
    double timestamp = -1.0;
    if (!in.Read(number))
    {
        LogShortMessage(packet, -1);
        return;
    }
    // A timestamped message has the kit's number first, then 64 bits of milliseconds, then the
    // real number. A time of 2500 becomes 2.5 seconds; without a timestamp the value stays -1.0.
    if (number == RakNet::kMsgTimestamp)
    {
        UInt64 time = 0;
        if (in.Read(time))
            timestamp = RakTimeToSeconds(time);
        if (!in.Read(number))
        {
            LogShortMessage(packet, RakNet::kMsgTimestamp);
            return;
        }
    }
    NetworkViewID viewID;
    if (!viewID.Read(in))
    {
        LogShortMessage(packet, number);
        return;
    }
    const SInt32 senderID = FindPlayerID(sender);
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        LogNetError(this, "Received state update for view id' %s' but the NetworkView doesn't exist",
                    viewID.ToString().c_str());
        return;
    }
    // The group comes from the local view, not from the message, so the sender cannot choose which
    // receive mask applies.
    if (!IsReceivingEnabled(sender, view->GetGroup()))
    {
        LogNetInfo(this, "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                   viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (m_PeerType == kClient)
    {
        // A non-zero owner address marks a view this client owns; its state flows from here to the
        // server, and an incoming update would overwrite it.
        if (view->GetOwnerAddress().binaryAddress != 0)
        {
            LogNetError(this, "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        // A client takes state from one address alone, even for views owned by other players,
        // because their updates reach it through the server or the proxy.
        const RakNet::SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != expected)
        {
            LogNetError(this,
                        "State update was received from someone else than the server. Packet was ignored. Sender "
                        "was %s",
                        sender.ToString().c_str());
            return;
        }
    }
    else if (m_PeerType == kServer)
    {
        // Only the view's owner may move it.
        if (FindViewIDOwner(viewID) != senderID || senderID == -1)
        {
            LogNetError(this, "State update for view '%s' from %s, which does not own it. Packet was ignored.",
                        viewID.ToString().c_str(), sender.ToString().c_str());
            return;
        }
    }
    else
    {
        LogNetError(this, "State update from %s received while not connected. Packet was ignored.",
                    sender.ToString().c_str());
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderID;
    info.viewID = viewID;
    // The stream now stands just behind the view ID, and number tells the view whether this is a
    // 127 or a 128.
    view->ReceiveState(in, info, number);
}
