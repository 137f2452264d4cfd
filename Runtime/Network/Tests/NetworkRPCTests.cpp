// The RPC relay and buffer of a server with bare clients on 127.0.0.1, the
// remove command (130) from clients and to the server, the remote destroy and
// the view-ID batch request and answer.
#include "Runtime/Network/Tests/NetworkTestSupport.h"

#include <limits>

#include "Platform/NetworkKit/GetTime.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/DeviceInput/Tests/ManagerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Network/NetworkRPC.h"
#include "Runtime/Network/StatePacker.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Holds copies of a call's data. The kit's call points into its packet, which RPCsOf deallocates
// right after handling, so nothing here may keep that pointer.
struct ReceivedRPC
{
    std::string name;
    std::vector<unsigned char> arguments;
    UInt64 timestamp;
};
// One list serves all peers, because the kit takes a plain function pointer and leaves no room for
// a context. An entry doesn't say which peer received it, so tests drain one peer at a time
// through RPCsOf.
std::vector<ReceivedRPC>& RecordedRPCs()
{
    static std::vector<ReceivedRPC> calls;
    return calls;
}
void RecordRPC(RakNet::RPCCall* call)
{
    // The length comes in bits and is rounded up to whole bytes: 32 bits give 4 bytes, 36 bits
    // give 5, with the last byte only partly used.
    RecordedRPCs().push_back({call->functionName,
                              {call->input, call->input + (call->numberOfBitsOfData + 7) / 8},
                              call->remoteTimestamp});
}

const char* const kProbeRPC = "Probe";

// Appends to the stream and hands it back, so it can be filled inside a call's argument list.
// Using it twice on one stream leaves two integers there, not a replaced one.
RakNet::BitStream& IntStream(RakNet::BitStream& stream, SInt32 value)
{
    stream.Write(value);
    return stream;
}

class NetworkRPCTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        m_Manager->SetDebugLevel(1);
        ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    }

    // A joined bare client whose received RPCs of the probe's and the engine's
    // names are recorded.
    PeerPtr Join()
    {
        // The first client to join is player 1, the next one player 2 and so on. The tests rely on
        // this order when they pass literal player numbers.
        PeerPtr client = JoinBareClient();
        for (const char* name : {kProbeRPC, kRPCNetworkDestroy, kRPCReceiveViewIDBatch, kRPCNetworkInstantiate})
            client->RegisterAsRemoteProcedureCall(name, &RecordRPC);
        return client;
    }

    // RPC calls the peer receives in about the given time, the manager's frame updates running.
    std::vector<ReceivedRPC> RPCsOf(RakNet::RakPeerInterface& peer, int milliseconds = 300)
    {
        // Clearing drops only what was recorded earlier. Calls still queued at the peer are
        // counted in this round, so a test that wants a clean start must drain the peer first.
        RecordedRPCs().clear();
        // The condition is never met, so the pump runs for the full time. That is what gives an
        // empty result its meaning: a call had time to arrive and did not.
        PumpUntil([] { return false; }, milliseconds,
                  [&]
                  {
                      // RPC packets are taken as ordinary packets and passed on by hand, so the
                      // recording handler runs inside this loop. Packets with other message
                      // numbers are dropped.
                      while (RakNet::Packet* packet = peer.ReceiveIgnoreRPC())
                      {
                          const ReceivedPacket received{{packet->data, packet->data + packet->length}, {}, {}};
                          if (received.Number() == RakNet::kMsgRPC)
                              EXPECT_EQ(peer.HandleRPCPacket(packet->data, packet->length, packet->systemAddress),
                                        nullptr);
                          peer.DeallocatePacket(packet);
                      }
                  });
        return RecordedRPCs();
    }

    RakNet::SystemAddress AddressOf(SInt32 player) { return m_Manager->FindPlayerAddress(player); }

    // Calls the handler as the kit would, with bytes from `sender`.
    static void Call(void (*handler)(RakNet::RPCCall*), const char* name, const RakNet::BitStream& arguments,
                     const RakNet::SystemAddress& sender)
    {
        RakNet::RPCCall call;
        call.input = arguments.GetData();
        // The exact bit count is passed, not a byte count, so handlers can be tested with
        // arguments that end early.
        call.numberOfBitsOfData = static_cast<uint32_t>(arguments.GetNumberOfBitsUsed());
        call.sender = sender;
        call.functionName = name;
        handler(&call);
    }
};

SInt32 FirstInt(const ReceivedRPC& call)
{
    // The stream reads the recorded bytes in place without copying them. With fewer than four
    // bytes the read fails, which is reported as a test failure, and 0 is returned.
    RakNet::BitStream in(call.arguments.data(), static_cast<uint32_t>(call.arguments.size()), false);
    SInt32 value = 0;
    EXPECT_TRUE(in.Read(value));
    return value;
}
} // namespace

TEST_F(NetworkRPCTest, RelayReachesOthersAndTheBufferReachesLateJoinersAtReplayTime)
{
    PeerPtr a = Join(), b = Join();
    RakNet::BitStream args;
    // The send time is set far back so that the replay check below can tell the two times apart.
    // Had the late joiner been given this time, its stamp would lie about 100000 before the join,
    // far outside the allowance of 50.
    const UInt64 sentAt = m_Manager->GetTimestamp() - 100000;
    // The low two bits of the mode choose the targets and the value 4 asks for buffering, so 1 | 4
    // means the others, and keep it. No view with ID 5 exists in this test: relaying doesn't need
    // one.
    m_Manager->RelayRPC(kProbeRPC, 1 | 4, NetworkViewID::Allocated(5), 0, sentAt, AddressOf(1), IntStream(args, 7));

    const std::vector<ReceivedRPC> atB = RPCsOf(*b);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].name, kProbeRPC);
    EXPECT_EQ(FirstInt(atB[0]), 7);
    // A short wait is enough here, since the manager was already pumped for 300 ms while B was
    // drained.
    EXPECT_TRUE(RPCsOf(*a, 50).empty());
    ASSERT_EQ(m_Manager->GetRPCBuffer().size(), 1u);
    // The relay was given only an address. The buffer stores the player number found for it, which
    // is what RemoveRPCs later matches against.
    EXPECT_EQ(m_Manager->GetRPCBuffer()[0].playerID, 1);

    // A later player gets the buffered call right after its 129, stamped with the replay time.
    NetworkTestMessages().clear();
    const UInt64 beforeJoin = m_Manager->GetTimestamp();
    PeerPtr c = Join();
    EXPECT_EQ(MessagesNamed("OnPlayerConnected"), std::vector<int>{3});
    const std::vector<ReceivedRPC> atC = RPCsOf(*c);
    ASSERT_EQ(atC.size(), 1u);
    EXPECT_EQ(FirstInt(atC[0]), 7);
    EXPECT_GE(atC[0].timestamp + 50, beforeJoin);

    // Target mode 0 and 3 are not relayed; without bit 2 nothing is kept.
    RakNet::BitStream other;
    // Only this call fills the stream; the next two reuse it, as another IntStream would append a
    // second value. Of modes 0, 3 and 2 just the last is relayed, so B must see exactly one call,
    // and the buffer still holds only the first call of the test.
    m_Manager->RelayRPC(kProbeRPC, 0, NetworkViewID::Allocated(5), 0, sentAt, AddressOf(1), IntStream(other, 8));
    m_Manager->RelayRPC(kProbeRPC, 3, NetworkViewID::Allocated(5), 0, sentAt, AddressOf(1), other);
    m_Manager->RelayRPC(kProbeRPC, 2, NetworkViewID::Allocated(5), 0, sentAt, AddressOf(1), other);
    const std::vector<ReceivedRPC> again = RPCsOf(*b);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(FirstInt(again[0]), 8);
    EXPECT_EQ(m_Manager->GetRPCBuffer().size(), 1u);
}

TEST_F(NetworkRPCTest, SendMasksTargetedCallsAndTheBufferLimit)
{
    PeerPtr a = Join(), b = Join();
    RakNet::BitStream args;
    IntStream(args, 9);
    // B's send mask without group 3 skips B; other groups still reach it.
    ASSERT_TRUE(m_Manager->SetPlayerSendGroupMask(2, ~(1u << 3)));
    // The mask has every bit but bit 3, so group 3 is held back from B. The result 2 is not a
    // number of deliveries: B gets nothing here, and A is found empty further down.
    EXPECT_EQ(m_Manager->BroadcastRPC(kProbeRPC, args, 1, AddressOf(1), nullptr, 3), 2);
    EXPECT_TRUE(RPCsOf(*b).empty());
    m_Manager->BroadcastRPC(kProbeRPC, args, 1, AddressOf(1), nullptr, 4);
    EXPECT_EQ(RPCsOf(*b).size(), 1u);

    m_Manager->RelayRPCToPlayer(kProbeRPC, args, 2);
    const std::vector<ReceivedRPC> targeted = RPCsOf(*b);
    ASSERT_EQ(targeted.size(), 1u);
    EXPECT_EQ(FirstInt(targeted[0]), 9);
    // A is drained here for the first time, so this covers the two broadcasts as well as the
    // targeted call: none of them came back to player 1.
    EXPECT_TRUE(RPCsOf(*a, 50).empty());
    {
        LogCapture log;
        m_Manager->RelayRPCToPlayer(kProbeRPC, args, 7);
        EXPECT_TRUE(log.Contains("Couldn't relay RPC call 'Probe' because the player 7 is not connected"));
    }

    // Past the limit a call is still relayed, but not kept.
    m_Manager->SetRPCBufferLimits(1, 1 << 20);
    m_Manager->RelayRPC(kProbeRPC, 1 | 4, NetworkViewID(), 0, 0, AddressOf(1), args);
    // The capture starts after the first relay, so the message can only come from the second.
    LogCapture log;
    m_Manager->RelayRPC(kProbeRPC, 1 | 4, NetworkViewID(), 0, 0, AddressOf(1), args);
    EXPECT_TRUE(log.Contains("was not added to the buffer"));
    EXPECT_EQ(m_Manager->GetRPCBuffer().size(), 1u);
    EXPECT_EQ(RPCsOf(*b).size(), 2u);
}

TEST_F(NetworkRPCTest, RemoveRPCsMatchesPlayerViewAndGroup)
{
    PeerPtr a = Join(), b = Join();
    RakNet::BitStream args;
    IntStream(args, 1);
    struct Entry
    {
        SInt32 player;
        UInt32 view;
        int group;
    };
    // The values overlap on purpose: each player has two entries, view 5 belongs to both players,
    // and group 31 tests the top bit of the mask. A filter that ignored one of its criteria would
    // leave a wrong count.
    const Entry entries[] = {{1, 5, 0}, {1, 6, 2}, {2, 5, 0}, {2, 7, 31}};
    auto fill = [&]
    {
        // Player -1, the unassigned view ID and a full mask each match everything, so together
        // they empty the buffer and every case starts from the same four entries.
        m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
        for (const Entry& entry : entries)
            m_Manager->AddRPCToBuffer(kProbeRPC, entry.player, NetworkViewID::Allocated(entry.view), entry.group,
                                      args);
        ASSERT_EQ(m_Manager->GetRPCBuffer().size(), 4u);
    };
    struct Case
    {
        SInt32 player;
        UInt32 view;
        UInt32 mask;
        size_t left;
    };
    // An entry goes only if all three criteria match. {-1, 5, all} removes view 5 of both players
    // and leaves 2. {2, 5, 1} removes just player 2's entry in group 0 and leaves 3. {1, 6, 1}
    // removes nothing, because that entry is in group 2 and the mask has only bit 0. A mask of 0
    // matches no group.
    const Case cases[] = {
        {-1, 0, 0xFFFFFFFFu, 0}, {-1, 0, 0, 4},          {1, 0, 0xFFFFFFFFu, 2},
        {-1, 5, 0xFFFFFFFFu, 2}, {-1, 0, 1u << 31, 3},   {2, 5, 1u, 3},
        {1, 6, 1u, 4},
    };
    for (const Case& c : cases)
    {
        fill();
        // A view of 0 in the table stands for the unassigned ID, which matches any view.
        m_Manager->RemoveRPCs(c.player, c.view ? NetworkViewID::Allocated(c.view) : NetworkViewID(), c.mask);
        EXPECT_EQ(m_Manager->GetRPCBuffer().size(), c.left) << c.player << " " << c.view << " " << c.mask;
    }

    // Message 130 from A: -1 means A itself; B's number is refused.
    auto command = [](SInt32 player)
    {
        RakNet::BitStream out;
        out.Write(static_cast<UInt8>(kMsgRemoveRPCs));
        out.Write(player);
        NetworkViewID().Write(out);
        out.Write(0xFFFFFFFFu);
        return BytesOf(out);
    };
    fill();
    {
        LogCapture log;
        FakePacket(command(2), AddressOf(1)).HandleWith(*m_Manager);
        EXPECT_TRUE(log.Contains("refused"));
        EXPECT_EQ(m_Manager->GetRPCBuffer().size(), 4u);
    }
    FakePacket(command(-1), AddressOf(1)).HandleWith(*m_Manager);
    // Of the four entries, the two of player 1 are gone. The full mask and the unassigned view ID
    // in the command did not reach past the sender's own calls.
    ASSERT_EQ(m_Manager->GetRPCBuffer().size(), 2u);
    for (const BufferedRPC& rpc : m_Manager->GetRPCBuffer())
        EXPECT_EQ(rpc.playerID, 2);
    // Cut short: dropped.
    std::vector<unsigned char> cut = command(-1);
    // Seven bytes end right after the view ID (1 + 4 + 2), so only the group mask is missing. B
    // sends this one, and its two entries would be removed if a partial command were carried out.
    cut.resize(7);
    LogCapture log;
    FakePacket(cut, AddressOf(2)).HandleWith(*m_Manager);
    EXPECT_TRUE(log.Contains("too short"));
    EXPECT_EQ(m_Manager->GetRPCBuffer().size(), 2u);

    // A disconnect frees the buffer.
    m_Manager->Disconnect(0, true);
    EXPECT_TRUE(m_Manager->GetRPCBuffer().empty());
}

TEST_F(NetworkRPCTest, ClientSendsTheRemoveCommandAndTakesBatchesOnlyFromItsServer)
{
    // The manager becomes a client of a bare server.
    m_Manager->Disconnect(0, true);
    PeerPtr server = StartBarePeer();
    server->RegisterAsRemoteProcedureCall(kProbeRPC, &RecordRPC);
    ASSERT_EQ(m_Manager->Connect("127.0.0.1", server->GetInternalID().port, std::string(), "127.0.0.1"), 0);
    ReceivedPacket join;
    // The manager's first message also supplies the address to which the answer is sent.
    ASSERT_TRUE(PumpForPacket(*server, kMsgClientInit, join));
    RakNet::BitStream init;
    init.Write(static_cast<UInt8>(kMsgServerInit));
    // The order is fixed by the message. The 3 returns below as the owner of the new batch, and
    // the 50 fits the batch size there: batch 2 starts at 2 * 50 = 100 and ends at 149.
    for (UInt32 value : {1u, 0u, 3u, 50u, 1u, 4u})
        init.Write(value);
    ASSERT_TRUE(server->Send(&init, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, join.sender, false));
    // The manager must have handled the answer before the next step, because RemoveRPCs sends a
    // command only when it runs as a client.
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->IsClient(); }));

    m_Manager->RemoveRPCs(-1, NetworkViewID(), 0xFFFFFFFFu);
    ReceivedPacket command;
    ASSERT_TRUE(PumpForPacket(*server, kMsgRemoveRPCs, command));
    // The comparison is byte for byte, so it pins the wire format: the number 130, player -1, the
    // unassigned view ID and the full mask, in the same layout the server test builds by hand.
    const std::vector<unsigned char> expected = {0x82, 0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(command.data, expected);

    // The server's batch answer: the client owns 100-149 as well.
    RakNet::BitStream answer;
    answer.Write(static_cast<UInt32>(2));
    const RakNet::SystemAddress serverAddress = m_Manager->GetServerAddress();
    Call(&ReceiveViewIDBatch, kRPCReceiveViewIDBatch, answer, serverAddress);
    NetworkViewIDAllocator& allocator = m_Manager->GetAllocator();
    EXPECT_EQ(allocator.FindOwner(NetworkViewID::Allocated(100)), 3);
    EXPECT_EQ(allocator.FindOwner(NetworkViewID::Allocated(149)), 3);
    EXPECT_NE(allocator.FindOwner(NetworkViewID::Allocated(150)), 3);
    // Taken after the valid batch was added, so any ID gained from the refused calls below would
    // show as a difference.
    const UInt32 available = allocator.GetAvailableIDCount();

    // From anyone else, or cut short: refused.
    for (bool fromServer : {false, true})
    {
        RakNet::BitStream bad;
        if (fromServer)
            bad.WriteBits(2, 16);
        else
            bad.Write(static_cast<UInt32>(5));
        LogCapture log;
        Call(&ReceiveViewIDBatch, kRPCReceiveViewIDBatch, bad, fromServer ? serverAddress : Loopback(40009));
        EXPECT_TRUE(log.Contains("Failed receiving RPC batch index"));
        EXPECT_EQ(allocator.GetAvailableIDCount(), available);
    }
}

TEST_F(NetworkRPCTest, BatchRequestsAreAnsweredOnlyForJoinedPlayers)
{
    PeerPtr a = Join();
    // A was granted batches 0 and 1 at its join: the next one is 2.
    RakNet::BitStream none;
    // The request has no arguments; the handler works out the player from the sender's address
    // alone.
    Call(&ReceiveViewIDBatchRequest, kRPCRequestViewIDBatch, none, AddressOf(1));
    const std::vector<ReceivedRPC> answers = RPCsOf(*a);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].name, kRPCReceiveViewIDBatch);
    EXPECT_EQ(FirstInt(answers[0]), 2);
    // The server records the owner as it grants the batch. ID 100 is the first of batch 2 at 50
    // IDs a batch.
    EXPECT_EQ(m_Manager->FindViewIDOwner(NetworkViewID::Allocated(100)), 1);

    LogCapture log;
    Call(&ReceiveViewIDBatchRequest, kRPCRequestViewIDBatch, none, Loopback(40009));
    EXPECT_TRUE(log.Contains("Failed to send RPC batch to because he is not in the player list!"));
    // Batches past the largest view ID are refused without an answer.
    m_Manager->GetAllocator().Clear(0x10000000u, 100, 0, 0);
    for (int i = 0; i < 2; ++i)
        m_Manager->GetAllocator().AllocateBatch(1);
    Call(&ReceiveViewIDBatchRequest, kRPCRequestViewIDBatch, none, AddressOf(1));
    EXPECT_TRUE(RPCsOf(*a).empty());
}

TEST_F(NetworkRPCTest, RemoteDestroyOnlyFromTheOwnerAndRelayedNotBuffered)
{
    // Destruction is delayed: the handler only deactivates the object, and the object goes away
    // when this manager runs its due calls. Without it the second half could not be checked.
    DelayedCallManager* calls = CreateForTests<DelayedCallManager>();
    SetGameManager(kDelayedCallManager, calls);
    PeerPtr a = Join(), b = Join();
    NetworkView& view = NewViewObject("Crate", Vector3f(0, 0, 0), NetworkViewID::Allocated(1), 0);
    view.SetGroup(4);
    Zorva::GameObject* crate = view.GetGameObject();
    // Kept because the pointer must not be used once the object is destroyed. The lookup by ID
    // then shows that it is gone.
    const SInt32 crateID = crate->GetInstanceID();
    RakNet::BitStream id;
    NetworkViewID::Allocated(1).Write(id);

    // B does not own ID 1 (A's batch 0).
    {
        LogCapture log;
        Call(&ReceiveNetworkDestroy, kRPCNetworkDestroy, id, AddressOf(2));
        EXPECT_TRUE(log.Contains("refused"));
        EXPECT_TRUE(crate->IsActive());
        // A refused destroy must not be passed on either, or the other players would lose an
        // object that the server still has.
        EXPECT_TRUE(RPCsOf(*a, 100).empty());
    }
    Call(&ReceiveNetworkDestroy, kRPCNetworkDestroy, id, AddressOf(1));
    EXPECT_FALSE(crate->IsActive());
    calls->RunDueCalls(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_EQ(InstanceIDToObject(crateID), nullptr);
    const std::vector<ReceivedRPC> atB = RPCsOf(*b);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_EQ(atB[0].name, kRPCNetworkDestroy);
    EXPECT_TRUE(m_Manager->GetRPCBuffer().empty());

    // An unknown ID of its own: logged and still relayed, with group 0.
    ASSERT_TRUE(m_Manager->SetPlayerSendGroupMask(2, 1u));
    RakNet::BitStream unknown;
    // ID 2 lies in A's batch 0, so the ownership check passes and the handler gets as far as
    // looking for the view.
    NetworkViewID::Allocated(2).Write(unknown);
    {
        LogCapture log;
        Call(&ReceiveNetworkDestroy, kRPCNetworkDestroy, unknown, AddressOf(1));
        EXPECT_TRUE(log.Contains("Couldn't perform remote Network.Destroy because the network view 'AllocatedID: 2' "
                                 "could not be located."));
    }
    EXPECT_EQ(RPCsOf(*b).size(), 1u);

    // Too short for its view ID: dropped.
    RakNet::BitStream empty;
    LogCapture log;
    Call(&ReceiveNetworkDestroy, kRPCNetworkDestroy, empty, AddressOf(1));
    EXPECT_TRUE(log.Contains("too short"));
    EXPECT_TRUE(RPCsOf(*b, 100).empty());
}

namespace
{
// A script RPC's payload: view ID, 3 mode bits, for kind 3 the target, an int.
RakNet::BitStream& ScriptCall(RakNet::BitStream& out, const NetworkViewID& id, UInt32 mode, SInt32 value,
                              SInt32 target = -1)
{
    id.Write(out);
    out.WriteBits(mode, 3);
    if ((mode & 3) == 3)
    {
        out.Write(target >= 0);
        if (target >= 0)
            out.Write(target);
    }
    out.Write(value);
    return out;
}
} // namespace

TEST_F(NetworkRPCTest, ScriptCallsAreRelayedByTheirTargetKind)
{
    NetworkView::RegisterScriptRPCHandler(kProbeRPC);
    NetworkView& view = NewViewObject("Board", Vector3f(0, 0, 0), NetworkViewID::Scene(1), 0);
    PeerPtr a = Join(), b = Join();
    const RakNet::SystemAddress server = Loopback(m_Manager->GetOwnAddress().port);
    // These calls go through the real network, unlike those made with Call, so the server finds
    // the sender and dispatches the name by itself. The port is read from the manager, not fixed
    // in the test.
    auto send = [&](RakNet::BitStream& payload)
    { ASSERT_TRUE(a->RPC(kProbeRPC, &payload, 1, RakNet::kReliableOrdered, 0, server, false, nullptr)); };

    // "Others": B gets the whole payload, A nothing; the server also runs it locally.
    {
        // The capture must span RPCsOf, since the server handles the call only while its updates
        // are pumped there.
        LogCapture log;
        RakNet::BitStream payload;
        send(ScriptCall(payload, view.GetViewID(), 1, 7));
        const std::vector<ReceivedRPC> atB = RPCsOf(*b);
        ASSERT_EQ(atB.size(), 1u);
        EXPECT_EQ(atB[0].arguments, BytesOf(payload));
        EXPECT_TRUE(RPCsOf(*a, 50).empty());
        // The board has no script with this function, so the failed lookup is the evidence that
        // the server tried to run the call itself.
        EXPECT_TRUE(log.Contains("RPC call failed because the function 'Probe' does not exist in any script "
                                 "attached to'Board'"));
    }
    // One player: B gets kind 3 without a target, the arguments unchanged.
    {
        RakNet::BitStream payload, expected;
        send(ScriptCall(payload, view.GetViewID(), 3, 9, 2));
        const std::vector<ReceivedRPC> atB = RPCsOf(*b);
        ASSERT_EQ(atB.size(), 1u);
        // The server rewrites the header before passing the call on: the target's bit is cleared
        // and its number removed, so the receiver does not learn whom it was addressed to.
        EXPECT_EQ(atB[0].arguments, BytesOf(ScriptCall(expected, view.GetViewID(), 3, 9)));
    }
    // "Others, buffered" is kept; an unknown view and a cut payload are only logged.
    {
        RakNet::BitStream payload;
        send(ScriptCall(payload, view.GetViewID(), 1 | 4, 5));
        EXPECT_EQ(RPCsOf(*b).size(), 1u);
        // Exactly one entry also shows that the two earlier calls, sent without the buffering bit,
        // were not kept.
        ASSERT_EQ(m_Manager->GetRPCBuffer().size(), 1u);
        EXPECT_EQ(m_Manager->GetRPCBuffer()[0].viewID, view.GetViewID());
    }
    LogCapture log;
    RakNet::BitStream unknown, cut;
    send(ScriptCall(unknown, NetworkViewID::Scene(9), 1, 7));
    // Four bits cannot hold even the view ID, so reading fails before any view is looked up.
    cut.WriteBits(1, 4);
    send(cut);
    EXPECT_TRUE(RPCsOf(*b).empty());
    EXPECT_TRUE(log.Contains("Could't invoke RPC function 'Probe' because the networkView 'SceneID: 9 Level Prefix: 0' "
                             "doesn't exist"));
    EXPECT_TRUE(log.Contains("too short"));
}

TEST_F(NetworkTest, ScriptRPCNamesReportedBeforeTheManagerAreRegisteredWithIt)
{
    // The slot is emptied first so that the name is reported while no manager exists. It is used
    // by no other test here, so an earlier registration cannot make this one pass.
    SetGameManager(kNetworkManager, nullptr);
    NetworkView::RegisterScriptRPCHandler("EarlyProbe");
    m_Manager = CreateForTests<NetworkManager>();
    SetGameManager(kNetworkManager, m_Manager);
    m_Manager->AwakeAfterLoad(0);
    ASSERT_TRUE(m_Manager->InitializeServer(4, "127.0.0.1", 0));
    PeerPtr a = JoinBareClient();
    RakNet::BitStream payload;
    // The view does not exist, which is enough: the complaint about it can only be logged if the
    // call reached the script handler, and so if the name was registered.
    ScriptCall(payload, NetworkViewID::Scene(9), 0, 1);
    LogCapture log;
    ASSERT_TRUE(a->RPC("EarlyProbe", &payload, 1, RakNet::kReliableOrdered, 0,
                       Loopback(m_Manager->GetOwnAddress().port), false, nullptr));
    EXPECT_TRUE(PumpUntil([&] { return log.Contains("Could't invoke RPC function 'EarlyProbe'"); }, 3000));
}

namespace
{
// The defaults make a valid call from player 1, whose batch 0 contains IDs 1 and 2, and each case
// changes only what it tests. The count is separate from the list so that the two can disagree.
struct InstantiateCall
{
    SInt32 group = 0;
    GUID asset;
    UInt8 index = 255;
    Vector3f position{1, 2, 3};
    Quaternionf rotation = Quaternionf::identity();
    SInt32 count = 2;
    std::vector<UInt32> ids{1, 2};

    // The fields are copied first because the packer takes references it can also write to, and
    // this method is const. The order must match what the receiving handler reads: group, asset,
    // index, position, rotation, count, IDs.
    void Write(RakNet::BitStream& out) const
    {
        StatePacker packer(out, false);
        SInt32 g = group, n = count;
        UInt8 i = index;
        Vector3f p = position;
        Quaternionf q = rotation;
        packer.Serialize(g);
        for (UInt32 word : asset.m_Data)
        {
            SInt32 value = static_cast<SInt32>(word);
            packer.Serialize(value);
        }
        packer.Serialize(i);
        packer.Serialize(p, 0.0f);
        packer.Serialize(q, 0.0f);
        packer.Serialize(n);
        for (UInt32 id : ids)
        {
            NetworkViewID view = NetworkViewID::Allocated(id);
            packer.Serialize(view);
        }
    }
};
} // namespace

TEST_F(NetworkRPCTest, InstantiationClonesThePrefabAndGivesItsViewsTheIDs)
{
    PeerPtr a = Join(), b = Join();
    NetworkView& rootView = NewViewObject("Crate", Vector3f(0, 0, 0), NetworkViewID(), 0);
    NetworkView& childView = NewViewObject("Lid", Vector3f(0, 0, 0), NetworkViewID(), 0);
    Zorva::GameObject& prefab = *rootView.GetGameObject();
    // The second view becomes a child of the first, so one clone of the prefab has two views that
    // need IDs.
    childView.GetGameObject()->QueryComponent<Transform>()->SetParent(prefab.QueryComponent<Transform>(), 0);
    GUID asset;
    asset.m_Data[0] = 0x1234;
    // Links the asset's identifier to the prefab. The calls carry only the identifier, so without
    // this the handler could not find what to clone.
    m_Manager->SetAssetPrefab(asset, &prefab);

    auto instantiate = [&](const InstantiateCall& call, const RakNet::SystemAddress& sender)
    {
        RakNet::BitStream arguments;
        call.Write(arguments);
        Call(&ReceiveNetworkInstantiate, kRPCNetworkInstantiate, arguments, sender);
    };
    InstantiateCall call;
    call.asset = asset;
    instantiate(call, AddressOf(1));
    // The IDs are handed out in order, the root's view first: 1 goes to the crate and 2 to the
    // lid, as the parent check below confirms.
    NetworkView* first = m_Manager->ViewIDToNetworkView(NetworkViewID::Allocated(1));
    NetworkView* second = m_Manager->ViewIDToNetworkView(NetworkViewID::Allocated(2));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, &rootView);
    EXPECT_EQ(first->GetGameObject()->QueryComponent<Transform>()->GetPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(first->GetOwnerAddress(), AddressOf(1));
    EXPECT_EQ(second->GetGameObject()->QueryComponent<Transform>()->GetParent(),
              first->GetGameObject()->QueryComponent<Transform>());
    EXPECT_EQ(RPCsOf(*b).size(), 1u);
    ASSERT_EQ(m_Manager->GetRPCBuffer().size(), 1u);

    // One ID for two views: the mismatch, the second view keeps its ID.
    {
        InstantiateCall one = call;
        one.count = 1;
        one.ids = {3};
        LogCapture log;
        instantiate(one, AddressOf(1));
        // The messages are counted, not just searched, so that one call with too few IDs reports
        // the mismatch only once.
        size_t mismatches = 0;
        for (const auto& message : log.Messages())
            mismatches += message.message.find("non-matching number of view id's") != std::string::npos;
        EXPECT_EQ(mismatches, 1u);
        EXPECT_NE(m_Manager->ViewIDToNetworkView(NetworkViewID::Allocated(3)), nullptr);
    }
    // Index equal to the component count: nothing made, still relayed and kept.
    {
        InstantiateCall outOfBounds = call;
        outOfBounds.index = static_cast<UInt8>(prefab.GetComponentCount());
        outOfBounds.ids = {4, 5};
        LogCapture log;
        instantiate(outOfBounds, AddressOf(1));
        EXPECT_TRUE(log.Contains("Network.Instantiate component index is out of bounds."));
        EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::Allocated(4)), nullptr);
        // The three entries are the first call, the one with a single ID and this one.
        EXPECT_EQ(m_Manager->GetRPCBuffer().size(), 3u);
    }
    // Takes the two calls relayed since B was last drained, so that the final check on B sees only
    // the refused ones.
    RPCsOf(*b, 100);
    // Refused: B's IDs sent by A, counts -1 and 100,000, a non-finite position.
    InstantiateCall theirs = call, negative = call, huge = call, nan = call;
    // A holds batches 0 and 1, which are IDs 0 to 99, and B the next two. 120 / 50 gives batch 2,
    // so both IDs are B's.
    theirs.ids = {120, 121};
    negative.count = -1;
    huge.count = 100000;
    nan.position.x = std::numeric_limits<float>::quiet_NaN();
    // Fresh IDs are used because 1 and 2 already have views. A view found under 6 would show that
    // something was created despite the bad position.
    nan.ids = {6, 7};
    for (const InstantiateCall* refused : {&theirs, &negative, &huge, &nan})
    {
        LogCapture log;
        instantiate(*refused, AddressOf(1));
        EXPECT_TRUE(log.Contains("refused"));
    }
    EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::Allocated(6)), nullptr);
    EXPECT_EQ(m_Manager->ViewIDToNetworkView(NetworkViewID::Allocated(120)), nullptr);
    EXPECT_TRUE(RPCsOf(*b, 100).empty());
    EXPECT_EQ(m_Manager->GetRPCBuffer().size(), 3u);
}
