// One animation frame of the pull tab (its panels sliding open over the
// window, a page of rows shown in the panel) drawn through the view kit, against the bare composite of the same
// window once the slide has ended (the same views at rest, no animation to
// sample). Both draw the 320 x 480 window into a Cairo image, in the same run,
// on wall time. "ratio" is the median over pairs of one frame and the bare
// composite drawn next after it, of the frame's time over the composite's
// (PairedRatio.h); "frame_us" and "bare_us" are each side's median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "Platform/Clock.h"
#include "Platform/DeviceProfile.h"
#include "Platform/RunLoop.h"
#include "Tests/Support/ZipPackage.h"

#include "Benchmarks/OutputMarks.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/RunCheck.h"
#include "Benchmarks/ThrowAwayHome.h"

namespace
{

// The theme in the home's bundle folder.
bool MakeTheme(const std::string& home)
{
    // A theme loaded by an earlier benchmark of this process would keep its paths.
    QVTheming::releaseSharedInstance();
    const std::string picture = home + "/panel.png";
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 380);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgba(context, 0.2, 0.3, 0.6, 0.9);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_write_to_png(surface, picture.c_str());
    cairo_surface_destroy(surface);
    std::ifstream in(picture, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), {});
    const std::string skin =
        R"({"items":[{"id":"background","type":"image","image":"images/panel.png","x":0,"y":0,"w":320,"h":380},
        {"id":"newstab","type":"tab","x":0,"y":0,"w":60,"h":25,"image":"images/panel.png","expandimage":"images/panel.png",
         "contractimage":"images/panel.png"}]})";
    const std::pair<std::string, std::string> entries[] = {
        {"Bench/master.ctd", R"({"text":"F0E8D8"})"},
        {"Bench/images/panel.png", png},
        {"Bench/pulltab/bottom/news_portrait.ctd", skin},
        {"Bench/pulltab/bottom/news_landscape.ctd", skin},
    };
    return WriteZipPackage(home + "/Bundle/Bench.ambreltheme", entries) &&
           QVTheming::sharedInstance().setCurrentTheme("Bench").has_value();
}

// A page of ten coloured rows, standing for the page renderer's table.
class BenchPage : public QVPullTabPage
{
public:
    explicit BenchPage(std::shared_ptr<QVUIDescription> page) : m_Page(std::move(page))
    {
        m_View.SetBackgroundColor({0.9f, 0.9f, 0.85f, 1});
        for (int i = 0; i < 10; ++i)
        {
            m_Rows[i].SetFrame({0, float(i * 32), 320, 31});
            m_Rows[i].SetBackgroundColor({0.2f + 0.05f * float(i), 0.4f, 0.6f, 1});
            m_View.AddSubview(m_Rows[i]);
        }
    }
    PlatformView& view() override { return m_View; }
    std::shared_ptr<QVUIDescription> uiDescription() const override { return m_Page; }
    std::optional<float> heightOfRow(int, int) const override { return 32.0f; }
    bool rowReadyForDisplay() const override { return true; }
    void scrollToRow(int, int, ScrollPosition, bool) override {}
    PlatformPoint contentOffset() const override { return {0, 0}; }
    void setContentOffset(PlatformPoint) override {}
    void clearSelection() override {}

private:
    PlatformView m_View;
    PlatformView m_Rows[10];
    std::shared_ptr<QVUIDescription> m_Page;
};

struct NoDelegate : QVPullTabViewControllerDelegate
{
    void onPullTabViewControllerDeactivated() override {}
};

void BM_PullTabFrameAgainstBareComposite(benchmark::State& state)
{
    // A home of each run's own, gone again at its end.
    ThrowAwayHome home("zorva-pulltabbench", true);
    if (!MakeTheme(home.Path()))
    {
        CheckRan(state, false, "no theme");
        return;
    }
    FakeTimeSource clock;
    ScopedTimeSource scoped(clock);
    PlatformView window({0, 0, 320, 480});
    window.SetBackgroundColor({0.1f, 0.1f, 0.1f, 1});
    NoDelegate delegate;
    QVPullTabRequest request;
    request.delegate = &delegate;
    request.portraitView = "pulltab/bottom/news_portrait";
    request.landscapeView = "pulltab/bottom/news_landscape";
    request.parentView = &window;
    request.state = 1;
    request.frameData = std::make_shared<ServerDataTree>(ServerDataTree::parse(
        R"({"iPhoneFrames":[{"id":"portrait","x":0,"y":480,"w":320,"h":380},{"id":"landscapeleft","x":0,"y":320,"w":480,"h":380}]})"));
    QVPullTabViewController pullTab(request);
    pullTab.setTwoStageMode(true);
    if (pullTab.portraitPanel() == nullptr)
    {
        CheckRan(state, false, "no panels");
        return;
    }
    QVSetPullTabPageFactory([](const QVPullTabPageRequest& page, QVPullTabViewController&)
                            { return std::make_unique<BenchPage>(page.page); });
    pullTab.pushView(std::make_shared<QVUIDescription>("https://bench/inbox.cuid", 10, 0, 2), std::nullopt, 0, false);
    clock.AdvanceSeconds(1);
    RunMainRunLoopOnce();
    if (pullTab.primaryPage() == nullptr)
    {
        CheckRan(state, false, "no page");
        return;
    }

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 480);
    // Both draw into the one surface: each must paint the window's background
    // in its top left again (above the panels), as an untimed draw left it.
    OutputMarks marks;
    marks.Add(cairo_image_surface_get_data(surface) + 10 * cairo_image_surface_get_stride(surface) + 10 * 4,
              4, 4);
    cairo_t* first = cairo_create(surface);
    RenderView(first, window);
    cairo_destroy(first);
    cairo_surface_flush(surface);
    marks.Record();
    const auto mark = [&]
    {
        cairo_surface_flush(surface);
        marks.Mark();
        cairo_surface_mark_dirty(surface);
    };
    const auto written = [&]
    {
        cairo_surface_flush(surface);
        return marks.Written();
    };
    bool drewEach = true;
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int round = 0; round < 20; ++round)
        {
            // The frame goes first in every pair: the window at rest is the end of the
            // slide the frame sampled, so the two cannot trade places.
            // Half-way through the slide: the panels' places are sampled from the animation.
            pullTab.changeState();
            clock.AdvanceSeconds(0.25);
            mark();
            cairo_t* context = cairo_create(surface);
            double start = PairWallSeconds();
            RenderView(context, window);
            const double frame = PairWallSeconds() - start;
            cairo_destroy(context);
            drewEach = drewEach && written();

            // The slide over: the same window at rest.
            clock.AdvanceSeconds(1);
            RunMainRunLoopOnce();
            mark();
            context = cairo_create(surface);
            start = PairWallSeconds();
            RenderView(context, window);
            pairs.Add(frame, PairWallSeconds() - start);
            cairo_destroy(context);
            drewEach = drewEach && written();
        }
    }
    // Both drew the window each time: its background (not 0) fills the top left.
    cairo_surface_flush(surface);
    const uint32_t drawn = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface))[10 * 320 + 10];
    cairo_surface_destroy(surface);
    if (CheckRan(state, drewEach && drawn != 0, "the window was not drawn"))
    {
        state.counters["frame_us"] = pairs.EngineSeconds() * 1e6;
        state.counters["bare_us"] = pairs.BareSeconds() * 1e6;
        state.counters["ratio"] = pairs.Ratio();
    }
    pullTab.deactivateWithAnimation(false);
    QVSetPullTabPageFactory(nullptr);
    QVTheming::releaseSharedInstance();
}
BENCHMARK(BM_PullTabFrameAgainstBareComposite)->Iterations(5);
} // namespace
