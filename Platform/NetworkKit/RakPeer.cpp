// The kit's peer over ENet. The service thread owns the ENet host and every
// connection record; the caller's thread reaches them only through the command
// queue, the queue of received packets and a snapshot of the connections, all
// under one mutex.
//
// ENet channel 0 carries the kit's own handshake and pings; ordering channel c
// of the callers is ENet channel c + 1. A connection is the callers' only once
// the handshake is done:
//   server -> client  challenge: a random nonce and the server's GUID
//   client -> server  answer: the client's GUID and HMAC-SHA-256 under the
//                     password of (nonce, client GUID, server GUID)
//   server -> client  accepted (or a refusal as ENet's disconnect data)
// so the password never crosses the wire.
#include <enet/enet.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/KitLog.h"
#include "Platform/NetworkKit/RPCPacket.h"
#include "Platform/NetworkKit/RakPeerInterface.h"

namespace RakNet
{
namespace
{

// Goes out as the data of ENet's connect request. HandleConnect turns away a peer that brings
// another value, so both ends have to agree on it.
constexpr enet_uint32 kConnectMagic = 0x5A4B0001;
// One control channel plus the callers' channels. Send checks that a caller's channel c is below
// kOrderingChannelCount, so c + 1 stays within this count.
constexpr size_t kEnetChannelCount = 1 + kOrderingChannelCount;
constexpr enet_uint8 kControlChannel = 0;
// Spare ENet slots, so that a connection beyond the limits can still be
// answered with a refusal instead of silence.
constexpr size_t kSpareSlots = 4;
constexpr uint32_t kDefaultTimeoutMS = 10000;
constexpr uint64_t kOccasionalPingIntervalMS = 2000;
// Part of the wire layout: a challenge is 1 + 32 + 8 = 41 bytes, and the client ignores one of
// another length.
constexpr size_t kNonceSize = 32;
// The size of a SHA-256 digest, which HMAC writes in full, so answer buffers may not be smaller.
// An answer message is 1 + 8 + 32 = 41 bytes.
constexpr size_t kAnswerSize = 32;
// A longer password is cut to this many bytes both in SetIncomingPassword and in Connect, so the
// two ends still derive the same HMAC key from it.
constexpr int kMaximumPasswordLength = 255;

// The first byte of a packet on the control channel. The values cross the wire, so renumbering
// them breaks the handshake with peers that keep the old numbers.
enum ControlMessage : uint8_t
{
    kControlChallenge = 1,
    kControlAnswer = 2,
    kControlAccepted = 3,
    kControlPing = 4,
    kControlPong = 5,
};

// ENet's disconnect data says why a connection ends; 0 is what ENet gives for
// a time-out.
enum DisconnectReason : enet_uint32
{
    kReasonLost = 0,
    kReasonBadProtocol = 1,
    // The reasons below reuse the callers' message numbers. HandleDisconnect compares them one by
    // one and raises the message of the same number, so a refusal reaches the client's caller as a
    // packet.
    kReasonAlreadyConnected = kMsgAlreadyConnected,
    kReasonFull = kMsgNoFreeIncomingConnections,
    kReasonNotice = kMsgDisconnectionNotice,
    kReasonPassword = kMsgInvalidPassword,
};

// Unconnected ping and pong: raw datagrams on the host's socket, taken out by
// ENet's intercept hook before ENet parses them.
const unsigned char kDatagramMagic[6] = {0xFF, 0xFF, 'Z', 'K', 'U', 'P'};
enum : uint8_t
{
    kDatagramPing = 1,
    kDatagramPong = 2,
};
// The mark (bytes 0 to 5), the kind (6), the sender's time (7 to 14) and the "only when accepting"
// flag (15), 16 bytes together.
constexpr size_t kPingDatagramSize = 6 + 1 + 8 + 1;
// The same start as a ping, with the echoed time in bytes 7 to 14, then the answering peer's GUID
// in bytes 15 to 22, 23 bytes together.
constexpr size_t kPongDatagramSize = 6 + 1 + 8 + 8;

// Writes the most significant byte first whatever the machine's byte order, by taking the low byte
// for out[7] and shifting down. The value 0x0102 gives out[6] = 1, out[7] = 2 and zeros before
// them.
void PutU64(unsigned char* out, uint64_t value)
{
    for (int i = 7; i >= 0; --i, value >>= 8)
        out[i] = static_cast<unsigned char>(value);
}

// The inverse of PutU64. It reads byte by byte, so the eight bytes need no alignment, and callers
// check that they exist.
uint64_t GetU64(const unsigned char* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | in[i];
    return value;
}

// Both fields are copied as they are: ENet keeps the host in network byte order and the port in
// the machine's order, so a SystemAddress made here does the same and compares equal to one that
// went through ToEnetAddress.
SystemAddress ToSystemAddress(const ENetAddress& address)
{
    SystemAddress result;
    result.binaryAddress = address.host;
    result.port = address.port;
    return result;
}

ENetAddress ToEnetAddress(const SystemAddress& address)
{
    ENetAddress result;
    result.host = address.binaryAddress;
    result.port = address.port;
    return result;
}

// Several peers may start in one process, also from different threads. The once_flag makes one
// call to enet_initialize for them together and makes the others wait until it has returned.
void InitializeEnet()
{
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

uint64_t RandomU64()
{
    uint64_t value = 0;
    // RAND_bytes returns 1 on success. Otherwise two 32-bit draws from the random device fill the
    // high and the low half, so a peer still gets a GUID.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof(value)) != 1)
    {
        std::random_device device;
        value = (static_cast<uint64_t>(device()) << 32) ^ device();
    }
    return value;
}

// Fills the kAnswerSize bytes at answer. Both ends run this over the same 48 bytes, the nonce
// (32), the client's GUID (8) and the server's GUID (8), so the order of the GUID arguments must
// not depend on which side is calling.
void PasswordAnswer(const std::string& password, const unsigned char* nonce, uint64_t clientGuid, uint64_t serverGuid,
                    unsigned char* answer)
{
    unsigned char message[kNonceSize + 16];
    std::memcpy(message, nonce, kNonceSize);
    PutU64(message + kNonceSize, clientGuid);
    PutU64(message + kNonceSize + 8, serverGuid);
    static const unsigned char kNoKey = 0;
    unsigned int length = 0;
    HMAC(EVP_sha256(), password.empty() ? static_cast<const void*>(&kNoKey) : password.data(), static_cast<int>(password.size()), message,
         sizeof(message), answer, &length);
}

enum class State
{
    Connecting,         // outgoing: ENet has not connected yet
    AwaitingChallenge,  // outgoing: ENet connected, no challenge yet
    AwaitingAcceptance, // outgoing: answer sent
    AwaitingAnswer,     // incoming: challenge sent
    Connected,
    Closing,            // closed here or refused: ends without an event
};

// The service thread's record of one ENet peer. It is owned by m_Connections, while peer->data
// points back at it without owning it, so the two must be dropped together, as Remove does.
struct Connection
{
    ENetPeer* peer = nullptr;
    SystemAddress address;
    // Filled from the challenge on the client and from a correct answer on the server, so it means
    // nothing to callers before the state is Connected.
    RakNetGUID guid;
    State state = State::Connecting;
    bool incoming = false;
    std::string password;          // outgoing: the one to answer with
    uint32_t timeoutMS = kDefaultTimeoutMS;
    // Compared with GetTime in CheckTimers while the handshake runs, and ignored once the state is
    // Connected or Closing.
    uint64_t deadline = 0;         // handshake must end before (kit ms)
    unsigned char nonce[kNonceSize] = {};
    // In milliseconds; -1 until the first pong has arrived, which is also what GetLastPing gives
    // for an unknown address.
    int lastPing = -1;
    // The remote clock minus the local one, in milliseconds; positive when the remote clock is
    // ahead.
    int64_t clockDifferential = 0;
    // Set by the first valid pong. Until then clockDifferential is a plain 0, and HandleData
    // leaves timestamps as the sender wrote them.
    bool measured = false;
    uint64_t nextPing = 0;
    std::vector<ENetPacket*> held; // data that overtook the acceptance
};

// The copy of a Connection that callers may read. It holds values and no pointers, so an entry
// taken out under the mutex stays usable after the connection is gone.
struct ConnectionInfo
{
    SystemAddress address;
    RakNetGUID guid;
    State state;
    int lastPing;
    int64_t clockDifferential;
};

// One request from the caller's thread to the service thread. The fields after target have
// meanings that depend on the kind.
struct Command
{
    enum Kind
    {
        Connect,
        Send,
        Close,
        PingConnected,
        PingUnconnected,
        SetTimeout,
    } kind;
    Command(Kind k, const SystemAddress& t) : kind(k), target(t) {}
    SystemAddress target;
    bool flag = false;        // Send: broadcast; Close: notify; PingUnconnected: only when accepting
    enet_uint8 channel = 0;
    // Send alone uses this. The queued command owns the packet until RunCommand gives it to ENet
    // or destroys it; a command that is never run has its packet destroyed in Shutdown.
    ENetPacket* packet = nullptr;
    std::string password;
    uint32_t value = 0;       // Connect: attempt window ms; SetTimeout: ms
    uint32_t timeout = 0;     // Connect: the connection's time-out (0: the default)
};

// Puts the Packet and its bytes into one allocation and copies the data, so the source can be
// freed right afterwards. The result must be released through FreePacket, because it was built
// with placement new in raw memory.
Packet* MakePacket(const SystemAddress& address, const RakNetGUID& guid, const unsigned char* data, uint32_t length)
{
    void* memory = ::operator new(sizeof(Packet) + length);
    Packet* packet = new (memory) Packet;
    packet->systemAddress = address;
    packet->guid = guid;
    packet->length = length;
    packet->bitSize = length * 8;
    // The bytes start right behind the struct, in the same block, so data must not be freed on its
    // own.
    packet->data = reinterpret_cast<unsigned char*>(packet + 1);
    if (length > 0)
        std::memcpy(packet->data, data, length);
    return packet;
}

// Undoes MakePacket in two steps, destructor and raw delete. A plain delete expression would not
// match the way the block was allocated.
void FreePacket(Packet* packet)
{
    packet->~Packet();
    ::operator delete(packet);
}

class RakPeer;
// ENet's intercept hook has no argument for user data, so the service thread leaves its peer here
// for Intercept. Being thread-local, it lets several peers with a service thread each run side by
// side.
thread_local RakPeer* t_ServicingPeer = nullptr;

// Caller-side methods check their arguments, read the snapshot and queue a Command; the service
// thread carries it out later and reports back through packets in m_Incoming. A true return
// therefore means that the request was queued, not that it has succeeded.
class RakPeer final : public RakPeerInterface
{
public:
    RakPeer() { m_Guid.g = RandomU64(); }
    ~RakPeer() override
    {
        // The service thread has to be joined before the members go away, since it uses them.
        // Plugins are told afterwards, while the object is still whole, and may not attach or
        // detach from OnDetach because the list is being walked.
        Shutdown(0, 0, kPriorityLow);
        for (KitPlugin* plugin : m_Plugins)
            plugin->OnDetach(this);
    }

    bool Startup(uint16_t maxConnections, uint16_t port, const char* bindAddress) override;
    void SetMaximumIncomingConnections(uint16_t count) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_MaxIncoming = count;
    }
    uint16_t GetMaximumIncomingConnections() const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_MaxIncoming;
    }
    void Shutdown(uint32_t blockTime, uint8_t orderingChannel, int priority) override;
    // Stays true while Shutdown waits for the service thread and turns false after the join, so
    // Startup cannot replace m_Host while the old thread still uses it.
    bool IsActive() const override { return m_Active.load(std::memory_order_acquire); }

    bool Connect(const char* host, uint16_t port, const char* passwordData, int passwordDataLength,
                 unsigned connectionSocketIndex, unsigned sendConnectionAttemptCount,
                 unsigned timeBetweenSendConnectionAttemptsMS, uint32_t timeoutTime) override;
    void CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, uint8_t orderingChannel,
                         int priority) override;
    bool IsConnected(const SystemAddress& address, bool includeInProgress, bool includeDisconnecting) const override;
    uint16_t NumberOfConnections() const override;
    uint16_t GetMaximumNumberOfPeers() const override { return m_MaxConnections; }
    SystemAddress GetInternalID(const SystemAddress& systemAddress, int index) const override;
    RakNetGUID GetOwnGUID() const override { return m_Guid; }
    RakNetGUID GetGuidFromSystemAddress(const SystemAddress& address) const override;

    void SetIncomingPassword(const char* passwordData, int passwordDataLength) override;
    void GetIncomingPassword(char* passwordData, int* passwordDataLength) override;
    void DisableSecurity() override {}
    void SetTimeoutTime(uint32_t timeMS, const SystemAddress& address) override;

    void SetOccasionalPing(bool doPing) override { m_OccasionalPing.store(doPing, std::memory_order_release); }
    void Ping(const SystemAddress& target) override;
    bool Ping(const char* host, uint16_t port, bool onlyReplyOnAcceptingConnections) override;
    int GetLastPing(const SystemAddress& address) const override;
    int64_t GetClockDifferential(const SystemAddress& address) const override;
    void SetClockOffset(int64_t offsetMS) override { m_ClockOffset.store(offsetMS, std::memory_order_release); }

    bool Send(const BitStream* bitStream, int priority, int reliability, uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast) override;
    bool Send(const char* data, uint32_t length, int priority, int reliability, uint8_t orderingChannel,
              const SystemAddress& target, bool broadcast) override;

    Packet* Receive() override { return ReceivePacket(false); }
    Packet* ReceiveIgnoreRPC() override { return ReceivePacket(true); }
    void DeallocatePacket(Packet* packet) override
    {
        if (packet != nullptr)
            FreePacket(packet);
    }

    void RegisterAsRemoteProcedureCall(const char* uniqueID, RPCHandler handler) override;
    void UnregisterAsRemoteProcedureCall(const char* uniqueID) override;
    const char* HandleRPCPacket(const unsigned char* data, uint32_t length, const SystemAddress& sender) override;
    bool RPC(const char* uniqueID, const BitStream* parameters, int priority, int reliability, uint8_t orderingChannel,
             const SystemAddress& target, bool broadcast, const uint64_t* includedTimestamp) override;
    bool RPC(const char* uniqueID, const BitStream* parameters, int priority, int reliability, uint8_t orderingChannel,
             const SystemAddress& proxy, const uint64_t* includedTimestamp, const SystemAddress& destination) override;

    void AttachPlugin(KitPlugin* plugin) override;
    void DetachPlugin(KitPlugin* plugin) override;
    void PushBackPacket(const SystemAddress& address, const RakNetGUID& guid, const unsigned char* data,
                        uint32_t length, bool atHead) override;

    // Service thread: ENet's intercept hook.
    static int Intercept(ENetHost* host, ENetEvent* event);

private:
    // The local clock as remote peers should see it. A negative offset works through unsigned
    // wrap-around: adding the converted -5 takes 5 away. Deadlines and round trips use plain
    // GetTime instead, so changing the offset does not disturb them.
    uint64_t Now() const { return GetTime() + static_cast<uint64_t>(m_ClockOffset.load(std::memory_order_acquire)); }
    void Queue(Command&& command);
    Packet* ReceivePacket(bool ignoreRPC);
    bool FindInfo(const SystemAddress& address, ConnectionInfo& info) const;

    // Service thread only.
    void ServiceLoop();
    void RunCommands();
    void RunCommand(Command& command);
    void CheckTimers();
    void HandleEvent(ENetEvent& event);
    void HandleConnect(ENetPeer* peer, enet_uint32 data);
    void HandleControl(Connection& connection, const unsigned char* data, size_t length);
    void HandleAnswer(Connection& connection, const unsigned char* data, size_t length);
    void HandleData(Connection& connection, ENetPacket* packet);
    void HandleDisconnect(ENetPeer* peer, enet_uint32 data);
    void Accept(Connection& connection);
    void Refuse(Connection& connection, DisconnectReason reason);
    void SendPing(Connection& connection);
    void SendControl(Connection& connection, const unsigned char* data, size_t length, bool reliable);
    void RaiseEvent(const Connection& connection, unsigned char number);
    void Deliver(Packet* packet);
    void Remove(Connection* connection);
    void PublishConnections();
    size_t CountConnections(bool incomingOnly) const;
    bool AcceptingMore() const;
    void ApplyTimeout(ENetPeer* peer, uint32_t timeoutMS);
    void FinishShutdown(uint32_t blockTime);

    const RakNetGUID& OwnGuid() const { return m_Guid; }

    RakNetGUID m_Guid;
    std::atomic<bool> m_Active{false};
    std::atomic<bool> m_OccasionalPing{false};
    std::atomic<int64_t> m_ClockOffset{0};
    uint16_t m_MaxConnections = 0;
    SystemAddress m_BoundAddress;
    ENetHost* m_Host = nullptr;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};
    std::atomic<uint32_t> m_ShutdownBlockTime{0};

    // Guarded by m_Mutex.
    mutable std::mutex m_Mutex;
    std::vector<Command> m_Commands;
    std::deque<Packet*> m_Incoming;
    // Rebuilt as a whole by PublishConnections, so it can lag a moment behind m_Connections.
    // RunCommand checks again whatever a caller decided from it.
    std::vector<ConnectionInfo> m_Snapshot;
    std::string m_IncomingPassword;
    uint16_t m_MaxIncoming = 0;
    uint32_t m_TimeoutMS = kDefaultTimeoutMS;

    // Service thread only.
    std::vector<std::unique_ptr<Connection>> m_Connections;
    // Swapped with m_Commands for each round, so commands run without the mutex and the two
    // buffers are reused.
    std::vector<Command> m_Running;

    // Caller thread only.
    std::unordered_map<std::string, RPCHandler> m_RPCs;
    std::vector<KitPlugin*> m_Plugins;
};

// Opens the host and starts the service thread. It fails when the peer is already active, when
// maxConnections is 0, when the bind address cannot be read or when ENet cannot create the host.
// The incoming password and the default time-out set beforehand are kept.
bool RakPeer::Startup(uint16_t maxConnections, uint16_t port, const char* bindAddress)
{
    if (IsActive() || maxConnections == 0)
        return false;
    InitializeEnet();
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (bindAddress != nullptr && bindAddress[0] != '\0')
    {
        SystemAddress bind;
        if (!bind.SetBinaryAddress(bindAddress))
            return false;
        address.host = bind.binaryAddress;
    }
    ENetHost* host = enet_host_create(&address, maxConnections + kSpareSlots, kEnetChannelCount, 0, 0);
    if (host == nullptr)
        return false;
    host->intercept = &RakPeer::Intercept;
    ENetAddress bound = address;
    // With port 0 the system picks the port, so the socket is asked for its real address. If that
    // fails, the requested one is kept.
    if (enet_socket_get_address(host->socket, &bound) != 0)
        bound = address;
    m_BoundAddress = ToSystemAddress(bound);
    m_BoundAddress.systemIndex = 0;
    m_MaxConnections = maxConnections;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Each start sets the incoming limit to maxConnections, so a lower limit must be set after
        // Startup, not before it.
        m_MaxIncoming = maxConnections;
        m_Commands.clear();
        m_Snapshot.clear();
    }
    // The host and both flags have to be in place before the thread starts, since ServiceLoop
    // reads m_Stop and m_Host at once.
    m_Host = host;
    m_Stop.store(false);
    m_Active.store(true, std::memory_order_release);
    m_Thread = std::thread([this] { ServiceLoop(); });
    return true;
}

// Stops the service thread and waits for it, so it can block for about blockTime milliseconds, and
// must be called from another thread than the service thread. Received packets not yet fetched are
// discarded. Calling it on an inactive peer does nothing.
void RakPeer::Shutdown(uint32_t blockTime, uint8_t, int)
{
    if (!IsActive())
        return;
    // Stored before m_Stop: once the service thread sees the stop flag, it reads this value.
    m_ShutdownBlockTime.store(blockTime);
    m_Stop.store(true, std::memory_order_release);
    m_Thread.join();
    m_Active.store(false, std::memory_order_release);
    std::lock_guard<std::mutex> lock(m_Mutex);
    // These commands came too late for the last RunCommands, or there was none because blockTime
    // was 0. Their packets never reached ENet, so nobody else will destroy them.
    for (Command& command : m_Commands)
        if (command.packet != nullptr && command.packet->referenceCount == 0)
            enet_packet_destroy(command.packet);
    m_Commands.clear();
    for (Packet* packet : m_Incoming)
        FreePacket(packet);
    m_Incoming.clear();
    m_Snapshot.clear();
}

void RakPeer::Queue(Command&& command)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Commands.push_back(std::move(command));
}

// Checks what can be known at once and queues the attempt. The outcome arrives as a packet:
// accepted, failed, or the server's reason for refusing.
bool RakPeer::Connect(const char* host, uint16_t port, const char* passwordData, int passwordDataLength, unsigned,
                      unsigned sendConnectionAttemptCount, unsigned timeBetweenSendConnectionAttemptsMS,
                      uint32_t timeoutTime)
{
    if (!IsActive() || host == nullptr || port == 0 || passwordDataLength < 0 ||
        (passwordDataLength > 0 && passwordData == nullptr))
        return false;
    // A ":port" ending of the host text is not the port to use.
    std::string name(host);
    const size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.resize(colon);
    SystemAddress target;
    if (!target.SetBinaryAddress(name.c_str()))
        return false;
    target.port = port;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // An early answer from the snapshot, which also counts connections that are still in
        // progress or closing. Two quick calls can both pass here; RunCommand checks the real list
        // and then raises kMsgConnectionAttemptFailed.
        if (m_Snapshot.size() >= m_MaxConnections)
            return false;
    }
    Command command{Command::Connect, target};
    command.password.assign(passwordData != nullptr ? passwordData : "",
                            static_cast<size_t>(std::min(passwordDataLength, kMaximumPasswordLength)));
    // ENet does its own resending, so count and interval only give the length of the whole
    // attempt: 12 attempts at 500 ms make a window of 6000 ms. Multiplying in 64 bits avoids
    // overflow, and a zero counts as 1.
    const uint64_t window = static_cast<uint64_t>(std::max(1u, sendConnectionAttemptCount)) *
                            std::max(1u, timeBetweenSendConnectionAttemptsMS);
    command.value = static_cast<uint32_t>(std::min<uint64_t>(window, 0xFFFFFFFFu));
    command.timeout = timeoutTime;
    Queue(std::move(command));
    return true;
}

void RakPeer::CloseConnection(const SystemAddress& target, bool sendDisconnectionNotification, uint8_t, int)
{
    if (!IsActive())
        return;
    Command command{Command::Close, target};
    command.flag = sendDisconnectionNotification;
    Queue(std::move(command));
}

// Copies the first entry with this address into info and returns true. When there is none it
// returns false and leaves info untouched, so callers must look at the result first.
bool RakPeer::FindInfo(const SystemAddress& address, ConnectionInfo& info) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const ConnectionInfo& entry : m_Snapshot)
        if (entry.address == address)
        {
            info = entry;
            return true;
        }
    return false;
}

// Each snapshot state falls into one of three groups: Connected counts regardless of the flags,
// Closing needs includeDisconnecting, and the handshake states need includeInProgress.
bool RakPeer::IsConnected(const SystemAddress& address, bool includeInProgress, bool includeDisconnecting) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const ConnectionInfo& entry : m_Snapshot)
    {
        if (entry.address != address)
            continue;
        if (entry.state == State::Connected || (includeDisconnecting && entry.state == State::Closing) ||
            (includeInProgress && entry.state != State::Connected && entry.state != State::Closing))
            return true;
    }
    return false;
}

uint16_t RakPeer::NumberOfConnections() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<uint16_t>(std::count_if(m_Snapshot.begin(), m_Snapshot.end(),
                                               [](const ConnectionInfo& e) { return e.state == State::Connected; }));
}

// Gives the address the socket is bound to, whatever the arguments are. Without a bind address its
// host part is ENET_HOST_ANY, not the address of a network interface.
SystemAddress RakPeer::GetInternalID(const SystemAddress&, int) const
{
    return IsActive() ? m_BoundAddress : kUnassignedSystemAddress;
}

RakNetGUID RakPeer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    ConnectionInfo info;
    if (!FindInfo(address, info) || info.state != State::Connected)
        return kUnassignedRakNetGUID;
    return info.guid;
}

void RakPeer::SetIncomingPassword(const char* passwordData, int passwordDataLength)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (passwordData == nullptr || passwordDataLength <= 0)
        m_IncomingPassword.clear();
    else
        m_IncomingPassword.assign(passwordData,
                                  static_cast<size_t>(std::min(passwordDataLength, kMaximumPasswordLength)));
}

// passwordDataLength is the buffer's size on the way in and the password's full length on the way
// out. With a 4-byte buffer and a 10-byte password, 4 bytes are copied and 10 is reported. No
// terminating zero is added.
void RakPeer::GetIncomingPassword(char* passwordData, int* passwordDataLength)
{
    if (passwordDataLength == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (passwordData != nullptr && *passwordDataLength > 0)
        std::memcpy(passwordData, m_IncomingPassword.data(),
                    std::min(static_cast<size_t>(*passwordDataLength), m_IncomingPassword.size()));
    *passwordDataLength = static_cast<int>(m_IncomingPassword.size());
}

// kUnassignedSystemAddress changes the default for later connections and, when the peer is active,
// the present ones too. Another address changes that connection alone, and does nothing while the
// peer is inactive.
void RakPeer::SetTimeoutTime(uint32_t timeMS, const SystemAddress& address)
{
    if (address == kUnassignedSystemAddress)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_TimeoutMS = timeMS;
    }
    if (!IsActive())
        return;
    Command command{Command::SetTimeout, address};
    command.value = timeMS;
    Queue(std::move(command));
}

void RakPeer::Ping(const SystemAddress& target)
{
    if (IsActive())
        Queue(Command{Command::PingConnected, target});
}

// Queues one raw datagram to an address that need not be connected. A reply comes back as a
// kMsgPong packet; without one the caller hears nothing, since the datagram is not repeated.
bool RakPeer::Ping(const char* host, uint16_t port, bool onlyReplyOnAcceptingConnections)
{
    if (!IsActive() || host == nullptr)
        return false;
    std::string name(host);
    const size_t colon = name.find(':');
    if (colon != std::string::npos)
        name.resize(colon);
    SystemAddress target;
    if (!target.SetBinaryAddress(name.c_str()))
        return false;
    target.port = port;
    Command command{Command::PingUnconnected, target};
    command.flag = onlyReplyOnAcceptingConnections;
    Queue(std::move(command));
    return true;
}

int RakPeer::GetLastPing(const SystemAddress& address) const
{
    ConnectionInfo info;
    return FindInfo(address, info) ? info.lastPing : -1;
}

int64_t RakPeer::GetClockDifferential(const SystemAddress& address) const
{
    ConnectionInfo info;
    return FindInfo(address, info) ? info.clockDifferential : 0;
}

bool RakPeer::Send(const BitStream* bitStream, int priority, int reliability, uint8_t orderingChannel,
                   const SystemAddress& target, bool broadcast)
{
    if (bitStream == nullptr)
        return false;
    return Send(reinterpret_cast<const char*>(bitStream->GetData()),
                static_cast<uint32_t>(bitStream->GetNumberOfBytesUsed()), priority, reliability, orderingChannel,
                target, broadcast);
}

// Builds the ENet packet on the caller's thread, which copies the data, so the caller's buffer is
// free again on return. A single target must be Connected in the snapshot. A broadcast is accepted
// without looking, even when it will find no receiver.
bool RakPeer::Send(const char* data, uint32_t length, int, int reliability, uint8_t orderingChannel,
                   const SystemAddress& target, bool broadcast)
{
    if (!IsActive() || data == nullptr || length == 0 || orderingChannel >= kOrderingChannelCount ||
        reliability < kUnreliable || reliability > kReliableSequenced)
        return false;
    if (!broadcast)
    {
        ConnectionInfo info;
        if (!FindInfo(target, info) || info.state != State::Connected)
            return false;
    }
    // Flags 0 is ENet's unreliable but sequenced delivery, where late packets are dropped, and
    // fits kUnreliableSequenced. Plain unreliable gives up the sequence as well, and the remaining
    // kinds become ENet's reliable, ordered delivery.
    enet_uint32 flags = 0;
    if (reliability == kUnreliable)
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
    else if (reliability != kUnreliableSequenced)
        flags = ENET_PACKET_FLAG_RELIABLE;
    ENetPacket* packet = enet_packet_create(data, length, flags);
    if (packet == nullptr)
        return false;
    // The clock offset moves the time of a timestamped message, directly or
    // behind the proxy's relay header.
    const int64_t offset = m_ClockOffset.load(std::memory_order_acquire);
    if (offset != 0)
    {
        size_t at = SIZE_MAX;
        if (packet->data[0] == kMsgTimestamp && length >= 1 + 8)
            at = 1;
        else if (packet->data[0] == kMsgProxyRelay && length >= 8 + 8 && packet->data[7] == kMsgTimestamp)
            at = 8;
        // Pongs report the clock with this same offset, so the receiver's differential includes it
        // and cancels it again when HandleData converts the time.
        if (at != SIZE_MAX)
            PutU64(packet->data + at, GetU64(packet->data + at) + static_cast<uint64_t>(offset));
    }
    Command command{Command::Send, target};
    command.flag = broadcast;
    // ENet channel 0 is the control channel, so callers' channels move up by one. Without this,
    // data on ordering channel 0 would be read as handshake messages.
    command.channel = static_cast<enet_uint8>(orderingChannel + 1);
    command.packet = packet;
    Queue(std::move(command));
    return true;
}

// Hands out the next packet that neither a plugin nor the RPC handling has used up, or null when
// the queue is empty. Plugin callbacks and RPC handlers run here, on the caller's thread, so a
// peer that is not polled does not run them.
Packet* RakPeer::ReceivePacket(bool ignoreRPC)
{
    // Plugins get their update on each call, even with an empty queue. They may not attach or
    // detach plugins from Update or OnReceive, since the list is being walked.
    for (KitPlugin* plugin : m_Plugins)
        plugin->Update();
    for (;;)
    {
        Packet* packet = nullptr;
        {
            // The lock covers just the pop. Plugins and RPC handlers run without it, as they may
            // call Send or PushBackPacket, which take the same mutex.
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Incoming.empty())
                return nullptr;
            packet = m_Incoming.front();
            m_Incoming.pop_front();
        }
        bool taken = false;
        for (KitPlugin* plugin : m_Plugins)
        {
            const PluginReceiveResult result = plugin->OnReceive(packet);
            if (result == kPluginDeallocate)
                FreePacket(packet);
            // On kPluginDeallocate the packet has just been freed here; on another result besides
            // kPluginContinue the plugin keeps it and has to release it. In both cases later
            // plugins and the caller must not see it.
            if (result != kPluginContinue)
            {
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        // Reading data[0] needs no length check, because the places that fill the queue do not put
        // empty packets into it. A timestamped RPC has its number behind the timestamp header, so
        // that byte is read after checking the length.
        const bool isRPC = packet->data[0] == kMsgRPC ||
                           (packet->data[0] == kMsgTimestamp && packet->length > kTimestampHeaderSize &&
                            packet->data[kTimestampHeaderSize] == kMsgRPC);
        if (!ignoreRPC && isRPC)
        {
            if (const char* error = HandleRPCPacket(packet->data, packet->length, packet->systemAddress))
                KitLog("RPC from %s not handled: %s", packet->systemAddress.ToString().c_str(), error);
            FreePacket(packet);
            continue;
        }
        return packet;
    }
}

void RakPeer::RegisterAsRemoteProcedureCall(const char* uniqueID, RPCHandler handler)
{
    if (uniqueID == nullptr || uniqueID[0] == '\0' || std::strlen(uniqueID) > kMaximumRPCNameLength ||
        handler == nullptr)
        return;
    m_RPCs[uniqueID] = handler;
}

void RakPeer::UnregisterAsRemoteProcedureCall(const char* uniqueID)
{
    if (uniqueID != nullptr)
        m_RPCs.erase(uniqueID);
}

// Returns null when the handler was called, otherwise a text that says why not. The handler runs
// before this returns, on the calling thread.
const char* RakPeer::HandleRPCPacket(const unsigned char* data, uint32_t length, const SystemAddress& sender)
{
    if (data == nullptr)
        return "RPC packet is empty";
    ParsedRPC parsed;
    if (const char* error = ParseRPCPacket(data, length, parsed))
        return error;
    const auto found = m_RPCs.find(parsed.name);
    if (found == m_RPCs.end())
        return "RPC name is not registered";
    RPCCall call;
    call.input = parsed.bitCount > 0 ? parsed.arguments : nullptr;
    call.numberOfBitsOfData = parsed.bitCount;
    call.sender = sender;
    call.remoteTimestamp = parsed.timestamped ? parsed.timestamp : 0;
    // Points at the key inside m_RPCs, so it lasts as long as the registration. A handler that
    // wants to keep the name has to copy it.
    call.functionName = found->first.c_str();
    call.recipient = this;
    found->second(&call);
    return nullptr;
}

bool RakPeer::RPC(const char* uniqueID, const BitStream* parameters, int priority, int reliability,
                  uint8_t orderingChannel, const SystemAddress& target, bool broadcast,
                  const uint64_t* includedTimestamp)
{
    BitStream packet;
    if (!WriteRPCPacket(packet, uniqueID, parameters != nullptr ? parameters->GetData() : nullptr,
                        parameters != nullptr ? static_cast<uint32_t>(parameters->GetNumberOfBitsUsed()) : 0,
                        includedTimestamp))
        return false;
    return Send(&packet, priority, reliability, orderingChannel, target, broadcast);
}

// Puts the relay number and the final destination in front of an ordinary RPC packet and sends the
// whole to the proxy. Send relies on this layout to find a timestamp behind the header.
bool RakPeer::RPC(const char* uniqueID, const BitStream* parameters, int priority, int reliability,
                  uint8_t orderingChannel, const SystemAddress& proxy, const uint64_t* includedTimestamp,
                  const SystemAddress& destination)
{
    BitStream packet;
    packet.Write(static_cast<uint8_t>(kMsgProxyRelay));
    packet.Write(destination);
    if (!WriteRPCPacket(packet, uniqueID, parameters != nullptr ? parameters->GetData() : nullptr,
                        parameters != nullptr ? static_cast<uint32_t>(parameters->GetNumberOfBitsUsed()) : 0,
                        includedTimestamp))
        return false;
    return Send(&packet, priority, reliability, orderingChannel, proxy, false);
}

void RakPeer::AttachPlugin(KitPlugin* plugin)
{
    // A plugin is listed once at most; a second entry would give it each packet twice. The list
    // does not own the plugin, which must stay alive until it is detached or the peer is
    // destroyed.
    if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
        return;
    m_Plugins.push_back(plugin);
    plugin->OnAttach(this);
}

void RakPeer::DetachPlugin(KitPlugin* plugin)
{
    const auto found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
    if (found == m_Plugins.end())
        return;
    // Taken off the list before OnDetach, so a plugin that deletes itself there leaves no dangling
    // entry behind.
    m_Plugins.erase(found);
    plugin->OnDetach(this);
}

// ---- Service thread ---------------------------------------------------------

void RakPeer::ServiceLoop()
{
    // Set before the first enet_host_service call, from which ENet calls Intercept. With a null
    // pointer there, the kit's raw datagrams would be left to ENet.
    t_ServicingPeer = this;
    uint64_t lastPingRound = GetTime();
    while (!m_Stop.load(std::memory_order_acquire))
    {
        RunCommands();
        CheckTimers();
        // Lets callers have fresh pings and clock differentials without asking: every 2000 ms each
        // Connected peer gets one control ping. ENet's own keep-alive pings are separate and do
        // not update lastPing.
        if (m_OccasionalPing.load(std::memory_order_acquire) && GetTime() - lastPingRound >= kOccasionalPingIntervalMS)
        {
            lastPingRound = GetTime();
            for (const auto& connection : m_Connections)
                if (connection->state == State::Connected)
                    SendPing(*connection);
        }
        ENetEvent event;
        // Waits at most 1 ms for traffic, which also bounds how long a queued command waits on an
        // idle connection.
        int result = enet_host_service(m_Host, &event, 1);
        // An error returns at once, without the wait, so this sleep keeps a lasting failure from
        // turning the loop into a busy one.
        if (result < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (result > 0)
        {
            HandleEvent(event);
            // Takes events that ENet has already queued without touching the socket, so one round
            // ends before commands and timers get their turn.
            result = enet_host_check_events(m_Host, &event);
        }
        // Sends the answers, pongs and refusals queued by the handlers now instead of in the next
        // round.
        enet_host_flush(m_Host);
    }
    FinishShutdown(m_ShutdownBlockTime.load());
    t_ServicingPeer = nullptr;
}

// Runs on the service thread after the loop. With a blockTime of 0 the peers are dropped without a
// word and find out through their own time-outs.
void RakPeer::FinishShutdown(uint32_t blockTime)
{
    if (blockTime > 0)
    {
        // What was sent before the shutdown still goes out ahead of the notice.
        RunCommands();
        // The "later" form first delivers what is queued for the peer and then disconnects; the
        // plain form would throw that data away.
        for (const auto& connection : m_Connections)
            enet_peer_disconnect_later(connection->peer, kReasonNotice);
        const uint64_t end = GetTime() + blockTime;
        // Looks at ENet's slots rather than m_Connections, because peers refused for a wrong magic
        // number have a slot but no Connection.
        auto anyLeft = [this] {
            for (size_t i = 0; i < m_Host->peerCount; ++i)
                if (m_Host->peers[i].state != ENET_PEER_STATE_DISCONNECTED &&
                    m_Host->peers[i].state != ENET_PEER_STATE_ZOMBIE)
                    return true;
            return false;
        };
        while (anyLeft() && GetTime() < end)
        {
            ENetEvent event;
            enet_host_service(m_Host, &event, 1);
        }
    }
    for (const auto& connection : m_Connections)
        for (ENetPacket* packet : connection->held)
            enet_packet_destroy(packet);
    m_Connections.clear();
    // Resets every ENet peer silently.
    enet_host_destroy(m_Host);
    m_Host = nullptr;
}

// Takes the whole queue in one swap and runs it in order. The mutex must be free again before
// RunCommand, which locks it for the time-out, for snapshots and for events; std::mutex cannot be
// locked twice by one thread.
void RakPeer::RunCommands()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Commands.empty())
            return;
        m_Running.swap(m_Commands);
    }
    for (Command& command : m_Running)
        RunCommand(command);
    m_Running.clear();
}

// The target is looked up when the command runs, so it may be null although the caller saw the
// connection in the snapshot.
void RakPeer::RunCommand(Command& command)
{
    Connection* target = nullptr;
    for (const auto& connection : m_Connections)
        if (connection->address == command.target)
        {
            target = connection.get();
            break;
        }
    switch (command.kind)
    {
    case Command::Connect:
    {
        ENetAddress address = ToEnetAddress(command.target);
        ENetPeer* peer = m_Connections.size() < m_MaxConnections
                             ? enet_host_connect(m_Host, &address, kEnetChannelCount, kConnectMagic)
                             : nullptr;
        // Made even without a peer, since RaiseEvent needs a Connection for the address. In that
        // case it is not added to the list and disappears on return.
        auto connection = std::make_unique<Connection>();
        connection->address = command.target;
        connection->password = std::move(command.password);
        connection->deadline = GetTime() + command.value;
        if (peer == nullptr)
        {
            RaiseEvent(*connection, kMsgConnectionAttemptFailed);
            return;
        }
        connection->peer = peer;
        // Marks the peer as one of our own attempts: HandleConnect tells outgoing from incoming
        // connections by whether data is set.
        peer->data = connection.get();
        uint32_t timeout;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            timeout = m_TimeoutMS;
        }
        connection->timeoutMS = command.timeout != 0 ? command.timeout : timeout;
        // ENet must not give up on the attempt before the kit does.
        ApplyTimeout(peer, std::max(connection->timeoutMS, command.value));
        m_Connections.push_back(std::move(connection));
        PublishConnections();
        return;
    }
    case Command::Send:
    {
        bool sent = false;
        for (const auto& connection : m_Connections)
        {
            if (connection->state != State::Connected)
                continue;
            // For a broadcast, target is the one connection to leave out, such as the original
            // sender of a message. An address that matches none leaves nobody out.
            if (command.flag ? connection->address == command.target : connection.get() != target)
                continue;
            // One packet serves several peers. ENet counts a reference for each peer that queues
            // it and frees it when the last one is done.
            if (enet_peer_send(connection->peer, command.channel, command.packet) == 0)
                sent = true;
        }
        // Nobody took the packet, so its count is still 0 and ENet will not free it. Destroying it
        // with references left would pull it away from peers that still send it.
        if (!sent && command.packet->referenceCount == 0)
            enet_packet_destroy(command.packet);
        return;
    }
    case Command::Close:
        if (target == nullptr)
            return;
        if (command.flag && target->state == State::Connected)
        {
            // Closing keeps the record until ENet's disconnect event arrives and makes
            // HandleDisconnect remove it without telling the caller, who asked for the close.
            target->state = State::Closing;
            enet_peer_disconnect(target->peer, kReasonNotice);
            PublishConnections();
        }
        else
        {
            // A reset tells neither the remote side nor this one, so no disconnect event will
            // follow and the record is removed here. Handshakes in progress take this path too,
            // even when a notification was asked for.
            enet_peer_reset(target->peer);
            Remove(target);
        }
        return;
    case Command::PingConnected:
        if (target != nullptr && target->state == State::Connected)
            SendPing(*target);
        return;
    case Command::PingUnconnected:
    {
        unsigned char datagram[kPingDatagramSize];
        std::memcpy(datagram, kDatagramMagic, sizeof(kDatagramMagic));
        datagram[6] = kDatagramPing;
        // The remote side echoes this time, so whoever receives the pong gets the round trip by
        // subtracting it from GetTime.
        PutU64(datagram + 7, GetTime());
        datagram[15] = command.flag ? 1 : 0;
        ENetAddress address = ToEnetAddress(command.target);
        ENetBuffer buffer{datagram, sizeof(datagram)};
        enet_socket_send(m_Host->socket, &address, &buffer, 1);
        return;
    }
    case Command::SetTimeout:
        for (const auto& connection : m_Connections)
            if (command.target == kUnassignedSystemAddress || connection.get() == target)
            {
                connection->timeoutMS = command.value;
                // During a handshake the new value is just stored and Accept applies it. Applying
                // it now could let ENet give up on an outgoing attempt before its window ends.
                if (connection->state == State::Connected)
                    ApplyTimeout(connection->peer, command.value);
            }
        return;
    }
}

// Values below 100 ms are raised to 100, also a 0 from SetTimeoutTime.
void RakPeer::ApplyTimeout(ENetPeer* peer, uint32_t timeoutMS)
{
    timeoutMS = std::max<uint32_t>(timeoutMS, 100);
    // The 0 selects ENet's default retry limit. With minimum and maximum equal, that limit no
    // longer matters and an unanswered reliable packet ends the connection after this time.
    enet_peer_timeout(peer, 0, timeoutMS, timeoutMS);
    // A silent peer is noticed only through unanswered pings: ping often
    // enough for the time-out to be kept closely.
    enet_peer_ping_interval(peer, std::clamp<uint32_t>(timeoutMS / 4, 25, ENET_PEER_PING_INTERVAL));
}

// Ends handshakes that ran past their deadline. Established connections are left to ENet's
// time-out, and closing ones to its disconnect event.
void RakPeer::CheckTimers()
{
    const uint64_t now = GetTime();
    for (size_t i = 0; i < m_Connections.size();)
    {
        Connection& connection = *m_Connections[i];
        const bool handshaking = connection.state != State::Connected && connection.state != State::Closing;
        if (handshaking && now >= connection.deadline)
        {
            enet_peer_reset(connection.peer);
            // The caller asked for an outgoing attempt and must hear of its end. An incoming one
            // was never announced, so it vanishes silently.
            if (!connection.incoming)
                RaiseEvent(connection, kMsgConnectionAttemptFailed);
            // Remove moves the next record to index i, so i stays as it is after it. The reference
            // connection is dead from here on.
            Remove(&connection);
            continue;
        }
        ++i;
    }
}

void RakPeer::HandleEvent(ENetEvent& event)
{
    switch (event.type)
    {
    case ENET_EVENT_TYPE_CONNECT:
        HandleConnect(event.peer, event.data);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
    {
        // ENet hands each received packet over for good, so every branch has to destroy it or pass
        // it on. Peers without a record, such as those refused for their magic number, have theirs
        // dropped.
        Connection* connection = static_cast<Connection*>(event.peer->data);
        if (connection == nullptr)
            enet_packet_destroy(event.packet);
        else if (event.channelID == kControlChannel)
        {
            HandleControl(*connection, event.packet->data, event.packet->dataLength);
            enet_packet_destroy(event.packet);
        }
        else
            HandleData(*connection, event.packet);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        HandleDisconnect(event.peer, event.data);
        break;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

void RakPeer::HandleConnect(ENetPeer* peer, enet_uint32 data)
{
    if (Connection* connection = static_cast<Connection*>(peer->data))
    {
        // Our own connection reached the server: its challenge comes next.
        if (connection->state == State::Connecting)
            connection->state = State::AwaitingChallenge;
        return;
    }
    if (data != kConnectMagic)
    {
        KitLog("Refused a connection from %s: not a peer of this kit",
               ToSystemAddress(peer->address).ToString().c_str());
        // No Connection is made, so peer->data stays null and later events of this peer are
        // ignored.
        enet_peer_disconnect(peer, kReasonBadProtocol);
        return;
    }
    auto connection = std::make_unique<Connection>();
    connection->peer = peer;
    connection->incoming = true;
    connection->address = ToSystemAddress(peer->address);
    connection->state = State::AwaitingAnswer;
    uint32_t timeout;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        timeout = m_TimeoutMS;
    }
    // An incoming peer gets one default time-out to answer the challenge. Without a deadline, a
    // peer that stays connected but says nothing would hold its place.
    connection->deadline = GetTime() + timeout;
    connection->timeoutMS = timeout;
    peer->data = connection.get();
    ApplyTimeout(peer, timeout);
    Connection& added = *connection;
    m_Connections.push_back(std::move(connection));
    // The record is already in the list at this point: a refusal also needs it, so that the later
    // disconnect event finds it in state Closing and cleans up.
    if (!AcceptingMore())
    {
        Refuse(added, kReasonFull);
        return;
    }
    if (RAND_bytes(added.nonce, sizeof(added.nonce)) != 1)
    {
        KitLog("Refused a connection from %s: no random nonce", added.address.ToString().c_str());
        Refuse(added, kReasonBadProtocol);
        return;
    }
    // Byte 0 is the kind, 1 to 32 the nonce and 33 to 40 the server's GUID. It goes out reliably
    // because nothing repeats it.
    unsigned char challenge[1 + kNonceSize + 8];
    challenge[0] = kControlChallenge;
    std::memcpy(challenge + 1, added.nonce, kNonceSize);
    PutU64(challenge + 1 + kNonceSize, OwnGuid().g);
    SendControl(added, challenge, sizeof(challenge), true);
    PublishConnections();
}

// Closing connections no longer count against the limits, though they keep their record and ENet
// slot until the disconnect event. The incoming count covers peers that are still in the
// handshake.
size_t RakPeer::CountConnections(bool incomingOnly) const
{
    size_t count = 0;
    for (const auto& connection : m_Connections)
        if (connection->state != State::Closing && (!incomingOnly || connection->incoming))
            ++count;
    return count;
}

// With a limit of 8 and 8 incoming connections present, the new one makes 9, and 9 <= 8 refuses
// it. The overall limit counts outgoing connections as well.
bool RakPeer::AcceptingMore() const
{
    uint16_t maxIncoming;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        maxIncoming = m_MaxIncoming;
    }
    // Counts the connection being decided on.
    return CountConnections(true) <= maxIncoming && CountConnections(false) <= m_MaxConnections;
}

// Each message is accepted only in the states and with the exact length that fit it; others are
// ignored, so a late or repeated message does not move the handshake on. The data belongs to the
// ENet packet and is gone after the call.
void RakPeer::HandleControl(Connection& connection, const unsigned char* data, size_t length)
{
    if (length == 0)
        return;
    switch (data[0])
    {
    case kControlChallenge:
    {
        if (connection.incoming || connection.state == State::Connected || connection.state == State::Closing ||
            length != 1 + kNonceSize + 8)
            return;
        unsigned char nonce[kNonceSize];
        std::memcpy(nonce, data + 1, kNonceSize);
        connection.guid.g = GetU64(data + 1 + kNonceSize);
        unsigned char answer[1 + 8 + kAnswerSize];
        answer[0] = kControlAnswer;
        PutU64(answer + 1, OwnGuid().g);
        PasswordAnswer(connection.password, nonce, OwnGuid().g, connection.guid.g, answer + 9);
        // The password has served its purpose. OPENSSL_cleanse overwrites it in a way the compiler
        // may not leave out, which clear alone would not do.
        OPENSSL_cleanse(connection.password.data(), connection.password.size());
        connection.password.clear();
        SendControl(connection, answer, sizeof(answer), true);
        connection.state = State::AwaitingAcceptance;
        return;
    }
    case kControlAnswer:
        if (connection.incoming && connection.state == State::AwaitingAnswer)
            HandleAnswer(connection, data, length);
        return;
    case kControlAccepted:
        if (!connection.incoming && connection.state == State::AwaitingAcceptance && length == 1)
            Accept(connection);
        return;
    case kControlPing:
    {
        if (connection.state != State::Connected || length != 1 + 8)
            return;
        unsigned char pong[1 + 8 + 8];
        pong[0] = kControlPong;
        std::memcpy(pong + 1, data + 1, 8);
        // The offset clock, matching what Send writes into timestamps. The ping's own time goes
        // back unchanged, so this side needs no knowledge of the other's clock.
        PutU64(pong + 9, Now());
        SendControl(connection, pong, sizeof(pong), false);
        return;
    }
    case kControlPong:
    {
        if (connection.state != State::Connected || length != 1 + 8 + 8)
            return;
        const uint64_t now = GetTime();
        const uint64_t sent = GetU64(data + 1);
        // The subtraction below is unsigned; a time from the future would turn into an enormous
        // round trip.
        if (sent > now)
            return;
        // Sent at 1000 and back at 1040 gives a round trip of 40, so the remote clock was read at
        // about 1020 local time. If it said 5020, the differential is 5020 - 1020 = 4000.
        const uint64_t roundTrip = now - sent;
        const uint64_t remote = GetU64(data + 9);
        connection.lastPing = static_cast<int>(std::min<uint64_t>(roundTrip, 0x7FFFFFFF));
        // The remote clock read `remote` half a round trip before now.
        connection.clockDifferential = static_cast<int64_t>(remote) - static_cast<int64_t>(sent + roundTrip / 2);
        connection.measured = true;
        PublishConnections();
        return;
    }
    default:
        return;
    }
}

// The server's decision on the password. The client's GUID is taken from the message but also
// enters the HMAC, so one that was altered on the way does not match.
void RakPeer::HandleAnswer(Connection& connection, const unsigned char* data, size_t length)
{
    if (length != 1 + 8 + kAnswerSize)
    {
        Refuse(connection, kReasonBadProtocol);
        return;
    }
    const uint64_t clientGuid = GetU64(data + 1);
    std::string password;
    {
        // Copied under the lock, so the HMAC is computed without holding it; the copy is wiped
        // afterwards.
        std::lock_guard<std::mutex> lock(m_Mutex);
        password = m_IncomingPassword;
    }
    unsigned char expected[kAnswerSize];
    PasswordAnswer(password, connection.nonce, clientGuid, OwnGuid().g, expected);
    OPENSSL_cleanse(password.data(), password.size());
    // Unlike memcmp, this takes the same time wherever the first difference lies, so the delay
    // says nothing about how much of the answer was right.
    if (CRYPTO_memcmp(expected, data + 9, kAnswerSize) != 0)
    {
        KitLog("Refused a connection from %s: wrong password", connection.address.ToString().c_str());
        Refuse(connection, kReasonPassword);
        return;
    }
    // A GUID may have one Connected record at a time. This comes after the password check, so a
    // peer without the password does not learn which GUIDs are connected.
    for (const auto& other : m_Connections)
        if (other.get() != &connection && other->state == State::Connected && other->guid.g == clientGuid)
        {
            Refuse(connection, kReasonAlreadyConnected);
            return;
        }
    connection.guid.g = clientGuid;
    const unsigned char accepted = kControlAccepted;
    // Queued before Accept sends its first ping on the same channel. The client ignores pings
    // until it is Connected, so the acceptance has to go first.
    SendControl(connection, &accepted, 1, true);
    Accept(connection);
}

// The last handshake step on both sides. The order matters: the snapshot is published before the
// event, so a caller who reacts to the event by sending finds the connection Connected.
void RakPeer::Accept(Connection& connection)
{
    connection.state = State::Connected;
    ApplyTimeout(connection.peer, connection.timeoutMS);
    PublishConnections();
    RaiseEvent(connection, connection.incoming ? kMsgNewIncomingConnection : kMsgConnectionAccepted);
    // The held packets go in after the event, so the caller hears of the connection before its
    // data. The state is Connected by now, so HandleData delivers or drops them and does not add
    // to the list being walked.
    for (ENetPacket* packet : connection.held)
        HandleData(connection, packet);
    connection.held.clear();
    // Gives an early round trip and clock differential, even when occasional pings are off.
    SendPing(connection);
}

// Starts the disconnect and keeps the record until ENet reports it finished, so connection stays
// valid for the caller of this method. The remote side reads the reason from its disconnect event.
void RakPeer::Refuse(Connection& connection, DisconnectReason reason)
{
    connection.state = State::Closing;
    enet_peer_disconnect(connection.peer, reason);
    PublishConnections();
}

void RakPeer::SendPing(Connection& connection)
{
    unsigned char ping[1 + 8];
    ping[0] = kControlPing;
    PutU64(ping + 1, GetTime());
    SendControl(connection, ping, sizeof(ping), false);
}

void RakPeer::SendControl(Connection& connection, const unsigned char* data, size_t length, bool reliable)
{
    // Handshake messages must arrive and go out reliably. Pings and pongs do not: a resent one
    // would measure the resending instead of the connection.
    ENetPacket* packet = enet_packet_create(data, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes the packet over only when the send succeeds.
    if (packet != nullptr && enet_peer_send(connection.peer, kControlChannel, packet) != 0)
        enet_packet_destroy(packet);
}

// Takes ownership of the packet on each path: it is held, or destroyed after its data was copied
// or refused.
void RakPeer::HandleData(Connection& connection, ENetPacket* packet)
{
    if (connection.state == State::AwaitingAcceptance)
    {
        // The server's data overtook its acceptance on another channel.
        connection.held.push_back(packet);
        return;
    }
    // A server drops data from a peer that has not answered the challenge yet, so callers see
    // nothing from it. The upper bound keeps the 32-bit length below from being cut.
    if (connection.state != State::Connected || packet->dataLength == 0 || packet->dataLength > 0xFFFFFFFFu)
    {
        enet_packet_destroy(packet);
        return;
    }
    const unsigned char* data = packet->data;
    const uint32_t length = static_cast<uint32_t>(packet->dataLength);
    // The number that decides what the message is. For a timestamped message it stands behind the
    // timestamp header, so the check below cannot be passed by putting a timestamp in front.
    unsigned char number = data[0];
    if (number == kMsgTimestamp)
    {
        if (length <= kTimestampHeaderSize)
        {
            KitLog("Dropped a timestamped message without a number from %s", connection.address.ToString().c_str());
            enet_packet_destroy(packet);
            return;
        }
        number = data[kTimestampHeaderSize];
    }
    // Numbers such as a lost connection come from the kit itself. Callers trust them to describe
    // the connection, so a remote peer may not send them as data.
    if (IsKitRaisedMessage(number))
    {
        KitLog("Dropped message %d from %s: only the kit raises it", number, connection.address.ToString().c_str());
        enet_packet_destroy(packet);
        return;
    }
    Packet* delivered = MakePacket(connection.address, connection.guid, data, length);
    enet_packet_destroy(packet);
    // With a differential of 4000, a remote time of 5100 becomes 1100 here. A result below zero is
    // held at 0, since as an unsigned value it would look like a far future.
    if (delivered->data[0] == kMsgTimestamp && connection.measured)
    {
        // Into this peer's clock: the sender's clock runs ahead by the differential.
        const int64_t remote = static_cast<int64_t>(GetU64(delivered->data + 1));
        const int64_t local = remote - connection.clockDifferential;
        PutU64(delivered->data + 1, static_cast<uint64_t>(std::max<int64_t>(local, 0)));
    }
    Deliver(delivered);
}

void RakPeer::HandleDisconnect(ENetPeer* peer, enet_uint32 data)
{
    Connection* connection = static_cast<Connection*>(peer->data);
    if (connection == nullptr)
        return;
    // The state tells what the caller has to hear: an attempt that failed, a connection that
    // ended, or nothing for connections it never knew of or closed itself.
    switch (connection->state)
    {
    case State::Connecting:
    case State::AwaitingChallenge:
    case State::AwaitingAcceptance:
        if (data == kReasonFull)
            RaiseEvent(*connection, kMsgNoFreeIncomingConnections);
        else if (data == kReasonPassword)
            RaiseEvent(*connection, kMsgInvalidPassword);
        else if (data == kReasonAlreadyConnected)
            RaiseEvent(*connection, kMsgAlreadyConnected);
        else
            RaiseEvent(*connection, kMsgConnectionAttemptFailed);
        break;
    case State::Connected:
        // Just the explicit notice counts as a clean goodbye. Other data, including the 0 of a
        // time-out, is reported as a lost connection.
        RaiseEvent(*connection, data == kReasonNotice ? kMsgDisconnectionNotice : kMsgConnectionLost);
        break;
    case State::AwaitingAnswer:
    case State::Closing:
        break;
    }
    Remove(connection);
}

void RakPeer::RaiseEvent(const Connection& connection, unsigned char number)
{
    Deliver(MakePacket(connection.address, connection.guid, &number, 1));
}

void RakPeer::Deliver(Packet* packet)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Incoming.push_back(packet);
}

// Lets plugins and callers put a packet of their own into the receive queue; the data is copied.
// At the head it is the next one ReceivePacket takes, and it passes through the plugins like a
// packet from the network.
void RakPeer::PushBackPacket(const SystemAddress& address, const RakNetGUID& guid, const unsigned char* data,
                             uint32_t length, bool atHead)
{
    // Empty packets are refused because ReceivePacket reads the first byte without checking.
    if (data == nullptr || length == 0)
        return;
    Packet* packet = MakePacket(address, guid, data, length);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (atHead)
        m_Incoming.push_front(packet);
    else
        m_Incoming.push_back(packet);
}

// Destroys the record, so no pointer or reference to it may be used afterwards. It does not touch
// the ENet connection itself; callers reset the peer first or come from its disconnect event.
void RakPeer::Remove(Connection* connection)
{
    for (ENetPacket* packet : connection->held)
        enet_packet_destroy(packet);
    connection->held.clear();
    // ENet reuses its peer slots and does not clear this field. Left in place, it would point to
    // freed memory and make the next incoming peer in this slot look like one of our own attempts.
    if (connection->peer != nullptr)
        connection->peer->data = nullptr;
    m_Connections.erase(std::find_if(m_Connections.begin(), m_Connections.end(),
                                     [connection](const auto& entry) { return entry.get() == connection; }));
    PublishConnections();
}

// Must follow each change that callers should see. The new list is built before locking, so
// callers wait just for the swap, and the old list is freed after the lock is released.
void RakPeer::PublishConnections()
{
    std::vector<ConnectionInfo> snapshot;
    snapshot.reserve(m_Connections.size());
    for (const auto& connection : m_Connections)
        snapshot.push_back({connection->address, connection->guid, connection->state, connection->lastPing,
                            connection->clockDifferential});
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Snapshot.swap(snapshot);
}

// Called by ENet for each datagram before its own parsing. Returning 1 means it is used up and 0
// lets ENet go on with it. It runs on the service thread, so it may read m_Connections directly.
int RakPeer::Intercept(ENetHost* host, ENetEvent*)
{
    RakPeer* self = t_ServicingPeer;
    const size_t length = host->receivedDataLength;
    const unsigned char* data = host->receivedData;
    // Seven bytes are the least that hold the mark and the kind, which is read right below.
    if (self == nullptr || length < sizeof(kDatagramMagic) + 1 ||
        std::memcmp(data, kDatagramMagic, sizeof(kDatagramMagic)) != 0)
        return 0;
    const unsigned char kind = data[sizeof(kDatagramMagic)];
    if (kind == kDatagramPing && length == kPingDatagramSize)
    {
        const bool onlyWhenAccepting = data[15] != 0;
        // Strictly less, unlike AcceptingMore, because the asking peer is not in the list yet. A
        // ping with the flag set gets no reply when the incoming places are taken.
        if (!onlyWhenAccepting || self->CountConnections(true) < self->GetMaximumIncomingConnections())
        {
            unsigned char pong[kPongDatagramSize];
            std::memcpy(pong, kDatagramMagic, sizeof(kDatagramMagic));
            pong[6] = kDatagramPong;
            std::memcpy(pong + 7, data + 7, 8);
            PutU64(pong + 15, self->OwnGuid().g);
            ENetBuffer buffer{pong, sizeof(pong)};
            enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
        }
    }
    else if (kind == kDatagramPong && length == kPongDatagramSize)
    {
        unsigned char message[1 + 8];
        message[0] = kMsgPong;
        // Passes on our own time from the ping, still in network byte order, so the caller can
        // work out the round trip.
        std::memcpy(message + 1, data + 7, 8);
        RakNetGUID guid;
        guid.g = GetU64(data + 15);
        self->Deliver(MakePacket(ToSystemAddress(host->receivedAddress), guid, message, sizeof(message)));
    }
    // Any datagram with the kit's mark is the kit's, well-formed or not.
    return 1;
}

} // namespace

RakPeerInterface* RakNetworkFactory::GetRakPeerInterface()
{
    // The caller owns the peer and gives it back through DestroyRakPeerInterface, whose delete
    // shuts down a peer that is still active.
    return new RakPeer;
}

void RakNetworkFactory::DestroyRakPeerInterface(RakPeerInterface* peer)
{
    delete peer;
}

} // namespace RakNet
