// The pull tab on screen: panels from the theme moved by the state, tab
// pictures, the hit test, rotation and closing for good.
#include <filesystem>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/Tests/UITestSupport.h"
#include "Platform/Clock.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

namespace
{
// The sink is passed to SetQVLogSink as a plain function, which cannot carry a test object along,
// so its lines land in this file-wide list. SetUp empties it, which keeps one test from finding
// another's messages.
std::vector<std::string> gPullTabLines;
void CapturePullTabLine(const std::string& line)
{
    gPullTabLines.push_back(line);
}

// A page of rows of given heights, as the page renderer would show it.
class FakePage : public QVPullTabPage
{
public:
    FakePage(std::shared_ptr<QVUIDescription> page, std::vector<float> rows, bool backBar)
        : backBar(backBar), m_Page(std::move(page)), m_Rows(std::move(rows))
    {
    }
    PlatformView& view() override { return m_View; }
    std::shared_ptr<QVUIDescription> uiDescription() const override { return m_Page; }
    // Heights exist for section 0 and rows 0 up to the count less one. With an empty list even row
    // 0 gives nullopt, which is how the banner test stands for a page with nothing to show.
    std::optional<float> heightOfRow(int row, int section) const override
    {
        if (section != 0 || row < 0 || row >= int(m_Rows.size()))
            return std::nullopt;
        return m_Rows[size_t(row)];
    }
    bool rowReadyForDisplay() const override { return true; }
    // Records the row alone and leaves the content offset untouched, so a test may name a row the
    // fake does not have, as the window keyboard test does with row 3.
    void scrollToRow(int row, int, ScrollPosition, bool) override { scrolledRows.push_back(row); }
    PlatformPoint contentOffset() const override { return m_Offset; }
    void setContentOffset(PlatformPoint offset) override { m_Offset = offset; }
    void clearSelection() override { ++selectionsCleared; }
    void setPrefetchImageUrls(bool prefetch) override { prefetching = prefetch; }

    // Kept in call order, so a test can check the sequence of rows as well as their number.
    std::vector<int> scrolledRows;
    int selectionsCleared = 0;
    bool prefetching = false;
    bool backBar = false;

private:
    PlatformView m_View;
    std::shared_ptr<QVUIDescription> m_Page;
    std::vector<float> m_Rows;
    PlatformPoint m_Offset{0, 0};
};

// Counts the calls, so a test can tell a close reported too early (0) from one reported at the
// right time (1).
struct ClosingRecorder : QVPullTabViewControllerDelegate
{
    int closed = 0;
    void onPullTabViewControllerDeactivated() override { ++closed; }
};

const char* const kPanelSkin = R"({"items":[
    {"id":"background","type":"image","x":0,"y":0,"w":320,"h":380},
    {"id":"newstab","type":"tab","x":0,"y":0,"w":60,"h":25,"href":"inbox.cuid","image":"images/tab.png",
     "expandimage":"images/on.png","contractimage":"images/tabdown.png"},
    {"id":"profiletab","type":"tab","x":60,"y":0,"w":60,"h":25,"href":"profile.cuid","image":"images/tab.png",
     "expandimage":"images/on.png","contractimage":"images/tabdown.png"},
    {"id":"backbutton","type":"button","x":200,"y":0,"w":60,"h":25}]})";

// A test builds its controller with Make, drives it by calls, notifications and Advance, and reads
// back transforms, pages and log lines. The controllers are locals of the test bodies, so they are
// gone before TearDown releases the parent view and the clock they work with.
class PullTabControllerTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The fake time source goes in before a test makes a controller, so that slides and delays
        // follow Advance and not real time.
        m_Scoped = std::make_unique<ScopedTimeSource>(m_Clock);
        SetOrientation(1);
        const std::string root = QVTheming::sharedInstance().currentThemePath().value_or("");
        // No folder is made for the top edge; the missing-skin case counts on that when it asks
        // for skins under pulltab/top.
        for (const char* edge : {"bottom", "right"})
        {
            std::filesystem::create_directories(root + "/pulltab/" + edge);
            // The stream is a temporary that closes at the end of the statement, so the skin is
            // fully written before a controller reads it.
            for (const char* skin : {"news_portrait", "news_landscape"})
                std::ofstream(root + "/pulltab/" + edge + "/" + skin + ".ctd") << kPanelSkin;
        }
        // Named after the portrait skin with _overlay added. It yields the single subview the
        // first test counts on the bottom panel, and the decoration that the tab test expects to
        // stay in front of the page.
        std::ofstream(root + "/pulltab/bottom/news_portrait_overlay.ctd")
            << R"({"items":[{"id":"foreground","type":"image","themesrc":"images/on.png","x":0,"y":0,"w":40,"h":30}]})";
        m_Parent = std::make_unique<PlatformView>(PlatformRect{0, 0, 320, 480});
        m_OldSink = SetQVLogSink(&CapturePullTabLine);
        gPullTabLines.clear();
    }
    // The page factory holds this fixture and the hooks hold locals of a finished test body by
    // reference, so they are cleared before anything can call them again. The scoped time source
    // is released while m_Clock, which it was given, still exists.
    void TearDown() override
    {
        SetQVLogSink(m_OldSink);
        QVSetPullTabPageFactory(nullptr);
        QVSetPullTabPickerHooks({});
        QVSetPullTabSocialHooks({});
        m_Parent.reset();
        m_Scoped.reset();
        UITest::TearDown();
    }
    // Copies the present hooks, replaces one and stores the set again, so hooks installed earlier
    // survive. Setting it notifies nobody: a controller that is already on screen also needs the
    // orientation notifications.
    void SetOrientation(int orientation)
    {
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        hooks.currentInterfaceOrientation = [orientation] { return orientation; };
        SetServerDataSessionHooks(hooks);
    }
    void SetPad(bool pad)
    {
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        hooks.isRunningOniPad = [pad] { return pad; };
        SetServerDataSessionHooks(hooks);
    }
    // Pages of the given row heights; every made page is kept in m_Pages.
    void InstallPages(std::vector<float> rows)
    {
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        hooks.sdkBaseURL = [] { return std::string("https://h/"); };
        SetServerDataSessionHooks(hooks);
        // The heights are captured by value, because the argument is gone by the time pages are
        // made. Pages made from one call therefore share the same rows, whatever their address.
        QVSetPullTabPageFactory(
            [this, rows](const QVPullTabPageRequest& request, QVPullTabViewController&)
            {
                auto page = std::make_unique<FakePage>(request.page, rows, request.backBar);
                // The plain pointer is taken before the unique_ptr passes to the controller, which
                // then decides how long the page lives.
                m_Pages.push_back(page.get());
                // Copied as text, so an address can still be compared after its page has been
                // destroyed.
                m_PageUrls.push_back(request.page->_url);
                return page;
            });
    }
    // The cast holds only when InstallPages supplied the page. A null primary page stays null
    // through it, which the tab test checks before using the result.
    FakePage* Shown(QVPullTabViewController& controller)
    {
        return static_cast<FakePage*>(controller.primaryPage());
    }
    // Moves time in steps of 10 ms and runs the loop after each, so work that one callback
    // schedules for later in the same span still gets its turn, in order. lround keeps a quotient
    // just under a whole number from losing a step, as a plain cast would.
    void Advance(double seconds)
    {
        for (int step = 0; step < int(std::lround(seconds / 0.01)); ++step)
        {
            m_Clock.AdvanceSeconds(0.01);
            RunMainRunLoopOnce();
        }
    }
    // The edge number and the edge name must agree, since nothing here compares them: 0 goes with
    // "bottom" and 1 with "right". The delegate and parent are passed as plain pointers into the
    // fixture, which outlives the controller.
    std::unique_ptr<QVPullTabViewController> Make(int edge, int state, const char* edgeName)
    {
        QVPullTabRequest request;
        request.delegate = &m_Closing;
        request.portraitView = std::string("pulltab/") + edgeName + "/news_portrait";
        request.landscapeView = std::string("pulltab/") + edgeName + "/news_landscape";
        request.parentView = m_Parent.get();
        request.screenEdge = edge;
        request.state = state;
        // The portrait frame starts at y 480, just below the 480 high parent, so the panel is out
        // of sight until a translation brings it in. An orientation without an entry, such as 2,
        // gets the zero rectangle. The right edge shares these frames, and its test checks
        // transforms rather than rectangles.
        request.frameData = Tree(R"({"iPhoneFrames":[{"id":"portrait","x":0,"y":480,"w":320,"h":380},
            {"id":"landscapeleft","x":0,"y":320,"w":480,"h":380}]})");
        return std::make_unique<QVPullTabViewController>(request);
    }
    // Reads the presentation transform, which shows where an animated view stands at this moment,
    // so a test can catch a panel in the middle of its slide.
    static PlatformPoint Translation(const PlatformView& view)
    {
        const PlatformAffineTransform t = view.GetPresentationTransform();
        return {float(t.tx), float(t.ty)};
    }
    // Asks the controller which picture it would choose in its present state. "(none)" keeps a
    // missing path distinct from a real picture name in the failure message.
    std::string ImageOf(QVPullTabViewController& controller, const char* tabId)
    {
        const ServerDataTree* item = controller.skinItemForId(tabId, true, std::nullopt);
        std::optional<std::string> path;
        EXPECT_TRUE(controller.normalImageForTabOrButton(*item, tabId, path));
        return path.value_or("(none)");
    }

    std::vector<FakePage*> m_Pages; // pages may be gone: compare, do not use, old ones
    std::vector<std::string> m_PageUrls;
    // Declared ahead of m_Scoped, so even by member order the clock is destroyed after the object
    // that refers to it.
    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_Scoped;
    std::unique_ptr<PlatformView> m_Parent;
    ClosingRecorder m_Closing;
    QVLogSink* m_OldSink = nullptr;
};
} // namespace

// No page factory is installed here, so the panel's subviews are the decoration alone and the test
// covers the slides, tab pictures and hit test without pages. State 1 is the closed strip and
// state 3 the open panel.
TEST_F(PullTabControllerTest, BottomEdgeOpensClosesAndLetsOtherTouchesThrough)
{
    std::unique_ptr<QVPullTabViewController> pullTab = Make(0, 1, "bottom");
    pullTab->setTwoStageMode(true);
    QVPullTabView* root = pullTab->rootView();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetSuperview(), m_Parent.get());
    QVSkinnedView* panel = pullTab->portraitPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(pullTab->rectForOrientation(1), (PlatformRect{0, 480, 320, 380}));
    EXPECT_EQ(pullTab->rectForOrientation(2), PlatformRect()); // no frame: the zero rectangle
    EXPECT_TRUE(pullTab->landscapePanel()->IsHidden());
    EXPECT_EQ(panel->GetSubviews().size(), 1u); // the foreground decoration

    Advance(0.1);
    EXPECT_EQ(pullTab->state(), 1);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -25}));
    EXPECT_EQ(Translation(*pullTab->landscapePanel()), (PlatformPoint{0, -25}));
    EXPECT_EQ(ImageOf(*pullTab, "newstab"), "images/on.png");
    EXPECT_EQ(ImageOf(*pullTab, "profiletab"), "images/tab.png");
    // Only the strip takes touches.
    EXPECT_TRUE(root->PointInside({100, 470}));
    // Moved by -25, the panel's top lies at 480 - 25 = 455 in the parent. A touch at y 470 is on
    // it, while one at 400 falls through to what lies behind.
    EXPECT_FALSE(root->PointInside({100, 400}));

    pullTab->skinnedViewButtonPressedWithId(*panel, "newstab", "tab", std::string("inbox.cuid"));
    EXPECT_EQ(pullTab->state(), 3);
    Advance(0.25);
    EXPECT_GT(Translation(*panel).y, -354); // still moving
    Advance(0.25);
    // The slide takes its full 0.5 s: 354 of the panel's 380 points come into view and the last 26
    // stay below the parent's edge.
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -354}));
    EXPECT_EQ(ImageOf(*pullTab, "newstab"), "images/tabdown.png");
    EXPECT_TRUE(root->PointInside({100, 200}));
    // Opened, the panel's top lies at 480 - 354 = 126, so y 200 is on it and y 100 above it.
    EXPECT_FALSE(root->PointInside({100, 100}));

    // Pressing the selected tab again closes and forgets it when the slide ends.
    pullTab->skinnedViewButtonPressedWithId(*panel, "newstab", "tab", std::nullopt);
    // The state changes with the press, ahead of the slide, so code that reads state() sees the
    // target and not the panel's present place.
    EXPECT_EQ(pullTab->state(), 1);
    Advance(0.5);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -25}));
    EXPECT_FALSE(pullTab->selectedTabId().has_value());
    // The same closed state showed on.png at the start. The difference is that no tab is selected
    // any more.
    EXPECT_EQ(ImageOf(*pullTab, "newstab"), "images/tab.png");

    // Closing for good slides back in 0.15 s before the delegate hears of it.
    pullTab->deactivateWithAnimation(true);
    Advance(0.1);
    EXPECT_EQ(m_Closing.closed, 0);
    Advance(0.1);
    EXPECT_EQ(m_Closing.closed, 1);
    // The root leaves the parent as part of closing, not when the controller is destroyed. The
    // root and panel pointers taken above must not be used from here on.
    EXPECT_TRUE(m_Parent->GetSubviews().empty());
    EXPECT_EQ(pullTab->rootView(), nullptr);
}

// At the right edge the same moves run along x. Orientation 3, once set, stays in force for the
// rest of this test, including the controllers made later in it.
TEST_F(PullTabControllerTest, RightEdgeRotatesAndBackButtonAndFailures)
{
    std::unique_ptr<QVPullTabViewController> pullTab = Make(1, 3, "right");
    pullTab->setTwoStageMode(true);
    Advance(0.51); // an open start waits one run of the run loop for its first page
    // In portrait the right panel comes in by 320 points, the parent's whole width; after the turn
    // to landscape it comes in by 354.
    EXPECT_EQ(Translation(*pullTab->portraitPanel()), (PlatformPoint{-320, 0}));
    const PlatformAffineTransform page = pullTab->transformForAnimation(true);
    EXPECT_EQ(float(page.a), 0.92f);
    // Compared exactly: 15.599995 instead of 15.6 is what float rounding leaves, so even
    // reordering the arithmetic in transformForAnimation can fail this line.
    EXPECT_EQ(float(page.tx), 15.599995f);
    EXPECT_EQ(float(page.ty), 0.0f);

    // Turned to landscape while open: rebuilt at identity and moved 354 in.
    SetOrientation(3);
    PostNotification({kQVOrientationWillChangeNotification});
    // The root is hidden between the two notifications, so the rebuilding of the panels is not
    // seen.
    EXPECT_TRUE(pullTab->rootView()->IsHidden());
    PostNotification({kQVOrientationDidChangeNotification});
    EXPECT_FALSE(pullTab->rootView()->IsHidden());
    EXPECT_TRUE(pullTab->portraitPanel()->IsHidden());
    EXPECT_FALSE(pullTab->landscapePanel()->IsHidden());
    // Reads the model transform with no time passed since the turn: the panel is placed at once
    // and does not slide in again.
    EXPECT_EQ(pullTab->landscapePanel()->GetTransform(), PlatformAffineTransform::MakeTranslation(-354, 0));

    // Both panels take the setting although one of them is hidden, so the button looks the same
    // after the next turn.
    pullTab->setBackButtonDisabled(true, true);
    EXPECT_EQ(pullTab->portraitPanel()->disabledItem(), std::optional<std::string>("backbutton"));
    EXPECT_EQ(pullTab->landscapePanel()->disabledItem(), std::optional<std::string>("backbutton"));

    // Closing at once tells the delegate straight away.
    pullTab->deactivateWithAnimation(false);
    EXPECT_EQ(m_Closing.closed, 1);

    // Made in landscape: the turned root keeps its landscape bounds with its
    // frame on the portrait parent, so the strip drawn along the parent's left
    // edge takes the touches there.
    {
        std::unique_ptr<QVPullTabViewController> turned = Make(0, 1, "bottom");
        Advance(0.1);
        EXPECT_EQ(turned->rootView()->GetBounds(), (PlatformRect{0, 0, 480, 320}));
        const PlatformRect frame = turned->rootView()->GetFrame();
        // The bounds stay exact, but the frame comes out of a quarter turn, whose sine and cosine
        // leave tiny remainders; hence the tolerance of 0.001.
        EXPECT_NEAR(frame.x, 0, 1e-3);
        EXPECT_NEAR(frame.y, 0, 1e-3);
        EXPECT_NEAR(frame.width, 320, 1e-3);
        EXPECT_NEAR(frame.height, 480, 1e-3);
        // The strip is 25 points wide along the left edge, so x 13 meets the landscape panel, and
        // x 100 lies beyond it and reaches the parent itself.
        EXPECT_EQ(m_Parent->HitTest({13, 40}), turned->landscapePanel());
        EXPECT_EQ(m_Parent->HitTest({100, 40}), m_Parent.get());
        turned->deactivateWithAnimation(false);
    }

    // Missing skins: logged, attached without panels, every touch passes.
    QVPullTabRequest request;
    request.delegate = &m_Closing;
    request.portraitView = "pulltab/top/none_portrait";
    request.landscapeView = "pulltab/top/none_landscape";
    request.parentView = m_Parent.get();
    request.screenEdge = 2;
    // Construction succeeds without skins, so callers get a usable object whose panels are null
    // and must check for that.
    QVPullTabViewController broken(request);
    EXPECT_EQ(broken.portraitPanel(), nullptr);
    EXPECT_FALSE(broken.rootView()->PointInside({10, 10}));
    // std::find compares whole lines, so the two spaces after "Error:" are part of what is
    // expected.
    EXPECT_NE(std::find(gPullTabLines.begin(), gPullTabLines.end(),
                        "Ambrel Error:  Unable to find Ambrel tab overlay portrait skin in theme"),
              gPullTabLines.end());
    EXPECT_NE(std::find(gPullTabLines.begin(), gPullTabLines.end(),
                        "Ambrel Error:  Failed to find Ambrel tab overlay data in theme"),
              gPullTabLines.end());
    // The panel never got to open: 0 is also the state the banner test sees while a controller is
    // still waiting.
    EXPECT_EQ(broken.state(), 0);
}

// The field sits directly on the panel and no pages are installed, so this covers the raising of
// the panels alone; the shortening of a page has its own test.
TEST_F(PullTabControllerTest, KeyboardMovesOpenPanelsUpAndClosingEndsTheEdit)
{
    std::unique_ptr<QVPullTabViewController> pullTab = Make(0, 3, "bottom");
    pullTab->setTwoStageMode(true);
    Advance(0.51); // an open start waits one run of the run loop for its first page
    QVSkinnedView* panel = pullTab->portraitPanel();
    QVSkinnedView field({10, 40, 200, 30});
    panel->AddSubview(field);
    QVSkinnedView elsewhere({0, 0, 10, 10}); // not in the pull tab: ignored
    PostNotification({kQVKeyboardWillAppearNotification, &elsewhere});
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -354}));

    PostNotification({kQVKeyboardWillAppearNotification, &field});
    Advance(0.15);
    EXPECT_LT(Translation(*panel).y, -354);
    // The keyboard adds 130 points to the open position, -354 - 130 = -484, over 0.3 s. Halfway
    // through that time the panel must be strictly between the two.
    EXPECT_GT(Translation(*panel).y, -484);
    Advance(0.15);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -484}));
    // The hidden landscape panel is raised together with the visible one.
    EXPECT_EQ(Translation(*pullTab->landscapePanel()), (PlatformPoint{0, -484}));
    PostNotification({kQVKeyboardWillDisappearNotification, &field});
    Advance(0.3);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -354}));

    // Closing while editing: the panel lands 25 points in, as for any close.
    PostNotification({kQVKeyboardWillAppearNotification, &field});
    Advance(0.3);
    pullTab->changeState();
    Advance(0.5);
    // The keyboard's 130 points must not be left over: the target is the strip's -25, not -155.
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -25}));
    // A keyboard outside the open state is ignored.
    PostNotification({kQVKeyboardWillAppearNotification, &field});
    Advance(0.3);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -25}));
    // The field is a local that is destroyed before the controller, so it is detached first; the
    // panel would otherwise keep a subview that no longer exists.
    field.RemoveFromSuperview();
}

// State 2 shows one row at a time and rises by that row's height plus the 34 points above the
// page. The controller first waits in state 0 until prefetchUrlLoaded reports the pictures.
TEST_F(PullTabControllerTest, NewsBannerShowsEachRowForFiveSeconds)
{
    struct Case
    {
        std::vector<float> rows;
        // For the first case this is 60 + 34 = 94. A row of 400 would need 434, more than the open
        // panel's 354, so 354 is the limit.
        float firstRise; // where the banner stands when it opens
    };
    const Case cases[] = {
        {{60, 90, 70}, 94},
        {{400}, 354}, // a row taller than the panel: the panel opens fully
        {{}, 354},    // no row at all
    };
    for (const Case& c : cases)
    {
        // The pages of the previous case died with its controller at the end of the loop body.
        // Dropping their pointers also lets the check for exactly one page hold in each case.
        m_Pages.clear();
        InstallPages(c.rows);
        std::unique_ptr<QVPullTabViewController> pullTab = Make(0, 2, "bottom");
        Advance(0.01);
        ASSERT_EQ(m_Pages.size(), 1u);
        EXPECT_EQ(pullTab->state(), 0); // waits for the page's pictures
        EXPECT_TRUE(m_Pages[0]->prefetching);
        auto rows = std::make_shared<ServerDataTree>(ServerDataTree::object());
        (*rows)["groups"] = ServerDataTree::array({{{"items", ServerDataTree::array()}}});
        // The page data gets as many items as the fake has heights, so row numbers mean the same
        // in both places.
        for (size_t i = 0; i < c.rows.size(); ++i)
            (*rows)["groups"][0]["items"].push_back(ServerDataTree::object());
        // The data is handed over after the page exists, the way a finished load would, and before
        // prefetchUrlLoaded lets the banner look for its rows.
        Shown(*pullTab)->uiDescription()->_mainDataDictionary = rows;
        pullTab->prefetchUrlLoaded();
        Advance(0.12);
        EXPECT_EQ(pullTab->state(), 2);
        QVSkinnedView* panel = pullTab->portraitPanel();
        EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -c.firstRise}));
        if (c.rows.size() != 3)
            continue;
        // The page shows one row: framed to its height, slightly narrowed, 34 points in.
        PlatformView& page = Shown(*pullTab)->view();
        EXPECT_EQ(page.GetBounds().height, 60);
        // Sixty points of page starting 34 points down end at 94, exactly the banner's rise, so
        // the next row stays out of sight.
        EXPECT_EQ(page.GetTransform(), PlatformAffineTransform::MakeScale(0.98, 1).Translated(0, 34));

        Advance(4.9);
        // By now 5.02 s have passed since prefetchUrlLoaded without a step, and at 5.22 s there
        // has been one: the five seconds do not start until the banner has opened.
        EXPECT_TRUE(m_Pages[0]->scrolledRows.empty());
        Advance(0.2);
        EXPECT_EQ(m_Pages[0]->scrolledRows, std::vector<int>{1});
        // The second row is 90 high, so the banner grows to 90 + 34 = 124.
        EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -124}));
        Advance(10);
        // Two more steps fit in ten seconds: row 2, then round again to row 0, which brings the
        // rise back to 94.
        EXPECT_EQ(m_Pages[0]->scrolledRows, (std::vector<int>{1, 2, 0}));
        EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -94}));

        // Closing stops the steps.
        pullTab->changeState();
        Advance(10);
        EXPECT_EQ(pullTab->state(), 1);
        // Ten seconds would have allowed two more steps, so an unchanged count shows that the
        // timer ended with the close.
        EXPECT_EQ(m_Pages[0]->scrolledRows.size(), 3u);
        EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -25}));
    }
}

TEST_F(PullTabControllerTest, TabsOpenPagesAndTheBackButtonRestoresTheLastOne)
{
    InstallPages({44});
    std::unique_ptr<QVPullTabViewController> pullTab = Make(0, 3, "bottom");
    pullTab->setTwoStageMode(true);
    Advance(0.51);
    QVSkinnedView* panel = pullTab->portraitPanel();
    // Starting open loads the page of newstab without a press. The address is the base, the tab's
    // href and the inTabbedView=1 mark.
    ASSERT_EQ(m_PageUrls, std::vector<std::string>{"https://h/inbox.cuid?inTabbedView=1"});
    FakePage* first = Shown(*pullTab);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->backBar);
    EXPECT_EQ(first->view().GetSuperview(), panel);
    // The page must go in below the decoration, since the last subview is drawn in front.
    EXPECT_EQ(panel->GetSubviews().back()->GetClassName(), std::string("PullTabDecoration")); // over the page
    EXPECT_EQ(first->view().GetPresentationTransform(), PlatformAffineTransform::MakeTranslation(0, 34));
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);
    // currentUIDescription is the badge page's description, not that of the page on show, which is
    // reached through the primary page.
    EXPECT_EQ(pullTab->currentUIDescription()->_url, "https://h/globalnav.cuid?inTabbedView=1");

    // The selected tab over its only page: closes without reloading, then forgets the tab.
    pullTab->skinnedViewButtonPressedWithId(*panel, "newstab", "tab", std::string("inbox.cuid"));
    Advance(0.5);
    EXPECT_EQ(pullTab->state(), 1);
    EXPECT_EQ(m_Pages.size(), 1u);
    EXPECT_FALSE(pullTab->selectedTabId().has_value());
    // The next press opens and loads the tab's page afresh.
    pullTab->skinnedViewButtonPressedWithId(*panel, "newstab", "tab", std::string("inbox.cuid"));
    Advance(0.5);
    EXPECT_EQ(pullTab->state(), 3);
    EXPECT_EQ(m_Pages.size(), 2u);
    // The reload replaces the tab's single entry instead of adding one, so opening and closing a
    // tab does not lengthen the history.
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);

    // Another tab while open: no move, the page switches at once.
    pullTab->skinnedViewButtonPressedWithId(*panel, "profiletab", "tab", std::string("profile.cuid"));
    Advance(0.01);
    EXPECT_EQ(pullTab->state(), 3);
    EXPECT_EQ(m_PageUrls.back(), "https://h/profile.cuid?inTabbedView=1");
    EXPECT_EQ(Shown(*pullTab), m_Pages.back());
    // Switching tabs starts the history afresh, so the back button cannot lead into the other
    // tab's pages.
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);
    EXPECT_EQ(pullTab->selectedTabId(), std::optional<std::string>("profiletab"));

    // A session on one leaderboard shows that board for the leaderboards list.
    pullTab->setLeaderboardId("lb7");
    // With true as the last argument the page becomes the sole entry of the history; the link
    // below passes false and is added, which takes the count to 2.
    pullTab->pushView(std::make_shared<QVUIDescription>("https://h/leaderboard.cuid?inTabbedView=1", 10, 0, 2),
                      std::nullopt, 0, true);
    // The address is rewritten on the way: the page name gains _global and gameConfigID is placed
    // ahead of inTabbedView.
    EXPECT_EQ(m_PageUrls.back(), "https://h/leaderboard_global.cuid?gameConfigID=lb7&inTabbedView=1");
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);

    // A link slides its page in over the scrolled one; back brings that one back at its offset.
    Shown(*pullTab)->setContentOffset({0, 120});
    // Copied before the next push appends to m_PageUrls, as back() would then name the friend
    // page.
    const std::string scrolledUrl = m_PageUrls.back();
    pullTab->pushView(std::make_shared<QVUIDescription>("https://h/friend.cuid", 10, 0, 2), std::nullopt, 1, false);
    // During the slide the new page is held as the incoming one. When the slide ends, within 0.41
    // s, it becomes the primary page and incomingPage is null again.
    EXPECT_NE(pullTab->incomingPage(), nullptr);
    Advance(0.41);
    EXPECT_EQ(pullTab->incomingPage(), nullptr);
    EXPECT_EQ(Shown(*pullTab)->uiDescription()->_url, "https://h/friend.cuid");
    EXPECT_TRUE(Shown(*pullTab)->backBar);
    EXPECT_EQ(pullTab->urlHistoryCount(), 2u);

    pullTab->skinnedViewButtonPressedWithId(*panel, "backbutton", "button", std::nullopt);
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);
    EXPECT_EQ(Shown(*pullTab)->uiDescription()->_url, scrolledUrl);
    // The offset was set on the page before the link was followed, so the history has to carry it
    // along with the address. No time passes here: going back is immediate.
    EXPECT_EQ(Shown(*pullTab)->contentOffset(), (PlatformPoint{0, 120}));
    EXPECT_EQ(panel->disabledItem(), std::optional<std::string>("backbutton"));
    // One page left: the back button does nothing more.
    pullTab->skinnedViewButtonPressedWithId(*panel, "backbutton", "button", std::nullopt);
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);
}

TEST_F(PullTabControllerTest, KeyboardShortensThePageInTheWindow)
{
    InstallPages({44});
    // The probe points are in window coordinates, so the parent has to be in the window for the
    // page's position to be worked out there.
    GetApplicationWindow().AddSubview(*m_Parent);
    std::unique_ptr<QVPullTabViewController> pullTab = Make(0, 3, "bottom");
    pullTab->setTwoStageMode(true);
    Advance(0.51);
    PlatformView& page = Shown(*pullTab)->view();
    QVSkinnedView field({10, 40, 200, 30});
    page.AddSubview(field);
    // The row and section travel as text in the notification's user info, and the row is what the
    // page is asked to scroll to.
    PlatformNotification up{kQVKeyboardWillAppearNotification, &field, {{"row", "3"}, {"section", "0"}}, {}};
    PostNotification(up);
    Advance(0.3);
    // Raised 130 points, the page's bottom lies at 350 in the window: the
    // probes 355 ... 455 fall inside, 490 outside, so 162 - 30 - 130 = 2.
    EXPECT_EQ(Translation(*pullTab->portraitPanel()), (PlatformPoint{0, -484}));
    // The page's bottom is at 480 - 484 + 34 + 320 = 350, and the 2 points found above come off
    // its height: 320 - 2 = 318.
    EXPECT_EQ(page.GetBounds().height, 318);
    EXPECT_EQ(Shown(*pullTab)->scrolledRows, std::vector<int>{3});
    PostNotification({kQVKeyboardWillDisappearNotification, &field, {}, {}});
    Advance(0.3);
    EXPECT_EQ(page.GetBounds().height, 320);
    EXPECT_EQ(Translation(*pullTab->portraitPanel()), (PlatformPoint{0, -354}));
    field.RemoveFromSuperview();
    // The application window outlives the fixture's parent view, so the parent is taken out before
    // TearDown destroys it.
    m_Parent->RemoveFromSuperview();
}

TEST_F(PullTabControllerTest, PicturesAreAnchoredPostedAndTheUnderlayCleared)
{
    InstallPages({44});
    // The hooks share one list, which shows the order of calls across them. It is declared before
    // the controller and so outlives it.
    std::vector<std::string> picker;
    QVPullTabPickerHooks hooks;
    hooks.presentFromUnderlay = [&](QVImagePickerUnderlay&, int source, QVPullTabViewController&)
    { picker.push_back("underlay " + std::to_string(source)); };
    PlatformRect anchor;
    hooks.presentPopover = [&](int source, const PlatformRect& rect, PlatformView*, int arrow, QVPullTabViewController&)
    {
        anchor = rect;
        picker.push_back("popover " + std::to_string(source) + " arrow " + std::to_string(arrow));
    };
    hooks.dismissPopover = [&] { picker.push_back("dismiss"); };
    QVSetPullTabPickerHooks(hooks);
    std::unique_ptr<QVPullTabViewController> pullTab = Make(0, 3, "bottom");
    pullTab->setTwoStageMode(true);
    Advance(0.51);
    ASSERT_EQ(pullTab->urlHistoryCount(), 1u);

    // Phone: an underlay over the window, the picker from it a run later.
    pullTab->initiateImagePicker(1, "https://h/upload.cuid", {10, 100, 300, 44}, nullptr);
    QVImagePickerUnderlay* underlay = pullTab->imagePickerUnderlay();
    ASSERT_NE(underlay, nullptr);
    EXPECT_EQ(underlay->GetView().GetSuperview(), &GetApplicationWindow());
    EXPECT_EQ(underlay->GetView().GetFrame(), (PlatformRect{0, 0, 320, 480}));
    // The underlay is in place at once but the picker is not asked for until the loop has run, so
    // the picker finds a view that is already in the window.
    EXPECT_TRUE(picker.empty());
    Advance(0.01);
    EXPECT_EQ(picker, std::vector<std::string>{"underlay 1"});

    auto picture = std::make_shared<ServerImage>();
    picture->width = 300;
    picture->height = 200;
    picture->pixels.assign(300 * 200, 0xFF336699u);
    pullTab->imagePickerDidFinish(nullptr, picture);
    // The answer page replaces the asking one; the history keeps its length.
    FakePage* answer = Shown(*pullTab);
    ASSERT_EQ(answer->uiDescription()->_url, "https://h/upload.cuid");
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);
    const std::vector<uint8_t>& posted = *answer->uiDescription()->_postData;
    std::shared_ptr<ServerImage> decoded = DecodeServerImageJPEG(posted.data(), posted.size());
    ASSERT_NE(decoded, nullptr);
    // The 300 by 200 picture is posted as a 114 by 114 square. JPEG loses detail, so the sizes are
    // compared and not the pixels.
    EXPECT_EQ(decoded->width, 114);
    EXPECT_EQ(decoded->height, 114);

    // A new picker soon after: the last one's clearing does not take its underlay.
    Advance(1.0);
    // The first pick's clearing is still pending after one second. The underlay made here has to
    // survive it through the 1.9 s wait below.
    pullTab->initiateImagePicker(0, "https://h/upload.cuid", {10, 100, 300, 44}, nullptr);
    Advance(0.01);
    // A cancel leaves the underlay 2 seconds, then clears it and the page's selection.
    pullTab->imagePickerDidCancel();
    Advance(1.9);
    EXPECT_NE(pullTab->imagePickerUnderlay(), nullptr);
    // Still zero, so the earlier clearing has not touched the selection either.
    EXPECT_EQ(Shown(*pullTab)->selectionsCleared, 0);
    Advance(0.1);
    EXPECT_EQ(pullTab->imagePickerUnderlay(), nullptr);
    EXPECT_EQ(Shown(*pullTab)->selectionsCleared, 1);

    // A plain-http target is refused: nothing posted, nothing pushed.
    const size_t pages = m_Pages.size();
    pullTab->initiateImagePicker(0, "http://h/upload.cuid", {}, nullptr);
    pullTab->imagePickerDidFinish(picture, nullptr);
    EXPECT_EQ(m_Pages.size(), pages);

    // Pad: a popover on the item's leading 30 points, arrow left, closed on a pick.
    SetPad(true);
    picker.clear();
    pullTab->initiateImagePicker(2, "https://h/upload.cuid", {10, 100, 300, 44}, nullptr);
    // The item is 300 wide, but the anchor keeps its left edge and is cut to 30, which puts the
    // popover beside the start of the row. It is shown without a run of the loop, unlike the
    // phone's picker.
    EXPECT_EQ(anchor, (PlatformRect{10, 100, 30, 44}));
    EXPECT_TRUE(pullTab->imagePickerPopoverShown());
    pullTab->imagePickerDidFinish(picture, nullptr);
    EXPECT_EQ(picker, (std::vector<std::string>{"popover 2 arrow 4", "dismiss"}));
    EXPECT_FALSE(pullTab->imagePickerPopoverShown());
    SetPad(false);
}

TEST_F(PullTabControllerTest, SocialStartsAndOneRedirectAtATime)
{
    InstallPages({44});
    std::vector<std::string> calls;
    QVPullTabSocialHooks social;
    social.facebookLogin = [&](QVPullTabViewController&) { calls.push_back("fb login"); };
    // The info may be null, and "none" keeps that case apart from an empty object in the recorded
    // text.
    social.facebookPublish = [&](QVPullTabViewController&, const ServerDataTree* info)
    { calls.push_back(std::string("fb publish ") + (info ? info->dump() : "none")); };
    social.twitterLogout = [&](QVPullTabViewController&) { calls.push_back("tw logout"); };
    social.twitterProcessPin = [&](const std::optional<std::string>& pin) { calls.push_back("pin " + pin.value_or("")); };
    QVSetPullTabSocialHooks(social);
    std::unique_ptr<QVPullTabViewController> pullTab = Make(0, 3, "bottom");
    pullTab->setTwoStageMode(true);
    Advance(0.51);

    const ServerDataTree info = ServerDataTree::object({{"name", "x"}});
    pullTab->initiateFacebookLogin();
    pullTab->initiateFacebookPublish(&info);
    pullTab->initiateTwitterLogout("");
    pullTab->initiateTwitterProcessPin(std::string("1234"));
    // twitterLogin was left unset above. An absent hook must end in a log line, never in a call
    // through an empty function.
    pullTab->initiateTwitterLogin(); // no hook: logged, nothing else
    EXPECT_EQ(calls, (std::vector<std::string>{"fb login", R"(fb publish {"name":"x"})", "tw logout", "pin 1234"}));
    EXPECT_NE(std::find(gPullTabLines.begin(), gPullTabLines.end(), "Ambrel Error: Twitter log-in is not available"),
              gPullTabLines.end());

    // The target is the machine itself, so the test needs no outside server.
    pullTab->initiateAffiliateRedirect("http://127.0.0.1:1/a");
    QVRedirectViewController* redirect = pullTab->redirectViewController();
    ASSERT_NE(redirect, nullptr);
    EXPECT_EQ(redirect->GetView().GetSuperview(), &GetApplicationWindow());
    pullTab->initiateAffiliateRedirect("http://127.0.0.1:1/b"); // one at a time
    // The same pointer as before shows that the second request was dropped and did not replace the
    // running one.
    EXPECT_EQ(pullTab->redirectViewController(), redirect);
    pullTab->affiliateRedirectComplete();
    EXPECT_EQ(pullTab->redirectViewController(), nullptr);
    EXPECT_EQ(Shown(*pullTab)->selectionsCleared, 1);
    // Gives the loop a run while the controller still exists, so work left by the redirect can
    // finish.
    Advance(0.01);
}

TEST_F(PullTabControllerTest, LinksFetchesFailuresAndTheLogOutPage)
{
    // Two counts decide the result: "https:" must occur exactly once for the mark to be added, and
    // exactly one "?" makes the joiner "&" rather than "?". The mark has no "=1" here, unlike the
    // addresses of tab pages.
    const struct
    {
        const char* url;
        const char* passed;
    } links[] = {
        {"https://h/a.cuid", "https://h/a.cuid?inTabbedView"},
        {"https://h/a.cuid?x=1", "https://h/a.cuid?x=1&inTabbedView"},
        {"https://h/a?b?c", "https://h/a?b?c?inTabbedView"}, // not exactly one "?"
        {"ambrel://logout", "ambrel://logout"},              // no "https:": unchanged
        {"https://h/r?u=https://x", "https://h/r?u=https://x"}, // "https:" twice: unchanged
    };
    for (const auto& link : links)
        EXPECT_EQ(QVPullTabLinkUrl(link.url), link.passed) << link.url;

    InstallPages({44});
    std::unique_ptr<QVPullTabViewController> pullTab = Make(0, 1, "bottom");
    pullTab->setTwoStageMode(true);
    Advance(0.1);
    QVSkinnedView* panel = pullTab->portraitPanel();

    // A link on the closed panel opens it fully, then reaches the dispatcher.
    QVLinkUserInfo info;
    info.url = "https://h/friend.cuid";
    pullTab->listItemSelectedInPullTab(info, nullptr);
    // The state is already 3 before the slide, but the page is not checked until 0.41 s later,
    // when the panel has arrived.
    EXPECT_EQ(pullTab->state(), 3);
    Advance(0.41);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -354}));
    ASSERT_FALSE(m_PageUrls.empty());
    EXPECT_EQ(m_PageUrls.back(), "https://h/friend.cuid?inTabbedView");

    // The badge page: a refresh redraws the tab badges from its flat element.
    const std::string badges = "https://h/globalnav.cuid?inTabbedView=1";
    ASSERT_EQ(pullTab->currentUIDescription()->_url, badges);
    // The badges are read from the uidata object, keyed by tab id, so the 3 should end up on
    // newstab.
    pullTab->currentUIDescription()->_mainDataDictionary = Tree(R"({"uidata":{"newstab":3}})");
    pullTab->fetchUpdate(badges, 1);
    ASSERT_NE(panel->_uiElement(), nullptr);
    EXPECT_EQ((*panel->_uiElement())["newstab"], 3);
    // A badge page that cannot be fetched opens the panel fully.
    pullTab->changeStateTo(1, 0.1f, "");
    pullTab->fetchUpdate(badges, 3);
    // The panel was sent back to state 1 just before, so a 3 here can only come from the failed
    // fetch.
    EXPECT_EQ(pullTab->state(), 3);
    Advance(0.41);

    // Failed pages on a phone: back with a page to go back to, else closed to the strip.
    pullTab->pushView(std::make_shared<QVUIDescription>("https://h/b.cuid", 10, 0, 2), std::nullopt, 0, false);
    ASSERT_EQ(pullTab->urlHistoryCount(), 2u);
    // With two entries a failure acts like the back button, and the panel stays open on the
    // earlier page.
    pullTab->genericTableViewControllerFailedToLoadPage();
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);
    Advance(0.41);
    pullTab->genericTableViewControllerFailedToLoadPage();
    // With a single entry there is nothing to go back to, so the same call closes the panel to its
    // strip.
    EXPECT_EQ(pullTab->state(), 1);

    // Log-out: the first tab's pages start afresh from the log-out page.
    pullTab->activateBasicNavUi(true);
    // The log-out page is loaded without the inTabbedView mark. It also starts a new history, so
    // the back button cannot return to pages from before the log-out.
    EXPECT_EQ(m_PageUrls.back(), "https://h/logout");
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);
    EXPECT_EQ(panel->depressedButton(), std::optional<std::string>("newstab"));
}
