// The outside services against their local doubles: punch-through through the
// facilitator and its outcomes, the proxy relay for a server and for a client,
// the connection test on the fake wall clock, the facilitator's loss and change.
#include "Platform/NetworkKit/GetTime.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/Tests/NatServiceDoubles.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// No socket stands behind these two addresses. They serve the tests that hand relayed packets
// straight to the manager.
const RakNet::SystemAddress kNatFakeProxy = Loopback(40100);
const RakNet::SystemAddress kNatProxiedClient = Loopback(40005);

// The answer a server gives to a join, with the player ID chosen by the caller. Its one batch of
// 50, number 2, makes view IDs 100 to 149 the client's own, which the proxy client test relies on
// for its view 100.
std::vector<unsigned char> NatServerInit(SInt32 ownID)
{
    RakNet::BitStream out;
    out.Write(static_cast<UInt8>(kMsgServerInit));
    out.Write(static_cast<UInt32>(1));
    out.Write(static_cast<SInt32>(0));
    out.Write(ownID);
    out.Write(static_cast<UInt32>(50));
    out.Write(static_cast<UInt32>(1));
    out.Write(static_cast<UInt32>(2));
    return BytesOf(out);
}

// The 48-bit wire form of an address.
std::vector<unsigned char> WireAddress(const RakNet::SystemAddress& address)
{
    // Written through the stream's own address overload, so the bytes are the ones the manager and
    // the doubles put on the wire: six in all.
    RakNet::BitStream out;
    out.Write(address);
    return BytesOf(out);
}

// A relayed message: 135, the first sender, then the inner bytes.
std::vector<unsigned char> Relayed(const RakNet::SystemAddress& from, std::vector<unsigned char> inner)
{
    // The layout fixes the offsets used further down: the address fills bytes 1 to 6 and the inner
    // message starts at byte 7. If the inner message is timestamped, byte 7 is the timestamp's
    // number, bytes 8 to 15 the time and byte 16 the real number.
    std::vector<unsigned char> bytes{kMsgProxyServerRelay};
    const std::vector<unsigned char> address = WireAddress(from);
    bytes.insert(bytes.end(), address.begin(), address.end());
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    return bytes;
}

// Stands still unless a test moves it, so a timeout can be reached to the second without waiting
// for it.
int32_t s_NatWallClock = 1000;
int32_t NatWallClock()
{
    return s_NatWallClock;
}

class NatServicesTest : public NetworkTest
{
protected:
    void TearDown() override
    {
        // Done here and not at the end of the test, because a failed ASSERT leaves the test body
        // early. Otherwise the tests that follow would run on the frozen clock.
        RakNet::SetWallClockSource(nullptr);
        NetworkTest::TearDown();
    }
    // Frame updates with the real-time clock moving, so that state is sent.
    std::function<void()> Moving(const std::function<void()>& also)
    {
        // The closure keeps its own copy of `also` but only a pointer to the fixture, so it must
        // not outlive the test. Each call adds 0.1 s, more than the 1/15 s between sends at a rate
        // of 15.
        return [this, also]
        {
            s_Now += 0.1;
            if (also)
                also();
        };
    }
    // Runs the frames until the peer receives a packet numbered `number`.
    bool WaitOn(RakNet::RakPeerInterface& peer, int number, ReceivedPacket& out, const std::function<void()>& also,
                int milliseconds = 5000)
    {
        // Puts the pump before the timeout, so that callers can name what has to run alongside and
        // leave the five seconds as they are.
        return PumpForPacket(peer, number, out, milliseconds, also);
    }
};
} // namespace

TEST_F(NatServicesTest, PunchThroughToATargetKnownToTheFacilitatorEndsInAJoin)
{
    m_Manager->SetDebugLevel(1);
    FacilitatorDouble facilitator;
    PeerPtr target = StartBarePeer();
    ASSERT_TRUE(target->Connect("127.0.0.1", facilitator.Address().port, nullptr, 0));
    // The facilitator must know the target before the manager asks for it. An unknown target ends
    // in failure 69, as the next test shows.
    ASSERT_TRUE(PumpUntil([&] { return facilitator.KnownCount() == 1; }, 5000, [&] { facilitator.Pump(); }));

    // Opened before the attempt starts, since the first line looked for below is logged at its
    // beginning.
    LogCapture log;
    m_Manager->SetFacilitatorAddress(facilitator.Address());
    ASSERT_TRUE(m_Manager->StartNatPunchthrough(target->GetOwnGUID(), "127.0.0.1"));
    // The target answers the join by hand once the manager has reached it.
    bool initSent = false;
    // Everything runs on this one thread, so the facilitator and the target make progress only
    // when this is called between the manager's updates. Each packet received has to be given back
    // to the peer that returned it.
    auto targetLoop = [&]
    {
        facilitator.Pump();
        while (RakNet::Packet* packet = target->ReceiveIgnoreRPC())
        {
            if (packet->length > 0 && packet->data[0] == kMsgClientInit)
            {
                const std::vector<unsigned char> init = NatServerInit(1);
                // The answer goes to the address the join came from, which is the manager's
                // address as the target sees it after the punch-through.
                target->Send(reinterpret_cast<const char*>(init.data()), static_cast<uint32_t>(init.size()),
                             RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, packet->systemAddress, false);
                initSent = true;
            }
            target->DeallocatePacket(packet);
        }
    };
    // Player ID 1 comes from the target's hand-written answer, so this waits for the whole chain:
    // facilitator, punch-through, connection, join.
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetPlayerID() == 1; }, 8000, targetLoop));
    EXPECT_TRUE(initSent);
    EXPECT_EQ(facilitator.punchRequests, 1);
    const std::string targetText = Loopback(target->GetInternalID().port).ToString();
    EXPECT_TRUE(log.Contains("Doing NAT punch through to " + target->GetOwnGUID().ToString()));
    EXPECT_TRUE(log.Contains("Successfully performed NAT punchthrough to " + targetText));
    EXPECT_TRUE(m_Manager->IsClient());
    // Once joined, the server is the target itself. The facilitator only introduced the two and
    // has no part in the connection.
    EXPECT_EQ(m_Manager->GetServerAddress(), Loopback(target->GetInternalID().port));
    EXPECT_TRUE(MessagesNamed("OnFailedToConnect").empty());
}

TEST_F(NatServicesTest, PunchThroughFailuresReachTheScripts)
{
    FacilitatorDouble facilitator;
    m_Manager->SetFacilitatorAddress(facilitator.Address());
    // No peer has connected to this facilitator, so any GUID is unknown to it.
    RakNet::RakNetGUID unknown;
    unknown.g = 987654321;
    {
        LogCapture log;
        ASSERT_TRUE(m_Manager->StartNatPunchthrough(unknown, "127.0.0.1"));
        ASSERT_TRUE(PumpUntil([&] { return !MessagesNamed("OnFailedToConnect").empty(); }, 5000,
                              [&] { facilitator.Pump(); }));
        EXPECT_EQ(MessagesNamed("OnFailedToConnect"), std::vector<int>{69});
        EXPECT_TRUE(log.Contains("NAT target 987654321 not connected to NAT facilitator " +
                                 facilitator.Address().ToString()));
    }
    // The other outcomes, as the plug-in raises them (the fake packets' GUID is 4660).
    const struct
    {
        // How each outcome is told apart: 71 carries the lost target's GUID in eight bytes, here
        // 77. In 73 the top bit of the next byte says which side this was: 0x80 is the side that
        // started the attempt, and its scripts hear of the failure; 0x00 is the receiving side,
        // which only logs. 74 with that bit clear is an attempt accepted from outside, also only
        // logged.
        std::vector<unsigned char> bytes;
        const char* text;
        std::vector<int> failures;
    } cases[] = {
        {{71, 0, 0, 0, 0, 0, 0, 0, 77}, "Connection to target 77 lost", {71}},
        {{73, 0x80}, "Initiating NAT punchthrough attempt to target 4660 failed", {73}},
        {{73, 0x00}, "Receiving NAT punchthrough attempt from target 4660 failed", {}},
        {{74, 0}, "", {}},
    };
    m_Manager->SetDebugLevel(1);
    for (const auto& c : cases)
    {
        // The record of script messages carries over from case to case, so it is emptied to let
        // each compare the full list, including an empty one.
        NetworkTestMessages().clear();
        LogCapture log;
        FakePacket(c.bytes, Loopback(40009)).HandleWith(*m_Manager);
        // An empty text marks the success case, whose log line names the sender's address and not
        // a GUID.
        if (c.text[0] != '\0')
            EXPECT_TRUE(log.Contains(c.text)) << int(c.bytes[0]);
        else
            EXPECT_TRUE(log.Contains("Successfully accepted NAT punchthrough connection from 127.0.0.1:40009"));
        EXPECT_EQ(MessagesNamed("OnFailedToConnect"), c.failures) << int(c.bytes[0]);
    }
}

TEST_F(NatServicesTest, AServerThroughTheProxyTakesProxiedPlayersAndReachesThem)
{
    m_Manager->SetDebugLevel(2);
    ProxyDouble proxy(3, 50123);
    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy.Address());
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    auto pumpProxy = [&] { proxy.Pump(); };
    // With the proxy in use the server is not ready at once: the scripts are told only after the
    // proxy has answered, so the proxy must be pumped meanwhile. They then get -2, where a direct
    // server gives 0.
    ASSERT_TRUE(PumpUntil([&] { return !MessagesNamed("OnServerInitialized").empty(); }, 5000, pumpProxy));
    EXPECT_EQ(MessagesNamed("OnServerInitialized"), std::vector<int>{-2});
    EXPECT_EQ(m_Manager->GetRelayPort(), 50123);
    {
        // No port: -1 and the port kept; an answer short of its six bytes: dropped.
        NetworkTestMessages().clear();
        LogCapture log;
        FakePacket(std::vector<unsigned char>{kMsgProxyInfo, 0, 0, 0, 3, 0, 0}, proxy.Address())
            .HandleWith(*m_Manager);
        FakePacket(std::vector<unsigned char>{kMsgProxyInfo, 0, 0, 0, 3, 0}, proxy.Address())
            .HandleWith(*m_Manager);
        // Exactly one message: the answer with port 0 raised it, and the short one raised nothing.
        EXPECT_EQ(MessagesNamed("OnServerInitialized"), std::vector<int>{-1});
        EXPECT_EQ(m_Manager->GetRelayPort(), 50123);
        EXPECT_TRUE(log.Contains("Failed to initialize relay service from proxy server. No available ports reported."));
        EXPECT_TRUE(log.Contains("Message 136 from " + proxy.Address().ToString() + " is too short"));
    }

    // A bare client joins through the proxy.
    PeerPtr client = StartBarePeer();
    // The client's own address, not the proxy's. The server files the player under it although
    // each packet arrives from the proxy.
    const RakNet::SystemAddress clientAddress = Loopback(client->GetInternalID().port);
    ASSERT_TRUE(client->Connect("127.0.0.1", proxy.Address().port, nullptr, 0));
    ReceivedPacket packet;
    // The join can only be sent over an established connection, so the acceptance is awaited
    // first.
    ASSERT_TRUE(WaitOn(*client, RakNet::kMsgConnectionAccepted, packet, pumpProxy));
    RakNet::BitStream join;
    join.Write(static_cast<UInt8>(kMsgProxyClientInit));
    join.Write(static_cast<UInt32>(1));
    // Tells the proxy which of its servers the join is for. The flag after it says whether a
    // password follows; here there is none. The client test below shows the form with one.
    join.Write(Loopback(m_Manager->GetOwnAddress().port));
    join.Write(false);
    join.Write(false);
    join.Write(static_cast<UInt32>(1));
    ASSERT_TRUE(client->Send(&join, RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, proxy.Address(), false));
    ASSERT_TRUE(WaitOn(*client, kMsgServerInit, packet, pumpProxy));
    EXPECT_EQ(packet.sender, proxy.Address());
    const PlayerTableEntry* entry = m_Manager->FindPlayerByAddress(clientAddress);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->proxied);
    // Copied now, because the entry is gone from the table by the time the ID is compared at the
    // end.
    const SInt32 playerID = entry->playerID;
    ASSERT_FALSE(proxy.wrapped.empty());
    const std::vector<unsigned char> wire = WireAddress(clientAddress);
    // Byte 0 is the wrapper's number, bytes 1 to 6 the address that tells the proxy where to
    // deliver, and byte 7 starts the message the client will see.
    EXPECT_EQ(std::vector<unsigned char>(proxy.wrapped[0].begin() + 1, proxy.wrapped[0].begin() + 7), wire);
    EXPECT_EQ(proxy.wrapped[0][7], kMsgServerInit);

    // The server's state reaches it wrapped in 134 with the address in its wire form.
    NewViewObject("crate", Vector3f(1, 2, 3), NetworkViewID::Scene(1), 2);
    // Emptied so that the first element is a message sent after the join, not the answer checked
    // above.
    proxy.wrapped.clear();
    // State is sent by the real-time clock, so the pump has to move it as well; with the plain
    // proxy pump the clock would stand still.
    ASSERT_TRUE(WaitOn(*client, kMsgStateInitial, packet, Moving(pumpProxy)));
    EXPECT_EQ(packet.sender, proxy.Address());
    ASSERT_FALSE(proxy.wrapped.empty());
    EXPECT_EQ(std::vector<unsigned char>(proxy.wrapped[0].begin() + 1, proxy.wrapped[0].begin() + 7), wire);

    // The client leaving the proxy is a relayed 19.
    client->CloseConnection(proxy.Address(), true);
    ASSERT_TRUE(PumpUntil([&] { return !MessagesNamed("OnPlayerDisconnected").empty(); }, 5000, pumpProxy));
    EXPECT_EQ(MessagesNamed("OnPlayerDisconnected"), std::vector<int>{playerID});
    EXPECT_EQ(m_Manager->FindPlayerByAddress(clientAddress), nullptr);
}

TEST_F(NatServicesTest, RelayedMessagesAreDispatchedByTheirInnerNumberAndOnlyFromTheProxy)
{
    m_Manager->SetDebugLevel(2);
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    // Set after the server has started, so it does not try to reach this address. The packets
    // below only have to carry it as their sender.
    m_Manager->SetProxyAddress(kNatFakeProxy);
    m_Manager->SetUseProxy(true);
    // A timestamp's number and the 64-bit time 9. Put before an inner message, it moves the real
    // number nine bytes on.
    const std::vector<unsigned char> stamp{27, 0, 0, 0, 0, 0, 0, 0, 9};
    auto stamped = [&](std::vector<unsigned char> inner)
    {
        std::vector<unsigned char> bytes = stamp;
        bytes.insert(bytes.end(), inner.begin(), inner.end());
        return bytes;
    };
    const struct
    {
        // The first four come from the proxy and reach the inner message: the number is found
        // behind a timestamp (127 and 77) and without one (78), and a broken RPC is reported as
        // such. The next two have no inner number, one being empty and one ending after its
        // timestamp. The last two come from an address other than the proxy's and are dropped
        // whatever they hold.
        std::vector<unsigned char> bytes;
        RakNet::SystemAddress from;
        const char* text;
    } cases[] = {
        {Relayed(kNatProxiedClient, stamped({127, 0x40, 1})), kNatFakeProxy,
         "State update from client 127.0.0.1:40005, through proxy"},
        {Relayed(kNatProxiedClient, stamped({77})), kNatFakeProxy, "Unhandled relayed message 77 from 127.0.0.1:40100"},
        {Relayed(kNatProxiedClient, {78}), kNatFakeProxy, "Unhandled relayed message 78 from 127.0.0.1:40100"},
        {Relayed(kNatProxiedClient, {11, 0, 9}), kNatFakeProxy, "Error receiving proxy RPC: "},
        {Relayed(kNatProxiedClient, {}), kNatFakeProxy, "Message 135 from 127.0.0.1:40100 is too short"},
        {Relayed(kNatProxiedClient, {27, 0, 0, 0, 0, 0, 0, 0, 9}), kNatFakeProxy, "Message 135 from 127.0.0.1:40100 is too short"},
        {Relayed(kNatProxiedClient, {131, 0, 0, 0, 1, 0, 0, 0, 1}), kNatProxiedClient,
         "Message 135 from 127.0.0.1:40005 dropped: it is taken only from the proxy server in use"},
        {{kMsgProxyInfo, 0, 0, 0, 1, 0xC3, 0x8B}, kNatProxiedClient,
         "Message 136 from 127.0.0.1:40005 dropped: it is taken only from the proxy server in use"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        FakePacket(c.bytes, c.from).HandleWith(*m_Manager);
        EXPECT_TRUE(log.Contains(c.text)) << c.text;
    }
    // The relayed join in the table was complete and would have added a player had its sender been
    // accepted. In the same way the 136 held port 0xC38B, 50059, and the relay port is still 0.
    EXPECT_EQ(m_Manager->GetPlayerCount(), 0u);
    EXPECT_EQ(m_Manager->GetRelayPort(), 0);

    // With use-proxy off the proxy is no different from anyone else.
    m_Manager->SetUseProxy(false);
    LogCapture log;
    // The same join as in the table, now from the proxy's address. With use-proxy off that address
    // gives it no standing.
    FakePacket(Relayed(kNatProxiedClient, {131, 0, 0, 0, 1, 0, 0, 0, 1}), kNatFakeProxy).HandleWith(*m_Manager);
    EXPECT_TRUE(log.Contains("dropped: it is taken only from the proxy server in use"));
    FakePacket(std::vector<unsigned char>{RakNet::kMsgConnectionAccepted}, kNatFakeProxy).HandleWith(*m_Manager);
    EXPECT_TRUE(log.Contains("Connected to proxy server but proxy support not enabled."));
    EXPECT_EQ(m_Manager->GetPlayerCount(), 0u);
}

TEST_F(NatServicesTest, AClientThroughTheProxyJoinsSendsItsStateAndLosesTheProxy)
{
    m_Manager->SetDebugLevel(1);
    ProxyDouble proxy(1, 50200);
    // A bare server known to the proxy, answering the relayed join by hand.
    PeerPtr server = StartBarePeer();
    ASSERT_TRUE(server->Connect("127.0.0.1", proxy.Address().port, nullptr, 0));
    ReceivedPacket packet;
    ASSERT_TRUE(WaitOn(*server, RakNet::kMsgConnectionAccepted, packet, [&] { proxy.Pump(); }));
    // Registers the bare server with the proxy. The cast is needed because the number, 136, does
    // not fit a signed char and braces forbid the narrowing. No port follows, unlike in the
    // proxy's answer.
    const char proxyInit[] = {static_cast<char>(kMsgProxyInfo), 0, 0, 0, 1};
    ASSERT_TRUE(server->Send(proxyInit, sizeof(proxyInit), RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0,
                             proxy.Address(), false));
    std::vector<std::vector<unsigned char>> relayed;
    auto serverLoop = [&]
    {
        proxy.Pump();
        while (RakNet::Packet* p = server->ReceiveIgnoreRPC())
        {
            // The bytes are copied before the packet is given back, since its data goes with it.
            std::vector<unsigned char> bytes(p->data, p->data + p->length);
            server->DeallocatePacket(p);
            // Eight bytes is the least a relayed message can have: the number, six of address and
            // one inner byte. The check makes the read of byte 7 below valid.
            if (bytes.size() < 8 || bytes[0] != kMsgProxyServerRelay)
                continue;
            relayed.push_back(bytes);
            if (bytes[7] == kMsgClientInit)
            {
                // The reply is wrapped the other way round: its own number, the client's address
                // copied from the request, then the answer. The proxy needs that address to know
                // whom to deliver to.
                std::vector<unsigned char> reply{kMsgProxyServerMessage};
                reply.insert(reply.end(), bytes.begin() + 1, bytes.begin() + 7);
                const std::vector<unsigned char> init = NatServerInit(1);
                reply.insert(reply.end(), init.begin(), init.end());
                server->Send(reinterpret_cast<const char*>(reply.data()), static_cast<uint32_t>(reply.size()),
                             RakNet::kPriorityHigh, RakNet::kReliableOrdered, 0, proxy.Address(), false);
            }
        }
    };
    // The proxy learns of its server before the client comes.
    ASSERT_TRUE(PumpUntil([&] { return proxy.KnowsServer(); }, 5000, serverLoop));

    m_Manager->SetUseProxy(true);
    m_Manager->SetProxyAddress(proxy.Address());
    const UInt16 serverPort = server->GetInternalID().port;
    // The call names the real server, as it would without a proxy. The manager connects to the
    // proxy instead and puts this address into the join.
    ASSERT_EQ(m_Manager->Connect("127.0.0.1", serverPort, "pass", "127.0.0.1"), 0);
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->IsClient(); }, 5000, serverLoop));

    // Built with a stream and not byte by byte, because a bool takes a single bit: everything
    // after the first flag is shifted off the byte boundaries. With a password the flag is true,
    // and its length and characters follow.
    RakNet::BitStream expected;
    expected.Write(static_cast<UInt8>(kMsgProxyClientInit));
    expected.Write(static_cast<UInt32>(1));
    expected.Write(Loopback(serverPort));
    expected.Write(true);
    expected.Write(static_cast<UInt32>(4));
    expected.Write("pass", 4);
    expected.Write(false);
    expected.Write(static_cast<UInt32>(1));
    ASSERT_EQ(proxy.joins.size(), 1u);
    EXPECT_EQ(proxy.joins[0], BytesOf(expected));
    // The only connection is the one to the proxy, so that is the server's address here. After a
    // punch-through it is the target's own.
    EXPECT_EQ(m_Manager->GetServerAddress(), proxy.Address());
    EXPECT_EQ(m_Manager->GetPlayerID(), 1);

    // A view of its own: its state goes out as 133 and reaches the server relayed, timestamped.
    NetworkView& view = NewViewObject("mine", Vector3f(1, 2, 3), NetworkViewID::Scene(1), 2);
    // View ID 100 is the first of the batch in the server's answer. That makes the view the
    // client's own, and its state goes out from here.
    view.SetViewID(NetworkViewID::Allocated(100));
    relayed.clear();
    ASSERT_TRUE(PumpUntil([&] { return !relayed.empty(); }, 5000, Moving(serverLoop)));
    ASSERT_FALSE(proxy.clientStates.empty());
    EXPECT_EQ(proxy.clientStates[0][0], kMsgProxyClientState);
    EXPECT_EQ(proxy.clientStates[0][1], RakNet::kMsgTimestamp);
    // Checked first because byte 16 is read below. In the relayed form the timestamp begins at
    // byte 7 and takes nine bytes, so the state's number is at 7 + 9 = 16.
    ASSERT_GT(relayed[0].size(), 16u);
    EXPECT_EQ(relayed[0][7], RakNet::kMsgTimestamp);
    EXPECT_TRUE(relayed[0][16] == kMsgStateInitial || relayed[0][16] == kMsgStateUpdate);

    // Losing the proxy: the scripts hear of it, the peer type stays.
    NetworkTestMessages().clear();
    FakePacket(std::vector<unsigned char>{RakNet::kMsgConnectionLost}, proxy.Address()).HandleWith(*m_Manager);
    // The reason is 20, a lost connection, and not the 19 of an orderly goodbye.
    EXPECT_EQ(MessagesNamed("OnDisconnectedFromServer"), std::vector<int>{20});
    EXPECT_EQ(m_Manager->GetPeerType(), kClient);
}

TEST_F(NatServicesTest, ConnectionTestResultsOnTheFakeWallClock)
{
    m_Manager->SetDebugLevel(1);
    ASSERT_TRUE(m_Manager->InitializeServer(4, "127.0.0.1", 0));
    // From here the tester sees a clock that stands still, so however long the pumping takes, no
    // case in the table can time out.
    RakNet::SetWallClockSource(&NatWallClock);
    struct Case
    {
        // Mode 1 asks for the NAT type, and natType is what the double reports. Mode 2 asks the
        // facilitator to connect back, and the three flags choose its reaction. The text may be
        // null when no log line is checked.
        int mode;
        UInt8 natType;
        bool connectBack, answer, refuse;
        int status;
        const char* text;
    };
    // In mode 1 the types 1 to 4 map to the statuses 7, 8, 5 and 6, and the values on either side,
    // 0 and 5, end in -2. In mode 2 a connection back gives 2, an answer without one gives 3, and
    // a refusal gives -2.
    const Case cases[] = {
        {1, 1, false, false, false, 7, "Starting NAT connection test"},
        {1, 2, false, false, false, 8, nullptr},
        {1, 3, false, false, false, 5, nullptr},
        {1, 4, false, false, false, 6, nullptr},
        {1, 0, false, false, false, -2, "Connection Tester returned invalid NAT type."},
        {1, 5, false, false, false, -2, "Connection Tester returned invalid NAT type."},
        {2, 0, true, false, false, 2, "Connection Tester requesting test on external IP and port"},
        {2, 0, false, true, false, 3, nullptr},
        {2, 0, false, false, true, -2, "The facilitator is not accepting new connections, test finished."},
    };
    for (const Case& c : cases)
    {
        // A new double for each case, so that the settings and the recorded ports of one do not
        // reach the next.
        FacilitatorDouble facilitator;
        facilitator.natType = c.natType;
        facilitator.connectBack = c.connectBack;
        facilitator.answerConnectBack = c.answer;
        if (c.refuse)
            facilitator.RefuseTests();
        m_Manager->SetFacilitatorAddress(facilitator.Address());
        m_Manager->SetConnectionTestAddress(facilitator.TestEndpointAddress());
        LogCapture log;
        ASSERT_TRUE(m_Manager->StartConnectionTest(c.mode, s_NatWallClock, "127.0.0.1"));
        // The tester's mode returns to 0 when the test is over, whatever the result.
        const bool ended = PumpUntil([&] { return m_Manager->GetConnectionTester()->GetTestMode() == 0; }, 5000,
                                     [&] { facilitator.Pump(); });
        EXPECT_TRUE(ended) << c.mode << " " << int(c.natType);
        // One more update after the end, so that the status read next is the final one.
        m_Manager->FrameUpdate();
        EXPECT_EQ(m_Manager->GetTesterStatus(), c.status) << c.mode << " " << int(c.natType);
        if (c.text)
            EXPECT_TRUE(log.Contains(c.text)) << c.text;
        // The facilitator must have been asked to try the manager's own port, and asked once only.
        if (c.connectBack)
            EXPECT_EQ(facilitator.requestedPorts, std::vector<UInt32>{m_Manager->GetInternalPort()});
    }

    // Silence: past 10 s the test ends with -2, and stays there.
    FacilitatorDouble silent;
    m_Manager->SetFacilitatorAddress(silent.Address());
    m_Manager->SetConnectionTestAddress(silent.TestEndpointAddress());
    LogCapture log;
    ASSERT_TRUE(m_Manager->StartConnectionTest(2, s_NatWallClock, "127.0.0.1"));
    // Waits until the request has arrived, so that the test is in progress and only the answer is
    // missing when the clock is moved.
    ASSERT_TRUE(PumpUntil([&] { return !silent.requestedPorts.empty(); }, 5000, [&] { silent.Pump(); }));
    // The limit is exclusive. Started at 1000, the test is still running at 1010, status -1, and
    // ends at 1011.
    s_NatWallClock += 10;
    m_Manager->FrameUpdate();
    EXPECT_EQ(m_Manager->GetTesterStatus(), -1);
    s_NatWallClock += 1;
    m_Manager->FrameUpdate();
    EXPECT_EQ(m_Manager->GetTesterStatus(), -2);
    EXPECT_TRUE(log.Contains("Timeout during connection test"));
    // A further update must not start the test again or clear its result.
    m_Manager->FrameUpdate();
    EXPECT_EQ(m_Manager->GetTesterStatus(), -2);

    // The quit hook ends the test and resets the status.
    m_Manager->QuitCleanup();
    EXPECT_EQ(m_Manager->GetConnectionTester(), nullptr);
    // Back to -1, the same value as during a test, so the status alone does not tell whether one
    // is running.
    EXPECT_EQ(m_Manager->GetTesterStatus(), -1);
}

TEST_F(NatServicesTest, AServerReconnectsToALostFacilitatorAndFollowsAChange)
{
    ASSERT_TRUE(m_Manager->InitializeServer(4, "127.0.0.1", 0));
    FacilitatorDouble first, second;
    m_Manager->SetFacilitatorAddress(first.Address());
    {
        LogCapture log;
        // No connection to the facilitator exists at this point. The notice alone, coming from the
        // configured address, makes the server connect, and the waits below see a real connection.
        FakePacket(std::vector<unsigned char>{RakNet::kMsgConnectionLost}, first.Address()).HandleWith(*m_Manager);
        EXPECT_TRUE(log.Contains("Connection lost to NAT facilitator, reconnecting."));
    }
    ASSERT_TRUE(PumpUntil([&] { return first.KnownCount() == 1; }, 5000, [&] { first.Pump(); }));
    // The facilitator can count the server before the server has seen its own connection
    // completed. The change below should start from a link that both sides hold.
    ASSERT_TRUE(PumpUntil([&] { return m_Manager->GetPeer()->IsConnected(first.Address()); }, 5000,
                          [&] { first.Pump(); }));

    m_Manager->ChangeFacilitator(second.Address());
    EXPECT_EQ(m_Manager->GetFacilitatorAddress(), second.Address());
    // Both doubles are pumped, since the server leaves one and joins the other in the same
    // updates. The address itself has already switched, before either has answered.
    ASSERT_TRUE(PumpUntil([&] { return second.KnownCount() == 1; }, 5000,
                          [&]
                          {
                              first.Pump();
                              second.Pump();
                          }));
    // The old facilitator's leaving is not taken for the new one's.
    EXPECT_TRUE(PumpUntil([&] { return first.KnownCount() == 0; }, 5000, [&] { first.Pump(); }));
}
