// The interface's pieces as installed at start-up: the pull tab's pages are
// page renderers reporting to it, its picture picker is the platform's, and
// the social starts of the navigation controllers and the pull tab reach the
// session, which shows its pages through the controller that started them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/Core/QVSocialServices.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/Social/QVSessionFacebook.h"
#include "AmbrelSDK/Social/Twitter.h"
#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"
#include "AmbrelSDK/UI/QVGenericTableViewController.h"
#include "AmbrelSDK/UI/QVGlobalNavShared.h"
#include "AmbrelSDK/UI/QVPullTabViewController.h"
#include "AmbrelSDK/UI/Tests/UITestSupport.h"
#include "Platform/Clock.h"
#include "Platform/FacebookClient.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformImagePicker.h"
#include "Platform/PlatformPopover.h"
#include "Platform/RunLoop.h"

namespace
{
const char* const kWiringBase = "https://h/";

const char* const kWiringPanelSkin = R"({"items":[
    {"id":"background","type":"image","x":0,"y":0,"w":320,"h":380},
    {"id":"newstab","type":"tab","x":0,"y":0,"w":60,"h":25,"href":"inbox.cuid","image":"images/tab.png"},
    {"id":"backbutton","type":"button","x":200,"y":0,"w":60,"h":25}]})";

// A tab-bar controller whose own part records the pages it is asked to show.
struct WiringNavController : QVSharedNavController
{
    std::vector<std::string> pushed;
    std::shared_ptr<QVUIDescription> current;
    PlatformView root{PlatformRect{0, 0, 320, 480}};

    Kind kind() const override { return kGlobalNavController; }
    PlatformView& rootView() override { return root; }
    void pushViewOnTab(const std::shared_ptr<QVUIDescription>&, const std::optional<std::string>&, int) override {}
    void displayIncomingPushNotice(const std::string&, const std::string&, const std::string&) override {}
    void willRotateToInterfaceOrientation(int, double) override {}
    void didRotateFromInterfaceOrientation(int) override {}
    std::shared_ptr<QVUIDescription> currentDisplayedUiDescription() override { return current; }
    void pushView(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>&, int animation,
                  bool noStackPush) override
    {
        current = page;
        pushed.push_back(page->_url + " " + std::to_string(animation) + (noStackPush ? " nostack" : ""));
    }
    void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>&) override {}
    void clearTopTableSelection() override {}
    void activateGlobalNavUi(bool, const std::string&, const std::optional<std::string>&) override {}
    void activateBasicNavUi(bool) override {}
    const ServerDataTree* tabItemForId(const std::string&) override { return nullptr; }
};

struct WiringClosingRecorder : QVPullTabViewControllerDelegate
{
    void onPullTabViewControllerDeactivated() override {}
};

class InterfaceWiringTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_Scoped = std::make_unique<ScopedTimeSource>(m_Clock);
        QVSettings settings;
        std::string problem;
        ASSERT_TRUE(QVSettings::LoadFromJSON(
            R"({"appId":"1234567890","secretKey":"abcdefghijklmnopqrstuvwxyz0123","signingConstant1":"constantone",)"
            R"("signingConstant2":"consta","baseURL":"https://h/","facebookAppId":"100000000000001",)"
            R"("twitterConsumerKey":"Ck22LettersAndDigits01",)"
            R"("twitterConsumerSecret":"Cs42LettersAndDigitsForTheTestOnly01234567"})",
            settings, problem))
            << problem;
        SetQVSettings(settings);
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        hooks.sdkBaseURL = [] { return std::string(kWiringBase); };
        hooks.currentInterfaceOrientation = [] { return 1; };
        hooks.isRunningOniPad = [this] { return m_Pad; };
        SetServerDataSessionHooks(hooks);
        const std::string root = QVTheming::sharedInstance().currentThemePath().value_or("");
        std::filesystem::create_directories(root + "/pulltab/bottom");
        for (const char* skin : {"news_portrait", "news_landscape"})
            std::ofstream(root + "/pulltab/bottom/" + skin + ".ctd") << kWiringPanelSkin;
        std::ofstream(root + "/row.ctd") << R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":50}]})";
        std::ofstream(root + "/back_bar.ctd")
            << R"({"items":[{"id":"backbutton","type":"button","x":0,"y":0,"w":80,"h":40}]})";
        std::ofstream(root + "/dialog_onebutton.ctd")
            << R"({"items":[{"id":"button1","type":"button","x":20,"y":200,"w":100,"h":40}]})";
        // Pages wait in the fetch queue: the tests put the answers in the cache.
        QVFetchManager::sharedInstance().stopFetching();
        m_Parent = std::make_unique<PlatformView>(PlatformRect{0, 0, 320, 480});
        InstallQVPullTab();
        InstallAmbrelSocialServices();
    }
    void TearDown() override
    {
        ReleaseAmbrelSocialServicesForTests();
        QVSetPullTabPageFactory(nullptr);
        QVSetPullTabPickerHooks({});
        QVSetImagePickerSourceCheck(nullptr);
        QVSetPullTabFactory(nullptr);
        SetImagePickerTestPicture(nullptr);
        SetFacebookClientProfile(std::nullopt);
        RunMainRunLoopOnce();
        QVFetchManager::releaseSharedInstance();
        m_Parent.reset();
        m_Scoped.reset();
        UITest::TearDown();
    }
    void Advance(double seconds)
    {
        for (int step = 0; step < int(std::lround(seconds / 0.01)); ++step)
        {
            m_Clock.AdvanceSeconds(0.01);
            RunMainRunLoopOnce();
        }
    }
    std::unique_ptr<QVPullTabViewController> MakePullTab()
    {
        QVPullTabRequest request;
        request.delegate = &m_Closing;
        request.portraitView = "pulltab/bottom/news_portrait";
        request.landscapeView = "pulltab/bottom/news_landscape";
        request.parentView = m_Parent.get();
        request.screenEdge = 0;
        request.state = 1;
        request.frameData = Tree(R"({"iPhoneFrames":[{"id":"portrait","x":0,"y":480,"w":320,"h":380},
            {"id":"landscapeleft","x":0,"y":320,"w":480,"h":380}]})");
        return std::make_unique<QVPullTabViewController>(request);
    }
    // A page with its data in the fetch manager's cache.
    static std::shared_ptr<QVUIDescription> CachedPage(const std::string& url, const std::string& data)
    {
        auto page = std::make_shared<QVUIDescription>(url, 10, 0, 2);
        page->_mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree::parse(data));
        QVFetchManager::sharedInstance().serverDataFinishedNetworkOpWithStatus(*page, kNetworkOpSuccess);
        return page;
    }
    static QVGenericTableViewController& Renderer(QVPullTabViewController& pullTab)
    {
        QVGenericTableViewController* renderer = QVPullTabPageRenderer(pullTab.primaryPage());
        EXPECT_NE(renderer, nullptr);
        return *renderer;
    }
    static std::string ShownUrl(QVPullTabViewController& pullTab)
    {
        return pullTab.primaryPage() != nullptr ? pullTab.primaryPage()->uiDescription()->_url : "(none)";
    }
    // The pull tab open on its news tab, showing inbox.cuid.
    std::unique_ptr<QVPullTabViewController> OpenOnInbox()
    {
        std::unique_ptr<QVPullTabViewController> pullTab = MakePullTab();
        pullTab->setTwoStageMode(true);
        Advance(0.1);
        pullTab->skinnedViewButtonPressedWithId(*pullTab->portraitPanel(), "newstab", "tab",
                                                std::string("inbox.cuid"));
        Advance(0.6);
        return pullTab;
    }
    static std::shared_ptr<ServerImage> Picture()
    {
        auto picture = std::make_shared<ServerImage>();
        picture->width = 300;
        picture->height = 200;
        picture->pixels.assign(300 * 200, 0xFF336699u);
        return picture;
    }

    FakeTimeSource m_Clock;
    std::unique_ptr<ScopedTimeSource> m_Scoped;
    std::unique_ptr<PlatformView> m_Parent;
    WiringClosingRecorder m_Closing;
    bool m_Pad = false;
};
} // namespace

TEST_F(InterfaceWiringTest, PullTabPagesAreRenderersThatReportToThePullTab)
{
    const std::string inbox = std::string(kWiringBase) + "inbox.cuid?inTabbedView=1";
    const std::string news = std::string(kWiringBase) + "news.cuid";
    CachedPage(inbox, R"({"title":"Inbox","groups":[{"items":[{"type":"row","href":")" + news +
                          R"("},{"type":"row"}]}]})");
    CachedPage(news + "?inTabbedView", R"({"title":"News","groups":[{"items":[{"type":"row"}]}]})");
    std::unique_ptr<QVPullTabViewController> pullTab = OpenOnInbox();
    ASSERT_EQ(ShownUrl(*pullTab), inbox);
    QVGenericTableViewController& first = Renderer(*pullTab);
    EXPECT_EQ(first.title(), "Inbox");
    // The page's rows as the renderer lays them out; no row past the last.
    EXPECT_EQ(pullTab->primaryPage()->heightOfRow(1, 0), std::optional<float>(50));
    EXPECT_EQ(pullTab->primaryPage()->heightOfRow(2, 0), std::nullopt);
    EXPECT_EQ(pullTab->primaryPage()->heightOfRow(0, 1), std::nullopt);

    // A row's link goes to the pull tab, marked as its own: the linked page is pushed with a back bar.
    first.DidSelectRowAtIndexPath(first.tableView(), {0, 0});
    Advance(0.6);
    ASSERT_EQ(ShownUrl(*pullTab), news + "?inTabbedView");
    EXPECT_EQ(pullTab->urlHistoryCount(), 2u);
    EXPECT_EQ(pullTab->state(), 3);
    QVGenericTableViewController& second = Renderer(*pullTab);
    EXPECT_TRUE(second._shouldHaveBackBar());

    // A link of a page of another controller is not the pull tab's.
    WiringNavController other;
    QVGenericTableViewController foreign(CachedPage(std::string(kWiringBase) + "x.cuid",
                                                    R"({"groups":[{"items":[{"type":"row","href":"https://h/y.cuid"}]}]})"),
                                         nullptr, &other, std::nullopt, std::nullopt, false);
    foreign.DidSelectRowAtIndexPath(foreign.tableView(), {0, 0});
    Advance(0.6);
    EXPECT_EQ(ShownUrl(*pullTab), news + "?inTabbedView");
    EXPECT_EQ(pullTab->urlHistoryCount(), 2u);
    foreign.willDealloc();

    // The back bar's button goes back one page in the pull tab.
    auto* bar = dynamic_cast<QVSkinnedTableViewCell*>(second.tableView().CellForRowAtIndexPath({0, 0}));
    ASSERT_NE(bar, nullptr);
    second.skinnedViewButtonPressedWithId(*bar->skinnedView(), "backbutton", "button", std::nullopt);
    Advance(0.6);
    EXPECT_EQ(ShownUrl(*pullTab), inbox);
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u);

    // A page that cannot load: its dialog's button closes the pull tab (one page in the history).
    const std::string missing = std::string(kWiringBase) + "missing.cuid";
    pullTab->pushView(std::make_shared<QVUIDescription>(missing, 10, 0, 2), std::nullopt, 0, true);
    Advance(0.6);
    ASSERT_EQ(ShownUrl(*pullTab), missing);
    QVGenericTableViewController& failing = Renderer(*pullTab);
    PlatformNotification failed;
    failed.name = missing;
    failed.object = QVFetchManagerNotificationObject();
    failed.userInfo = {{"url", missing}, {"status", "0"}};
    failing.fetchUpdateNotification(failed);
    ASSERT_NE(failing._modalViewController(), nullptr);
    failing.modalViewControllerButtonPressedWithId(*failing._modalViewController(), "button1");
    EXPECT_EQ(pullTab->state(), 1);

    // Closing for good lets the pages go.
    pullTab->deactivateWithAnimation(false);
    EXPECT_EQ(pullTab->primaryPage(), nullptr);
}

TEST_F(InterfaceWiringTest, SingleStagePullTabAppearsWhenItsPageHasNoPicturesToFetch)
{
    CachedPage(std::string(kWiringBase) + "inbox.cuid?inTabbedView=1", R"({"groups":[{"items":[{"type":"row"}]}]})");
    QVPullTabRequest request;
    request.delegate = &m_Closing;
    request.portraitView = "pulltab/bottom/news_portrait";
    request.landscapeView = "pulltab/bottom/news_landscape";
    request.parentView = m_Parent.get();
    request.state = 3;
    request.frameData = Tree(R"({"iPhoneFrames":[{"id":"portrait","x":0,"y":480,"w":320,"h":380}]})");
    auto pullTab = std::make_unique<QVPullTabViewController>(request);
    pullTab->setTwoStageMode(false);
    // The renderer finds no pictures to fetch and tells the pull tab, which then slides in.
    Advance(0.6);
    ASSERT_EQ(ShownUrl(*pullTab), std::string(kWiringBase) + "inbox.cuid?inTabbedView=1");
    EXPECT_EQ(pullTab->state(), 3);
    EXPECT_EQ(pullTab->portraitPanel()->GetPresentationTransform().ty, -354);
}

TEST_F(InterfaceWiringTest, PullTabPicturesComeFromThePlatformPicker)
{
    CachedPage(std::string(kWiringBase) + "inbox.cuid?inTabbedView=1", R"({"groups":[{"items":[{"type":"row"}]}]})");
    SetImagePickerTestPicture(std::make_shared<PlatformImage>(PlatformImage{300, 200, 1.0,
                                                                            std::vector<uint32_t>(300 * 200, 0xFF336699u)}));
    std::unique_ptr<QVPullTabViewController> pullTab = OpenOnInbox();
    // The renderers ask the platform which picture sources there are.
    EXPECT_EQ(QVIsImagePickerSourceAvailable(0), PlatformImagePickerController::IsSourceTypeAvailable(0));
    EXPECT_TRUE(QVIsImagePickerSourceAvailable(0));

    // Phone: the platform's picker over the underlay; a pick is uploaded and its answer shown.
    const std::string upload = std::string(kWiringBase) + "upload.cuid";
    pullTab->initiateImagePicker(0, upload, {10, 100, 300, 44}, nullptr);
    Advance(0.01);
    ASSERT_NE(pullTab->imagePickerUnderlay(), nullptr);
    PlatformImagePickerController* picker = pullTab->imagePickerUnderlay()->imagePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_EQ(picker->GetPictureCount(), 1u);
    picker->PickPictureAtIndex(0);
    Advance(0.6);
    ASSERT_EQ(ShownUrl(*pullTab), upload);
    const std::vector<uint8_t>& posted = *pullTab->primaryPage()->uiDescription()->_postData;
    std::shared_ptr<ServerImage> decoded = DecodeServerImageJPEG(posted.data(), posted.size());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width, 114);
    Advance(2.0);
    EXPECT_EQ(pullTab->imagePickerUnderlay(), nullptr);

    // Pad: the picker in a popover by the item; a cancel takes it away.
    m_Pad = true;
    pullTab->initiateImagePicker(2, upload, {10, 100, 300, 44}, pullTab->portraitPanel());
    PlatformPopoverController* popover = QVPullTabPickerPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->IsPopoverVisible());
    EXPECT_EQ(popover->GetArrowDirection(), PlatformPopoverController::kArrowLeft);
    auto* padPicker = dynamic_cast<PlatformImagePickerController*>(popover->GetContentViewController().get());
    ASSERT_NE(padPicker, nullptr);
    EXPECT_EQ(padPicker->GetSourceType(), 2);
    padPicker->Cancel();
    EXPECT_EQ(QVPullTabPickerPopover(), nullptr);
    EXPECT_FALSE(pullTab->imagePickerPopoverShown());

    // A pick in the popover: uploaded, and the popover goes.
    pullTab->initiateImagePicker(2, upload + "?again=1", {10, 100, 300, 44}, pullTab->portraitPanel());
    ASSERT_NE(QVPullTabPickerPopover(), nullptr);
    dynamic_cast<PlatformImagePickerController*>(QVPullTabPickerPopover()->GetContentViewController().get())
        ->PickPictureAtIndex(0);
    EXPECT_EQ(QVPullTabPickerPopover(), nullptr);
    Advance(0.6);
    EXPECT_EQ(ShownUrl(*pullTab), upload + "?again=1");

    // Closing the pull tab with the popover open takes it away too.
    pullTab->initiateImagePicker(2, upload, {10, 100, 300, 44}, pullTab->portraitPanel());
    ASSERT_NE(QVPullTabPickerPopover(), nullptr);
    pullTab.reset();
    EXPECT_EQ(QVPullTabPickerPopover(), nullptr);
    RunMainRunLoopOnce();
}

TEST_F(InterfaceWiringTest, NavControllerSocialStartsShowTheSessionPagesThroughIt)
{
    WiringNavController controller;
    QVGetSocialNavHooks().setSocialDelegate(&controller); // as the controllers do when made
    ASSERT_NE(QVGetFacebookDelegate(), nullptr);
    ASSERT_NE(QVGetTwitterDelegate(), nullptr);

    // Log-outs show the settings pages afresh, pushed without animation in place of the page.
    controller.initiateTwitterLogout("");
    controller.initiateFacebookLogout();
    RunMainRunLoopOnce();
    EXPECT_EQ(controller.pushed, (std::vector<std::string>{std::string(kWiringBase) + "twitter_settings.cuid?logout=1 0 nostack",
                                                           std::string(kWiringBase) + "facebook_settings.cuid?logout=1 0 nostack"}));

    // Publishing hands the page's object itself to the publish dialog, then reloads the page on screen.
    FacebookClientProfile profile;
    profile.loginToken = "token";
    profile.dialogsSucceed = true;
    SetFacebookClientProfile(profile);
    QVSessionFacebook::releaseSharedInstance();
    controller.pushed.clear();
    const ServerDataTree object = ServerDataTree::parse(R"({"name":"N","href":"https://example.test/"})");
    controller.initiateFacebookPublish(&object);
    RunMainRunLoopOnce();
    FacebookClient& client = QVSessionFacebook::sharedInstance().getFacebook();
    ASSERT_EQ(client.GetOpenedDialogs().size(), 1u);
    EXPECT_EQ(client.GetOpenedDialogs()[0].params.at("attachment"), object.dump());
    RunMainRunLoopOnce();
    EXPECT_EQ(controller.pushed,
              std::vector<std::string>{std::string(kWiringBase) + "facebook_settings.cuid?logout=1 0 nostack"});

    // An older controller that goes after this one registered leaves this one's registration alone.
    auto older = std::make_unique<WiringNavController>();
    QVGetSocialNavHooks().setSocialDelegate(older.get());
    QVGetSocialNavHooks().setSocialDelegate(&controller);
    older.reset();
    ASSERT_NE(QVGetTwitterDelegate(), nullptr);
    controller.pushed.clear();
    controller.initiateTwitterLogout("");
    RunMainRunLoopOnce();
    EXPECT_EQ(controller.pushed, std::vector<std::string>{std::string(kWiringBase) +
                                                          "twitter_settings.cuid?logout=1 0 nostack"});

    // The registered controller goes: the session reports to nobody.
    auto last = std::make_unique<WiringNavController>();
    QVGetSocialNavHooks().setSocialDelegate(last.get());
    last.reset();
    EXPECT_EQ(QVGetFacebookDelegate(), nullptr);
    EXPECT_EQ(QVGetTwitterDelegate(), nullptr);
}

TEST_F(InterfaceWiringTest, PullTabSocialStartsShowPagesInThePullTabUntilItGoes)
{
    CachedPage(std::string(kWiringBase) + "inbox.cuid?inTabbedView=1", R"({"groups":[{"items":[{"type":"row"}]}]})");
    WiringNavController controller;
    QVGetSocialNavHooks().setSocialDelegate(&controller);
    std::unique_ptr<QVPullTabViewController> pullTab = OpenOnInbox();

    // The pull tab's start makes it the one the session reports to; Twitter pages are pull-tab pages.
    pullTab->initiateTwitterLogout("");
    RunMainRunLoopOnce();
    Advance(0.6);
    const std::string settings = std::string(kWiringBase) + "twitter_settings.cuid?logout=1";
    ASSERT_EQ(ShownUrl(*pullTab), settings);
    EXPECT_EQ(pullTab->primaryPage()->uiDescription()->_uiViewType, 2);
    EXPECT_EQ(pullTab->urlHistoryCount(), 1u); // in place of the page
    EXPECT_TRUE(controller.pushed.empty());
    // A navigation controller that leaves meanwhile does not take the pull tab's place away.
    QVGetSocialNavHooks().setSocialDelegate(nullptr);
    EXPECT_NE(QVGetTwitterDelegate(), nullptr);

    // The pull tab goes: nothing reports to it any more.
    pullTab.reset();
    EXPECT_EQ(QVGetFacebookDelegate(), nullptr);
    EXPECT_EQ(QVGetTwitterDelegate(), nullptr);
    QVInitiateTwitterLogout();
    RunMainRunLoopOnce();
    EXPECT_TRUE(controller.pushed.empty());
}
