#pragma once
// The network manager in its slot over the object model, bare kit peers on
// 127.0.0.1 (system-picked ports), fabricated packets, a recorder of the
// network script messages and a fake real-time clock for the send rate.
// Every wait is bounded.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/RakPeerInterface.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/MathTypes/Vector3.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"

class Transform;

struct PeerDeleter
{
    void operator()(RakNet::RakPeerInterface* peer) const { RakNet::RakNetworkFactory::DestroyRakPeerInterface(peer); }
};
using PeerPtr = std::unique_ptr<RakNet::RakPeerInterface, PeerDeleter>;

// A started kit peer bound to 127.0.0.1 on a port the system picks.
PeerPtr StartBarePeer(uint16_t maxConnections = 4);

struct ReceivedPacket
{
    std::vector<unsigned char> data;
    RakNet::SystemAddress sender;
    RakNet::RakNetGUID guid;
    // The message number, behind a timestamp too.
    int Number() const;
};

// A packet made by hand, handed to NetworkManager::HandlePacket.
struct FakePacket
{
    std::vector<unsigned char> data;
    RakNet::SystemAddress sender;
    RakNet::Packet packet;

    FakePacket(std::vector<unsigned char> bytes, const RakNet::SystemAddress& from);
    // The number the frame update would dispatch on.
    int Number() const;
    void HandleWith(NetworkManager& manager);
};

std::vector<unsigned char> BytesOf(const RakNet::BitStream& stream);
RakNet::SystemAddress Loopback(uint16_t port);

struct NetMessage
{
    std::string name;
    int value;
};
// The network script messages the listener received, in order.
std::vector<NetMessage>& NetworkTestMessages();

class NetworkTest : public ObjectModelTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs frame updates of the manager (and `also`, when given) until done
    // answers true or the time runs out; answers done's last answer.
    bool PumpUntil(const std::function<bool()>& done, int milliseconds = 5000,
                   const std::function<void()>& also = nullptr);
    // Frame updates while waiting for a packet numbered `number` on the peer
    // (others are dropped); `also`, when given, runs before each look.
    bool PumpForPacket(RakNet::RakPeerInterface& peer, int number, ReceivedPacket& out, int milliseconds = 5000,
                       const std::function<void()>& also = nullptr);
    // Packets the peer receives in about the given time, frame updates running.
    std::vector<ReceivedPacket> CollectFor(RakNet::RakPeerInterface& peer, int milliseconds);
    // A bare client connected to the manager-as-server and joined (131 sent,
    // 129 received).
    PeerPtr JoinBareClient(ReceivedPacket* serverInit = nullptr);

    // A game object with a transform at the position and a network view
    // observing it, awakened as loading does.
    NetworkView& NewViewObject(const char* name, const Vector3f& position, const NetworkViewID& id, int synchronization);

    // Script messages of the kind, in order.
    static std::vector<int> MessagesNamed(const std::string& name);

    // The fake real-time clock's reading; each frame adds 0.05 s.
    void FakeFrame();

    NetworkManager* m_Manager = nullptr;
    static inline double s_Now = 0.0;
    static double FakeNow() { return s_Now; }
};
