// One score report (the buffer's check, the signature, the URL, the outbox
// append and the data-store write) against a bare write of the same data
// store, measured in the same loop on wall time (the write syncs the file).
#include <benchmark/benchmark.h>

#include <chrono>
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

#include "Benchmarks/RunCheck.h"
#include "Benchmarks/ThrowAwayHome.h"

namespace
{
double WallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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
    constexpr int kRepeats = 200;
    double score = 0;
    double sdk = 0, raw = 0;
    bool queuedEach = true;
    for (auto _ : state)
    {
        const double t0 = WallNow();
        for (int i = 0; i < kRepeats; ++i)
            QVPostLeaderboardResult(++score, "lb1", false, "", false);
        const double t1 = WallNow();
        // Each report replaces the one queued before it for the same board.
        const std::string last = "&value=" + std::to_string(score);
        queuedEach = queuedEach && outbox->outbox().size() == 1 &&
                     outbox->outbox().front()->_url.find(last) != std::string::npos;
        for (int i = 0; i < kRepeats; ++i)
            benchmark::DoNotOptimize(store->WriteToFile());
        const double t2 = WallNow();
        sdk += t1 - t0;
        raw += t2 - t1;
    }
    if (CheckRan(state, queuedEach, "a batch of reports did not queue its last score"))
    {
        state.counters["ratio"] = raw > 0 ? sdk / raw : 0;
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
