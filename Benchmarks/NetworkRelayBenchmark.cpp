// State for 100 network views of a proxied player: each update arriving
// relayed by the proxy (135, the player's address, then the timestamped 127)
// through the relay dispatch, against the same updates arriving as plain 127
// messages from the player's address. Both end in the same view lookup,
// owner check, state packer and Transform::SetLocalTRS. Each is a benchmark of
// its own (its time and rate); the relayed one's "ratio" to the plain one
// comes from pairs of the two timed next to each other in thread CPU time
// after its timed loop, the sides taking turns going first, the median of the
// pairs' ratios (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"
#include "Classes/RegisterAllClasses.h"
#include "Platform/NetworkKit/BitStream.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
const int kRelayViewCount = 100;

struct RelayFixture
{
    NetworkManager* manager = nullptr;
    RakNet::SystemAddress proxy = RakNet::SystemAddress::FromHostOrder(0x7F000001, 40100);
    RakNet::SystemAddress player = RakNet::SystemAddress::FromHostOrder(0x7F000001, 40005);
    std::vector<Transform*> transforms;
    std::vector<std::vector<unsigned char>> plain;
    std::vector<std::vector<unsigned char>> relayed;

    RelayFixture()
    {
        if (FindClassRecord(ClassID_Transform) == nullptr)
            RegisterAllClasses();
        InitializeClassRegistry();
        BuildMessageIdentifiers();
        InitializeAllClasses();
        BuildMessageHandlers();
        manager = static_cast<NetworkManager*>(CreateDefaultGameManager(ClassID_NetworkManager));
        SetGameManager(kNetworkManager, manager);
        // Enough batches for the player to own every view.
        manager->SetMinimumFreeViewIDs(4 * kRelayViewCount);
        manager->InitializeServer(8, "127.0.0.1", 0);
        manager->SetProxyAddress(proxy);
        manager->SetUseProxy(true);
        // The player joins through the proxy (the reply has nowhere to go).
        RakNet::BitStream join;
        join.Write(static_cast<UInt8>(kMsgProxyServerRelay));
        join.Write(player);
        join.Write(static_cast<UInt8>(kMsgClientInit));
        join.Write(static_cast<UInt32>(1));
        join.Write(static_cast<UInt32>(1));
        Handle(std::vector<unsigned char>(join.GetData(), join.GetData() + join.GetNumberOfBytesUsed()), proxy,
               kMsgProxyServerRelay);
        const SInt32 playerID = manager->FindPlayerID(player);
        UInt32 id = 1;
        for (int i = 0; i < kRelayViewCount; ++i)
        {
            while (manager->FindViewIDOwner(NetworkViewID::Allocated(id)) != playerID && id < 100000)
                ++id;
            const NetworkViewID viewID = NetworkViewID::Allocated(id++);
            auto* gameObject = static_cast<Zorva::GameObject*>(
                CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
            gameObject->Reset();
            gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
            auto* transform = static_cast<Transform*>(ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr));
            auto* view = static_cast<NetworkView*>(ProduceComponent(*gameObject, ClassID_NetworkView, nullptr, nullptr));
            view->SetViewIDDirectly(viewID);
            view->SetObserved(transform);
            view->SetStateSynchronization(NetworkView::kUnreliableBruteForce);
            view->AwakeAfterLoad(0);
            gameObject->Activate();
            transforms.push_back(transform);

            RakNet::BitStream out;
            out.Write(static_cast<UInt8>(RakNet::kMsgTimestamp));
            out.Write(static_cast<UInt64>(1000 + i));
            out.Write(static_cast<UInt8>(kMsgStateUpdate));
            viewID.Write(out);
            Vector3f position(float(i), 2, 3), scale(1, 1, 1);
            Quaternionf rotation = Quaternionf::identity();
            StatePacker packer(out, false);
            packer.Serialize(position, 0.00001f);
            packer.Serialize(rotation, 0.0001f);
            packer.Serialize(scale, 0.00001f);
            plain.emplace_back(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
            RakNet::BitStream wrapped;
            wrapped.Write(static_cast<UInt8>(kMsgProxyServerRelay));
            wrapped.Write(player);
            wrapped.Write(out.GetData(), static_cast<UInt32>(out.GetNumberOfBytesUsed()));
            relayed.emplace_back(wrapped.GetData(), wrapped.GetData() + wrapped.GetNumberOfBytesUsed());
        }
    }

    void Handle(std::vector<unsigned char> bytes, const RakNet::SystemAddress& from, int number)
    {
        RakNet::Packet packet;
        packet.systemAddress = from;
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        manager->HandlePacket(&packet, number);
    }
};

// One pass of every message through the manager's dispatch.
void Pass(RelayFixture& fixture, std::vector<std::vector<unsigned char>>& messages, const RakNet::SystemAddress& from,
          int number)
{
    RakNet::Packet packet;
    packet.systemAddress = from;
    for (std::vector<unsigned char>& bytes : messages)
    {
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        fixture.manager->HandlePacket(&packet, number);
    }
}

// Moved away first: the updates must bring every view's Transform back to its sent position.
void MoveAway(RelayFixture& fixture)
{
    for (Transform* transform : fixture.transforms)
        transform->SetLocalPosition(Vector3f(-1, -1, -1));
}

bool EachMoved(const RelayFixture& fixture)
{
    for (int i = 0; i < kRelayViewCount; ++i)
        if (!(fixture.transforms[i]->GetLocalPosition() == Vector3f(float(i), 2, 3)))
            return false;
    return true;
}

bool Run(benchmark::State& state, RelayFixture& fixture, std::vector<std::vector<unsigned char>>& messages,
         const RakNet::SystemAddress& from, int number)
{
    MoveAway(fixture);
    for (auto _ : state)
        Pass(fixture, messages, from, number);
    if (!CheckRan(state, EachMoved(fixture), "an update did not reach its view's Transform", number))
        return false;
    state.SetItemsProcessed(state.iterations() * kRelayViewCount);
    return true;
}

void BM_RelayedStateReceived(benchmark::State& state)
{
    // The views live for one run of the benchmark (left live, they would be
    // walked and collected by every later benchmark that switches a level).
    MadeObjectsScope made;
    RelayFixture fixture;
    if (!Run(state, fixture, fixture.relayed, fixture.proxy, kMsgProxyServerRelay))
        return;
    const auto relayed = [&] { Pass(fixture, fixture.relayed, fixture.proxy, kMsgProxyServerRelay); };
    const auto plain = [&] { Pass(fixture, fixture.plain, fixture.player, kMsgStateUpdate); };
    MoveAway(fixture);
    plain();
    if (!CheckRan(state, EachMoved(fixture), "a plain update did not reach its view's Transform"))
        return;
    constexpr int kPairs = 200;
    PairedRatio pairs;
    for (int i = 0; i < kPairs; ++i)
        pairs.Add(TimePair(PairThreadSeconds, i, relayed, plain));
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_RelayedStateReceived);

void BM_PlainStateReceived(benchmark::State& state)
{
    // The views live for one run of the benchmark (left live, they would be
    // walked and collected by every later benchmark that switches a level).
    MadeObjectsScope made;
    RelayFixture fixture;
    Run(state, fixture, fixture.plain, fixture.player, kMsgStateUpdate);
}
BENCHMARK(BM_PlainStateReceived);
} // namespace
