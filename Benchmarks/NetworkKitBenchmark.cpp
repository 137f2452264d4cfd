// 10,000 reliable 100-byte messages from one kit peer to another over
// loopback, against the same messages between two bare ENet hosts serviced
// in turn on one thread. Runs of each are timed next to each other on the
// wall clock (the kit's peers have threads of their own), two pairs of runs
// in opposite orders making one sample, two samples an iteration; "ratio" is
// the median over the samples of the kit's time over the bare hosts'
// (PairedRatio.h), "baseline_ms" the bare hosts' median run.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "Platform/NetworkKit/RakPeerInterface.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;
const int kMessages = 10000;
const size_t kMessageSize = 100;
// A run whose messages have not all arrived by then gives up (Run answers -1).
const double kGiveUpSeconds = 10;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct BareHosts
{
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;

    bool Open()
    {
        enet_initialize();
        ENetAddress address;
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        server = enet_host_create(&address, 4, 33, 0, 0);
        client = enet_host_create(&address, 4, 33, 0, 0);
        if (server == nullptr || client == nullptr)
            return false;
        ENetAddress bound;
        enet_socket_get_address(server->socket, &bound);
        toServer = enet_host_connect(client, &bound, 33, 0);
        bool serverUp = false, clientUp = false;
        const Clock::time_point start = Clock::now();
        while (!(serverUp && clientUp) && SecondsSince(start) < 5)
        {
            ENetEvent event;
            if (enet_host_service(server, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                serverUp = true;
            if (enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
                clientUp = true;
        }
        return serverUp && clientUp;
    }

    double Run(const unsigned char* message)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kMessages; ++i)
            enet_peer_send(toServer, 1, enet_packet_create(message, kMessageSize, ENET_PACKET_FLAG_RELIABLE));
        int received = 0;
        while (received < kMessages)
        {
            ENetEvent event;
            while (enet_host_service(client, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            bool any = false;
            while (enet_host_service(server, &event, 0) > 0)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    received += event.packet->dataLength == kMessageSize ? 1 : 0;
                    any = true;
                    enet_packet_destroy(event.packet);
                }
            if (!any && SecondsSince(start) > kGiveUpSeconds)
                return -1;
        }
        return SecondsSince(start);
    }

    ~BareHosts()
    {
        if (client != nullptr)
            enet_host_destroy(client);
        if (server != nullptr)
            enet_host_destroy(server);
    }
};

struct KitPeers
{
    RakNet::RakPeerInterface* server = RakNet::RakNetworkFactory::GetRakPeerInterface();
    RakNet::RakPeerInterface* client = RakNet::RakNetworkFactory::GetRakPeerInterface();
    RakNet::SystemAddress serverAddress;

    bool WaitFor(RakNet::RakPeerInterface* peer, unsigned char number)
    {
        const Clock::time_point start = Clock::now();
        while (SecondsSince(start) < 5)
        {
            RakNet::Packet* packet = peer->Receive();
            if (packet == nullptr)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const bool found = packet->data[0] == number;
            peer->DeallocatePacket(packet);
            if (found)
                return true;
        }
        return false;
    }

    bool Open()
    {
        if (!server->Startup(4, 0, "127.0.0.1") || !client->Startup(4, 0, "127.0.0.1"))
            return false;
        server->SetIncomingPassword("bench", 5);
        serverAddress = server->GetInternalID();
        return client->Connect("127.0.0.1", serverAddress.port, "bench", 5) &&
               WaitFor(client, RakNet::kMsgConnectionAccepted) && WaitFor(server, RakNet::kMsgNewIncomingConnection);
    }

    double Run(const unsigned char* message)
    {
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kMessages; ++i)
            client->Send(reinterpret_cast<const char*>(message), kMessageSize, RakNet::kPriorityHigh,
                         RakNet::kReliableOrdered, 0, serverAddress, false);
        int received = 0;
        while (received < kMessages)
        {
            RakNet::Packet* packet = server->Receive();
            if (packet == nullptr)
            {
                if (SecondsSince(start) > kGiveUpSeconds)
                    return -1;
                std::this_thread::yield();
                continue;
            }
            // The messages only: the peer's own notices do not count.
            received += packet->length == kMessageSize && packet->data[0] == message[0] ? 1 : 0;
            server->DeallocatePacket(packet);
        }
        return SecondsSince(start);
    }

    ~KitPeers()
    {
        RakNet::RakNetworkFactory::DestroyRakPeerInterface(client);
        RakNet::RakNetworkFactory::DestroyRakPeerInterface(server);
    }
};

void BM_KitReliableMessages(benchmark::State& state)
{
    unsigned char message[kMessageSize];
    for (size_t i = 0; i < kMessageSize; ++i)
        message[i] = static_cast<unsigned char>(200 + i % 50);
    BareHosts bare;
    KitPeers kit;
    if (!CheckRan(state, bare.Open() && kit.Open(), "loopback hosts could not connect"))
        return;
    bool deliveredEach = true;
    double kitTime = 0, bareTime = 0;
    // One untimed run of each first, so that no sample times a new
    // connection's first run (its buffers and round-trip estimate unsettled).
    kitTime = kit.Run(message);
    bareTime = bare.Run(message);
    deliveredEach = bareTime > 0 && kitTime > 0;
    // One run's ratio strayed from 0.8 to 3.1 within a repetition (the kit's
    // two service threads and the receiving loop share the run's processors):
    // the median of ten such pairs gave repetitions 1.1-1.5 apart. Hence forty
    // pairs a repetition, summed in twos of opposite order.
    constexpr int kSamplesPerIteration = 2;
    PairedRatio pairs;
    for (auto _ : state)
    {
        double kitSum = 0;
        for (int sample = 0; sample < kSamplesPerIteration; ++sample)
        {
            double kitSeconds = 0, bareSeconds = 0;
            for (int order = 0; order < 2; ++order)
            {
                const std::pair<double, double> pair = TimePair(
                    PairWallSeconds, order, [&] { kitTime = kit.Run(message); },
                    [&] { bareTime = bare.Run(message); });
                kitSeconds += pair.first;
                bareSeconds += pair.second;
                deliveredEach = deliveredEach && bareTime > 0 && kitTime > 0;
                kitSum += std::max(kitTime, 0.0);
            }
            pairs.Add(kitSeconds, bareSeconds);
        }
        state.SetIterationTime(kitSum / (2 * kSamplesPerIteration));
    }
    if (!CheckRan(state, deliveredEach, "a run's 10,000 messages did not all arrive"))
        return;
    state.SetItemsProcessed(state.iterations() * kMessages);
    state.counters["ratio"] = pairs.Ratio();
    state.counters["baseline_ms"] = pairs.BareSeconds() / 2 * 1e3;
}
BENCHMARK(BM_KitReliableMessages)->UseManualTime()->Iterations(10);
} // namespace
