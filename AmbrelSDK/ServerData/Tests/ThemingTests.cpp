/*
 * Drives the theme loader end to end: packages are written as zips into a temporary bundle,
 * selected by name, unpacked below Documents/ambrel_themes, and then read back as skins, colours,
 * caps and pictures. Package and GoodTheme supply the input, and the fixture points the device
 * profile at folders inside the test's own home. The loader is one shared instance, so tests
 * release it to stand for the end of a process and then fetch a fresh reference. Work put off to
 * the run loop, such as writing a scaled picture, happens only when a test runs a pass. The last
 * tests cover the JPEG coder and the packer, whose output must be what the loader reads.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Tests/Support/CheckoutPaths.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Tools/ZorvaData/ThemePacker.h"

namespace fs = std::filesystem;

namespace
{
// One member of a package to be zipped. A name ending in a slash makes a folder, and names are
// written exactly as given, so that a test can also store ones that climb out of the theme.
struct Entry
{
    std::string name;
    std::string bytes;
    // Stores the member as a symbolic link, with bytes holding the link's target instead of a
    // file's content.
    bool link = false;
};

// Adds a bundle folder to the base fixture's temporary home. Since the bundle lies inside m_Home,
// the base TearDown deletes it with everything else.
class ThemingTest : public ServerDataTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it creates m_Home and installs the profile that is read back
        // below, so the bundle path is added to a profile that already has the temporary home.
        ServerDataTest::SetUp();
        // Drops an instance an earlier test may have left, whose selected theme would otherwise
        // still be current here.
        QVTheming::releaseSharedInstance();
        m_Bundle = m_Home + "/Bundle";
        fs::create_directories(m_Bundle);
        DeviceProfile profile = GetDeviceProfile();
        profile.SetBundlePath(m_Bundle);
        SetDeviceProfile(profile);
    }
    void TearDown() override
    {
        // The loader goes before the base removes the home folder and puts the old profile back,
        // because letting it go finishes its background deletions in that folder.
        QVTheming::releaseSharedInstance();
        ServerDataTest::TearDown();
    }
    // Writes the entries, in the given order, to "<theme>.ambreltheme" in the bundle, which is
    // where the loader looks a theme name up. An ASSERT that fails in here ends this helper only
    // and marks the test failed; the caller's next line still runs.
    void Package(const std::string& theme, const std::vector<Entry>& entries)
    {
        zipFile zip = zipOpen64((m_Bundle + "/" + theme + ".ambreltheme").c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(zip, nullptr);
        for (const Entry& entry : entries)
        {
            zip_fileinfo info{};
            // The upper sixteen bits of the external attributes hold the Unix mode: 0120000 is the
            // type of a symbolic link and 0777 its permissions.
            if (entry.link)
                info.external_fa = (0120777u << 16);
            // The 3 in the high byte of "version made by" names Unix as the host, which is what
            // gives the mode in external_fa its meaning. The negative window size asks for raw
            // deflate data, as zip members hold it.
            ASSERT_EQ(zipOpenNewFileInZip4(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                           Z_DEFAULT_STRATEGY, nullptr, 0, 3 << 8, 0),
                      ZIP_OK);
            zipWriteInFileInZip(zip, entry.bytes.data(), unsigned(entry.bytes.size()));
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }
    // A theme that validates. The order matters to callers: entry 0 is the master, which one test
    // replaces by index. Picture a exists only in double resolution (4 by 6), while b has both
    // forms (3 and 6 wide), so a width tells which file was read. The root can be changed to lay
    // the same files out for a server.
    static std::vector<Entry> GoodTheme(const std::string& root = "Theme/")
    {
        return {
            {root + "master.ctd", R"({"tablebackgroundcolor":"FF000080","highlight":"00FF00","tableitemshaveseparator":"1"})"},
            {root + "globalnav_portrait.ctd", R"({"items":[{"id":"giftingtab","type":"tab"}]})"},
            {root + "globalnav_landscape.ctd", R"({"items":[{"id":"challengestab","type":"tab","x":1,"y":"2.5"}]})"},
            {root + "images/a@2x.png", TestPng(4, 6, 0xFF336699u)},
            {root + "images/b.png", TestPng(3, 3, 0xFF336699u)},
            {root + "images/b@2x.png", TestPng(6, 6, 0xFF336699u)},
        };
    }
    std::string m_Bundle;
};

// A theme's numbers beyond an int saturate; their conversion was undefined
// (on this machine the smallest int, a header of -2147483648 points).
TEST_F(ThemingTest, MasterNumbersBeyondAnIntSaturate)
{
    std::vector<Entry> entries = GoodTheme();
    // The second number is 2^32 + 1, whose low 32 bits are 1. Cut down to an int it would pass for
    // the valid setting 1.
    entries[0] = {"Theme/master.ctd", R"({"tablegroupheaderheight":1e300,"tableitemshaveseparator":4294967297})"};
    Package("large", entries);
    QVTheming& theming = QVTheming::sharedInstance();
    ASSERT_EQ(theming.setCurrentTheme("large").value_or(""), "large");
    EXPECT_EQ(theming.getMasterConfigTableHeaderHeight(), INT32_MAX);
    // 0 shows that the oversized number was not wrapped to 1, the style that the good theme's "1"
    // gives below.
    EXPECT_EQ(theming.getMasterConfigTableSeparatorStyle(), 0);
    QVTheming::releaseSharedInstance();
}

TEST_F(ThemingTest, RootIsTheSingleFolderBesideMacMetadata)
{
    // The archive gets a second top-level folder, __MACOSX, which must not count when the loader
    // looks for the single root folder.
    std::vector<Entry> entries = GoodTheme();
    entries.push_back({"__MACOSX/Theme/._master.ctd", "junk"});
    Package("good", entries);
    QVTheming& theming = QVTheming::sharedInstance();
    QVError error;
    // Before a theme is selected validation fails with code 2; a selected theme without a master
    // gives code 1 further down.
    EXPECT_FALSE(theming.validateTheme(error));
    EXPECT_EQ(error.code, 2);
    EXPECT_EQ(error.domain, "AmbrelTheme");
    EXPECT_EQ(theming.setCurrentTheme("good").value_or(""), "good");
    // The theme's path includes the folder found inside the package, not just the folder named
    // after the package.
    EXPECT_EQ(theming.currentThemePath().value_or(""), Documents() + "/ambrel_themes/good/Theme");
    EXPECT_TRUE(theming.validateTheme(error));
    // One tab comes from the portrait bar and the other from the landscape bar, so both skins are
    // searched.
    EXPECT_EQ(theming.themeCapsString().value_or("<nil>"), "giftingtab,challengestab");
    EXPECT_EQ(theming.getMasterConfigTableSeparatorStyle(), 1);
    // Channels are divided by 256, so FF gives 255/256 and not 1. The text has no alpha pair, and
    // a missing alpha is exactly 1.
    EXPECT_EQ(theming.colorForItemValue("highlight"), (ThemeColor{0, 255 / 256.0f, 0, 1}));
    // The item gives x as a number and y as the text "2.5", and both are read. A width left out
    // counts as 0 here, but an item with no dimensions at all answers an infinite x.
    const ThemeRect rect = QVTheming::dimensionsFromItem(
        *QVTheming::itemForId("challengestab", *theming.getSkinDescription("globalnav_landscape")));
    EXPECT_EQ(rect.x, 1.0f);
    EXPECT_EQ(rect.y, 2.5f);
    EXPECT_EQ(rect.w, 0.0f);
    EXPECT_TRUE(std::isinf(QVTheming::dimensionsFromItem(ServerDataTree::object()).x));

    QVTheming::releaseSharedInstance();
    // A folder retired by a process that ended before deleting it goes too.
    fs::create_directories(Documents() + "/ambrel_themes.retired-1-1/old");
    // Three files at the top and no folder around them: the package still unpacks and can be
    // selected, but its master is not found, so validation fails with code 1 and the caps have no
    // value.
    Package("flat", {{"master.ctd", "{\"a\":\"1\"}"}, {"one.ctd", "{}"}, {"two.ctd", "{}"}});
    QVTheming& again = QVTheming::sharedInstance();
    EXPECT_EQ(again.setCurrentTheme("flat").value_or(""), "flat");
    EXPECT_FALSE(again.validateTheme(error));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, "The theme master dictionary data is missing");
    EXPECT_FALSE(again.themeCapsString().has_value());
    // Only the newest theme is left unpacked, and nothing else once the loader is let go.
    EXPECT_FALSE(fs::exists(Documents() + "/ambrel_themes/good"));
    QVTheming::releaseSharedInstance();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Documents()))
        left.push_back(entry.path().filename().string());
    // The hand-made retired folder is gone too, along with any folder the loader itself made
    // beside ambrel_themes.
    EXPECT_EQ(left, std::vector<std::string>{"ambrel_themes"});
}

TEST_F(ThemingTest, RefusedPackagesLeaveThePreviousThemeUsable)
{
    // This theme is selected first and must stay valid through each refused unpack below.
    Package("good", GoodTheme());
    QVTheming& theming = QVTheming::sharedInstance();
    ASSERT_EQ(theming.setCurrentTheme("good").value_or(""), "good");
    std::ofstream(m_Bundle + "/broken.ambreltheme") << "not a zip";
    Package("dotdot", {{"Theme/master.ctd", "{}"}, {"../x", "escaped"}});
    // The name has backslashes only. It is refused as well, so climbing out cannot be hidden
    // behind the other separator.
    Package("backslash", {{"Theme\\..\\..\\y", "escaped"}});
    // Inside this test's own folder, so that no other run's file can answer for it.
    const std::string absoluteEntry = m_Home + "/absolute-entry";
    Package("absolute", {{absoluteEntry, "escaped"}});
    Package("link", {{"Theme/master.ctd", "{}"}, {"Theme/l", "/etc/passwd", true}});
    // Not opened: the unpacking would wait for a writer.
    ASSERT_EQ(mkfifo((m_Bundle + "/fifo.ambreltheme").c_str(), 0600), 0);
    // The message tells the stage that refused: no regular file of that name in the bundle, a file
    // that does not open as a zip, or an archive with an entry that may not be unpacked.
    struct Case
    {
        const char* theme;
        const char* message;
    } cases[] = {
        {"missing", "Unable to find theme file"},
        {"https://h/theme", "Unable to find theme file"},
        {"..", "Unable to find theme file"},
        {"broken", "Unable to open theme file"},
        {"fifo", "Unable to find theme file"},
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
        // Unpacks without selecting, so the current theme remains "good" and the validation at the
        // end of the loop is about that one.
        EXPECT_FALSE(theming.unzipThemeToLocalStore(c.theme, error, &path));
        EXPECT_EQ(error.domain, "Ambrel");
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(error.localizedDescription, c.message);
        EXPECT_TRUE(theming.validateTheme(error));
    }
    // A new process whose first selection fails has no theme, and the old one is still on disk.
    QVTheming::releaseSharedInstance();
    EXPECT_FALSE(QVTheming::sharedInstance().setCurrentTheme("dotdot").has_value());
    // Places a climbing name could reach: from a folder directly below Documents, "../x" would
    // land at Documents/x, and from one below ambrel_themes at ambrel_themes/x.
    EXPECT_FALSE(fs::exists(Documents() + "/x"));
    EXPECT_FALSE(fs::exists(m_Home + "/y"));
    EXPECT_FALSE(fs::exists(Documents() + "/ambrel_themes/x"));
    EXPECT_FALSE(fs::exists(absoluteEntry));
    // Every refused unpack took its staging folder with it.
    for (const auto& entry : fs::directory_iterator(Documents()))
        EXPECT_EQ(entry.path().filename().string().find("unpacking"), std::string::npos) << entry.path();
    EXPECT_TRUE(fs::exists(Documents() + "/ambrel_themes/good/Theme/master.ctd"));
}

// Each unpack stages in a folder of its own: another process's unpack under
// way beside it is left alone, whatever its folder's name, and what a killed
// one left does not stand in the way (it goes once its process is known gone).
TEST_F(ThemingTest, AnUnpackStagesInAFolderOfItsOwn)
{
    Package("good", GoodTheme());
    // Gets the id of a process known to have ended: the child exits at once, by _exit so that it
    // runs none of the test program's exit handlers. The waitpid is needed too, as an ended child
    // that is not yet waited for still counts as existing.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string themes = Documents() + "/ambrel_themes";
    // The parent of the test program serves as another process that is still running, so a staging
    // folder carrying its id must be taken for work under way.
    const std::string live = std::to_string(getppid());
    // The first name carries no process id, so nothing shows that its owner has ended, and it has
    // to stay. The second belongs to the live process.
    const std::vector<std::string> underWay = {themes + ".unpacking", themes + ".unpacking-" + live + "-AbCdEf"};
    const std::string killed = themes + ".unpacking-" + std::to_string(gone) + "-GhIjKl";
    for (const std::string& folder : underWay)
    {
        fs::create_directories(folder + "/other");
        std::ofstream(folder + "/other/master.ctd") << "{}";
    }
    fs::create_directories(killed + "/half");

    QVError error;
    EXPECT_TRUE(QVTheming::sharedInstance().unzipThemeToLocalStore("good", error));
    EXPECT_TRUE(fs::exists(themes + "/good/Theme/master.ctd"));
    // A second unpack over the first replaces it in one step.
    EXPECT_TRUE(QVTheming::sharedInstance().unzipThemeToLocalStore("good", error));
    EXPECT_TRUE(fs::exists(themes + "/good/Theme/master.ctd"));
    QVTheming::releaseSharedInstance(); // lets the background deletions finish
    for (const std::string& folder : underWay)
        EXPECT_TRUE(fs::exists(folder + "/other/master.ctd")) << folder;
    EXPECT_FALSE(fs::exists(killed));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Documents()))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before they are compared with
    // the expected list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ambrel_themes", "ambrel_themes.unpacking",
                                              "ambrel_themes.unpacking-" + live + "-AbCdEf"}));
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
    // The copy takes the place of the double-resolution file, which is deleted once a.png is
    // there.
    EXPECT_FALSE(fs::exists(root + "/images/a@2x.png"));
    std::shared_ptr<ServerImage> copy = theming.getImageFromPath("images/a.png");
    ASSERT_NE(copy, nullptr);
    // Half of 4 by 6, read from the new file.
    EXPECT_EQ(copy->width, 2);
    EXPECT_EQ(copy->height, 3);
    // b has a single-resolution file of its own, so that one is used and nothing is scaled.
    EXPECT_EQ(theming.getImageFromPath("images/b.png")->width, 3);

    // Paths from skins and pages stay inside the theme.
    fs::create_directories(Documents() + "/ambrel_themes/good/outside");
    // A real picture in the package's folder but outside the theme's root. Both "../outside/c.png"
    // and "images/../../outside/c.png" lead to it, so a null answer for them comes from keeping
    // paths inside the root and not from a missing file.
    std::ofstream(Documents() + "/ambrel_themes/good/outside/c.png") << TestPng(2, 2, 0xFF336699u);
    for (const char* path : {"../outside/c.png", "/etc/passwd", "images/../../outside/c.png", "", "images/none.png"})
        EXPECT_EQ(theming.getImageFromPath(path), nullptr) << path;
}

// The single-resolution copy is written beside the picture and renamed over
// its path: something that is not a file there (put there after unpacking)
// is read as missing, never replaced, and the double-resolution picture stays.
TEST_F(ThemingTest, TheSingleResolutionCopyReplacesNothingButAFile)
{
    Package("good", GoodTheme());
    QVTheming& theming = QVTheming::sharedInstance();
    theming.setCurrentTheme("good");
    const std::string images = *theming.currentThemePath() + "/images";
    fs::create_directories(m_Home + "/elsewhere");
    const struct
    {
        const char* name;
        // Returns void because a failing ASSERT inside the lambda leaves it with a plain return.
        std::function<void(const std::string&)> make;
        fs::file_type type;
    } cases[] = {
        {"a pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"a link to a folder", [&](const std::string& path) { fs::create_symlink(m_Home + "/elsewhere", path); },
         fs::file_type::symlink},
    };
    for (const auto& c : cases)
    {
        const std::string path = images + "/a.png";
        // Clears what the previous case put there; for a link this removes the link itself and not
        // the folder it leads to. In the first round there is nothing to remove.
        fs::remove(path);
        c.make(path);
        std::shared_ptr<ServerImage> image = theming.getImageFromPath("images/a.png");
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->width, 4) << c.name; // the double-resolution picture
        // The pass in which a scaled copy would be written and the double-resolution file deleted,
        // as happens when the path is free.
        RunMainRunLoopOnce();
        EXPECT_EQ(fs::symlink_status(path).type(), c.type) << c.name;
        EXPECT_TRUE(fs::is_regular_file(images + "/a@2x.png")) << c.name;
        for (const fs::directory_entry& entry : fs::directory_iterator(images))
            EXPECT_NE(entry.path().extension(), ".tmp") << c.name << ": " << entry.path();
    }
    // Nothing was written through the link into the folder it points at.
    EXPECT_TRUE(fs::is_empty(m_Home + "/elsewhere"));
}

// A package may hold a folder where a skin or a picture is looked for: it reads
// as missing, and a master description that is a folder refuses the theme.
TEST_F(ThemingTest, FoldersWhereSkinsAndPicturesAreLookedForReadAsMissing)
{
    // Names that end in a slash unpack as folders, so a folder stands where the master, a skin and
    // two pictures are looked for.
    Package("folders", {{"Theme/master.ctd/", ""},
                        {"Theme/popup.ctd/", ""},
                        {"Theme/images/dialog/", ""},
                        {"Theme/images/icon.png/", ""},
                        {"Theme/images/icon@2x.png", TestPng(4, 4, 0xFF336699u)}});
    QVTheming& theming = QVTheming::sharedInstance();
    // Selecting succeeds even with an unusable master; it is validateTheme that refuses it.
    ASSERT_EQ(theming.setCurrentTheme("folders").value_or(""), "folders");
    // Capturing has to begin before validation, which writes the message looked for below.
    LogCapture log;
    QVError error;
    EXPECT_FALSE(theming.validateTheme(error));
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.localizedDescription, "The theme master dictionary data is missing");
    EXPECT_TRUE(log.Contains("no theme data for path " + *theming.currentThemePath() + "/master.ctd"));
    EXPECT_EQ(theming.getSkinDescription("popup"), nullptr);
    struct Case
    {
        const char* path;
        int width; // 0: no picture
    } cases[] = {
        {"theme://images/dialog", 0},
        {"images/dialog", 0},
        {"images", 0},
        {"images/icon.png", 4}, // the double-resolution file stands in for the folder
    };
    for (const Case& c : cases)
    {
        std::shared_ptr<ServerImage> image = theming.getImageFromPath(c.path);
        EXPECT_EQ(image ? image->width : 0, c.width) << c.path;
    }
    // The missing bars and row skin add nothing, which gives an empty text and not a missing
    // value.
    EXPECT_EQ(theming.themeCapsString().value_or("<nil>"), "");

    // A later good theme is read as usual in a new process.
    QVTheming::releaseSharedInstance();
    Package("good", GoodTheme());
    QVTheming& again = QVTheming::sharedInstance();
    ASSERT_EQ(again.setCurrentTheme("good").value_or(""), "good");
    EXPECT_TRUE(again.validateTheme(error));
}

TEST_F(ThemingTest, DoubleResolutionScreensPreferTheVariant)
{
    // Changes a copy of the hooks in use, so the login and reachability answers from the base
    // SetUp stay as they were. The base TearDown resets them all.
    ServerDataSessionHooks hooks = GetServerDataSessionHooks();
    hooks.screenScale = [] { return 2.0; };
    SetServerDataSessionHooks(hooks);
    Package("good", GoodTheme());
    QVTheming& theming = QVTheming::sharedInstance();
    theming.setCurrentTheme("good");
    // The same request gives the 3-wide file on a single-resolution screen; here the @2x file wins
    // although b.png exists.
    EXPECT_EQ(theming.getImageFromPath("images/b.png")->width, 6);
    EXPECT_EQ(theming.getImageFromPath("images/a.png")->width, 4);
    RunMainRunLoopOnce();
    // With a double-resolution screen no scaled copy replaces the picture, so the @2x file is
    // still there after the pass that would have deleted it.
    EXPECT_TRUE(fs::exists(*theming.currentThemePath() + "/images/a@2x.png"));
}

TEST(Theming, ColoursPathsAndCaps)
{
    // Pairs of hex digits in the order red, green, blue, alpha, each divided by 256: in "FF000080"
    // FF is 255/256 = 0.99609375 and 80 is 128/256 = 0.5.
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

    // The suffix goes before the extension, which starts at the last dot of the last path
    // component. "a.b.png" therefore keeps its first dot, and the dot in the folder "dir.v" does
    // not count as an extension.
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
    // The fallback "<nil>" tells an empty list of caps from no value at all; a theme that has a
    // master but none of the optional skins gives the empty one.
    EXPECT_EQ(theming.themeCapsString().value_or("<nil>"), "");
}

TEST(Theming, DialogDescriptionsAndTheBackBar)
{
    // This test runs without the fixture, so it releases the shared instance itself at the end.
    QVTheming& theming = QVTheming::sharedInstance();
    std::shared_ptr<QVUIDescription> none = theming.uiDescriptionForNoConnection();
    EXPECT_EQ(none->_fetchPriority, 10000);
    // Built-in dialogs carry their data from the start and have no address to be fetched from.
    EXPECT_TRUE(none->_url.empty());
    EXPECT_EQ((*none->_mainDataDictionary)["uitype"], "dialog_onebutton");
    EXPECT_EQ((*none->flatUIElement())["title"], "Internet Unavailable");
    EXPECT_EQ((*none->flatUIElement())["buttontext1"], "OK");
    EXPECT_EQ((*theming.uiDescriptionForTwoButtonDialog("t", "b", "1", "2")->flatUIElement())["buttontext2"], "2");

    QVUIDescription page("https://h/p.cuid", 0, 0);
    page._mainDataDictionary = std::make_shared<ServerDataTree>(
        ServerDataTree::parse(R"({"groups":[{"items":[{"type":"row"}]}]})"));
    // Called twice on purpose: a page that already has its bar is left alone, so the group ends
    // with two items, the bar and the original row, and not three.
    QVTheming::addBackButttonBarToUiDescription(&page);
    QVTheming::addBackButttonBarToUiDescription(&page);
    ASSERT_EQ(page.itemsInGroup(0), 2);
    EXPECT_EQ(page.elementTypeForItem(0, 0), "back_bar");
    EXPECT_EQ((*page.elementForItem(0, 0))["backtext"], "Back");
    QVUIDescription empty("https://h/e.cuid", 0, 0);
    // A page whose data has not arrived gets no bar, and the call must not make it look as if data
    // were there.
    QVTheming::addBackButttonBarToUiDescription(&empty);
    EXPECT_FALSE(empty.dataAvailable());
    QVTheming::releaseSharedInstance();
}
TEST_F(ThemingTest, RemoteThemesAreReadFromTheServerAndConfined)
{
    const std::string served = m_Home + "/served";
    for (const Entry& entry : GoodTheme("theme/"))
    {
        // An ofstream creates no folders, so the parent of each served file is made first.
        fs::create_directories(fs::path(served + "/" + entry.name).parent_path());
        std::ofstream(served + "/" + entry.name, std::ios::binary) << entry.bytes;
    }
    // Beside the theme and really served, so a refused path to it cannot be explained by a file
    // the server lacks.
    std::ofstream(served + "/secret.png", std::ios::binary) << TestPng(5, 5, 0xFF336699u);
    ServiceDouble service(false);
    ASSERT_TRUE(service.IsListening());
    service.ServeFixtures(served);
    QVTheming& theming = QVTheming::sharedInstance();
    const std::string name = service.Base() + "theme";
    EXPECT_EQ(theming.setCurrentTheme(name).value_or(""), name);
    EXPECT_TRUE(theming._currentThemeIsHttp());

    QVError error;
    EXPECT_TRUE(theming.validateTheme(error));
    EXPECT_EQ(theming.getMasterConfigShortcutColorFromId("highlight"), (ThemeColor{0, 255 / 256.0f, 0, 1}));
    EXPECT_NE(theming.getSkinDescription("globalnav_portrait"), nullptr);
    EXPECT_EQ(theming.getImageFromPath("images/b.png")->width, 3);
    // The double-resolution picture serves a single-resolution screen, and no copy is made.
    const size_t before = service.Requests().size();
    EXPECT_EQ(theming.getImageFromPath("theme://images/a.png")->width, 4);
    RunMainRunLoopOnce();
    EXPECT_EQ(service.Requests().size(), before + 2); // a.png, then a@2x.png
    // A remote theme answers no caps at all, though its bars list the same tabs that give caps
    // when the theme is packaged.
    EXPECT_FALSE(theming.themeCapsString().has_value());
    // Paths that would leave the theme ask the server for nothing.
    for (const char* path : {"../secret.png", "images/../../secret.png", "/secret.png"})
        EXPECT_EQ(theming.getImageFromPath(path), nullptr) << path;
    EXPECT_EQ(service.Requests().size(), before + 2);
    // Remote files are read straight from the server, so nothing is unpacked into Documents.
    EXPECT_FALSE(fs::exists(Documents() + "/ambrel_themes"));
    // The next selection must start without a theme, or the remote one could still answer for it.
    QVTheming::releaseSharedInstance();

    // An "https://" name is a package name: looked for in the bundle, never fetched.
    QVTheming& other = QVTheming::sharedInstance();
    EXPECT_FALSE(other.setCurrentTheme("https://127.0.0.1/theme").has_value());
    EXPECT_FALSE(other._currentThemeIsHttp());
    EXPECT_EQ(service.Requests().size(), before + 2);
}

TEST(ServerImage, JpegPicturesDecodeAndEncode)
{
    // Two flat colours meet at column 8: reddish on the left, bluish on the right.
    ServerImage image;
    image.width = 16;
    image.height = 8;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            image.pixels.push_back(x < 8 ? 0xFFCC2020u : 0xFF2040C0u);
    std::vector<uint8_t> fine, coarse;
    ASSERT_TRUE(EncodeServerImageAsJPEG(image, 0.9, fine));
    ASSERT_TRUE(EncodeServerImageAsJPEG(image, 0.05, coarse));
    // The quality argument has to reach the encoder: the same picture at 0.05 must take fewer
    // bytes than at 0.9.
    EXPECT_LT(coarse.size(), fine.size());

    std::shared_ptr<ServerImage> decoded = DecodeServerImage(fine.data(), fine.size());
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->width, 16);
    ASSERT_EQ(decoded->height, 8);
    // JPEG is lossy, so the four channels are compared one by one and may each differ by up to 12
    // out of 255.
    auto near = [](uint32_t pixel, uint32_t expected)
    {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 12)
                return false;
        return true;
    };
    // Row 4, columns 2 and 13: well away from the edge at column 8, where compression would mix
    // the two colours.
    EXPECT_TRUE(near(decoded->pixels[4 * 16 + 2], 0xFFCC2020u)) << std::hex << decoded->pixels[4 * 16 + 2];
    EXPECT_TRUE(near(decoded->pixels[4 * 16 + 13], 0xFF2040C0u)) << std::hex << decoded->pixels[4 * 16 + 13];

    // Damaged and oversized files give no picture.
    EXPECT_EQ(DecodeServerImage(fine.data(), 20), nullptr);
    std::vector<uint8_t> huge = fine;
    // Starts behind the two-byte start marker and stops early enough that the bytes written at i +
    // 5 and i + 6 are inside the buffer. The height follows the marker, two length bytes and the
    // precision, high byte first: 0x2328 is 9000.
    for (size_t i = 2; i + 8 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) // the frame header: length, precision, height, width
        {
            huge[i + 5] = 0x23; // 9000 rows
            huge[i + 6] = 0x28;
            break;
        }
    EXPECT_EQ(DecodeServerImage(huge.data(), huge.size()), nullptr);
    ServerImage empty;
    // A picture without size or pixels is refused and not encoded as an empty file.
    EXPECT_FALSE(EncodeServerImageAsJPEG(empty, 0.8, fine));
}
// Lists the entry names in the order they are stored, which lets callers check the packer's
// ordering. A package that cannot be opened starts at the end of the list and gives no names.
std::vector<std::string> PackageNames(const std::string& path)
{
    std::vector<std::string> names;
    unzFile package = unzOpen64(path.c_str());
    for (int step = package ? unzGoToFirstFile(package) : UNZ_END_OF_LIST_OF_FILE; step == UNZ_OK;
         step = unzGoToNextFile(package))
    {
        char name[512];
        unzGetCurrentFileInfo64(package, nullptr, name, sizeof(name), nullptr, 0, nullptr, 0);
        names.push_back(name);
    }
    if (package)
        unzClose(package);
    return names;
}

// A file that cannot be opened reads as an empty text, so two missing files would compare equal;
// callers first assert that the files were written.
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(ThemingTest, TheProjectThemePacksAndEverySkinFindsItsPicturesAndColours)
{
    const std::string source = std::string(ZorvaSourceDir()) + "/Data/AmbrelTheme/AmbrelTheme";
    const std::string package = m_Bundle + "/AmbrelTheme.ambreltheme";
    std::string error;
    ASSERT_TRUE(PackThemeFolder(source, package, error)) << error;
    // Packs again with a trailing slash on the folder. The root name inside the package must still
    // be "AmbrelTheme/", and the two results must be the same byte for byte.
    ASSERT_TRUE(PackThemeFolder(source + "/", m_Home + "/again.ambreltheme", error)) << error;
    EXPECT_EQ(FileBytes(package), FileBytes(m_Home + "/again.ambreltheme")) << "packing is repeatable";
    const std::vector<std::string> names = PackageNames(package);
    ASSERT_FALSE(names.empty());
    // The order comes from the names and not from the file system's listing, which may differ
    // between machines.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const std::string& name : names)
        EXPECT_EQ(name.rfind("AmbrelTheme/", 0), 0u) << name;

    QVTheming& theming = QVTheming::sharedInstance();
    ASSERT_EQ(theming.setCurrentTheme("AmbrelTheme").value_or(""), "AmbrelTheme");
    QVError validation;
    EXPECT_TRUE(theming.validateTheme(validation)) << validation.localizedDescription;
    // The two-line switch rows, and navigation bars with a challenges tab and no gifting tab.
    EXPECT_EQ(theming.themeCapsString().value_or("<nil>"), "form_switchpicturetwoline,challengestab");
    int skins = 0;
    int frameTables = 0;
    // Walks the source folder while the loader reads its own unpacked copy, so each skin in the
    // project is checked and not just those some test happens to name.
    for (const auto& entry : fs::recursive_directory_iterator(source))
    {
        if (entry.path().extension() != ".ctd" || entry.path().stem() == "master")
            continue;
        ++skins;
        // A skin is asked for by its path below the theme without the extension: a file "a/b.ctd"
        // becomes "a/b".
        const std::string skin = fs::relative(entry.path(), source).replace_extension().generic_string();
        std::shared_ptr<ServerDataTree> description = theming.getSkinDescription(skin);
        ASSERT_NE(description, nullptr) << skin;
        if (entry.path().stem() == "overlay_position")
        {
            // The pull tab's rest frames: every orientation on both devices.
            ++frameTables;
            // A missing device key falls back to an empty array, so it shows as size 0 in the
            // failure message.
            for (const char* device : {"iPhoneFrames", "iPadFrames"})
                EXPECT_EQ(description->value(device, ServerDataTree::array()).size(), 4u) << skin << " " << device;
            continue;
        }
        for (const ServerDataTree& item : (*description)["items"])
        {
            // These keys are optional, but a picture that an item names must be found under the
            // rules for @2x files.
            for (const char* key : {"themesrc", "image", "depressedimage", "expandimage", "contractimage"})
                if (item.contains(key))
                    EXPECT_NE(theming.getImageFromPath(item[key].get<std::string>()), nullptr) << skin << " " << key;
            // The value is the name of a shortcut in the master description, not a colour in hex
            // digits.
            if (item.contains("color"))
                EXPECT_TRUE(theming.getMasterConfigShortcutColorFromId(item["color"].get<std::string>()))
                    << skin << " names a colour the master lacks";
        }
    }
    // Guards the checks above: with no skins found the loop would pass without testing anything.
    EXPECT_GE(skins, 4);
    EXPECT_EQ(frameTables, 4); // one per screen edge
    // Every dialog the SDK builds in has its skin.
    for (const auto& dialog : {theming.uiDescriptionForNoConnection(), theming.uiDescriptionForSplashDialog(),
                               theming.uiDescriptionForPopup("t", "b"),
                               theming.uiDescriptionForTwoButtonDialog("t", "b", "1", "2")})
        EXPECT_NE(theming.getSkinDescription((*dialog->_mainDataDictionary)["uitype"].get<std::string>()), nullptr);
}

TEST_F(ThemingTest, ThePackerRefusesWhatTheLoaderWouldNotRead)
{
    const std::string folder = m_Home + "/Work/Theme";
    // Rebuilds a folder that packs without error, so each case has exactly the one fault it adds
    // and none left from the case before. The hidden file is there to show that the packer leaves
    // it out.
    auto reset = [&]
    {
        fs::remove_all(m_Home + "/Work");
        fs::create_directories(folder + "/images");
        std::ofstream(folder + "/master.ctd") << R"({"text":"FFFFFF"})";
        std::ofstream(folder + "/images/a@2x.png", std::ios::binary) << TestPng(2, 2, 0xFF336699u);
        std::ofstream(folder + "/.hidden") << "left out";
    };
    reset();
    std::string error;
    ASSERT_TRUE(PackThemeFolder(folder, m_Home + "/good.ambreltheme", error)) << error;
    EXPECT_EQ(PackageNames(m_Home + "/good.ambreltheme"),
              (std::vector<std::string>{"Theme/images/a@2x.png", "Theme/master.ctd"}));

    const struct
    {
        const char* fault;
        std::function<void()> make;
        // A part of the file's name that the error has to contain, so that whoever packs the theme
        // can find the culprit.
        const char* named;
    } cases[] = {
        {"no master", [&] { fs::remove(folder + "/master.ctd"); }, "master.ctd"},
        {"a skin that is not an object", [&] { std::ofstream(folder + "/row.ctd") << "[1]"; }, "row.ctd"},
        {"a picture that is not a PNG", [&] { std::ofstream(folder + "/images/b.png") << "GIF89a"; }, "b.png"},
        {"a link", [&] { fs::create_symlink("/etc/passwd", folder + "/images/c.png"); }, "c.png"},
    };
    for (const auto& c : cases)
    {
        reset();
        c.make();
        const std::string out = m_Home + "/bad.ambreltheme";
        // An old message must not satisfy the search for the name below.
        error.clear();
        EXPECT_FALSE(PackThemeFolder(folder, out, error)) << c.fault;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.fault << ": " << error;
        // A refused folder leaves neither a package nor a half-written one that a later step could
        // pick up.
        EXPECT_FALSE(fs::exists(out)) << c.fault;
        EXPECT_FALSE(fs::exists(out + ".tmp")) << c.fault;
    }

    // A temporary of a fixed name ("<package>.tmp") would be another pack's
    // of the same package, or a link: the package is put together elsewhere
    // and lands whole, as a file of its own.
    reset();
    const std::string package = m_Home + "/linked.ambreltheme";
    std::ofstream(m_Home + "/elsewhere") << "mine";
    // If the packer wrote to this name it would follow the link and overwrite "mine", which is
    // read back at the end.
    fs::create_symlink(m_Home + "/elsewhere", package + ".tmp");
    ASSERT_TRUE(PackThemeFolder(folder, package, error)) << error;
    EXPECT_FALSE(fs::is_symlink(package));
    EXPECT_EQ(PackageNames(package), (std::vector<std::string>{"Theme/images/a@2x.png", "Theme/master.ctd"}));
    std::ifstream mine(m_Home + "/elsewhere");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(mine), {}), "mine");
}
} // namespace
