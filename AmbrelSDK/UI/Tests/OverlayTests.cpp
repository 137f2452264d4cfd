/*
 * Exercises what is laid over a page or the window, namely dialogs, popups, the blocking view and
 * the redirect watcher, and then checks that the shipped theme can draw such things. Timed tests
 * run on a fake clock: Advance() moves it in steps of 10 ms, turns the run loop at each step and
 * keeps the recorder's time level, so callbacks can be checked to within a step. The redirect test
 * uses real connections to a local server and a small script that notes the opened address. The
 * theme test packs the project's theme folder and works on the numbers in its skins.
 */
#include <cmath>
#include <sys/stat.h>

#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"
#include "AmbrelSDK/UI/QVModalViewController.h"
#include "AmbrelSDK/UI/QVNavGeometry.h"
#include "AmbrelSDK/UI/QVPopoverNavStack.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/Tests/UITestSupport.h"
#include "Platform/Clock.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Tests/LocalHttpServer.h"
#include "Platform/URLOpener.h"
#include "Tests/Support/CheckoutPaths.h"

namespace
{
// Stands in for both a dialog's delegate and a popup's observer. Its time is moved along by
// OverlayTest::Advance(), and each callback adds an entry to times, whichever kind it is.
struct OverlayRecorder : QVModalViewDelegate, QVModalPopupObserver
{
    std::vector<std::string> buttons;
    int finished = 0;
    double now = 0;
    std::vector<double> times;
    void modalViewControllerButtonPressedWithId(QVModalViewController&, const std::string& id) override
    {
        buttons.push_back(id);
        times.push_back(now);
    }
    void modalPopupFinished(QVModalPopupController* controller) override
    {
        ++finished;
        times.push_back(now);
        // A finished popup is the observer's to delete. After this callback neither the popup nor
        // its view may be used, so tests can only compare the old addresses or look at counts.
        delete controller;
    }
};

class OverlayTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // Installed after the base set-up and removed before the base tear-down, so the fake time
        // covers just the test itself.
        m_Scoped = std::make_unique<ScopedTimeSource>(m_Clock);
        // Overlays start out turned for orientation 3; a test that wants an upright one sets
        // orientation 1 before creating it.
        SetOrientation(3);
    }
    void TearDown() override
    {
        m_Scoped.reset();
        UITest::TearDown();
    }
    void SetOrientation(int orientation)
    {
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        // Captured by value, because the hook is called long after this function has returned.
        hooks.currentInterfaceOrientation = [orientation] { return orientation; };
        SetServerDataSessionHooks(hooks);
    }
    // Moves the clock in small steps, running the run loop at each.
    void Advance(double seconds)
    {
        // Rounded because the quotient may fall just below a whole number, and cutting it off
        // would lose a step. 0.19 seconds gives 19 steps.
        for (int step = 0; step < int(std::lround(seconds / 0.01)); ++step)
        {
            m_Clock.AdvanceSeconds(0.01);
            // Moved before the run loop turns, so a callback notes the time of the step in which
            // it fires.
            m_Recorder.now += 0.01;
            RunMainRunLoopOnce();
        }
    }
    // Declared before m_Scoped, which refers to it, and so destroyed after it.
    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_Scoped;
    OverlayRecorder m_Recorder;
};

// Looks at direct subviews and compares addresses without touching the child, so it can also be
// asked about a view that has just been destroyed.
bool Contains(const PlatformView& parent, const PlatformView* child)
{
    for (const PlatformView* view : parent.GetSubviews())
        if (view == child)
            return true;
    return false;
}
} // namespace

TEST_F(OverlayTest, FullScreenDialogOnTheWindowTurnsAndReportsItsButton)
{
    PlatformWindow& window = GetApplicationWindow();
    auto dialog = QVModalViewController::create(QVTheming::sharedInstance().uiDescriptionForTwoButtonDialog(
                                                    "Challenge Results", "You won", "OK", "Again"),
                                                window, true, true, false);
    ASSERT_NE(dialog, nullptr);
    dialog->setDelegate(&m_Recorder);
    PlatformView& view = dialog->GetView();
    EXPECT_TRUE(dialog->_isAttachedToMainWindow());
    // The view measures 480 by 320 in its own turned coordinates, while its centre is given in the
    // upright 320 by 480 window, whose middle is (160, 240). The quarter turn checked next joins
    // the two.
    EXPECT_EQ(view.GetBounds(), (PlatformRect{0, 0, 480, 320}));
    EXPECT_EQ(view.GetCenter(), (PlatformPoint{160, 240}));
    const PlatformAffineTransform turn = view.GetTransform();
    EXPECT_NEAR(std::atan2(turn.b, turn.a), M_PI / 2, 1e-6);
    // The presentation value is what is on screen at this moment: the box starts at a fifth of its
    // size and grows. Its resting transform is checked once the animation is over.
    EXPECT_FLOAT_EQ(dialog->_skinnedView()->GetPresentationTransform().a, 0.2f);

    Advance(0.4); // "step_1" and "step_2"
    EXPECT_EQ(dialog->_skinnedView()->GetFrame(), (PlatformRect{0, 0, 480, 320}));
    EXPECT_TRUE(dialog->_skinnedView()->GetTransform().IsIdentity());
    EXPECT_FLOAT_EQ(view.GetBackgroundColor().a, 0.4f);
    // A tap on "button1" where the window shows it: (70, 220) of the box, turned.
    const PlatformPoint onWindow = dialog->_skinnedView()->ConvertPointToView({70, 220}, nullptr);
    EXPECT_TRUE(window.SendTouchBegan(1, onWindow));
    const double pressed = m_Recorder.now;
    // The button is reported 0.2 s after the tap. 19 steps must bring nothing, and the 2 after
    // them must bring the report.
    Advance(0.19);
    EXPECT_TRUE(m_Recorder.buttons.empty());
    Advance(0.02);
    EXPECT_EQ(m_Recorder.buttons, std::vector<std::string>{"button1"});
    // The tolerance is just over one step of the clock, the most by which the noted time can be
    // late.
    EXPECT_NEAR(m_Recorder.times[0] - pressed, 0.2, 0.011);
    EXPECT_EQ(view.GetAlpha(), 0.0f);
    // The touch was begun but not ended, so it is cancelled while the view it belongs to still
    // exists.
    window.CancelTouches();
    dialog.reset();
    EXPECT_FALSE(Contains(window, &view));
}

// The box is 280 by 280 in a table of 320 by 250. Centred, it stands at x = (320 - 280) / 2 = 20
// and y = (250 - 280) / 2 = -15, reaching past the table at top and bottom. In a popover the top
// is 20 instead.
TEST_F(OverlayTest, DialogGeometryInsideAParent)
{
    SetOrientation(1);
    PlatformScrollView table({0, 0, 320, 250});
    const struct
    {
        bool inPopover;
        float top;
    } cases[] = {{true, 20}, {false, -15}};
    for (const auto& c : cases)
    {
        auto dialog = QVModalViewController::create(
            QVTheming::sharedInstance().uiDescriptionForTwoButtonDialog("T", "B", "1", "2"), table, false, false,
            c.inPopover);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(table.IsScrollEnabled());
        Advance(0.4);
        EXPECT_EQ(dialog->_skinnedView()->GetFrame(), (PlatformRect{20, c.top, 280, 280})) << c.inPopover;
        // The press is delivered directly, without a touch. Scrolling must be back as soon as it
        // is handled, while the dialog object still exists.
        dialog->skinnedViewButtonPressedWithId(*dialog->_skinnedView(), "button2", "button", std::nullopt);
        EXPECT_TRUE(table.IsScrollEnabled());
    }
    // A description with nothing loaded into it cannot be drawn, and creation reports that with
    // null.
    EXPECT_TRUE(QVModalViewController::create(std::make_shared<QVUIDescription>("x", 0, 0), table, false, false,
                                              false) == nullptr);
}

TEST_F(OverlayTest, PopupPlacementLifetimeAndTouch)
{
    PlatformWindow window({0, 0, 320, 480});
    auto description = QVTheming::sharedInstance().uiDescriptionForPopup("Achievement", "Well done");
    // The popup is 300 by 50, at a scale of 0.2 that is 60 by 10. Turned by a quarter it covers 10
    // by 60, so from the origin (20, 288) its centre is (20 + 5, 288 + 30) = (25, 318). Without
    // the workarounds it is not turned, and the centre is (20 + 30, 288 + 5) = (50, 293).
    const struct
    {
        bool workarounds;
        double touchAt; // negative: left alone
        double goneAfter;
        PlatformPoint center; // the frame's origin at (20, 288) while scaled to 0.2
    } cases[] = {{true, -1, 3.0, {25, 318}}, {true, 0.1, 0.3, {25, 318}}, {false, -1, 3.0, {50, 293}}};
    for (const auto& c : cases)
    {
        // A fresh recorder sets the counts back to zero for each case.
        m_Recorder = OverlayRecorder();
        QVModalPopupController* popup = QVModalPopupController::create(description, window, c.workarounds, &m_Recorder);
        ASSERT_NE(popup, nullptr);
        PlatformView* view = &popup->GetView();
        ASSERT_TRUE(Contains(window, view));
        // The orientation-3 placement.
        EXPECT_NEAR(view->GetCenter().x, c.center.x, 1e-3);
        EXPECT_NEAR(view->GetCenter().y, c.center.y, 1e-3);
        EXPECT_EQ(view->GetBounds(), (PlatformRect{0, 0, 300, 50}));
        if (c.touchAt >= 0)
        {
            Advance(c.touchAt);
            // The frame is taken at the moment of the touch, because the popup grows after it
            // appears and its place at creation no longer applies.
            const PlatformRect frame = view->GetFrame();
            EXPECT_TRUE(window.SendTouchBegan(1, {frame.x + frame.width / 2, frame.y + frame.height / 2}));
            view->TouchesBegan({}); // a second touch while closing does nothing more
        }
        // Stops 0.02 s before the expected end. For the touched case that is 0.3 - 0.1 - 0.02 =
        // 0.18, with the clock at 0.28; the next 0.06 takes it to 0.34. Left alone, the clock goes
        // from 2.98 to 3.04. The maximum turns the -1 of an untouched case into 0.
        Advance(c.goneAfter - std::max(0.0, c.touchAt) - 0.02);
        EXPECT_EQ(m_Recorder.finished, 0);
        EXPECT_TRUE(Contains(window, view));
        Advance(0.06);
        EXPECT_EQ(m_Recorder.finished, 1);
        // Runs past the 3 s at which an untouched popup closes. A popup closed early by a touch
        // must not report a second time then.
        Advance(3.0);
        EXPECT_EQ(m_Recorder.finished, 1);
        window.CancelTouches();
    }
}

TEST_F(OverlayTest, WorkaroundControllerOpensThePopupLater)
{
    PlatformWindow window({0, 0, 320, 480});
    // The result is not kept: the test follows the controller through the window's subviews. At
    // first that is an invisible placeholder of one point by one.
    QVWorkaroundController::create(window, QVTheming::sharedInstance().uiDescriptionForPopup("A", "B"), false,
                                   &m_Recorder);
    ASSERT_EQ(window.GetSubviews().size(), 1u);
    EXPECT_EQ(window.GetSubviews()[0]->GetBounds(), (PlatformRect{0, 0, 1, 1}));
    EXPECT_EQ(window.GetSubviews()[0]->GetAlpha(), 0.0f);
    Advance(0.19);
    EXPECT_EQ(std::string(window.GetSubviews()[0]->GetClassName()), "View");
    Advance(0.02);
    // Still a single subview, so the placeholder has gone and the popup stands in its place.
    ASSERT_EQ(window.GetSubviews().size(), 1u);
    EXPECT_EQ(std::string(window.GetSubviews()[0]->GetClassName()), "ModalPopupView");
    // Turned for orientation 3 although made without workarounds.
    EXPECT_NEAR(window.GetSubviews()[0]->GetTransform().b, 1.1, 1e-6);
    // The popup opens at 0.2 and lasts 3 s, so it ends at 3.2. The clock stands at 0.21 + 2.97 =
    // 3.18 here and at 3.24 after the next step.
    Advance(2.97);
    EXPECT_EQ(m_Recorder.finished, 0);
    Advance(0.06);
    EXPECT_EQ(m_Recorder.finished, 1);
    EXPECT_TRUE(window.GetSubviews().empty());
    Advance(1.0);
    EXPECT_EQ(m_Recorder.finished, 1);
    // A delayed call still waiting here would later reach a controller that has already been
    // deleted.
    EXPECT_EQ(GetPendingPerformCount(), 0);
}

TEST_F(OverlayTest, BlockViewTakesEveryTouch)
{
    PlatformWindow window({0, 0, 320, 480});
    // Counts the touches that get through, which shows whether the blocking view above it has kept
    // them.
    struct Behind : PlatformView
    {
        using PlatformView::PlatformView;
        int touched = 0;
        void TouchesBegan(const std::vector<PlatformTouch*>&) override { ++touched; }
    } behind({0, 0, 320, 480});
    window.AddSubview(behind);
    EXPECT_TRUE(window.SendTouchBegan(1, {100, 100}));
    EXPECT_EQ(behind.touched, 1);
    {
        // Lives just in this block: when it is destroyed its view leaves the window, and the touch
        // after the block reaches the view behind again.
        QVBlockUIViewController block;
        window.AddSubview(block.GetView());
        EXPECT_FLOAT_EQ(block.GetView().GetAlpha(), 0.7f);
        ASSERT_NE(block._activityIndicator(), nullptr);
        EXPECT_TRUE(block._activityIndicator()->IsAnimating());
        // Two opposite corners and the middle. (319, 479) is the last whole point inside a window
        // of 320 by 480.
        for (PlatformPoint p : {PlatformPoint{0, 0}, PlatformPoint{160, 240}, PlatformPoint{319, 479}})
            EXPECT_TRUE(window.SendTouchBegan(2, p));
        EXPECT_EQ(behind.touched, 1);
    }
    EXPECT_TRUE(window.SendTouchBegan(3, {100, 100}));
    EXPECT_EQ(behind.touched, 2);
}

namespace
{
class RedirectTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        HoldURLConnectionsForTests(false); // the redirects come from a server of the test's own
        m_Opener = m_Home + "/record-url";
        std::ofstream script(m_Opener);
        // The script adds its first argument as one line to the file "opened" in its own folder,
        // which is m_Home, where Opened() reads it.
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened\"\n";
        script.close();
        chmod(m_Opener.c_str(), 0700);
        DeviceProfile profile = GetDeviceProfile();
        profile.SetURLOpener(m_Opener);
        SetDeviceProfile(profile);
    }
    // Gives an empty string when the file does not exist, which is how a test sees that no address
    // was opened.
    std::string Opened()
    {
        std::ifstream in(m_Home + "/opened");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string m_Opener;
};
} // namespace

TEST_F(RedirectTest, OpensTheLastRedirectingAddress)
{
    LocalHttpServer server([](const HttpTestRequest& request) {
        HttpTestResponse response;
        if (request.target == "/a")
            response = {302, {{"Location", "/c"}}, ""};
        else
            response.body = "landed";
        return response;
    });
    // The address wanted is the last one that answered with a redirect, not the one where the
    // chain ends. "/a" leads to "/c", so "/a" is opened; "/c" redirects nowhere, so nothing is.
    const struct
    {
        std::string path;
        std::string opened;
    } cases[] = {{"/a", server.Url("/a") + "\n"}, {"/c", ""}};
    for (const auto& c : cases)
    {
        // The script appends, so a line from the previous case would be mixed with this one's.
        // Removing a file that is not there does no harm.
        std::filesystem::remove(m_Home + "/opened");
        int completed = 0;
        auto* redirect = new QVRedirectViewController([&] { ++completed; }, server.Url(c.path));
        GetApplicationWindow().AddSubview(redirect->GetView());
        EXPECT_FLOAT_EQ(redirect->GetView().GetAlpha(), 0.8f);
        ASSERT_TRUE(RunUntil([&] { return completed == 1; })) << c.path;
        delete redirect; // the delegate's completion lets it go: the dimming view goes
        EXPECT_TRUE(GetApplicationWindow().GetSubviews().empty());
        // The opener runs as a process of its own, so the record may come after the completion. An
        // expected line gets up to 5 s; where none is expected the condition stays false and 0.3 s
        // are waited out.
        RunUntil([&] { return !c.opened.empty() && Opened() == c.opened; }, c.opened.empty() ? 0.3 : 5.0);
        EXPECT_EQ(Opened(), c.opened) << c.path;
    }

    // The reported hops: A to B to C opens B.
    int completed = 0;
    QVRedirectViewController hops([&] { ++completed; }, "http://127.0.0.1:1/a");
    // The second argument is the address that redirected, absent for the first request. A sent the
    // request on to B and B on to C, which makes B the last to redirect.
    hops.connectionWillSendRequest("A", std::nullopt);
    hops.connectionWillSendRequest("B", std::string("A"));
    hops.connectionWillSendRequest("C", std::string("B"));
    hops.connectionDidFinishLoading("C");
    EXPECT_EQ(hops._redirectUrl(), std::optional<std::string>("B"));
}

TEST_F(ServerDataTest, TheShippedThemeHasTheOverlaySkins)
{
    QVTheming::releaseSharedInstance();
    // The project's theme folder packed as the build packs it.
    const std::string source = std::string(ZorvaSourceDir()) + "/Data/AmbrelTheme";
    const std::string bundle = m_Home + "/Bundle";
    std::filesystem::create_directories(bundle);
    DeviceProfile profile = GetDeviceProfile();
    profile.SetBundlePath(bundle);
    SetDeviceProfile(profile);
    zipFile zip = zipOpen64((bundle + "/AmbrelTheme.ambreltheme").c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source))
    {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        zip_fileinfo info{};
        // Names are taken relative to the theme folder, so a picture is found as
        // "images/global_components/badge.png" whatever the checkout's path is.
        const std::string name = std::filesystem::relative(entry.path(), source).string();
        ASSERT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Writes the archive's directory at its end, without which the package cannot be read, so it
    // must come before the theme is loaded.
    zipClose(zip, nullptr);
    QVTheming& theme = QVTheming::sharedInstance();
    ASSERT_EQ(theme.setCurrentTheme("AmbrelTheme"), std::optional<std::string>("AmbrelTheme"));
    for (const char* name : {"dialog_twobutton", "dialog_onebutton", "dialog_splash", "popup", "splash_portrait",
                             "splash_landscape", "ipad_splash_portrait", "ipad_splash_landscape", "progress_indicator",
                             "progress_indicator_big", "progress_indicator_big_noback", "row_onelinetext", "row_tab",
                             "form_switch", "form_switchpicturetwoline"})
    {
        std::shared_ptr<ServerDataTree> skin = theme.getSkinDescription(name);
        ASSERT_NE(skin, nullptr) << name;
        // A skin that loads is not enough: it must have a background, and the picture that
        // background names must be found in the same package.
        const ServerDataTree* background = QVTheming::itemForId("background", *skin);
        ASSERT_NE(background, nullptr) << name;
        const std::string picture = (*background)["themesrc"].get<std::string>();
        EXPECT_NE(theme.getImageFromPath(picture), nullptr) << name << " " << picture;
    }
    EXPECT_NE(theme.getImageFromPath("images/global_components/badge.png"), nullptr);

    // The navigation bars: as large as the place the SDK gives them, every
    // item inside, no two items overlapping (a tap must reach one item).
    auto rect = [](const ServerDataTree& item) {
        return QVNavRect{item.value("x", 0.0), item.value("y", 0.0), item.value("w", 0.0), item.value("h", 0.0)};
    };
    // The phone bars' sizes are taken from the SDK's own geometry, so a change there without a
    // matching change in the skins fails below.
    const QVNavRect landscape = QVPhoneBarFrame(true), portrait = QVPhoneBarFrame(false);
    const struct
    {
        const char* skin;
        double width, height;
        size_t items; // the background, the tabs, back and close
    } bars[] = {
        {"globalnav_landscape", landscape.width, landscape.height, 7},
        {"basicnav_landscape", landscape.width, landscape.height, 4},
        {"globalnav_portrait", portrait.width, portrait.height, 7},
        {"basicnav_portrait", portrait.width, portrait.height, 4},
        {"padnav_left", 92, 626, 7},
        {"padnav_basic_left", 92, 353, 4},
    };
    for (const auto& bar : bars)
    {
        std::shared_ptr<ServerDataTree> skin = theme.getSkinDescription(bar.skin);
        ASSERT_NE(skin, nullptr) << bar.skin;
        const ServerDataTree& items = (*skin)["items"];
        ASSERT_EQ(items.size(), bar.items) << bar.skin;
        // The first item must be the background and fill the whole bar. The loop starts at the
        // second, as the background lies under the others and would count as overlapping each of
        // them.
        EXPECT_EQ(rect(items[0]), (QVNavRect{0, 0, bar.width, bar.height})) << bar.skin;
        for (size_t i = 1; i < items.size(); ++i)
        {
            const QVNavRect a = rect(items[i]);
            const std::string name = std::string(bar.skin) + " " + items[i].value("id", "");
            EXPECT_TRUE(a.width > 0 && a.height > 0 && a.x >= 0 && a.y >= 0 && a.x + a.width <= bar.width &&
                        a.y + a.height <= bar.height)
                << name;
            // Starting after i compares each pair once.
            for (size_t j = i + 1; j < items.size(); ++j)
            {
                const QVNavRect b = rect(items[j]);
                // Two items are apart if one ends where the other begins, or before, in either
                // direction. Sharing an edge is allowed: 0 to 80 and 80 to 160 pass because 80 <=
                // 80.
                EXPECT_TRUE(a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                            b.y + b.height <= a.y)
                    << name << " overlaps " << items[j].value("id", "");
            }
        }
    }
    // Parked without popovers, the pad's bar reaches the screen's edge in
    // every orientation: none of it is cut off, none of the game left under it.
    for (const auto& [skin, full] : {std::pair{"padnav_left", true}, std::pair{"padnav_basic_left", false}})
    {
        const ServerDataTree& background = (*theme.getSkinDescription(skin))["items"][0];
        // The window is 768 by 1024. For the full bar of 92 by 626, orientation 3 needs x = 768 -
        // 626 = 142, orientation 4 needs y = 1024 - 92 = 932, and orientation 2 needs the origin
        // (676, 398).
        const PlatformSize size{background.value("w", 0.0f), background.value("h", 0.0f)};
        // Landscape turns the bar: its length runs along the window's width.
        EXPECT_EQ(QVPadRootOriginWithoutPopovers(3, full, size).x + size.height, 768) << skin;
        EXPECT_EQ(QVPadRootOriginWithoutPopovers(4, full, size).y + size.width, 1024) << skin;
        const PlatformPoint upsideDown = QVPadRootOriginWithoutPopovers(2, full, size);
        EXPECT_EQ(upsideDown.x + size.width, 768) << skin;
        EXPECT_EQ(upsideDown.y + size.height, 1024) << skin;
    }
    // Let go so that a later test does not go on using a theme loaded from this test's folder.
    QVTheming::releaseSharedInstance();
}
