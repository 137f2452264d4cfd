// A skinned row (a background picture read from the theme and two one-line
// texts) drawn through the interface kit (QVSkinnedView, the theme loader,
// RenderView) against the bare Cairo and Pango calls drawing the same: the
// picture read from its PNG file and painted scaled, two Pango layouts shown.
// In the same run, on wall time: "ratio" is the median over pairs of one kit
// draw and one bare draw timed next to each other, the two taking turns going
// first, of the kit's time over the bare one's (PairedRatio.h); "kit_us" and
// "bare_us" are each side's median. Each repetition starts after an untimed
// draw of each side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <minizip/zip.h>
#include <nlohmann/json.hpp>
#include <pango/pangocairo.h>

#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"
#include "Platform/DeviceProfile.h"

#include "Benchmarks/OutputMarks.h"
#include "Benchmarks/PairedRatio.h"
#include "Benchmarks/PairedSetUp.h"
#include "Benchmarks/RunCheck.h"
#include "Benchmarks/ThrowAwayHome.h"

namespace
{

std::string ThemeFolder()
{
    static std::string folder;
    if (!folder.empty())
        return folder;
    static ThrowAwayHome made("zorva-skinbench", true, ThrowAwayHome::kForTheProcess);
    const std::string& home = made.Path();
    folder = home + "/Source";
    std::filesystem::create_directories(folder + "/images");
    std::ofstream(folder + "/master.ctd") << R"({"text":"F0E8D8"})";
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 50);
    cairo_t* context = cairo_create(picture);
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, 320, 50);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 0.2, 0.3, 0.6);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 0.8, 0.4, 0.2);
    cairo_set_source(context, ramp);
    cairo_paint(context);
    cairo_pattern_destroy(ramp);
    cairo_destroy(context);
    cairo_surface_write_to_png(picture, (folder + "/images/row.png").c_str());
    cairo_surface_destroy(picture);
    // The theme package, unpacked by the theme loader.
    zipFile zip = zipOpen64((home + "/Bundle/Bench.ambreltheme").c_str(), APPEND_STATUS_CREATE);
    for (const char* name : {"master.ctd", "images/row.png"})
    {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, (std::string("Bench/") + name).c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                            Z_DEFLATED, Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    QVTheming::sharedInstance().setCurrentTheme("Bench");
    return folder;
}

void BareRow(cairo_t* context, const std::string& picturePath, PangoContext* pango)
{
    cairo_surface_t* picture = cairo_image_surface_create_from_png(picturePath.c_str());
    cairo_save(context);
    cairo_scale(context, 320.0 / cairo_image_surface_get_width(picture), 50.0 / cairo_image_surface_get_height(picture));
    cairo_set_source_surface(context, picture, 0, 0);
    cairo_paint(context);
    cairo_restore(context);
    cairo_surface_destroy(picture);
    const char* texts[2] = {"Dravenmoor news", "Three new quests wait"};
    const double tops[2] = {4, 26};
    const int sizes[2] = {16, 12};
    for (int i = 0; i < 2; ++i)
    {
        PangoLayout* layout = pango_layout_new(pango);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
        pango_font_description_set_absolute_size(font, sizes[i] * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, texts[i], -1);
        pango_layout_set_width(layout, 280 * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        cairo_set_source_rgb(context, 0.94, 0.91, 0.85);
        cairo_move_to(context, 10, tops[i]);
        pango_cairo_show_layout(context, layout);
        g_object_unref(layout);
    }
}

void BM_SkinnedRowAgainstBareCairoPango(benchmark::State& state)
{
    const std::string folder = ThemeFolder();
    auto skin = std::make_shared<ServerDataTree>(ServerDataTree::parse(R"({"items":[
        {"id":"background","type":"image","themesrc":"images/row.png","x":0,"y":0,"w":320,"h":50},
        {"id":"title","type":"onelinetext","x":10,"y":4,"w":280,"h":20,"size":16,"color":"text"},
        {"id":"body","type":"onelinetext","x":10,"y":26,"w":280,"h":20,"size":12,"color":"text"}]})"));
    auto element = std::make_shared<ServerDataTree>(
        ServerDataTree::parse(R"({"type":"row","title":"Dravenmoor news","body":"Three new quests wait"})"));
    QVSkinnedView view(element, skin, {0, 0, 320, 50}, nullptr, false);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 320, 50);
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* pango = pango_font_map_create_context(map);
    // Each side's drawing context is made before the pair and goes after it, outside the timing.
    cairo_t* kitContext = nullptr;
    cairo_t* bareContext = nullptr;
    const std::string picturePath = folder + "/images/row.png";
    const auto kitSide = [&] { RenderView(kitContext, view); };
    const auto bareSide = [&] { BareRow(bareContext, picturePath, pango); };
    // Both sides draw into the one surface: each must paint a pixel of the
    // picture (below the texts) again, as the untimed first pair left it.
    OutputMarks marks;
    marks.Add(cairo_image_surface_get_data(surface) + 48 * cairo_image_surface_get_stride(surface) + 300 * 4,
              4, 4);
    MarkedSides sides(marks);
    const auto beforeSide = [&]
    {
        cairo_surface_flush(surface);
        sides.BeforeSide();
        cairo_surface_mark_dirty(surface);
    };
    const auto drawPair = [&](int index)
    {
        kitContext = cairo_create(surface);
        bareContext = cairo_create(surface);
        const std::pair<double, double> pair =
            TimePairAfterSetUp(PairWallSeconds, index, beforeSide, kitSide, beforeSide, bareSide);
        cairo_destroy(kitContext);
        cairo_destroy(bareContext);
        cairo_surface_flush(surface);
        sides.Finish();
        return pair;
    };
    // The bare side's font map is new in every repetition while the kit's lives on in the
    // process: one untimed draw of each first fills both, as they are for every later draw.
    cairo_t* clear = cairo_create(surface);
    cairo_set_operator(clear, CAIRO_OPERATOR_CLEAR);
    cairo_paint(clear);
    cairo_destroy(clear);
    kitContext = cairo_create(surface);
    bareContext = cairo_create(surface);
    kitSide();
    bareSide();
    cairo_destroy(kitContext);
    cairo_destroy(bareContext);
    cairo_surface_flush(surface);
    marks.Record();
    PairedRatio pairs;
    for (auto _ : state)
    {
        for (int round = 0; round < 20; ++round)
            pairs.Add(drawPair(pairs.Pairs()));
    }
    // Both must have drawn the picture each time, or the ratio means nothing; and it is not blank.
    const uint32_t pixel = *reinterpret_cast<const uint32_t*>(
        cairo_image_surface_get_data(surface) + 48 * cairo_image_surface_get_stride(surface) + 300 * 4);
    CheckRan(state, sides.WroteEach() && pixel != 0, "a side did not draw the row's picture");
    state.counters["kit_us"] = pairs.EngineSeconds() * 1e6;
    state.counters["bare_us"] = pairs.BareSeconds() * 1e6;
    state.counters["ratio"] = pairs.Ratio();
    g_object_unref(pango);
    g_object_unref(map);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_SkinnedRowAgainstBareCairoPango)->Iterations(10);
} // namespace
