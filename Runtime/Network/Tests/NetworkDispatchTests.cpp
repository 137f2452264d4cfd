// The packet dispatch over packets made by hand: the kit's events, unknown
// numbers, every engine message cut short at each field, state from peers
// that may not send it, group masks; the player slots and the scene view IDs.
#include "Runtime/Network/Tests/NetworkTestSupport.h"

#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/StatePacker.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Feeds hand-built packets straight into the network manager's dispatch and checks the player
// entries, transforms, log lines and script messages that come out. The builders produce the
// bytes, FakePacket pairs them with a sender address, and HandleWith dispatches them at once, so
// the results can be checked on the next line. A test first takes a role through BecomeClient or
// BecomeServer, because the same message is accepted or dropped depending on role and sender. On a
// client kServer is the peer joined and kStranger an outsider; on a server kStranger usually plays
// the joining client.
const RakNet::SystemAddress kServer = Loopback(40001);
const RakNet::SystemAddress kStranger = Loopback(40002);

// The count is passed apart from the batches so that a message can claim more than it carries.
// With one batch the message is 25 bytes long: the number and six 32-bit values.
std::vector<unsigned char> ServerInit(SInt32 serverID, SInt32 ownID, UInt32 batchSize, std::vector<UInt32> batches,
                                      UInt32 claimedCount)
{
    RakNet::BitStream out;
    out.Write(static_cast<UInt8>(kMsgServerInit));
    out.Write(static_cast<UInt32>(1));
    out.Write(serverID);
    out.Write(ownID);
    out.Write(batchSize);
    out.Write(claimedCount);
    for (UInt32 batch : batches)
        out.Write(batch);
    return BytesOf(out);
}

// One byte for the number and four for a 32-bit 1, so the cut versions of this request have
// lengths 1 to 4.
std::vector<unsigned char> ClientInit()
{
    return {kMsgClientInit, 0, 0, 0, 1};
}

// A plain (unsynchronised-comparison) transform state message for the view.
std::vector<unsigned char> TransformState(int number, const NetworkViewID& id, const Vector3f& position,
                                          bool timestamped = true)
{
    RakNet::BitStream out;
    if (timestamped)
    {
        // The timestamp goes in front of the real message: one byte for its number and eight for
        // the time, so the state's own number is then the tenth byte.
        out.Write(static_cast<UInt8>(RakNet::kMsgTimestamp));
        out.Write(static_cast<UInt64>(2500));
    }
    out.Write(static_cast<UInt8>(number));
    id.Write(out);
    // Position, rotation and scale are packed in this order, and the position has to come first to
    // land where the tests look for it. Rotation and scale stay neutral so that only the position
    // tells whether a state was applied.
    Vector3f p = position, s(1, 1, 1);
    Quaternionf q = Quaternionf::identity();
    StatePacker packer(out, false);
    packer.Serialize(p, 0.00001f);
    packer.Serialize(q, 0.0001f);
    packer.Serialize(s, 0.00001f);
    return BytesOf(out);
}

class NetworkDispatchTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // The tests look for information lines as well as errors, so the level is set here before
        // each one; the test for unknown numbers lowers it again to show the silencing.
        m_Manager->SetDebugLevel(1);
    }
    // A client that joined kServer as player `ownID` (no packets sent: the peer is stopped).
    void BecomeClient(SInt32 ownID = 3)
    {
        // The acceptance has to come first: it makes kServer the server joined, and a server init
        // from another address is refused.
        FakePacket(std::vector<unsigned char>{RakNet::kMsgConnectionAccepted}, kServer).HandleWith(*m_Manager);
        FakePacket(ServerInit(0, ownID, 50, {2}, 1), kServer).HandleWith(*m_Manager);
        // A failed assertion here leaves only this helper, not the calling test, which then runs
        // on without the client role.
        ASSERT_TRUE(m_Manager->IsClient());
    }
    void BecomeServer()
    {
        // Port 0 lets the system pick a free one, so the test does not depend on a fixed port
        // being unused.
        ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    }
};

// One row of the event table: the packet to send, whether it comes from the proxy's address, and
// what must be logged and reported for it.
struct KitEvent
{
    unsigned char number;
    bool fromProxy;
    const char* text;
    int failureCode; // the "OnFailedToConnect" argument, -1 for none
};

TEST_F(NetworkDispatchTest, KitEventsLogTheirTextAndReportTheirCode)
{
    // Number 23 appears twice in the table, and only the sender's address decides whether the
    // proxy or the remote system is named in the log.
    const RakNet::SystemAddress proxy = Loopback(40100);
    m_Manager->SetProxyAddress(proxy);
    const KitEvent events[] = {
        {15, false, "The connection request to 127.0.0.1:40001 failed.", 15},
        {16, false, "Failed to connect to 127.0.0.1:40001 because this system is already connected.", 16},
        {18, false, "The system we attempted to connect to is not accepting new connections.", 18},
        {21, false, "We preset an RSA public key which does not match", 21},
        {22, false, "We are banned from the system we attempted to connect to.", 22},
        {23, true, "The proxy server is using a password", 23},
        {23, false, "The remote system is using a password", 23},
        {26, false, "A packet has been tampered with in transit.", -1},
        {28, false, "Received pong from 127.0.0.1:40001", -1},
        {17, false, "New incoming connection but not a server.", -1},
    };
    for (const KitEvent& event : events)
    {
        LogCapture log;
        // Messages gather across packets, so without this a failure reported for one row would be
        // counted again for the next.
        NetworkTestMessages().clear();
        FakePacket(std::vector<unsigned char>{event.number, 0, 0, 0, 0, 0, 0, 0, 0}, event.fromProxy ? proxy : kServer)
            .HandleWith(*m_Manager);
        EXPECT_TRUE(log.Contains(event.text)) << int(event.number);
        const std::vector<int> failures = MessagesNamed("OnFailedToConnect");
        if (event.failureCode < 0)
            EXPECT_TRUE(failures.empty()) << int(event.number);
        else
            EXPECT_EQ(failures, std::vector<int>{event.failureCode}) << int(event.number);
    }
    // Error lines name the manager's source file.
    LogCapture log;
    FakePacket(std::vector<unsigned char>{26}, kServer).HandleWith(*m_Manager);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].file, "Runtime/Network/NetworkManager");
    EXPECT_EQ(log.Messages()[0].mode & kError, kError);
}

TEST_F(NetworkDispatchTest, UnknownNumbersAreLoggedWithTheFirstByte)
{
    LogCapture log;
    // The first nine bytes are a timestamp header holding time 9, so the message inside has number
    // 200. The log is still expected to name 27, the packet's first byte.
    FakePacket(std::vector<unsigned char>{27, 0, 0, 0, 0, 0, 0, 0, 9, 200, 1}, kServer).HandleWith(*m_Manager);
    FakePacket(std::vector<unsigned char>{201, 7}, kStranger).HandleWith(*m_Manager);
    EXPECT_TRUE(log.Contains("Unhandled message 27 from 127.0.0.1:40001"));
    EXPECT_TRUE(log.Contains("Unhandled message 201 from 127.0.0.1:40002"));
    // A negative debug level silences the level-tested errors.
    log.Clear();
    m_Manager->SetDebugLevel(-1);
    FakePacket(std::vector<unsigned char>{201}, kStranger).HandleWith(*m_Manager);
    EXPECT_EQ(log.Count(), 0u);
}

// The refused packets all go to the same manager, one after another, and the good one follows.
// Anything a refused packet left behind would therefore show up in a later check or stop the good
// one from being taken.
TEST_F(NetworkDispatchTest, ServerInitIsTakenOnceFromTheServerJoinedAndRefusedWholeWhenBad)
{
    FakePacket(std::vector<unsigned char>{RakNet::kMsgConnectionAccepted}, kServer).HandleWith(*m_Manager);
    const std::vector<unsigned char> good = ServerInit(0, 3, 50, {2}, 1);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        RakNet::SystemAddress from;
    };
    // The numbers sit at the edges of the checks. A count of 0x40000000 times 4 bytes is 2^32,
    // which wraps to 0 in 32 bits. The largest ID is 0x1FFFFFFF, or 536870911; divided by 50 and
    // raised by one it gives batch 10737419, whose first ID is 536870950. With a batch size of
    // 0x20000001 even batch 0 runs past the limit, its last ID being 536870912.
    std::vector<Case> refused = {
        {"from elsewhere", good, kStranger},
        {"batch size 0", ServerInit(0, 3, 0, {2}, 1), kServer},
        {"more batches than it holds", ServerInit(0, 3, 50, {2}, 0x40000000), kServer},
        {"batch past the largest ID", ServerInit(0, 3, 50, {0x1FFFFFFF / 50 + 1}, 1), kServer},
        {"batch size past the largest ID", ServerInit(0, 3, 0x20000001, {0}, 1), kServer},
    };
    // Length 0 is left out because a packet needs its number to be dispatched; the last cut, at 24
    // of 25 bytes, lacks only the end of the batch.
    for (size_t length = 1; length < good.size(); ++length)
        refused.push_back({"cut short", std::vector<unsigned char>(good.begin(), good.begin() + length), kServer});
    for (const Case& c : refused)
    {
        LogCapture log;
        FakePacket(c.bytes, c.from).HandleWith(*m_Manager);
        EXPECT_FALSE(m_Manager->IsClient()) << c.what << " " << c.bytes.size();
        EXPECT_EQ(m_Manager->GetPlayerID(), -1) << c.what;
        EXPECT_EQ(m_Manager->GetPlayerCount(), 0u) << c.what;
        EXPECT_GE(log.Count(), 1u) << c.what;
        // Made a string first, since comparing the two pointers would compare addresses and not
        // text.
        if (std::string(c.what) == "cut short")
        {
            EXPECT_TRUE(log.Contains("Message 129 from 127.0.0.1:40001 is too short")) << c.bytes.size();
        }
    }
    EXPECT_TRUE(MessagesNamed("OnConnectedToServer").empty());

    FakePacket(good, kServer).HandleWith(*m_Manager);
    EXPECT_TRUE(m_Manager->IsClient());
    EXPECT_EQ(m_Manager->GetPlayerID(), 3);
    // A second init from the right server, valid in itself, must not replace the player ID; the
    // count of 1 is the entry for the server.
    FakePacket(ServerInit(0, 9, 50, {5}, 1), kServer).HandleWith(*m_Manager);
    EXPECT_EQ(m_Manager->GetPlayerID(), 3);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1u);
    EXPECT_EQ(MessagesNamed("OnConnectedToServer").size(), 1u);
}

TEST_F(NetworkDispatchTest, JoinRequestsOnlyOnAServerOnceAnAddressAndCheckedForLength)
{
    LogCapture log;
    // Sent before the manager is a server, so even a complete request must add no player.
    FakePacket(ClientInit(), kStranger).HandleWith(*m_Manager);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 0u);

    BecomeServer();
    const std::vector<unsigned char> request = ClientInit();
    for (size_t length = 1; length < request.size(); ++length)
    {
        log.Clear();
        FakePacket(std::vector<unsigned char>(request.begin(), request.begin() + length), kStranger)
            .HandleWith(*m_Manager);
        EXPECT_TRUE(log.Contains("Message 131 from 127.0.0.1:40002 is too short")) << length;
        EXPECT_EQ(m_Manager->GetPlayerCount(), 0u);
    }
    FakePacket(ClientInit(), kStranger).HandleWith(*m_Manager);
    // The repeat from the same address must neither take a second slot nor report a second player.
    FakePacket(ClientInit(), kStranger).HandleWith(*m_Manager);
    EXPECT_EQ(m_Manager->GetPlayerCount(), 1u);
    EXPECT_EQ(MessagesNamed("OnPlayerConnected"), std::vector<int>{1});
}

// The view is a client's and the sender is the server, so nothing but the length can be the reason
// for a drop. The full message at the end proves that the cut ones were otherwise good.
TEST_F(NetworkDispatchTest, StateMessagesCutAtEachFieldAreDroppedAndChangeNothing)
{
    BecomeClient();
    NetworkView& view = NewViewObject("cube", Vector3f(0, 0, 0), NetworkViewID::Scene(1), 2);
    Transform& transform = *static_cast<Transform*>(view.GetObserved());
    const std::vector<unsigned char> full = TransformState(kMsgStateInitial, view.GetViewID(), Vector3f(4, 5, 6));
    for (size_t length = 1; length < full.size(); ++length)
    {
        LogCapture log;
        FakePacket(std::vector<unsigned char>(full.begin(), full.begin() + length), kServer).HandleWith(*m_Manager);
        // Up to the timestamp's end the message is only a timestamp.
        EXPECT_TRUE(log.Contains(length <= RakNet::kTimestampHeaderSize ? "Unhandled message 27" : "too short"))
            << length;
        EXPECT_EQ(transform.GetLocalPosition(), Vector3f(0, 0, 0)) << length;
    }
    FakePacket(full, kServer).HandleWith(*m_Manager);
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(4, 5, 6));
}

TEST_F(NetworkDispatchTest, StateIsTakenOnlyFromTheServerOnAClientAndFromTheOwnerOnAServer)
{
    BecomeClient();
    NetworkView& view = NewViewObject("cube", Vector3f(0, 0, 0), NetworkViewID::Scene(1), 2);
    Transform& transform = *static_cast<Transform*>(view.GetObserved());
    {
        // A sender without a player entry has no group enabled.
        LogCapture log;
        FakePacket(TransformState(kMsgStateInitial, view.GetViewID(), Vector3f(1, 1, 1)), kStranger)
            .HandleWith(*m_Manager);
        EXPECT_TRUE(log.Contains("ignored it because the channel 0 is disabled"));
        EXPECT_EQ(transform.GetLocalPosition(), Vector3f(0, 0, 0));
    }
    {
        // A receive mask without the view's group drops the state with an information line.
        LogCapture log;
        // ~1u clears bit 0, which is the view's group. Player 0 is the server, by the server ID
        // that BecomeClient sends.
        ASSERT_TRUE(m_Manager->SetPlayerReceiveGroupMask(0, ~1u));
        FakePacket(TransformState(kMsgStateInitial, view.GetViewID(), Vector3f(1, 1, 1)), kServer)
            .HandleWith(*m_Manager);
        EXPECT_TRUE(log.Contains("ignored it because the channel 0 is disabled"));
        EXPECT_EQ(transform.GetLocalPosition(), Vector3f(0, 0, 0));
        // The group is opened again, or the next packet would be dropped by the mask before its
        // view ID is looked up.
        ASSERT_TRUE(m_Manager->SetPlayerReceiveGroupMask(0, ~0u));
    }
    {
        LogCapture log;
        FakePacket(TransformState(kMsgStateInitial, NetworkViewID::Scene(77), Vector3f(1, 1, 1)), kServer)
            .HandleWith(*m_Manager);
        EXPECT_TRUE(log.Contains("View ID SceneID: 77 Level Prefix: 0 not found during lookup"));
    }
}

TEST_F(NetworkDispatchTest, AServerDropsAClientsStateForAViewItDoesNotOwn)
{
    BecomeServer();
    // Joining gives this client its range of allocated IDs, which covers 5 but not 120. A scene
    // view is not a client's either, so only the middle one of the three views may move.
    FakePacket(ClientInit(), kStranger).HandleWith(*m_Manager);
    NetworkView& scene = NewViewObject("scene", Vector3f(0, 0, 0), NetworkViewID::Scene(1), 2);
    NetworkView& owned = NewViewObject("owned", Vector3f(0, 0, 0), NetworkViewID::Allocated(5), 2);
    NetworkView& other = NewViewObject("other", Vector3f(0, 0, 0), NetworkViewID::Allocated(120), 2);
    FakePacket(ClientInit(), Loopback(40003)).HandleWith(*m_Manager);
    LogCapture log;
    for (NetworkView* view : {&scene, &owned, &other})
        FakePacket(TransformState(kMsgStateInitial, view->GetViewID(), Vector3f(7, 7, 7)), kStranger)
            .HandleWith(*m_Manager);
    auto position = [](NetworkView& view) { return static_cast<Transform*>(view.GetObserved())->GetLocalPosition(); };
    EXPECT_EQ(position(scene), Vector3f(0, 0, 0));
    EXPECT_EQ(position(owned), Vector3f(7, 7, 7));
    EXPECT_EQ(position(other), Vector3f(0, 0, 0));
    EXPECT_TRUE(log.Contains("which does not own it"));
}

TEST_F(NetworkDispatchTest, UpdatesBeforeAnInitialStateAreRefusedOnlyWhenDeltaCompressed)
{
    BecomeClient();
    // The last argument is the synchronisation mode: 1 is delta compressed and needs an initial
    // state to build on, while 2 carries whole values and can start with an update.
    NetworkView& delta = NewViewObject("delta", Vector3f(0, 0, 0), NetworkViewID::Scene(1), 1);
    NetworkView& plain = NewViewObject("plain", Vector3f(0, 0, 0), NetworkViewID::Scene(2), 2);
    LogCapture log;
    FakePacket(TransformState(kMsgStateUpdate, delta.GetViewID(), Vector3f(1, 0, 0)), kServer).HandleWith(*m_Manager);
    FakePacket(TransformState(kMsgStateUpdate, plain.GetViewID(), Vector3f(2, 0, 0)), kServer).HandleWith(*m_Manager);
    EXPECT_TRUE(log.Contains("but no initial state has ever been sent"));
    EXPECT_EQ(static_cast<Transform*>(delta.GetObserved())->GetLocalPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(static_cast<Transform*>(plain.GetObserved())->GetLocalPosition(), Vector3f(2, 0, 0));
}

TEST_F(NetworkDispatchTest, PlayerSlotsReuseTheLowestFreedSlot)
{
    BecomeServer();
    for (uint16_t port : {41000, 41001, 41002})
        FakePacket(ClientInit(), Loopback(port)).HandleWith(*m_Manager);
    // The ports take slots 0, 1 and 2, and player numbers are one higher, so 41001 leaves as
    // player 2 and frees slot 1. The next to join gets slot 1, and the one after it slot 3, as 2
    // is still in use.
    FakePacket(std::vector<unsigned char>{RakNet::kMsgDisconnectionNotice}, Loopback(41001)).HandleWith(*m_Manager);
    EXPECT_EQ(MessagesNamed("OnPlayerDisconnected"), std::vector<int>{2});
    FakePacket(ClientInit(), Loopback(41003)).HandleWith(*m_Manager);
    FakePacket(ClientInit(), Loopback(41004)).HandleWith(*m_Manager);
    EXPECT_EQ(m_Manager->FindPlayerByAddress(Loopback(41003))->slotIndex, 1);
    EXPECT_EQ(m_Manager->FindPlayerByAddress(Loopback(41004))->slotIndex, 3);

    // A disconnection from an address without an entry changes nothing.
    LogCapture log;
    FakePacket(std::vector<unsigned char>{RakNet::kMsgConnectionLost}, kStranger).HandleWith(*m_Manager);
    EXPECT_TRUE(log.Contains("A client which was not in the connected player list disconnected."));
    EXPECT_EQ(m_Manager->GetPlayerCount(), 4u);
}

TEST_F(NetworkDispatchTest, GroupsOutsideZeroToThirtyOneAreNeverEnabled)
{
    BecomeServer();
    FakePacket(ClientInit(), kStranger).HandleWith(*m_Manager);
    // Groups are bits of a 32-bit mask, and shifting by a negative amount or by 32 and more is
    // undefined in C++, so such groups must be turned away before the shift.
    for (int group : {-1, 32, 1000})
    {
        EXPECT_FALSE(m_Manager->IsReceivingEnabled(kStranger, group)) << group;
        EXPECT_FALSE(m_Manager->IsSendingEnabled(kStranger, group)) << group;
    }
    EXPECT_TRUE(m_Manager->IsReceivingEnabled(kStranger, 31));
    // On this server kServer is just an address that never joined, so even group 0 is off for it.
    EXPECT_FALSE(m_Manager->IsReceivingEnabled(kServer, 0));
}

TEST_F(NetworkDispatchTest, ViewScopeBitsAndSceneViewIDs)
{
    EXPECT_EQ(m_Manager->NextSceneViewID(), NetworkViewID::Scene(1));
    NetworkView& view = NewViewObject("a", Vector3f(0, 0, 0), NetworkViewID::Scene(4), 1);
    // The scope bits grow on demand: setting index 7 makes 8 of them. Asking about index 12 then
    // grows them to 13, with new ones in scope, so the query changes the count too.
    view.SetScope(7, false);
    EXPECT_EQ(view.GetScopeBitCount(), 8u);
    EXPECT_FALSE(view.IsInScope(7));
    EXPECT_TRUE(view.IsInScope(12));
    EXPECT_EQ(view.GetScopeBitCount(), 13u);

    NetworkView& other = NewViewObject("b", Vector3f(0, 0, 0), NetworkViewID::Scene(9), 0);
    EXPECT_EQ(m_Manager->NextSceneViewID(), NetworkViewID::Scene(10));
    LogCapture log;
    EXPECT_EQ(m_Manager->ValidateSceneViewID(NetworkViewID::Scene(4), &view), NetworkViewID::Scene(4));
    // ID 9 belongs to the other view, 0 is not valid and an allocated ID is not a scene ID, so all
    // three are replaced. The answer stays 10 because validating only returns an ID and does not
    // give it to the view.
    EXPECT_EQ(m_Manager->ValidateSceneViewID(NetworkViewID::Scene(9), &view), NetworkViewID::Scene(10));
    EXPECT_EQ(m_Manager->ValidateSceneViewID(NetworkViewID::Scene(0), &view), NetworkViewID::Scene(10));
    EXPECT_EQ(m_Manager->ValidateSceneViewID(NetworkViewID::Allocated(4), &view), NetworkViewID::Scene(10));
    EXPECT_TRUE(log.Contains("Fixing invalid scene view ID SceneID: 0 Level Prefix: 0"));
    EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::Scene(9)), &other);
}
} // namespace

namespace
{
TEST_F(NetworkDispatchTest, AViewWhoseIDCannotTravelSendsNothingAndSaysSoOnce)
{
    BecomeServer();
    FakePacket(ClientInit(), kStranger).HandleWith(*m_Manager);
    // 0x20000000 is one past the largest ID that fits a message, 0x1FFFFFFF.
    NetworkView& view = NewViewObject("far", Vector3f(1, 2, 3), NetworkViewID::Allocated(0x20000000), 2);
    LogCapture log;
    // The joined client keeps waiting for its initial state, so several frames give the line a
    // chance to repeat.
    for (int frame = 0; frame < 6; ++frame)
        FakeFrame();
    int lines = 0;
    // Counted by hand, since a plain search of the log would not tell one line from six; each
    // match adds 1.
    for (const CapturedMessage& message : log.Messages())
        lines += message.message.find("cannot be sent") != std::string::npos;
    EXPECT_EQ(lines, 1);
    // Slot 0 is the client that joined above. The state must not be marked as sent when nothing
    // went out.
    EXPECT_FALSE(view.HasInitialStateBeenSent(0));
}
} // namespace
