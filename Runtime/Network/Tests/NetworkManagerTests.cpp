// The manager over loopback against bare kit peers: the join handshake from
// both ends, state sending at the send rate on a fake clock, and the quit.
#include "Runtime/Network/Tests/NetworkTestSupport.h"

#include <chrono>

#include "Runtime/DeviceInput/InputManager.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
// Builds the expected wire form of a message: the number byte, then each word in four bytes, high
// byte first. Words(131, {1}) gives 131, 0, 0, 0, 1. The tests use it both to compare what the
// manager sent and to play the other end by hand.
std::vector<unsigned char> Words(UInt8 number, std::initializer_list<UInt32> words)
{
    std::vector<unsigned char> bytes{number};
    for (UInt32 word : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(word >> shift));
    return bytes;
}

// Packets with another number are passed over, so the caller checks the total apart from this
// count. A packet of the wrong length fails the test but is still counted, which keeps the two
// errors apart in the output.
int CountNumbered(const std::vector<ReceivedPacket>& packets, int number, size_t length)
{
    int count = 0;
    for (const ReceivedPacket& packet : packets)
        if (packet.Number() == number)
        {
            EXPECT_EQ(packet.data.size(), length) << number;
            ++count;
        }
    return count;
}

// Reads a transform state message (timestamp, number, view ID, then the
// position, rotation and scale) against the previous state; the new state
// goes to `state`.
Vector3f DecodePosition(const ReceivedPacket& packet, std::vector<UInt8>& state, const std::vector<UInt8>& previous)
{
    // The last argument, false, makes the stream read the packet's bytes in place, so the packet
    // must outlive it.
    RakNet::BitStream in(packet.data.data(), static_cast<uint32_t>(packet.data.size()), false);
    // Skips ten bytes: the timestamp's own number, the 64-bit time and the message number. The
    // view ID starts right after them.
    EXPECT_TRUE(in.IgnoreBits(8 + 64 + 8));
    NetworkViewID id;
    EXPECT_TRUE(id.Read(in));
    EXPECT_EQ(id, NetworkViewID::Scene(1));
    Vector3f position, scale;
    Quaternionf rotation;
    // The fields carry no tags, so they must be read in the order they were written. Rotation and
    // scale are read too, though only the position is returned: the read check then covers the
    // whole message, and `state` is complete enough to serve as the next baseline.
    StatePacker packer(in, &state, previous.data(), static_cast<UInt32>(previous.size()), true);
    packer.Serialize(position, 0.00001f);
    packer.Serialize(rotation, 0.0001f);
    packer.Serialize(scale, 0.00001f);
    EXPECT_TRUE(packer.IsReadOK());
    return position;
}

class NetworkManagerTest : public NetworkTest
{
};

TEST_F(NetworkManagerTest, AServerAdmitsPlayersWithIDsBatchesAndSlots)
{
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    // Without the proxy the server is ready at once and tells the scripts its own player, 0.
    EXPECT_EQ(MessagesNamed("OnServerInitialized"), std::vector<int>{0});
    ReceivedPacket init;
    PeerPtr first = JoinBareClient(&init);
    // The words that matter here are the third, the new player's ID, and the last four: batches of
    // 50 view IDs, two of them, numbers 0 and 1. The second and third joins below get the next ID
    // and the next two batch numbers.
    EXPECT_EQ(init.data, Words(129, {1, 0, 1, 50, 2, 0, 1}));
    ASSERT_NE(m_Manager->FindPlayerByID(1), nullptr);
    EXPECT_EQ(m_Manager->FindPlayerByID(1)->slotIndex, 0);
    EXPECT_EQ(m_Manager->FindPlayerByID(1)->guid, first->GetOwnGUID().ToString());
    EXPECT_EQ(MessagesNamed("OnPlayerConnected"), std::vector<int>{1});

    PeerPtr second = JoinBareClient(&init);
    EXPECT_EQ(init.data, Words(129, {1, 0, 2, 50, 2, 2, 3}));
    EXPECT_EQ(m_Manager->FindPlayerByID(2)->slotIndex, 1);

    // The argument is how long, in milliseconds, the peer may block while it tells the other end
    // that it is leaving. The server thus hears of the departure without waiting for a timeout.
    first->Shutdown(300);
    EXPECT_TRUE(PumpUntil([&] { return !MessagesNamed("OnPlayerDisconnected").empty(); }));
    EXPECT_EQ(MessagesNamed("OnPlayerDisconnected"), std::vector<int>{1});
    EXPECT_EQ(m_Manager->FindPlayerByID(1), nullptr);

    // Player 1 has left, yet its ID and its batches 0 and 1 are not given out again: the newcomer
    // is player 3 with batches 4 and 5. Only the slot, 0, is reused.
    PeerPtr third = JoinBareClient(&init);
    EXPECT_EQ(init.data, Words(129, {1, 0, 3, 50, 2, 4, 5}));
    EXPECT_EQ(m_Manager->FindPlayerByID(3)->slotIndex, 0);
    EXPECT_EQ(MessagesNamed("OnPlayerConnected"), (std::vector<int>{1, 2, 3}));

    // Batch n covers the view IDs from n * 50 to n * 50 + 49, so batches 0 and 1 are IDs 0 to 99
    // and batches 2 and 3 are 100 to 199. Player 1 still counts as the owner of its IDs after
    // leaving, so objects it made keep their owner.
    for (UInt32 id = 0; id < 200; ++id)
        EXPECT_EQ(m_Manager->FindViewIDOwner(NetworkViewID::Allocated(id)), id < 100 ? 1 : 2) << id;
}

TEST_F(NetworkManagerTest, AClientTakesItsIDAndBatchesFromTheServerOnce)
{
    PeerPtr server = StartBarePeer();
    ASSERT_EQ(m_Manager->Connect("127.0.0.1", server->GetInternalID().port, "", "127.0.0.1"), 0);
    ReceivedPacket join;
    ASSERT_TRUE(PumpForPacket(*server, kMsgClientInit, join));
    EXPECT_EQ(join.data, Words(131, {1}));

    // The server's answer, written by hand: player ID 3 and one batch of 50, number 2, which makes
    // IDs 100 to 149 the client's own.
    const std::vector<unsigned char> init = Words(129, {1, 0, 3, 50, 1, 2});
    ASSERT_TRUE(server->Send(reinterpret_cast<const char*>(init.data()), static_cast<uint32_t>(init.size()),
                             RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, join.sender, false));
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->IsClient(); }));
    EXPECT_EQ(m_Manager->GetPlayerID(), 3);
    EXPECT_EQ(m_Manager->GetPeerType(), 2);
    EXPECT_EQ(MessagesNamed("OnConnectedToServer").size(), 1u);
    for (UInt32 id = 100; id < 150; ++id)
        EXPECT_EQ(m_Manager->FindViewIDOwner(NetworkViewID::Allocated(id)), 3) << id;
    // The first ID past the batch. An ID that no known batch covers has owner 0.
    EXPECT_EQ(m_Manager->FindViewIDOwner(NetworkViewID::Allocated(150)), 0);

    // A second answer with another ID and batch 7, which would cover IDs 350 to 399. If any of it
    // were taken, the player ID would turn to 8 or the check of ID 360 below would find an owner.
    const std::vector<unsigned char> again = Words(129, {1, 0, 8, 50, 1, 7});
    ASSERT_TRUE(server->Send(reinterpret_cast<const char*>(again.data()), static_cast<uint32_t>(again.size()),
                             RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, join.sender, false));
    // The condition never holds, so this runs updates for the full 300 ms and its result is of no
    // interest. Without the wait, the checks below would pass merely because the message had not
    // arrived yet.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(m_Manager->GetPlayerID(), 3);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1u);
    EXPECT_EQ(m_Manager->FindViewIDOwner(NetworkViewID::Allocated(360)), 0);
    EXPECT_EQ(MessagesNamed("OnConnectedToServer").size(), 1u);

    server->Shutdown(300);
    EXPECT_TRUE(PumpUntil([&] { return !MessagesNamed("OnDisconnectedFromServer").empty(); }));
    // The scripts get 19 when the other end says goodbye. A connection that is lost instead gives
    // 20, as the proxy client test shows.
    EXPECT_EQ(MessagesNamed("OnDisconnectedFromServer"), std::vector<int>{19});
    EXPECT_EQ(m_Manager->GetPeerType(), 0);
}

TEST_F(NetworkManagerTest, DeltaStateIsSentOnChangeAndMovesTheClientsCube)
{
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    // The last argument picks how the view is synchronized: 1 here sends changes only, 2 in the
    // next test sends the whole state each time.
    NetworkView& view = NewViewObject("cube", Vector3f(1, 2, 3), NetworkViewID::Scene(1), 1);
    Transform& cube = *static_cast<Transform*>(view.GetObserved());
    PeerPtr client = JoinBareClient();

    FakeFrame();
    ReceivedPacket initial;
    ASSERT_TRUE(PumpForPacket(*client, kMsgStateInitial, initial));
    EXPECT_EQ(initial.data.size(), 42u);
    // Named after the numbers of the two state messages. The initial state is decoded against an
    // empty baseline, and its result is the baseline for the update: with any other the update
    // would decode to wrong values.
    std::vector<UInt8> state128, state127;
    EXPECT_EQ(DecodePosition(initial, state128, {}), Vector3f(1, 2, 3));

    for (int frame = 0; frame < 6; ++frame)
        FakeFrame();
    // The cube has not moved during six frames, so not even an empty update may go out.
    EXPECT_TRUE(CollectFor(*client, 300).empty());

    cube.SetLocalTRS(Vector3f(1.5f, 2, 3), Quaternionf::identity(), Vector3f(1, 1, 1));
    // Two frames, since a single step of the clock need not reach the next send time.
    FakeFrame();
    FakeFrame();
    ReceivedPacket update;
    ASSERT_TRUE(PumpForPacket(*client, kMsgStateUpdate, update));
    // The update is 24 bytes shorter than the initial state, the size of six floats. Seven of the
    // ten transform values were non-zero at first (the position, the rotation's w and the scale),
    // and only x has changed since.
    EXPECT_EQ(update.data.size(), 18u);
    EXPECT_EQ(DecodePosition(update, state127, state128), Vector3f(1.5f, 2, 3));

    // The same bytes from a server move a client manager's cube.
    m_Manager->Disconnect(0, true);
    client.reset();
    // The manager's own cube is put at the origin, so that the position it reaches below can only
    // come from the messages.
    cube.SetLocalTRS(Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1));
    PeerPtr server = StartBarePeer();
    ASSERT_EQ(m_Manager->Connect("127.0.0.1", server->GetInternalID().port, "", "127.0.0.1"), 0);
    ReceivedPacket join;
    ASSERT_TRUE(PumpForPacket(*server, kMsgClientInit, join));
    // The order is essential: the answer makes the manager a client, the initial state gives the
    // baseline and the update builds on it. All three go reliably on ordered channel 0, which
    // keeps them in sequence. This answer hands out no batches.
    for (const std::vector<unsigned char>& bytes : {Words(129, {1, 0, 1, 50, 0}), initial.data, update.data})
        ASSERT_TRUE(server->Send(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                                 RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, join.sender, false));
    // Only the update holds 1.5, as the initial state puts x at 1. Reaching it shows that both
    // were applied.
    EXPECT_TRUE(PumpUntil([&] { return cube.GetLocalPosition() == Vector3f(1.5f, 2, 3); }));
    EXPECT_TRUE(view.HasReceivedInitialState());
}

TEST_F(NetworkManagerTest, UnreliableStateIsSentWholeAtTheSendRate)
{
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    NewViewObject("cube", Vector3f(1, 2, 3), NetworkViewID::Scene(1), 2);
    // No players: nothing is sent and the send time stays, so the first frame
    // with a player sends at once, at the same clock reading.
    for (int frame = 0; frame < 3; ++frame)
        FakeFrame();
    PeerPtr first = JoinBareClient();
    ReceivedPacket initial;
    ASSERT_TRUE(PumpForPacket(*first, kMsgStateInitial, initial));
    // Ten bytes of header and forty for the ten floats leave two for the view ID. This is longer
    // than the 42 bytes of the delta form because the zero values are sent as well.
    EXPECT_EQ(initial.data.size(), 52u);

    // Rate 0 never sends.
    m_Manager->SetSendRate(0.0f);
    // Joins while the rate is 0, so it has not had even the initial state by the time sending
    // resumes.
    PeerPtr second = JoinBareClient();
    for (int frame = 0; frame < 10; ++frame)
        FakeFrame();
    EXPECT_TRUE(CollectFor(*second, 300).empty());

    m_Manager->SetSendRate(15.0f);
    for (int frame = 0; frame < 20; ++frame)
        FakeFrame();
    // At this rate one frame in two sends, so twenty frames give ten packets. The first is the
    // initial state and the other nine are updates of full length, although the cube never moves.
    std::vector<ReceivedPacket> packets = CollectFor(*second, 500);
    EXPECT_EQ(packets.size(), 10u);
    EXPECT_EQ(CountNumbered(packets, kMsgStateInitial, 52), 1);
    EXPECT_EQ(CountNumbered(packets, kMsgStateUpdate, 52), 9);
}

TEST_F(NetworkManagerTest, OnlyARealQuitDisconnectsAndRestoresTheServiceAddresses)
{
    // OnPlayerQuit's effect depends on this manager's should-quit flag, so it has to be registered
    // before the first call.
    InputManager* input = CreateForTests<InputManager>();
    SetGameManager(kInputManager, input);
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    PeerPtr client = JoinBareClient();
    // Set after the server has started, so no proxy is contacted. The values are there to be seen
    // surviving the first quit and being reset by the second.
    m_Manager->SetProxyAddress(Loopback(5000));
    m_Manager->SetUseProxy(true);

    input->SetShouldQuit(false);
    m_Manager->OnPlayerQuit();
    EXPECT_TRUE(m_Manager->IsServer());
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1u);
    EXPECT_TRUE(m_Manager->GetUseProxy());

    input->SetShouldQuit(true);
    // Bounds the time the quit may block: it has to send the notice below, but must not hold up
    // the shutdown of the player.
    const auto start = std::chrono::steady_clock::now();
    m_Manager->OnPlayerQuit();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ReceivedPacket notice;
    EXPECT_TRUE(PumpForPacket(*client, RakNet::kMsgDisconnectionNotice, notice, 3000));
    EXPECT_EQ(MessagesNamed("OnDisconnectedFromServer"), std::vector<int>{19});
    EXPECT_EQ(m_Manager->GetPeerType(), 0);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 0u);
    // The three service addresses go back to host 0 with a port of their own, which drops the
    // proxy address set above.
    EXPECT_EQ(m_Manager->GetFacilitatorAddress(false), RakNet::SystemAddress::FromHostOrder(0, 50005));
    EXPECT_EQ(m_Manager->GetConnectionTestAddress(), RakNet::SystemAddress::FromHostOrder(0, 10737));
    EXPECT_EQ(m_Manager->GetProxyAddress(), RakNet::SystemAddress::FromHostOrder(0, 10746));
    EXPECT_FALSE(m_Manager->GetUseProxy());

    // A second disconnection sends no further message.
    m_Manager->Disconnect(0, true);
    EXPECT_EQ(MessagesNamed("OnDisconnectedFromServer").size(), 1u);
}
} // namespace
