/*
 * Exercises the navigation controllers at three levels: the shared operations through a subclass
 * that records its calls, the popover stack on its own, and the phone and pad controllers with
 * fake pages. The fixtures build on each other, from session hooks to theme bars and a page maker
 * to the pad's left bar, and each level undoes its global settings in TearDown. Work that the
 * controllers put off needs a turn of the main run loop, and the animated or timed steps also need
 * the fake clock moved first. A test therefore advances the clock, runs a turn and then checks.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVGlobalNavController.h"
#include "AmbrelSDK/UI/QVGlobalNavShared.h"
#include "AmbrelSDK/UI/QVPopoverNavController.h"
#include "AmbrelSDK/UI/QVPopoverNavStack.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/Tests/UITestSupport.h"
#include "Platform/Clock.h"
#include "Platform/DeviceOrientation.h"
#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

namespace
{
const char* const kNavBase = "https://sdk.example.test/api/";

// The shared operations over a controller whose own part only records.
struct RecordingSharedController : QVSharedNavController
{
    // One text line per recorded operation, compared whole by the tests. pushViewOnTab writes
    // "push URL on TAB ANIMATION" and pushView writes "push URL ANIMATION" plus " nostack" when
    // asked, so a line also tells which of the two was called.
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<QVUIDescription>> pushed;
    PlatformView root{PlatformRect{0, 0, 320, 480}};
    // The second tab has a number where an address is expected, so the lookup has to tell a tab
    // with no usable address from a tab that is missing.
    ServerDataTree bar = ServerDataTree::parse(R"({"items":[{"id":"profiletab","type":"tab","href":"profile.cuid"},
        {"id":"numbertab","type":"tab","href":7}]})");
    int descriptionUpdates = 0;

    void add(const std::string& line) { calls.push_back(line); }
    Kind kind() const override { return kOtherNavController; }
    PlatformView& rootView() override { return root; }
    void pushViewOnTab(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>& tab,
                       int animation) override
    {
        pushed.push_back(page);
        // A missing tab is written as "-", so a push without a tab reads "push URL on - 2".
        add("push " + page->_url + " on " + tab.value_or("-") + " " + std::to_string(animation));
    }
    void displayIncomingPushNotice(const std::string&, const std::string&, const std::string&) override {}
    void willRotateToInterfaceOrientation(int, double) override {}
    void didRotateFromInterfaceOrientation(int) override {}
    std::shared_ptr<QVUIDescription> currentDisplayedUiDescription() override { return nullptr; }
    void pushView(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>&, int animation,
                  bool noStackPush) override
    {
        pushed.push_back(page);
        add("push " + page->_url + " " + std::to_string(animation) + (noStackPush ? " nostack" : ""));
    }
    void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>&) override { add("dialog"); }
    void clearTopTableSelection() override { add("unselect"); }
    void activateGlobalNavUi(bool, const std::string&, const std::optional<std::string>&) override {}
    void activateBasicNavUi(bool) override {}
    const ServerDataTree* tabItemForId(const std::string& tabId) override
    {
        // The pointer returned leads into bar, so it holds only while the controller lives and bar
        // is left unchanged. An unknown id gives null.
        for (const ServerDataTree& item : bar["items"])
            if (item["id"] == tabId)
                return &item;
        return nullptr;
    }
    void navigationDescriptionUpdated() override { ++descriptionUpdates; }
};

class GlobalNavTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The present hooks are read first and written back with one member changed, which keeps
        // whatever UITest::SetUp installed in the others.
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        hooks.sdkBaseURL = [] { return std::string(kNavBase); };
        SetServerDataSessionHooks(hooks);
    }
    void TearDown() override
    {
        // The social hooks set by a test capture its local variables by reference, so they must be
        // replaced before another test could call them.
        QVSetSocialNavHooks(QVSocialNavHooks());
        SetImagePickerTestPicture(nullptr);
        UITest::TearDown();
    }
    // Stands in for the fetch manager's own announcement, so no network is needed. The address
    // serves both as the notification's name and as an entry in its user info, and the status
    // travels as decimal text.
    static void PostFetch(const std::string& url, int status)
    {
        PlatformNotification notification;
        notification.name = url;
        notification.object = QVFetchManagerNotificationObject();
        notification.userInfo[kFetchNotificationURLKey] = url;
        notification.userInfo[kFetchNotificationStatusKey] = std::to_string(status);
        PostNotification(notification);
    }
    // Fills a page by hand and reports it to the fetch manager as a finished network operation.
    // Later requests for the address can then find this very object, which lets tests compare
    // pointers and not just contents.
    static std::shared_ptr<QVUIDescription> CachedPage(const std::string& url, const char* json)
    {
        auto page = std::make_shared<QVUIDescription>(url, 10, 0);
        page->_mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree::parse(json));
        QVFetchManager::sharedInstance().serverDataFinishedNetworkOpWithStatus(*page, kNetworkOpSuccess);
        return page;
    }
};
} // namespace

// Follows a tab press from the call, through the worker thread, to the push on the main thread.
// The checks between the steps matter: the running flag must be up as soon as the call returns,
// while the push must wait for the main run loop.
TEST_F(GlobalNavTest, TabPressIsHandedToTheMainThreadAndBlocksPressesMeanwhile)
{
    RecordingSharedController controller;
    EXPECT_EQ(controller.tabUrlStringForTabId("profiletab"), std::string(kNavBase) + "profile.cuid");
    EXPECT_EQ(controller.tabUrlStringForTabId("numbertab"), std::nullopt); // "href" is no text
    EXPECT_EQ(controller.tabUrlStringForTabId("missing"), std::nullopt);
    EXPECT_EQ(controller.defaultTabUrlString(), std::nullopt);

    std::shared_ptr<QVUIDescription> cached = CachedPage(std::string(kNavBase) + "profile.cuid", R"({"title":"P"})");
    controller.doOpenUrlOnTab("profile.cuid", 3);
    // The flag is up before the worker runs, and nothing is pushed off the main thread.
    EXPECT_TRUE(controller._backgroundThreadRunning());
    // Still empty because this thread has not yet run its loop, even if the worker has already
    // finished.
    EXPECT_TRUE(controller.pushed.empty());
    // The worker runs in real time, so the loop is pumped until the page arrives, with a limit of
    // 2.0 so that a lost hand-over fails the test and does not hang it.
    ASSERT_TRUE(RunUntil([&] { return !controller.pushed.empty(); }, 2.0));
    EXPECT_FALSE(controller._backgroundThreadRunning());
    // Pointer equality shows that the cached page itself was pushed, not a new page for the same
    // address.
    EXPECT_EQ(controller.pushed[0], cached);
    EXPECT_EQ(controller.calls, std::vector<std::string>{"push " + std::string(kNavBase) + "profile.cuid 3"});

    // A controller that goes while its hand-over waits pushes nothing.
    auto leaving = std::make_unique<RecordingSharedController>();
    leaving->doOpenUrlOnTab("other.cuid", 2);
    leaving.reset();
    // The condition is false throughout, so the loop runs until the limit. No object is left to
    // inspect; the turn gives the waiting hand-over its chance to run after the controller has
    // gone.
    RunUntil([] { return false; }, 0.05);
}

// Answers are matched by address: the test stores an address in the controller, observes it and
// posts a result. Observing must come before posting, because a notification is not kept for
// observers added later.
TEST_F(GlobalNavTest, FetchFollowUpForChallengesEarnedCurrencyAndTheNavigationDescription)
{
    RecordingSharedController controller;
    controller.loadUiDescription();
    ASSERT_TRUE(controller._currentUIDescription());
    const std::string navigation = std::string(kNavBase) + "globalnav.cuid";
    EXPECT_EQ(controller._currentUIDescription()->_url, navigation);

    // The earn-currency answer names an affiliate link: it is followed, once.
    controller._earnVCRedirectUrl = "https://h/earn";
    // The answer is cached before it is announced, since the notification carries just the address
    // and status and the controller has to look up the data itself.
    CachedPage("https://h/earn", R"({"ambrel-affiliate":"http://127.0.0.1:9/aff"})");
    controller.observeFetchesOfUrl("https://h/earn");
    PostFetch("https://h/earn", 1);
    // The address is cleared once used, so another answer for it would no longer be taken as the
    // earn-currency one.
    EXPECT_FALSE(controller._earnVCRedirectUrl);
    ASSERT_NE(controller._redirectViewController(), nullptr);
    EXPECT_EQ(controller._redirectViewController()->GetView().GetSuperview(), QVGetTopApplicationWindow());
    QVRedirectViewController* first = controller._redirectViewController();
    controller.initiateAffiliateRedirect("http://127.0.0.1:9/second"); // one at a time
    // The second redirect is ignored while the first controller exists; the pointer taken before
    // the call shows that it was not replaced.
    EXPECT_EQ(controller._redirectViewController(), first);
    // Completion drops the redirect controller and clears the table selection, which is the
    // "unselect" line and the sole call recorded so far.
    controller.affiliateRedirectComplete();
    EXPECT_EQ(controller._redirectViewController(), nullptr);
    EXPECT_EQ(controller.calls, std::vector<std::string>{"unselect"});

    // A start-challenge answer without data tells the session; the URL is forgotten.
    controller._startChallengeUrl = "https://h/challenge_start";
    controller.observeFetchesOfUrl("https://h/challenge_start");
    // No page was cached for this address, so the success status arrives with nothing to read.
    PostFetch("https://h/challenge_start", 1);
    EXPECT_FALSE(controller._startChallengeUrl);

    // The navigation description: only an available answer refreshes the bars.
    PostFetch(navigation, 2);
    EXPECT_EQ(controller.descriptionUpdates, 0);
    std::shared_ptr<QVUIDescription> fresh = CachedPage(navigation, R"({"title":"Nav"})");
    PostFetch(navigation, 1);
    EXPECT_EQ(controller.descriptionUpdates, 1);
    // The refresh swaps the description object for the cached one, so a pointer taken from
    // _currentUIDescription earlier should not be kept across an answer.
    EXPECT_EQ(controller._currentUIDescription(), fresh);
    RunUntil([] { return false; }, 0.05);
}

// Covers three separate jobs on one controller: blocking touches, starting social actions through
// hooks, and incoming notices in both their dialog and alert forms.
TEST_F(GlobalNavTest, InputBlockerSocialStartsAndNotices)
{
    RecordingSharedController controller;
    PlatformWindow* window = QVGetTopApplicationWindow();
    ASSERT_NE(window, nullptr);
    controller.blockUserInput(true);
    ASSERT_NE(controller._blockUiViewController(), nullptr);
    // The point is an arbitrary one inside the window. Hitting the blocker's view there shows that
    // it lies above the rest and takes the touch.
    EXPECT_EQ(window->HitTest({200, 300}), &controller._blockUiViewController()->GetView());
    controller.blockUserInput(false);
    EXPECT_EQ(controller._blockUiViewController(), nullptr);

    std::vector<std::string> social;
    // twitterLogin is deliberately absent from the hooks set here, so the later call has nowhere
    // to go and must add no line to social.
    QVSocialNavHooks hooks;
    hooks.facebookDisplayLoginDialog = [&](int mode, const ServerDataTree* info) {
        social.push_back("facebook " + std::to_string(mode) + (info ? " " + info->dump() : ""));
    };
    hooks.twitterLogout = [&](bool refresh, bool clientOnly) {
        social.push_back(std::string("twitter out ") + (refresh ? "refresh" : "") + (clientOnly ? " client" : ""));
    };
    QVSetSocialNavHooks(hooks);
    controller.initiateFacebookLogin();
    const ServerDataTree publish = ServerDataTree::parse(R"({"name":"n"})");
    controller.initiateFacebookPublish(&publish);
    // The text argument does not reach the hook. Refresh is passed as true and client-only as
    // false, so the line becomes "twitter out " + "refresh" + "".
    controller.initiateTwitterLogout("ignored");
    controller.initiateTwitterLogin(); // no hook: logged and dropped
    // Login is mode 1 without an object. Publish is mode 2, and its object arrives wrapped under
    // "publishinfo", not as it was passed in.
    EXPECT_EQ(social, (std::vector<std::string>{"facebook 1", R"(facebook 2 {"publishinfo":{"name":"n"}})",
                                                "twitter out refresh"}));

    // The iPhone's notice: "OK" opens the page on the notice's tab, sliding up.
    const std::string url = "https://h/notice.cuid";
    controller.displayIncomingNoticeDialog("Come back", url, "challengestab");
    ASSERT_NE(controller._noticeDialog(), nullptr);
    // The second button closes the dialog without a push. The dialog is gone after either button,
    // which is why it has to be displayed anew before "button1" is tried.
    controller.modalViewControllerButtonPressedWithId(*controller._noticeDialog(), "button2");
    EXPECT_EQ(controller._noticeDialog(), nullptr);
    EXPECT_TRUE(controller.pushed.empty());
    controller.displayIncomingNoticeDialog("Come back", url, "challengestab");
    controller.modalViewControllerButtonPressedWithId(*controller._noticeDialog(), "button1");
    EXPECT_EQ(controller.calls.back(), "push " + url + " on challengestab 2");
    // The address waits in _pendingUrlString while the dialog is up and is cleared once used, so a
    // later press cannot open it again.
    EXPECT_FALSE(controller._pendingUrlString());

    // The iPad's alert: "Cancel" opens nothing, "OK" opens the page.
    controller.calls.clear();
    controller.displayIncomingNoticeAlert("Come back", url);
    ASSERT_NE(controller._noticeAlert(), nullptr);
    EXPECT_EQ(controller._noticeAlert()->GetTitle(), "Incoming Notification");
    // Index 0 is "Cancel" and index 1 is "OK". The alert is given no tab, so its push is recorded
    // with "-" in the tab's place.
    controller._noticeAlert()->DismissWithClickedButtonIndex(0, false);
    EXPECT_TRUE(controller.calls.empty());
    controller.displayIncomingNoticeAlert("Come back", url);
    controller._noticeAlert()->DismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(controller.calls, std::vector<std::string>{"push " + url + " on - 2"});
    RunUntil([] { return false; }, 0.05);
}

// Takes a picture from the picker to the upload page, then checks how long the underlay remains.
// The test picture must be installed before the picker opens, and TearDown removes it.
TEST_F(GlobalNavTest, PictureThroughTheUnderlayIsUploaded)
{
    auto picture = std::make_shared<PlatformImage>();
    picture->width = 300;
    picture->height = 200;
    picture->pixels.assign(300 * 200, 0xFF3366CCu);
    SetImagePickerTestPicture(picture);
    FakeTimeSource fakeClock;
    // Declared after the clock and before the controller, so destruction runs in reverse: the
    // controller goes first, then the scope, and the clock last.
    ScopedTimeSource scoped(fakeClock);

    RecordingSharedController controller;
    controller.initiateImagePicker(1, "https://h/upload", QVLinkRect(), nullptr);
    ASSERT_NE(controller._imagePickerUnderlay(), nullptr);
    EXPECT_EQ(controller._imagePickerUnderlay()->GetView().GetFrame(), (PlatformRect{0, 0, 320, 480}));
    // The underlay exists at once but its picker comes up in a later turn, so the pointer can be
    // fetched only after this wait.
    ASSERT_TRUE(RunUntil([&] { return controller._imagePickerUnderlay()->imagePicker() != nullptr; }, 2.0));
    PlatformImagePickerController* picker = controller._imagePickerUnderlay()->imagePicker();
    EXPECT_EQ(picker->GetSourceType(), 1);
    EXPECT_TRUE(picker->GetAllowsEditing());
    EXPECT_EQ(picker->GetView().GetSuperview(), &GetApplicationWindow());

    picker->PickPictureAtIndex(0);
    ASSERT_EQ(controller.pushed.size(), 1u);
    // The upload is an ordinary page push with no animation and no stack entry; the picture goes
    // along as the page's post data.
    EXPECT_EQ(controller.calls, std::vector<std::string>{"push https://h/upload 0 nostack"});
    ASSERT_TRUE(controller.pushed[0]->_postData);
    const std::vector<uint8_t>& jpeg = *controller.pushed[0]->_postData;
    // Decoding the bytes again proves they are a readable JPEG and gives its size: a 300 by 200
    // picture is sent as 114 by 114, so it is both reduced and made square.
    std::shared_ptr<ServerImage> sent = DecodeServerImageJPEG(jpeg.data(), jpeg.size());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->width, 114);
    EXPECT_EQ(sent->height, 114);
    // The picker is released as soon as a picture is chosen, so the local picker pointer must not
    // be used from here on.
    EXPECT_EQ(controller._imagePickerUnderlay()->imagePicker(), nullptr);

    // The underlay stays two seconds, then goes and the page is unselected.
    fakeClock.AdvanceSeconds(1.9);
    RunMainRunLoopOnce();
    EXPECT_NE(controller._imagePickerUnderlay(), nullptr);
    fakeClock.AdvanceSeconds(0.2);
    RunMainRunLoopOnce();
    EXPECT_EQ(controller._imagePickerUnderlay(), nullptr);
    EXPECT_EQ(controller.calls.back(), "unselect");
    RunMainRunLoopOnce();
}

// Checks the stack with plain popovers and recorded callbacks. On a screen 768 wide, the limit W -
// 390 is 378: an anchor ending at or left of it leaves the popovers alone, and one ending beyond
// it spreads them out.
TEST(PopoverNavStack, CascadesDimsAndTellsTheSessionOnce)
{
    PlatformView screen({0, 0, 768, 1024});
    // Keeps the latest amount for each popover, so a check reads the state after the last
    // rearrangement, not the history of calls.
    std::map<PlatformPopoverController*, float> dims;
    std::vector<bool> told;
    QVPopoverNavStack stack;
    stack.screenWidth = [&] { return screen.GetBounds().width; };
    stack.setDimAmount = [&](PlatformPopoverController& popover, float amount) { dims[&popover] = amount; };
    stack.tellSession = [&](bool active) { told.push_back(active); };
    // Opens a popover in the order the stack expects: present it, add it, mark it as the newest,
    // then report it. Ownership moves into the stack, so the raw pointer returned is good only
    // until that popover is closed.
    auto open = [&](const PlatformRect& anchor) {
        auto popover = std::make_unique<PlatformPopoverController>(std::make_shared<PlatformViewController>());
        popover->SetPopoverContentSize({320, 200}, false);
        popover->PresentFromRect(anchor, screen, PlatformPopoverController::kArrowLeft, false);
        PlatformPopoverController* raw = popover.get();
        stack.addPopoverToStack(std::move(popover), anchor);
        stack._lastPopoverAdded = raw;
        stack.tellClientPopoversActivated();
        return raw;
    };

    // A page pushed first: nothing to arrange yet, then its anchor sets X0.
    stack.rearrangePopoversWithForce(false, true);
    PlatformPopoverController* page = open({0, 100, 100, 40});
    // X0 is the right edge of the first anchor: 0 + 100 = 100. Later popovers are spaced from
    // there.
    EXPECT_EQ(stack._firstPopoverNormalisedX, 100);
    // Without force nothing moves while the top anchor ends at or left of W - 390.
    stack.rearrangePopoversWithForce(false, false);
    EXPECT_EQ(page->GetPopoverView()->GetFrame().x, 100);
    // The anchor ends at 100, well under 378, so the popover keeps the place it was presented at
    // and no position is recorded for it.
    EXPECT_FALSE(stack.entries()[0].currentX);

    // The picker, whose anchor ends beyond W - 390: spacing (768 - 370 - 100) / 2.
    PlatformPopoverController* picker = open({300, 100, 100, 40});
    stack.rearrangePopoversWithForce(false, true);
    EXPECT_EQ(page->GetPopoverView()->GetFrame().x, 100);
    EXPECT_EQ(picker->GetPopoverView()->GetFrame().x, 249);
    EXPECT_EQ(stack._firstPopoverGap, 149);
    // Dimming depends on depth below the top: 0 for the top popover, 0.2 for the one beneath it
    // and 0.6 for the one two below.
    EXPECT_EQ(dims[page], 0.2f);
    EXPECT_EQ(dims[picker], 0.0f);

    // A third: the older ones dim 0.6 and 0.2; later spacings never exceed the first gap.
    PlatformPopoverController* third = open({500, 100, 100, 40});
    stack.rearrangePopoversWithForce(false, true);
    EXPECT_EQ(dims[page], 0.6f);
    EXPECT_EQ(dims[picker], 0.2f);
    EXPECT_EQ(dims[third], 0.0f);
    // With three popovers the spacing is 298 / 3, about 99.3. That is under the first gap of 149,
    // so the cap does not apply and the third stands near 298.7.
    EXPECT_EQ(third->GetPopoverView()->GetFrame().x, 100 + 2 * (298.0f / 3));
    EXPECT_EQ(told, std::vector<bool>{true}); // once, however many open

    // Closing the top one rearranges the rest even though they fit.
    EXPECT_TRUE(stack.clearLastPopover());
    EXPECT_EQ(stack.count(), 2u);
    EXPECT_EQ(stack._lastPopoverAdded, nullptr); // the closed one was the newest
    // With two left, the spacing goes back to 149 and the picker returns to 249. It is now on top,
    // so its dimming is lifted as well.
    EXPECT_EQ(picker->GetPopoverView()->GetFrame().x, 100 + 298.0f / 2);
    EXPECT_EQ(dims[picker], 0.0f);

    stack.clearAllPopovers();
    stack.tellClientPopoversDeactivated();
    // Repeated on purpose: the stack remembers what it last told the session, so the second call
    // adds nothing to told.
    stack.tellClientPopoversDeactivated();
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // Closing must also take the popovers' views off the screen, not just empty the stack's own
    // list.
    EXPECT_TRUE(screen.GetSubviews().empty());
}

TEST(PopoverNavStack, RootOriginWithoutPopovers)
{
    const PlatformSize bar{90, 600};
    // Each row gives an orientation, the full flag and the expected corner for a 90 by 600 bar. In
    // the rows without the flag, 934 + 90 and 424 + 600 both make 1024, and 678 + 90 makes 768.
    // Orientation 5 is a value without a placement of its own and gives the zero point.
    const struct
    {
        int orientation;
        bool full;
        PlatformPoint origin;
    } cases[] = {
        {4, true, {0, 932}},   {4, false, {0, 934}},    {3, true, {142, 0}}, {3, false, {415, 0}},
        {2, true, {676, 398}}, {2, false, {678, 424}}, {1, true, {0, 0}},   {5, false, {0, 0}},
    };
    // The rows share one assertion, so the orientation and flag are printed to tell which one
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(QVPadRootOriginWithoutPopovers(c.orientation, c.full, bar), c.origin)
            << c.orientation << " " << c.full;
}

namespace
{
// A page that only keeps what the controller sets.
struct FakeNavPage : QVNavPage
{
    explicit FakeNavPage(std::shared_ptr<QVUIDescription> shown) : page(std::move(shown)) {}
    // A real view controller stands behind the fake page, so frames and animations set by the
    // navigation controller can be read back from its view.
    std::shared_ptr<PlatformViewController> viewController() override { return controller; }
    std::shared_ptr<QVUIDescription> currentUIDescription() override { return page; }
    PlatformPoint contentOffset() override { return offset; }
    void setContentOffset(PlatformPoint value) override { offset = value; }
    void scrollToRow(int row, int section) override { scrolledTo = {row, section}; }
    void flashScrollIndicators() override {}
    void clearSelection() override {}
    void displayDialog(const std::shared_ptr<QVUIDescription>&) override {}
    float totalHeight() override { return 250; }
    void setDimAmount(float amount) override { dim = amount; }
    void viewDidAppear() override {}
    void willDealloc() override {}

    std::shared_ptr<PlatformViewController> controller = std::make_shared<PlatformViewController>();
    std::shared_ptr<QVUIDescription> page;
    PlatformPoint offset;
    // Starts at a row and section that no test asks for, so a scroll request can be told from none
    // at all.
    std::pair<int, int> scrolledTo{-1, -1};
    // Starts below the range of real amounts, so an explicit 0 can be told from a page that was
    // never dimmed.
    float dim = -1;
};

// Gives the controllers a known bar and fake pages. The theme files and the page maker must be in
// place before a controller is built, so tests create theirs after SetUp has run.
class PhoneNavTest : public GlobalNavTest
{
protected:
    void SetUp() override
    {
        GlobalNavTest::SetUp();
        const char* bar = R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":160},
            {"id":"profiletab","type":"tab","href":"profile.cuid","x":0,"y":0,"w":80,"h":80},
            {"id":"gamestab","type":"tab","href":"games.cuid","x":80,"y":0,"w":80,"h":80},
            {"id":"backbutton","type":"button","x":160,"y":0,"w":80,"h":80},
            {"id":"closebutton","type":"button","x":240,"y":0,"w":80,"h":80}]})";
        // The same layout is written under all four names, so a test finds the same items
        // whichever bar the controller loads.
        for (const char* name : {"globalnav_portrait", "globalnav_landscape", "basicnav_portrait", "basicnav_landscape"})
            WriteThemePicture(std::string(name) + ".ctd", bar);
        // The controller gets ownership of each page while pages keeps a raw pointer in order of
        // creation. An entry may be read through only as long as the controller still holds that
        // page; the count stays usable afterwards.
        QVSetNavPageMaker([this](const QVNavPageRequest& request) {
            auto page = std::make_unique<FakeNavPage>(request.page);
            pages.push_back(page.get());
            return page;
        });
        QVSessionInterface::sharedInstance().setCurrentDeviceOrientation(1);
        QVLoginHandler::SharedInstance()->SetIsFirstUiActivationToday(false);
    }
    void TearDown() override
    {
        // The maker captures this fixture, so it is removed before the fixture is destroyed.
        QVSetNavPageMaker(nullptr);
        QVSessionInterface::sharedInstance().setCurrentDeviceOrientation(0);
        GlobalNavTest::TearDown();
    }
    FakeNavPage* front(QVGlobalNavController& controller)
    {
        // The cast is valid because the maker installed in SetUp produces nothing but FakeNavPage.
        // A missing primary page comes through as null.
        return static_cast<FakeNavPage*>(controller._primaryViewController());
    }
    std::vector<FakeNavPage*> pages;
};
} // namespace

// Walks one controller through a first page, a push, a pop and two tab presses. Each step relies
// on the history and selected tab left by the one before, so the order cannot be changed freely.
TEST_F(PhoneNavTest, PagesHistoryOffsetsAndTabs)
{
    FakeTimeSource fakeClock;
    ScopedTimeSource scoped(fakeClock);
    QVGlobalNavController controller(std::string("unknowntab"), std::string("https://h/a.cuid"), true);
    PlatformView& root = controller.rootView();
    ASSERT_NE(front(controller), nullptr);
    EXPECT_EQ(front(controller)->page->_url, "https://h/a.cuid");
    EXPECT_EQ(root.GetBounds(), (PlatformRect{0, 0, 320, 480}));
    // The bar takes the bottom 160 of 480 points, which leaves the page a height of 320 and puts
    // the bar at y 320.
    EXPECT_EQ(front(controller)->controller->GetView().GetFrame(), (PlatformRect{0, 0, 320, 320}));
    EXPECT_EQ(controller._portraitNavBarView()->GetFrame(), (PlatformRect{0, 320, 320, 160}));
    EXPECT_TRUE(controller._landscapeNavBarView()->IsHidden());
    // An unknown tab highlights "profiletab"; the first page disables the back button.
    EXPECT_EQ(controller._portraitNavBarView()->depressedButton(), std::optional<std::string>("profiletab"));
    EXPECT_EQ(controller._portraitNavBarView()->disabledItem(), std::optional<std::string>("backbutton"));
    EXPECT_TRUE(controller._isFirstPageOfSession());

    // Forward: the new page slides in from the right; the old page's offset is kept.
    front(controller)->offset = {0, 120};
    controller.pushView(std::make_shared<QVUIDescription>("https://h/b.cuid", 10, 0), std::nullopt, 1, false);
    FakeNavPage* incoming = static_cast<FakeNavPage*>(controller._incomingViewController());
    ASSERT_NE(incoming, nullptr);
    // At rest a page 320 wide has its centre at x 160. One full width to the right is 160 + 320 =
    // 480, and the presentation value shows this starting point before the clock has moved.
    EXPECT_EQ(incoming->controller->GetView().GetPresentationCenter(), (PlatformPoint{480, 160})); // from the right
    fakeClock.AdvanceSeconds(0.25);
    RunMainRunLoopOnce();
    // The incoming page becomes the primary one only when the slide ends, so until then the two
    // accessors give different pages.
    EXPECT_EQ(front(controller), incoming);
    EXPECT_EQ(controller._incomingViewController(), nullptr);
    EXPECT_EQ(controller.urlHistoryCount(), 2u);
    EXPECT_EQ(controller._portraitNavBarView()->disabledItem(), std::optional<std::string>(""));

    // Back: the previous page returns with its scroll offset.
    controller.popViewWithAnimation(4);
    fakeClock.AdvanceSeconds(0.25);
    RunMainRunLoopOnce();
    ASSERT_NE(front(controller), nullptr);
    EXPECT_EQ(front(controller)->page->_url, "https://h/a.cuid");
    EXPECT_EQ(front(controller)->offset, (PlatformPoint{0, 120}));
    // Going back takes the entry for b.cuid off the history. With a single entry left there is
    // nothing to return to, so the back button is disabled again.
    EXPECT_EQ(controller.urlHistoryCount(), 1u);
    EXPECT_EQ(controller._portraitNavBarView()->disabledItem(), std::optional<std::string>("backbutton"));

    // Pressing the selected tab with one history entry does nothing; another tab opens its page.
    const size_t made = pages.size();
    controller.skinnedViewButtonPressedWithId(*controller._portraitNavBarView(), "gamestab", "tab",
                                              std::string("games.cuid"));
    // A tab press goes through the worker thread, so the test first waits in real time for the
    // flag to fall and then moves the fake clock to finish the slide.
    ASSERT_TRUE(RunUntil([&] { return !controller._backgroundThreadRunning(); }, 2.0));
    fakeClock.AdvanceSeconds(0.25);
    RunMainRunLoopOnce();
    EXPECT_EQ(front(controller)->page->_url, std::string(kNavBase) + "games.cuid");
    // A tab starts a history of its own: the count is 1, not 2, although a page was already
    // showing.
    EXPECT_EQ(controller.urlHistoryCount(), 1u);
    EXPECT_EQ(controller._selectedTabId(), std::optional<std::string>("gamestab"));
    const size_t afterTab = pages.size();
    EXPECT_GT(afterTab, made);
    controller.skinnedViewButtonPressedWithId(*controller._portraitNavBarView(), "gamestab", "tab",
                                              std::string("games.cuid"));
    // The repeated press does not even start the worker, and the unchanged page count after
    // another turn confirms that nothing was queued.
    EXPECT_FALSE(controller._backgroundThreadRunning());
    RunMainRunLoopOnce();
    EXPECT_EQ(pages.size(), afterTab);
}

// A theme's bar may hold an item whose id is not a text: it names no tab, and
// the search for the one to highlight passes over it (it threw the JSON
// library's exception, which ended the process).
TEST_F(PhoneNavTest, AnItemWhoseIdIsNotATextNamesNoTab)
{
    // One id is a number and one is an array holding the wanted text, so neither may match
    // "gamestab" even though the text occurs inside the second.
    const char* bar = R"({"items":[{"id":7,"type":"tab","x":0,"y":0,"w":80,"h":80},{"id":["gamestab"]},
        {"id":"profiletab","type":"tab","href":"profile.cuid","x":0,"y":0,"w":80,"h":80},
        {"id":"backbutton","type":"button","x":160,"y":0,"w":80,"h":80}]})";
    // Overwrites the bars written by SetUp, which works because the controller is built
    // afterwards.
    for (const char* name : {"globalnav_portrait", "globalnav_landscape", "basicnav_portrait", "basicnav_landscape"})
        WriteThemePicture(std::string(name) + ".ctd", bar);
    QVGlobalNavController controller(std::string("gamestab"), std::string("https://h/a.cuid"), true);
    controller.rootView();
    // The requested tab is found under no text id, so the highlight falls back to "profiletab".
    EXPECT_EQ(controller._portraitNavBarView()->depressedButton(), std::optional<std::string>("profiletab"));
    // Ids are compared as text without conversion: the number 7 does not answer to "7".
    EXPECT_EQ(controller.skinItemForId("7", true), nullptr);
    ASSERT_NE(controller.skinItemForId("profiletab", true), nullptr);
    EXPECT_EQ((*controller.skinItemForId("profiletab", true))["href"], "profile.cuid");
}

// Plays the keyboard's appearance, a rotation while it is out, and its disappearance. The last
// frame must come from the new orientation, not from the one in which the keyboard appeared.
TEST_F(PhoneNavTest, KeyboardFramesAndRotation)
{
    QVGlobalNavController controller(std::string("profiletab"), std::string("https://h/a.cuid"), true);
    controller.rootView();
    PlatformView& page = front(controller)->controller->GetView();
    PlatformNotification appear;
    appear.name = kQVKeyboardWillAppearNotification;
    // Row and section travel as text in the notification and reach the page as the integers 3 and
    // 1.
    appear.userInfo = {{"row", "3"}, {"section", "1"}};
    PostNotification(appear);
    EXPECT_TRUE(controller._keyboardIsOut());
    // The page is now 265 high instead of 320, its width and origin unchanged.
    EXPECT_EQ(page.GetFrame(), (PlatformRect{0, 0, 320, 265}));
    EXPECT_EQ(front(controller)->scrolledTo, std::make_pair(3, 1));

    // Turned to landscape with the keyboard out: the landscape keyboard frame and bar.
    QVSessionInterface::sharedInstance().setCurrentDeviceOrientation(3);
    controller.didRotateFromInterfaceOrientation(1);
    // In landscape the bar stands at the left, 160 wide, so the page begins at x 160 and is 480 -
    // 160 = 320 wide. The keyboard holds its height to 159 until it goes, when it grows to the
    // full 320.
    EXPECT_EQ(page.GetFrame(), (PlatformRect{160, 0, 320, 159}));
    EXPECT_EQ(controller.rootView().GetBounds(), (PlatformRect{0, 0, 480, 320}));
    EXPECT_TRUE(controller._portraitNavBarView()->IsHidden());
    EXPECT_FALSE(controller._landscapeNavBarView()->IsHidden());
    EXPECT_EQ(controller._landscapeNavBarView()->GetFrame(), (PlatformRect{0, 0, 160, 320}));

    PlatformNotification disappear;
    disappear.name = kQVKeyboardWillDisappearNotification;
    PostNotification(disappear);
    EXPECT_FALSE(controller._keyboardIsOut());
    EXPECT_EQ(page.GetFrame(), (PlatformRect{160, 0, 320, 320}));
}

namespace
{
// Keeps the phone fixture's fake pages and settings and adds the pad's left bar, whose items
// decide where the first popover is anchored.
class PadNavTest : public PhoneNavTest
{
protected:
    void SetUp() override
    {
        PhoneNavTest::SetUp();
        // A bar 60 points wide whose tab reaches x 105, so that the first anchor ends at 100.
        WriteThemePicture("padnav_left.ctd", R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":60,"h":600},
            {"id":"profiletab","type":"tab","href":"profile.cuid","x":0,"y":100,"w":105,"h":60},
            {"id":"backbutton","type":"button","x":0,"y":300,"w":60,"h":60}]})");
    }
};
} // namespace

// Repeats the stack's arithmetic through the real pad controller, then checks that one tap outside
// undoes everything: popovers, history, the session's notice and the size of the root view.
TEST_F(PadNavTest, PopoversCascadeDimAndATapOutsideClosesThemAll)
{
    FakeTimeSource fakeClock;
    ScopedTimeSource scoped(fakeClock);
    QVPadTabController controller(std::string("profiletab"), std::string("https://h/a.cuid"), 1, true);
    std::vector<bool> told;
    // Replaced before the first popover opens, so the recording includes the first activation.
    controller.stack().tellSession = [&](bool active) { told.push_back(active); };
    PlatformView& root = controller.rootView();
    EXPECT_EQ(root.GetSuperview(), QVGetTopApplicationWindow());
    EXPECT_TRUE(controller.stack().empty()); // the launch page waits for the next turn
    RunMainRunLoopOnce();
    ASSERT_EQ(controller.stack().count(), 1u);
    EXPECT_EQ(root.GetFrame(), (PlatformRect{0, 0, 768, 1024}));
    // While popovers are open the root covers the whole screen, and the big button behind them
    // darkens it.
    EXPECT_EQ(controller._bigButton()->GetBackgroundColor(), (PlatformColor{0, 0, 0, 0.3f}));
    EXPECT_EQ(controller.stack()._firstPopoverNormalisedX, 100);
    FakeNavPage* page = pages.back();
    EXPECT_EQ(page->page->_url, "https://h/a.cuid");

    // The picker's popover, anchored beyond W - 390: the two stand at 100 and 249.
    controller.initiateImagePicker(0, "https://h/upload", QVLinkRect{300, 100, 400, 40, false},
                                   controller._leftBarView());
    ASSERT_EQ(controller.stack().count(), 2u);
    PlatformPopoverController* pagePopover = controller.stack().entries()[0].popover.get();
    PlatformPopoverController* pickerPopover = controller.stack().entries()[1].popover.get();
    EXPECT_EQ(pagePopover->GetPopoverView()->GetFrame().x, 100);
    EXPECT_EQ(pickerPopover->GetPopoverView()->GetFrame().x, 249);
    EXPECT_EQ(page->dim, 0.2f);
    controller.initiateImagePicker(0, "https://h/upload", QVLinkRect{500, 100, 400, 40, false},
                                   controller._leftBarView());
    // Another picker opens above the first and does not replace it, so the page is now two below
    // the top and its amount rises from 0.2 to 0.6.
    EXPECT_EQ(page->dim, 0.6f);
    EXPECT_EQ(told, std::vector<bool>{true}); // once, however many open

    // A tap beside everything closes every popover and gives the game its touches back.
    PlatformWindow& window = GetApplicationWindow();
    // The point lies right of the 60-point bar and left of the popovers, which begin at x 100.
    // Both the beginning and the end of the touch are sent, to make a complete tap.
    window.SendTouchBegan(1, {80, 450});
    window.SendTouchEnded(1, {80, 450});
    RunMainRunLoopOnce();
    EXPECT_TRUE(controller.stack().empty());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    // The root shrinks back to the bar's width. The point just tapped then lies outside its frame,
    // so a later touch there would not land on this view.
    EXPECT_EQ(root.GetBounds().width, 60);
    EXPECT_FALSE(root.GetFrame().Contains({80, 450}));
    EXPECT_EQ(controller.urlHistoryCount(), 0u);
    RunMainRunLoopOnce();
}

// Measures a closing slide at its middle and after its end, since the popover must stay on the
// stack while it is still moving.
TEST_F(PadNavTest, BackWithCodeFourSlidesOutInHalfASecond)
{
    FakeTimeSource fakeClock;
    ScopedTimeSource scoped(fakeClock);
    QVPadTabController controller(std::string("profiletab"), std::string("https://h/a.cuid"), 1, true);
    std::vector<bool> told;
    controller.stack().tellSession = [&](bool active) { told.push_back(active); };
    controller.rootView();
    RunMainRunLoopOnce();
    ASSERT_EQ(controller.stack().count(), 1u);
    // A second page replaces the first in the single popover.
    controller.pushView(std::make_shared<QVUIDescription>("https://h/b.cuid", 10, 0), std::nullopt, 1, false);
    ASSERT_EQ(controller.stack().count(), 1u);
    EXPECT_EQ(controller.currentDisplayedUiDescription()->_url, "https://h/b.cuid");
    EXPECT_EQ(controller.urlHistoryCount(), 2u);

    PlatformView* box = controller.stack().top()->popover->GetPopoverView();
    // The shift is measured from this value, so the check does not depend on where the popover
    // stood before.
    const float startX = box->GetPresentationTransform().tx;
    controller.popViewWithAnimation(4);
    fakeClock.AdvanceSeconds(0.25);
    RunMainRunLoopOnce();
    ASSERT_EQ(controller.stack().count(), 1u); // still sliding
    // A quarter of a second is half of the slide, so the box has covered half of the 768-point
    // width: 384, with a tolerance of 1.
    EXPECT_NEAR(box->GetPresentationTransform().tx - startX, 384, 1);
    // The total is now 0.55 seconds, past the half second the slide takes. The popover closes even
    // though the history held two addresses.
    fakeClock.AdvanceSeconds(0.3);
    RunMainRunLoopOnce();
    EXPECT_TRUE(controller.stack().empty());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    RunMainRunLoopOnce();
}

// Compares two controllers: one built while device and interface agree, which must stay silent,
// and one built while they differ, which must announce the turn when its view loads.
TEST_F(PadNavTest, ViewLoadAnnouncesADeviceTurnedAwayFromTheInterface)
{
    FakeTimeSource fakeClock;
    ScopedTimeSource scoped(fakeClock);
    std::vector<std::string> heard;
    for (const char* name :
         {"UIDeviceOrientationWillChangeNotification", "UIDeviceOrientationDidChangeNotification"})
        AddNotificationObserver(&heard, name, nullptr,
                                [&heard](const PlatformNotification& notice)
                                { heard.push_back(notice.name); });
    // Remembered so that the end of the test stops the notifications only if they were not running
    // before it began.
    const bool wereRunning = AreDeviceOrientationNotificationsRunning();
    BeginDeviceOrientationNotifications();
    SetStatusBarOrientation(1);
    SetDeviceOrientation(1);
    {
        QVPadTabController upright(std::string("profiletab"), std::string("https://h/a.cuid"), 1, true);
        upright.rootView();
        EXPECT_TRUE(heard.empty());
    }
    // The status bar is still at orientation 1 while the device reports 3, and this difference is
    // what the view has to announce, first as "will" and then as "did".
    SetDeviceOrientation(3);
    QVPadTabController turned(std::string("profiletab"), std::string("https://h/a.cuid"), 1, true);
    turned.rootView();
    EXPECT_EQ(heard, (std::vector<std::string>{"UIDeviceOrientationWillChangeNotification",
                                               "UIDeviceOrientationDidChangeNotification"}));
    // The observers are registered under the address of heard, a local variable, and write to it,
    // so they are removed before it goes out of scope.
    RemoveNotificationObserver(&heard, std::string(), nullptr);
    SetDeviceOrientation(0);
    if (!wereRunning)
        EndDeviceOrientationNotifications();
    RunMainRunLoopOnce();
}
