#pragma once
// NetworkManager: the global manager (slot 15) that owns the kit peer, the
// table of connected players, the lists of network views, the view-ID
// allocator and the addresses of the support services. Once a frame it takes
// every received packet and dispatches it (connections, the join handshake,
// disconnections, state messages), then sends the state of the synchronised
// views at the send rate. Its quit hook disconnects and restores the defaults.
//
// Main thread only; the kit runs its own thread inside the peer, and one ping
// at a time runs on the manager's ping thread.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/NatPunchthroughClient.h"
#include "Platform/NetworkKit/RakNetTypes.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LinkedList.h"

namespace RakNet
{
class RakPeerInterface;
struct RPCCall;
}
namespace Zorva
{
class GameObject;
}
class ConnectionTester;
class NetworkView;
class PingTime;
class Transform;

typedef ListNode<NetworkView> NetworkViewNode;
typedef List<NetworkView> NetworkViewList;

// One call kept for players who join later: the argument bytes are a copy.
struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    SInt32 playerID = -1;
    SInt32 group = 0;
    std::vector<unsigned char> arguments;
    UInt32 argumentBits = 0;
};

// One connected player: on a server each client, on a client the server.
struct PlayerTableEntry
{
    SInt32 playerID = -1;
    SInt32 slotIndex = 0;
    RakNet::SystemAddress address;
    UInt32 receiveGroupMask = 0xFFFFFFFFu;
    UInt32 sendGroupMask = 0xFFFFFFFFu;
    bool disconnecting = false;
    bool proxied = false;
    std::string guid;
};

enum NetworkPeerType
{
    kDisconnected = 0,
    kServer = 1,
    kClient = 2
};

// Engine message numbers on the wire.
enum NetworkMessage : UInt8
{
    kMsgStateUpdate = 127,
    kMsgStateInitial = 128,
    kMsgServerInit = 129,
    kMsgRemoveRPCs = 130,
    kMsgClientInit = 131,
    kMsgProxyClientInit = 132,
    kMsgProxyClientState = 133,
    kMsgProxyServerMessage = 134,
    kMsgProxyServerRelay = 135,
    kMsgProxyInfo = 136,
};

// Log lines of the network layer (printf-style); object may be null.
void LogNetError(const Object* object, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogNetInfo(const Object* object, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogNetTrace(const Object* object, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether lines of the level (0 errors, 1 information, 2 trace) are logged:
// callers of lines sent often test it before building their arguments.
bool NetLogEnabled(int level);
// Always logged, whatever the debug level: as an error or as a plain message.
void LogNetErrorAlways(const Object* object, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogNetMessageAlways(const Object* object, const char* format, ...) __attribute__((format(printf, 2, 3)));

inline double RakTimeToSeconds(UInt64 milliseconds)
{
    return static_cast<double>(milliseconds) / 1000.0;
}

class NetworkManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(NetworkManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr UInt16 kDefaultFacilitatorPort = 50005;
    static constexpr UInt16 kDefaultConnectionTestPort = 10737;
    static constexpr UInt16 kDefaultProxyPort = 10746;

    NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~NetworkManager() override;
    void AwakeAfterLoad(int mode) override;

    // Player-loop hooks: the frame update and the quit.
    void NetworkUpdate() override { FrameUpdate(); }
    // Cleans up only while the input manager's quit request stands.
    void OnPlayerQuit() override;

    void FrameUpdate();
    void QuitCleanup();
    void Disconnect(UInt32 blockTimeMS, bool resetPeer);

    // Starts the peer as a server on bindHost:port (port 0: the system picks).
    // False (the peer left stopped) when the peer cannot start.
    bool InitializeServer(int connections, const char* bindHost, UInt16 port);
    // Starts a client peer (on bindHost, any interface when null) and connects
    // to host:port. 0 on success, else the negative code of ConnectTo or -1
    // when the peer cannot start.
    int Connect(const char* host, UInt16 port, const std::string& password, const char* bindHost = nullptr);
    int ConnectTo(const char* host, UInt16 port, const std::string& password);

    // One received packet (number: its message number, behind a timestamp too).
    void HandlePacket(RakNet::Packet* packet, int number);

    // Accessors used by the views and the services.
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPeerType() const { return m_PeerType; }
    SInt32 GetPlayerID() const { return m_PlayerID; }
    RakNet::SystemAddress GetOwnAddress() const;
    UInt16 GetInternalPort() const;
    UInt64 GetTimestamp() const;
    size_t GetPlayerCount() const { return m_Players.size(); }
    std::vector<PlayerTableEntry> GetPlayers() const { return m_Players; }
    int GetMaxConnections() const { return m_MaxConnections; }
    bool IsPasswordProtected() const;
    void SetIncomingPassword(const std::string& password);
    bool GetUseNat() const { return m_UseNat; }
    void SetUseNat(bool useNat);
    void RegisterRPC(const char* name, void (*handler)(RakNet::RPCCall*));

    // RPC relay and buffer. The mode word's low two bits are the target mode
    // (1 and 2: the server relays to the other players), bit 2 asks for
    // buffering. Only a server relays or buffers.
    void RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group, UInt64 timestamp,
                  const RakNet::SystemAddress& sender, RakNet::BitStream& stream);
    // Sends the call to every player but the sender, those whose send mask
    // lacks the group and those disconnecting; answers the player count.
    int BroadcastRPC(const char* name, const RakNet::BitStream& stream, int priority,
                     const RakNet::SystemAddress& sender, const UInt64* timestamp, int group);
    void RelayRPCToPlayer(const char* name, const RakNet::BitStream& stream, SInt32 playerID);
    // False (an error line, nothing kept) when the buffer is at its limit.
    bool AddRPCToBuffer(const char* name, SInt32 playerID, const NetworkViewID& viewID, int group,
                        const RakNet::BitStream& stream);
    // playerID -1: any player; the zero view ID: any view. On a client the
    // request goes to the server (message 130) and the own buffer is kept.
    void RemoveRPCs(SInt32 playerID, const NetworkViewID& viewID, UInt32 groupMask);
    void SendBufferedRPCs(const PlayerTableEntry& entry);
    // Clones the prefab of the arguments (group, asset GUID, component index,
    // position, rotation, view IDs) and gives its views the IDs; none when the
    // asset, prefab or component is missing.
    Zorva::GameObject* InstantiateFromRPC(RakNet::BitStream& stream, const RakNet::SystemAddress& sender,
                                          UInt64 timestamp);
    // Depth-first over the hierarchy: counts the network views, or gives each
    // the next of ids while remaining lasts (remaining becomes -1 when a view
    // is met with none left).
    void AssignViewIDs(Transform& root, const NetworkViewID* ids, int& remaining, bool assign);
    // The prefab sent under an asset GUID (what loading fills from the settings).
    void SetAssetPrefab(const GUID& asset, Zorva::GameObject* prefab);
    const std::deque<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    // The buffer's limits: entries and argument bytes in all.
    void SetRPCBufferLimits(size_t entries, size_t bytes)
    {
        m_RPCBufferEntryLimit = entries;
        m_RPCBufferByteLimit = bytes;
    }
    RakNet::RakPeerInterface* GetPeer() const { return m_Peer; }
    RakNet::BitStream& GetScratchStream() { return m_Stream; }

    void RegisterSyncedView(NetworkViewNode& node) { m_SyncedViews.PushBack(node); }
    void RegisterUnsyncedView(NetworkViewNode& node) { m_UnsyncedViews.PushBack(node); }
    void RegisterView(NetworkViewNode& node) { m_AllViews.PushBack(node); }

    NetworkView* ViewIDToNetworkView(const NetworkViewID& viewID);
    NetworkViewID ValidateSceneViewID(const NetworkViewID& candidate, const NetworkView* asking);
    NetworkViewID NextSceneViewID();
    SInt32 FindViewIDOwner(const NetworkViewID& viewID) const { return m_Allocator.FindOwner(viewID); }
    bool WasViewIDAllocatedByMe(const NetworkViewID& viewID) const { return FindViewIDOwner(viewID) == m_PlayerID; }
    SInt32 FindPlayerID(const RakNet::SystemAddress& address) const;
    RakNet::SystemAddress FindPlayerAddress(SInt32 playerID) const;
    const PlayerTableEntry* FindPlayerByID(SInt32 playerID) const;
    const PlayerTableEntry* FindPlayerByAddress(const RakNet::SystemAddress& address) const;
    bool IsReceivingEnabled(const RakNet::SystemAddress& address, int group) const;
    bool IsSendingEnabled(const RakNet::SystemAddress& address, int group) const;
    int AllocatePlayerIndex();
    // Bits in the player-slot set (taken or free).
    int GetPlayerSlotCount() const { return static_cast<int>(m_UsedPlayerSlots.size()); }
    NetworkViewIDAllocator& GetAllocator() { return m_Allocator; }

    // The settings and the fields the missing script calls would set.
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    int GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(int prefix) { m_LevelPrefix = prefix; }
    UInt32 GetSendGroupMask() const { return m_SendGroupMask; }
    void SetSendGroupMask(UInt32 mask) { m_SendGroupMask = mask; }
    // The receive- or send-group mask of one player's entry; false when none.
    bool SetPlayerReceiveGroupMask(SInt32 playerID, UInt32 mask);
    bool SetPlayerSendGroupMask(SInt32 playerID, UInt32 mask);
    bool GetConnectByPing() const { return m_ConnectByPing; }
    void SetConnectByPing(bool enabled);
    // Pings host:port and sets connect-by-ping: the first pong from a pinged
    // host connects to it. False when the ping cannot be sent.
    bool PingForConnect(const char* host, UInt16 port);
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    void SetMinimumFreeViewIDs(int count) { m_MinimumFreeViewIDs = count; }

    const RakNet::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    const RakNet::SystemAddress& GetConnectionTestAddress() const { return m_ConnectionTestAddress; }
    const RakNet::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    void SetProxyAddress(const RakNet::SystemAddress& address) { m_ProxyAddress = address; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool useProxy) { m_UseProxy = useProxy; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    UInt16 GetRelayPort() const { return m_RelayPort; }

    // NAT support. The facilitator's address; with resolve, an address still
    // 0 is first looked up from the default facilitator host.
    RakNet::SystemAddress GetFacilitatorAddress(bool resolve = false);
    void SetFacilitatorAddress(const RakNet::SystemAddress& address);
    // The default proxy host looked up when the proxy's address is still 0.
    void ResolveProxyAddress();
    // Leaves the current facilitator for another (a master-server redirect).
    void ChangeFacilitator(const RakNet::SystemAddress& address);
    void SetConnectionTestAddress(const RakNet::SystemAddress& address) { m_ConnectionTestAddress = address; }
    // The host names looked up for addresses still 0 ("localhost" by default).
    void SetDefaultServiceHosts(const std::string& facilitator, const std::string& proxy);
    // Starts a punch-through to the target: the peer started when it is not
    // (with two connections, on bindHost), use-NAT on, then a connection to
    // the facilitator; the attempt itself begins once that is accepted.
    // False when the peer cannot start or the connection is refused.
    bool StartNatPunchthrough(const RakNet::RakNetGUID& target, const char* bindHost = nullptr);
    const RakNet::RakNetGUID& GetNatTarget() const { return m_NatTarget; }
    // Starts a connection test (mode 1: the NAT type; any other positive mode:
    // a connect-back to this peer) towards the connection-test address, or the
    // facilitator's host on the connection-test port while that address is 0.
    // A test running before is ended. False when the tester cannot start.
    bool StartConnectionTest(int mode, SInt32 startTime, const char* bindHost = nullptr);
    ConnectionTester* GetConnectionTester() const { return m_ConnectionTester; }
    int GetTesterStatus() const { return m_TesterStatus; }
    void SetPreviousMasterServer(const RakNet::SystemAddress& address) { m_PreviousMasterServer = address; }

    // A ping the ping thread runs in turn; the queue takes over one reference.
    void QueuePing(PingTime* ping) { m_PingQueue.push_back(ping); }
    bool IsPingThreadRunning() const { return m_PingThread.IsRunning(); }

    // Seconds of real time since start-up, from the time manager (or the
    // platform clock when there is none). Tests may install their own source.
    typedef double RealtimeSource();
    static RealtimeSource* SetRealtimeSource(RealtimeSource* source);

    // The prefab-to-asset lookup rebuilt after loading.
    const std::map<SInt32, GUID>& GetPrefabToAsset() const { return m_PrefabToAsset; }

private:
    void HandleConnectionAccepted(RakNet::Packet* packet);
    void HandleConnectionEnded(RakNet::Packet* packet, int number);
    void ReceiveServerInit(RakNet::Packet* packet);
    // in is positioned at the protocol version that follows the join request.
    void AcceptNewPlayer(RakNet::Packet* packet, const RakNet::SystemAddress* relayAddress, RakNet::BitStream& in);
    // The state message starts at offset; sender is who sent it (behind the proxy too).
    void ReceiveStateUpdate(RakNet::Packet* packet, UInt32 offset, const RakNet::SystemAddress& sender);
    void HandleNatOutcome(RakNet::Packet* packet, int number);
    void ProxyConnected();
    void ReceiveProxyInfo(RakNet::Packet* packet);
    void ReceiveProxyRelay(RakNet::Packet* packet);
    void FacilitatorLost();
    void ProxyLost(int number);
    void DestroyConnectionTester();
    void ReceiveRemoveRPCs(RakNet::Packet* packet);
    void ClearRPCBuffer();
    void RegisterEngineRPCs();
    void HandlePong(RakNet::Packet* packet);
    void LogShortMessage(RakNet::Packet* packet, int number);
    void ServerLost(int reason);
    void PlayerDisconnected(const RakNet::SystemAddress& address);
    void SendState();
    void ClearAllViewsNetworkState();
    bool IsFromProxy(const RakNet::SystemAddress& address) const { return address == m_ProxyAddress; }

    bool m_MessageQueueRunning = true;
    float m_Sendrate = 15.0f;
    float m_LastSendTime = -1.0f;
    int m_PeerType = kDisconnected;
    SInt32 m_PlayerID = -1;
    SInt32 m_HighestPlayerID = 0;
    int m_MinimumFreeViewIDs = 100;
    RakNet::RakPeerInterface* m_Peer = nullptr;
    int m_LevelPrefix = 0;
    RakNet::BitStream m_Stream;
    RakNet::SystemAddress m_ServerAddress;
    std::string m_ConnectPassword;
    // Whether a server's 129 has been applied since the last connection.
    bool m_ServerInitReceived = false;
    NetworkViewList m_SyncedViews;
    NetworkViewList m_UnsyncedViews;
    NetworkViewList m_AllViews;
    std::vector<PlayerTableEntry> m_Players;
    int m_DebugLevel = 0;
    NetworkViewIDAllocator m_Allocator;
    UInt32 m_SendGroupMask = 0;
    bool m_UseNat = false;
    RakNet::NatPunchthroughClient m_NatPunchthrough;
    RakNet::RakNetGUID m_NatTarget;
    std::string m_DefaultFacilitatorHost = "localhost";
    std::string m_DefaultProxyHost = "localhost";
    RakNet::SystemAddress m_FacilitatorAddress;
    bool m_ConnectByPing = false;
    SInt32 m_ConnectByPingStart = 0;
    // Hosts pinged for connect-by-ping; a pong from any other host only logs.
    std::vector<RakNet::SystemAddress> m_PingedHosts;
    RakNet::SystemAddress m_PreviousMasterServer;
    RakNet::SystemAddress m_PreviousFacilitator;
    std::vector<bool> m_UsedPlayerSlots;
    ConnectionTester* m_ConnectionTester = nullptr;
    int m_TesterStatus = -1;
    RakNet::SystemAddress m_ConnectionTestAddress;
    int m_MaxConnections = 0;
    Thread m_PingThread;
    std::deque<PingTime*> m_PingQueue;
    RakNet::SystemAddress m_ProxyAddress;
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    UInt16 m_RelayPort = 0;
    std::map<GUID, PPtr<Zorva::GameObject>> m_AssetToPrefab;
    std::deque<BufferedRPC> m_RPCBuffer;
    size_t m_RPCBufferBytes = 0;
    size_t m_RPCBufferEntryLimit = 10000;
    size_t m_RPCBufferByteLimit = 16u << 20;
    std::map<SInt32, GUID> m_PrefabToAsset;
};

NetworkManager* GetNetworkManagerPtr();
NetworkManager& GetNetworkManager();

template <class TransferFunction> void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab", 1);
}
