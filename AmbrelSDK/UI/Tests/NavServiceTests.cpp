// The phone's navigation controller with its real page renderers against the
// service double over TLS and the store stand-in: purchases and their
// receipts, form posts, picture uploads and the first opening of the day.
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/GameServices/Tests/GameServicesTestSupport.h"
#include "AmbrelSDK/GameServices/VirtualGoods.h"
#include "AmbrelSDK/ServerData/ServerImage.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVGenericTableViewController.h"
#include "AmbrelSDK/UI/QVGlobalNavController.h"
#include "AmbrelSDK/UI/QVSessionInterface.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformImagePicker.h"
#include "Platform/URLConnection.h"
#include "Tests/Support/ZipPackage.h"

namespace
{
// Serves as all four bar skins of the fixture theme, full and basic, portrait and landscape. The
// id "profiletab" is the one the tests hand to their controllers, and its relative href leads to
// Base() + "profile.cuid", the page SetUp serves. The last test expects "backbutton" as the
// disabled item, so these names have to change together with the tests.
const char* const kBar = R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":160},
    {"id":"profiletab","type":"tab","href":"profile.cuid","x":0,"y":0,"w":80,"h":80},
    {"id":"backbutton","type":"button","x":160,"y":0,"w":80,"h":80},
    {"id":"closebutton","type":"button","x":240,"y":0,"w":80,"h":80}]})";

// Gives each test a phone session of its own: a TLS double with fresh endpoints, a small theme
// packed into the test's folder and a session that loads its pages from the double. A test usually
// opens a controller with Open(), sends it links with Follow() and then compares the page shown,
// the history count and the requests the double has recorded.
class NavServiceTest : public GameServicesTest
{
protected:
    // The order matters. The CA file and the base URL come from the running double, the settings
    // must hold that URL before the session starts, and the theme package must lie in the bundle
    // folder before setCurrentTheme looks for it. An ASSERT that fails here keeps the test body
    // from running.
    void SetUp() override
    {
        GameServicesTest::SetUp();
        // Form posts and picture uploads go only to https: the double speaks TLS.
        m_Double = std::make_unique<ServiceDouble>(true, 60.0);
        ASSERT_TRUE(m_Double->IsListening());
        setenv("ZORVA_CA_FILE", m_Double->CAFile().c_str(), 1);
        // New endpoints go with the new double, so that SetReceiptStatus() and Receipts() act on
        // the server the pages are loaded from.
        m_Endpoints = std::make_unique<GameServiceEndpoints>(Secrets());
        m_Endpoints->Attach(*m_Double);
        // The settings are changed in a local copy and take effect with SetQVSettings; the device
        // profile below is handled the same way.
        QVSettings settings = GetQVSettings();
        settings.SetBaseURL(m_Double->Base());
        SetQVSettings(settings);
        // Set again for each test, so the "none" that the first-opening test leaves behind does
        // not reach the next one.
        setenv("ZORVA_REACHABILITY", "wifi", 1);
        QVLoginHandler::SharedInstance()->SetActivatedUiProxy(true);
        // With this flag true and a network present, a controller given no page of its own starts
        // on the splash page in the basic navigation. The other tests need the full navigation, so
        // the first-opening test turns the flag on itself.
        QVLoginHandler::SharedInstance()->SetIsFirstUiActivationToday(false);

        const std::string bundle = PathOf("Bundle");
        std::filesystem::create_directories(bundle);
        DeviceProfile profile = GetDeviceProfile();
        profile.SetBundlePath(bundle);
        SetDeviceProfile(profile);
        ASSERT_TRUE(WriteZipPackage(
            bundle + "/Fixture.ambreltheme",
            std::vector<std::pair<std::string, std::string>>{
                {"Fixture/master.ctd", R"({"text":"F0E8D8"})"},
                {"Fixture/form_switchpicturetwoline.ctd", R"({"items":[]})"},
                {"Fixture/globalnav_portrait.ctd", kBar},
                {"Fixture/globalnav_landscape.ctd", kBar},
                {"Fixture/basicnav_portrait.ctd", kBar},
                {"Fixture/basicnav_landscape.ctd", kBar},
                {"Fixture/dialog_onebutton.ctd",
                 R"({"items":[{"id":"button1","type":"button","x":20,"y":200,"w":100,"h":40}]})"},
            }));
        // Dropped first, so that the session started next is not one left over from before the
        // settings above.
        QVPrivateSession::ReleaseSharedInstance();
        StartSession();
        ASSERT_EQ(QVTheming::sharedInstance().setCurrentTheme("Fixture"),
                  std::optional<std::string>("Fixture"));
        // Orientation 1 goes with the portrait bar, the one the last test reads its disabled item
        // from.
        QVSessionInterface::sharedInstance().setCurrentDeviceOrientation(1);
        Serve("/profile.cuid", "Profile");
    }
    void TearDown() override
    {
        // The test picture is global state, so it is cleared whether or not this test set one.
        SetImagePickerTestPicture(nullptr);
        // A condition that stays false makes RunUntil work the run loop for the whole time given.
        // Here that lets late callbacks arrive while the singletons they may use still exist; the
        // tests use the same form to wait before checking that nothing more was sent.
        RunUntil([] { return false; }, 0.05);
        QVSKTransactionHandler::releaseSharedInstance();
        QVSKProductInfo::releaseSharedInstance();
        QVSessionInterface::releaseSharedInstance();
        QVTheming::releaseSharedInstance();
        unsetenv("ZORVA_CA_FILE");
        GameServicesTest::TearDown();
    }

    // Joined to names without a leading slash, while Serve() takes paths that begin with one:
    // Base() + "settings.cuid" is the page served as "/settings.cuid".
    std::string Base() const { return m_Double->Base(); }
    // A page of the double with this title.
    void Serve(const std::string& path, const std::string& title)
    {
        DoubleAnswer answer;
        answer.body = GameServiceEndpoints::Envelope("uidesc", {{"title", title}});
        m_Double->Script(path, answer);
    }
    static std::string Shown(QVGlobalNavController& controller)
    {
        std::shared_ptr<QVUIDescription> page = controller.currentDisplayedUiDescription();
        return page ? page->_url : "(none)";
    }
    // Stricter than comparing Shown(): a page can be the displayed one before its data has
    // arrived. The purchase test relies on the difference, first waiting for the address alone and
    // then for the loaded answer, since the title can be read only from the latter.
    static bool ShownLoaded(QVGlobalNavController& controller, const std::string& url)
    {
        std::shared_ptr<QVUIDescription> page = controller.currentDisplayedUiDescription();
        return page && page->_url == url && page->dataAvailable();
    }
    // Null both when there is no primary page and when its controller is of another class. A
    // caller that passes the result on as a link's poster must bear in mind that null there means
    // a link from no page.
    static QVGenericTableViewController* Renderer(QVGlobalNavController& controller)
    {
        QVNavPage* page = controller._primaryViewController();
        return page ? dynamic_cast<QVGenericTableViewController*>(page->viewController().get()) : nullptr;
    }
    // The interface open on the profile page, loaded.
    std::unique_ptr<QVGlobalNavController> Open()
    {
        auto controller =
            std::make_unique<QVGlobalNavController>(std::string("profiletab"), Base() + "profile.cuid", true);
        // Called for its effect, not its result: asking for the root view is what brings up the
        // first page.
        controller->rootView();
        // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function
        // returning void. The controller is returned even if the page did not load in time.
        EXPECT_TRUE(RunUntil([&] { return ShownLoaded(*controller, Base() + "profile.cuid"); }));
        return controller;
    }
    // Hands the link straight to one controller, with no notification and no poster. The last test
    // posts notifications instead, because there the choice of controller is what is being tested.
    static void Follow(QVGlobalNavController& controller, QVLinkUserInfo info)
    {
        controller.listItemSelected(info, nullptr);
    }
    static QVLinkUserInfo Link(const std::string& url)
    {
        QVLinkUserInfo info;
        info.url = url;
        return info;
    }
    // Call UseStore() first, since the product details come from the store. The id listed here
    // must match the one in the store's product line and the productID in the purchase links,
    // "gold" in all three.
    void UseProducts()
    {
        QVValue ids = QVValue::NewArray();
        ids.ArrayValue()->Append("gold");
        QVPrivateSession::SharedInstance()->ActivateAmbrelSetting(AmbrelSettingEnableVirtualGoods, ids);
        ASSERT_TRUE(RunUntil([] { return QVSKProductInfo::sharedInstance().productInfoIsUpToDate(); }));
    }
    std::vector<nlohmann::json> ReceiptBodies() const
    {
        std::vector<nlohmann::json> bodies;
        for (const DoubleRequest& request : RequestsTo("buy_virtual_currency.cuid"))
        {
            EXPECT_EQ(request.method, "POST");
            // With exceptions turned off, a body that is not JSON becomes a discarded value
            // instead of ending the test with a throw. The is_object() check in the purchase test
            // then reports it.
            bodies.push_back(nlohmann::json::parse(request.body, nullptr, false));
        }
        return bodies;
    }
};
} // namespace

TEST_F(NavServiceTest, PurchasesPostTheirReceiptAndTheStoreFinishesOnlyAcceptedOnes)
{
    UseStore("product=gold|Gold|A bag of gold|0.99|en_US\n");
    UseProducts();
    std::unique_ptr<QVGlobalNavController> controller = Open();
    const std::string buy = Base() + "buy_virtual_currency.cuid";

    // A cancelled purchase sends nothing and leaves the page.
    StoreScriptOutcome("gold", kStoreTransactionFailed, kStoreErrorPaymentCancelled);
    Follow(*controller, Link("ambrel://buyvirtualcurrency?productID=gold"));
    EXPECT_NE(controller->_blockUiViewController(), nullptr); // input blocked while the store works
    ASSERT_TRUE(RunUntil([&] { return controller->_blockUiViewController() == nullptr; }));
    // The blocker has gone by now; the extra time gives a wrongly sent post the chance to show up
    // before the count is taken.
    RunUntil([] { return false; }, 0.2);
    EXPECT_TRUE(RequestsTo("buy_virtual_currency.cuid").empty());
    EXPECT_EQ(Shown(*controller), Base() + "profile.cuid");

    // A purchase: the receipt is posted, the answer shown at once in place of the page,
    // and the store finishes the transaction once the service has accepted it.
    StoreScriptOutcome("gold", kStoreTransactionPurchased, 0);
    // From here on the scripted outcome is a successful purchase. It is not scripted again for the
    // refused post below, which depends on it still being in force.
    Follow(*controller, Link("ambrel://buyvirtualcurrency?productID=gold"));
    ASSERT_TRUE(RunUntil([&] { return Shown(*controller) == buy; }));
    EXPECT_EQ(controller->_incomingViewController(), nullptr); // no animation
    // The receipt's page took the place of the profile page. Had it been pushed like an ordinary
    // link, the count would be 2.
    EXPECT_EQ(controller->urlHistoryCount(), 1u);
    EXPECT_EQ(controller->_blockUiViewController(), nullptr);
    ASSERT_TRUE(RunUntil([&] { return ShownLoaded(*controller, buy); }));
    // Waited for separately, because the page can be displayed before the store has been told to
    // finish the transaction.
    ASSERT_TRUE(RunUntil([] { return StoreUnfinishedTransactions().empty(); }));
    std::vector<nlohmann::json> bodies = ReceiptBodies();
    ASSERT_EQ(bodies.size(), 1u);
    ASSERT_TRUE(bodies[0].is_object());
    // Exactly two fields, productID and receipt, so a field added to the post fails here.
    EXPECT_EQ(bodies[0].size(), 2u);
    EXPECT_EQ(bodies[0]["productID"], "gold");
    EXPECT_EQ(m_Endpoints->Receipts(), std::vector<std::string>{bodies[0]["receipt"].get<std::string>()});
    EXPECT_EQ(controller->currentDisplayedUiDescription()->viewTitle(), "Thank you");

    // A post the service refuses: the transaction stays open for the next launch.
    m_Endpoints->SetReceiptStatus(500);
    Follow(*controller, Link("ambrel://buyvirtualcurrency?productID=gold"));
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("buy_virtual_currency.cuid").size() == 2; }));
    // Long enough to notice a quick second attempt; the count must stay at 2, one post for the
    // accepted purchase and one for this refused one.
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(RequestsTo("buy_virtual_currency.cuid").size(), 2u); // sent once, not tried again
    EXPECT_EQ(StoreUnfinishedTransactions().size(), 1u);

    // Payments not allowed: the dialog, no blocker, nothing sent.
    UseStore("product=gold|Gold|A bag of gold|0.99|en_US\npayments=NO\n");
    Follow(*controller, Link("ambrel://buyvirtualcurrency?productID=gold"));
    EXPECT_EQ(controller->_blockUiViewController(), nullptr);
    // The refusal dialog belongs to the renderer of the displayed page, not to the navigation
    // controller, so it is looked up there.
    QVGenericTableViewController* renderer = Renderer(*controller);
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->_modalViewController(), nullptr);
    const ServerDataTree* dialog = renderer->_modalViewController()->_currentUIDescription()->flatUIElement();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ((*dialog)["title"], "Unable to Purchase");
    EXPECT_EQ((*dialog)["buttontext1"], "OK");
    RunUntil([] { return false; }, 0.1);
    EXPECT_EQ(RequestsTo("buy_virtual_currency.cuid").size(), 2u);
}

// Follows two receipts through three posts. The first is refused, the second accepted, and the
// first is posted again when the store delivers it anew, so the bodies arrive in the order first,
// second, first.
TEST_F(NavServiceTest, ARefusedReceiptLeavesTheFetchQueueAndReachesTheServiceOncePerDelivery)
{
    UseStore("product=gold|Gold|A bag of gold|0.99|en_US\n");
    UseProducts();
    std::unique_ptr<QVGlobalNavController> controller = Open();
    const std::string buy = Base() + "buy_virtual_currency.cuid";
    // Counts the fetch queue's entries for the receipt page. The queue is read afresh on each
    // call, so the lambda can serve as a waiting condition.
    const auto queued = [&]
    {
        const std::vector<ServerDataRef>& queue = QVFetchManager::sharedInstance().fetchQueue();
        return std::count_if(queue.begin(), queue.end(), [&](const ServerDataRef& entry) { return entry->_url == buy; });
    };

    // The service refuses the first receipt: it is sent once and its page leaves the queue.
    m_Endpoints->SetReceiptStatus(500);
    Follow(*controller, Link("ambrel://buyvirtualcurrency?productID=gold"));
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("buy_virtual_currency.cuid").size() == 1; }));
    // The request count alone would not do: an entry still queued after the refusal could be
    // fetched again later and post the same receipt twice.
    ASSERT_TRUE(RunUntil([&] { return queued() == 0; }));
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(RequestsTo("buy_virtual_currency.cuid").size(), 1u);
    ASSERT_EQ(StoreUnfinishedTransactions().size(), 1u);
    // Kept to tell the two transactions apart later, when one of them is still open and it must be
    // this one.
    const std::string first = StoreUnfinishedTransactions()[0].transactionIdentifier;

    // The next purchase posts its own receipt, once; the refused one stays open in the store.
    m_Endpoints->SetReceiptStatus(200);
    Follow(*controller, Link("ambrel://buyvirtualcurrency?productID=gold"));
    // Receipts() lists what the service accepted, so it holds one entry here although two posts
    // were made.
    ASSERT_TRUE(RunUntil([&] { return m_Endpoints->Receipts().size() == 1; }));
    RunUntil([] { return false; }, 0.3);
    std::vector<nlohmann::json> bodies = ReceiptBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(bodies[0]["receipt"], bodies[1]["receipt"]);
    EXPECT_EQ(m_Endpoints->Receipts(), std::vector<std::string>{bodies[1]["receipt"].get<std::string>()});
    std::vector<StoreTransaction> open = StoreUnfinishedTransactions();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].transactionIdentifier, first);

    // The store's next delivery of it (a new launch) posts it once more, and it is finished.
    QVSKTransactionHandler::releaseSharedInstance();
    ReloadStore();
    // Asked for only to have it made again: the new handler is what receives the open transaction.
    // The old one was released before the store was reloaded, so it could not take the delivery.
    // The service still answers 200, which lets the transaction be finished.
    QVSKTransactionHandler::sharedInstance();
    ASSERT_TRUE(RunUntil([] { return StoreUnfinishedTransactions().empty(); }));
    RunUntil([] { return false; }, 0.2);
    bodies = ReceiptBodies();
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[2]["receipt"], bodies[0]["receipt"]);
}

// Form models are kept by page address: values go in under the page that is shown, while the link
// names the target. Each part therefore fills the model of the page the previous part ended on.
TEST_F(NavServiceTest, FormsReachTheServiceWithTheCommonFieldsAndOnlyOverHttps)
{
    Serve("/form_target", "Sent");
    std::unique_ptr<QVGlobalNavController> controller = Open();
    (*controller->formModelCreatingForUrl(Base() + "profile.cuid"))["a"] = "x y";

    QVLinkUserInfo json = Link(Base() + "form_target");
    json.formSubmit = true;
    Follow(*controller, json);
    // Until its answer is in too: the push below must not depend on how soon the double answers.
    ASSERT_TRUE(RunUntil([&] { return RequestsTo("form_target").size() == 1 && GetRunningURLConnectionCount() == 0; }));
    const DoubleRequest sent = RequestsTo("form_target")[0];
    EXPECT_EQ(sent.method, "POST");
    const nlohmann::json body = nlohmann::json::parse(sent.body, nullptr, false);
    // Just "a" was put into the model; the other three fields are added when the form is sent. No
    // position is available in the test, and the location fields say so instead of being left out.
    EXPECT_EQ(body["a"], "x y");
    EXPECT_EQ(body["ambrel-latitude"], "unavailable");
    EXPECT_EQ(body["ambrel-longitude"], "unavailable");
    EXPECT_EQ(body["_spring_security_remember_me"], "true");
    // The answer is pushed forward, after the page it was posted from.
    Advance(0.5);
    EXPECT_EQ(Shown(*controller), Base() + "form_target");
    // A form's answer is a new step in the history, unlike the answers to a receipt or a picture,
    // which replace the page.
    EXPECT_EQ(controller->urlHistoryCount(), 2u);

    // Form-encoded, from a page with its own model.
    Serve("/encoded_target", "Sent");
    (*controller->formModelCreatingForUrl(Base() + "form_target"))["a"] = "x y";
    QVLinkUserInfo encoded = Link(Base() + "encoded_target");
    encoded.formSubmitUrlEncoded = true;
    Follow(*controller, encoded);
    ASSERT_TRUE(
        RunUntil([&] { return RequestsTo("encoded_target").size() == 1 && GetRunningURLConnectionCount() == 0; }));
    // The space must be written as %20, not as a plus sign. The whole body is printed if the pair
    // is not found.
    EXPECT_NE(RequestsTo("encoded_target")[0].body.find("a=x%20y"), std::string::npos)
        << RequestsTo("encoded_target")[0].body;
    Advance(0.5);

    // The same form to an http address is refused: nothing leaves the device.
    // Counted once what the pushed page asked for has been answered.
    ASSERT_TRUE(RunUntil([] { return GetRunningURLConnectionCount() == 0; }));
    const size_t before = m_Double->Requests().size();
    std::string plain = Base();
    // Replaces the five letters of "https" with the four of "http" and leaves the rest, so just
    // the scheme differs from the address that worked above.
    plain.replace(0, 5, "http");
    QVLinkUserInfo refused = Link(plain + "form_target");
    refused.formSubmit = true;
    Follow(*controller, refused);
    RunUntil([] { return false; }, 0.2);
    // Gathered for the failure message, so that an unexpected request can be recognised by its
    // method and target.
    std::string targets;
    for (const DoubleRequest& request : m_Double->Requests())
        targets += request.method + " " + request.target + "\n";
    EXPECT_EQ(m_Double->Requests().size(), before) << targets;
    EXPECT_EQ(Shown(*controller), Base() + "encoded_target");
}

TEST_F(NavServiceTest, PictureUploadIsASquareJpegWhoseAnswerReplacesThePage)
{
    // The picture is deliberately not square, 300 by 200 with one value for each of its 60,000
    // pixels. A square result therefore shows that it was reshaped on the way.
    auto picture = std::make_shared<PlatformImage>();
    picture->width = 300;
    picture->height = 200;
    picture->pixels.assign(300 * 200, 0xFF3366CCu);
    SetImagePickerTestPicture(picture);
    Serve("/settings.cuid", "Settings");
    Serve("/picture_upload", "Picture saved");
    std::unique_ptr<QVGlobalNavController> controller = Open();
    // Going to a second page first makes replacing and pushing distinguishable: after the upload
    // the history count must still be 2, where a push would give 3.
    Follow(*controller, Link(Base() + "settings.cuid"));
    Advance(0.5);
    ASSERT_TRUE(RunUntil([&] { return ShownLoaded(*controller, Base() + "settings.cuid"); }));
    ASSERT_EQ(controller->urlHistoryCount(), 2u);

    QVLinkUserInfo upload = Link(Base() + "picture_upload");
    upload.imageSubmitLibrary = true;
    Follow(*controller, upload);
    ASSERT_NE(controller->_imagePickerUnderlay(), nullptr);
    // The underlay is there as soon as the link is followed, but the picker appears on it only
    // after the run loop has worked.
    ASSERT_TRUE(RunUntil([&] { return controller->_imagePickerUnderlay()->imagePicker() != nullptr; }));
    controller->_imagePickerUnderlay()->imagePicker()->PickPictureAtIndex(0);

    ASSERT_TRUE(RunUntil([&] { return RequestsTo("picture_upload").size() == 1; }));
    const DoubleRequest sent = RequestsTo("picture_upload")[0];
    EXPECT_EQ(sent.method, "POST");
    // The body is decoded as it stands, so the post must consist of the JPEG data alone, with no
    // form parts around it.
    std::shared_ptr<ServerImage> jpeg =
        DecodeServerImageJPEG(reinterpret_cast<const uint8_t*>(sent.body.data()), sent.body.size());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 114);
    EXPECT_EQ(jpeg->height, 114);
    ASSERT_TRUE(RunUntil([&] { return ShownLoaded(*controller, Base() + "picture_upload"); }));
    EXPECT_EQ(controller->currentDisplayedUiDescription()->viewTitle(), "Picture saved");
    EXPECT_EQ(controller->urlHistoryCount(), 2u); // in place of the page it came from
    Advance(2.1);                                 // the underlay goes
    EXPECT_EQ(controller->_imagePickerUnderlay(), nullptr);
}

TEST_F(NavServiceTest, FirstOpeningOfTheDayShowsTheSplashInTheBasicNavigation)
{
    Serve("/splash.cuid", "Welcome");
    QVLoginHandler::SharedInstance()->SetIsFirstUiActivationToday(true);
    // No page address is given, so the controller decides for itself where to begin: the splash
    // page here, the tab's own page in the offline case below.
    QVGlobalNavController controller(std::string("profiletab"), std::nullopt, true);
    controller.rootView();
    EXPECT_FALSE(controller._uiHasBeenActivated());
    // Opening with a network uses up the day's first opening, which is why the flag is set again
    // for the offline case.
    EXPECT_FALSE(QVLoginHandler::SharedInstance()->IsFirstUiActivationToday());
    ASSERT_TRUE(RunUntil([&] { return ShownLoaded(controller, Base() + "splash.cuid"); }));
    // The banner is asked for; the navigation description is not.
    ASSERT_TRUE(RunUntil([&] { return !RequestsTo("advert_global.img").empty(); }));
    // Checked after the banner request has been seen, so that opening the interface has had time
    // to send what it sends.
    EXPECT_TRUE(RequestsTo("globalnav.cuid").empty());

    // Without network the first opening goes straight to the full navigation.
    setenv("ZORVA_REACHABILITY", "none", 1);
    QVLoginHandler::SharedInstance()->SetIsFirstUiActivationToday(true);
    QVGlobalNavController offline(std::string("profiletab"), std::nullopt, true);
    offline.rootView();
    EXPECT_TRUE(offline._uiHasBeenActivated());
    EXPECT_EQ(Shown(offline), Base() + "profile.cuid");
    // The offline opening leaves the flag set, so the splash page is still due at the next opening
    // with a network.
    EXPECT_TRUE(QVLoginHandler::SharedInstance()->IsFirstUiActivationToday());
}

TEST_F(NavServiceTest, LinksGoToTheirPagesControllerAndSwitchTheNavigation)
{
    Serve("/settings.cuid", "Settings");
    Serve("/logout", "Signed out");
    std::unique_ptr<QVGlobalNavController> first = Open();
    std::unique_ptr<QVGlobalNavController> second = Open();
    auto post = [](const std::string& url, QVGenericTableViewController* poster)
    {
        PlatformNotification link;
        link.name = kQVTableLinkNotification;
        link.userInfo["url"] = url;
        // The typed values are filled in only when there is a poster. Without them a controller
        // cannot tell the link as belonging to another one's page, so each of them takes it.
        if (poster != nullptr)
            link.values = QVTableLinkValues{poster, nullptr, nullptr};
        PostNotification(link);
    };

    // A link from the first controller's page is the first controller's alone.
    post(Base() + "settings.cuid", Renderer(*first));
    Advance(0.5);
    EXPECT_EQ(Shown(*first), Base() + "settings.cuid");
    EXPECT_EQ(Shown(*second), Base() + "profile.cuid");
    // A link whose poster is no page is taken by both.
    post(Base() + "profile.cuid", nullptr);
    Advance(0.5);
    EXPECT_EQ(Shown(*first), Base() + "profile.cuid");
    // The first has profile, settings and profile, the second profile twice: following a link to
    // the page already shown still adds an entry.
    EXPECT_EQ(first->urlHistoryCount(), 3u);
    EXPECT_EQ(second->urlHistoryCount(), 2u);
    // Removed so that just one controller is left to answer the notification posted below.
    second.reset();

    // Signed out, then "ambrel-activateui://" opens the full navigation on the URL it carries.
    first->activateBasicNavUi(true);
    Advance(0.2);
    EXPECT_FALSE(first->_uiHasBeenActivated());
    EXPECT_EQ(Shown(*first), Base() + "logout");
    post("ambrel-activateui://" + Base() + "settings.cuid", Renderer(*first));
    // True as soon as the post returns, with no turn of the run loop, while the page itself still
    // has to load.
    EXPECT_TRUE(first->_uiHasBeenActivated());
    ASSERT_TRUE(RunUntil([&] { return ShownLoaded(*first, Base() + "settings.cuid"); }));
    EXPECT_EQ(first->_portraitNavBarView()->disabledItem(), std::optional<std::string>("backbutton"));
}
