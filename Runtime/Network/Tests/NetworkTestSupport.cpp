/*
 * Runs a real NetworkManager and bare peers over loopback inside one test process and records the
 * script messages that come out. SetUp installs the fake clock, the manager and a listener object,
 * whose callbacks append to one process-wide message list that MessagesNamed later filters. The
 * waiting helpers step the manager themselves, so a peer's handshake advances only while a test
 * pumps. Hand-made packets skip the network and go straight to HandlePacket. Deadlines use the
 * steady clock, while the manager reads the fake one, which only FakeFrame moves here.
 */
#include "Runtime/Network/Tests/NetworkTestSupport.h"

#include <chrono>
#include <thread>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/Graphics/Transform.h"

std::vector<NetMessage>& NetworkTestMessages();

namespace
{
using Clock = std::chrono::steady_clock;

// Finds the message name by ID and appends it to the shared list; an ID outside this set leaves no
// entry. A message whose data is not an int is stored with the value 0.
void Record(Object*, int messageID, const MessageData& data)
{
    for (const MessageIdentifier* message : {&kOnPlayerConnected, &kOnConnectedToServer, &kOnPlayerDisconnected,
                                             &kOnDisconnectedFromServer, &kOnFailedToConnect, &kOnServerInitialized,
                                             &kOnMasterServerEvent, &kOnFailedToConnectToMasterServer,
                                             &kOnDisconnectedFromMasterServer})
        if (message->messageID == messageID)
            NetworkTestMessages().push_back({message->messageName, data.type == ClassID_int ? int(data.data) : 0});
}
} // namespace

std::vector<NetMessage>& NetworkTestMessages()
{
    // Lives for the whole process, so entries outlast a test until SetUp clears them.
    static std::vector<NetMessage> messages;
    return messages;
}

PeerPtr StartBarePeer(uint16_t maxConnections)
{
    PeerPtr peer(RakNet::RakNetworkFactory::GetRakPeerInterface());
    // An EXPECT, since ASSERT needs a void function; a peer that failed to start is still
    // returned.
    EXPECT_TRUE(peer->Startup(maxConnections, 0, "127.0.0.1"));
    return peer;
}

int ReceivedPacket::Number() const
{
    if (data.empty())
        return -1;
    // Behind a timestamp the number is the first byte after the header. A packet that ends with
    // the header has no such byte and answers with the timestamp number itself.
    if (data[0] == RakNet::kMsgTimestamp && data.size() > RakNet::kTimestampHeaderSize)
        return data[RakNet::kTimestampHeaderSize];
    return data[0];
}

// The packet borrows the bytes held in data, so it is valid only while this object lives and data
// is not resized.
FakePacket::FakePacket(std::vector<unsigned char> bytes, const RakNet::SystemAddress& from)
    : data(std::move(bytes)), sender(from)
{
    packet.systemAddress = sender;
    packet.guid.g = 0x1234;
    packet.length = static_cast<uint32_t>(data.size());
    // Three bytes, for example, give length 3 and bitSize 24.
    packet.bitSize = packet.length * 8;
    packet.data = data.data();
}

// Follows the same rule as ReceivedPacket::Number, including -1 for no bytes.
int FakePacket::Number() const
{
    if (data.empty())
        return -1;
    if (data[0] == RakNet::kMsgTimestamp && data.size() > RakNet::kTimestampHeaderSize)
        return data[RakNet::kTimestampHeaderSize];
    return data[0];
}

// Hands the packet over directly, so no peer has to receive it first.
void FakePacket::HandleWith(NetworkManager& manager)
{
    manager.HandlePacket(&packet, Number());
}

std::vector<unsigned char> BytesOf(const RakNet::BitStream& stream)
{
    return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

RakNet::SystemAddress Loopback(uint16_t port)
{
    return RakNet::SystemAddress::FromHostOrder(0x7F000001, port);
}

void NetworkTest::SetUp()
{
    SetUpObjectModel(
        []
        {
            for (const MessageIdentifier* message : {&kOnPlayerConnected, &kOnPlayerDisconnected,
                                                     &kOnDisconnectedFromServer, &kOnFailedToConnect,
                                                     &kOnServerInitialized, &kOnMasterServerEvent,
                                                     &kOnFailedToConnectToMasterServer,
                                                     &kOnDisconnectedFromMasterServer})
                RegisterMessageCallback(ClassID_TestRecorder, *message, &Record, ClassID_int);
            // The one message registered without an int parameter, unlike the eight above.
            RegisterMessageCallback(ClassID_TestRecorder, kOnConnectedToServer, &Record);
        });
    NetworkTestMessages().clear();
    s_Now = 0.0;
    // Installed before the manager exists, so whatever time it reads from its creation on starts
    // at 0.
    NetworkManager::SetRealtimeSource(&FakeNow);
    m_Manager = CreateForTests<NetworkManager>();
    SetGameManager(kNetworkManager, m_Manager);
    m_Manager->AwakeAfterLoad(0);
    Attach<TestRecorder>(NewGameObject("listener"));
}

void NetworkTest::TearDown()
{
    // Objects go first, while the fake clock is still in place; the base class is torn down last.
    DestroyAllLiveObjectsForTests();
    m_Manager = nullptr;
    NetworkManager::SetRealtimeSource(nullptr);
    ObjectModelTest::TearDown();
}

// The size of the result tells how often the message came, since messages without an int count as
// 0 entries too.
std::vector<int> NetworkTest::MessagesNamed(const std::string& name)
{
    std::vector<int> values;
    for (const NetMessage& message : NetworkTestMessages())
        if (message.name == name)
            values.push_back(message.value);
    return values;
}

void NetworkTest::FakeFrame()
{
    // Time moves before the update, so the first fake frame runs at 0.05 and twenty of them make
    // one second.
    s_Now += 0.05;
    m_Manager->FrameUpdate();
}

// The condition is tested before the first frame, so one that already holds costs no update. The
// fake clock stands still here unless the extra callback moves it.
bool NetworkTest::PumpUntil(const std::function<bool()>& done, int milliseconds, const std::function<void()>& also)
{
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done())
    {
        // Asked once more, so a condition met since the loop's test still counts.
        if (Clock::now() >= end)
            return done();
        m_Manager->FrameUpdate();
        if (also)
            also();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The search runs in PumpUntil's per-frame callback and sets the flag PumpUntil waits on. On a
// timeout the output packet stays untouched.
bool NetworkTest::PumpForPacket(RakNet::RakPeerInterface& peer, int number, ReceivedPacket& out, int milliseconds,
                                const std::function<void()>& also)
{
    bool found = false;
    PumpUntil([&] { return found; }, milliseconds,
              [&]
              {
                  if (also)
                      also();
                  // Stops at the first match, so later packets stay queued for the next call.
                  while (!found)
                  {
                      RakNet::Packet* packet = peer.ReceiveIgnoreRPC();
                      if (packet == nullptr)
                          return;
                      // The bytes are copied before the packet goes back to the peer, which owns
                      // them.
                      ReceivedPacket received{{packet->data, packet->data + packet->length},
                                              packet->systemAddress,
                                              packet->guid};
                      peer.DeallocatePacket(packet);
                      if (received.Number() == number)
                      {
                          out = received;
                          found = true;
                      }
                  }
              });
    return found;
}

// Always waits the full time and keeps arrival order; it takes what reaches the peer without
// stepping the manager itself.
std::vector<ReceivedPacket> NetworkTest::CollectFor(RakNet::RakPeerInterface& peer, int milliseconds)
{
    std::vector<ReceivedPacket> packets;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (Clock::now() < end)
    {
        while (RakNet::Packet* packet = peer.ReceiveIgnoreRPC())
        {
            packets.push_back({{packet->data, packet->data + packet->length}, packet->systemAddress, packet->guid});
            peer.DeallocatePacket(packet);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return packets;
}

PeerPtr NetworkTest::JoinBareClient(ReceivedPacket* serverInit)
{
    PeerPtr client = StartBarePeer();
    // The manager must already be running as a server, since the client connects to its own port.
    const uint16_t port = m_Manager->GetOwnAddress().port;
    EXPECT_TRUE(client->Connect("127.0.0.1", port, nullptr, 0));
    ReceivedPacket accepted;
    EXPECT_TRUE(PumpForPacket(*client, RakNet::kMsgConnectionAccepted, accepted));
    RakNet::BitStream join;
    join.Write(static_cast<UInt8>(kMsgClientInit));
    join.Write(static_cast<UInt32>(1));
    // The join message goes to the address that accepted the connection, so it has to wait for
    // that packet.
    EXPECT_TRUE(client->Send(&join, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, accepted.sender, false));
    ReceivedPacket init;
    EXPECT_TRUE(PumpForPacket(*client, kMsgServerInit, init));
    // After a failed wait this is an empty packet, whose Number is -1.
    if (serverInit)
        *serverInit = init;
    return client;
}

NetworkView& NetworkTest::NewViewObject(const char* name, const Vector3f& position, const NetworkViewID& id,
                                        int synchronization)
{
    // Created inactive and activated last, so the view already has its ID, target and
    // synchronization mode when it wakes.
    Zorva::GameObject& gameObject = NewGameObject(name, false);
    Transform& transform = Attach<Transform>(gameObject);
    transform.SetLocalTRS(position, Quaternionf::identity(), Vector3f(1, 1, 1));
    NetworkView& view = Attach<NetworkView>(gameObject);
    view.SetViewIDDirectly(id);
    view.SetObserved(&transform);
    view.SetStateSynchronization(synchronization);
    view.AwakeAfterLoad(0);
    gameObject.Activate();
    return view;
}
