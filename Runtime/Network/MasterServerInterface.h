#pragma once
// MasterServerInterface: the global manager (slot 16) that announces a running
// server to the master server (one row of eight cells in the table of its game
// type, kept up to date) and asks the master server for the hosts of a game
// type. Registration rides on the network manager's peer; queries use a peer
// of their own, started on demand and shut after 20 idle seconds. Results and
// failures reach scripts as "OnMasterServerEvent",
// "OnFailedToConnectToMasterServer" and "OnDisconnectedFromMasterServer".
//
// Main thread only.
#include <string>
#include <vector>

#include "Platform/NetworkKit/LightweightDatabase.h"
#include "Platform/NetworkKit/RakNetTypes.h"
#include "Runtime/BaseClasses/GameManager.h"

namespace RakNet
{
class RakPeerInterface;
}

// One host of a query's reply.
struct HostData
{
    SInt32 useNat = 0;
    std::string gameType;
    std::string gameName;
    SInt32 connectedPlayers = 0;
    SInt32 playerLimit = 0;
    std::vector<std::string> IP;
    SInt32 port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(MasterServerInterface, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr UInt16 kDefaultMasterServerPort = 23466;
    static constexpr int kHostCellCount = 8;

    MasterServerInterface(BaseAllocator* allocator, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    // Player-loop hooks.
    void NetworkUpdate() override { FrameUpdate(); }
    void OnPlayerQuit() override { QuitCleanup(); }

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    // Refreshes the eight host cells; true when one changed.
    bool UpdateHostCells();
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void RequeryHostList() { QueryHostList(m_GameType); }
    void DisconnectQueryPeer();
    void HandlePacket(RakNet::Packet* packet);
    void FrameUpdate();
    void QuitCleanup();

    // Settings and results.
    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    const RakNet::SystemAddress& GetMasterServerAddress() const { return m_MasterServerAddress; }
    void SetMasterServerAddress(const RakNet::SystemAddress& address) { m_MasterServerAddress = address; }
    void SetDefaultMasterServerHost(const std::string& host) { m_DefaultHost = host; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    SInt32 GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    const RakNet::DatabaseCellUpdate* GetHostCells() const { return m_HostCells; }
    RakNet::RakPeerInterface* GetQueryPeer() const { return m_QueryPeer; }
    // Where the query peer binds (every interface when empty).
    void SetQueryBindHost(const std::string& host) { m_QueryBindHost = host; }

private:
    bool ResolveMasterServerAddress();
    void ConnectForRegistration();
    bool EnsureRegistrationConnection();
    void ConnectForQuery();
    void SendRegistrationRow(bool withRowID);
    void ReceiveHostList(RakNet::Packet* packet);
    void ReceiveRedirect(RakNet::Packet* packet);
    // "OnMasterServerEvent" 4 to the game objects found active at the reply's start.
    void SendHostEvent(const std::vector<SInt32>& receivers);

    RakNet::RakPeerInterface* m_QueryPeer = nullptr;
    RakNet::LightweightDatabaseClient m_QueryClient;
    RakNet::LightweightDatabaseClient* m_RegistrationClient = nullptr;
    bool m_RegistrationPending = false;
    bool m_QueryPending = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    SInt32 m_RowID = -1;
    bool m_Registered = false;
    SInt32 m_LastUpdateTime = 0;
    RakNet::SystemAddress m_MasterServerAddress;
    int m_UpdateRate = 10;
    RakNet::DatabaseCellUpdate m_HostCells[kHostCellCount];
    bool m_DedicatedServer = false;
    SInt32 m_LastQueryTime = 0;
    std::string m_DefaultHost = "localhost";
    std::string m_QueryBindHost;
    // The registration client is attached to the network manager's peer.
    RakNet::RakPeerInterface* m_RegistrationPeer = nullptr;
};

MasterServerInterface* GetMasterServerInterfacePtr();

// Nothing of the manager is stored: its settings are made at run time.
template <class TransferFunction> void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
