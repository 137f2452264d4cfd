// The master-server client against the local double: registration and its
// periodic updates, host-list queries and their reply decoding, redirects,
// unregistering and the quit.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>
#include <deque>

#include "Platform/NetworkKit/GetTime.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/Tests/NatServiceDoubles.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Time in seconds for the client under test. Tests move it by hand, so waits of 10 or 20 seconds
// cost no real time.
int32_t s_MasterClock = 5000;
int32_t MasterClock()
{
    return s_MasterClock;
}

// One made-up interface, 10.0.0.5.
ifaddrs s_MadeUpInterface;
// Static, like the interface entry, because the list handed out points to both after the function
// has returned.
sockaddr_in s_MadeUpAddress;
int GetMadeUpList(ifaddrs** list)
{
    // Zeroing also leaves ifa_next null, which ends the list after this one entry.
    std::memset(&s_MadeUpInterface, 0, sizeof(s_MadeUpInterface));
    std::memset(&s_MadeUpAddress, 0, sizeof(s_MadeUpAddress));
    s_MadeUpAddress.sin_family = AF_INET;
    inet_pton(AF_INET, "10.0.0.5", &s_MadeUpAddress.sin_addr);
    s_MadeUpInterface.ifa_name = const_cast<char*>("made0");
    s_MadeUpInterface.ifa_flags = IFF_UP;
    s_MadeUpInterface.ifa_addr = reinterpret_cast<sockaddr*>(&s_MadeUpAddress);
    *list = &s_MadeUpInterface;
    return 0;
}
void FreeMadeUpList(ifaddrs*)
{
}
// The free function does nothing, since the entry is static and was never allocated.
const InterfaceListSource kMadeUpInterfaces = {&GetMadeUpList, &FreeMadeUpList};

RakNet::DatabaseCell Number(double value)
{
    RakNet::DatabaseCell cell;
    cell.Set(value);
    return cell;
}
RakNet::DatabaseCell Text(const std::string& value)
{
    RakNet::DatabaseCell cell;
    cell.Set(value);
    return cell;
}
// Passes the size explicitly, so the zero bytes that fill up an address slot stay part of the
// cell.
RakNet::DatabaseCell Bytes(const std::string& value)
{
    RakNet::DatabaseCell cell;
    cell.Set(value.data(), static_cast<uint32_t>(value.size()));
    return cell;
}
// A 16-byte address slot.
std::string Slot(const char* address)
{
    std::string slot(16, '\0');
    std::memcpy(slot.data(), address, std::strlen(address));
    return slot;
}
// Builds the 13 cells of a host row in column order: four leading ones, then 0, name, 2 players,
// limit 8, password flag 1, addresses, port, comment and key. The order must match the column
// types in HostTable of the doubles.
std::vector<RakNet::DatabaseCell> HostRow(const std::string& name, const std::string& addresses, double port)
{
    std::vector<RakNet::DatabaseCell> cells(4, Number(1));
    for (const RakNet::DatabaseCell& cell : {Number(0), Text(name), Number(2), Number(8), Number(1), Bytes(addresses),
                                             Number(port), Text("say hi"), Text("key")})
        cells.push_back(cell);
    // Port 0 stands for a row without a port: cell 10 is emptied, which gives the tests a
    // malformed row.
    if (port == 0)
        cells[10].Clear();
    return cells;
}

// Builds the redirect message, number 201 with the new master server first and the facilitator
// second.
std::vector<unsigned char> AddressPair(const RakNet::SystemAddress& master, const RakNet::SystemAddress& facilitator)
{
    RakNet::BitStream out;
    out.Write(static_cast<UInt8>(201));
    out.Write(master);
    out.Write(facilitator);
    return BytesOf(out);
}

// Installs a fresh master-server client for each test, with a hand-moved clock and a fixed
// interface list, so that times and the registered address are predictable.
class MasterServerTest : public NetworkTest
{
protected:
    // The base comes first, and TearDown undoes these steps before it calls the base.
    void SetUp() override
    {
        NetworkTest::SetUp();
        m_Master = CreateForTests<MasterServerInterface>();
        SetGameManager(kMasterServerInterface, m_Master);
        m_Master->SetQueryBindHost("127.0.0.1");
        m_PreviousInterfaces = SetInterfaceListSource(&kMadeUpInterfaces);
        RakNet::SetWallClockSource(&MasterClock);
        // The clock is a global that earlier tests have advanced, so it is set back here.
        s_MasterClock = 5000;
    }
    void TearDown() override
    {
        SetGameManager(kMasterServerInterface, nullptr);
        RakNet::SetWallClockSource(nullptr);
        SetInterfaceListSource(m_PreviousInterfaces);
        NetworkTest::TearDown();
    }
    // Frame updates of both managers (and the doubles) until done.
    bool Run(const std::function<bool()>& done, const std::function<void()>& also, int milliseconds = 5000)
    {
        // The doubles have no thread of their own. They answer only when also pumps them, so a
        // test that leaves one out waits until the timeout.
        return PumpUntil(done, milliseconds,
                         [&]
                         {
                             m_Master->FrameUpdate();
                             also();
                         });
    }

    MasterServerInterface* m_Master = nullptr;
    const InterfaceListSource* m_PreviousInterfaces = nullptr;
};
} // namespace

// Follows one row through its life: refused registrations, the first registration, a call repeated
// too soon, a periodic update and the removal on disconnect. The steps build on each other,
// through the clock and the row ID, and cannot be reordered.
TEST_F(MasterServerTest, AServerRegistersThenUpdatesItsRowWhenSomethingChanged)
{
    MasterServerDouble master;
    m_Master->SetMasterServerAddress(master.Address());
    auto pump = [&] { master.Pump(); };
    {
        // Refused before anything is sent: no type, no name, no running peer.
        const struct
        {
            const char* type;
            const char* name;
            int event;
        } refused[] = {{"", "Test game", 0}, {"arena", "", 1}, {"arena", "Test game", 2}};
        for (const auto& c : refused)
        {
            // Cleared for each case, so the comparison below proves that exactly one event was
            // sent. The third case has a valid type and name and fails only because no server runs
            // yet, so this block must stay ahead of InitializeServer.
            NetworkTestMessages().clear();
            m_Master->RegisterHost(c.type, c.name, "hello");
            EXPECT_EQ(MessagesNamed("OnMasterServerEvent"), std::vector<int>{c.event}) << c.event;
        }
    }
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    m_Manager->SetDebugLevel(2);
    LogCapture log;
    m_Master->RegisterHost("arena", "Test game", "hello");
    // The double has not been pumped yet, so nothing can have reached it.
    EXPECT_TRUE(master.updates.empty());
    NetworkTestMessages().clear();
    // The row ID stays -1 until the double's answer has been processed, so this waits for the full
    // round trip.
    ASSERT_TRUE(Run([&] { return m_Master->GetRowID() != -1; }, pump));
    EXPECT_EQ(MessagesNamed("OnMasterServerEvent"), std::vector<int>{3});
    // The first ID the double hands out, as no row was added before.
    EXPECT_EQ(m_Master->GetRowID(), 7);
    ASSERT_EQ(master.updates.size(), 1u);
    const MasterServerDouble::Update& first = master.updates[0];
    EXPECT_EQ(first.marker, (std::vector<unsigned char>{2, 0, 0}));
    EXPECT_EQ(first.table, "arena");
    EXPECT_FALSE(first.password);
    EXPECT_EQ(first.mode, 1);
    // A first registration has no row yet; the double then creates one and returns its ID.
    EXPECT_FALSE(first.hasRowID);
    ASSERT_EQ(first.cells.size(), 8u);
    // The -1 entries only hold the places of the text and binary cells, which are checked
    // separately. The limit is 9 for InitializeServer(8) because the server's own player is
    // counted, which also explains the 1 connected player.
    const double numbers[] = {0, -1, 1, 9, 0, -1, double(m_Manager->GetInternalPort()), -1};
    for (int i : {0, 2, 3, 4, 6})
        EXPECT_EQ(first.cells[i].cell.number, numbers[i]) << i;
    EXPECT_EQ(first.cells[1].cell.text, "Test game");
    const std::string slot = Slot("10.0.0.5");
    // One interface gives exactly one 16-byte slot, zero bytes included.
    EXPECT_EQ(first.cells[5].cell.bytes, std::vector<unsigned char>(slot.begin(), slot.end()));
    EXPECT_EQ(first.cells[7].cell.text, "hello");
    EXPECT_EQ(first.cells[2].columnName, "Connected players");
    EXPECT_TRUE(log.Contains("Sent host registration to master server, registering a non-NAT assisted game as\n "
                             "\"Test game\", 1, 9, not password protected, \"hello\""));

    // A second call within 2 s does nothing.
    m_Master->RegisterHost("arena", "Test game", "hello");
    // The condition is never true, so this pumps for the full 100 ms; that nothing arrives can
    // only be shown by waiting.
    PumpUntil([] { return false; }, 100, pump);
    EXPECT_EQ(master.updates.size(), 1u);

    // Nothing changed: no update past 10 s. A player joins: past 10 s, a row update with the row ID and 2 players.
    s_MasterClock += 11;
    // FrameUpdate has to run here, since it is what would send a periodic update; the clock now
    // stands at 5011.
    PumpUntil([] { return false; }, 100, [&] { m_Master->FrameUpdate(); pump(); });
    EXPECT_EQ(master.updates.size(), 1u);
    // The join changes the player count from 1 to 2, which gives the next periodic update
    // something to report.
    PeerPtr client = JoinBareClient();
    s_MasterClock += 11;
    ASSERT_TRUE(Run([&] { return master.updates.size() == 2; }, pump));
    EXPECT_TRUE(master.updates[1].hasRowID);
    EXPECT_EQ(master.updates[1].rowID, 7u);
    EXPECT_EQ(master.updates[1].cells[2].cell.number, 2);

    // Disconnecting removes the row.
    m_Manager->Disconnect(100, true);
    // The client forgets its row at once, while the removal message still has to travel to the
    // double.
    EXPECT_FALSE(m_Master->IsRegistered());
    EXPECT_EQ(m_Master->GetRowID(), -1);
    ASSERT_TRUE(PumpUntil([&] { return !master.removals.empty(); }, 5000, pump));
    EXPECT_EQ(master.removals[0], std::make_pair(std::string("arena"), UInt32(7)));
}

// Two exceptions to the behaviour above: a one-character name is registered once but not
// refreshed, and a dedicated server leaves its own player out of both counts.
TEST_F(MasterServerTest, ShortNamesGetNoPeriodicUpdatesAndADedicatedServerCountsNoPlayer)
{
    MasterServerDouble master;
    m_Master->SetMasterServerAddress(master.Address());
    // Set ahead of the registration, which fills the player cells checked below.
    m_Master->SetDedicatedServer(true);
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    m_Master->RegisterHost("arena", "X", "");
    ASSERT_TRUE(Run([&] { return master.updates.size() == 1; }, [&] { master.Pump(); }));
    EXPECT_EQ(master.updates[0].cells[2].cell.number, 0);
    // 0 players and a limit of 8, against 1 and 9 for the same InitializeServer call without the
    // dedicated flag.
    EXPECT_EQ(master.updates[0].cells[3].cell.number, 8);
    PeerPtr client = JoinBareClient();
    // The join and 30 seconds, three times the update interval, would bring a second update for a
    // longer name.
    s_MasterClock += 30;
    PumpUntil([] { return false; }, 150, [&] { m_Master->FrameUpdate(); master.Pump(); });
    EXPECT_EQ(master.updates.size(), 1u);

    // The quit restores the defaults.
    m_Master->SetUpdateRate(3);
    // Moved away from 10 first, so that the check below can tell a reset from a value that never
    // changed.
    m_Master->QuitCleanup();
    EXPECT_EQ(m_Master->GetMasterServerAddress(), RakNet::SystemAddress::FromHostOrder(0, 23466));
    EXPECT_EQ(m_Master->GetUpdateRate(), 10);
    EXPECT_EQ(m_Master->GetRowID(), -1);
    EXPECT_FALSE(m_Master->GetDedicatedServer());
}

// Covers good rows, malformed rows and raw replies with wrong lengths. All of them go through the
// one query peer, which must stay open until the idle check at the end.
TEST_F(MasterServerTest, QueriesDecodeTheReplyWithinItsBytes)
{
    MasterServerDouble master;
    m_Master->SetMasterServerAddress(master.Address());
    auto pump = [&] { master.Pump(); };
    master.AddRow("arena", HostRow("one", Slot("10.0.0.7") + Slot("10.0.0.8"), 4000));
    master.AddRow("arena", HostRow("two", Slot("192.168.100.200.1"), 4001));
    master.AddRow("arena", HostRow("broken", Slot("10.0.0.9"), 0));
    // 9 characters and 11 fillers make 20 bytes, which is no multiple of the 16-byte slot.
    master.AddRow("odd", HostRow("twenty", std::string("10.0.0.10") + std::string(11, 'x'), 4002));

    m_Manager->SetDebugLevel(1);
    LogCapture log;
    m_Master->QueryHostList("arena");
    EXPECT_TRUE(m_Master->GetQueryPeer()->IsActive());
    // Three rows are stored under this type, but the one without a port is left out, so two hosts
    // are expected.
    ASSERT_TRUE(Run([&] { return m_Master->GetHostList().size() == 2; }, pump));
    EXPECT_EQ(master.queries, std::vector<std::string>{"arena"});
    const HostData& one = m_Master->GetHostList()[0];
    EXPECT_EQ(one.gameType, "arena");
    EXPECT_EQ(one.gameName, "one");
    EXPECT_EQ(one.connectedPlayers, 2);
    EXPECT_EQ(one.playerLimit, 8);
    EXPECT_TRUE(one.passwordProtected);
    EXPECT_EQ(one.IP, (std::vector<std::string>{"10.0.0.7", "10.0.0.8"}));
    EXPECT_EQ(one.port, 4000);
    EXPECT_EQ(one.comment, "say hi");
    EXPECT_EQ(one.guid, "key");
    // A slot of 16 characters ends at its last byte.
    EXPECT_EQ(m_Master->GetHostList()[1].IP, std::vector<std::string>{"192.168.100.200."});
    // One reply is expected to bring event 4 twice here, with two hosts left in the list.
    EXPECT_EQ(MessagesNamed("OnMasterServerEvent"), (std::vector<int>{4, 4}));
    EXPECT_TRUE(log.Contains("Received malformed data in the host list from the master server"));

    // A 20-byte address cell: a host without addresses.
    NetworkTestMessages().clear();
    m_Master->QueryHostList("odd");
    // Waits for the event rather than for the list, which may still hold the hosts of the first
    // query.
    ASSERT_TRUE(Run([&] { return !MessagesNamed("OnMasterServerEvent").empty(); }, pump));
    ASSERT_EQ(m_Master->GetHostList().size(), 1u);
    EXPECT_TRUE(m_Master->GetHostList()[0].IP.empty());
    EXPECT_TRUE(log.Contains("Malformed data inside IP information packet. Size was 20"));

    // Replies and messages sent as they are.
    ASSERT_FALSE(master.connected.empty());
    // The double records connections in order, so the last one is the query peer.
    const RakNet::SystemAddress peer = master.connected.back();
    const struct
    {
        std::vector<unsigned char> bytes;
        // The log text to expect; null means that the reply should leave the host list empty
        // instead.
        const char* text;
    } replies[] = {
        {{78, 0, 200, 1}, nullptr},
        {{79}, "Unkown game type"},
        {{202, 0, 0, 0, 2, 'h', 'i'}, "Message from master server: hi"},
        {{202, 0, 0, 3, 0xE8, 'a', 'b', 'c', 'd', 'e', 'f'}, "claims 1000 bytes"},
        {{200, 0, 7}, "Row identifier from master server"},
        {{201, 1, 2, 3}, "Redirection from master server"},
    };
    for (const auto& reply : replies)
    {
        // Log and messages are cleared before each send, so the wait and the checks below see only
        // what this reply caused.
        log.Clear();
        NetworkTestMessages().clear();
        master.Send(reply.bytes, peer);
        ASSERT_TRUE(Run([&] { return log.Count() > 0; }, pump)) << int(reply.bytes[0]);
        if (reply.text)
            EXPECT_TRUE(log.Contains(reply.text)) << reply.text;
        else
            EXPECT_TRUE(m_Master->GetHostList().empty());
        EXPECT_TRUE(MessagesNamed("OnMasterServerEvent").empty()) << int(reply.bytes[0]);
        // The fifth reply...
        EXPECT_FALSE(log.Contains("Message from master server: abc"));
    }

    // Idle for 20 s: the query peer is shut.
    s_MasterClock += 21;
    // The clock goes from 5000 to 5021, beyond the 20 seconds, and a single frame update is enough
    // to close the peer.
    m_Master->FrameUpdate();
    EXPECT_FALSE(m_Master->GetQueryPeer()->IsActive());
}

// Checks that a redirect is followed in both roles, first for a client's query and then for a
// server's registration. The second half starts from the address that the first half moved.
TEST_F(MasterServerTest, RedirectsMoveQueriesAndRegistrationsToTheNewMasterServer)
{
    MasterServerDouble first, second;
    FacilitatorDouble facilitator;
    // The two servers hold hosts of different names, so the list shows which of them answered.
    first.AddRow("arena", HostRow("one", Slot("10.0.0.7"), 4000));
    second.AddRow("arena", HostRow("two", Slot("10.0.0.8"), 4001));
    m_Master->SetMasterServerAddress(first.Address());
    auto pump = [&]
    {
        first.Pump();
        second.Pump();
        facilitator.Pump();
    };
    // A client's query: the redirect closes the query peer and asks the second one.
    m_Master->QueryHostList("arena");
    ASSERT_TRUE(Run([&] { return m_Master->GetHostList().size() == 1; }, pump));
    first.Send(AddressPair(second.Address(), facilitator.Address()), first.connected.back());
    ASSERT_TRUE(Run([&] { return second.queries.size() == 1; }, pump));
    // The name is checked as well because the list may still hold the first server's host. The
    // test for an empty list must come first, as it guards the index.
    ASSERT_TRUE(Run([&] { return !m_Master->GetHostList().empty() && m_Master->GetHostList()[0].gameName == "two"; },
                    pump));
    EXPECT_EQ(m_Master->GetMasterServerAddress(), second.Address());

    // A server's registration follows the redirect, and so does the facilitator.
    m_Master->DisconnectQueryPeer();
    MasterServerDouble third;
    // The third double is pumped too from here on, or the redirected registration would get no
    // answer.
    auto pumpAll = [&]
    {
        pump();
        third.Pump();
    };
    ASSERT_TRUE(m_Manager->InitializeServer(8, "127.0.0.1", 0));
    m_Manager->SetDebugLevel(1);
    m_Master->RegisterHost("arena", "Test game", "hello");
    // Registers with the second server, whose address the client took over from the redirect.
    ASSERT_TRUE(Run([&] { return m_Master->GetRowID() != -1; }, pumpAll));
    LogCapture log;
    // The registering server connected later than the query peer did, so the last recorded
    // connection is the right target.
    second.Send(AddressPair(third.Address(), facilitator.Address()), second.connected.back());
    ASSERT_TRUE(Run([&] { return third.updates.size() == 1; }, pumpAll));
    EXPECT_TRUE(log.Contains("Redirecting master server host updates to " + third.Address().ToString()));
    // The second address of the redirect message has replaced the network manager's facilitator.
    EXPECT_EQ(m_Manager->GetFacilitatorAddress(), facilitator.Address());
}
