/*
 * Registers a running game with a master server and fetches lists of hosts from it. The two jobs
 * use different peers: registration goes through a database plug-in on the network manager's peer,
 * queries through m_QueryPeer, which FrameUpdate drains into HandlePacket. When a job finds no
 * connection it starts one, sets its pending flag and returns; HandlePacket repeats the job once
 * the connection is accepted. m_GameType and the server address are shared by both jobs, and a
 * redirect changes the address for both. Results are announced as messages that carry a number.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include <cstdarg>
#include <algorithm>
#include <cstring>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Platform/NetworkKit/SocketLayer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(MasterServerInterface)
IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

namespace
{
const char* const kLogFile = "Runtime/Network/MasterServerInterface";
// Same order as m_HostCells: UpdateHostCells fills the cells by index, so a name moved here
// without its cell would label the wrong value.
const char* const kColumnNames[MasterServerInterface::kHostCellCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment"};
// Cells of a reply row: 0 to 3 are the master server's own, 4 to 11 the host's, 12 the server's string.
const size_t kReplyCellCount = 13;
const SInt32 kQueryIdleSeconds = 20;

// The attribute has the compiler check the values against the format; self is argument 1, so the
// format is 2 and the values start at 3. A null self logs with instance ID 0.
void Report(const MasterServerInterface* self, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Report(const MasterServerInterface* self, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogMessageString(VFormatString(format, args), 0, kLogFile, 0, kError, self ? self->GetInstanceID() : 0, 0);
    va_end(args);
}

void LogPlain(const MasterServerInterface* self, const std::string& text)
{
    LogMessageString(text, 0, kLogFile, 0, kLog, self ? self->GetInstanceID() : 0, 0);
}

SInt32 Now()
{
    return RakNet::GetWallClockSeconds();
}

// Cells of a reply, empty past the row's end.
const RakNet::DatabaseCell& CellOf(const RakNet::DatabaseRow& row, size_t index)
{
    // Static, because the function returns a reference: index 12 of a 10-cell row yields this
    // cell, which outlives the call.
    static const RakNet::DatabaseCell empty;
    return index < row.cells.size() ? row.cells[index] : empty;
}

bool IsString(const RakNet::DatabaseCell& cell)
{
    return !cell.isEmpty && cell.type == RakNet::DatabaseCell::kString;
}

double NumberOf(const RakNet::DatabaseCell& cell)
{
    return !cell.isEmpty && cell.type == RakNet::DatabaseCell::kNumeric ? cell.number : 0.0;
}

// An empty cell equals no value, not even 0, so cells not yet filled count as changed. The
// fraction is cut before the comparison: 4.7 matches 4.
bool SameNumber(const RakNet::DatabaseCell& cell, SInt64 value)
{
    return !cell.isEmpty && cell.type == RakNet::DatabaseCell::kNumeric && static_cast<SInt64>(cell.number) == value;
}
} // namespace

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return dynamic_zorva_cast<MasterServerInterface>(GetGameManager(kMasterServerInterface));
}

MasterServerInterface::MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode)
    : GlobalGameManager(allocator, mode)
{
    m_QueryPeer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    // Binary address 0 stands for not yet resolved; only the port is set here.
    m_MasterServerAddress = RakNet::SystemAddress::FromHostOrder(0, kDefaultMasterServerPort);
    for (int i = 0; i < kHostCellCount; ++i)
        m_HostCells[i].columnName = kColumnNames[i];
    m_LastQueryTime = Now();
}

MasterServerInterface::~MasterServerInterface()
{
    // The stored peer is used only while the network manager still reports the same one; a peer it
    // has replaced or released may no longer exist. The plug-in has to be detached before the
    // delete, since the peer would keep a pointer to it.
    if (m_RegistrationPeer != nullptr && m_RegistrationClient != nullptr)
    {
        NetworkManager* network = GetNetworkManagerPtr();
        if (network != nullptr && network->GetPeer() == m_RegistrationPeer)
            m_RegistrationPeer->DetachPlugin(m_RegistrationClient);
    }
    delete m_RegistrationClient;
    m_RegistrationClient = nullptr;
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_QueryPeer);
    m_QueryPeer = nullptr;
}

bool MasterServerInterface::ResolveMasterServerAddress()
{
    if (m_MasterServerAddress.binaryAddress != 0)
        return true;
    std::string ip;
    // Worked out in a copy, so a failed lookup leaves the member at 0 and the next call tries
    // again. The configured port is put back before the copy is stored.
    RakNet::SystemAddress resolved = m_MasterServerAddress;
    if (RakNet::SocketLayer::DomainNameToIP(m_DefaultHost.c_str(), ip) && resolved.SetBinaryAddress(ip.c_str()))
    {
        resolved.port = m_MasterServerAddress.port;
        m_MasterServerAddress = resolved;
        return true;
    }
    Report(this, "Cannot resolve master server address, you must be connected to the internet before using it or "
                 "set the address to something accessible to you.");
    return false;
}

void MasterServerInterface::ConnectForRegistration()
{
    NetworkManager& network = GetNetworkManager();
    if (!network.GetPeer()->Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr,
                                    0, 0, 12, 500, 0))
    {
        Report(this, "Internal error while attempting to connect to master server\n");
        SendMessageToAllWithInt(kOnFailedToConnectToMasterServer, -5);
    }
    LogNetInfo(this, "Attempting to connect to master server at %s:%d", m_MasterServerAddress.ToString(false).c_str(),
               static_cast<int>(m_MasterServerAddress.port));
    m_RegistrationPending = true;
}

// False means that nothing may be sent yet: a connection has been asked for, and the caller must
// return and leave the sending to HandlePacket, which runs RegisterHost when the connection is
// accepted.
bool MasterServerInterface::EnsureRegistrationConnection()
{
    ResolveMasterServerAddress();
    RakNet::RakPeerInterface* peer = GetNetworkManager().GetPeer();
    if (peer->IsConnected(m_MasterServerAddress, false, false) && peer->IsActive())
        return true;
    ConnectForRegistration();
    return false;
}

void MasterServerInterface::ConnectForQuery()
{
    ResolveMasterServerAddress();
    if (!m_QueryPeer->IsActive() &&
        !m_QueryPeer->Startup(1, 0, m_QueryBindHost.empty() ? nullptr : m_QueryBindHost.c_str()))
        SendMessageToAllWithInt(kOnFailedToConnectToMasterServer, -2);
    // DisconnectQueryPeer takes the plug-in off, so it is attached again for each new connection,
    // before Connect, to be in place when packets arrive.
    m_QueryPeer->AttachPlugin(&m_QueryClient);
    if (!m_QueryPeer->Connect(m_MasterServerAddress.ToString(false).c_str(), m_MasterServerAddress.port, nullptr, 0, 0,
                              12, 500, 0))
    {
        if (m_QueryPeer->NumberOfConnections() >= m_QueryPeer->GetMaximumNumberOfPeers())
            Report(this, "Internal error while connecting to master server. Too many connected peers.");
        else
        {
            Report(this, "Internal error while attempting to connect to master server.");
            SendMessageToAllWithInt(kOnFailedToConnectToMasterServer, -3);
        }
    }
}

void MasterServerInterface::SendRegistrationRow(bool withRowID)
{
    if (m_RegistrationClient == nullptr)
        return;
    // With m_RowID at -1 the cast gives 4294967295, so withRowID may be true only once the server
    // has sent an identifier. SendHostUpdate checks this; RegisterHost passes false.
    m_RegistrationClient->UpdateRow(m_GameType.c_str(), nullptr, 1, withRowID, static_cast<UInt32>(m_RowID),
                                    m_HostCells, kHostCellCount, m_MasterServerAddress);
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    // A repeated call is dropped without any message while a connection is pending or within two
    // seconds of the last send: after a send at 100 a call at 101 returns here, one at 102 goes
    // on.
    if (m_RegistrationPending || Now() - m_LastUpdateTime < 2)
        return;
    NetworkManager* network = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        Report(this, "Empty game type given during host registration, aborting");
        SendMessageToAllWithInt(kOnMasterServerEvent, 0);
        return;
    }
    if (gameName.empty())
    {
        Report(this, "Empty game name given during host registration, aborting");
        SendMessageToAllWithInt(kOnMasterServerEvent, 1);
        return;
    }
    if (network == nullptr || network->GetInternalPort() == 0)
    {
        Report(this, "It's not possible to register a host until it is running.");
        SendMessageToAllWithInt(kOnMasterServerEvent, 2);
        return;
    }
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (m_RegistrationClient == nullptr)
        m_RegistrationClient = new RakNet::LightweightDatabaseClient;
    // Attached on each registration, because the network manager's peer may be a different one
    // than last time; the peer is remembered for the destructor.
    network->GetPeer()->AttachPlugin(m_RegistrationClient);
    m_RegistrationPeer = network->GetPeer();
    // The three texts are stored by now, so the call that HandlePacket makes after connecting can
    // pass them in again.
    if (!EnsureRegistrationConnection())
        return;
    // The result does not matter here: a registration is sent even with unchanged cells, for
    // instance after a reconnect. The call must come before the trace, which reads the counts from
    // the cells.
    UpdateHostCells();
    m_LastUpdateTime = Now();
    SendRegistrationRow(false);
    m_Registered = true;
    // The counts are doubles in their cells: they are passed as integers.
    LogNetTrace(this,
                "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, "
                "\"%s\"",
                network->GetUseNat() ? "" : "non-", m_GameName.c_str(), static_cast<int>(m_HostCells[2].cell.number),
                static_cast<int>(m_HostCells[3].cell.number),
                network->IsPasswordProtected() ? "password protected" : "not password protected", m_Comment.c_str());
}

void MasterServerInterface::SendHostUpdate()
{
    // Connection first, then cells: UpdateHostCells overwrites the old values, so a change noted
    // without a connection would look unchanged at the next comparison. With no change
    // m_LastUpdateTime stays as it is, and FrameUpdate looks again next frame.
    if (!EnsureRegistrationConnection() || !UpdateHostCells())
        return;
    m_LastUpdateTime = Now();
    if (m_RowID != -1)
    {
        SendRegistrationRow(true);
        LogNetInfo(this, "Sent host update to master server with identifier %d", m_RowID);
    }
    else
    {
        SendRegistrationRow(false);
        LogNetInfo(this, "Sent new host update to master server");
    }
    m_Registered = true;
}

bool MasterServerInterface::UpdateHostCells()
{
    NetworkManager& network = GetNetworkManager();
    // Zeroed, because whole slots are compared and sent, including the bytes behind each address
    // text.
    char addresses[kIPAddressBufferSize] = {};
    const int count = GetIPAddresses(addresses);
    if (count <= 0)
        Report(this, "Could not retreive internal IP address. Host registration failed.");
    const size_t addressBytes = count > 0 ? static_cast<size_t>(count) * kIPAddressSlotSize : 0;
    // A server that also plays counts itself in both numbers: 3 connected players of at most 8 are
    // sent as 4 of 9, from a dedicated server as 3 of 8.
    const SInt64 own = m_DedicatedServer ? 0 : 1;
    const SInt64 players = static_cast<SInt64>(network.GetPlayerCount()) + own;
    const SInt64 limit = static_cast<SInt64>(network.GetMaxConnections()) + own;
    const bool password = network.IsPasswordProtected();
    const SInt64 port = network.GetInternalPort();
    const RakNet::DatabaseCell* cells[kHostCellCount];
    for (int i = 0; i < kHostCellCount; ++i)
        cells[i] = &m_HostCells[i].cell;
    // Types are checked before contents, so on the first call, with empty cells, the result is
    // false and all cells are filled. The sizes are compared before memcmp, which keeps it inside
    // the cell's bytes.
    const bool unchanged =
        SameNumber(*cells[0], network.GetUseNat() ? 1 : 0) && IsString(*cells[1]) && cells[1]->text == m_GameName &&
        SameNumber(*cells[2], players) && SameNumber(*cells[3], limit) && SameNumber(*cells[4], password ? 1 : 0) &&
        SameNumber(*cells[6], port) && !cells[5]->isEmpty && cells[5]->bytes.size() == addressBytes &&
        std::memcmp(cells[5]->bytes.data(), addresses, addressBytes) == 0 && IsString(*cells[7]) &&
        cells[7]->text == m_Comment;
    if (unchanged)
        return false;
    m_HostCells[0].cell.Set(network.GetUseNat() ? 1.0 : 0.0);
    m_HostCells[1].cell.Set(m_GameName);
    m_HostCells[2].cell.Set(static_cast<double>(players));
    m_HostCells[3].cell.Set(static_cast<double>(limit));
    m_HostCells[4].cell.Set(password ? 1.0 : 0.0);
    m_HostCells[5].cell.Set(addresses, static_cast<UInt32>(addressBytes));
    m_HostCells[6].cell.Set(static_cast<double>(port));
    m_HostCells[7].cell.Set(m_Comment);
    return true;
}

void MasterServerInterface::UnregisterHost()
{
    NetworkManager* network = GetNetworkManagerPtr();
    if (network != nullptr)
    {
        // The row has to go while the plug-in is still attached and the game type and identifier
        // are still set; the steps below take all of these away.
        if (network->GetPeer()->IsConnected(m_MasterServerAddress, false, false) && m_RegistrationClient != nullptr)
            m_RegistrationClient->RemoveRow(m_GameType.c_str(), nullptr, static_cast<UInt32>(m_RowID),
                                            m_MasterServerAddress);
        if (network->IsServer() && m_RegistrationClient != nullptr)
        {
            network->GetPeer()->DetachPlugin(m_RegistrationClient);
            // Cleared so that the destructor does not detach a second time.
            m_RegistrationPeer = nullptr;
        }
    }
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Set before the checks, so even a query that is dropped as pending or empty starts the idle
    // time of the query peer anew.
    m_LastQueryTime = Now();
    if (m_QueryPending)
        return;
    if (gameType.empty())
    {
        Report(this, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    m_GameType = gameType;
    ResolveMasterServerAddress();
    if (m_QueryPeer->IsActive() && m_QueryPeer->IsConnected(m_MasterServerAddress, false, false))
    {
        m_QueryClient.QueryTable(m_GameType.c_str(), nullptr, nullptr, 0, nullptr, 0, m_MasterServerAddress);
        return;
    }
    ConnectForQuery();
    m_QueryPending = true;
}

void MasterServerInterface::DisconnectQueryPeer()
{
    m_QueryPeer->Shutdown(200, 0, RakNet::kPriorityLow);
    m_QueryPeer->DetachPlugin(&m_QueryClient);
}

void MasterServerInterface::HandlePacket(RakNet::Packet* packet)
{
    // Guards the read of the first byte here and the length minus 1 in ReceiveHostList, which
    // would wrap around at 0.
    if (packet->length == 0)
        return;
    const std::string sender = packet->systemAddress.ToString(true);
    const int number = packet->data[0];
    RakNet::BitStream in(packet->data, packet->length, false);
    in.IgnoreBits(8);
    switch (number)
    {
    case RakNet::kMsgConnectionAccepted:
        LogNetInfo(this, "Connected to master server at %s", sender.c_str());
        if (m_RegistrationPending)
        {
            m_RegistrationPending = false;
            const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
            // The 2-second guard is for repeated calls: the registration this
            // connection was made for (after a redirect, say, moments after the
            // last update) must not be dropped by it.
            m_LastUpdateTime = 0;
            RegisterHost(type, name, comment);
        }
        if (m_QueryPending)
        {
            // Must be cleared first, or QueryHostList would return at its pending check. The
            // member may be its own argument, as assigning a string to itself changes nothing.
            m_QueryPending = false;
            QueryHostList(m_GameType);
        }
        return;
    case RakNet::kMsgConnectionAttemptFailed:
        Report(this, "Failed to connect to master server at %s", sender.c_str());
        SendMessageToAllWithInt(kOnFailedToConnectToMasterServer, 15);
        m_RegistrationPending = false;
        m_Registered = false;
        return;
    case RakNet::kMsgAlreadyConnected:
        LogNetError(this, "Already connected to the master server, the server probably hasn't cleaned up because of "
                          "an abrupt disconnection.");
        SendMessageToAllWithInt(kOnFailedToConnectToMasterServer, 16);
        m_QueryPending = false;
        return;
    case RakNet::kMsgDisconnectionNotice:
        LogNetInfo(this, "Disconnected from master server");
        SendMessageToAllWithInt(kOnDisconnectedFromMasterServer, 19);
        m_QueryPending = false;
        return;
    case RakNet::kMsgConnectionLost:
        // A server recovers by itself: SendHostUpdate finds no connection and asks for one, and
        // the accepted connection leads to RegisterHost. Others are told and have to query again.
        if (NetworkManager* network = GetNetworkManagerPtr(); network != nullptr && network->IsServer())
        {
            LogNetInfo(this, "Lost connection to master server, reconnecting and resending host info");
            m_RegistrationPending = false;
            m_Registered = false;
            SendHostUpdate();
        }
        else
        {
            Report(this, "Connection with master server lost");
            SendMessageToAllWithInt(kOnDisconnectedFromMasterServer, 20);
            m_QueryPending = false;
        }
        return;
    case RakNet::kMsgConnectionBanned:
        Report(this, "Temporarily banned from the master server");
        SendMessageToAllWithInt(kOnFailedToConnectToMasterServer, 22);
        return;
    case RakNet::kMsgDatabaseQueryReply:
        ReceiveHostList(packet);
        return;
    case RakNet::kMsgDatabaseUnknownTable:
        Report(this, "Unkown game type");
        return;
    case RakNet::kMsgDatabaseIncorrectPassword:
        Report(this, "Incorrect master server password");
        return;
    case 200:
    {
        UInt32 rowID = 0;
        if (!in.Read(rowID))
        {
            Report(this, "Row identifier from master server at %s is too short and was dropped", sender.c_str());
            return;
        }
        LogNetInfo(this, "Received identifier %u from master server", rowID);
        SendMessageToAllWithInt(kOnMasterServerEvent, 3);
        m_RowID = static_cast<SInt32>(rowID);
        return;
    }
    case 201:
        ReceiveRedirect(packet);
        return;
    case 202:
    {
        SInt32 length = 0;
        if (!in.Read(length))
        {
            Report(this, "Message from master server at %s is too short and was dropped", sender.c_str());
            return;
        }
        if (length <= 0)
            return;
        // Checked before the string is allocated, so a false length cannot ask for more memory
        // than the packet holds. With 48 unread bits there are 6 bytes, and a length of 10 is
        // dropped.
        if (static_cast<size_t>(length) > in.GetNumberOfUnreadBits() / 8)
        {
            Report(this, "Message from master server at %s claims %d bytes but carries fewer; dropped", sender.c_str(),
                   length);
            return;
        }
        std::string text(static_cast<size_t>(length), '\0');
        in.Read(text.data(), static_cast<UInt32>(length));
        LogPlain(this, "Message from master server: " + text);
        return;
    }
    default:
        LogNetError(this, "Unknown message from master server (%s) %d", sender.c_str(), number);
        return;
    }
}

void MasterServerInterface::ReceiveHostList(RakNet::Packet* packet)
{
    LogNetInfo(this, "Incoming host list query response from master server.");
    RakNet::DatabaseTable table;
    const bool decoded = RakNet::TableSerializer::DeserializeTable(packet->data + 1, packet->length - 1, table);
    // Cleared before the result is looked at: an undecodable reply leaves an empty list, not the
    // one before.
    m_HostList.clear();
    if (!decoded)
        return;
    // The receivers are found once for the whole reply.
    std::vector<SInt32> receivers;
    if (!table.rows.empty())
        CollectActiveGameObjectIDs(receivers);
    m_HostList.reserve(table.rows.size());
    for (const RakNet::DatabaseRow& row : table.rows)
    {
        // A host column sits four cells further on in the reply: the IP address, column 5, is cell
        // 9.
        const RakNet::DatabaseCell& addresses = CellOf(row, 9);
        // Name, addresses, port and the server's string are required; a row short of one is
        // skipped and the rest of the reply is still read. The NAT, player and password cells may
        // be empty and then read as 0, an empty comment as empty text.
        const bool valid = IsString(CellOf(row, 5)) && !addresses.isEmpty &&
                           addresses.type == RakNet::DatabaseCell::kBinary && !addresses.bytes.empty() &&
                           NumberOf(CellOf(row, 10)) != 0.0 && IsString(CellOf(row, 12)) &&
                           row.cells.size() >= kReplyCellCount;
        if (!valid)
        {
            Report(this, "Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = static_cast<SInt32>(NumberOf(CellOf(row, 4)));
        host.gameType = m_GameType;
        host.gameName = CellOf(row, 5).text;
        host.connectedPlayers = static_cast<SInt32>(NumberOf(CellOf(row, 6)));
        host.playerLimit = static_cast<SInt32>(NumberOf(CellOf(row, 7)));
        host.passwordProtected = NumberOf(CellOf(row, 8)) != 0.0;
        if (addresses.bytes.size() % kIPAddressSlotSize == 0)
        {
            for (size_t at = 0; at < addresses.bytes.size(); at += kIPAddressSlotSize)
            {
                const char* slot = reinterpret_cast<const char*>(addresses.bytes.data() + at);
                // The first empty slot ends the list; later ones are not read.
                if (slot[0] == '\0')
                    break;
                // A slot's text ends at its last byte even without a zero.
                host.IP.emplace_back(slot, strnlen(slot, kIPAddressSlotSize));
            }
        }
        else
            Report(this, "Malformed data inside IP information packet. Size was %d",
                   static_cast<int>(addresses.bytes.size()));
        host.port = static_cast<SInt32>(NumberOf(CellOf(row, 10)));
        host.comment = IsString(CellOf(row, 11)) ? CellOf(row, 11).text : std::string();
        host.guid = CellOf(row, 12).text;
        m_HostList.push_back(std::move(host));
        // Sent once per accepted row, after the row is in the list, so a receiver can find its
        // host as the last entry; three good rows give three rounds of messages. The loop walks
        // the local table, so a receiver that changes m_HostList does not disturb it.
        SendHostEvent(receivers);
    }
}

void MasterServerInterface::SendHostEvent(const std::vector<SInt32>& receivers)
{
    // 4 reports a host, on the same message that carries 0 to 2 for a refused registration and 3
    // for a received identifier.
    const MessageData data = MessageData::FromInt(4);
    // A receiver may destroy or deactivate others: each is looked up again.
    for (SInt32 instanceID : receivers)
    {
        Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageToComponents(kOnMasterServerEvent, data);
    }
}

void MasterServerInterface::ReceiveRedirect(RakNet::Packet* packet)
{
    RakNet::BitStream in(packet->data, packet->length, false);
    in.IgnoreBits(8);
    RakNet::SystemAddress master, facilitator;
    // Both addresses are read before anything is changed, so a short packet leaves the current
    // server in use.
    if (!in.Read(master) || !in.Read(facilitator))
    {
        Report(this, "Redirection from master server at %s is too short and was dropped",
               packet->systemAddress.ToString().c_str());
        return;
    }
    NetworkManager& network = GetNetworkManager();
    // Kept, because the member is overwritten below while the old connection must still be closed
    // by its address.
    const RakNet::SystemAddress previous = m_MasterServerAddress;
    network.ChangeFacilitator(facilitator);
    network.SetPreviousMasterServer(previous);
    m_MasterServerAddress = master;
    m_RegistrationPending = false;
    m_Registered = false;
    if (network.IsServer())
    {
        network.GetPeer()->CloseConnection(previous, true, 0, RakNet::kPriorityLow);
        LogNetInfo(this, "Redirecting master server host updates to %s", master.ToString().c_str());
        LogNetInfo(this, "Changing facilitator location to %s", facilitator.ToString().c_str());
        // With the new address not connected yet, this opens the connection, and the registration
        // follows when it is accepted.
        SendHostUpdate();
    }
    else
    {
        LogNetInfo(this, "Redirecting master server host list queries to %s", master.ToString().c_str());
        LogNetInfo(this, "Changing facilitator location to %s", facilitator.ToString().c_str());
        DisconnectQueryPeer();
        RequeryHostList();
    }
}

void MasterServerInterface::FrameUpdate()
{
    // Counted from the last send: with a rate of 10 and a send at 100 the next is due at 111. A
    // rate of 0 or less turns the updates off.
    if (m_UpdateRate > 0 && m_Registered && Now() - m_LastUpdateTime > m_UpdateRate && m_GameName.size() > 1 &&
        !m_RegistrationPending)
        SendHostUpdate();
    if (!m_QueryPeer->IsActive())
        return;
    if (!m_Registered && !m_RegistrationPending && Now() - m_LastQueryTime > kQueryIdleSeconds)
        m_QueryPeer->Shutdown(50, 0, RakNet::kPriorityLow);
    while (RakNet::Packet* packet = m_QueryPeer->Receive())
    {
        // The packet still belongs to the peer, so HandlePacket has to copy what it keeps before
        // the packet is given back.
        HandlePacket(packet);
        m_QueryPeer->DeallocatePacket(packet);
    }
}

void MasterServerInterface::QuitCleanup()
{
    m_QueryPeer->Shutdown(100, 0, RakNet::kPriorityLow);
    m_HostList.clear();
    // Back to the unresolved address, so the next use looks the default host up again.
    m_MasterServerAddress = RakNet::SystemAddress::FromHostOrder(0, kDefaultMasterServerPort);
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_RowID = -1;
    m_RegistrationPending = false;
    m_QueryPending = false;
    m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}
