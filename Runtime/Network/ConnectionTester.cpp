/*
 * Tests whether this machine can be reached, over a peer separate from the network manager's.
 * Start connects that peer to the endpoint, and repeated calls of Update drain its packets: the
 * accepted connection triggers the real question, and a later packet, a failure or the time-out
 * settles the status. A positive m_TestMode means a test is running; each outcome sets it to 0,
 * while m_Status keeps the result for later calls.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/NatPunchthroughClient.h"
#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"

namespace
{
const UInt8 kMsgConnectBackRequest = 253;
const UInt8 kMsgConnectBackAnswer = 254;
} // namespace

ConnectionTester::ConnectionTester(const RakNet::SystemAddress& endpoint) : m_Endpoint(endpoint)
{
    m_Peer = RakNet::RakNetworkFactory::GetRakPeerInterface();
    m_NatTypeDetection = new RakNet::NatTypeDetectionClient;
    m_Peer->AttachPlugin(m_NatTypeDetection);
}

bool ConnectionTester::Start(int mode, SInt32 startTime, const char* bindHost)
{
    m_TestMode = mode;
    m_StartTime = startTime;
    // The order matters: Connect needs a peer that Startup has opened. On any failure the mode
    // goes back to 0, so Update does not wait for packets of a test that did not begin.
    if (m_Peer == nullptr || !m_Peer->Startup(2, 0, bindHost) ||
        !m_Peer->Connect(m_Endpoint.ToString(false).c_str(), m_Endpoint.port, nullptr, 0))
    {
        m_TestMode = 0;
        m_Status = -2;
        return false;
    }
    return true;
}

void ConnectionTester::Destroy()
{
    // The peer holds a pointer to the plug-in, so it is detached before it is deleted. With both
    // pointers cleared a second call, such as the destructor's, skips the detach, and Update just
    // returns the stored status.
    if (m_Peer != nullptr && m_NatTypeDetection != nullptr)
        m_Peer->DetachPlugin(m_NatTypeDetection);
    delete m_NatTypeDetection;
    m_NatTypeDetection = nullptr;
    RakNet::RakNetworkFactory::DestroyRakPeerInterface(m_Peer);
    m_Peer = nullptr;
}

void ConnectionTester::Finish(int status)
{
    m_Status = status;
    m_TestMode = 0;
    m_Peer->Shutdown(0, 0, RakNet::kPriorityLow);
}

// Does not look at the mode, so 2 also replaces a 3 that Update stored earlier. When this comes
// first, mode 0 keeps Update from reading the answer, and the status stays 2.
void ConnectionTester::ReportIncomingConnection()
{
    m_Status = 2;
    m_TestMode = 0;
    if (m_Peer != nullptr)
        m_Peer->Shutdown(200, 0, RakNet::kPriorityLow);
}

int ConnectionTester::Update(NetworkManager& manager)
{
    if (m_Peer == nullptr)
        return m_Status;
    // Whole seconds and a strict comparison: a test started at 100 still runs at 110 and ends at
    // 111. m_StartTime must come from this same clock.
    if (m_TestMode > 0 && RakNet::GetWallClockSeconds() - m_StartTime > kTimeoutSeconds)
    {
        LogNetMessageAlways(&manager, "Timeout during connection test");
        // The time-out is kept as the status: a result that fell back to the
        // status before would hide the failure one frame later.
        Finish(-2);
        return -2;
    }
    if (!m_Peer->IsActive() || m_TestMode <= 0)
        return m_Status;

    const RakNet::SystemAddress facilitator = manager.GetFacilitatorAddress(true);
    // Finish shuts the peer down from inside the switch, so the mode is tested again before each
    // Receive.
    while (m_TestMode > 0)
    {
        RakNet::Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        const int number = packet->length > 0 ? packet->data[0] : -1;
        const RakNet::SystemAddress sender = packet->systemAddress;
        switch (number)
        {
        case RakNet::kMsgConnectionAccepted:
            // The facilitator's connection is not the one the test waits for; the break leaves
            // only the switch, and the packet is still released below.
            if (sender == facilitator)
                break;
            if (m_TestMode == 1)
            {
                LogNetInfo(&manager, "Starting NAT connection test\n");
                m_NatTypeDetection->DetectNATType(m_Endpoint);
            }
            else
            {
                RakNet::BitStream request;
                const UInt32 port = manager.GetInternalPort();
                request.Write(kMsgConnectBackRequest);
                request.Write(port);
                m_Peer->Send(&request, RakNet::kPriorityHigh, RakNet::kReliable, 0, m_Endpoint, false);
                LogNetInfo(&manager, "Connection Tester requesting test on external IP and port %d",
                           static_cast<int>(port));
            }
            break;
        case RakNet::kMsgConnectionAttemptFailed:
            if (sender == facilitator)
                LogNetError(&manager, "ConnectionTester is unable to connect to the facilitator, test finished.");
            else
                LogNetInfo(&manager, "Connection tester failed to connect to %s", sender.ToString().c_str());
            Finish(-2);
            break;
        case RakNet::kMsgNoFreeIncomingConnections:
            LogNetError(&manager, "The facilitator is not accepting new connections, test finished.");
            Finish(-2);
            break;
        case RakNet::kMsgDisconnectionNotice:
        case RakNet::kMsgConnectionBanned:
            Finish(-2);
            break;
        case RakNet::kMsgConnectionLost:
            LogNetError(&manager, "Connection Tester lost connection with facilitator.");
            Finish(-2);
            break;
        case RakNet::kMsgNatTypeDetectionResult:
        {
            // Indexed by type minus 1, so type 3 reads index 2 and finishes with 5. A packet
            // without a second byte yields type 0 and takes the invalid branch.
            static const int kStatusOfType[] = {7, 8, 5, 6};
            const int type = packet->length > 1 ? packet->data[1] : 0;
            if (type >= 1 && type <= 4)
                Finish(kStatusOfType[type - 1]);
            else
            {
                m_Status = -2;
                LogNetError(&manager, "Connection Tester returned invalid NAT type.");
                Finish(-2);
            }
            break;
        }
        case kMsgConnectBackAnswer:
            m_Status = 3;
            m_TestMode = 0;
            m_Peer->Shutdown(200, 0, RakNet::kPriorityLow);
            break;
        default:
            LogNetInfo(&manager, "ConnectionTester received invalid message type %d from %s", number,
                       sender.ToString().c_str());
            break;
        }
        // A shut-down peer has dropped its packets; this one is still ours.
        m_Peer->DeallocatePacket(packet);
    }
    return m_Status;
}
