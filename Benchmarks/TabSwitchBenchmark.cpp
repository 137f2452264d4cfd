// A tab switch of the phone's navigation controller to a cached page: the
// bar press, the hand-over of the tab's page to the main thread by a worker
// thread, the push (a new page renderer sliding in) and the first drawing of
// the pushed page, against making the same page renderer for the same cached
// page alone and drawing it. Both draw the 320 x 320 page into a Cairo image
// in the same run, in pairs of one switch and one bare renderer timed next to
// each other, the two taking turns going first. "ratio" is the median over
// the pairs of the switch's time over the bare renderer's in the main
// thread's processor time (the work a switch costs; PairedRatio.h);
// "wall_ratio" the same in elapsed time, which adds the wait for the worker
// thread to be scheduled (it varies with the machine's load); "switch_us" and
// "bare_us" each side's median processor time. "store_us" is the data store's
// write alone (the median of 20), made at once: every press asks for one on a
// later turn of the run loop, where the main thread only copies the store for
// its writer thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cairo.h>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVGenericTableViewController.h"
#include "AmbrelSDK/UI/QVGlobalNavController.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "Platform/Clock.h"
#include "Platform/DeviceProfile.h"
#include "Platform/RunLoop.h"
#include "Tests/Support/ZipPackage.h"

#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"

namespace
{
typedef std::chrono::steady_clock Clock;

// Nothing listens there: the controller's own fetches fail at once.
const char* const kBase = "https://127.0.0.1:9/";

bool MakeTheme(std::string& home)
{
    char pattern[] = "/tmp/zorva-tabbench-XXXXXX";
    home = mkdtemp(pattern);
    DeviceProfile profile = GetDeviceProfile();
    profile.SetHomeFolder(home);
    profile.SetBundlePath(home + "/Bundle");
    SetDeviceProfile(profile);
    // Loaders made by an earlier benchmark keep their own home's paths.
    QVTheming::releaseSharedInstance();
    QVFetchManager::releaseSharedInstance();
    QVDataStore::ReleaseSharedInstance();
    QVLoginHandler::ReleaseSharedInstance();
    std::filesystem::create_directories(home + "/Bundle");
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 50);
    cairo_t* context = cairo_create(picture);
    cairo_set_source_rgb(context, 0.2, 0.3, 0.6);
    cairo_paint(context);
    cairo_destroy(context);
    const std::string png = home + "/row.png";
    cairo_surface_write_to_png(picture, png.c_str());
    cairo_surface_destroy(picture);
    std::ifstream in(png, std::ios::binary);
    const std::string pictureBytes((std::istreambuf_iterator<char>(in)), {});
    const std::string bar = R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":160},
        {"id":"profiletab","type":"tab","href":"profile.cuid","x":0,"y":0,"w":80,"h":80},
        {"id":"gamestab","type":"tab","href":"games.cuid","x":80,"y":0,"w":80,"h":80}]})";
    const std::pair<std::string, std::string> entries[] = {
        {"TabBench/master.ctd", R"({"text":"F0E8D8","tablebackgroundcolor":"203040"})"},
        {"TabBench/row.ctd", R"({"items":[
            {"id":"background","type":"image","themesrc":"images/row.png","x":0,"y":0,"w":320,"h":50},
            {"id":"title","type":"onelinetext","x":10,"y":4,"w":280,"h":20,"size":16,"color":"text"},
            {"id":"body","type":"onelinetext","x":10,"y":26,"w":280,"h":20,"size":12,"color":"text"}]})"},
        {"TabBench/images/row.png", pictureBytes},
        {"TabBench/globalnav_portrait.ctd", bar},
        {"TabBench/globalnav_landscape.ctd", bar},
    };
    return WriteZipPackage(home + "/Bundle/TabBench.ambreltheme", entries) &&
           QVTheming::sharedInstance().setCurrentTheme("TabBench").has_value();
}

// A page of ten rows, answered and cached as the fetch manager keeps it.
std::shared_ptr<QVUIDescription> CachePage(const std::string& name)
{
    ServerDataTree items = ServerDataTree::array();
    for (int i = 0; i < 10; ++i)
        items.push_back(
            {{"type", "row"}, {"title", name + " " + std::to_string(i)}, {"body", "Three new quests"}});
    ServerDataTree envelope = {{"meta", {{"type", "uidesc"}, {"timestamp", 0}}},
                               {"data", {{"title", name}, {"groups", {{{"items", items}}}}}}};
    auto page = std::dynamic_pointer_cast<QVUIDescription>(
        QVAbstractServerData::serverDataFromJSONData(envelope.dump()));
    page->_url = std::string(kBase) + name + ".cuid";
    QVFetchManager::sharedInstance().serverDataFinishedNetworkOpWithStatus(*page, kNetworkOpSuccess);
    return std::dynamic_pointer_cast<QVUIDescription>(
        QVFetchManager::sharedInstance().serverDataForURL(page->_url));
}

void BM_TabSwitchAgainstBarePageRenderer(benchmark::State& state)
{
    std::string home;
    if (!MakeTheme(home))
    {
        CheckRan(state, false, "no theme");
        return;
    }
    // At the end (after the controller has gone): the loaders that point into the home, then the home.
    struct RemoveHome
    {
        std::string path;
        ~RemoveHome()
        {
            QVTheming::releaseSharedInstance();
            QVFetchManager::releaseSharedInstance();
            QVDataStore::ReleaseSharedInstance();
            QVLoginHandler::ReleaseSharedInstance();
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removeHome{home};
    FakeTimeSource clock;
    ScopedTimeSource scoped(clock);
    ServerDataSessionHooks hooks = GetServerDataSessionHooks();
    hooks.sdkBaseURL = [] { return std::string(kBase); };
    SetServerDataSessionHooks(hooks);
    QVSessionInterface::sharedInstance().setCurrentDeviceOrientation(1);
    if (QVLoginHandler* login = QVLoginHandler::SharedInstance())
        login->SetIsFirstUiActivationToday(false);
    const std::shared_ptr<QVUIDescription> pages[] = {CachePage("profile"), CachePage("games")};
    const char* const tabs[] = {"profiletab", "gamestab"};
    const char* const hrefs[] = {"profile.cuid", "games.cuid"};
    if (!pages[0] || !pages[1])
    {
        CheckRan(state, false, "pages not cached");
        return;
    }

    QVGlobalNavController controller(std::string("profiletab"), std::nullopt, true);
    controller.rootView();
    // Its own requests (the navigation description, the tab prefetch) have nobody to answer them: dropped.
    QVFetchManager::sharedInstance().stopFetching();
    QVSkinnedView* bar = controller._portraitNavBarView();
    if (bar == nullptr || controller._primaryViewController() == nullptr)
    {
        CheckRan(state, false, "no bar or no launch page");
        return;
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 320);
    // Each side returns its main-thread processor seconds and its elapsed seconds; what follows the
    // timing (the slide's end, the renderer's going) is done before the other side starts.
    bool pushed = true, bareDrew = true;
    const auto timeSwitch = [&](int next) -> std::pair<double, double>
    {
        const double start = PairWallSeconds();
        const double cpu = PairThreadSeconds();
        controller.skinnedViewButtonPressedWithId(*bar, tabs[next], "tab", std::string(hrefs[next]));
        // The main thread's next turns, until the worker has handed the page over.
        while (controller._backgroundThreadRunning())
        {
            RunMainRunLoopOnce();
            if (controller._backgroundThreadRunning())
                std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        QVNavPage* incoming = controller._incomingViewController();
        if (incoming == nullptr || incoming->currentUIDescription() != pages[next])
        {
            pushed = false;
            return {0, 0};
        }
        cairo_t* context = cairo_create(surface);
        RenderView(context, incoming->viewController()->GetView());
        cairo_destroy(context);
        const std::pair<double, double> seconds{PairThreadSeconds() - cpu, PairWallSeconds() - start};
        // The slide ends and the page left behind goes, outside the timing (as the bare renderer's end).
        clock.AdvanceSeconds(0.3);
        for (int turn = 0; turn < 5; ++turn)
            RunMainRunLoopOnce();
        // Each press logs the tab's activation and writes the data store on a later turn; the log is
        // handed on as the session does, so that it does not grow from one switch to the next.
        if (QVDataStore* store = QVDataStore::SharedInstance())
            store->MoveUsageDataToReadyToGo();
        return seconds;
    };
    const auto timeBare = [&](int next) -> std::pair<double, double>
    {
        // The same page's renderer, made and drawn alone.
        const double start = PairWallSeconds();
        const double cpu = PairThreadSeconds();
        auto renderer = std::make_shared<QVGenericTableViewController>(
            pages[next], std::make_shared<ServerDataTree>(ServerDataTree::object()), nullptr, std::nullopt,
            std::nullopt, false);
        PlatformView& view = renderer->GetView();
        view.SetBounds({0, 0, 320, 320});
        view.SetFrame({0, 0, 320, 320});
        cairo_t* context = cairo_create(surface);
        RenderView(context, view);
        cairo_destroy(context);
        const std::pair<double, double> seconds{PairThreadSeconds() - cpu, PairWallSeconds() - start};
        // The page's rows were laid out and drawn (320 high shows the first of its ten).
        bareDrew = bareDrew && !renderer->tableView().VisibleCells().empty();
        renderer->willDealloc();
        renderer.reset();
        for (int turn = 0; turn < 5; ++turn)
            RunMainRunLoopOnce();
        return seconds;
    };
    // A switch to each tab and back, and a bare renderer of each page, untimed: the process's first
    // drawing of these pages filled the text and picture caches inside the first repetition's timing.
    timeSwitch(1);
    timeBare(1);
    timeSwitch(0);
    timeBare(0);
    PairedRatio cpuPairs, wallPairs;
    int switches = 0;
    for (auto _ : state)
    {
        for (int round = 0; round < 20 && pushed; ++round)
        {
            const int next = (round + 1) % 2; // the launch page is on the first tab
            std::pair<double, double> switched, bare;
            // The order turns every two pairs, so that each tab is switched to first as often as second.
            if (cpuPairs.Pairs() / 2 % 2 == 0)
            {
                switched = timeSwitch(next);
                bare = timeBare(next);
            }
            else
            {
                bare = timeBare(next);
                switched = timeSwitch(next);
            }
            if (!pushed)
                break;
            cpuPairs.Add(switched.first, bare.first);
            wallPairs.Add(switched.second, bare.second);
            ++switches;
        }
    }
    // Each check called in every repetition, so that one that failed fails every later one too (RunCheck.h).
    CheckRan(state, pushed, "the tab's cached page was not pushed") &&
        CheckRan(state, bareDrew, "a bare renderer showed none of the page's rows");
    {
        // The data store's write that each press asks for, made on the main thread.
        std::vector<double> writes;
        for (int i = 0; i < 20; ++i)
        {
            const double cpu = PairThreadSeconds();
            QVDataStore::SharedInstance()->WriteToFile();
            writes.push_back(PairThreadSeconds() - cpu);
        }
        state.counters["store_us"] = PairedRatio::Median(writes) * 1e6;
    }
    state.counters["switch_us"] = cpuPairs.EngineSeconds() * 1e6;
    state.counters["bare_us"] = cpuPairs.BareSeconds() * 1e6;
    state.counters["ratio"] = cpuPairs.Ratio();
    state.counters["wall_ratio"] = wallPairs.Ratio();
    state.counters["switches"] = switches;
    cairo_surface_destroy(surface);
    RunMainRunLoopOnce();
}

BENCHMARK(BM_TabSwitchAgainstBarePageRenderer)->Iterations(5);
} // namespace
