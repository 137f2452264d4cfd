#pragma once
// The connection test: a peer of its own connects to the test endpoint and
// asks either for the kind of address translation in front of this machine
// (mode 1) or for a connection back to the network manager's port (any other
// positive mode). One step a frame from the manager's frame update; the
// status codes: -2 ended without a result, 2 the connect-back arrived, 3 the
// endpoint answered the connect-back request, 5 to 8 the translation kind.
#include "Platform/NetworkKit/RakNetTypes.h"
#include "Runtime/Utilities/BaseTypes.h"

namespace RakNet
{
class RakPeerInterface;
class NatTypeDetectionClient;
}
class NetworkManager;

class ConnectionTester
{
public:
    // Seconds (wall clock) without a result after which the test ends.
    static constexpr SInt32 kTimeoutSeconds = 10;

    explicit ConnectionTester(const RakNet::SystemAddress& endpoint);
    ~ConnectionTester() { Destroy(); }
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts the tester's peer (on bindHost, every interface when null) and
    // connects it to the endpoint. False when either is refused.
    bool Start(int mode, SInt32 startTime, const char* bindHost);
    // One step; answers the result so far.
    int Update(NetworkManager& manager);
    // The endpoint's connection back reached the manager's peer.
    void ReportIncomingConnection();
    // Releases the plug-in and the peer (done by the destructor too).
    void Destroy();

    int GetStatus() const { return m_Status; }
    int GetTestMode() const { return m_TestMode; }
    const RakNet::SystemAddress& GetEndpoint() const { return m_Endpoint; }

private:
    void Finish(int status);

    int m_Status = -1;
    int m_TestMode = 0;
    RakNet::RakPeerInterface* m_Peer = nullptr;
    RakNet::NatTypeDetectionClient* m_NatTypeDetection = nullptr;
    RakNet::SystemAddress m_Endpoint;
    SInt32 m_StartTime = 0;
};
