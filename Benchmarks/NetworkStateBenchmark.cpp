// Received state for 100 network views: each 127 message (timestamp, view ID,
// position, rotation and scale, sent whole) through the manager's dispatch,
// the view lookup, the state packer and Transform::SetLocalTRS, against a bare
// loop that reads the same bytes into SetLocalTRS of the same transforms. Each
// side is a benchmark of its own (its time and rate); the dispatch's "ratio"
// to the bare read comes from pairs of the two timed next to each other in
// thread CPU time after its timed loop, the sides taking turns going first,
// the median of the pairs' ratios (PairedRatio.h).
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
const int kViewCount = 100;

struct StateFixture
{
    NetworkManager* manager = nullptr;
    RakNet::SystemAddress server = RakNet::SystemAddress::FromHostOrder(0x7F000001, 40001);
    std::vector<Transform*> transforms;
    std::vector<std::vector<unsigned char>> messages;

    StateFixture()
    {
        if (FindClassRecord(ClassID_Transform) == nullptr)
            RegisterAllClasses();
        InitializeClassRegistry();
        BuildMessageIdentifiers();
        InitializeAllClasses();
        BuildMessageHandlers();
        manager = static_cast<NetworkManager*>(CreateDefaultGameManager(ClassID_NetworkManager));
        SetGameManager(kNetworkManager, manager);
        // A client of a server that is never reached: its packets are made here.
        Handle({RakNet::kMsgConnectionAccepted});
        RakNet::BitStream init;
        init.Write(static_cast<UInt8>(kMsgServerInit));
        for (UInt32 word : {1u, 0u, 1u, 50u, 0u})
            init.Write(word);
        Handle(std::vector<unsigned char>(init.GetData(), init.GetData() + init.GetNumberOfBytesUsed()));
        for (int i = 0; i < kViewCount; ++i)
        {
            auto* gameObject = static_cast<Zorva::GameObject*>(
                CreateObjectFromClassID(ClassID_GameObject, 0, nullptr, kCreateObjectDefault));
            gameObject->Reset();
            gameObject->AwakeAfterLoad(kCreatedOrCopiedAwakeFromLoad);
            auto* transform = static_cast<Transform*>(ProduceComponent(*gameObject, ClassID_Transform, nullptr, nullptr));
            auto* view = static_cast<NetworkView*>(ProduceComponent(*gameObject, ClassID_NetworkView, nullptr, nullptr));
            view->SetViewIDDirectly(NetworkViewID::Scene(i + 1));
            view->SetObserved(transform);
            view->SetStateSynchronization(NetworkView::kUnreliableBruteForce);
            view->AwakeAfterLoad(0);
            gameObject->Activate();
            transforms.push_back(transform);

            RakNet::BitStream out;
            out.Write(static_cast<UInt8>(RakNet::kMsgTimestamp));
            out.Write(static_cast<UInt64>(1000 + i));
            out.Write(static_cast<UInt8>(kMsgStateUpdate));
            NetworkViewID::Scene(i + 1).Write(out);
            Vector3f position(float(i), 2, 3), scale(1, 1, 1);
            Quaternionf rotation = Quaternionf::identity();
            StatePacker packer(out, false);
            packer.Serialize(position, 0.00001f);
            packer.Serialize(rotation, 0.0001f);
            packer.Serialize(scale, 0.00001f);
            messages.emplace_back(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
        }
    }

    void Handle(std::vector<unsigned char> bytes)
    {
        RakNet::Packet packet;
        packet.systemAddress = server;
        packet.data = bytes.data();
        packet.length = static_cast<uint32_t>(bytes.size());
        packet.bitSize = packet.length * 8;
        int number = bytes[0];
        if (number == RakNet::kMsgTimestamp && bytes.size() > RakNet::kTimestampHeaderSize)
            number = bytes[RakNet::kTimestampHeaderSize];
        manager->HandlePacket(&packet, number);
    }
    // One pass of every message through the manager's dispatch.
    void Dispatch()
    {
        RakNet::Packet packet;
        packet.systemAddress = server;
        for (std::vector<unsigned char>& bytes : messages)
        {
            packet.data = bytes.data();
            packet.length = static_cast<uint32_t>(bytes.size());
            manager->HandlePacket(&packet, kMsgStateUpdate);
        }
    }
    // One pass of every message read bare into its Transform.
    void ReadBare()
    {
        for (int i = 0; i < kViewCount; ++i)
        {
            const std::vector<unsigned char>& bytes = messages[i];
            RakNet::BitStream in(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
            in.IgnoreBits(8 + 64 + 8 + 16);
            Vector3f position, scale;
            Quaternionf rotation;
            in.Read(position.x), in.Read(position.y), in.Read(position.z);
            in.Read(rotation.x), in.Read(rotation.y), in.Read(rotation.z), in.Read(rotation.w);
            in.Read(scale.x), in.Read(scale.y), in.Read(scale.z);
            transforms[i]->SetLocalTRS(position, rotation, scale);
        }
    }
    // Moved away before a run: its updates must bring every Transform back to its sent position.
    void MoveAway()
    {
        for (Transform* transform : transforms)
            transform->SetLocalPosition(Vector3f(-1, -1, -1));
    }
    bool EachMoved() const
    {
        for (int i = 0; i < kViewCount; ++i)
            if (!(transforms[i]->GetLocalPosition() == Vector3f(float(i), 2, 3)))
                return false;
        return true;
    }
};


void BM_NetworkStateReceived(benchmark::State& state)
{
    // The views live for one run of the benchmark (left live, they would be
    // walked and collected by every later benchmark that switches a level).
    MadeObjectsScope made;
    StateFixture fixture;
    fixture.MoveAway();
    for (auto _ : state)
        fixture.Dispatch();
    if (!CheckRan(state, fixture.EachMoved(), "an update did not reach its view's Transform"))
        return;
    state.SetItemsProcessed(state.iterations() * kViewCount);

    // The bare read takes about a fifth of the dispatch's time: four passes of it
    // a pair give each side more than 20 microseconds.
    constexpr int kPairs = 200, kBarePasses = 4;
    const auto bare = [&]
    {
        for (int pass = 0; pass < kBarePasses; ++pass)
            fixture.ReadBare();
    };
    fixture.MoveAway();
    bare();
    if (!CheckRan(state, fixture.EachMoved(), "a bare read did not reach its view's Transform"))
        return;
    PairedRatio pairs;
    for (int i = 0; i < kPairs; ++i)
        pairs.Add(TimePair(PairThreadSeconds, i, [&] { fixture.Dispatch(); }, bare));
    state.counters["ratio"] = pairs.Ratio() * kBarePasses;
}
BENCHMARK(BM_NetworkStateReceived);

void BM_BareStateRead(benchmark::State& state)
{
    // The views live for one run of the benchmark (left live, they would be
    // walked and collected by every later benchmark that switches a level).
    MadeObjectsScope made;
    StateFixture fixture;
    fixture.MoveAway();
    for (auto _ : state)
        fixture.ReadBare();
    if (!CheckRan(state, fixture.EachMoved(), "an update did not reach its view's Transform"))
        return;
    state.SetItemsProcessed(state.iterations() * kViewCount);
}
BENCHMARK(BM_BareStateRead);
} // namespace
