// The pull tab on screen: panels from the theme moved by the state, tab
// pictures, the hit test, rotation and closing for good.
#include <filesystem>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/Tests/UITestSupport.h"
#include "Platform/Clock.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

namespace
{
std::vector<std::string> gPullTabLines;
void CapturePullTabLine(const std::string& line)
{
    gPullTabLines.push_back(line);
}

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

class PullTabControllerTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_Scoped = std::make_unique<ScopedTimeSource>(m_Clock);
        SetOrientation(1);
        const std::string root = QVTheming::sharedInstance().currentThemePath().value_or("");
        for (const char* edge : {"bottom", "right"})
        {
            std::filesystem::create_directories(root + "/pulltab/" + edge);
            for (const char* skin : {"news_portrait", "news_landscape"})
                std::ofstream(root + "/pulltab/" + edge + "/" + skin + ".ctd") << kPanelSkin;
        }
        std::ofstream(root + "/pulltab/bottom/news_portrait_overlay.ctd")
            << R"({"items":[{"id":"foreground","type":"image","themesrc":"images/on.png","x":0,"y":0,"w":40,"h":30}]})";
        m_Parent = std::make_unique<PlatformView>(PlatformRect{0, 0, 320, 480});
        m_OldSink = SetQVLogSink(&CapturePullTabLine);
        gPullTabLines.clear();
    }
    void TearDown() override
    {
        SetQVLogSink(m_OldSink);
        m_Parent.reset();
        m_Scoped.reset();
        UITest::TearDown();
    }
    void SetOrientation(int orientation)
    {
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        hooks.currentInterfaceOrientation = [orientation] { return orientation; };
        SetServerDataSessionHooks(hooks);
    }
    void Advance(double seconds)
    {
        for (int step = 0; step < int(std::lround(seconds / 0.01)); ++step)
        {
            m_Clock.AdvanceSeconds(0.01);
            RunMainRunLoopOnce();
        }
    }
    std::unique_ptr<QVPullTabViewController> Make(int edge, int state, const char* edgeName)
    {
        QVPullTabRequest request;
        request.delegate = &m_Closing;
        request.portraitView = std::string("pulltab/") + edgeName + "/news_portrait";
        request.landscapeView = std::string("pulltab/") + edgeName + "/news_landscape";
        request.parentView = m_Parent.get();
        request.screenEdge = edge;
        request.state = state;
        request.frameData = Tree(R"({"iPhoneFrames":[{"id":"portrait","x":0,"y":480,"w":320,"h":380},
            {"id":"landscapeleft","x":0,"y":320,"w":480,"h":380}]})");
        return std::make_unique<QVPullTabViewController>(request);
    }
    static PlatformPoint Translation(const PlatformView& view)
    {
        const PlatformAffineTransform t = view.GetPresentationTransform();
        return {float(t.tx), float(t.ty)};
    }
    std::string ImageOf(QVPullTabViewController& controller, const char* tabId)
    {
        const ServerDataTree* item = controller.skinItemForId(tabId, true, std::nullopt);
        std::optional<std::string> path;
        EXPECT_TRUE(controller.normalImageForTabOrButton(*item, tabId, path));
        return path.value_or("(none)");
    }

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_Scoped;
    std::unique_ptr<PlatformView> m_Parent;
    ClosingRecorder m_Closing;
    QVLogSink* m_OldSink = nullptr;
};
} // namespace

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
    EXPECT_FALSE(root->PointInside({100, 400}));

    pullTab->skinnedViewButtonPressedWithId(*panel, "newstab", "tab", std::string("inbox.cuid"));
    EXPECT_EQ(pullTab->state(), 3);
    Advance(0.25);
    EXPECT_GT(Translation(*panel).y, -354); // still moving
    Advance(0.25);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -354}));
    EXPECT_EQ(ImageOf(*pullTab, "newstab"), "images/tabdown.png");
    EXPECT_TRUE(root->PointInside({100, 200}));
    EXPECT_FALSE(root->PointInside({100, 100}));

    // Pressing the selected tab again closes and forgets it when the slide ends.
    pullTab->skinnedViewButtonPressedWithId(*panel, "newstab", "tab", std::nullopt);
    EXPECT_EQ(pullTab->state(), 1);
    Advance(0.5);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -25}));
    EXPECT_FALSE(pullTab->selectedTabId().has_value());
    EXPECT_EQ(ImageOf(*pullTab, "newstab"), "images/tab.png");

    // Closing for good slides back in 0.15 s before the delegate hears of it.
    pullTab->deactivateWithAnimation(true);
    Advance(0.1);
    EXPECT_EQ(m_Closing.closed, 0);
    Advance(0.1);
    EXPECT_EQ(m_Closing.closed, 1);
    EXPECT_TRUE(m_Parent->GetSubviews().empty());
    EXPECT_EQ(pullTab->rootView(), nullptr);
}

TEST_F(PullTabControllerTest, RightEdgeRotatesAndBackButtonAndFailures)
{
    std::unique_ptr<QVPullTabViewController> pullTab = Make(1, 3, "right");
    pullTab->setTwoStageMode(true);
    Advance(0.51); // an open start waits one run of the run loop for its first page
    EXPECT_EQ(Translation(*pullTab->portraitPanel()), (PlatformPoint{-320, 0}));
    const PlatformAffineTransform page = pullTab->transformForAnimation(true);
    EXPECT_EQ(float(page.a), 0.92f);
    EXPECT_EQ(float(page.tx), 15.599995f);
    EXPECT_EQ(float(page.ty), 0.0f);

    // Turned to landscape while open: rebuilt at identity and moved 354 in.
    SetOrientation(3);
    PostNotification({kQVOrientationWillChangeNotification});
    EXPECT_TRUE(pullTab->rootView()->IsHidden());
    PostNotification({kQVOrientationDidChangeNotification});
    EXPECT_FALSE(pullTab->rootView()->IsHidden());
    EXPECT_TRUE(pullTab->portraitPanel()->IsHidden());
    EXPECT_FALSE(pullTab->landscapePanel()->IsHidden());
    EXPECT_EQ(pullTab->landscapePanel()->GetTransform(), PlatformAffineTransform::MakeTranslation(-354, 0));

    pullTab->setBackButtonDisabled(true, true);
    EXPECT_EQ(pullTab->portraitPanel()->disabledItem(), std::optional<std::string>("backbutton"));
    EXPECT_EQ(pullTab->landscapePanel()->disabledItem(), std::optional<std::string>("backbutton"));

    // Closing at once tells the delegate straight away.
    pullTab->deactivateWithAnimation(false);
    EXPECT_EQ(m_Closing.closed, 1);

    // Missing skins: logged, attached without panels, every touch passes.
    QVPullTabRequest request;
    request.delegate = &m_Closing;
    request.portraitView = "pulltab/top/none_portrait";
    request.landscapeView = "pulltab/top/none_landscape";
    request.parentView = m_Parent.get();
    request.screenEdge = 2;
    QVPullTabViewController broken(request);
    EXPECT_EQ(broken.portraitPanel(), nullptr);
    EXPECT_FALSE(broken.rootView()->PointInside({10, 10}));
    EXPECT_NE(std::find(gPullTabLines.begin(), gPullTabLines.end(),
                        "Ambrel Error:  Unable to find Ambrel tab overlay portrait skin in theme"),
              gPullTabLines.end());
    EXPECT_NE(std::find(gPullTabLines.begin(), gPullTabLines.end(),
                        "Ambrel Error:  Failed to find Ambrel tab overlay data in theme"),
              gPullTabLines.end());
    EXPECT_EQ(broken.state(), 0);
}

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
    EXPECT_GT(Translation(*panel).y, -484);
    Advance(0.15);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -484}));
    EXPECT_EQ(Translation(*pullTab->landscapePanel()), (PlatformPoint{0, -484}));
    PostNotification({kQVKeyboardWillDisappearNotification, &field});
    Advance(0.3);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -354}));

    // Closing while editing: the panel lands 25 points in, as for any close.
    PostNotification({kQVKeyboardWillAppearNotification, &field});
    Advance(0.3);
    pullTab->changeState();
    Advance(0.5);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -25}));
    // A keyboard outside the open state is ignored.
    PostNotification({kQVKeyboardWillAppearNotification, &field});
    Advance(0.3);
    EXPECT_EQ(Translation(*panel), (PlatformPoint{0, -25}));
    field.RemoveFromSuperview();
}
