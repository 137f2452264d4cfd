// A master-server reply of 100 hosts through MasterServerInterface::HandlePacket
// (decoding, row checks, HostData and the event per host) against decoding the
// same table alone with the kit's TableSerializer. Each is a benchmark of its
// own (its time and rate); the reply's "ratio" to the decode comes from pairs
// of the two timed next to each other in thread CPU time after its timed
// loop, the sides taking turns going first, the median of the pairs' ratios
// (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Classes/RegisterAllClasses.h"
#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/LightweightDatabase.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Network/MasterServerInterface.h"

#include "Benchmarks/MadeObjectsScope.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
const int kReplyRows = 100;

struct ReplyFixture
{
    MasterServerInterface* master = nullptr;
    std::vector<unsigned char> reply;

    ReplyFixture()
    {
        if (FindClassRecord(ClassID_Transform) == nullptr)
            RegisterAllClasses();
        InitializeClassRegistry();
        BuildMessageIdentifiers();
        InitializeAllClasses();
        BuildMessageHandlers();
        master = static_cast<MasterServerInterface*>(CreateDefaultGameManager(ClassID_MasterServerInterface));
        SetGameManager(kMasterServerInterface, master);

        RakNet::DatabaseTable table;
        const RakNet::DatabaseCell::Type types[13] = {
            RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric,
            RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kString,
            RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kNumeric,
            RakNet::DatabaseCell::kBinary,  RakNet::DatabaseCell::kNumeric, RakNet::DatabaseCell::kString,
            RakNet::DatabaseCell::kString};
        for (int i = 0; i < 13; ++i)
            table.columns.push_back({"column", types[i]});
        for (int r = 0; r < kReplyRows; ++r)
        {
            RakNet::DatabaseRow row;
            row.rowID = static_cast<uint32_t>(r);
            row.cells.resize(13);
            for (int i : {0, 1, 2, 3, 4, 6, 7, 8})
                row.cells[i].Set(double(i + r));
            row.cells[5].Set(std::string("Game number ") + std::to_string(r));
            char slots[32] = {};
            std::strcpy(slots, "10.0.0.1");
            std::strcpy(slots + 16, "192.168.1.20");
            row.cells[9].Set(slots, sizeof(slots));
            row.cells[10].Set(double(4000 + r));
            row.cells[11].Set(std::string("a comment"));
            row.cells[12].Set(std::string("key"));
            table.rows.push_back(row);
        }
        RakNet::BitStream out;
        out.Write(static_cast<UInt8>(RakNet::kMsgDatabaseQueryReply));
        RakNet::TableSerializer::SerializeTable(table, out);
        reply.assign(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
    }
};

void BM_HostListReplyHandled(benchmark::State& state)
{
    // The interface and its host list live for one run of the benchmark: each
    // repetition's first reply then fills an empty list, as the first did.
    MadeObjectsScope made;
    ReplyFixture fixture;
    RakNet::Packet packet;
    packet.data = fixture.reply.data();
    packet.length = static_cast<uint32_t>(fixture.reply.size());
    for (auto _ : state)
        fixture.master->HandlePacket(&packet);
    if (!CheckRan(state, fixture.master->GetHostList().size() == size_t(kReplyRows),
                  "the reply did not leave its 100 hosts in the host list"))
        return;
    state.SetItemsProcessed(state.iterations() * kReplyRows);

    RakNet::DatabaseTable table;
    const auto decode = [&]
    {
        RakNet::TableSerializer::DeserializeTable(fixture.reply.data() + 1,
                                                  static_cast<uint32_t>(fixture.reply.size() - 1), table);
        benchmark::DoNotOptimize(table.rows.size());
    };
    constexpr int kPairs = 100;
    PairedRatio pairs;
    for (int i = 0; i < kPairs; ++i)
        pairs.Add(TimePair(PairThreadSeconds, i, [&] { fixture.master->HandlePacket(&packet); }, decode));
    if (!CheckRan(state, table.rows.size() == size_t(kReplyRows) && table.columns.size() == 13,
                  "a decode did not give the table's 100 rows of 13 columns"))
        return;
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_HostListReplyHandled);

void BM_HostListTableDecoded(benchmark::State& state)
{
    // The interface goes again at the end (left live, later benchmarks would
    // walk it and find it in the manager's slot).
    MadeObjectsScope made;
    ReplyFixture fixture;
    RakNet::DatabaseTable table;
    bool decodedEach = true;
    for (auto _ : state)
    {
        RakNet::TableSerializer::DeserializeTable(fixture.reply.data() + 1,
                                                  static_cast<uint32_t>(fixture.reply.size() - 1), table);
        benchmark::DoNotOptimize(table.rows.size());
        decodedEach = decodedEach && table.rows.size() == size_t(kReplyRows) && table.columns.size() == 13;
    }
    if (!CheckRan(state, decodedEach, "a decode did not give the table's 100 rows of 13 columns"))
        return;
    state.SetItemsProcessed(state.iterations() * kReplyRows);
}
BENCHMARK(BM_HostListTableDecoded);
} // namespace
