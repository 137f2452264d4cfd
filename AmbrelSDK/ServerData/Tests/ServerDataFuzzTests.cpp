// Mutated answers of the SDK's service and mutated theme packages: each
// envelope is read or refused with the SDK's one exception, each package is
// unpacked (inside the themes folder) or refused, and every skin and picture
// in it is read or found missing, without taking the process down.
#include <filesystem>
#include <fstream>
#include <minizip/zip.h>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/ServerData.h"
#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/Mutation.h"

namespace
{
// Fixed, so that a run can be repeated and the iteration number in a failure message leads back to
// the same input.
const unsigned kServerDataFuzzSeed = 20261219;

// Reads what a page description offers, as the page renderer would.
void WalkPage(QVUIDescription& page)
{
    // The results are thrown away on purpose: a damaged page may answer anything, as long as the
    // calls return.
    page.viewTitle();
    page.uiType();
    page.isCacheControlInitial();
    page.containsActivateUi();
    page.uiElementForRedirect();
    page.flatUIElement();
    // The counts come from mutated data, so each loop is capped to keep the walk short however
    // many entries a page claims.
    for (int tab = 0; tab < std::min(page.numberOfTabs(), 8); ++tab)
        page.elementForTab(tab);
    for (int group = 0; group < std::min(page.numberOfGroups(), 8); ++group)
    {
        page.titleForGroup(group);
        for (int item = 0; item < std::min(page.itemsInGroup(group), 16); ++item)
        {
            page.elementForItem(item, group);
            page.elementTypeForItem(item, group);
        }
    }
}

// Each mutated text may end in three ways: an exception with one of the two known reasons, a null
// object, or an object that is then walked, archived and compared. An exception of another type is
// not caught and fails the test.
TEST(ServerDataFuzz, MutatedEnvelopesAreReadOrRefusedWithTheOneException)
{
    // The seeds cover a leaderboard, a full page with groups and tabs, nested player data with
    // escapes, an envelope without a type and a picture, so that mutation starts close to text
    // that is accepted.
    const std::vector<std::string> corpus = {
        R"({"meta":{"type":"leaderboard","timestamp":12},"data":{"top20":[{"ambrelplayerid":"p1","username":"Ann","position":"1","score":1500}],"user":{"position":"5"}}})",
        R"({"meta":{"type":"uidesc","timestamp":3},"internal":{"url":"https://h/p.cuid","pri":"42","nocache":true},"data":{"uitype":"grouped","title":"Page","cachecontrol":"initial,updateglobalnav","groups":[{"title":"G","items":[{"type":"row","text":"a","href":"ambrel://x"},{"type":"back_bar"}]}],"tabs":[{"id":"t"}]}})",
        R"({"meta":{"type":"playerdata"},"data":{"a":[1,2,{"b":null}],"c":"\u00e9\ud83c\udfc6","d":-1e308,"e":true}})",
        R"({"meta":{},"data":{}})",
        R"({"meta":{"type":"image"},"internal":{"url":"https://h/i.png"}})",
    };
    // Tokens for the mutator to work in, so that it reaches odd structures that random bytes would
    // rarely form. 1e999 is valid JSON but too large for a double.
    const std::vector<std::string> dictionary = {"\"meta\"", "\"data\"", "\"type\"", "\"uidesc\"", "\"groups\"",
                                                 "[", "{", "}", "]", "null", "\"\\u0000\"", "1e999", ","};
    std::mt19937 random(kServerDataFuzzSeed);
    int objects = 0, refused = 0;
    const int iterations = 400;
    for (int i = 0; i < iterations; ++i)
    {
        const std::string text = mutation::Mutate(corpus[random() % corpus.size()], random, dictionary);
        ServerDataRef object;
        try
        {
            object = QVAbstractServerData::serverDataFromJSONData(text);
        }
        catch (const ServerDataException& exception)
        {
            ++refused;
            ASSERT_TRUE(exception.reason() == "Unable to decode data" ||
                        exception.reason() == "No data supplied to initFromJSONData")
                << "iteration " << i;
            continue;
        }
        // Null is a proper answer for an unrecognised type or a missing "meta", and is counted
        // neither as an object nor as refused.
        if (object == nullptr)
            continue;
        ++objects;
        if (auto* page = dynamic_cast<QVUIDescription*>(object.get()))
            WalkPage(*page);
        // What was read is archived and read back the same.
        std::optional<ArchivedServerData> archived = object->encodeWithCoder();
        // An object that cannot be written gives no archive entry; there is then nothing to read
        // back.
        if (!archived)
            continue;
        ServerDataRef again = QVAbstractServerData::initWithCoder(*archived);
        ASSERT_NE(again, nullptr) << "iteration " << i;
        // Two objects without data never count as equal, so the comparison has a meaning just when
        // data was read.
        if (object->dataAvailable())
            ASSERT_TRUE(again->isEqual(*object)) << "iteration " << i;
        // The same text as a received body refreshes an object of its URL.
        auto received = std::make_shared<QVLeaderboardData>("https://h/x");
        received->_receivedData.assign(text.begin(), text.end());
        // A body that is refused gives back the object itself, so null would be wrong for all
        // inputs, and an exception must not escape.
        ASSERT_NE(received->serverDataFromUpdatedData(), nullptr) << "iteration " << i;
    }
    // More than 20 of the 400 texts must end each way. Otherwise a mutator that breaks nearly all
    // of them, or hardly any, would let the test pass while trying little.
    EXPECT_GT(objects, iterations / 20);
    EXPECT_GT(refused, iterations / 20);
}

class ThemePackageFuzz : public ServerDataTest
{
protected:
    void SetUp() override
    {
        ServerDataTest::SetUp();
        // Drops an instance left by an earlier test before the bundle path changes, so the next
        // sharedInstance call starts anew under this test's folders.
        QVTheming::releaseSharedInstance();
        m_Bundle = m_Home + "/Bundle";
        std::filesystem::create_directories(m_Bundle);
        // The profile is copied, changed in one place and set again, which keeps its other values.
        DeviceProfile profile = GetDeviceProfile();
        profile.SetBundlePath(m_Bundle);
        SetDeviceProfile(profile);
    }
    void TearDown() override
    {
        QVTheming::releaseSharedInstance();
        ServerDataTest::TearDown();
    }
    // The package's bytes: a zip of the entries (name, bytes; a name ending "/" is a folder).
    std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries)
    {
        const std::string path = m_Home + "/made.zip";
        zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        EXPECT_NE(zip, nullptr);
        for (const auto& [name, bytes] : entries)
        {
            zip_fileinfo info{};
            zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
            zipCloseFileInZip(zip);
        }
        // Closing writes the central directory at the end of the zip, so the file is not a
        // complete package until then and must not be read earlier.
        zipClose(zip, nullptr);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string m_Bundle;
};

TEST_F(ThemePackageFuzz, MutatedPackagesAreUnpackedInsideTheThemesFolderOrRefused)
{
    std::vector<std::pair<std::string, std::string>> entries = {
        {"Theme/master.ctd", R"({"tablebackgroundcolor":"FF000080","highlight":"00FF00","tableitemshaveseparator":"1","tablegroupheaderheight":"20"})"},
        {"Theme/globalnav_portrait.ctd",
         R"({"items":[{"id":"giftingtab","type":"tab","x":1,"y":"2.5","w":10,"h":5,"themesrc":"theme://images/a.png","color":"highlight"}]})"},
        {"Theme/form_switchpicturetwoline.ctd", R"({"items":[{"id":"background","type":"stretchytext"}]})"},
        {"Theme/images/a.png", TestPng(4, 4, 0xFF336699u)},
        {"Theme/images/b@2x.png", TestPng(6, 6, 0xFF336699u)},
        {"Theme/sub/", ""},
    };
    const std::string good = Zip(entries);
    // "../" and "/" make entry names that try to climb out of the folder; the two PK strings are
    // the marks that begin a zip's local and central headers.
    const std::vector<std::string> dictionary = {"../", "/", "Theme/", "master.ctd", std::string("PK\x03\x04", 4),
                                                 std::string("PK\x01\x02", 4)};
    // A seed of its own, so this test does not draw the same sequence as the envelope test.
    std::mt19937 random(kServerDataFuzzSeed + 1);
    LogCapture log;
    int unpacked = 0;
    const int iterations = 150;
    for (int i = 0; i < iterations; ++i)
    {
        std::string package;
        // About half of the rounds damage the zip itself. Many of those fail before a skin is
        // read, which is why the other half keep the zip sound and damage its contents.
        if (random() % 2 == 0)
            package = mutation::Mutate(good, random, dictionary); // the container itself
        else
        {
            // A sound container around mutated skins and pictures, and mutated names.
            std::vector<std::pair<std::string, std::string>> changed = entries;
            // Refers into the copy, so the entries that later rounds start from stay intact. A
            // quarter of these rounds change the entry's name and the rest change its bytes.
            auto& entry = changed[random() % changed.size()];
            if (random() % 4 == 0)
                entry.first = mutation::Mutate(entry.first, random, dictionary);
            else
                entry.second = mutation::Mutate(entry.second, random, {"{", "}", "[", "\"items\"", "theme://"});
            package = Zip(changed);
        }
        std::ofstream(m_Bundle + "/fuzz.ambreltheme", std::ios::binary | std::ios::trunc) << package;
        QVTheming& theming = QVTheming::sharedInstance();
        // The theme is named by its file name without the extension. An empty result means the
        // package was refused, which is an allowed outcome.
        if (theming.setCurrentTheme("fuzz").has_value())
        {
            ++unpacked;
            QVError error;
            // Whether the theme is valid does not matter here; this call and the reads after it
            // just have to return on damaged input.
            theming.validateTheme(error);
            theming.themeCapsString();
            theming.getMasterConfigTableBackgroundColour();
            theming.getMasterConfigTableSeparatorStyle();
            theming.getMasterConfigTableHeaderHeight();
            // The skin may be missing or unreadable after mutation. The shared pointer also keeps
            // the tree alive while item points into it.
            if (std::shared_ptr<ServerDataTree> skin = theming.getSkinDescription("globalnav_portrait"))
            {
                QVTheming::itemIsStretchy(*skin);
                if (const ServerDataTree* item = QVTheming::itemForId("giftingtab", *skin))
                {
                    QVTheming::dimensionsFromItem(*item);
                    // Mutation may have removed the member or turned it into another kind, so
                    // presence and type are checked before it is read as a string.
                    if (item->contains("themesrc") && (*item)["themesrc"].is_string())
                        theming.getImageFromPath((*item)["themesrc"].get<std::string>());
                    if (item->contains("color") && (*item)["color"].is_string())
                        theming.colorForItemValue((*item)["color"].get<std::string>());
                }
            }
            theming.getImageFromPath("theme://images/b.png");
            RunMainRunLoopOnce(); // the single-resolution copy is written here
        }
        // Released in each round, so the next package is not answered from what this one left in
        // memory.
        QVTheming::releaseSharedInstance();
        // Nothing is written beside the themes folder and the package.
        std::error_code none;
        // An entry that climbed out of its folder would show up here under another name. The error
        // code lets the loop run zero times when the folder does not exist, as after a refused
        // package.
        for (const auto& found : std::filesystem::directory_iterator(Documents(), none))
            ASSERT_EQ(found.path().filename().string().rfind("ambrel_themes", 0), 0u)
                << "iteration " << i << ": " << found.path();
        log.Clear();
    }
    // More than 15 of the 150 packages must be accepted and at least one refused, so that both
    // paths have really been taken.
    EXPECT_GT(unpacked, iterations / 10);
    EXPECT_LT(unpacked, iterations);
}
} // namespace
