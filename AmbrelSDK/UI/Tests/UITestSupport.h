#pragma once
// Shared set-up of the interface tests: a fixture theme packed into a
// temporary bundle and made current, pictures made in code, and a surface to
// draw views into.
#include <cairo.h>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSkinnedView.h"
#include "Platform/PlatformViews.h"
#include "Platform/URLConnection.h"
#include "Tests/Support/ZipPackage.h"

class UITest : public ServerDataTest
{
protected:
    void SetUp() override
    {
        ServerDataTest::SetUp();
        // The pages name hosts that do not exist: a name lookup failing at some
        // real moment would reach the interface at whatever step a test is in.
        // A test against a server of its own lifts the hold.
        HoldURLConnectionsForTests(true);
        QVTheming::releaseSharedInstance();
        QVDataStore::ReleaseSharedInstance();
        const std::string bundle = m_Home + "/Bundle";
        std::filesystem::create_directories(bundle);
        DeviceProfile profile = GetDeviceProfile();
        profile.SetBundlePath(bundle);
        SetDeviceProfile(profile);
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"Fixture/master.ctd", R"({"text":"F0E8D8","outline":"101020","tablebackgroundcolor":"203040"})"},
            {"Fixture/images/bg.png", TestPng(320, 50, 0)},
            {"Fixture/images/tab.png", TestPng(60, 40, 0xFF3060A0u)},
            {"Fixture/images/tabdown.png", TestPng(60, 40, 0xFFA06030u)},
            {"Fixture/images/on.png", TestPng(40, 30, 0xFF20C040u)},
            {"Fixture/images/placeholder.png", TestPng(8, 8, 0xFF808080u)},
            {"Fixture/images/global_components/badge.png", TestPng(22, 22, 0xFFD02020u)},
            {"Fixture/dialog_twobutton.ctd", R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":280,"h":280},
                {"id":"button1","type":"button","x":20,"y":200,"w":100,"h":40},
                {"id":"button2","type":"button","x":160,"y":200,"w":100,"h":40}]})"},
            {"Fixture/popup.ctd", R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":300,"h":50},
                {"id":"title","type":"onelinetext","x":10,"y":5,"w":280,"h":20,"size":14,"color":"text"}]})"},
        };
        ASSERT_TRUE(WriteZipPackage(bundle + "/Fixture.ambreltheme", entries));
        ASSERT_EQ(QVTheming::sharedInstance().setCurrentTheme("Fixture"), std::optional<std::string>("Fixture"));
        SetApplicationIconBadgeNumber(-7);
    }
    void TearDown() override
    {
        QVTheming::releaseSharedInstance();
        QVDataStore::ReleaseSharedInstance();
        ServerDataTest::TearDown();
        HoldURLConnectionsForTests(false);
    }
    // Replaces a picture of the unpacked theme (the loader reads pictures at every drawing).
    void WriteThemePicture(const std::string& path, const std::string& png)
    {
        std::ofstream(QVTheming::sharedInstance().currentThemePath().value_or("") + "/" + path, std::ios::binary) << png;
    }
    static std::shared_ptr<ServerDataTree> Tree(const char* json)
    {
        return std::make_shared<ServerDataTree>(ServerDataTree::parse(json));
    }
};

// A surface of the size in points at scale 1 with the view drawn into it.
class DrawnView
{
public:
    DrawnView(PlatformView& view, int width, int height)
        : m_Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
    {
        cairo_t* context = cairo_create(m_Surface);
        RenderView(context, view);
        cairo_destroy(context);
        cairo_surface_flush(m_Surface);
    }
    ~DrawnView() { cairo_surface_destroy(m_Surface); }
    uint32_t Pixel(int x, int y) const
    {
        const auto* data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(m_Surface));
        return data[y * cairo_image_surface_get_stride(m_Surface) / 4 + x];
    }
    // The bounding box of the pixels that match.
    PlatformRect Box(const std::function<bool(uint32_t)>& match) const
    {
        int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
        for (int y = 0; y < cairo_image_surface_get_height(m_Surface); ++y)
            for (int x = 0; x < cairo_image_surface_get_width(m_Surface); ++x)
                if (match(Pixel(x, y)))
                    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        if (maxX < 0)
            return {};
        return {float(minX), float(minY), float(maxX - minX + 1), float(maxY - minY + 1)};
    }
    cairo_surface_t* Surface() const { return m_Surface; }

private:
    cairo_surface_t* m_Surface;
};
