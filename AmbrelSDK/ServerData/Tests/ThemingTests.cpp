#include <filesystem>
#include <fstream>
#include <minizip/zip.h>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"

namespace fs = std::filesystem;

namespace
{
struct Entry
{
    std::string name;
    std::string bytes;
    bool link = false;
};

std::string Png(int width, int height)
{
    ServerImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width * height), 0xFF336699u);
    std::vector<uint8_t> bytes;
    EncodeServerImageAsPNG(image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

class ThemingTest : public ServerDataTest
{
protected:
    void SetUp() override
    {
        ServerDataTest::SetUp();
        QVTheming::releaseSharedInstance();
        m_Bundle = m_Home + "/Bundle";
        fs::create_directories(m_Bundle);
        DeviceProfile profile = GetDeviceProfile();
        profile.SetBundlePath(m_Bundle);
        SetDeviceProfile(profile);
    }
    void TearDown() override
    {
        QVTheming::releaseSharedInstance();
        ServerDataTest::TearDown();
    }
    void Package(const std::string& theme, const std::vector<Entry>& entries)
    {
        zipFile zip = zipOpen64((m_Bundle + "/" + theme + ".ambreltheme").c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        for (const Entry& entry : entries)
        {
            zip_fileinfo info{};
            if (entry.link)
                info.external_fa = (0120777u << 16);
            ASSERT_EQ(zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                           Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0),
                      ZIP_OK);
            zipWriteInFileInZip(zip, entry.bytes.data(), unsigned(entry.bytes.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }
    static std::vector<Entry> GoodTheme(const std::string& root = "Theme/")
    {
        return {
            {root + "master.ctd", R"({"tablebackgroundcolor":"FF000080","highlight":"00FF00","tableitemshaveseparator":"1"})"},
            {root + "globalnav_portrait.ctd", R"({"items":[{"id":"giftingtab","type":"tab"}]})"},
            {root + "globalnav_landscape.ctd", R"({"items":[{"id":"challengestab","type":"tab","x":1,"y":"2.5"}]})"},
            {root + "images/a@2x.png", Png(4, 6)},
            {root + "images/b.png", Png(3, 3)},
            {root + "images/b@2x.png", Png(6, 6)},
        };
    }
    std::string m_Bundle;
};

TEST_F(ThemingTest, RootIsTheSingleFolderBesideMacMetadata)
{
    std::vector<Entry> entries = GoodTheme();
    entries.push_back({"__MACOSX/Theme/._master.ctd", "junk"});
    Package("good", entries);
    QVTheming& theming = QVTheming::sharedInstance();
    QVError error;
    EXPECT_FALSE(theming.validateTheme(error));
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.domain, "AmbrelTheme");
    EXPECT_EQ(theming.setCurrentTheme("good").value_or(""), "good");
    EXPECT_EQ(theming.currentThemePath().value_or(""), Documents() + "/ambrel_themes/good/Theme");
    EXPECT_TRUE(theming.validateTheme(error));
    EXPECT_EQ(theming.themeCapsString().value_or("<nil>"), "giftingtab,challengestab");
    EXPECT_EQ(theming.getMasterConfigTableSeparatorStyle(), 1);
    EXPECT_EQ(theming.colorForItemValue("highlight"), (ThemeColor{0, 255 / 256.0f, 0, 1}));
    const ThemeRect rect = QVTheming::dimensionsFromItem(
        *QVTheming::itemForId("challengestab", *theming.getSkinDescription("globalnav_landscape")));
    EXPECT_EQ(rect.x, 1.0f);
    EXPECT_EQ(rect.y, 2.5f);
    EXPECT_EQ(rect.w, 0.0f);
    EXPECT_TRUE(std::isinf(QVTheming::dimensionsFromItem(ServerDataTree::object()).x));

    QVTheming::releaseSharedInstance();
    Package("flat", {{"master.ctd", "{\"a\":\"1\"}"}, {"one.ctd", "{}"}, {"two.ctd", "{}"}});
    QVTheming& again = QVTheming::sharedInstance();
    EXPECT_EQ(again.setCurrentTheme("flat").value_or(""), "flat");
    EXPECT_FALSE(again.validateTheme(error));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, "The theme master dictionary data is missing");
    EXPECT_FALSE(again.themeCapsString().has_value());
    // Only the newest theme is left unpacked.
    EXPECT_FALSE(fs::exists(Documents() + "/ambrel_themes/good"));
}

TEST_F(ThemingTest, RefusedPackagesLeaveThePreviousThemeUsable)
{
    Package("good", GoodTheme());
    QVTheming& theming = QVTheming::sharedInstance();
    ASSERT_EQ(theming.setCurrentTheme("good").value_or(""), "good");
    std::ofstream(m_Bundle + "/broken.ambreltheme") << "not a zip";
    Package("dotdot", {{"Theme/master.ctd", "{}"}, {"../x", "escaped"}});
    Package("backslash", {{"Theme\\..\\..\\y", "escaped"}});
    Package("absolute", {{"/tmp/serverdata-absolute-entry", "escaped"}});
    Package("link", {{"Theme/master.ctd", "{}"}, {"Theme/l", "/etc/passwd", true}});
    struct Case
    {
        const char* theme;
        const char* message;
    } cases[] = {
        {"missing", "Unable to find theme file"},
        {"https://h/theme", "Unable to find theme file"},
        {"..", "Unable to find theme file"},
        {"broken", "Unable to open theme file"},
        {"dotdot", "Unable to unzip theme file"},
        {"backslash", "Unable to unzip theme file"},
        {"absolute", "Unable to unzip theme file"},
        {"link", "Unable to unzip theme file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.theme);
        QVError error;
        std::string path;
        EXPECT_FALSE(theming.unzipThemeToLocalStore(c.theme, error, &path));
        EXPECT_EQ(error.domain, "Ambrel");
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(error.localizedDescription, c.message);
        EXPECT_TRUE(theming.validateTheme(error));
    }
    // A new process whose first selection fails has no theme, and the old one is still on disk.
    QVTheming::releaseSharedInstance();
    EXPECT_FALSE(QVTheming::sharedInstance().setCurrentTheme("dotdot").has_value());
    EXPECT_FALSE(fs::exists(Documents() + "/x"));
    EXPECT_FALSE(fs::exists(m_Home + "/y"));
    EXPECT_FALSE(fs::exists(Documents() + "/ambrel_themes/x"));
    EXPECT_FALSE(fs::exists("/tmp/serverdata-absolute-entry"));
    EXPECT_FALSE(fs::exists(Documents() + "/ambrel_themes.unpacking"));
    EXPECT_TRUE(fs::exists(Documents() + "/ambrel_themes/good/Theme/master.ctd"));
}

TEST_F(ThemingTest, DoubleResolutionImagesAndTheSingleResolutionCopy)
{
    Package("good", GoodTheme());
    QVTheming& theming = QVTheming::sharedInstance();
    theming.setCurrentTheme("good");
    const std::string root = *theming.currentThemePath();

    std::shared_ptr<ServerImage> image = theming.getImageFromPath("theme://images/a.png");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4); // the double-resolution picture, unscaled
    EXPECT_FALSE(fs::exists(root + "/images/a.png")); // written on the next run-loop pass
    RunMainRunLoopOnce();
    ASSERT_TRUE(fs::exists(root + "/images/a.png"));
    EXPECT_FALSE(fs::exists(root + "/images/a@2x.png"));
    std::shared_ptr<ServerImage> copy = theming.getImageFromPath("images/a.png");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->width, 2);
    EXPECT_EQ(copy->height, 3);
    EXPECT_EQ(theming.getImageFromPath("images/b.png")->width, 3);

    // Paths from skins and pages stay inside the theme.
    fs::create_directories(Documents() + "/ambrel_themes/good/outside");
    std::ofstream(Documents() + "/ambrel_themes/good/outside/c.png") << Png(2, 2);
    for (const char* path : {"../outside/c.png", "/etc/passwd", "images/../../outside/c.png", "", "images/none.png"})
        EXPECT_EQ(theming.getImageFromPath(path), nullptr) << path;
}

TEST_F(ThemingTest, DoubleResolutionScreensPreferTheVariant)
{
    ServerDataSessionHooks hooks = GetServerDataSessionHooks();
    hooks.screenScale = [] { return 2.0; };
    SetServerDataSessionHooks(hooks);
    Package("good", GoodTheme());
    QVTheming& theming = QVTheming::sharedInstance();
    theming.setCurrentTheme("good");
    EXPECT_EQ(theming.getImageFromPath("images/b.png")->width, 6);
    EXPECT_EQ(theming.getImageFromPath("images/a.png")->width, 4);
    RunMainRunLoopOnce();
    EXPECT_TRUE(fs::exists(*theming.currentThemePath() + "/images/a@2x.png"));
}

TEST(Theming, ColoursPathsAndCaps)
{
    struct ColourCase
    {
        const char* text;
        ThemeColor expected;
    } colours[] = {
        {"FF000080", {0.99609375f, 0, 0, 0.5f}},
        {"FFFFFF", {255 / 256.0f, 255 / 256.0f, 255 / 256.0f, 1}},
        {"00000000", {0, 0, 0, 0}},
        {"0000FF0", {0, 0, 255 / 256.0f, 1}}, // seven characters: no alpha
        {"zz10", {0, 16 / 256.0f, 0, 1}},    // unreadable and missing pairs count as 0
    };
    for (const ColourCase& c : colours)
        EXPECT_EQ(QVTheming::uiColorFromString(c.text), c.expected) << c.text;

    struct PathCase
    {
        const char* path;
        const char* expected;
    } paths[] = {
        {"images/tab.png", "images/tab@2x.png"},
        {"images/icon", "images/icon@2x"},
        {"dir.v/icon", "dir.v/icon@2x"},
        {"a.b.png", "a.b@2x.png"},
    };
    for (const PathCase& c : paths)
        EXPECT_EQ(QVTheming::at2xStringFromPath(c.path), c.expected);
}

TEST_F(ThemingTest, CapsAreEmptyForAThemeWithoutTheOptionalParts)
{
    Package("plain", {{"Theme/master.ctd", R"({"a":"FFFFFF"})"}});
    QVTheming& theming = QVTheming::sharedInstance();
    theming.setCurrentTheme("plain");
    EXPECT_EQ(theming.themeCapsString().value_or("<nil>"), "");
}

TEST(Theming, DialogDescriptionsAndTheBackBar)
{
    QVTheming& theming = QVTheming::sharedInstance();
    std::shared_ptr<QVUIDescription> none = theming.uiDescriptionForNoConnection();
    EXPECT_EQ(none->_fetchPriority, 10000);
    EXPECT_TRUE(none->_url.empty());
    EXPECT_EQ((*none->_mainDataDictionary)["uitype"], "dialog_onebutton");
    EXPECT_EQ((*none->flatUIElement())["title"], "Internet Unavailable");
    EXPECT_EQ((*none->flatUIElement())["buttontext1"], "OK");
    EXPECT_EQ((*theming.uiDescriptionForTwoButtonDialog("t", "b", "1", "2")->flatUIElement())["buttontext2"], "2");

    QVUIDescription page("https://h/p.cuid", 0, 0);
    page._mainDataDictionary = std::make_shared<ServerDataTree>(
        ServerDataTree::parse(R"({"groups":[{"items":[{"type":"row"}]}]})"));
    QVTheming::addBackButttonBarToUiDescription(&page);
    QVTheming::addBackButttonBarToUiDescription(&page);
    ASSERT_EQ(page.itemsInGroup(0), 2);
    EXPECT_EQ(page.elementTypeForItem(0, 0), "back_bar");
    EXPECT_EQ((*page.elementForItem(0, 0))["backtext"], "Back");
    QVUIDescription empty("https://h/e.cuid", 0, 0);
    QVTheming::addBackButttonBarToUiDescription(&empty);
    EXPECT_FALSE(empty.dataAvailable());
    QVTheming::releaseSharedInstance();
}
} // namespace
