// The SDK's server data against the bare dependencies, timed in the same run
// on wall time, in pairs of one SDK run and one bare run next to each other,
// the two taking turns going first ("ratio" is the median over the pairs of
// the SDK's time over the bare time, PairedRatio.h; the "sdk" and "bare"
// counters each side's median):
//   exchange  a 100 KB page fetched through the exchange (URL connection on the
//             run loop, which sleeps on the connections' sockets between
//             passes, status, body) vs a bare libcurl easy GET of the same URL;
//             target at most 1.3
//   envelope  an envelope read into an object and written back vs a bare
//             nlohmann parse and dump of the same text; target at most 2
//   unpack    a theme package unpacked by the theme loader (checks, staging
//             folder, swap) vs a bare minizip loop extracting the same entries;
//             target at most 1.2
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <filesystem>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <nlohmann/json.hpp>
#include <unistd.h>


#include "AmbrelSDK/ServerData/ServerData.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Platform/DeviceProfile.h"
#include "Platform/RunLoop.h"
#include "Platform/URLConnection.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
struct Done : QVServerDataHTTPDelegate
{
    int status = -1;
    void serverDataFinishedNetworkOpWithStatus(QVAbstractServerData&, int reported) override { status = reported; }
};

size_t Discard(char*, size_t size, size_t count, void* into)
{
    *static_cast<size_t*>(into) += size * count;
    return size * count;
}

void BM_ServerDataExchange(benchmark::State& state)
{
    ServiceDouble service(false, 600.0);
    DoubleAnswer page;
    page.body = R"({"meta":{"type":"uidesc"},"data":{"text":")" + std::string(100 * 1024, 'x') + "\"}}";
    service.Script("/page.cuid", page);
    const std::string url = service.Base() + "page.cuid";
    size_t received = 0;
    Done done;
    std::shared_ptr<QVUIDescription> object;
    const auto bare = [&]
    {
        CURL* easy = curl_easy_init();
        received = 0;
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &received);
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
    };
    const auto sdk = [&]
    {
        object = std::make_shared<QVUIDescription>(url, 10, 0);
        done.status = -1;
        object->initiateGetWithDelegate(&done);
        while (done.status < 0)
        {
            RunMainRunLoopOnce();
            if (done.status < 0)
                WaitForURLConnections(0.01); // as the application's run loop sleeps on its sockets
        }
    };
    PairedRatio pairs;
    bool whole = true;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), sdk, bare);
        pairs.Add(pair);
        whole = whole && done.status == 0 && object->_receivedData.size() == page.body.size() &&
                received == page.body.size();
        object.reset();
        state.SetIterationTime(pair.first);
    }
    // Called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    if (!CheckRan(state, whole, "the page did not arrive whole"))
        return;
    state.counters["bare_ms"] = pairs.BareSeconds() * 1e3;
    state.counters["sdk_ms"] = pairs.EngineSeconds() * 1e3;
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_ServerDataExchange)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ServerDataEnvelope(benchmark::State& state)
{
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
    for (int i = 0; i < 200; ++i)
        data["entry" + std::to_string(i)] = {{"name", "player " + std::to_string(i)}, {"score", i * 37},
                                             {"rank", i}, {"flags", {true, false, nullptr}}};
    const std::string text =
        nlohmann::ordered_json{{"meta", {{"type", "leaderboard"}, {"timestamp", 1234567}}}, {"data", data}}.dump();
    size_t sink = 0;
    bool sameEach = true;
    size_t bareSize = 0, sdkSize = 0;
    const auto bare = [&] { bareSize = nlohmann::ordered_json::parse(text).dump().size(); };
    const auto sdk = [&] { sdkSize = QVAbstractServerData::serverDataFromJSONData(text)->JSONRepresentation()->size(); };
    PairedRatio pairs;
    for (auto _ : state)
    {
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), sdk, bare);
        pairs.Add(pair);
        // The envelope written again is the text read, as the bare round trip gives it.
        sameEach = sameEach && sdkSize == bareSize && bareSize == text.size();
        sink += bareSize + sdkSize;
        state.SetIterationTime(pair.first);
    }
    benchmark::DoNotOptimize(sink);
    if (!CheckRan(state, sameEach, "the envelope did not come back as long as it went in"))
        return;
    state.counters["bare_us"] = pairs.BareSeconds() * 1e6;
    state.counters["sdk_us"] = pairs.EngineSeconds() * 1e6;
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_ServerDataEnvelope)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The plain extraction loop: every entry into the folder, no checks.
void BareExtract(const std::string& package, const std::string& folder)
{
    unzFile zip = unzOpen64(package.c_str());
    std::vector<char> buffer(64 * 1024);
    for (int step = unzGoToFirstFile(zip); step == UNZ_OK; step = unzGoToNextFile(zip))
    {
        char name[1024];
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        std::filesystem::create_directories(path.parent_path());
        unzOpenCurrentFile(zip);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int got;
        while ((got = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0)
            if (write(fd, buffer.data(), size_t(got)) != got)
                break;
        close(fd);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
}

void BM_ThemeUnpack(benchmark::State& state)
{
    char folder[] = "/tmp/theme-bench-XXXXXX";
    const std::string home = mkdtemp(folder);
    const DeviceProfile saved = GetDeviceProfile();
    DeviceProfile profile = saved;
    profile.SetHomeFolder(home);
    profile.SetBundlePath(home);
    SetDeviceProfile(profile);
    const std::string package = home + "/bench.ambreltheme";
    zipFile zip = zipOpen64(package.c_str(), APPEND_STATUS_CREATE);
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += char('a' + (i * 7919) % 26);
    for (int i = 0; i < 120; ++i)
    {
        const std::string name = "Theme/images/part" + std::to_string(i % 6) + "/picture" + std::to_string(i) + ".png";
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
        for (int k = 0; k < 8; ++k)
            zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);

    // Each side's folder must hold the package's 120 entries whole after its run.
    const auto holdsEntries = [](const std::filesystem::path& folder)
    {
        std::error_code failed;
        size_t files = 0, bytes = 0;
        for (std::filesystem::recursive_directory_iterator entry(folder, failed), end;
             !failed && entry != end; entry.increment(failed))
            if (entry->is_regular_file())
                ++files, bytes += entry->file_size();
        return !failed && files == 120 && bytes == size_t(120) * 8 * 4096;
    };
    bool unpacked = true, bareUnpacked = true;
    const auto bare = [&] { BareExtract(package, home + "/bare/bench"); };
    const auto sdk = [&]
    {
        QVError error;
        unpacked = QVTheming::sharedInstance().unzipThemeToLocalStore("bench", error) && unpacked;
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        // The bare loop writes into a folder of its own that is gone first, outside the timing;
        // the loader's swap of its earlier folder is its own work.
        std::filesystem::remove_all(home + "/bare");
        const std::pair<double, double> pair = TimePair(PairWallSeconds, pairs.Pairs(), sdk, bare);
        pairs.Add(pair);
        state.SetIterationTime(pair.first);
        unpacked = unpacked &&
                   holdsEntries(std::filesystem::path(QVTheming::sharedInstance().themeRootPath()) / "bench");
        bareUnpacked = bareUnpacked && holdsEntries(home + "/bare/bench");
    }
    // Each check called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    CheckRan(state, unpacked, "the package did not unpack whole") &&
        CheckRan(state, bareUnpacked, "the bare loop did not extract the package whole");
    QVTheming::releaseSharedInstance();
    SetDeviceProfile(saved);
    std::filesystem::remove_all(home);
    state.counters["bare_ms"] = pairs.BareSeconds() * 1e3;
    state.counters["sdk_ms"] = pairs.EngineSeconds() * 1e3;
    state.counters["ratio"] = pairs.Ratio();
}
BENCHMARK(BM_ThemeUnpack)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
