#pragma once
// Local stand-ins for the outside services, on 127.0.0.1 with system-picked
// ports, run by the test's own loop through Pump() (no threads):
// - the facilitator: knows the GUIDs connected to it and brings two of them
//   together (on loopback no real punching is needed) or answers that the
//   target is not connected; its connection-test endpoint, on a port of its
//   own, answers the translation-kind request with a configured type and the
//   connect-back request (253) by connecting back from its socket and/or
//   answering 254;
// - the master server: one table per game type; takes row updates (76),
//   removals (77) and queries (75), answers 200 with the row ID and 78 with
//   the table (cells 0 to 3 its own, 4 to 11 the host's, 12 a string), or
//   79 for an unknown type; anything else is sent on request;
// - the proxy: answers 136 with a configured version and relay port, turns a
//   client's 132 into 135 (client address, 131, proxy version 1, protocol
//   version 1), its 133 state, its RPCs and its departure into 135 for the
//   server, and unwraps 134 to its destination.
#include <map>
#include <string>
#include <vector>

#include "Platform/NetworkKit/LightweightDatabase.h"
#include "Runtime/Network/Tests/NetworkTestSupport.h"

class FacilitatorDouble
{
public:
    FacilitatorDouble();
    void Pump();
    RakNet::SystemAddress Address() const { return Loopback(m_Peer->GetInternalID().port); }
    RakNet::SystemAddress TestEndpointAddress() const { return Loopback(m_Endpoint->GetInternalID().port); }
    size_t KnownCount() const { return m_Known.size(); }

    // The endpoint's behaviour.
    UInt8 natType = 1;
    bool connectBack = false;
    bool answerConnectBack = false;
    void RefuseTests() { m_Endpoint->SetMaximumIncomingConnections(0); }
    // The ports asked for by connect-back requests, in order.
    std::vector<UInt32> requestedPorts;
    int punchRequests = 0;

private:
    PeerPtr m_Peer;
    PeerPtr m_Endpoint;
    std::map<UInt64, RakNet::SystemAddress> m_Known;
};

class ProxyDouble
{
public:
    ProxyDouble(UInt32 version, UInt16 relayPort);
    void Pump();
    RakNet::SystemAddress Address() const { return Loopback(m_Peer->GetInternalID().port); }
    // A server has announced itself (its proxy info came).
    bool KnowsServer() const { return m_Server != RakNet::kUnassignedSystemAddress; }

    UInt32 version;
    UInt16 relayPort;
    // Every 132 and 134 received, whole.
    std::vector<std::vector<unsigned char>> joins;
    std::vector<std::vector<unsigned char>> wrapped;
    // Every 133 received, whole.
    std::vector<std::vector<unsigned char>> clientStates;

private:
    void ToServer(const RakNet::SystemAddress& client, const unsigned char* inner, size_t length);

    PeerPtr m_Peer;
    RakNet::SystemAddress m_Server = RakNet::kUnassignedSystemAddress;
};

class MasterServerDouble
{
public:
    struct Update
    {
        std::vector<unsigned char> marker;
        std::string table;
        bool password = false;
        UInt8 mode = 0;
        bool hasRowID = false;
        UInt32 rowID = 0;
        std::vector<RakNet::DatabaseCellUpdate> cells;
    };

    MasterServerDouble();
    void Pump();
    RakNet::SystemAddress Address() const { return Loopback(m_Peer->GetInternalID().port); }
    // Raw bytes to a peer connected to it.
    void Send(const std::vector<unsigned char>& bytes, const RakNet::SystemAddress& to);
    // A row put in by hand (13 cells).
    void AddRow(const std::string& table, const std::vector<RakNet::DatabaseCell>& cells);

    std::vector<Update> updates;
    std::vector<std::pair<std::string, UInt32>> removals;
    std::vector<std::string> queries;
    std::vector<RakNet::SystemAddress> connected;
    UInt32 nextRowID = 7;
    std::map<std::string, RakNet::DatabaseTable> tables;

private:
    PeerPtr m_Peer;
};
