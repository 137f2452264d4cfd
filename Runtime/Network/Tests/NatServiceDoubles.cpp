/*
 * Plays the remote services of the network tests inside the test process: a NAT facilitator with
 * its test endpoint, a proxy and a master server. Each double owns bare peers and acts only inside
 * Pump, which drains the packets waiting and answers them at once. What arrives is recorded in
 * members that tests inspect, and other members set how a double replies. A double that is not
 * pumped stays silent, so tests call Pump again and again while they wait.
 */
#include "Runtime/Network/Tests/NatServiceDoubles.h"

#include "Platform/NetworkKit/StringCompressor.h"

namespace
{
// One ordered channel for all answers, so they reach a receiver in the order they were sent; the
// last argument turns broadcasting off.
void SendBytes(RakNet::RakPeerInterface& peer, const RakNet::BitStream& stream, const RakNet::SystemAddress& to)
{
    peer.Send(&stream, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, to, false);
}
} // namespace

FacilitatorDouble::FacilitatorDouble() : m_Peer(StartBarePeer(8)), m_Endpoint(StartBarePeer(8))
{
}

// Serves two peers in turn. The first introduces connected peers to each other by their GUID, the
// second answers NAT type requests and port messages.
void FacilitatorDouble::Pump()
{
    while (RakNet::Packet* packet = m_Peer->ReceiveIgnoreRPC())
    {
        // An empty packet becomes -1, which matches none of the branches and is only freed.
        const int number = packet->length > 0 ? packet->data[0] : -1;
        // The stream reads the packet's own bytes without a copy, so the packet must not be freed
        // before the branches are done.
        RakNet::BitStream in(packet->data, packet->length, false);
        in.IgnoreBits(8);
        if (number == RakNet::kMsgNewIncomingConnection)
            m_Known[packet->guid.g] = packet->systemAddress;
        else if (number == RakNet::kMsgDisconnectionNotice || number == RakNet::kMsgConnectionLost)
            m_Known.erase(packet->guid.g);
        else if (number == RakNet::kMsgNatPunchthroughRequest)
        {
            ++punchRequests;
            // Stays 0 if the request is too short to hold a GUID, and the lookup then goes ahead
            // with 0.
            UInt64 target = 0;
            in.Read(target);
            RakNet::BitStream answer;
            const auto found = m_Known.find(target);
            if (found == m_Known.end())
            {
                answer.Write(static_cast<UInt8>(RakNet::kMsgNatTargetNotFound));
                answer.Write(target);
                SendBytes(*m_Peer, answer, packet->systemAddress);
            }
            else
            {
                // Both sides are told about each other: the asker gets the target's GUID and
                // address with a final 1, the target gets the asker's with a final 0.
                answer.Write(static_cast<UInt8>(RakNet::kMsgNatConnectTo));
                answer.Write(target);
                answer.Write(found->second);
                answer.Write(static_cast<UInt8>(1));
                SendBytes(*m_Peer, answer, packet->systemAddress);
                RakNet::BitStream other;
                other.Write(static_cast<UInt8>(RakNet::kMsgNatConnectTo));
                other.Write(static_cast<UInt64>(packet->guid.g));
                other.Write(packet->systemAddress);
                other.Write(static_cast<UInt8>(0));
                SendBytes(*m_Peer, other, found->second);
            }
        }
        m_Peer->DeallocatePacket(packet);
    }
    while (RakNet::Packet* packet = m_Endpoint->ReceiveIgnoreRPC())
    {
        const int number = packet->length > 0 ? packet->data[0] : -1;
        if (number == RakNet::kMsgNatTypeRequest)
        {
            RakNet::BitStream answer;
            answer.Write(static_cast<UInt8>(RakNet::kMsgNatTypeAnswer));
            answer.Write(natType);
            SendBytes(*m_Endpoint, answer, packet->systemAddress);
        }
        else if (number == 253)
        {
            RakNet::BitStream in(packet->data, packet->length, false);
            in.IgnoreBits(8);
            UInt32 port = 0;
            if (in.Read(port))
            {
                // Recorded before either switch is looked at, so a test can check the request even
                // when the double is set to stay silent.
                requestedPorts.push_back(port);
                if (connectBack)
                    m_Endpoint->Connect(packet->systemAddress.ToString(false).c_str(), static_cast<UInt16>(port),
                                        nullptr, 0);
                if (answerConnectBack)
                {
                    // Sent on the existing connection and independent of connectBack, so a test
                    // can have either reaction without the other.
                    const char answer = static_cast<char>(254);
                    m_Endpoint->Send(&answer, 1, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0,
                                     packet->systemAddress, false);
                }
            }
        }
        m_Endpoint->DeallocatePacket(packet);
    }
}

ProxyDouble::ProxyDouble(UInt32 proxyVersion, UInt16 port) : version(proxyVersion), relayPort(port), m_Peer(StartBarePeer(8))
{
}

// Wraps a message for the game server: the relay number, the client's address, then the inner
// bytes unchanged. m_Server must be known, so the server's info request has to come before any
// client message.
void ProxyDouble::ToServer(const RakNet::SystemAddress& client, const unsigned char* inner, size_t length)
{
    RakNet::BitStream out;
    out.Write(static_cast<UInt8>(kMsgProxyServerRelay));
    out.Write(client);
    out.Write(inner, static_cast<UInt32>(length));
    SendBytes(*m_Peer, out, m_Server);
}

void ProxyDouble::Pump()
{
    while (RakNet::Packet* packet = m_Peer->ReceiveIgnoreRPC())
    {
        // Copied so that the packet can be freed right away, which lets the branches below leave
        // early without a leak.
        const std::vector<unsigned char> bytes(packet->data, packet->data + packet->length);
        const RakNet::SystemAddress sender = packet->systemAddress;
        m_Peer->DeallocatePacket(packet);
        if (bytes.empty())
            continue;
        // A timestamped message carries its real number behind the timestamp header. One too short
        // to reach it keeps its first byte as the number.
        const int number = bytes[0] == RakNet::kMsgTimestamp && bytes.size() > RakNet::kTimestampHeaderSize
                               ? bytes[RakNet::kTimestampHeaderSize]
                               : bytes[0];
        if (bytes[0] == kMsgProxyInfo)
        {
            // Whoever asks for the proxy info is taken as the game server from then on; the RPC
            // and disconnect branches use this to tell it from clients.
            m_Server = sender;
            RakNet::BitStream answer;
            answer.Write(static_cast<UInt8>(kMsgProxyInfo));
            answer.Write(version);
            answer.Write(relayPort);
            SendBytes(*m_Peer, answer, sender);
        }
        else if (bytes[0] == kMsgProxyClientInit)
        {
            joins.push_back(bytes);
            // The server gets this fixed message in place of the client's own bytes, which are
            // kept in joins for the test.
            const unsigned char join[] = {kMsgClientInit, 0, 0, 0, 1, 0, 0, 0, 1};
            ToServer(sender, join, sizeof(join));
        }
        else if (bytes[0] == kMsgProxyClientState)
        {
            clientStates.push_back(bytes);
            // Drops the proxy's own message number, so the server sees the rest as if the client
            // had sent it directly.
            ToServer(sender, bytes.data() + 1, bytes.size() - 1);
        }
        else if (number == RakNet::kMsgRPC && sender != m_Server)
            ToServer(sender, bytes.data(), bytes.size());
        else if ((number == RakNet::kMsgDisconnectionNotice || number == RakNet::kMsgConnectionLost) &&
                 sender != m_Server)
        {
            // A lost connection is also passed on as a disconnection notice, so the server sees
            // one form for both.
            const unsigned char gone[] = {RakNet::kMsgDisconnectionNotice};
            ToServer(sender, gone, sizeof(gone));
        }
        else if (bytes[0] == kMsgProxyServerMessage && bytes.size() > 7)
        {
            // The header takes 7 bytes, the number and 6 bytes of address; the size test above
            // guarantees at least one byte to pass on. A 10-byte message relays its last 3 bytes
            // to the destination.
            wrapped.push_back(bytes);
            RakNet::BitStream in(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
            in.IgnoreBits(8);
            RakNet::SystemAddress destination;
            in.Read(destination);
            m_Peer->Send(reinterpret_cast<const char*>(bytes.data() + 7), static_cast<uint32_t>(bytes.size() - 7),
                         RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, destination, false);
        }
    }
}

namespace
{
// A false result makes the callers drop the whole message.
bool ReadKitString(RakNet::BitStream& in, std::string& out)
{
    return RakNet::StringCompressor::Instance()->DecodeString(&out, 4097, &in);
}

RakNet::DatabaseTable HostTable()
{
    RakNet::DatabaseTable table;
    // The types must stay in step with the cells by position: a registration's 8 cells start at
    // column 4, so its name lands in column 5 and its addresses in column 9.
    const RakNet::DatabaseCell::Type types[] = {
        RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric,
        RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kString,
        RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric,
        RakNet::DatabaseCell::kBinary,  RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kString,
        RakNet::DatabaseCell::kString};
    for (size_t i = 0; i < 13; ++i)
        table.columns.push_back({"column " + std::to_string(i), types[i]});
    return table;
}
} // namespace

MasterServerDouble::MasterServerDouble() : m_Peer(StartBarePeer(8))
{
}

void MasterServerDouble::Send(const std::vector<unsigned char>& bytes, const RakNet::SystemAddress& to)
{
    m_Peer->Send(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                 RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, to, false);
}

// Creates the table on first use and gives each row the next ID. Tests use it to prepare hosts,
// Pump to store new registrations.
void MasterServerDouble::AddRow(const std::string& table, const std::vector<RakNet::DatabaseCell>& cells)
{
    auto found = tables.find(table);
    if (found == tables.end())
        found = tables.emplace(table, HostTable()).first;
    RakNet::DatabaseRow row;
    row.rowID = nextRowID++;
    row.cells = cells;
    // Every row gets as many cells as the table has columns: a shorter one is filled up with
    // default cells, a longer one is cut.
    row.cells.resize(13);
    found->second.rows.push_back(row);
}

// Records connections, updates, removals and queries in the order they arrive. Updates are
// answered with a row ID and queries with a table; removals get no answer.
void MasterServerDouble::Pump()
{
    while (RakNet::Packet* packet = m_Peer->ReceiveIgnoreRPC())
    {
        const std::vector<unsigned char> bytes(packet->data, packet->data + packet->length);
        const RakNet::SystemAddress sender = packet->systemAddress;
        m_Peer->DeallocatePacket(packet);
        if (bytes.empty())
            continue;
        RakNet::BitStream in(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
        in.IgnoreBits(8);
        if (bytes[0] == RakNet::kMsgNewIncomingConnection)
            connected.push_back(sender);
        else if (bytes[0] == RakNet::kMsgDatabaseUpdateRow)
        {
            Update update;
            update.marker.resize(3);
            UInt8 count = 0;
            // The order of these reads is the layout of the message. The row ID is present only
            // when its flag is set, and the first failed read drops the message without a record
            // or an answer.
            if (!in.Read(update.marker.data(), 3) || !ReadKitString(in, update.table) || !in.Read(update.password) ||
                !in.Read(update.mode) || !in.Read(update.hasRowID) || (update.hasRowID && !in.Read(update.rowID)) ||
                !in.Read(count))
                continue;
            bool good = true;
            for (UInt8 i = 0; i < count && good; ++i)
            {
                RakNet::DatabaseCellUpdate cell;
                UInt8 type = 0;
                good = ReadKitString(in, cell.columnName) && in.Read(type) &&
                       RakNet::TableSerializer::ReadCellValue(static_cast<RakNet::DatabaseCell::Type>(type), in,
                                                              cell.cell);
                // A cell that failed is added too, but the update is then discarded as a whole, so
                // tests see only complete ones.
                update.cells.push_back(cell);
            }
            if (!good)
                continue;
            updates.push_back(update);
            UInt32 rowID = update.hasRowID ? update.rowID : 0;
            // Only a registration without an ID creates a row. An update with one is recorded and
            // answered with the same ID, while the stored row keeps its old cells.
            if (!update.hasRowID)
            {
                // Four leading cells, the 8 of a registration and the key give the 13 columns.
                std::vector<RakNet::DatabaseCell> cells(4);
                for (auto& own : cells)
                    own.Set(1.0);
                for (const auto& cell : update.cells)
                    cells.push_back(cell.cell);
                RakNet::DatabaseCell text;
                text.Set(std::string("host-key"));
                cells.push_back(text);
                // Read before AddRow, which gives this ID to the new row and then moves the
                // counter on.
                rowID = nextRowID;
                AddRow(update.table, cells);
            }
            RakNet::BitStream answer;
            answer.Write(static_cast<UInt8>(200));
            answer.Write(rowID);
            Send(BytesOf(answer), sender);
        }
        else if (bytes[0] == RakNet::kMsgDatabaseRemoveRow)
        {
            std::string table;
            bool password = false;
            UInt32 rowID = 0;
            if (ReadKitString(in, table) && in.Read(password) && in.Read(rowID))
                removals.emplace_back(table, rowID);
        }
        else if (bytes[0] == RakNet::kMsgDatabaseQuery)
        {
            // Read only to get past it to the table name.
            unsigned char marker[3];
            std::string table;
            if (!in.Read(marker, 3) || !ReadKitString(in, table))
                continue;
            // Recorded before the lookup, so a query for an unknown table is listed as well.
            queries.push_back(table);
            const auto found = tables.find(table);
            if (found == tables.end())
            {
                Send({RakNet::kMsgDatabaseUnknownTable}, sender);
                continue;
            }
            RakNet::BitStream reply;
            reply.Write(static_cast<UInt8>(RakNet::kMsgDatabaseQueryReply));
            RakNet::TableSerializer::SerializeTable(found->second, reply);
            Send(BytesOf(reply), sender);
        }
    }
}
