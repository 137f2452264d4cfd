#include <cmath>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/GameServices/Tests/GameServicesTestSupport.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "Platform/NotificationCenter.h"
#include "Tests/Support/ZipPackage.h"

namespace
{
// The navigation controller the session opens: records what it is asked.
struct RecordingNavController : QVMainNavControllerInterface
{
    // Belongs to the fixture and not to the controller, so it can still be read after the
    // controller is destroyed.
    struct Log
    {
        std::vector<QVMainNavControllerRequest> made;
        std::vector<std::string> calls;
        int destroyed = 0;
    };
    RecordingNavController(Log& log, Kind kind) : m_Log(log), m_Kind(kind) {}
    ~RecordingNavController() override { ++m_Log.destroyed; }
    Kind kind() const override { return m_Kind; }
    PlatformView& rootView() override { return m_View; }
    // Gives every tab a predictable address, so a recorded push shows whether the session asked
    // the controller for the page or passed on one from its caller.
    std::optional<std::string> tabUrlStringForTabId(const std::string& tabId) override
    {
        return "https://tabs.test/" + tabId;
    }
    // Recorded as address, tab and animation number, with "-" for a missing tab.
    void pushViewOnTab(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tabId,
                       int animation) override
    {
        m_Log.calls.push_back("push " + page->_url + " " + tabId.value_or("-") + " " + std::to_string(animation));
    }
    void displayIncomingPushNotice(const std::string& message, const std::string& url, const std::string& tab) override
    {
        m_Log.calls.push_back("notice " + message + " " + url + " " + tab);
    }
    void willRotateToInterfaceOrientation(int orientation, double) override
    {
        m_Log.calls.push_back("will " + std::to_string(orientation));
    }
    // The argument is the orientation being left, so a turn from 3 to 4 is logged as "will 4"
    // followed by "did 3".
    void didRotateFromInterfaceOrientation(int orientation) override
    {
        m_Log.calls.push_back("did " + std::to_string(orientation));
    }
    Log& m_Log;
    Kind m_Kind;
    PlatformView m_View{{0, 0, 320, 480}};
};

// Records requests and does nothing else. In particular it does not report back after
// deactivateWithAnimation, so tests call onPullTabViewControllerDeactivated themselves to complete
// a closing.
struct RecordingPullTab : QVPullTabControllerInterface
{
    QVPullTabRequest request;
    bool twoStage = false;
    std::string leaderboard;
    std::vector<std::string> calls;
    void deactivateWithAnimation(bool animated) override { calls.push_back(animated ? "off animated" : "off"); }
    void resetAmbrelPullTabState() override { calls.push_back("reset"); }
    void setTwoStageMode(bool value) override { twoStage = value; }
    void setLeaderboardId(const std::string& id) override { leaderboard = id; }
};

struct DelegateRecorder : AmbrelSessionDelegate
{
    int deactivated = 0;
    std::vector<std::string> configs;
    void AmbrelUiDeactivated() override { ++deactivated; }
    // Keeps the text form of the config, so the tests can simply search it for the id they expect.
    void ChallengeStartedWithGameConfig(const QVValue& config) override { configs.push_back(config.Description()); }
};

// An image item sits between the first and second tab, so tab replacement has to go by type and
// not by position: the tabs are items 0, 2, 3 and 4, and "keep" at item 1 must survive.
const char* const kTabSkin = R"({"items":[
    {"id":"a","type":"tab","href":"old_a"},{"id":"bg","type":"image","href":"keep"},
    {"id":"b","type":"tab","href":"old_b"},{"id":"c","type":"tab","href":"old_c"},{"id":"d","type":"tab","href":"old_d"}]})";

// Holds the recorders as members and lends them to the factories by reference. The interface must
// therefore be released while this fixture is still alive.
class SessionInterfaceTest : public GameServicesTest
{
protected:
    void SetUp() override
    {
        GameServicesTest::SetUp();
        PackTheme();
        QVSetMainNavControllerFactory(
            [this](const QVMainNavControllerRequest& request) -> std::unique_ptr<QVMainNavControllerInterface>
            {
                m_Nav.made.push_back(request);
                return std::make_unique<RecordingNavController>(m_Nav, m_Kind);
            });
        QVSetPullTabFactory(
            [this](const QVPullTabRequest& request) -> std::unique_ptr<QVPullTabControllerInterface>
            {
                auto pullTab = std::make_unique<RecordingPullTab>();
                pullTab->request = request;
                // The interface takes ownership on return; the raw pointer kept here is for
                // looking only.
                m_PullTab = pullTab.get();
                return pullTab;
            });
        RestartSession();
    }
    void TearDown() override
    {
        // Releasing the interface can leave its root waiting for the end of the turn. Running the
        // loop once lets it go now, while the m_Nav log that its destructor writes to still
        // exists.
        QVSessionInterface::releaseSharedInstance();
        RunMainRunLoopOnce();
        // Both factories capture this and would dangle in the next test.
        QVSetMainNavControllerFactory(nullptr);
        QVSetPullTabFactory(nullptr);
        // The theme service and the status bar orientation are shared by the whole process, so
        // both are put back for the tests that follow.
        QVTheming::releaseSharedInstance();
        SetStatusBarOrientation(1);
        GameServicesTest::TearDown();
    }

    // The session again, with the fixture theme and the interface's hooks.
    void RestartSession()
    {
        // The interface goes before the session, and the hooks are installed again once a new
        // session is active. SessionChallengeTest calls this a second time after changing the
        // services.
        QVSessionInterface::releaseSharedInstance();
        QVPrivateSession::ReleaseSharedInstance();
        const QVSettings& settings = GetQVSettings();
        QVPrivateSession::SharedInstance()->SessionActivated(settings.GetAppId(), &m_Delegate, 1.0,
                                                             std::string("Fixture"), settings.GetSecretKey());
        InstallAmbrelSessionInterface();
        // The product's session selects it through the theme service; these tests leave that out.
        ASSERT_EQ(QVTheming::sharedInstance().setCurrentTheme("Fixture"), std::optional<std::string>("Fixture"));
    }

    // Writes the theme as a zip package into a bundle directory of the test's own. The device
    // profile has to point there before the theme is selected.
    void PackTheme()
    {
        const std::string bundle = PathOf("Bundle");
        std::filesystem::create_directories(bundle);
        DeviceProfile profile = GetDeviceProfile();
        profile.SetBundlePath(bundle);
        SetDeviceProfile(profile);
        // What is missing here matters as much as what is present. There is no achievements skin
        // for the top edge, which the refusal test relies on, and only the right edge has an
        // overlay_position, which is why only that edge gets frame data.
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"Fixture/master.ctd", R"({"text":"F0E8D8"})"},
            {"Fixture/form_switchpicturetwoline.ctd", R"({"items":[]})"},
            {"Fixture/dialog_twobutton.ctd", R"({"items":[{"id":"button1","type":"button","x":20,"y":200,"w":100,"h":40},
                {"id":"button2","type":"button","x":160,"y":200,"w":100,"h":40}]})"},
            {"Fixture/dialog_onebutton.ctd", R"({"items":[{"id":"button1","type":"button","x":20,"y":200,"w":100,"h":40}]})"},
            {"Fixture/popup.ctd", R"({"items":[{"id":"title","type":"onelinetext","x":10,"y":5,"w":280,"h":20}]})"},
            {"Fixture/pulltab/bottom/news_portrait.ctd", R"({"items":[]})"},
            {"Fixture/pulltab/bottom/news_landscape.ctd", R"({"items":[]})"},
            {"Fixture/pulltab/right/news_portrait.ctd", R"({"items":[]})"},
            {"Fixture/pulltab/right/news_landscape.ctd", R"({"items":[]})"},
            {"Fixture/pulltab/right/overlay_position.ctd", R"({"items":[{"id":"frame"}]})"},
            {"Fixture/pulltab/left/leaderboard_portrait.ctd", R"({"items":[]})"},
            {"Fixture/pulltab/left/leaderboard_landscape.ctd", R"({"items":[]})"},
            {"Fixture/pulltab/top/ambrel_4tab_portrait.ctd", kTabSkin},
            {"Fixture/pulltab/top/ambrel_4tab_landscape.ctd", kTabSkin},
        };
        ASSERT_TRUE(WriteZipPackage(bundle + "/Fixture.ambreltheme", entries));
    }

    // Moves the fake clock in small steps, running the run loop at each.
    void Step(double seconds)
    {
        // Rounded, because the quotient can land just below a whole number and plain truncation
        // would then lose a step.
        for (int i = 0; i < int(std::lround(seconds / 0.01)); ++i)
            Advance(0.01);
    }

    static QVSessionInterface& Interface() { return QVSessionInterface::sharedInstance(); }
    static std::string Base() { return QVPrivateSession::SharedInstance()->GetBaseURL(); }
    // Adds one for each matching view, since a true comparison counts as 1. The names are compared
    // as strings, not as pointers.
    int PopupsOnWindow() const
    {
        int count = 0;
        for (const PlatformView* view : GetApplicationWindow().GetSubviews())
            count += std::string(view->GetClassName()) == "ModalPopupView";
        return count;
    }
    // Gives an empty string when no popup is up and "?" for a popup without an element, so a
    // failed comparison tells the two apart.
    std::string PopupTitleOnWindow() const
    {
        for (PlatformView* view : GetApplicationWindow().GetSubviews())
            if (std::string(view->GetClassName()) == "ModalPopupView")
            {
                // The cast rests on the class name checked just above.
                const auto& element = static_cast<QVSkinnedView*>(view)->_uiElement();
                return element != nullptr ? (*element)["title"].get<std::string>() : "?";
            }
        return std::string();
    }

    RecordingNavController::Log m_Nav;
    // Read when the factory runs, so a test has to change it before it opens the interface.
    QVMainNavControllerInterface::Kind m_Kind = QVMainNavControllerInterface::kGlobalNavController;
    // Tests set this to null before an activation; if it is still null afterwards, the factory was
    // not asked.
    RecordingPullTab* m_PullTab = nullptr;
    DelegateRecorder m_Delegate;
};
} // namespace

TEST_F(SessionInterfaceTest, PendingUrlDecidesByTabAndIsClearedEveryTime)
{
    // A pending page opens only on the tab it belongs to, with or without a scheme in front, and a
    // leaderboard page also needs its gameConfigID. In the other cases the activation opens
    // nothing, not even the plain tab.
    const struct
    {
        const char* pending;
        const char* tab;
        const char* opened; // relative to the base URL; null: nothing opens
    } cases[] = {
        {"myapp://specific_challenge.cuid?challengeID=7", "challengestab", "specific_challenge.cuid?challengeID=7"},
        {"specific_challenge.cuid?challengeID=8", "challengestab", "specific_challenge.cuid?challengeID=8"},
        {"myapp://specific_challenge.cuid?challengeID=7", "profiletab", nullptr},
        {"myapp://leaderboard_global.cuid?gameConfigID=42", "leaderboardtab", "leaderboard_global.cuid?gameConfigID=42"},
        {"myapp://leaderboard_global.cuid", "leaderboardtab", nullptr},
    };
    for (const auto& c : cases)
    {
        m_Nav.made.clear();
        Interface().handleOpenUrl(std::string(c.pending));
        ASSERT_TRUE(Interface().appWasStartedFromPendingUrl());
        Interface().activateAmbrelUIOnTabId(std::string(c.tab), std::nullopt, true);
        // Checked before the split on c.opened, because the URL is used up even when nothing
        // opens.
        EXPECT_FALSE(Interface()._pendingIncomingUrlString()) << c.pending;
        if (c.opened == nullptr)
        {
            EXPECT_TRUE(m_Nav.made.empty()) << c.pending << " on " << c.tab;
            continue;
        }
        ASSERT_EQ(m_Nav.made.size(), 1u) << c.pending;
        EXPECT_EQ(m_Nav.made[0].url, Base() + c.opened);
        EXPECT_EQ(m_Nav.made[0].tabId, std::string(c.tab));
        // Closes the root so that the next case has to ask the factory for a new one; an open
        // interface would push onto the old root and leave m_Nav.made empty.
        Interface().deactivateAmbrelUI();
    }
    // Through the facade: a pending challenge opens the challenges list of the base URL's page.
    Interface().handleOpenUrl(std::string("myapp://specific_challenge.cuid?challengeID=9"));
    EXPECT_TRUE(AmbrelSession::AppWasStartedFromPendingUrl());
    m_Nav.made.clear();
    AmbrelSession::ActivateAmbrelUIFromPendingUrl();
    ASSERT_EQ(m_Nav.made.size(), 1u);
    EXPECT_EQ(m_Nav.made[0].url, Base() + "specific_challenge.cuid?challengeID=9");
    // One character is no pending URL; an unknown page stays pending and opens nothing.
    Interface().handleOpenUrl(std::string("x"));
    EXPECT_FALSE(Interface().appWasStartedFromPendingUrl());
    // Closed first, so that an opening would show up as a new factory request.
    Interface().deactivateAmbrelUI();
    Interface().handleOpenUrl(std::string("myapp://elsewhere"));
    m_Nav.made.clear();
    Interface().activateAmbrelUIFromPendingUrl();
    EXPECT_TRUE(m_Nav.made.empty());
    EXPECT_EQ(Interface()._pendingIncomingUrlString(), std::string("myapp://elsewhere"));
}

TEST_F(SessionInterfaceTest, OpeningReleasesHeldBackSendingOnceAndReusesTheRoot)
{
    InstallOutboxes();
    RestartSession();
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    // Sending is held back from here on, and the first opening has to set this to NO and start
    // both post managers.
    session->ActivateAmbrelSetting(kAmbrelSettingHoldBackSending, QVValue("YES"));
    // Sums both managers, so the later comparison shows that a second activation starts neither of
    // them again.
    const int before = m_PostManager->starts + m_GameCenterPostManager->starts;
    Interface().activateAmbrelUIOnTabId(std::string("profiletab"), std::nullopt, true);
    EXPECT_TRUE(session->IsSettingString(kAmbrelSettingHoldBackSending, "NO"));
    EXPECT_GT(m_PostManager->starts, 0);
    EXPECT_GT(m_GameCenterPostManager->starts, 0);
    ASSERT_EQ(m_Nav.made.size(), 1u);
    EXPECT_TRUE(Interface().isAmbrelUIActive());
    EXPECT_TRUE(AmbrelSession::IsAmbrelUIActive());
    // The last subview is the topmost one, so the root must cover whatever the window already
    // shows.
    EXPECT_EQ(GetApplicationWindow().GetSubviews().back(), &Interface()._rootViewControllerPtr()->rootView());
    EXPECT_TRUE(IsStatusBarHidden());

    // While open: the page is pushed without animation on the tab; no second root, no more starts.
    const int afterFirst = m_PostManager->starts + m_GameCenterPostManager->starts;
    EXPECT_GT(afterFirst, before);
    Interface().activateAmbrelUIOnTabId(std::string("leaderboardtab"), std::nullopt, true);
    Interface().activateAmbrelUIOnTabId(std::string("challengestab"), Base() + "challenges.cuid", true);
    EXPECT_EQ(m_Nav.made.size(), 1u);
    EXPECT_EQ(m_PostManager->starts + m_GameCenterPostManager->starts, afterFirst);
    EXPECT_TRUE(session->IsSettingString(kAmbrelSettingHoldBackSending, "NO"));
    // The first push names no page, so its address comes from the controller's
    // tabUrlStringForTabId; the second keeps the address it was given. The closing 0 is the
    // animation.
    EXPECT_EQ(m_Nav.calls, (std::vector<std::string>{"push https://tabs.test/leaderboardtab leaderboardtab 0",
                                                     "push " + Base() + "challenges.cuid challengestab 0"}));

    // Closing: the root leaves the window now and is let go at the end of the turn; the delegate hears it.
    PlatformView* rootView = &Interface()._rootViewControllerPtr()->rootView();
    AmbrelSession::DeactivateAmbrelUI();
    EXPECT_FALSE(Interface().isAmbrelUIActive());
    EXPECT_EQ(rootView->GetSuperview(), nullptr);
    EXPECT_EQ(m_Nav.destroyed, 0);
    RunMainRunLoopOnce();
    EXPECT_EQ(m_Nav.destroyed, 1);
    EXPECT_EQ(m_Delegate.deactivated, 1);
}

TEST_F(SessionInterfaceTest, PadRootClosesInTwoStages)
{
    m_Kind = QVMainNavControllerInterface::kPadTabController;
    // Keeps the completion callback without running it, which holds the interface between the two
    // stages so that both can be checked.
    struct PadRoot : RecordingNavController
    {
        using RecordingNavController::RecordingNavController;
        std::function<void()> pending;
        void animatePadBarOutOfViewAndTell(std::function<void()> done) override { pending = std::move(done); }
    };
    PadRoot* pad = nullptr;
    // Replaces the fixture's factory and captures locals by reference. That is sound only because
    // nothing opens a root after this test body returns and TearDown clears the factory.
    QVSetMainNavControllerFactory([&](const QVMainNavControllerRequest&) -> std::unique_ptr<QVMainNavControllerInterface>
                                  {
                                      auto root = std::make_unique<PadRoot>(m_Nav, m_Kind);
                                      pad = root.get();
                                      return root;
                                  });
    Interface().activateMainUIOnTabId(std::string("profiletab"), std::nullopt, false);
    ASSERT_NE(pad, nullptr);
    Interface().deactivateAmbrelUI();
    EXPECT_TRUE(Interface().isAmbrelUIActive()); // the bar is still sliding out
    EXPECT_EQ(m_Delegate.deactivated, 0);
    ASSERT_TRUE(pad->pending);
    // Plays the end of the slide. Not until now does the interface count as closed, and the
    // delegate is told once.
    pad->pending();
    EXPECT_FALSE(Interface().isAmbrelUIActive());
    EXPECT_EQ(m_Delegate.deactivated, 1);
}

TEST_F(SessionInterfaceTest, OrientationLockListAndRotations)
{
    // The status bar's orientation is taken if the list contains it, and otherwise the first entry
    // is: with {3, 4} and a status bar of 1 the answer is 3, with a status bar of 4 it is 4.
    const struct
    {
        std::vector<int> list;
        int statusBar;
        int expected;
    } cases[] = {{{3, 4, 1, 2}, 1, 1}, {{3, 4}, 1, 3}, {{3, 4}, 4, 4}, {{2}, 1, 2}};
    for (const auto& c : cases)
    {
        // The orientation is decided once per interface instance, so each case needs a new one.
        QVSessionInterface::releaseSharedInstance();
        SetStatusBarOrientation(c.statusBar);
        QVValue list = QVValue::NewArray();
        for (int orientation : c.list)
            list.ArrayValue()->Append(QVValue::Integer(orientation));
        AmbrelSession::LockToOrientationList(list);
        EXPECT_EQ(Interface().currentDeviceOrientation(), c.expected) << c.list.size() << " " << c.statusBar;
        // Decided once: the status bar no longer matters.
        SetStatusBarOrientation(c.expected == 2 ? 1 : 2);
        EXPECT_EQ(Interface().currentDeviceOrientation(), c.expected);
        // The overlays read the same orientation.
        EXPECT_EQ(QVCurrentDeviceOrientation(), c.expected);
    }

    // An empty list is refused: the list before stays.
    QVSessionInterface::releaseSharedInstance();
    SetStatusBarOrientation(1);
    EXPECT_FALSE(Interface().lockToOrientationList(QVValue::NewArray()));
    // A string is refused like an empty list, and with the same message, hence the count of 2
    // below.
    EXPECT_FALSE(Interface().lockToOrientationList(QVValue("3")));
    // The list a new interface starts with, all four orientations with landscape first.
    EXPECT_EQ(Interface().deviceOrientationLockList(), (std::vector<int>{3, 4, 1, 2}));
    EXPECT_EQ(CountLines("refused an empty orientation list"), 2);

    // Rotations: outside the list or to the current one are ignored; an accepted one is
    // forwarded and announced before and after.
    std::vector<std::string> heard;
    // The observers write to a local vector, so they are removed at the end of the test, before
    // that vector goes away.
    AddNotificationObserver(this, kQVOrientationWillChangeNotification, nullptr,
                            [&](const PlatformNotification& n) { heard.push_back(n.name); });
    AddNotificationObserver(this, kQVOrientationDidChangeNotification, nullptr,
                            [&](const PlatformNotification& n) { heard.push_back(n.name); });
    Interface().lockToOrientation(3);
    Interface().lockToOrientationList(QVValue::NewArray()); // refused
    QVValue list = QVValue::NewArray();
    list.ArrayValue()->Append(QVValue::Integer(3));
    list.ArrayValue()->Append(QVValue::Integer(4));
    Interface().lockToOrientationList(list);
    Interface().activateMainUIOnTabId(std::string("profiletab"), std::nullopt, false);
    EXPECT_EQ(Interface().currentDeviceOrientation(), 3);
    // 1 is not in the list {3, 4}, so this rotation is dropped. The did call after it has no
    // accepted rotation to complete and is dropped as well, and 3 is already the current
    // orientation.
    AmbrelSession::WillRotateToInterfaceOrientation(1, 0.3);
    AmbrelSession::DidRotateFromInterfaceOrientation(3);
    AmbrelSession::WillRotateToInterfaceOrientation(3, 0.3);
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(m_Nav.calls.empty());
    AmbrelSession::WillRotateToInterfaceOrientation(4, 0.3);
    // The new orientation counts from the will call on, before the rotation has finished.
    EXPECT_EQ(Interface().currentDeviceOrientation(), 4);
    AmbrelSession::DidRotateFromInterfaceOrientation(3);
    AmbrelSession::DidRotateFromInterfaceOrientation(3); // consumed already
    EXPECT_EQ(heard, (std::vector<std::string>{"QVOrientationWillChangeNotification",
                                               "QVOrientationDidChangeNotification"}));
    EXPECT_EQ(m_Nav.calls, (std::vector<std::string>{"will 4", "did 3"}));
    const PlatformAffineTransform turn = Interface().workaroundTransformForCurrentDeviceOrientation();
    // atan2 of b and a recovers the angle of the transform: orientation 4 is a quarter turn in the
    // negative direction.
    EXPECT_NEAR(std::atan2(turn.b, turn.a), -M_PI / 2, 1e-6);
    RemoveNotificationObserver(this, kQVOrientationWillChangeNotification, nullptr);
    RemoveNotificationObserver(this, kQVOrientationDidChangeNotification, nullptr);
}

TEST_F(SessionInterfaceTest, PopupsShowOneAtATimeInOrder)
{
    SetStatusBarOrientation(1);
    // The game services' achievement notice goes through the same queue.
    QVPresentPopup("Achievement", "Kill ten");
    Interface().presentPopupNotificationWithTitle("Second", "body");
    EXPECT_TRUE(Interface()._popupIsActive());
    // The popup on screen is not counted, so with one shown and one waiting the length is 1.
    EXPECT_EQ(Interface()._popupQueueLength(), 1u);
    EXPECT_EQ(PopupsOnWindow(), 1);
    EXPECT_EQ(PopupTitleOnWindow(), "Achievement");
    Step(2.9);
    EXPECT_EQ(PopupTitleOnWindow(), "Achievement");
    // The two steps add up to 3.1 seconds. A popup stays for about 3, so the first is still there
    // at 2.9 and has made way for the second by now.
    Step(0.2);
    EXPECT_EQ(PopupsOnWindow(), 1);
    EXPECT_EQ(PopupTitleOnWindow(), "Second");
    EXPECT_EQ(Interface()._popupQueueLength(), 0u);
    Step(3.2);
    EXPECT_EQ(PopupsOnWindow(), 0);
    EXPECT_FALSE(Interface()._popupIsActive());

    // Setting 1 off the pad: the workaround controller opens the notice a little later.
    QVPrivateSession::SharedInstance()->ActivateAmbrelSetting(kAmbrelSettingPopupWorkaround, QVValue("YES"));
    Interface().presentPopupNotificationWithTitle("Later", "body");
    // Nothing is on the window right after the call; the delay has passed by the 0.25 seconds
    // stepped next.
    EXPECT_EQ(PopupsOnWindow(), 0);
    Step(0.25);
    EXPECT_EQ(PopupTitleOnWindow(), "Later");
    Step(3.2);
    EXPECT_FALSE(Interface()._popupIsActive());
}

TEST_F(SessionInterfaceTest, PullTabSkinsStatesAndTabItems)
{
    // The bottom edge with news starts in state 2 with a single stage. On the right edge the
    // closed flag decides between state 1 and state 3, in two-stage mode. An unknown name falls
    // back to the news skin.
    const struct
    {
        const char* name;
        int edge;
        bool closed;
        int state;
        bool twoStage;
        const char* portrait;
    } cases[] = {
        {"news", 0, true, 2, false, "pulltab/bottom/news_portrait"},
        {"news", 1, true, 1, true, "pulltab/right/news_portrait"},
        {"news", 1, false, 3, true, "pulltab/right/news_portrait"},
        {"unknown", 1, false, 3, true, "pulltab/right/news_portrait"},
    };
    for (const auto& c : cases)
    {
        m_PullTab = nullptr;
        Interface().activateAmbrelPullTabOn(c.name, c.edge, c.closed);
        ASSERT_NE(m_PullTab, nullptr) << c.name << " " << c.edge;
        EXPECT_EQ(m_PullTab->request.state, c.state) << c.name << " " << c.edge << " " << c.closed;
        EXPECT_EQ(m_PullTab->twoStage, c.twoStage);
        EXPECT_EQ(m_PullTab->request.portraitView, c.portrait);
        EXPECT_EQ(m_PullTab->request.frameData != nullptr, c.edge == 1);
        // A second one while it exists is ignored.
        RecordingPullTab* first = m_PullTab;
        // If this reached the factory, m_PullTab would be overwritten, so an unchanged pointer
        // shows that the call was ignored.
        Interface().activateAmbrelPullTabOn("news", 0, true);
        EXPECT_EQ(m_PullTab, first);
        // The recorder does not report its own end, so the test does it here. Until then the
        // interface takes the pull tab as existing and ignores further activations. m_PullTab
        // should not be used after this; the next round clears it.
        Interface().onPullTabViewControllerDeactivated();
        RunMainRunLoopOnce();
    }

    // Missing skins: a message and no pull tab.
    m_PullTab = nullptr;
    // The top edge has only the four-tab skins in the packed theme, so this name finds nothing
    // there.
    Interface().activateAmbrelPullTabOn("achievements", 2, false);
    EXPECT_EQ(m_PullTab, nullptr);
    EXPECT_EQ(CountLines("not available for 'achievements' from the top edge"), 1);

    Interface().activateAmbrelPullTabOnLeaderboardWithId("lb9", 3, false);
    ASSERT_NE(m_PullTab, nullptr);
    EXPECT_EQ(m_PullTab->request.state, 3);
    EXPECT_EQ(m_PullTab->leaderboard, "lb9");
    EXPECT_EQ(m_PullTab->request.landscapeView, "pulltab/left/leaderboard_landscape");
    Interface().resetAmbrelPullTabState();
    Interface().deactivateAmbrelPullTab();
    EXPECT_EQ(m_PullTab->calls, (std::vector<std::string>{"reset", "off animated"}));
    Interface().onPullTabViewControllerDeactivated();
    RunMainRunLoopOnce();

    // Five names: the four-tab skins; only the skin's four tab items change.
    m_PullTab = nullptr;
    // The skin has four tab items, so "news", the fifth name, has nowhere to go and is left out.
    Interface().activateAmbrelPullTabOnTabs({"achievements", "findfriends", "settings", "switchuser", "news"}, 2, true);
    ASSERT_NE(m_PullTab, nullptr);
    EXPECT_EQ(m_PullTab->request.state, 1);
    EXPECT_EQ(m_PullTab->request.portraitView, "pulltab/top/ambrel_4tab_portrait");
    for (const char* skin : {"pulltab/top/ambrel_4tab_portrait", "pulltab/top/ambrel_4tab_landscape"})
    {
        // Reads the description from the theme service itself, since activation changes the tab
        // items there. Both orientations are checked because the pull tab may be turned while it
        // is open.
        const ServerDataTree& items = (*QVTheming::sharedInstance().getSkinDescription(skin))["items"];
        EXPECT_EQ(items[0]["href"], "achievements.cuid");
        EXPECT_EQ(items[0]["id"], "achievementstab");
        // Image paths are made from the edge's folder and the tab's base image. Several tabs share
        // an image: findfriends uses the friends one, and settings uses the profile one.
        EXPECT_EQ(items[0]["image"], "images/pulltab_top/tab_achievements.png");
        EXPECT_EQ(items[1]["href"], "keep");
        EXPECT_EQ(items[2]["href"], "find_friends.cuid");
        EXPECT_EQ(items[2]["contractimage"], "images/pulltab_top/tab_friends_contract.png");
        EXPECT_EQ(items[3]["href"], "account_settings.cuid");
        EXPECT_EQ(items[3]["expandimage"], "images/pulltab_top/tab_profile_expand.png");
        EXPECT_EQ(items[4]["href"], "logout");
        EXPECT_EQ(items[4]["id"], "switchusertab");
    }
    EXPECT_EQ(QVSessionInterface::cuidForTabIdString("achievements"), "achievements.cuid");
    // Tab names, pages and images do not always match in spelling: "news" is served by inbox.cuid,
    // and "giftsandmarket" uses the gifting image.
    EXPECT_EQ(QVSessionInterface::cuidForTabIdString("news"), "inbox.cuid");
    EXPECT_EQ(QVSessionInterface::baseImageForTabIdString("giftsandmarket"), "gifting");
    // An edge number out of range is treated as the bottom edge.
    EXPECT_EQ(QVSessionInterface::edgeStringFromEdge(7), "bottom");
}

namespace
{
// The session against the service double, with its real outbox and theme service.
class SessionChallengeTest : public SessionInterfaceTest
{
protected:
    void SetUp() override
    {
        SessionInterfaceTest::SetUp();
        // The service double and the real hooks are put in first and the session is restarted
        // last, so the session under test starts with them in place.
        UseServiceDouble();
        InstallAmbrelServerDataServices();
        InstallAmbrelGameServicesHooks();
        RestartSession();
    }
    // A missing value and one that is not a string both read as "(none)".
    std::string Stored(const char* key) const
    {
        const QVValue value = QVDataStore::SharedInstance()->Dictionary().Get(key);
        return value.IsString() ? value.StringValue() : "(none)";
    }
    // Tells a missing dialog from a dialog without the key, which is how the tests check that the
    // offline dialog has no second button.
    std::string DialogText(const char* key) const
    {
        QVModalViewController* dialog = Interface()._modalViewControllerPtr();
        if (dialog == nullptr)
            return "(no dialog)";
        const ServerDataTree* element = dialog->_currentUIDescription()->flatUIElement();
        return element != nullptr && element->contains(key) ? (*element)[key].get<std::string>() : "(none)";
    }
    // Waits until the popup on the window has gone.
    void WaitForPopupToGo()
    {
        // At most 400 steps of 0.01, which is 4 seconds and longer than a popup stays, so a popup
        // that gets stuck ends the wait and does not hang the test.
        for (int i = 0; i < 400 && PopupsOnWindow() > 0; ++i)
            Advance(0.01);
    }
};
} // namespace

TEST_F(SessionChallengeTest, ChallengeStartAndConfirmation)
{
    // Only the challenge id goes into the request; the game config id is kept in the data store,
    // from where the confirmation later finds it.
    EXPECT_EQ(Interface().notifyStartChallengeWithUrlString("ambrel://startchallenge?challengeID=7&gameConfigID=cfg1"),
              Base() + "challenge_start?challengeID=7");
    EXPECT_EQ(Stored("challengeid"), "7");
    EXPECT_EQ(Stored("challengeconfig"), "cfg1");
    // Either id missing: no answer and nothing stored.
    EXPECT_FALSE(Interface().notifyStartChallengeWithUrlString("ambrel://startchallenge?challengeID=8"));
    EXPECT_FALSE(Interface().notifyStartChallengeWithUrlString("ambrel://startchallenge?gameConfigID=c9"));
    // A refused link must leave the ids of the earlier challenge untouched.
    EXPECT_EQ(Stored("challengeid"), "7");
    // Ids cannot add parameters to the request.
    EXPECT_EQ(Interface().startChallengeURLForChallengeId("7&sig=x y"),
              Base() + "challenge_start?challengeID=7%26sig%3Dx%20y");

    // Both the interface and a pull tab are opened, because the confirmation has to deal with
    // each: the interface closes, while the pull tab is reset and not deactivated.
    Interface().activateMainUIOnTabId(std::string("challengestab"), std::nullopt, false);
    Interface().activateAmbrelPullTabOn("news", 1, true);
    ASSERT_NE(m_PullTab, nullptr);
    Interface().notifyStartChallengeConfirmed();
    EXPECT_FALSE(Interface().isAmbrelUIActive());
    EXPECT_EQ(m_PullTab->calls, std::vector<std::string>{"reset"});
    ASSERT_EQ(m_Delegate.configs.size(), 1u);
    // The delegate gets a config that carries the id stored from the start link at the top of this
    // test.
    EXPECT_NE(m_Delegate.configs[0].find("cfg1"), std::string::npos);
}

TEST_F(SessionChallengeTest, ResultDialogsAndSignedResultURL)
{
    setenv("ZORVA_REACHABILITY", "wifi", 1);
    // The ampersand has to arrive as %26, or the id would end early and "7" would start a new
    // parameter.
    QVDataStore::SharedInstance()->Dictionary().Set("challengeid", QVValue("c&7"));
    // The signature is made over the result as text with six decimals, so the same text must stand
    // in the address; 1500 becomes "1500.000000" in both.
    const std::string signature = DoubleSignature(Secrets(), "1500.000000");
    const std::string resultPath = "challenge_result?challengeID=c%267&result=1500.000000&sig=" + signature;

    // "Yes": the results page opens on the challenges tab.
    AmbrelSession::PostChallengeResultForLastChallenge(1500, true);
    // State 3 is the two-button question and state 4 the offline notice. Pressing a button takes
    // the state back to 0 and releases the dialog.
    EXPECT_EQ(Interface()._dialogState(), 3);
    EXPECT_EQ(DialogText("title"), "Challenge Results");
    EXPECT_EQ(DialogText("buttontext1"), "Yes");
    EXPECT_EQ(DialogText("buttontext2"), "No");
    Interface().modalViewControllerButtonPressedWithId(*Interface()._modalViewControllerPtr(), "button1");
    EXPECT_EQ(Interface()._dialogState(), 0);
    EXPECT_EQ(Interface()._modalViewControllerPtr(), nullptr);
    ASSERT_EQ(m_Nav.made.size(), 1u);
    EXPECT_EQ(m_Nav.made[0].tabId, std::string("challengestab"));
    EXPECT_EQ(m_Nav.made[0].url, Base() + resultPath);
    // The interface is only opening here, so the delegate must not hear that it has closed.
    EXPECT_EQ(m_Delegate.deactivated, 0);
    Interface().deactivateAmbrelUI();
    // Closing by hand has just been counted, so the count starts again for the "No" case.
    m_Delegate.deactivated = 0;

    // "No": the result is posted quietly through the outbox and the game hears the interface is done.
    AmbrelSession::PostChallengeResultForLastChallenge(1500, true);
    Interface().modalViewControllerButtonPressedWithId(*Interface()._modalViewControllerPtr(), "button2");
    EXPECT_EQ(m_Nav.made.size(), 1u);
    EXPECT_EQ(m_Delegate.deactivated, 1);
    // Choosing "No" only queues the post; the manager has to be started for the outbox to reach
    // the service double.
    QVPrivateSession::SharedInstance()->StartPostManager();
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("challenge_result").size() == 1; }));
    EXPECT_EQ(RequestsTo("challenge_result")[0].target, "/" + resultPath);

    // Offline: the one-button dialog; its button posts quietly too.
    setenv("ZORVA_REACHABILITY", "none", 1);
    AmbrelSession::PostChallengeResultForLastChallenge(20.5, true);
    EXPECT_EQ(Interface()._dialogState(), 4);
    EXPECT_EQ(DialogText("buttontext1"), "OK");
    EXPECT_EQ(DialogText("buttontext2"), "(none)");
    Interface().modalViewControllerButtonPressedWithId(*Interface()._modalViewControllerPtr(), "button1");
    EXPECT_EQ(m_Delegate.deactivated, 2);
    EXPECT_EQ(m_Nav.made.size(), 1u);
    // With no network the request stays in the outbox, so it is checked there and not among the
    // requests that arrived. The newest entry is at the back.
    const auto& outbox = GetSessionAsyncPostManager()->outbox();
    ASSERT_FALSE(outbox.empty());
    EXPECT_NE(outbox.back()->_url.find("result=20.500000&sig=" + DoubleSignature(Secrets(), "20.500000")),
              std::string::npos);
}

TEST_F(SessionChallengeTest, LaunchOptionsPushesAndTokens)
{
    // A launch URL wins over a notification that comes with it. The notification's href is used
    // when there is no URL, and an href that is not text leaves nothing pending.
    const struct
    {
        const char* options;
        const char* pending;
    } launches[] = {
        {R"({"UIApplicationLaunchOptionsRemoteNotificationKey":{"href":"challenges.cuid"},
             "UIApplicationLaunchOptionsURLKey":"myapp://specific_challenge.cuid?challengeID=3"})",
         "myapp://specific_challenge.cuid?challengeID=3"},
        {R"({"UIApplicationLaunchOptionsRemoteNotificationKey":{"href":"challenges.cuid"}})", "challenges.cuid"},
        {R"({"UIApplicationLaunchOptionsRemoteNotificationKey":{"href":5}})", nullptr},
    };
    for (const auto& c : launches)
    {
        // Clears what the previous case left, which the last case would otherwise find still
        // pending.
        Interface().set_pendingIncomingUrlString(std::nullopt);
        EXPECT_TRUE(AmbrelSession::ApplicationDidFinishLaunchingWithOptions(
            AmbrelSession::ConvertDataStringToObject(std::string(c.options))));
        EXPECT_EQ(Interface()._pendingIncomingUrlString(),
                  c.pending ? std::optional<std::string>(c.pending) : std::nullopt);
    }

    // Interface closed: a popup, titled by the href (text only).
    const struct
    {
        const char* payload;
        const char* title;
    } closed[] = {
        {R"({"href":"challenge_results.cuid?id=4","aps":{"alert":"Done"}})", "Incoming Challenge Result"},
        {R"({"aps":{"alert":"New"}})", "Incoming Challenge"},
        {R"({"href":["challenge_results"]})", "Incoming Challenge"},
    };
    for (const auto& c : closed)
    {
        AmbrelSession::ApplicationDidReceiveRemoteNotification(
            AmbrelSession::ConvertDataStringToObject(std::string(c.payload)));
        EXPECT_EQ(PopupTitleOnWindow(), c.title) << c.payload;
        // Popups wait in a queue, so the next title could not be read while this one is still on
        // the window.
        WaitForPopupToGo();
    }

    // Interface open: the navigation controller asks the user, when the payload has both members.
    Interface().activateMainUIOnTabId(std::string("profiletab"), std::nullopt, false);
    // Only the first payload has a text href and an alert inside an aps object. The others have a
    // plain string for aps, no aps at all and a number for href, and each is ignored without a
    // popup.
    for (const char* payload : {R"({"href":"challenges.cuid","aps":{"alert":"Go"}})", R"({"href":"x","aps":"Go"})",
                                R"({"href":"x"})", R"({"href":1,"aps":{"alert":"Go"}})"})
        AmbrelSession::ApplicationDidReceiveRemoteNotification(
            AmbrelSession::ConvertDataStringToObject(std::string(payload)));
    // The relative href is completed with the base URL, and the notice is sent to the challenges
    // tab.
    EXPECT_EQ(m_Nav.calls, std::vector<std::string>{"notice Go " + Base() + "challenges.cuid challengestab"});
    EXPECT_EQ(PopupsOnWindow(), 0);

    // Tokens: registered as lower-case hex; a failure withdraws.
    AmbrelSession::ApplicationDidRegisterForRemoteNotificationsWithDeviceToken({0x0A, 0x1B, 0xFF});
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("apns_device_token.apns").size() == 1; }));
    EXPECT_EQ(RequestsTo("apns_device_token.apns")[0].method, "POST");
    EXPECT_NE(RequestsTo("apns_device_token.apns")[0].body.find("0a1bff"), std::string::npos);
    AmbrelSession::ApplicationDidFailToRegisterForRemoteNotificationsWithError("no entitlement");
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("apns_off.apns").size() == 1; }));
    // The withdrawal goes to a different page, and its body does not contain the token registered
    // before.
    EXPECT_EQ(RequestsTo("apns_off.apns")[0].body.find("0a1bff"), std::string::npos);
    EXPECT_EQ(CountLines("didFailToRegisterForRemoteNotificationsWithError no entitlement"), 1);
}
