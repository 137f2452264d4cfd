/*
 * Runs a network session on one RakNet peer: it starts the peer as server or client, keeps the
 * player table and view lists, handles received packets and sends view state at a limited rate.
 * InitializeServer or Connect opens a session, FrameUpdate has to be called repeatedly to drive
 * it, and Disconnect puts the session fields back to idle. The constructor and QuitCleanup go
 * through Disconnect too, so idle values are set in one place. Packets from the master server's
 * address go to the MasterServerInterface, the rest to HandlePacket. The logging helpers take
 * their threshold from the manager.
 */
#include "Runtime/Network/NetworkManager.h"

#include <cstdarg>
#include <cstring>

#include "Platform/Clock.h"
#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(NetworkManager)
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

namespace
{
const char* const kLogFile = "Runtime/Network/NetworkManager";
// Group masks are UInt32, one bit per group, so this must not exceed 32.
const int kGroupCount = 32;

// Without a manager the level counts as 0: LogNetError still prints, while info and trace stay
// quiet.
int CurrentDebugLevel()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager ? manager->GetDebugLevel() : 0;
}

void LogNet(const Object* object, int mode, const char* format, va_list args)
{
    LogMessageString(VFormatString(format, args), 0, kLogFile, 0, mode, object ? object->GetInstanceID() : 0, 0);
}

// The range test comes before the shift, because shifting a 32-bit value by a negative count or by
// 32 and more is undefined. With mask 0x5, group 2 gives true, group 1 false and group 32 false.
bool GroupBit(UInt32 mask, int group)
{
    return group >= 0 && group < kGroupCount && (mask & (1u << group)) != 0;
}

// Seconds since the first call, as the static start tick is taken then; the first result is
// therefore close to 0. It is also 0 whenever the timebase can't be read.
double PlatformRealtime()
{
    static const uint64_t start = GetClockTicks();
    ClockTimebase timebase;
    if (!GetClockTimebase(timebase))
        return 0.0;
    // Ticks times numer over denom gives nanoseconds. With a timebase of 125/3, 24,000,000 ticks
    // become 1,000,000,000 ns, or 1 second. The product is formed in long double so that it can't
    // overflow 64-bit integers on long runs.
    const long double nanoseconds = static_cast<long double>(GetClockTicks() - start) * timebase.numer / timebase.denom;
    return static_cast<double>(nanoseconds / 1e9L);
}

double DefaultRealtime()
{
    if (TimeManager* time = GetTimeManager())
        return time->GetRealtime();
    return PlatformRealtime();
}

// Never null: SetRealtimeSource turns null into the default, so FrameUpdate calls it without a
// test.
NetworkManager::RealtimeSource* s_RealtimeSource = &DefaultRealtime;
} // namespace

// A va_list has to be started in the variadic function itself, so this part is a macro rather than
// a helper. It relies on the enclosing function naming its parameters object and format.
#define NET_LOG_BODY(mode)                                                                                             \
    va_list args;                                                                                                      \
    va_start(args, format);                                                                                            \
    LogNet(object, mode, format, args);                                                                                \
    va_end(args);

bool NetLogEnabled(int level)
{
    return CurrentDebugLevel() >= level;
}

// Passes at level 0, so it takes a negative debug level to silence these errors.
void LogNetError(const Object* object, const char* format, ...)
{
    if (CurrentDebugLevel() < 0)
        return;
    NET_LOG_BODY(kError)
}

// Needs debug level 1 or higher; the level is tested before formatting, so a suppressed message
// costs little.
void LogNetInfo(const Object* object, const char* format, ...)
{
    if (CurrentDebugLevel() < 1)
        return;
    NET_LOG_BODY(kLog)
}

void LogNetTrace(const Object* object, const char* format, ...)
{
    if (CurrentDebugLevel() < 2)
        return;
    NET_LOG_BODY(kLog)
}

// Ignores the debug level, for failures that must be seen even when network logging is silenced.
void LogNetErrorAlways(const Object* object, const char* format, ...)
{
    NET_LOG_BODY(kError)
}

void LogNetMessageAlways(const Object* object, const char* format, ...)
{
    NET_LOG_BODY(kLog)
}

NetworkManager* GetNetworkManagerPtr()
{
    return dynamic_zorva_cast<NetworkManager>(GetGameManager(kNetworkManager));
}

// Dereferences without a test, so call it just where the manager is known to exist; otherwise use
// the pointer form.
NetworkManager& GetNetworkManager()
{
    return *GetNetworkManagerPtr();
}

// Returns null when the default source was active. The result can thus be handed straight back to
// restore the earlier state, since null selects the default here.
NetworkManager::RealtimeSource* NetworkManager::SetRealtimeSource(RealtimeSource* source)
{
    RealtimeSource* previous = s_RealtimeSource;
    s_RealtimeSource = source ? source : &DefaultRealtime;
    return previous == &DefaultRealtime ? nullptr : previous;
}

NetworkManager::NetworkManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode)
{
    // The peer has to come first: RPC registration and the Disconnect below both use it.
    m_Peer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    RegisterEngineRPCs();
    m_Peer->SetOccasionalPing(true);
    m_MinimumFreeViewIDs = 100;
    // Set directly, because SetUseNat compares with the old value, which has no meaning yet.
    m_UseNat = false;
    Disconnect(0, true);
    m_ServerAddress = RakNet::kUnassignedSystemAddress;
    m_ConnectPassword.clear();
    SetFacilitatorAddress(RakNet::SystemAddress::FromHostOrder(0, kDefaultFacilitatorPort));
    m_ConnectionTestAddress = RakNet::SystemAddress::FromHostOrder(0, kDefaultConnectionTestPort);
    m_ProxyAddress = RakNet::SystemAddress::FromHostOrder(0, kDefaultProxyPort);
    m_TesterStatus = -1;
    m_MaxConnections = 0;
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

NetworkManager::~NetworkManager()
{
    // The ping thread holds its own reference to its record; it must be done
    // before the manager goes.
    if (m_PingThread.IsRunning())
        m_PingThread.WaitForExit(false);
    DestroyConnectionTester();
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
    // Pings still queued were never handed to a thread, so their references are released here.
    for (PingTime* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    // Views outlive nothing of ours: unlink every node so they hold no dangling list.
    m_SyncedViews.Clear();
    m_UnsyncedViews.Clear();
    m_AllViews.Clear();
}

void NetworkManager::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Rebuilds the reverse lookup, from prefab instance ID to GUID, out of the loaded map.
    // Clearing first drops entries of an earlier load. If two GUIDs name the same prefab, emplace
    // keeps the first one met.
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset.emplace(prefab.GetInstanceID(), guid);
}

bool NetworkManager::InitializeServer(int connections, const char* bindHost, UInt16 port)
{
    // Clamps to the 16-bit range before the cast: -5 becomes 0 and 70000 becomes 65535, where a
    // bare cast would wrap 70000 to 4464.
    const UInt16 count = static_cast<UInt16>(connections < 0 ? 0 : (connections > 0xFFFF ? 0xFFFF : connections));
    if (!m_Peer->Startup(count, port, bindHost))
    {
        LogNetErrorAlways(this, "Failed to initialize network interface. Is the listen port already in use?");
        return false;
    }
    m_MaxConnections = connections;
    m_PeerType = kServer;
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    // All 32 groups are open for sending; SendState tests this mask for each view.
    m_SendGroupMask = 0xFFFFFFFFu;
    // The server hands batches out and takes none for itself.
    m_Allocator.Clear(m_Allocator.GetBatchSize(), m_MinimumFreeViewIDs, 0, 0);
    LogNetInfo(this, "Running as server. Player ID is 0.");
    // A server reached through the proxy asks it for a relay port once connected, and its scripts
    // hear "OnServerInitialized" with the proxy's answer; any other server is ready now and says so
    // with its own player.
    if (m_UseProxy)
    {
        ResolveProxyAddress();
        if (!m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                             static_cast<int>(m_ProxyPassword.size())))
            LogNetErrorAlways(this, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
    }
    else
        SendMessageToAllWithInt(kOnServerInitialized, m_PlayerID);
    return true;
}

// Returns 0 when the request went out, -1 when the peer could not start, -2 when the proxy request
// failed and -3 when the direct request failed. A 0 does not mean connected: RakNet completes the
// connection later and reports it by packet.
int NetworkManager::Connect(const char* host, UInt16 port, const std::string& password, const char* bindHost)
{
    // One connection is enough for a client, and port 0 lets the system choose the local port. A
    // peer that is already active is reused as it is.
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 0, bindHost))
    {
        LogNetErrorAlways(this, "Failed to initialize network connection before connecting.");
        return -1;
    }
    m_ServerInitReceived = false;
    return ConnectTo(host, port, password);
}

int NetworkManager::ConnectTo(const char* host, UInt16 port, const std::string& password)
{
    SetUseNat(false);
    if (m_UseProxy)
    {
        ResolveProxyAddress();
        if (!m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                             static_cast<int>(m_ProxyPassword.size())))
        {
            LogNetErrorAlways(this, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
            return -2;
        }
        LogNetInfo(this, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        // The peer's own connection goes to the proxy, so the real server's port and password are
        // kept in members instead of being passed to Connect.
        RakNet::SystemAddress server;
        if (server.SetBinaryAddress(host))
            m_ServerAddress = server;
        m_ServerAddress.port = port;
        if (!password.empty())
            m_ConnectPassword = password;
    }
    else if (!m_Peer->Connect(host, port, password.c_str(), static_cast<int>(password.size())))
    {
        LogNetErrorAlways(this, "Failed to connect. This is caused by an incorrect parameters, internal error or too "
                                "many existing connections.");
        return -3;
    }
    LogNetInfo(this, "Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::OnPlayerQuit()
{
    // If the input manager says no quit is due, the session stays up. A missing input manager
    // counts as a real quit.
    InputManager* input = GetInputManager();
    if (input != nullptr && !input->ShouldQuit())
        return;
    QuitCleanup();
}

// Returns the manager to the settings the constructor gives it, so that a later run in the same
// process doesn't inherit proxy, NAT or tester state.
void NetworkManager::QuitCleanup()
{
    // Gives the peer up to 100 ms to send what is still queued, the disconnection notice included.
    Disconnect(100, true);
    m_MinimumFreeViewIDs = 100;
    SetUseNat(false);
    SetFacilitatorAddress(RakNet::SystemAddress::FromHostOrder(0, kDefaultFacilitatorPort));
    m_ConnectionTestAddress = RakNet::SystemAddress::FromHostOrder(0, kDefaultConnectionTestPort);
    DestroyConnectionTester();
    m_TesterStatus = -1;
    m_MaxConnections = 0;
    if (m_PingThread.IsRunning())
        m_PingThread.WaitForExit(false);
    m_ProxyAddress = RakNet::SystemAddress::FromHostOrder(0, kDefaultProxyPort);
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

void NetworkManager::Disconnect(UInt32 blockTimeMS, bool resetPeer)
{
    // Must precede the peer's shutdown: the host registration uses this same peer, and
    // unregistering needs it while it is still up.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        master->DisconnectQueryPeer();
    }
    m_Peer->Shutdown(blockTimeMS, 0, RakNet::kPriorityLow);
    // Tests the role before it is overwritten below. Calling Disconnect while already idle
    // therefore raises no event.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendMessageToAllWithInt(kOnDisconnectedFromServer, RakNet::kMsgDisconnectionNotice);
    // Security and the incoming password belong to the peer, not the session, so they survive
    // unless the caller asks for a full reset.
    if (resetPeer)
    {
        m_Peer->DisableSecurity();
        SetIncomingPassword(std::string());
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    // A queue paused during the old session would otherwise keep FrameUpdate from receiving in the
    // next one.
    m_MessageQueueRunning = true;
    m_SendGroupMask = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = RakNet::kUnassignedSystemAddress;
    m_ConnectPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    // Makes the first send due at once: at 15 sends a second, 1/15 - 1 is about -0.93, which is
    // below any time since start.
    m_LastSendTime = -1.0f;
    m_ConnectByPing = false;
    m_PingedHosts.clear();
    m_ServerInitReceived = false;
    m_UsedPlayerSlots.clear();
    m_UsedPlayerSlots.shrink_to_fit();
    ClearRPCBuffer();
    ClearAllViewsNetworkState();
}

void NetworkManager::ClearAllViewsNetworkState()
{
    for (NetworkViewNode* node = m_AllViews.front(); node != m_AllViews.end(); node = node->GetNext())
        node->GetData()->ClearNetworkState();
}

RakNet::SystemAddress NetworkManager::GetOwnAddress() const
{
    return m_Peer->GetInternalID();
}

// Reports 0 while the peer is inactive, when there is no bound port to give.
UInt16 NetworkManager::GetInternalPort() const
{
    return m_Peer->IsActive() ? GetOwnAddress().port : 0;
}

UInt64 NetworkManager::GetTimestamp() const
{
    return RakNet::GetTime();
}

bool NetworkManager::IsPasswordProtected() const
{
    int length = 0;
    // A null buffer makes RakNet report just the length, which is all that is needed here.
    m_Peer->GetIncomingPassword(nullptr, &length);
    return length != 0;
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    // Null with length 0 removes the password, so an empty string means an open server.
    if (password.empty())
        m_Peer->SetIncomingPassword(nullptr, 0);
    else
        m_Peer->SetIncomingPassword(password.c_str(), static_cast<int>(password.size()));
}

void NetworkManager::SetUseNat(bool useNat)
{
    // Keeps m_UseNat in step with the plugin: without this test a repeated call would attach it
    // twice or detach one that isn't attached.
    if (useNat == m_UseNat)
        return;
    m_UseNat = useNat;
    if (useNat)
        m_Peer->AttachPlugin(&m_NatPunchthrough);
    else
        m_Peer->DetachPlugin(&m_NatPunchthrough);
}

void NetworkManager::RegisterRPC(const char* name, void (*handler)(RakNet::RPCCall*))
{
    m_Peer->RegisterAsRemoteProcedureCall(name, handler);
}

// Enabling restarts the timeout; FrameUpdate gives up after more than 5 seconds and reports
// failure -5.
void NetworkManager::SetConnectByPing(bool enabled)
{
    m_ConnectByPing = enabled;
    if (enabled)
        m_ConnectByPingStart = RakNet::GetWallClockSeconds();
}

// Returns false and changes nothing if the player isn't in the table.
bool NetworkManager::SetPlayerReceiveGroupMask(SInt32 playerID, UInt32 mask)
{
    for (PlayerTableEntry& entry : m_Players)
        if (entry.playerID == playerID)
        {
            entry.receiveGroupMask = mask;
            return true;
        }
    return false;
}

bool NetworkManager::SetPlayerSendGroupMask(SInt32 playerID, UInt32 mask)
{
    for (PlayerTableEntry& entry : m_Players)
        if (entry.playerID == playerID)
        {
            entry.sendGroupMask = mask;
            return true;
        }
    return false;
}

// Gives -1 for an address not in the table; 0 can't serve, being the server's own ID.
SInt32 NetworkManager::FindPlayerID(const RakNet::SystemAddress& address) const
{
    const PlayerTableEntry* entry = FindPlayerByAddress(address);
    return entry ? entry->playerID : -1;
}

RakNet::SystemAddress NetworkManager::FindPlayerAddress(SInt32 playerID) const
{
    const PlayerTableEntry* entry = FindPlayerByID(playerID);
    return entry ? entry->address : RakNet::kUnassignedSystemAddress;
}

// The result points into m_Players, so don't keep it across a change to the table. Null means no
// such player.
const PlayerTableEntry* NetworkManager::FindPlayerByID(SInt32 playerID) const
{
    for (const PlayerTableEntry& entry : m_Players)
        if (entry.playerID == playerID)
            return &entry;
    return nullptr;
}

const PlayerTableEntry* NetworkManager::FindPlayerByAddress(const RakNet::SystemAddress& address) const
{
    for (const PlayerTableEntry& entry : m_Players)
        if (entry.address == address)
            return &entry;
    return nullptr;
}

// An unknown address counts as disabled, without a log line; IsSendingEnabled logs that case.
bool NetworkManager::IsReceivingEnabled(const RakNet::SystemAddress& address, int group) const
{
    const PlayerTableEntry* entry = FindPlayerByAddress(address);
    return entry != nullptr && GroupBit(entry->receiveGroupMask, group);
}

bool NetworkManager::IsSendingEnabled(const RakNet::SystemAddress& address, int group) const
{
    const PlayerTableEntry* entry = FindPlayerByAddress(address);
    if (entry == nullptr)
    {
        LogNetInfo(this, "NetworkPlayer instance not found for address %s, probably not connected",
                   address.ToString().c_str());
        return false;
    }
    return GroupBit(entry->sendGroupMask, group);
}

// Hands out the lowest free slot, or appends one. With slots {used, free, used} the result is 1;
// with {used, used} it is 2.
int NetworkManager::AllocatePlayerIndex()
{
    for (size_t i = 0; i < m_UsedPlayerSlots.size(); ++i)
    {
        if (m_UsedPlayerSlots[i])
            continue;
        m_UsedPlayerSlots[i] = true;
        for (NetworkViewNode* node = m_AllViews.front(); node != m_AllViews.end(); node = node->GetNext())
        {
            // Views still carry the flags of the slot's former holder. Unless the sent mark is
            // cleared, the new player would be taken to have the initial state already.
            node->GetData()->SetInitialStateSent(static_cast<int>(i), false);
            node->GetData()->SetScope(static_cast<int>(i), true);
        }
        return static_cast<int>(i);
    }
    m_UsedPlayerSlots.push_back(true);
    const int index = static_cast<int>(m_UsedPlayerSlots.size()) - 1;
    // An appended index had no earlier holder in this table, so putting the views in scope is
    // enough.
    for (NetworkViewNode* node = m_AllViews.front(); node != m_AllViews.end(); node = node->GetNext())
        node->GetData()->SetScope(index, true);
    return index;
}

// Searches the synced list, then the unsynced one, in linear time. Callers must be ready for null,
// which is logged at any debug level.
NetworkView* NetworkManager::ViewIDToNetworkView(const NetworkViewID& viewID)
{
    for (NetworkViewList* list : {&m_SyncedViews, &m_UnsyncedViews})
        for (NetworkViewNode* node = list->front(); node != list->end(); node = node->GetNext())
            if (node->GetData()->GetViewID() == viewID)
                return node->GetData();
    LogNetErrorAlways(this, "View ID %s not found during lookup. Strange behaviour may occur",
                      viewID.ToString().c_str());
    return nullptr;
}

NetworkViewID NetworkManager::NextSceneViewID()
{
    // Starting from 0 makes the first ID 1, as index 0 is refused by ValidateSceneViewID. Gaps are
    // not refilled: with 1, 4 and 7 in use the next is 8.
    UInt32 highest = 0;
    for (NetworkViewNode* node = m_AllViews.front(); node != m_AllViews.end(); node = node->GetNext())
    {
        const NetworkViewID& id = node->GetData()->GetViewID();
        if (id.IsSceneID() && id.GetIndex() > highest)
            highest = id.GetIndex();
    }
    return NetworkViewID::Scene(highest + 1, 0);
}

// Returns the candidate if it is a scene ID, non-zero and held by no other listed view; otherwise
// a fresh one. If another view holds 4 and the highest in use is 7, asking for 4 yields 8.
NetworkViewID NetworkManager::ValidateSceneViewID(const NetworkViewID& candidate, const NetworkView* asking)
{
    bool valid = candidate.IsSceneID() && candidate.GetIndex() != 0;
    for (NetworkViewList* list : {&m_SyncedViews, &m_UnsyncedViews})
        for (NetworkViewNode* node = list->front(); valid && node != list->end(); node = node->GetNext())
            if (node->GetData() != asking && node->GetData()->GetViewID() == candidate)
                valid = false;
    if (valid)
        return candidate;
    LogNetMessageAlways(this, "Fixing invalid scene view ID %s", candidate.ToString().c_str());
    return NextSceneViewID();
}

void NetworkManager::FrameUpdate()
{
    // While the queue is paused nothing is taken from the peer, but the timeouts, pings and sends
    // below go on.
    RakNet::Packet* packet = m_MessageQueueRunning ? m_Peer->ReceiveIgnoreRPC() : nullptr;

    if (m_ConnectByPing && RakNet::GetWallClockSeconds() - m_ConnectByPingStart > 5)
    {
        m_ConnectByPing = false;
        LogNetError(this, "Unable to connect internally to NAT target(s), no response.");
        SendMessageToAllWithInt(kOnFailedToConnect, -5);
    }

    if (m_ConnectionTester != nullptr)
        m_TesterStatus = m_ConnectionTester->Update(*this);

    // Starts at most one ping per call, and none while the thread is busy, so queued pings run one
    // after another in order.
    if (!m_PingQueue.empty() && !m_PingThread.IsRunning())
    {
        // The queue's reference passes to the routine, which releases it.
        PingTime* ping = m_PingQueue.front();
        m_PingQueue.pop_front();
        m_PingThread.Run(&PingRoutine, ping, 0, 2);
    }

    while (packet != nullptr)
    {
        // The first byte identifies the message; an empty packet gets -1. A timestamped packet has
        // its real identifier after the timestamp header, and the length test ensures that byte
        // exists before it is read.
        int number = packet->length > 0 ? packet->data[0] : -1;
        if (number == RakNet::kMsgTimestamp && packet->length > RakNet::kTimestampHeaderSize)
            number = packet->data[RakNet::kTimestampHeaderSize];
        MasterServerInterface* master = GetMasterServerInterfacePtr();
        if (master != nullptr && packet->systemAddress == master->GetMasterServerAddress())
            master->HandlePacket(packet);
        else
            HandlePacket(packet, number);
        m_Peer->DeallocatePacket(packet);
        // The flag is read again after each packet because a handler may pause the queue; the
        // remaining packets then wait in the peer.
        packet = m_MessageQueueRunning ? m_Peer->ReceiveIgnoreRPC() : nullptr;
    }

    // Tested after the packets, since handling one may have shut the peer down.
    if (!m_Peer->IsActive())
        return;

    const float now = static_cast<float>(s_RealtimeSource());
    // At 15 sends a second the gap is about 0.067 s, so after a send at 10.0 the next is due once
    // the time passes 10.067. With no players the last send time stays put, so a newcomer needn't
    // wait out a full interval.
    if (1.0f / m_Sendrate + m_LastSendTime < now && !m_Players.empty())
    {
        SendState();
        m_LastSendTime = now;
    }
    Thread::Sleep(0.0);
}

void NetworkManager::SendState()
{
    if (m_PeerType == kDisconnected)
        return;
    // Looked up once, ahead of the loop, for the ownership test; a server makes no use of it.
    const RakNet::SystemAddress own = m_PeerType == kClient ? GetOwnAddress() : RakNet::SystemAddress();
    for (NetworkViewNode* node = m_SyncedViews.front(); node != m_SyncedViews.end();)
    {
        NetworkView* view = node->GetData();
        // A send may not unlink a view, but take the next one first all the same.
        node = node->GetNext();
        // Skips views whose group is closed for sending, and those whose group lies outside 0 to
        // 31.
        if (!GroupBit(m_SendGroupMask, view->GetGroup()))
            continue;
        // A server passes each view on to the players other than its owner, who is the source of
        // that state. A client sends just the views it owns, and to the server alone.
        if (m_PeerType == kServer)
            view->SendToAllButOwner();
        else if (own == view->GetOwnerAddress())
            view->SendState(m_ServerAddress, false);
    }
}
