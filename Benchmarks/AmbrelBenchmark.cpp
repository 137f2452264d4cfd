// The SDK's hot spots against the bare operation, each iteration one batch of
// each timed next to each other in thread CPU time, the two taking turns
// going first; "ratio" is the median over iterations of the SDK's time over
// the bare side's (PairedRatio.h):
//   signature  a score signature (the request's value, the identity and the
//              two signing constants, lower-cased, MD5, lower-case hex) vs a
//              bare EVP_Digest MD5 of the same bytes
//   dispatch   one 50-command value through the command timer (traces to a
//              null sink) vs a bare split of it into commands and fields
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/ZorvaResources/AppController+Ambrel.h"
#include "Platform/DeviceProfile.h"
#include "Platform/UserDefaults.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"
#include "Benchmarks/ThrowAwayHome.h"

namespace
{
// A session on a throw-away home folder with fixed settings.
QVPrivateSession& BenchmarkSession()
{
    static QVPrivateSession* session = [] {
        static ThrowAwayHome home("zorva-ambrel-bench", false, ThrowAwayHome::kForTheProcess);
        QVSettings settings;
        std::string problem;
        QVSettings::LoadFromJSON(R"({"appId":"1234567890","secretKey":"abcdefghijklmnopqrstuvwxyz0123",)"
                                 R"("signingConstant1":"constantone","signingConstant2":"consta",)"
                                 R"("theme":"t","baseURL":"https://sdk.example.test/api/"})",
                                 settings, problem);
        SetQVSettings(settings);
        SetQVLogSink(&QVNullLogSink);
        QVPrivateSession* made = QVPrivateSession::SharedInstance();
        made->SessionActivated(std::string("1234567890"), nullptr, 1.0, std::string("t"),
                               std::string("abcdefghijklmnopqrstuvwxyz0123"));
        return made;
    }();
    return *session;
}

void BM_AmbrelSignature(benchmark::State& state)
{
    QVPrivateSession& session = BenchmarkSession();
    constexpr int kRepeats = 2000;
    const std::string value = "1234.500000";
    const std::string bytes = value + "1234567890abcdefghijklmnopqrstuvwxyz0123constantoneconsta";
    const auto sdkSide = [&]
    {
        for (int i = 0; i < kRepeats; ++i)
            benchmark::DoNotOptimize(session.SignatureForValues(value));
    };
    const auto bareSide = [&]
    {
        for (int i = 0; i < kRepeats; ++i)
        {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
            benchmark::DoNotOptimize(digest);
        }
    };
    PairedRatio pairs;
    for (auto _ : state)
        pairs.Add(TimePair(PairThreadSeconds, pairs.Pairs(), sdkSide, bareSide));
    // The signature is the bare digest's lower-case hex (the bytes are lower-case already).
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
        hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
    if (!CheckRan(state, session.SignatureForValues(value) == hex, "the signature is not the MD5 of its bytes"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * kRepeats);
}
BENCHMARK(BM_AmbrelSignature);

void BM_AmbrelCommandDispatch(benchmark::State& state)
{
    BenchmarkSession();
    UserDefaults defaults{std::string()};
    ScopedStandardUserDefaults scope(defaults);
    std::string value;
    static const char* const kCommands[] = {"PostAchievement|a1|True|Kill ten|False|a1",
                                            "PostAchievementProgressWithId|a2|g2|50.5|Half way",
                                            "DownloadLeaderboardDataForID|board|2|False", "DeactivateUi",
                                            "LockToOrientation|landscapeRight"};
    for (int i = 0; i < 50; ++i)
        value += std::string(i == 0 ? "" : "!<->!") + kCommands[i % 5];
    AmbrelAppBridge& bridge = AmbrelAppBridge::Shared();
    constexpr int kRepeats = 50;
    bool tookEach = true;
    long bareCommands = 0;
    const auto sdkSide = [&]
    {
        for (int i = 0; i < kRepeats; ++i)
        {
            defaults.SetText("QVCommands", value);
            bridge.ProcessCommandChannels();
        }
    };
    const auto bareSide = [&]
    {
        for (int i = 0; i < kRepeats; ++i)
        {
            size_t start = 0;
            for (;;)
            {
                const size_t end = value.find("!<->!", start);
                const std::string command = value.substr(start, end == std::string::npos ? end : end - start);
                std::vector<std::string> fields;
                size_t fieldStart = 0;
                for (;;)
                {
                    const size_t bar = command.find('|', fieldStart);
                    fields.push_back(command.substr(fieldStart, bar == std::string::npos ? bar : bar - fieldStart));
                    if (bar == std::string::npos)
                        break;
                    fieldStart = bar + 1;
                }
                benchmark::DoNotOptimize(fields.data());
                bareCommands += fields.empty() ? 0 : 1;
                if (end == std::string::npos)
                    break;
                start = end + 5;
            }
        }
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        pairs.Add(TimePair(PairThreadSeconds, pairs.Pairs(), sdkSide, bareSide));
        UserDefaultsValue left;
        tookEach = tookEach && !defaults.Get("QVCommands", left);
    }
    // The bridge takes the channel's value before it runs its commands; the bare side split all 50.
    if (!CheckRan(state, tookEach && bareCommands == long(state.iterations()) * kRepeats * 50,
                  "the command timer did not take the commands, or the bare split missed some"))
        return;
    state.counters["ratio"] = pairs.Ratio();
    state.SetItemsProcessed(state.iterations() * kRepeats * 50);
}
BENCHMARK(BM_AmbrelCommandDispatch);
} // namespace
