// Kit peers over loopback: the handshake's outcomes, the ends of connections,
// ordered delivery, timestamps in the receiver's clock, RPCs, forged events,
// unconnected ping, plug-ins. Every peer binds 127.0.0.1 on a port the system
// picks; every wait is bounded.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/KitLog.h"
#include "Platform/NetworkKit/RakPeerInterface.h"

using namespace RakNet;

namespace
{

// Peers come from the kit's factory and have to go back through it, so the smart pointer must not
// use plain delete.
struct KitPeerDeleter
{
    void operator()(RakPeerInterface* peer) const { RakNetworkFactory::DestroyRakPeerInterface(peer); }
};
using KitPeerPtr = std::unique_ptr<RakPeerInterface, KitPeerDeleter>;

// Port 0 asks the system for a free port, so tests can run side by side. The start-up is checked
// with EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one.
KitPeerPtr StartPeer(uint16_t maxConnections = 4)
{
    KitPeerPtr peer(RakNetworkFactory::GetRakPeerInterface());
    EXPECT_TRUE(peer->Startup(maxConnections, 0, "127.0.0.1"));
    return peer;
}

// The bound address with the port the system picked. It is meaningful only for a started peer; a
// stopped one reports the unassigned address.
SystemAddress AddressOf(const KitPeerPtr& peer)
{
    return peer->GetInternalID();
}

// An owned copy of a packet, needed because WaitFor hands the packet back to the peer before it
// returns.
struct Received
{
    std::vector<unsigned char> data;
    SystemAddress sender;
    RakNetGUID guid;
};

// Takes packets until one whose number (behind a timestamp too) is `number`,
// or until the time runs out; the others are dropped. ignoreRPC picks
// ReceiveIgnoreRPC.
bool WaitFor(RakPeerInterface& peer, unsigned char number, Received& out, int milliseconds = 3000,
             bool ignoreRPC = true)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Waiting for a later message discards earlier ones on the way, so a test that needs several
    // must wait for them in their order of arrival.
    while (std::chrono::steady_clock::now() < end)
    {
        Packet* packet = ignoreRPC ? peer.ReceiveIgnoreRPC() : peer.Receive();
        if (packet == nullptr)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        unsigned char found = packet->data[0];
        // Behind a timestamp the real number sits after the nine header bytes. The length check
        // keeps that index inside the packet; a stamped packet without a number is matched by its
        // first byte.
        if (found == kMsgTimestamp && packet->length > kTimestampHeaderSize)
            found = packet->data[kTimestampHeaderSize];
        if (found == number)
        {
            // Everything needed is copied before DeallocatePacket, after which the packet must not
            // be touched.
            out.data.assign(packet->data, packet->data + packet->length);
            out.sender = packet->systemAddress;
            out.guid = packet->guid;
            peer.DeallocatePacket(packet);
            return true;
        }
        peer.DeallocatePacket(packet);
    }
    return false;
}

bool WaitFor(RakPeerInterface& peer, unsigned char number, int milliseconds = 3000)
{
    Received ignored;
    return WaitFor(peer, number, ignored, milliseconds);
}

// Pumps both peers until the client has 14 and the server 17.
void ConnectPair(const KitPeerPtr& server, const KitPeerPtr& client, const char* password = "")
{
    // A failed ASSERT in here leaves only this helper and not the calling test, which goes on and
    // fails at its own later checks.
    ASSERT_TRUE(client->Connect("127.0.0.1", AddressOf(server).port, password, static_cast<int>(std::strlen(password))));
    // The server is not polled during this wait, so the handshake must finish without calls to its
    // Receive. Its own event stays queued until the next line asks for it. Both events are
    // consumed here, which lets tests assume an empty start.
    ASSERT_TRUE(WaitFor(*client, kMsgConnectionAccepted));
    ASSERT_TRUE(WaitFor(*server, kMsgNewIncomingConnection));
}

// A bound UDP socket on 127.0.0.1 that never answers.
class SilentPort
{
public:
    // Port 0 lets the system choose, and getsockname reads the choice back. Holding the socket
    // open matters: the port stays taken, and datagrams sent to it are swallowed instead of being
    // rejected by the system as undeliverable.
    SilentPort()
    {
        m_Socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_Socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_Port = ntohs(address.sin_port);
    }
    ~SilentPort() { close(m_Socket); }
    uint16_t Port() const { return m_Port; }

private:
    int m_Socket;
    uint16_t m_Port = 0;
};

// Redirects the kit's log for the lifetime of the object and restores the previous handler
// afterwards. The lines are static because the handler is a plain function pointer with no object
// to reach, so they are shared by all captures and survive them.
class KitLogCapture
{
public:
    KitLogCapture() { m_Previous = SetKitLogHandler(&Hook); }
    ~KitLogCapture() { SetKitLogHandler(m_Previous); }
    // Returns a copy taken under the lock, so the caller can look through it while further lines
    // arrive.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Store();
    }

private:
    // Guards the shared lines, since the kit may log from a thread other than the test's.
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Store()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Hook(const char* line)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().push_back(line);
    }
    KitLogHandler m_Previous;

public:
    // A test that counts lines must call this first, because earlier captures leave theirs behind.
    static void Clear()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Store().clear();
    }
};

} // namespace

TEST(KitPeer, HandshakeOutcomes)
{
    const struct
    {
        const char* name;
        const char* serverPassword;
        const char* clientPassword;
        bool serverFullAlready; // a first client takes the only incoming slot
        bool connectTwice;      // the same client connects a second time
        // The one event the client must get. Refusals arrive this way too: Connect itself returns
        // true in every row, as it merely starts the attempt.
        unsigned char clientEvent;
        bool serverSeesClient;
    } cases[] = {
        {"right password", "secret", "secret", false, false, kMsgConnectionAccepted, true},
        {"no passwords", "", "", false, false, kMsgConnectionAccepted, true},
        {"wrong password", "secret", "guess", false, false, kMsgInvalidPassword, false},
        {"password not asked for", "", "secret", false, false, kMsgInvalidPassword, false},
        {"no free incoming connections", "", "", true, false, kMsgNoFreeIncomingConnections, false},
        {"already connected", "", "", false, true, kMsgAlreadyConnected, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the peers and therefore destroyed after them, so what they log while
        // shutting down is still captured.
        KitLogCapture quiet;
        KitPeerPtr server = StartPeer();
        server->SetIncomingPassword(c.serverPassword, static_cast<int>(std::strlen(c.serverPassword)));
        // Declared outside the `if` so that the first client stays connected for the whole case.
        // Ending its life in the inner block would free the slot that must be taken.
        KitPeerPtr first;
        if (c.serverFullAlready)
        {
            // The server was started for four connections, so it is this incoming limit and not
            // the total that turns the next client away.
            server->SetMaximumIncomingConnections(1);
            first = StartPeer();
            ConnectPair(server, first);
        }
        KitPeerPtr client = StartPeer();
        if (c.connectTwice)
            ConnectPair(server, client);
        ASSERT_TRUE(client->Connect("127.0.0.1", AddressOf(server).port, c.clientPassword,
                                    static_cast<int>(std::strlen(c.clientPassword))));
        Received event;
        // In the connect-twice case ConnectPair has already consumed the first acceptance, so what
        // is awaited here answers the second request.
        ASSERT_TRUE(WaitFor(*client, c.clientEvent, event));
        // The handshake outcome is a bare number without a payload; who it concerns is told by the
        // packet's sender and GUID.
        EXPECT_EQ(event.data.size(), 1u);
        EXPECT_EQ(event.sender, AddressOf(server));
        if (c.serverSeesClient)
        {
            // Both sides must agree on each other's identity, in the event itself and in the
            // lookups made afterwards.
            EXPECT_EQ(event.guid, server->GetOwnGUID());
            Received incoming;
            ASSERT_TRUE(WaitFor(*server, kMsgNewIncomingConnection, incoming));
            EXPECT_EQ(incoming.guid, client->GetOwnGUID());
            EXPECT_EQ(incoming.sender, AddressOf(client));
            EXPECT_TRUE(server->IsConnected(AddressOf(client)));
            EXPECT_EQ(server->GetGuidFromSystemAddress(AddressOf(client)), client->GetOwnGUID());
            EXPECT_TRUE(client->IsConnected(AddressOf(server)));
        }
        else
        {
            // A refusal must not disturb a connection that already exists: the earlier one still
            // counts and no second one is added.
            EXPECT_EQ(server->NumberOfConnections(), (c.serverFullAlready || c.connectTwice) ? 1 : 0);
            // Absence can only be shown by waiting, so the time is kept short. The events of the
            // earlier connections were taken by ConnectPair and cannot show up here.
            EXPECT_FALSE(WaitFor(*server, kMsgNewIncomingConnection, 50));
        }
    }
}

TEST(KitPeer, ConnectionAttemptToAnUnservedPortFails)
{
    // Nothing replies from this port, so the client has to give up by itself after its own
    // retries.
    SilentPort silent;
    KitPeerPtr client = StartPeer();
    const auto start = std::chrono::steady_clock::now();
    // The ":port" ending of the host text is not the port used.
    ASSERT_TRUE(client->Connect("127.0.0.1:1", silent.Port(), nullptr, 0, 0, 2, 100));
    Received event;
    ASSERT_TRUE(WaitFor(*client, kMsgConnectionAttemptFailed, event, 1000));
    // Measured from before the Connect call, so it bounds the whole attempt and not just the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(event.sender.port, silent.Port());
    EXPECT_EQ(client->NumberOfConnections(), 0);
}

TEST(KitPeer, ConnectionsEndWithNoticeOrLoss)
{
    const struct
    {
        const char* name;
        // Takes the pointer by reference so that a case can destroy the peer outright, leaving the
        // caller's pointer null.
        std::function<void(KitPeerPtr&)> end; // what happens to the client
        unsigned char serverEvent;
    } cases[] = {
        {"shutdown with a block time", [](KitPeerPtr& p) { p->Shutdown(100); }, kMsgDisconnectionNotice},
        {"destroyed silently", [](KitPeerPtr& p) { p.reset(); }, kMsgConnectionLost},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitPeerPtr server = StartPeer();
        // Set while no connection exists, with the unassigned address instead of a particular
        // peer, so it must apply to the client that connects later. It brings the loss of a silent
        // client within the three-second limit below.
        server->SetTimeoutTime(1000, kUnassignedSystemAddress);
        KitPeerPtr client = StartPeer();
        ConnectPair(server, client);
        // Read before the client is ended, since in the second case no peer is left to ask.
        const SystemAddress clientAddress = AddressOf(client);
        const auto start = std::chrono::steady_clock::now();
        c.end(client);
        Received event;
        // The wait is longer than the allowed time, so a late event is reported as late by the
        // next check and not as missing.
        ASSERT_TRUE(WaitFor(*server, c.serverEvent, event, 4000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(event.sender, clientAddress);
        EXPECT_FALSE(server->IsConnected(clientAddress));
    }
}

TEST(KitPeer, CloseConnectionNotifiesOnlyTheOtherSide)
{
    KitPeerPtr server = StartPeer();
    KitPeerPtr client = StartPeer();
    ConnectPair(server, client);
    // The second argument asks for a notice to the other side. The closing side gets no event of
    // its own, so its caller must not wait for one.
    client->CloseConnection(AddressOf(server), true);
    ASSERT_TRUE(WaitFor(*server, kMsgDisconnectionNotice));
    EXPECT_FALSE(WaitFor(*client, kMsgDisconnectionNotice, 100));
    EXPECT_EQ(client->NumberOfConnections(), 0);
}

TEST(KitPeer, ReliableOrderedMessagesArriveInOrder)
{
    KitPeerPtr server = StartPeer();
    KitPeerPtr client = StartPeer();
    ConnectPair(server, client);
    const int kCount = 1000;
    // All thousand messages are queued before the server is polled once, so the ordering has to
    // hold under a backlog. Each is five bytes: the number 200 and the index.
    for (uint32_t i = 0; i < kCount; ++i)
    {
        BitStream message;
        message.Write(uint8_t(200));
        message.Write(i);
        ASSERT_TRUE(client->Send(&message, kPriorityHigh, kReliableOrdered, 0, AddressOf(server), false));
    }
    uint32_t next = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The deadline ends the loop if messages go missing; the count checked after it tells that
    // apart from success.
    while (next < kCount && std::chrono::steady_clock::now() < end)
    {
        Packet* packet = server->Receive();
        if (packet == nullptr)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        BitStream in(packet->data, packet->length, false);
        uint8_t number = 0;
        uint32_t index = 0;
        ASSERT_TRUE(in.Read(number) && in.Read(index));
        EXPECT_EQ(number, 200);
        // A hard stop, because after the first gap or swap every following index would be reported
        // as well.
        ASSERT_EQ(index, next);
        // Advances by one for each packet, so a lost message, a repeated one and a swapped pair
        // all show up as a mismatch on the next index.
        ++next;
        server->DeallocatePacket(packet);
    }
    EXPECT_EQ(next, uint32_t(kCount));
}

TEST(KitPeer, BroadcastSkipsTheGivenAddress)
{
    KitPeerPtr server = StartPeer();
    KitPeerPtr a = StartPeer();
    KitPeerPtr b = StartPeer();
    ConnectPair(server, a);
    ConnectPair(server, b);
    const char message[] = {char(201), 7};
    // With the broadcast flag set, the address changes meaning: it names the one peer to leave out
    // instead of the receiver.
    ASSERT_TRUE(server->Send(message, 2, kPriorityHigh, kReliableOrdered, 3, AddressOf(a), true));
    Received got;
    ASSERT_TRUE(WaitFor(*b, 201, got));
    EXPECT_EQ(got.data, (std::vector<unsigned char>{201, 7}));
    // Asked after the other client has its copy, so the broadcast has certainly gone out by then.
    EXPECT_FALSE(WaitFor(*a, 201, 100));
}

TEST(KitPeer, TimestampsAreMovedIntoTheReceiversClock)
{
    KitPeerPtr server = StartPeer();
    KitPeerPtr client = StartPeer();
    ConnectPair(server, client);
    const int64_t kOffset = 5000;
    // Applied after the connection is up, so the difference measured during the handshake is out
    // of date and the ping below has to correct it.
    client->SetClockOffset(kOffset);
    // One measured round trip after the clock moved corrects it.
    server->Ping(AddressOf(client));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end &&
           std::llabs(server->GetClockDifferential(AddressOf(client)) - kOffset) > 50)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The loop above also ends when its time is up, so the value is checked again before the rest
    // relies on it.
    ASSERT_NEAR(server->GetClockDifferential(AddressOf(client)), kOffset, 50);
    // Kept as the tolerance for the comparison at the end, because a clock difference estimated
    // from a round trip cannot be more exact than that trip.
    const int roundTrip = server->GetLastPing(AddressOf(client));
    ASSERT_GE(roundTrip, 0);

    BitStream message;
    // Layout of a stamped message: the timestamp number, eight bytes of time, then the message's
    // own number and payload, which is 1 + 8 + 1 + 1 = 11 bytes.
    message.Write(uint8_t(kMsgTimestamp));
    message.Write(GetTime());
    message.Write(uint8_t(202));
    message.Write(uint8_t(9));
    ASSERT_TRUE(client->Send(&message, kPriorityHigh, kReliableOrdered, 0, AddressOf(server), false));
    Received got;
    ASSERT_TRUE(WaitFor(*server, 202, got));
    ASSERT_EQ(got.data.size(), 11u);
    EXPECT_EQ(got.data[0], kMsgTimestamp);
    EXPECT_EQ(got.data[kTimestampHeaderSize], 202);
    BitStream in(got.data.data(), static_cast<uint32_t>(got.data.size()), false);
    in.IgnoreBits(8);
    uint64_t stamped = 0;
    ASSERT_TRUE(in.Read(stamped));
    // Signed on purpose: the corrected stamp may lie slightly ahead of the present, and an
    // unsigned subtraction would wrap to a huge number.
    const int64_t difference = static_cast<int64_t>(GetTime()) - static_cast<int64_t>(stamped);
    EXPECT_GE(difference, -(roundTrip + 20));
    // The allowance is far below the 5000 of the offset, so a stamp that still carried the shift
    // in either direction would fall outside these two bounds.
    EXPECT_LE(difference, roundTrip + 200);
}

namespace
{
// What the handler saw in its latest call, with a counter so that a test can tell no call, one
// call and an unexpected second one apart.
struct RPCRecord
{
    std::string name;
    std::vector<unsigned char> bytes;
    uint32_t bits = 0;
    SystemAddress sender;
    uint64_t timestamp = 0;
    int calls = 0;
};
// Handlers are plain functions without a context argument, so the record has to be global. Each
// test that uses it resets it first.
RPCRecord s_RPCRecord;

void RecordRPC(RPCCall* call)
{
    s_RPCRecord.name = call->functionName;
    s_RPCRecord.bits = call->numberOfBitsOfData;
    // Rounds the bit count up to whole bytes: 13 bits give (13 + 7) / 8 = 2, and 0 bits give an
    // empty vector.
    s_RPCRecord.bytes.assign(call->input, call->input + (call->numberOfBitsOfData + 7) / 8);
    s_RPCRecord.sender = call->sender;
    s_RPCRecord.timestamp = call->remoteTimestamp;
    ++s_RPCRecord.calls;
}
} // namespace

TEST(KitPeer, RPCReachesItsHandlerWithNameBitsSenderAndTime)
{
    KitPeerPtr server = StartPeer();
    KitPeerPtr client = StartPeer();
    server->RegisterAsRemoteProcedureCall("Greet", &RecordRPC);
    ConnectPair(server, client);
    s_RPCRecord = RPCRecord();

    BitStream arguments;
    // The low 13 bits of 0x1ABC are 1101010111100. Packed from the top that is 11010101 11100000,
    // the 0xD5, 0xE0 expected below.
    arguments.WriteBits(0x1ABC, 13);
    const uint64_t sent = GetTime();
    // The time is passed by pointer so that null can mean "no timestamp", as in the second call.
    ASSERT_TRUE(client->RPC("Greet", &arguments, kPriorityHigh, kReliableOrdered, 0, AddressOf(server), false, &sent));
    // Receive handles RPC packets inside: the handler runs and nothing is returned.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (s_RPCRecord.calls == 0 && std::chrono::steady_clock::now() < end)
    {
        Packet* packet = server->Receive();
        if (packet != nullptr)
        {
            // Records the failure and goes on, so the packet is still given back and the checks on
            // the call still run.
            ADD_FAILURE() << "packet " << int(packet->data[0]) << " returned";
            server->DeallocatePacket(packet);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(s_RPCRecord.calls, 1);
    EXPECT_EQ(s_RPCRecord.name, "Greet");
    EXPECT_EQ(s_RPCRecord.bits, 13u);
    EXPECT_EQ(s_RPCRecord.bytes, (std::vector<unsigned char>{0xD5, 0xE0}));
    EXPECT_EQ(s_RPCRecord.sender, AddressOf(client));
    // The handler must get the time in its own clock. Both peers share one clock here, so apart
    // from measuring error it is the value that was sent.
    EXPECT_NEAR(double(s_RPCRecord.timestamp), double(sent), 200.0);

    // ReceiveIgnoreRPC hands the RPC packet over instead.
    ASSERT_TRUE(client->RPC("Greet", nullptr, kPriorityHigh, kReliableOrdered, 0, AddressOf(server), false, nullptr));
    // Kept in `raw` so that the same bytes can be handed to HandleRPCPacket by hand.
    Received raw;
    ASSERT_TRUE(WaitFor(*server, kMsgRPC, raw));
    EXPECT_EQ(s_RPCRecord.calls, 1);
    // A null result means the call was made; a failure returns an error text instead.
    EXPECT_EQ(server->HandleRPCPacket(raw.data.data(), uint32_t(raw.data.size()), raw.sender), nullptr);
    EXPECT_EQ(s_RPCRecord.calls, 2);
    // No arguments arrive as zero bits and no timestamp as zero. The handler still overwrites both
    // fields, so nothing is left from the previous call.
    EXPECT_EQ(s_RPCRecord.bits, 0u);
    EXPECT_EQ(s_RPCRecord.timestamp, 0u);

    // The proxy form: 134, the destination, then the RPC packet.
    const SystemAddress destination = SystemAddress::FromHostOrder(0x0A000001, 4000);
    // The message still goes to the connected server. The destination is only carried inside it,
    // for a relay to act on.
    ASSERT_TRUE(client->RPC("Greet", &arguments, kPriorityHigh, kReliableOrdered, 0, AddressOf(server), nullptr,
                            destination));
    ASSERT_TRUE(WaitFor(*server, kMsgProxyRelay, raw));
    BitStream header(raw.data.data(), uint32_t(raw.data.size()), false);
    header.IgnoreBits(8);
    SystemAddress relayed;
    ASSERT_TRUE(header.Read(relayed));
    EXPECT_EQ(relayed, destination);
    // Skips seven bytes, one for the number and six for the address, to reach the embedded RPC
    // packet. The address is passed as the sender, which is why the record then shows it in place
    // of the client.
    EXPECT_EQ(server->HandleRPCPacket(raw.data.data() + 7, uint32_t(raw.data.size() - 7), relayed), nullptr);
    EXPECT_EQ(s_RPCRecord.calls, 3);
    EXPECT_EQ(s_RPCRecord.sender, destination);
    EXPECT_EQ(s_RPCRecord.bits, 13u);
}

TEST(KitPeer, BadRPCPacketsGetAnErrorAndNoCall)
{
    // The peer is never started: parsing and dispatch depend only on the registered names, so no
    // network is needed.
    KitPeerPtr peer(RakNetworkFactory::GetRakPeerInterface());
    peer->RegisterAsRemoteProcedureCall("Greet", &RecordRPC);
    s_RPCRecord = RPCRecord();
    // Puts the RPC number in front, so that the rows show only the part that is wrong.
    auto packet = [](std::vector<unsigned char> tail) {
        tail.insert(tail.begin(), kMsgRPC);
        return tail;
    };
    const struct
    {
        const char* name;
        // A good packet is the number, a 16-bit name length, the name, a 32-bit bit count and the
        // data. The rows break one part each. For instance, a count of 9 with a single data byte
        // is refused because nine bits need two bytes.
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"not an RPC", {200, 0, 5, 'G', 'r', 'e', 'e', 't', 0, 0, 0, 0}},
        {"timestamp cut short", {kMsgTimestamp, 0, 0, 0}},
        {"name length cut short", packet({0})},
        {"empty name", packet({0, 0, 0, 0, 0, 0})},
        {"name longer than the maximum", packet({0x10, 0x01, 'G'})},
        {"name passes the end", packet({0, 9, 'G', 'r', 'e', 'e', 't'})},
        {"name with a zero byte", packet({0, 5, 'G', 'r', 0, 'e', 't', 0, 0, 0, 0})},
        {"unknown name", packet({0, 5, 'G', 'r', 'e', 'e', 'T', 0, 0, 0, 0})},
        {"bit count cut short", packet({0, 5, 'G', 'r', 'e', 'e', 't', 0, 0})},
        {"bit count beyond the bytes", packet({0, 5, 'G', 'r', 'e', 'e', 't', 0, 0, 0, 9, 0xFF})},
        {"huge bit count", packet({0, 5, 'G', 'r', 'e', 'e', 't', 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& c : cases)
    {
        // A copy of exactly the case's bytes, so that a read past them shows.
        std::unique_ptr<unsigned char[]> exact(new unsigned char[c.bytes.size()]);
        // An empty vector may return a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!c.bytes.empty())
            std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        const char* error = peer->HandleRPCPacket(exact.get(), uint32_t(c.bytes.size()), kUnassignedSystemAddress);
        EXPECT_NE(error, nullptr) << c.name;
    }
    // Checked once after all rows: an error text alone would not rule out that the handler had
    // already run.
    EXPECT_EQ(s_RPCRecord.calls, 0);
    // The same name with eight bits in one byte is accepted, so the refusals above come from the
    // broken parts and not from the peer being stopped or the handler being absent.
    const std::vector<unsigned char> good = packet({0, 5, 'G', 'r', 'e', 'e', 't', 0, 0, 0, 8, 0x42});
    EXPECT_EQ(peer->HandleRPCPacket(good.data(), uint32_t(good.size()), kUnassignedSystemAddress), nullptr);
    EXPECT_EQ(s_RPCRecord.calls, 1);
    EXPECT_EQ(s_RPCRecord.bytes, (std::vector<unsigned char>{0x42}));
}

TEST(KitPeer, ForgedKitEventsAreDroppedAndLogged)
{
    KitLogCapture log;
    // Needed for the exact count at the end, since other tests leave lines in the shared store.
    KitLogCapture::Clear();
    KitPeerPtr server = StartPeer();
    KitPeerPtr client = StartPeer();
    ConnectPair(server, client);
    // Numbers reserved for the kit itself, bare, with a payload or hidden behind a timestamp, and
    // one timestamp too short to hold its time. A receiver that believed them would report
    // disconnections or connections that did not happen.
    const std::vector<std::vector<unsigned char>> forged = {
        {kMsgDisconnectionNotice},
        {kMsgNewIncomingConnection, 1, 2},
        {kMsgPong, 0, 0, 0, 0, 0, 0, 0, 0},
        {kMsgTimestamp, 0, 0, 0, 0, 0, 0, 0, 1, kMsgConnectionLost},
        {kMsgTimestamp, 0, 0, 0},
        {26},
        {72},
        {108},
    };
    for (const auto& bytes : forged)
        ASSERT_TRUE(client->Send(reinterpret_cast<const char*>(bytes.data()), uint32_t(bytes.size()), kPriorityHigh,
                                 kReliableOrdered, 0, AddressOf(server), false));
    const char honest[] = {char(203)};
    ASSERT_TRUE(client->Send(honest, 1, kPriorityHigh, kReliableOrdered, 0, AddressOf(server), false));
    // Ordered: everything before the honest message has been handled when it arrives.
    Packet* packet = nullptr;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (packet == nullptr && std::chrono::steady_clock::now() < end)
    {
        packet = server->ReceiveIgnoreRPC();
        if (packet == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(packet, nullptr);
    // This is the first packet returned, so none of the forged ones came out before it. WaitFor is
    // not used here because it would silently discard them.
    EXPECT_EQ(packet->data[0], 203);
    server->DeallocatePacket(packet);
    // The forged disconnection notice must not have had its effect either.
    EXPECT_TRUE(server->IsConnected(AddressOf(client)));
    // Exactly one line per forged message; anything else the kit logged during this test would
    // also break the count.
    EXPECT_EQ(log.Lines().size(), forged.size());
}

TEST(KitPeer, UnconnectedPingBringsAPong)
{
    KitPeerPtr server = StartPeer();
    KitPeerPtr client = StartPeer();
    // Lower bound for the time echoed back. The pong returns the sender's own time, so both bounds
    // come from one clock.
    const uint64_t before = GetTime();
    ASSERT_TRUE(client->Ping("127.0.0.1", AddressOf(server).port, false));
    Received pong;
    ASSERT_TRUE(WaitFor(*client, kMsgPong, pong));
    EXPECT_EQ(pong.sender, AddressOf(server));
    EXPECT_EQ(pong.guid, server->GetOwnGUID());
    // One byte for the number and eight for the time.
    ASSERT_EQ(pong.data.size(), 9u);
    BitStream in(pong.data.data(), 9, false);
    in.IgnoreBits(8);
    uint64_t sent = 0;
    ASSERT_TRUE(in.Read(sent));
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, GetTime());
    // Neither the ping nor its answer may leave a connection behind.
    EXPECT_EQ(client->NumberOfConnections(), 0);

    // A server taking no more connections stays silent when asked for that.
    server->SetMaximumIncomingConnections(0);
    // The last argument asks for an answer only if the server has room. The call still succeeds,
    // because the client merely sends; the server's silence shows up as a wait that runs out.
    ASSERT_TRUE(client->Ping("127.0.0.1", AddressOf(server).port, true));
    EXPECT_FALSE(WaitFor(*client, kMsgPong, 200));
}

TEST(KitPeer, CallsThatCannotWorkAreRefused)
{
    KitPeerPtr stopped(RakNetworkFactory::GetRakPeerInterface());
    KitPeerPtr started = StartPeer();
    // A well-formed address to which neither peer is connected.
    const SystemAddress nowhere = SystemAddress::FromHostOrder(0x7F000001, 9);
    const char byte[] = {char(200)};
    const struct
    {
        const char* name;
        // The rows with a bad channel, reliability, length or name use broadcast, where the
        // address merely names a peer to skip. The two start-up rows change nothing if refused,
        // which the checks after the loop rely on.
        std::function<bool()> call;
    } cases[] = {
        {"connect when stopped", [&] { return stopped->Connect("127.0.0.1", 9, nullptr, 0); }},
        {"send when stopped",
         [&] { return stopped->Send(byte, 1, kPriorityHigh, kReliableOrdered, 0, nowhere, false); }},
        {"send to no connection",
         [&] { return started->Send(byte, 1, kPriorityHigh, kReliableOrdered, 0, nowhere, false); }},
        {"send on channel 32",
         [&] { return started->Send(byte, 1, kPriorityHigh, kReliableOrdered, 32, nowhere, true); }},
        {"send with reliability 5", [&] { return started->Send(byte, 1, kPriorityHigh, 5, 0, nowhere, true); }},
        {"send nothing", [&] { return started->Send(byte, 0, kPriorityHigh, kReliableOrdered, 0, nowhere, true); }},
        {"connect to port 0", [&] { return started->Connect("127.0.0.1", 0, nullptr, 0); }},
        {"connect with a negative password length", [&] { return started->Connect("127.0.0.1", 9, "x", -1); }},
        {"connect to an empty host", [&] { return started->Connect("", 9, nullptr, 0); }},
        {"RPC with an empty name",
         [&] { return started->RPC("", nullptr, kPriorityHigh, kReliableOrdered, 0, nowhere, true, nullptr); }},
        {"second start-up", [&] { return started->Startup(4, 0, "127.0.0.1"); }},
        {"start-up for no connections", [&] { return stopped->Startup(0, 0, "127.0.0.1"); }},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(c.call()) << c.name;
    // The refused start-up with zero connections must not leave the peer half started.
    EXPECT_FALSE(stopped->IsActive());
    EXPECT_EQ(stopped->GetInternalID(), kUnassignedSystemAddress);
    EXPECT_TRUE(started->IsActive());
    EXPECT_EQ(AddressOf(started).ToString(false), "127.0.0.1");
    EXPECT_NE(AddressOf(started).port, 0);
    // The first start-up stays in force after the second is refused, with its address, port and
    // limit intact.
    EXPECT_EQ(started->GetMaximumNumberOfPeers(), 4);
}

TEST(KitPeer, IncomingPasswordIsKept)
{
    KitPeerPtr peer(RakNetworkFactory::GetRakPeerInterface());
    const std::string longPassword(300, 'p');
    const struct
    {
        const char* data;
        int length;
        int expectedLength;
    } cases[] = {{"abc", 3, 3}, {nullptr, 0, 0}, {"abc", 0, 0}, {longPassword.c_str(), 300, 255}};
    for (const auto& c : cases)
    {
        peer->SetIncomingPassword(c.data, c.length);
        int length = 0;
        // A null buffer asks for the length alone.
        peer->GetIncomingPassword(nullptr, &length);
        EXPECT_EQ(length, c.expectedLength);
        char copy[300] = {};
        // The length works both ways: it goes in as the room available and comes back as the
        // number of bytes stored.
        length = sizeof(copy);
        peer->GetIncomingPassword(copy, &length);
        // Built with explicit lengths, and with "" in place of null, because constructing a
        // std::string from a null pointer is not allowed.
        EXPECT_EQ(std::string(copy, size_t(length)), std::string(c.data ? c.data : "", size_t(c.expectedLength)));
    }
}

namespace
{
// Takes message 204 away and keeps message 205 for itself.
class TakingPlugin : public KitPlugin
{
public:
    // The result decides who owns the packet. Deallocate leaves it to the peer to free, keep
    // passes it to the plug-in, which must have it freed later, and continue lets it travel on to
    // the caller of Receive.
    PluginReceiveResult OnReceive(Packet* packet) override
    {
        ++seen;
        if (packet->data[0] == 204)
            return kPluginDeallocate;
        if (packet->data[0] == 205)
        {
            kept = packet;
            return kPluginKeep;
        }
        return kPluginContinue;
    }
    int seen = 0;
    Packet* kept = nullptr;
};
} // namespace

TEST(KitPeer, PluginsSeePacketsFirst)
{
    KitPeerPtr server = StartPeer();
    KitPeerPtr client = StartPeer();
    ConnectPair(server, client);
    TakingPlugin plugin;
    // Attached after the connection is made, so the connection events are not counted and exactly
    // three packets are seen.
    server->AttachPlugin(&plugin);
    for (char number : {char(204), char(205), char(206)})
        ASSERT_TRUE(client->Send(&number, 1, kPriorityHigh, kReliableOrdered, 0, AddressOf(server), false));
    Received got;
    // Delivery is ordered, so once 206 is out the plug-in has already dealt with 204 and 205.
    ASSERT_TRUE(WaitFor(*server, 206, got));
    EXPECT_EQ(plugin.seen, 3);
    ASSERT_NE(plugin.kept, nullptr);
    EXPECT_EQ(plugin.kept->data[0], 205);
    // The kept packet belongs to the test now and has to be returned to the peer it came from
    // while that peer still exists.
    server->DeallocatePacket(plugin.kept);
    // The plug-in is declared after the server and so is destroyed before it; detaching first
    // keeps the server from holding a dangling pointer.
    server->DetachPlugin(&plugin);
    const char again = char(204);
    ASSERT_TRUE(client->Send(&again, 1, kPriorityHigh, kReliableOrdered, 0, AddressOf(server), false));
    // The same number that was taken away before now reaches the caller, and the unchanged count
    // shows that the plug-in was not asked.
    EXPECT_TRUE(WaitFor(*server, 204));
    EXPECT_EQ(plugin.seen, 3);
}

namespace
{
// Forwards datagrams between one client and a server on 127.0.0.1 and keeps
// a copy of every byte that passes, in both directions.
class RecordingRelay
{
public:
    // Clients talk to the front socket, and the back socket talks to the server, which therefore
    // sees the relay as its client. Both sockets are open before the thread starts, so Port() is
    // valid at once and Run finds both ready.
    explicit RecordingRelay(uint16_t serverPort) : m_ServerPort(serverPort)
    {
        m_Front = OpenSocket(m_FrontPort);
        m_Back = OpenSocket(m_BackPort);
        m_Thread = std::thread([this] { Run(); });
    }
    ~RecordingRelay()
    {
        // The order matters: raise the flag, wait for the thread, then close. Closing first would
        // pull the descriptors away from a loop that is still using them.
        m_Stop = true;
        m_Thread.join();
        close(m_Front);
        close(m_Back);
    }
    uint16_t Port() const { return m_FrontPort; }
    std::string Traffic()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Traffic;
    }

private:
    static int OpenSocket(uint16_t& port)
    {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Two milliseconds. One thread serves both sockets in turn, so an idle one may hold up the
        // other only briefly, and the loop gets to look at the stop flag again.
        timeval wait{0, 2000};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        return s;
    }
    void Run()
    {
        sockaddr_in client{};
        bool haveClient = false;
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(m_ServerPort);
        char buffer[4096];
        while (!m_Stop)
        {
            sockaddr_in from{};
            // Reset on each pass because recvfrom overwrites it with the size of the address it
            // stored.
            socklen_t length = sizeof(from);
            ssize_t n = recvfrom(m_Front, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            // A timeout returns -1 and is simply skipped.
            if (n > 0)
            {
                // The latest sender becomes the target for replies, so the relay handles one
                // client at a time. Until it has heard from one, data from the server has nowhere
                // to go and is dropped.
                client = from;
                haveClient = true;
                // Recorded before it is forwarded, here and in the other direction. Once a peer
                // has reacted to a datagram, that datagram is already in the recording.
                Record(buffer, size_t(n));
                sendto(m_Back, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&server), sizeof(server));
            }
            n = recv(m_Back, buffer, sizeof(buffer), 0);
            if (n > 0 && haveClient)
            {
                Record(buffer, size_t(n));
                sendto(m_Front, buffer, size_t(n), 0, reinterpret_cast<sockaddr*>(&client), sizeof(client));
            }
        }
    }
    void Record(const char* bytes, size_t length)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Traffic.append(bytes, length);
    }

    uint16_t m_ServerPort;
    uint16_t m_FrontPort = 0;
    uint16_t m_BackPort = 0;
    int m_Front = -1;
    int m_Back = -1;
    // Atomic because the destructor sets it on one thread while Run reads it on another.
    std::atomic<bool> m_Stop{false};
    std::mutex m_Mutex;
    std::string m_Traffic;
    std::thread m_Thread;
};
} // namespace

TEST(KitPeer, PasswordNeverCrossesTheWire)
{
    const std::string password = "correct horse battery staple";
    const struct
    {
        const char* name;
        // The wrong password differs from the right one in a single letter, so a leak of either
        // side's version can be told apart by its last word.
        std::string clientPassword;
        unsigned char clientEvent;
    } cases[] = {
        {"right password", password, kMsgConnectionAccepted},
        {"wrong password", "correct horse battery stable", kMsgInvalidPassword},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitLogCapture quiet;
        KitPeerPtr server = StartPeer();
        server->SetIncomingPassword(password.data(), int(password.size()));
        RecordingRelay relay(AddressOf(server).port);
        KitPeerPtr client = StartPeer();
        // Connects to the relay's port and not the server's, so the whole handshake passes through
        // the recorder.
        ASSERT_TRUE(client->Connect("127.0.0.1", relay.Port(), c.clientPassword.data(), int(c.clientPassword.size())));
        ASSERT_TRUE(WaitFor(*client, c.clientEvent));
        const std::string traffic = relay.Traffic();
        // Guards the searches below, which would succeed on an empty recording without proving
        // anything.
        EXPECT_GT(traffic.size(), 64u);
        // Looks for single words, not the whole phrase, so that a password sent in part would be
        // found too. Both last words are searched in both cases, because the server's password
        // must stay off the wire as well as the client's.
        EXPECT_EQ(traffic.find("horse"), std::string::npos);
        EXPECT_EQ(traffic.find("staple"), std::string::npos);
        EXPECT_EQ(traffic.find("stable"), std::string::npos);
    }
}
