/*
 * Drives page renderers against a small skin package written to disk, a recording navigation
 * controller and an observer of "tablelink" notifications, then checks what they show, report and
 * post. SetUp installs the theme and stops the fetch queue before a page is rendered, so a test
 * delivers answers by hand. A test builds a page with Page and Rows, renders it with Render, acts
 * on it with Select and Press, and moves the clock with Advance, since links leave after a short
 * delay. Navigation calls collect in m_Nav and links in m_Links; both keep growing until a test
 * clears them.
 */
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/GameServices/Tests/GameServicesTestSupport.h"
#include "AmbrelSDK/GameServices/VirtualGoods.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVGenericTableViewController.h"
#include "AmbrelSDK/UI/QVNavControllerBase.h"
#include "Platform/NotificationCenter.h"
#include "Tests/Support/ZipPackage.h"

namespace
{
// The navigation controller of the pages: records what the pages tell it.
struct RecordingNav : QVMainNavControllerInterface
{
    // Entries stand in the order of arrival, so one comparison checks which calls came, how often
    // and in what order. Overrides with an empty body leave no trace here.
    std::vector<std::string> calls;
    PlatformView root;
    Kind kind() const override { return kGlobalNavController; }
    PlatformView& rootView() override { return root; }
    std::optional<std::string> tabUrlStringForTabId(const std::string&) override { return std::nullopt; }
    void pushViewOnTab(const std::shared_ptr<QVUIDescription>&, const std::optional<std::string>&, int) override {}
    void displayIncomingPushNotice(const std::string&, const std::string&, const std::string&) override {}
    void willRotateToInterfaceOrientation(int, double) override {}
    void didRotateFromInterfaceOrientation(int) override {}
    void genericTableViewControllerFailedToLoadPage(QVGenericTableViewController&) override { calls.push_back("failed"); }
    void genericTableViewControllerLoadedPage(QVGenericTableViewController&) override { calls.push_back("loaded"); }
    void loadUiDescription() override { calls.push_back("loadnav"); }
    // The animation number is part of the entry because the swipe test tells the two directions
    // apart by it.
    void popViewWithAnimation(int animation) override { calls.push_back("pop " + std::to_string(animation)); }
    void genericTableViewControllerGotBackNav() override { calls.push_back("back"); }
    void prefetchUrlLoaded() override { calls.push_back("prefetched"); }
    void noPrefetchUrlsToLoad() override { calls.push_back("noprefetch"); }
    void genericTableViewControllerGotTouchPoint(PlatformPoint p, QVGenericTableViewController&, PlatformView&) override
    {
        // int() cuts fractions off toward zero, so a touch at 30.7 would be recorded as 30.
        calls.push_back("touch " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
};

// Ends in a slash, so tests append a bare page name. They wrap it in std::string first, as two
// character pointers cannot be added.
const char* const kBase = "https://sdk.example/";

// Renderers receive the address of m_Nav. They are locals of the test bodies, so they are gone
// before TearDown runs and before the members they point to are destroyed.
class PageRendererTest : public GameServicesTest
{
protected:
    void SetUp() override
    {
        GameServicesTest::SetUp();
        const std::string bundle = PathOf("Bundle");
        std::filesystem::create_directories(bundle);
        // The profile is read, changed in its bundle path and set back, so the other values left
        // by the base SetUp survive. That is why the base SetUp has to run first.
        DeviceProfile profile = GetDeviceProfile();
        profile.SetBundlePath(bundle);
        SetDeviceProfile(profile);
        // A row's "type" picks the entry of the same name. The layout tests count on these
        // heights: row 50, tall 200, back_bar 40, progress 90. "nosuchskin" must stay absent from
        // the list, since one test needs a type without a skin. The button ids are the ones handed
        // to Press.
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"Fixture/master.ctd", R"({"text":"F0E8D8","tablebackgroundcolor":"203040"})"},
            {"Fixture/row.ctd", R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":50},
                {"id":"title","type":"onelinetext","x":10,"y":5,"w":280,"h":20,"size":14,"color":"text"}]})"},
            {"Fixture/tall.ctd", R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":200}]})"},
            {"Fixture/back_bar.ctd", R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":40},
                {"id":"backbutton","type":"button","x":0,"y":0,"w":80,"h":40}]})"},
            {"Fixture/progress.ctd", R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":90}]})"},
            {"Fixture/dialog_twobutton.ctd", R"({"items":[{"id":"button1","type":"button","x":20,"y":200,"w":100,"h":40},
                {"id":"button2","type":"button","x":160,"y":200,"w":100,"h":40}]})"},
            {"Fixture/dialog_onebutton.ctd", R"({"items":[{"id":"button1","type":"button","x":20,"y":200,"w":100,"h":40}]})"},
        };
        // The package has to be on disk before the theme is chosen. A fatal failure in SetUp makes
        // the test framework skip the test body, so no test runs without its skins.
        ASSERT_TRUE(WriteZipPackage(bundle + "/Fixture.ambreltheme", entries));
        // Dropping the shared instance makes the next line work on a new one, created after the
        // bundle path was changed.
        QVTheming::releaseSharedInstance();
        ASSERT_EQ(QVTheming::sharedInstance().setCurrentTheme("Fixture"), std::optional<std::string>("Fixture"));
        // Pages wait in the fetch queue: the tests hand the answers in.
        QVFetchManager::sharedInstance().stopFetching();
        // The address of m_Links serves as the observer's identity, and TearDown passes the same
        // address to take it off. The lambda captures this, so the registration must not outlive
        // the fixture.
        AddNotificationObserver(&m_Links, "tablelink", nullptr, [this](const PlatformNotification& n) {
            m_Links.push_back(n.userInfo);
            m_LinkOnMainThread.push_back(std::this_thread::get_id() == m_MainThread);
        });
    }
    void TearDown() override
    {
        // The observer goes before the run loop turns, so that a link still waiting there is not
        // written into the fixture's lists.
        RemoveNotificationObserver(&m_Links, std::string(), nullptr);
        // One turn lets work that is already queued run while the shared instances still exist;
        // they are released just below.
        RunMainRunLoopOnce();
        QVSKProductInfo::releaseSharedInstance();
        QVTheming::releaseSharedInstance();
        GameServicesTest::TearDown();
    }

    // A page with data from the JSON of its "data", as the cache would hold it.
    static std::shared_ptr<QVUIDescription> Page(const std::string& url, const std::string& data)
    {
        // The data is wrapped in the envelope that the parser expects: {"title":"Empty"} becomes
        // {"meta":{...},"data":{"title":"Empty"}}. The cast yields null when the result is not a
        // page description.
        auto page = std::dynamic_pointer_cast<QVUIDescription>(QVAbstractServerData::serverDataFromJSONData(
            R"({"meta":{"type":"uidesc","timestamp":0},"data":)" + data + "}"));
        // The envelope does not carry the URL, so it is set afterwards. Tests pass the result
        // straight on to Render, so their JSON has to describe a valid page.
        if (page)
            page->_url = url;
        return page;
    }
    std::unique_ptr<QVGenericTableViewController> Render(std::shared_ptr<QVUIDescription> page, bool backBar = false,
                                                         std::optional<std::string> progress = std::nullopt)
    {
        // The renderer shares the tree behind m_Form. To change form values a test assigns to
        // *m_Form; replacing the pointer would leave the renderer with the old tree.
        return std::make_unique<QVGenericTableViewController>(std::move(page), m_Form, &m_Nav, progress, std::nullopt,
                                                              backBar);
    }
    // The rows' "title" texts, section by section.
    static std::vector<std::string> Titles(QVGenericTableViewController& renderer)
    {
        // Reads the page description and not the cells, so it shows which rows are left after the
        // renderer added or removed some. A row without a title gives "-".
        std::vector<std::string> titles;
        const auto& page = renderer._currentUIDescription();
        for (int g = 0; g < page->numberOfGroups(); ++g)
            for (int i = 0; i < page->itemsInGroup(g); ++i)
                titles.push_back(page->elementForItem(i, g)->value("title", std::string("-")));
        return titles;
    }
    // Calls the table delegate method directly, without a touch. The parameters are row first, but
    // the index path is built as {section, row}.
    void Select(QVGenericTableViewController& renderer, int row, int section = 0)
    {
        renderer.DidSelectRowAtIndexPath(renderer.tableView(), {section, row});
    }
    void Press(QVGenericTableViewController& renderer, const std::string& button)
    {
        // A fatal assertion leaves just this helper, not the calling test, which goes on after a
        // missing dialog has been reported.
        ASSERT_NE(renderer._modalViewController(), nullptr);
        renderer.modalViewControllerButtonPressedWithId(*renderer._modalViewController(), button);
    }
    std::string DialogTitle(QVGenericTableViewController& renderer)
    {
        // "none" means that no dialog is open, while an empty string means a dialog without a
        // title, so the two cases stay apart in a comparison.
        if (renderer._modalViewController() == nullptr)
            return "none";
        const ServerDataTree* element = renderer._modalViewController()->_currentUIDescription()->flatUIElement();
        return element ? element->value("title", std::string()) : std::string();
    }

    RecordingNav m_Nav;
    std::shared_ptr<ServerDataTree> m_Form = std::make_shared<ServerDataTree>(ServerDataTree::object());
    std::vector<std::map<std::string, std::string>> m_Links;
    // Gets one entry for each link, next to m_Links. The indexes of the two lists match only while
    // both are cleared together.
    std::vector<bool> m_LinkOnMainThread;
    // Taken when the fixture is constructed, on the thread that also runs the test body, which
    // plays the main thread here.
    std::thread::id m_MainThread = std::this_thread::get_id();
};

// Puts the items into a single group of a page titled "P": for items A and B the result is
// {"title":"P","groups":[{"items":[A,B]}]}. The strings are inserted as they are, so each must be
// a complete JSON object.
std::string Rows(const std::vector<std::string>& items)
{
    std::string out = R"({"title":"P","groups":[{"items":[)";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? "," : "") + items[i];
    return out + "]}]}";
}
} // namespace

// Heights are read in two ways, through the laid out table and by asking the renderer directly,
// because an override shows up in the second before the table is laid out again.
TEST_F(PageRendererTest, TableLayoutCellsAndHeights)
{
    // A page without groups: one empty section.
    auto empty = Render(Page(std::string(kBase) + "empty.cuid", R"({"title":"Empty"})"));
    EXPECT_EQ(empty->tableView().NumberOfSections(), 1);
    EXPECT_EQ(empty->tableView().NumberOfRowsInSection(0), 0);
    EXPECT_EQ(empty->title(), "Empty");
    EXPECT_EQ(empty->totalHeight(), 45); // an empty table still asks for 45 points

    // Rows of a skinned type share cells; a type without a skin gets an empty row of the default height.
    auto page = Render(Page(std::string(kBase) + "rows.cuid",
                            Rows({R"({"type":"row","title":"a"})", R"({"type":"nosuchskin","title":"b"})",
                                  R"({"type":"row","title":"c"})", R"({"type":"tall","title":"d"})"})));
    PlatformTableView& table = page->tableView();
    EXPECT_EQ(table.RectForRowAtIndexPath({0, 0}).height, 50);
    // Compared with the table's own default and not with a number; the total at the end of the
    // test shows that it is 44 points.
    EXPECT_EQ(table.RectForRowAtIndexPath({0, 1}).height, table.GetRowHeight());
    EXPECT_EQ(table.RectForRowAtIndexPath({0, 3}).height, 200);
    auto* first = dynamic_cast<QVSkinnedTableViewCell*>(table.CellForRowAtIndexPath({0, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetReuseIdentifier(), "row");
    EXPECT_EQ(first->skinnedView()->_formModel(), m_Form.get()); // the rows share the page's form model
    EXPECT_EQ(first->skinnedView()->_tableIndexPath(), (QVIndexPath{0, 0}));
    ASSERT_NE(table.CellForRowAtIndexPath({0, 1}), nullptr);
    // A cell exists, as the line above checks, but the cast fails: the row without a skin gets a
    // plain cell and not a skinned one.
    EXPECT_EQ(dynamic_cast<QVSkinnedTableViewCell*>(table.CellForRowAtIndexPath({0, 1})), nullptr);
    // The override beats the skin's 50 points for this row. The total expected at the end still
    // counts the row as 50, giving 344 where 77 would give 371, because the table is not reloaded
    // in between.
    page->_rowHeightOverrides()[{0, 0}] = 77;
    EXPECT_EQ(page->HeightForRowAtIndexPath(table, {0, 0}), 77);

    // 50 + 44 + 50 + 200 points; with a dialog over it a page under 320 reports 320.
    auto small = Render(Page(std::string(kBase) + "small.cuid", Rows({R"({"type":"tall"})"})));
    EXPECT_EQ(small->totalHeight(), 200);
    small->displayDialogWithUiDescription(
        QVTheming::sharedInstance().uiDescriptionForOneButtonDialog("T", "B", "OK"), nullptr);
    EXPECT_EQ(small->totalHeight(), 320);
    small->tableView().ReloadData(); // rows made again stay under the dialog
    // The last subview is the one drawn on top, so the dialog has to be at the back of this list
    // even after the reload.
    EXPECT_EQ(small->GetView().GetSubviews().back(), &small->_modalViewController()->GetView());
    EXPECT_EQ(small->contentSizeForViewInPopoverView(), (PlatformSize{320, 320}));
    EXPECT_EQ(page->totalHeight(), 344);
}

// The flag adds a first row unless the page brings its own. The added bar has no title and reads
// as "-", so the first page grows from one row to two while the second stays at two.
TEST_F(PageRendererTest, BackBarIsAddedOnceAndItsButtonGoesBack)
{
    auto bar = Render(Page(std::string(kBase) + "a.cuid", Rows({R"({"type":"row","title":"a"})"})), true);
    EXPECT_EQ(Titles(*bar), (std::vector<std::string>{"-", "a"}));
    auto already = Render(Page(std::string(kBase) + "b.cuid",
                               Rows({R"({"type":"back_bar","title":"bar"})", R"({"type":"row","title":"a"})"})),
                          true);
    EXPECT_EQ(Titles(*already), (std::vector<std::string>{"bar", "a"}));

    auto* cell = dynamic_cast<QVSkinnedTableViewCell*>(bar->tableView().CellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    // Button presses in a row reach the renderer through this delegate, which is why the next
    // lines can call the renderer's handler directly.
    EXPECT_EQ(cell->skinnedView()->delegate(), bar.get());
    bar->skinnedViewButtonPressedWithId(*cell->skinnedView(), "backbutton", "button", std::nullopt);
    // An id other than "backbutton" must leave no entry, so the single "back" below covers both
    // presses.
    bar->skinnedViewButtonPressedWithId(*cell->skinnedView(), "other", "button", std::nullopt);
    EXPECT_EQ(m_Nav.calls, std::vector<std::string>{"back"});
}

// Rows are sorted out when the page is rendered, so the products, the image sources and the Game
// Center state have to be in place before Render. "plain" has no condition and stays in all three
// cases.
TEST_F(PageRendererTest, UnsupportedRowsAreRemoved)
{
    const std::string rows = Rows({R"({"title":"login","href":"ambrel://gamecenterlogin"})",
                                   R"({"title":"ach","href":"ambrel://gamecenterachievements"})",
                                   R"({"title":"lb","href":"ambrel://gamecenterleaderboards/weekly"})",
                                   R"({"title":"known","href":"ambrel://buyvirtualcurrency","productID":"coins"})",
                                   R"({"title":"unknown","href":"ambrel://buyvirtualcurrency","productID":"gems"})",
                                   R"({"title":"camera","formid":"imagesubmitcamera"})",
                                   R"({"title":"library","formid":"imagesubmitlibrary"})",
                                   R"({"title":"plain"})"});
    // The answer names "coins" but not "gems", so the purchase row for "gems" is dropped.
    QVSKProductInfo::sharedInstance().productsRequestDidReceiveResponse(0, {{"coins", "Coins", "", "0.99", "en_US"}},
                                                                        {});
    // The check accepts source 0 alone, which keeps the "library" row and removes the "camera" row
    // in each case.
    QVSetImagePickerSourceCheck([](int source) { return source == 0; });
    struct Case
    {
        const char* gameCenter; // null: no Game Center on the device
        std::vector<std::string> titles;
    };
    // The order matters. The case without Game Center must come first, because nothing in the loop
    // switches it off again once UseGameCenter has been called.
    const Case cases[] = {
        {nullptr, {"known", "library", "plain"}},
        {"id=G:1\nalias=Ann\nauthenticated=NO\n", {"login", "known", "library", "plain"}},
        {"id=G:1\nalias=Ann\nauthenticated=YES\n", {"ach", "lb", "known", "library", "plain"}},
    };
    for (const Case& c : cases)
    {
        if (c.gameCenter)
            UseGameCenter(c.gameCenter);
        auto renderer = Render(Page(std::string(kBase) + "gc.cuid", rows));
        EXPECT_EQ(Titles(*renderer), c.titles) << (c.gameCenter ? c.gameCenter : "none");
    }
    // The check is global, so it is reset here; otherwise it would still decide about rows in
    // later tests.
    QVSetImagePickerSourceCheck(nullptr);
}

TEST_F(PageRendererTest, LoadingFailureAndArrival)
{
    const std::string url = std::string(kBase) + "later.cuid";
    // Built from a URL without data, so the renderer has to queue a fetch. The 10 is the priority
    // that is checked on the queue entry below.
    auto renderer = Render(std::make_shared<QVUIDescription>(url, 10, 0));
    // Loading: the plain cover, the page queued at priority 10, no rows.
    ASSERT_NE(renderer->_tabLoadingView(), nullptr);
    ASSERT_EQ(QVFetchManager::sharedInstance().fetchQueue().size(), 1u);
    EXPECT_EQ(QVFetchManager::sharedInstance().fetchQueue()[0]->_fetchPriority, 10);
    EXPECT_EQ(renderer->tableView().NumberOfRowsInSection(0), 0);

    // Another URL's notification changes nothing; status 0 shows the no-connection dialog.
    PlatformNotification failed;
    // The name stays this page's URL while the "url" entry names another page. The renderer has to
    // go by the entry, which is why the first call opens no dialog.
    failed.name = url;
    failed.object = QVFetchManagerNotificationObject();
    failed.userInfo = {{"url", std::string(kBase) + "other.cuid"}, {"status", "0"}};
    renderer->fetchUpdateNotification(failed);
    EXPECT_EQ(DialogTitle(*renderer), "none");
    failed.userInfo["url"] = url;
    renderer->fetchUpdateNotification(failed);
    EXPECT_EQ(DialogTitle(*renderer), "Internet Unavailable");
    EXPECT_NE(renderer->_tabLoadingView(), nullptr); // the plain cover stays
    // With status 0 the navigation controller hears "loaded" at once, although the page has no
    // data. "failed" follows when the dialog's button is pressed.
    EXPECT_EQ(m_Nav.calls, std::vector<std::string>{"loaded"});
    Press(*renderer, "button1");
    EXPECT_EQ(m_Nav.calls, (std::vector<std::string>{"loaded", "failed"}));

    // Status 3: the bar is reloaded and the page failed.
    m_Nav.calls.clear();
    // Unlike status 0, this one reports the failure at once, without waiting for a press.
    failed.userInfo["status"] = "3";
    renderer->fetchUpdateNotification(failed);
    EXPECT_EQ(m_Nav.calls, (std::vector<std::string>{"loadnav", "failed"}));

    // The data arrives through the fetch manager: the cover goes and the rows show.
    m_Nav.calls.clear();
    auto queued = QVFetchManager::sharedInstance().fetchQueue()[0];
    const std::string envelope = R"({"meta":{"type":"uidesc","timestamp":0},"data":)" +
                                 Rows({R"({"type":"row","title":"x"})", R"({"type":"row","title":"y"})"}) + "}";
    queued->clearDelegate(); // the exchange the queue started ends with this answer
    queued->_networkOpInProgress = false;
    queued->_receivedData.assign(envelope.begin(), envelope.end());
    // The 0 passed here ends the operation with success, in contrast to the status "0" of the
    // notification above, which brings up the no-connection dialog. The received bytes must be in
    // place before this call, as they are parsed from there.
    QVFetchManager::sharedInstance().serverDataFinishedNetworkOpWithStatus(*queued, 0);
    EXPECT_EQ(renderer->_tabLoadingView(), nullptr);
    EXPECT_EQ(renderer->tableView().NumberOfRowsInSection(0), 2);
    EXPECT_EQ(renderer->tableView().ScrollIndicatorFlashCount(), 1);
    EXPECT_EQ(renderer->title(), "P");
    EXPECT_EQ(m_Nav.calls, std::vector<std::string>{"loaded"});
}

// Naming a progress skin replaces the plain loading cover, so exactly one of the two exists while
// the page waits for its data.
TEST_F(PageRendererTest, ProgressSkinCoversThePageUntilItLoads)
{
    auto renderer = Render(std::make_shared<QVUIDescription>(std::string(kBase) + "p.cuid", 10, 0), false,
                           std::string("progress"));
    ASSERT_NE(renderer->_progressIndicator(), nullptr);
    EXPECT_EQ(renderer->_tabLoadingView(), nullptr);
    EXPECT_EQ(renderer->_progressIndicator()->GetFrame(), (PlatformRect{0, 0, 320, 90}));
    EXPECT_EQ(renderer->_progressIndicator()->delegate(), renderer.get());
    // The height comes from the progress skin, not from the table without rows, which would ask
    // for 45.
    EXPECT_EQ(renderer->totalHeight(), 90);
    renderer->removeProgressIndicator();
    EXPECT_EQ(renderer->_progressIndicator(), nullptr);
}

TEST_F(PageRendererTest, MutablePageIsFetchedAgainOnceUnlessALinkOpens)
{
    // The second fetch is due between 0.5 and 1.1 seconds after rendering. The first check at 0.5
    // finds nothing; a link opened at that moment cancels the fetch, otherwise the queue holds one
    // entry at 1.1 and still one at 3.1.
    for (bool openLink : {false, true})
    {
        const std::string url = std::string(kBase) + "mutable.cuid";
        auto renderer = Render(Page(url, R"({"cache":"mutable","groups":[{"items":[{"type":"row","href":"x.cuid"}]}]})"));
        ASSERT_TRUE(renderer->isRefreshPending());
        Advance(0.5);
        EXPECT_TRUE(QVFetchManager::sharedInstance().fetchQueue().empty());
        if (openLink)
            Select(*renderer, 0);
        Advance(0.6);
        const auto& queue = QVFetchManager::sharedInstance().fetchQueue();
        EXPECT_EQ(queue.size(), openLink ? 0u : 1u) << openLink;
        if (!queue.empty())
            EXPECT_EQ(queue[0]->_url, url);
        Advance(2.0);
        EXPECT_EQ(QVFetchManager::sharedInstance().fetchQueue().size(), openLink ? 0u : 1u); // once only
        // The next round needs an empty queue. The stop made in SetUp applied to the released
        // instance, so the new one has to be stopped again, or it would start on the page by
        // itself.
        QVFetchManager::releaseSharedInstance();
        QVFetchManager::sharedInstance().stopFetching();
    }
}

TEST_F(PageRendererTest, DimmingAndSwipes)
{
    auto renderer = Render(Page(std::string(kBase) + "d.cuid", Rows({R"({"type":"row"})"})));
    renderer->setDimAmount(0.5f);
    ASSERT_NE(renderer->_dimmingButton(), nullptr);
    EXPECT_EQ(renderer->_dimmingButton()->GetAlpha(), 0.5f);
    // The button must be the topmost subview, otherwise the rows under it would take the touches.
    EXPECT_EQ(renderer->GetView().GetSubviews().back(), renderer->_dimmingButton());
    PlatformWindow& window = GetApplicationWindow();
    // Touches are sent through the window, so the page's view has to be in it to receive them.
    window.AddSubview(renderer->GetView());
    window.SendTouchBegan(1, {30, 40});
    window.SendTouchEnded(1, {30, 40});
    // A dim amount of 0 removes the button, which would otherwise lie over the page and take the
    // swipes that follow.
    renderer->setDimAmount(0);
    EXPECT_EQ(renderer->_dimmingButton(), nullptr);

    renderer->initGestureHandling();
    // Moving from x 200 to 100 is a swipe to the left and gives "pop 5"; the way back from 100 to
    // 200 gives "pop 4".
    window.SendTouchBegan(1, {200, 20});
    window.SendTouchEnded(1, {100, 20});
    window.SendTouchBegan(1, {100, 20});
    window.SendTouchEnded(1, {200, 20});
    // The application window outlives the renderer, so the view is taken out before the renderer
    // is destroyed.
    renderer->GetView().RemoveFromSuperview();
    EXPECT_EQ(m_Nav.calls, (std::vector<std::string>{"touch 30,40", "pop 5", "pop 4"}));
}

TEST_F(PageRendererTest, RowActionsPostTheLinkWithTheFormKeys)
{
    QVDataStore* store = QVDataStore::SharedInstance();
    ASSERT_NE(store, nullptr);
    // Accepts image sources of every kind, because the "imagesubmitalbum" row could otherwise be
    // removed and the row numbers below would shift.
    QVSetImagePickerSourceCheck([](int) { return true; });
    auto renderer = Render(Page(std::string(kBase) + "form.cuid",
                                Rows({R"({"type":"row","href":"https://sdk.example/post.cuid","formid":"submit"})",
                                      R"({"type":"row","href":"next.cuid","flags":"a,no_stack_push,b"})",
                                      R"({"type":"row","href":"next.cuid","flags":7})",
                                      R"({"type":"row","href":"pic.cuid","formid":"imagesubmitalbum"})",
                                      R"({"type":"row","href":"fb","publishinfo":{"name":"n"},"formid":"other"})",
                                      R"({"type":"row","href":"ambrel://selectall"})",
                                      R"({"type":"row","usage":[0,"ROW",null,null,null,null,"r"]})"})));
    struct Case
    {
        int row;
        std::vector<std::string> keys; // beside "url", "sourceurl" and "rect"
    };
    // The keys are listed alphabetically, because they are read from a std::map. Rows 0 and 3 show
    // that submitting a form brings "nostackpush" without a flag, and row 1 that the flag is found
    // in the middle of a comma list.
    const Case cases[] = {
        {0, {"formsubmit", "nostackpush"}},
        {1, {"nostackpush"}},
        {2, {}}, // numeric flags count as none
        {3, {"imagesubmitalbum", "nostackpush"}},
        {4, {}},
    };
    for (const Case& c : cases)
    {
        m_Links.clear();
        Select(*renderer, c.row);
        // The clock stands at 0.009 after this step and at 0.011 after the next, one thousandth on
        // either side of the 0.01 delay.
        Advance(0.009);
        EXPECT_TRUE(m_Links.empty()) << "the link leaves 0.01 s after the touch";
        Advance(0.002);
        ASSERT_EQ(m_Links.size(), 1u) << c.row;
        std::vector<std::string> keys;
        for (const auto& [key, value] : m_Links[0])
            if (key != "url" && key != "sourceurl" && key != "rect")
                keys.push_back(key);
        EXPECT_EQ(keys, c.keys) << c.row;
        EXPECT_EQ(m_Links[0]["sourceurl"], std::string(kBase) + "form.cuid");
        EXPECT_EQ(m_Links[0]["rect"], PlatformStringFromRect(renderer->tableView().RectForRowAtIndexPath({0, c.row})));
    }

    // Select all: numbers become 1, texts stay, nothing is posted.
    *m_Form = ServerDataTree::parse(R"({"a":0,"b":1,"c":"text","d":0.5})");
    m_Links.clear();
    Select(*renderer, 5);
    Advance(0.1);
    EXPECT_EQ(*m_Form, ServerDataTree::parse(R"({"a":1,"b":1,"c":"text","d":1})"));
    EXPECT_TRUE(m_Links.empty());

    // A usage record without a link is only logged.
    auto usage = [store] {
        // Looked up again at each call, since logging may create the list. A missing list counts
        // as 0, so the comparison with before + 1 also holds for the first record.
        const QVValue* records = store->Dictionary().Find("currentusagedata");
        return records && records->IsArray() ? records->ArrayValue()->Count() : size_t(0);
    };
    const size_t before = usage();
    Select(*renderer, 6);
    Advance(0.1);
    EXPECT_EQ(usage(), before + 1);
    EXPECT_TRUE(m_Links.empty());
    EXPECT_EQ(DialogTitle(*renderer), "none");
    QVSetImagePickerSourceCheck(nullptr);
}

TEST_F(PageRendererTest, ConfirmationsAndPurchaseRefusal)
{
    QVSKProductInfo::sharedInstance().productsRequestDidReceiveResponse(
        0, {{"coins", "Coins", "", "0.99", "en_US"}, {"gems", "Gems", "", "1.99", "en_US"}}, {});
    // Rendered while the store knows both products, so that the rows are there to select.
    auto renderer = Render(Page(std::string(kBase) + "buy.cuid",
                                Rows({R"({"type":"row","href":"buy.cuid?x=1","yesnoconfirm":"Sure?"})",
                                      R"({"type":"row","href":"ambrel://buy","productID":"coins"})",
                                      R"({"type":"row","href":"ambrel://buy","productID":"gems","yesnoconfirm":"Buy?"})"})));
    // This empty answer takes both products away again. The rows are already rendered and stay, so
    // the refusal has to come from a check made at the touch.
    QVSKProductInfo::sharedInstance().productsRequestDidReceiveResponse(0, {}, {});
    Select(*renderer, 0);
    EXPECT_EQ(DialogTitle(*renderer), "Confirmation");
    EXPECT_EQ(renderer->_modalViewController()->_currentUIDescription()->flatUIElement()->value("body", ""), "Sure?");
    Press(*renderer, "button2");
    // Ten times the link delay, so that a link wrongly started by "No" would have arrived by now.
    Advance(0.1);
    EXPECT_TRUE(m_Links.empty()); // "No" opens nothing
    // The same dialog takes a second press after "No", so it must still be held by the renderer at
    // this point.
    Press(*renderer, "button1");
    Advance(0.011);
    ASSERT_EQ(m_Links.size(), 1u);
    EXPECT_EQ(m_Links[0]["url"], "buy.cuid?x=1");
    // The rectangle is that of the row that asked for confirmation, although the last press was on
    // the dialog.
    EXPECT_EQ(m_Links[0]["rect"], PlatformStringFromRect(renderer->tableView().RectForRowAtIndexPath({0, 0})));

    // Products the store does not know: "Unable to Purchase", even with a confirmation, and no link.
    m_Links.clear();
    for (int row : {1, 2})
    {
        Select(*renderer, row);
        EXPECT_EQ(DialogTitle(*renderer), "Unable to Purchase") << row;
        // Here "button1" just closes the matter, while in a confirmation it means yes. With a URL
        // still pending, the press below could open the link.
        EXPECT_EQ(renderer->_pendingConfirmedURLString(), std::nullopt);
        Press(*renderer, "button1");
    }
    Advance(0.1);
    EXPECT_TRUE(m_Links.empty());
}

// The friends have to be fetched before the link can leave, so it may take several turns of the
// run loop and not just the usual 0.01 seconds.
TEST_F(PageRendererTest, GameCenterFriendsArePostedOnTheMainThread)
{
    const std::string rows = Rows({R"({"type":"row","href":"https://sdk.example/friends.cuid","formid":"getGameCenterFriends"})"});
    // Without Game Center support nothing is posted.
    {
        auto renderer = Render(Page(std::string(kBase) + "f.cuid", rows));
        Select(*renderer, 0);
        Advance(0.1);
        EXPECT_TRUE(m_Links.empty());
    }
    // A list that fails: the link goes without friends and without "formsubmit".
    {
        UseGameCenter("id=G:1\nalias=Ann\nauthenticated=NO\n");
        auto renderer = Render(Page(std::string(kBase) + "f.cuid", rows));
        Select(*renderer, 0);
        // Turns the loop up to five times and stops at the first link. If none comes, the
        // assertion below reports it instead of the test hanging.
        for (int i = 0; i < 5 && m_Links.empty(); ++i)
            Advance(0.011);
        ASSERT_EQ(m_Links.size(), 1u);
        EXPECT_EQ(m_Links[0].count("formsubmit"), 0u);
        EXPECT_FALSE(m_Form->contains("gcfriends"));
        m_Links.clear();
    }
    UseGameCenter("id=G:1\nalias=Ann\nauthenticated=YES\nfriends=G:2,G:3\nplayer=G:2 Bob\nplayer=G:3 Cy\n");
    auto renderer = Render(Page(std::string(kBase) + "f.cuid", rows));
    Select(*renderer, 0);
    for (int i = 0; i < 5 && m_Links.empty(); ++i)
        Advance(0.011);
    ASSERT_EQ(m_Links.size(), 1u);
    EXPECT_EQ(m_Links[0].count("formsubmit"), 1u);
    // The list becomes an object from player id to alias in the shared form model, built from the
    // friends and player lines above.
    EXPECT_EQ((*m_Form)["gcfriends"], ServerDataTree::parse(R"({"G:2":"Bob","G:3":"Cy"})"));

    // A friends list that comes on another thread is taken on the main thread.
    m_Links.clear();
    // Cleared together with m_Links, so that entry 0 belongs to the link awaited here.
    m_LinkOnMainThread.clear();
    GameCenterAnswerPlayersOnAnotherThreadForTests(true);
    Select(*renderer, 0);
    for (int i = 0; i < 500 && m_Links.empty(); ++i)
    {
        // The worker runs in real time, which Advance does not provide, so the test really sleeps
        // 2 ms a round. With 500 rounds it gives up after about one second.
        usleep(2000); // the worker's answer
        Advance(0.011);
    }
    // Switched off before the assertions, because a fatal one leaves the test and would keep the
    // setting on for later tests.
    GameCenterAnswerPlayersOnAnotherThreadForTests(false);
    ASSERT_EQ(m_Links.size(), 1u);
    EXPECT_EQ(m_LinkOnMainThread, std::vector<bool>{true});
    EXPECT_EQ(m_Links[0].count("formsubmit"), 1u);
}

TEST_F(PageRendererTest, LinksReadBackWithTheirPoster)
{
    std::vector<PlatformNotification> posted;
    // Lends its address as the observer's identity; the value is not used.
    int observer = 0;
    // Keeps whole notifications, as m_Links holds only the string entries, while the poster, the
    // view and the publish info are read back from the notification itself.
    AddNotificationObserver(&observer, "tablelink", nullptr, [&](const PlatformNotification& n) { posted.push_back(n); });
    auto renderer = Render(Page(std::string(kBase) + "links.cuid",
                                Rows({R"({"type":"row","href":"ambrel://facebookpublish","publishinfo":{"name":"n"}})",
                                      R"({"type":"row","href":"up.cuid","formid":"submiturlencoded"})"})));
    // Both rows are selected before time moves on, so two links wait at once and neither may
    // replace the other.
    Select(*renderer, 0);
    Select(*renderer, 1);
    Advance(0.011);
    // Removed before the assertions, which may leave the test early: the lambda refers to the
    // local list and must not be called after that is gone.
    RemoveNotificationObserver(&observer, std::string(), nullptr);
    ASSERT_EQ(posted.size(), 2u);

    const QVLinkUserInfo publish = QVLinkUserInfoFromNotification(posted[0]);
    EXPECT_EQ(publish.url, std::optional<std::string>("ambrel://facebookpublish"));
    EXPECT_EQ(publish.sourceUrl, std::optional<std::string>(std::string(kBase) + "links.cuid"));
    EXPECT_EQ(publish.view, &renderer->tableView());
    ASSERT_NE(publish.publishInfo, nullptr);
    EXPECT_EQ(*publish.publishInfo, ServerDataTree::parse(R"({"name":"n"})"));
    EXPECT_FALSE(publish.noStackPush || publish.formSubmit || publish.formSubmitUrlEncoded);
    const QVLinkUserInfo form = QVLinkUserInfoFromNotification(posted[1]);
    // The URL encoded form has a flag of its own and does not set formSubmit as well, so a
    // receiver has to check both.
    EXPECT_TRUE(form.formSubmitUrlEncoded && form.noStackPush && !form.formSubmit);
    EXPECT_EQ(form.publishInfo, nullptr);

    // The poster's navigation controller: the page's own, or that of the page whose row posted.
    EXPECT_EQ(QVLinkPosterNavController(posted[0]), &m_Nav);
    auto* cell = dynamic_cast<QVSkinnedTableViewCell*>(renderer->tableView().CellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    PlatformNotification fromRow;
    fromRow.values = cell->skinnedView();
    EXPECT_EQ(QVLinkPosterNavController(fromRow), &m_Nav);
    // A skinned view that belongs to no page has no navigation controller to offer, and neither
    // has an empty notification; both have to give null.
    QVSkinnedView loose({0, 0, 10, 10});
    fromRow.values = &loose;
    EXPECT_EQ(QVLinkPosterNavController(fromRow), nullptr);
    EXPECT_EQ(QVLinkPosterNavController(PlatformNotification()), nullptr);
}

TEST_F(PageRendererTest, RedirectsPrefetchAndAppearance)
{
    // A page with a redirect element opens its link once the run loop turns, from the first row's rectangle.
    auto redirected = Render(Page(std::string(kBase) + "r.cuid",
                                  Rows({R"({"type":"row"})", R"({"type":"row","redirect":1,"href":"there.cuid","flags":"no_stack_push"})"})));
    EXPECT_TRUE(m_Links.empty());
    // Two steps are needed: the turn without time lets the page act on its redirect, which starts
    // the usual link delay, and 0.011 seconds then pass that delay.
    Advance(0);
    Advance(0.011);
    ASSERT_EQ(m_Links.size(), 1u);
    EXPECT_EQ(m_Links[0]["url"], "there.cuid");
    EXPECT_EQ(m_Links[0].count("nostackpush"), 1u);
    EXPECT_EQ(m_Links[0]["rect"], PlatformStringFromRect(redirected->tableView().RectForRowAtIndexPath({0, 0})));

    // Image prefetch is checked after the creator could turn it on; a page without banners has none.
    auto prefetching = Render(Page(std::string(kBase) + "p.cuid", Rows({R"({"type":"row"})"})));
    auto plain = Render(Page(std::string(kBase) + "q.cuid", Rows({R"({"type":"row"})"})));
    prefetching->setPrefetchImageUrls(true);
    // Drops what was recorded while the pages were rendered, so that the list shows just the run
    // loop turn. Prefetching is on for one of the two pages, hence a single entry.
    m_Nav.calls.clear();
    Advance(0);
    EXPECT_EQ(m_Nav.calls, std::vector<std::string>{"noprefetch"});

    // Appearing tells the controller only when the data is there.
    m_Nav.calls.clear();
    plain->viewDidAppear(false);
    // The temporary renderer lives until the end of this statement. It has no data and must add
    // nothing, so the one "loaded" below comes from the page before it.
    Render(std::make_shared<QVUIDescription>(std::string(kBase) + "none.cuid", 10, 0))->viewDidAppear(false);
    EXPECT_EQ(m_Nav.calls, std::vector<std::string>{"loaded"});
}

TEST_F(PageRendererTest, AnActivationOnThePageReloadsTheBarWhileTheNetworkIsUp)
{
    auto renderer = Render(Page(std::string(kBase) + "act.cuid", Rows({R"({"type":"row","href":"ambrel://activateui"})"})));
    PlatformNotification other;
    // The URL is another page's, so the renderer's own loading stays out of play and the recorded
    // calls come from the row with the activation link.
    other.userInfo = {{"url", std::string(kBase) + "other.cuid"}, {"status", "1"}};
    struct Case
    {
        int reachability;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{kReachabilityWifi, {"loadnav"}}, {kReachabilityNone, {}}};
    for (const Case& c : cases)
    {
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        // The value is copied into the hook, so the hook stays valid when the loop variable is
        // gone. The other hooks are kept, as the set was read first and is written back whole.
        hooks.getReachability = [r = c.reachability] { return r; };
        SetServerDataSessionHooks(hooks);
        m_Nav.calls.clear();
        renderer->fetchUpdateNotification(other); // another URL: only this check
        EXPECT_EQ(m_Nav.calls, c.calls) << c.reachability;
    }
}

TEST_F(PageRendererTest, ContactSubmissionsCarryTheAddressBook)
{
    auto renderer = Render(Page(std::string(kBase) + "c.cuid",
                                Rows({R"({"type":"row","href":"https://sdk.example/c1","formid":"submitcontacts"})",
                                      R"({"type":"row","href":"https://sdk.example/c2","formid":"submitcontactsext"})"})));
    struct Case
    {
        const char* book; // null: no address book
        int row;
        const char* contacts; // null: no "contacts" in the model
    };
    // "submitcontacts" gives a flat list of addresses, two for the contact with two, and the
    // contact without addresses adds nothing. "submitcontactsext" gives an object keyed by
    // address, with the joined first and last name and an image link ending in the contact's id,
    // 4.
    const Case cases[] = {
        {nullptr, 0, nullptr},
        {R"([{"id":4,"firstName":"Ann","lastName":"Lee","emails":["ann@x.example","a2@x.example"]},{"emails":[]}])", 0,
         R"(["ann@x.example","a2@x.example"])"},
        {R"([{"id":4,"firstName":"Ann","lastName":"Lee","emails":["ann@x.example"]}])", 1,
         R"({"ann@x.example":{"name":"Ann Lee","image":"ambrel-contactimage://4"}})"},
    };
    const std::string home = GetDeviceProfile().GetHomeFolder();
    // With an empty home the paths below would start at the root of the file system, so the test
    // stops before it writes or removes files there.
    ASSERT_FALSE(home.empty());
    for (const Case& c : cases)
    {
        std::filesystem::create_directories(home + "/Library");
        // Opening the file replaces the book of the previous case, and the temporary stream closes
        // it at the end of the statement, so it is complete before the row is selected. Removing a
        // file that does not exist is no error.
        if (c.book)
            std::ofstream(home + "/Library/AddressBook.json") << c.book;
        else
            std::filesystem::remove(home + "/Library/AddressBook.json");
        *m_Form = ServerDataTree::object();
        // Links and form model both start empty in each round, otherwise contacts from an earlier
        // case could pass for new ones.
        m_Links.clear();
        Select(*renderer, c.row);
        Advance(0.011);
        ASSERT_EQ(m_Links.size(), 1u);
        EXPECT_EQ(m_Links[0].count("formsubmit"), 1u); // submitted with or without contacts
        if (c.contacts)
            EXPECT_EQ((*m_Form)["contacts"], ServerDataTree::parse(c.contacts)) << c.row;
        else
            EXPECT_FALSE(m_Form->contains("contacts"));
    }
}
