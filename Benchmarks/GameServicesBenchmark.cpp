// One score report (the buffer's check, the signature, the URL, the outbox
// append and the data-store write) against a bare write of the same data
// store, on wall time (the write syncs the file). "ratio" is the median over
// pairs of a batch of reports and a batch of as many bare writes timed next
// to each other, the two taking turns going first, of the reports' time over
// the writes' (PairedRatio.h).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/GameServices/GameServices.h"
#include "AmbrelSDK/GameServices/GameServicesSupport.h"
#include "AmbrelSDK/ServerData/PostManager.h"
#include "Platform/DeviceProfile.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"
#include "Benchmarks/ThrowAwayHome.h"

namespace
{
void BM_ScoreReport(benchmark::State& state)
{
    ThrowAwayHome home("zorva-services-bench", false);
    // Read again from the new home: a store of an earlier run keeps its scores.
    QVDataStore::ReleaseSharedInstance();
    QVSettings settings;
    std::string problem;
    QVSettings::LoadFromJSON(R"({"appId":"1234567890","secretKey":"abcdefghijklmnopqrstuvwxyz0123",)"
                             R"("signingConstant1":"constantone","signingConstant2":"consta",)"
                             R"("theme":"t","baseURL":"https://sdk.example.test/api/"})",
                             settings, problem);
    SetQVSettings(settings);
    SetQVLogSink(&QVNullLogSink);
    QVPrivateSession::SharedInstance()->SessionActivated(std::string("1234567890"), nullptr, 1.0,
                                                         std::string("t"),
                                                         std::string("abcdefghijklmnopqrstuvwxyz0123"));
    auto outbox = std::make_unique<QVAsyncPostManager>();
    GetQVGameServicesHooks().postManager = [&outbox] { return outbox.get(); };
    QVDataStore* store = QVDataStore::SharedInstance();
    // The store as a game has it: some entries beside the buffers'.
    for (int i = 0; i < 20; ++i)
        store->Dictionary().Set("entry" + std::to_string(i), "value");
    // Each iteration's 200 reports and 200 writes, in batches of ten of each a pair.
    constexpr int kBatches = 20;
    constexpr int kRepeats = 10;
    double score = 0;
    bool queuedEach = true;
    const auto reports = [&]
    {
        for (int i = 0; i < kRepeats; ++i)
            QVPostLeaderboardResult(++score, "lb1", false, "", false);
    };
    const auto writes = [&]
    {
        for (int i = 0; i < kRepeats; ++i)
            benchmark::DoNotOptimize(store->WriteToFile());
    };
    // One batch of each side untimed: the process's first report made the TLS library set up its
    // signing code inside the first repetition's timing (3% more work than the later ones).
    reports();
    writes();
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int batch = 0; batch < kBatches; ++batch)
        {
            pairs.Add(TimePair(PairWallSeconds, pairs.Pairs(), reports, writes));
            // Each report replaces the one queued before it for the same board.
            const std::string last = "&value=" + std::to_string(score);
            queuedEach = queuedEach && outbox->outbox().size() == 1 &&
                         outbox->outbox().front()->_url.find(last) != std::string::npos;
        }
    }
    if (CheckRan(state, queuedEach, "a batch of reports did not queue its last score"))
    {
        state.counters["ratio"] = pairs.Ratio();
        state.counters["queued"] = double(outbox->outbox().size());
    }
    GetQVGameServicesHooks() = QVGameServicesHooks();
    ReleaseAmbrelGameServicesForTests();
    outbox.reset();
    QVPrivateSession::ReleaseSharedInstance();
    QVDataStore::ReleaseSharedInstance();
}
BENCHMARK(BM_ScoreReport)->Iterations(5)->Unit(benchmark::kMillisecond);
} // namespace
