// Reloading and drawing a page of 50 rows through the page renderer (its
// table takes back its cells and updates them, the skins come from the theme
// loader's cache) against drawing the same 50 skinned views, made once,
// directly. Each row is a background picture and two one-line texts.
// In the same run, on wall time: "ratio" is the median over pairs of one page
// reload and draw and one direct draw timed next to each other, the two taking
// turns going first, of the first's time over the second's (PairedRatio.h);
// "page_us" and "direct_us" are each side's median.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVGenericTableViewController.h"
#include "Platform/DeviceProfile.h"
#include "Tests/Support/ZipPackage.h"

#include "Benchmarks/OutputMarks.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"
#include "Benchmarks/ThrowAwayHome.h"

namespace
{
constexpr int kRows = 50;
constexpr int kRowHeight = 50;

const char* const kRowSkin = R"({"items":[
    {"id":"background","type":"image","themesrc":"images/row.png","x":0,"y":0,"w":320,"h":50},
    {"id":"title","type":"onelinetext","x":10,"y":4,"w":280,"h":20,"size":16,"color":"text"},
    {"id":"body","type":"onelinetext","x":10,"y":26,"w":280,"h":20,"size":12,"color":"text"}]})";

// The theme in the home's bundle folder.
void MakeTheme(const std::string& home)
{
    // A theme loaded by an earlier benchmark of this process would keep its paths.
    QVTheming::releaseSharedInstance();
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
    const std::pair<std::string, std::string> entries[] = {
        {"PageBench/master.ctd", R"({"text":"F0E8D8","tablebackgroundcolor":"203040"})"},
        {"PageBench/row.ctd", kRowSkin},
        {"PageBench/images/row.png", pictureBytes},
    };
    WriteZipPackage(home + "/Bundle/PageBench.ambreltheme", entries);
    QVTheming::sharedInstance().setCurrentTheme("PageBench");
}

std::shared_ptr<QVUIDescription> MakePage()
{
    ServerDataTree items = ServerDataTree::array();
    for (int i = 0; i < kRows; ++i)
        items.push_back({{"type", "row"}, {"title", "Row " + std::to_string(i)}, {"body", "Three new quests wait"}});
    ServerDataTree envelope = {{"meta", {{"type", "uidesc"}, {"timestamp", 0}}},
                               {"data", {{"title", "Bench"}, {"groups", {{{"items", items}}}}}}};
    auto page = std::dynamic_pointer_cast<QVUIDescription>(QVAbstractServerData::serverDataFromJSONData(envelope.dump()));
    page->_url = "https://sdk.example/bench.cuid";
    return page;
}

void BM_PageReloadAgainstDirectSkinnedViews(benchmark::State& state)
{
    // A home of each run's own, gone again at its end.
    ThrowAwayHome home("zorva-pagebench", true);
    MakeTheme(home.Path());
    std::shared_ptr<QVUIDescription> page = MakePage();
    QVGenericTableViewController renderer(page, nullptr, nullptr, std::nullopt, std::nullopt, false);
    PlatformTableView& table = renderer.tableView();
    table.SetFrame({0, 0, 320, float(kRows * kRowHeight)});
    table.SetSeparatorStyle(PlatformTableView::kSeparatorNone);
    table.ReloadData();

    // The same rows as views of their own.
    auto skin = QVTheming::sharedInstance().getSkinDescription("row");
    std::vector<std::unique_ptr<QVSkinnedView>> views;
    for (int i = 0; i < kRows; ++i)
    {
        auto element = std::shared_ptr<ServerDataTree>(page->_mainDataDictionary, page->elementForItem(i, 0));
        views.push_back(std::make_unique<QVSkinnedView>(element, skin,
                                                        PlatformRect{0, float(i * kRowHeight), 320, kRowHeight},
                                                        nullptr, false));
    }
    PlatformView direct({0, 0, 320, float(kRows * kRowHeight)});
    direct.SetBackgroundColor(table.GetBackgroundColor());
    for (auto& view : views)
        direct.AddSubview(*view);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, kRows * kRowHeight);
    const int madeBefore = table.CellsHandedIn();
    // Each side's drawing context is made before the pair and goes after it, outside the timing.
    cairo_t* pageContext = nullptr;
    cairo_t* directContext = nullptr;
    const auto pageSide = [&]
    {
        table.ReloadData();
        RenderView(pageContext, table);
    };
    const auto directSide = [&] { RenderView(directContext, direct); };
    // Both sides draw into the one surface: each must paint a pixel of the last
    // row's picture (below its texts) again, as an untimed draw of the page left it.
    OutputMarks marks;
    marks.Add(cairo_image_surface_get_data(surface) +
                  ((kRows - 1) * kRowHeight + 48) * cairo_image_surface_get_stride(surface) + 300 * 4,
              4, 4);
    cairo_t* first = cairo_create(surface);
    RenderView(first, table);
    cairo_destroy(first);
    cairo_surface_flush(surface);
    marks.Record();
    MarkedSides sides(marks);
    const auto beforeSide = [&]
    {
        cairo_surface_flush(surface);
        sides.BeforeSide();
        cairo_surface_mark_dirty(surface);
    };
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int round = 0; round < 5; ++round)
        {
            pageContext = cairo_create(surface);
            directContext = cairo_create(surface);
            pairs.Add(TimePairAfterSetUp(PairWallSeconds, pairs.Pairs(), beforeSide, pageSide, beforeSide,
                                         directSide));
            cairo_destroy(pageContext);
            cairo_destroy(directContext);
            cairo_surface_flush(surface);
            sides.Finish();
        }
    }
    CheckRan(state, table.CellsHandedIn() == madeBefore && int(table.VisibleCells().size()) == kRows,
             "the reloads made new cells or left rows out");
    const uint32_t pixel = *reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(surface) +
        ((kRows - 1) * kRowHeight + 48) * cairo_image_surface_get_stride(surface) + 300 * 4);
    CheckRan(state, sides.WroteEach() && pixel != 0, "a side did not draw the last row's picture");
    state.counters["page_us"] = pairs.EngineSeconds() * 1e6;
    state.counters["direct_us"] = pairs.BareSeconds() * 1e6;
    state.counters["ratio"] = pairs.Ratio();
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_PageReloadAgainstDirectSkinnedViews)->Iterations(5);
} // namespace
