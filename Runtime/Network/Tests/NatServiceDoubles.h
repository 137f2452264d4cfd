#pragma once
// Local stand-ins for the outside services, on 127.0.0.1 with system-picked
// ports, run by the test's own loop through Pump() (no threads):
// - the facilitator: knows the GUIDs connected to it and brings two of them
//   together (on loopback no real punching is needed) or answers that the
//   target is not connected; its connection-test endpoint, on a port of its
//   own, answers the translation-kind request with a configured type and the
//   connect-back request (253) by connecting back from its socket and/or
//   answering 254;
// - the proxy: answers 136 with a configured version and relay port, turns a
//   client's 132 into 135 (client address, 131, proxy version 1, protocol
//   version 1), its 133 state, its RPCs and its departure into 135 for the
//   server, and unwraps 134 to its destination.
#include <map>
#include <vector>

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
