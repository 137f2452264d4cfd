/*
 * Runs the shared logic of the navigation controller through a subclass whose own operations
 * mostly just log what was asked of them. Links enter by listItemSelected, pictures by
 * doImagePickerWithImage and purchase results by transactionFinishedWithError; what comes out is
 * read from the log and from the pushed pages with their post data. Pages also pass through the
 * shared fetch manager, which the tests fill by reporting finished fetches. The fixture installs
 * settings and a base URL before each test, then releases shared objects and restores the settings
 * afterwards.
 */
#include <nlohmann/json.hpp>

#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/UI/QVNavControllerBase.h"
#include "AmbrelSDK/UI/Tests/UITestSupport.h"

namespace
{
// A controller whose own operations only record what the base asks of them.
struct RecordingController : QVNavControllerBase
{
    std::vector<std::string> calls;
    // Null until a test sets it, which stands for no page on screen. The form test needs it so
    // that the model stored under the page's URL can be found.
    std::shared_ptr<QVUIDescription> shown;
    // Holds the page objects themselves, because the log has only their URLs while the tests also
    // check identity and post data.
    std::vector<std::shared_ptr<QVUIDescription>> pushed;

    void add(const std::string& line) { calls.push_back(line); }
    std::shared_ptr<QVUIDescription> currentDisplayedUiDescription() override { return shown; }
    void pushView(const std::shared_ptr<QVUIDescription>& page, const std::optional<std::string>&, int animation,
                  bool noStackPush) override
    {
        pushed.push_back(page);
        // The animation number is part of the line: a form post is expected with 1, and cached
        // pages, uploads and receipts with 0.
        add("push " + page->_url + " " + std::to_string(animation) + (noStackPush ? " nostack" : ""));
    }
    void blockUserInput(bool block) override { add(block ? "block" : "unblock"); }
    void displayDialogWithUiDescription(const std::shared_ptr<QVUIDescription>& dialog) override
    {
        add(dialog ? "dialog" : "no dialog");
    }
    void clearTopTableSelection() override { add("unselect"); }
    void activateGlobalNavUi(bool, const std::string& tab, const std::optional<std::string>&) override
    {
        add("global " + tab);
    }
    void activateBasicNavUi(bool) override { add("basic"); }
    // The empty overrides leave no trace in calls, so a test cannot tell from the log whether one
    // of them ran.
    void initiateFacebookLogin() override {}
    void initiateFacebookLogout() override {}
    void initiateFacebookPublish(const ServerDataTree*) override {}
    void initiateTwitterLogin() override {}
    void initiateTwitterLogout(const std::string&) override {}
    void initiateTwitterProcessPin(const std::optional<std::string>&) override {}
    void initiateAffiliateRedirect(const std::string& url) override { add("affiliate " + url); }
    void gameCenterLogin() override {}
    void gameCenterAchievements() override {}
    void gameCenterLeaderboards(const std::optional<std::string>&) override {}
    void gameCenterSync() override {}
    // Gives no reply, so a startchallenge link opens no page with this controller.
    std::optional<std::string> notifyStartChallenge(const std::string&) override { return std::nullopt; }
    void initiateImagePicker(int source, const std::string& url, const QVLinkRect&, PlatformView*) override
    {
        // Does more than log: doImagePickerWithImage later takes its target from this field, so
        // without the assignment the picture would have no upload URL.
        _pendingUploadUrl = url;
        add("picker " + std::to_string(source));
    }
    void reportRefusedPost(const std::string& url, const std::string&) override { add("refused " + url); }
};

std::shared_ptr<ServerImage> Picture(int width, int height)
{
    auto image = std::make_shared<ServerImage>();
    image->width = width;
    image->height = height;
    image->pixels.resize(size_t(width * height));
    // Gives each pixel a value made from its position, so that a crop can be recognised by its
    // first pixel: x = 50, y = 0 gives 0xFF003200. Values stay distinct while the height is at
    // most 256, because y fills the lowest eight bits.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->pixels[size_t(y * width + x)] = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
    return image;
}

class NavControllerBaseTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // Settings are shared by the whole process, so the old ones are kept and put back in
        // TearDown.
        m_PreviousSettings = GetQVSettings();
        QVSettings settings;
        std::string problem;
        // Loading must succeed before anything is installed; a failed ASSERT leaves SetUp at once
        // and prints the problem text.
        ASSERT_TRUE(QVSettings::LoadFromJSON(R"({"appId":"1234567890","secretKey":"abcdefghijklmnopqrstuvwxyz0123","signingConstant1":"one",)"
                                             R"("signingConstant2":"two",)"
                                             R"("theme":"testtheme","baseURL":"https://sdk.example.test/api/"})",
                                             settings, problem))
            << problem;
        SetQVSettings(settings);
        // Starts from the hooks already in place and changes just the base URL, so the other hooks
        // keep working.
        ServerDataSessionHooks hooks = GetServerDataSessionHooks();
        hooks.sdkBaseURL = [] { return std::string("https://sdk.example.test/api/"); };
        SetServerDataSessionHooks(hooks);
    }
    void TearDown() override
    {
        // Shared objects would otherwise carry their state into the next test. They are released
        // while this test's settings are still installed, and the parent's TearDown comes last,
        // mirroring SetUp.
        QVPrivateSession::ReleaseSharedInstance();
        QVSKTransactionHandler::releaseSharedInstance();
        SetQVSettings(m_PreviousSettings);
        UITest::TearDown();
    }
    QVSettings m_PreviousSettings;
};
} // namespace

TEST_F(NavControllerBaseTest, HistoryFormModelsAndRecipients)
{
    // The second controller serves only as a foreign sender for the listItemSelected check below.
    RecordingController controller, other;
    controller.addUrlHistoryItemWithUrl("https://h/a");
    // The offset goes to the newest entry, here a. It has to be stored before b is added, or it
    // would land on b.
    controller.updatePreviousUrlHistoryItemWithOffset(0, 120);
    controller.addUrlHistoryItemWithUrl("https://h/b");
    ASSERT_EQ(controller.urlHistoryCount(), 2u);
    EXPECT_EQ(controller.lastUrlHistoryItem()->rowOffsetY, 0); // a new entry starts at the top
    controller.removeLastUrlHistoryItem();
    EXPECT_EQ(controller.lastUrlHistoryItem()->url, "https://h/a");
    EXPECT_EQ(controller.lastUrlHistoryItem()->rowOffsetY, 120); // going back restores the offset
    controller.emptyUrlHistory();
    // An empty history gives a null pointer, so callers must test the result before using it.
    EXPECT_EQ(controller.lastUrlHistoryItem(), nullptr);
    controller.updatePreviousUrlHistoryItemWithOffset(1, 1); // nothing when empty

    (*controller.formModelCreatingForUrl("https://h/a"))["pinCode"] = "99";
    // formModelCreatingForUrl made the model on first use, while formModelForUrl only looks it up;
    // after the removal below it returns null rather than an empty model.
    EXPECT_EQ(controller.formModelForUrl("https://h/a")->Get("pinCode"), QVValue("99"));
    controller.removeUrlStringFromFormModel("https://h/a");
    EXPECT_EQ(controller.formModelForUrl("https://h/a"), nullptr);

    QVLinkUserInfo info;
    info.url = "ambrel://activateui";
    // The second argument names the controller the link came from, and a controller acts only if
    // that is itself or null.
    controller.listItemSelected(info, &other); // another controller's page: ignored
    EXPECT_TRUE(controller.calls.empty());
    controller.listItemSelected(info, &controller);
    controller.listItemSelected(info, nullptr); // no page: every controller takes it
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"global profiletab", "global profiletab"}));
}

TEST_F(NavControllerBaseTest, PagesFromTheCacheAndFormPosts)
{
    RecordingController controller;
    QVFetchManager& fetch = QVFetchManager::sharedInstance();
    auto cached = std::make_shared<QVUIDescription>("https://h/cached.cuid", 10, 0);
    cached->_mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree{{"title", "Cached"}});
    auto noCache = std::make_shared<QVUIDescription>("https://h/nocache.cuid", 10, 0);
    // The server data itself carries the no_cache mark, so it takes effect when the page is opened
    // again, not through an argument of openPage.
    noCache->_mainDataDictionary =
        std::make_shared<ServerDataTree>(ServerDataTree{{"title", "Fresh"}, {"cache", "no_cache"}});
    // Reporting a successful fetch puts the description into the manager's store without any
    // network traffic.
    fetch.serverDataFinishedNetworkOpWithStatus(*cached, kNetworkOpSuccess);
    fetch.serverDataFinishedNetworkOpWithStatus(*noCache, kNetworkOpSuccess);
    // Compares pointers and stops on failure, since the check that the cached page is pushed
    // unchanged depends on this very object being stored.
    ASSERT_EQ(fetch.serverDataForURL("https://h/cached.cuid"), cached);

    controller.openPage("https://h/cached.cuid", false);
    controller.openPage("https://h/nocache.cuid", true);
    ASSERT_EQ(controller.pushed.size(), 2u);
    EXPECT_EQ(controller.pushed[0], cached); // shown as it is
    EXPECT_NE(controller.pushed[1], noCache); // made anew
    // The replacement has no data yet, which shows that the old content was not carried over.
    EXPECT_FALSE(controller.pushed[1]->dataAvailable());
    EXPECT_EQ(controller.calls[1], "push https://h/nocache.cuid 0 nostack");
}

TEST_F(NavControllerBaseTest, FormBodiesCarryTheCommonFields)
{
    QVDictionary model;
    model.Set("a", "x y");
    model.Set("password", "secret");
    const std::string json = QVFormPostBody(model, false);
    // The body is parsed instead of compared as text, so neither the order of the fields nor the
    // added ones matter.
    ServerDataTree tree = ServerDataTree::parse(json);
    EXPECT_EQ(tree["a"], "x y");
    EXPECT_EQ(tree["password"], "secret");
    ASSERT_NE(QVPrivateSession::SharedInstance(), nullptr);
    // With no location known in this test, the fields are still present and hold a word instead of
    // a number.
    EXPECT_EQ(tree["ambrel-latitude"], "unavailable");
    EXPECT_EQ(tree["ambrel-longitude"], "unavailable");
    EXPECT_EQ(tree["_spring_security_remember_me"], "true");
    const std::string encoded = QVFormPostBody(model, true);
    // The space is written as %20, not as a plus sign. A search is used because the common fields
    // share the body.
    EXPECT_NE(encoded.find("a=x%20y"), std::string::npos) << encoded;

    // An http target is refused before anything is made or sent.
    RecordingController controller;
    // Page and model must have the same URL; otherwise no model is found and the link opens as a
    // plain page instead of being refused.
    controller.shown = std::make_shared<QVUIDescription>("https://h/form.cuid", 10, 0);
    (*controller.formModelCreatingForUrl("https://h/form.cuid"))["password"] = "secret";
    // Taken before the dispatch and compared afterwards, so entries already waiting in the shared
    // queue do not disturb the check.
    const size_t queued = QVFetchManager::sharedInstance().fetchQueue().size();
    QVLinkUserInfo info;
    info.url = "http://h/login";
    info.formSubmit = true;
    controller.listItemSelected(info, nullptr);
    EXPECT_EQ(controller.calls, std::vector<std::string>{"refused http://h/login"});
    EXPECT_EQ(QVFetchManager::sharedInstance().fetchQueue().size(), queued);

    // Only the scheme changes. The post succeeding with the same password also shows that the
    // refusal left the model untouched.
    info.url = "https://h/login";
    controller.calls.clear();
    controller.listItemSelected(info, nullptr);
    EXPECT_EQ(controller.calls, std::vector<std::string>{"push https://h/login 1"});
    // pushed was not cleared in between, so a count of one proves that the refused link pushed no
    // page.
    ASSERT_EQ(controller.pushed.size(), 1u);
    ASSERT_TRUE(controller.pushed[0]->_postData);
    const std::string body(controller.pushed[0]->_postData->begin(), controller.pushed[0]->_postData->end());
    EXPECT_EQ(ServerDataTree::parse(body)["password"], "secret");
}

TEST_F(NavControllerBaseTest, PicturesAreCroppedScaledAndUploaded)
{
    std::shared_ptr<ServerImage> wide = Picture(300, 200);
    std::shared_ptr<ServerImage> square = QVMakeSquareImage(wide);
    ASSERT_EQ(square->width, 200);
    ASSERT_EQ(square->height, 200);
    // The side becomes the shorter edge, 200, and the surplus width is halved: (300 - 200) / 2 =
    // 50, so the first row starts at pixel 50.
    EXPECT_EQ(square->pixels[0], wide->pixels[50]); // centred: from x = 50
    std::shared_ptr<ServerImage> tall = Picture(20, 60);
    // Here the height is cut: (60 - 20) / 2 = 20 rows are skipped, and at 20 pixels per row the
    // first one kept has index 400.
    EXPECT_EQ(QVMakeSquareImage(tall)->pixels[0], tall->pixels[20 * 20]); // from y = 20
    // An image that is already square comes back as the same object, so the caller must not take
    // the result for a private copy.
    EXPECT_EQ(QVMakeSquareImage(square), square);

    std::optional<std::vector<uint8_t>> jpeg = QVPictureUploadJPEG(wide);
    ASSERT_TRUE(jpeg);
    std::shared_ptr<ServerImage> decoded = DecodeServerImageJPEG(jpeg->data(), jpeg->size());
    ASSERT_TRUE(decoded);
    // JPEG loses detail, so only the size is compared: 300 by 200 must come out as 114 by 114.
    EXPECT_EQ(decoded->width, 114);
    EXPECT_EQ(decoded->height, 114);
    EXPECT_FALSE(QVPictureUploadJPEG(std::make_shared<ServerImage>())); // does not encode: no upload

    RecordingController controller;
    controller.addUrlHistoryItemWithUrl("https://h/profile.cuid");
    QVLinkUserInfo info;
    info.url = "https://h/upload";
    info.imageSubmitCamera = true;
    // Selecting the link only opens the picker, which notes the upload URL. The post follows when
    // the picture is handed over in the next call.
    controller.listItemSelected(info, nullptr);
    controller.doImagePickerWithImage(wide);
    ASSERT_EQ(controller.pushed.size(), 1u);
    EXPECT_EQ(controller.calls.back(), "push https://h/upload 0 nostack");
    // The body is the bare JPEG, byte for byte, with no form fields around it. The comparison
    // relies on encoding the same picture twice giving the same bytes.
    EXPECT_EQ(*controller.pushed[0]->_postData, *jpeg);

    controller.calls.clear();
    // Set by hand to bypass the dispatcher, which refuses http picture links itself. The upload
    // step has to repeat the check.
    controller._pendingUploadUrl = "http://h/upload";
    controller.doImagePickerWithImage(wide);
    EXPECT_EQ(controller.calls, std::vector<std::string>{"refused http://h/upload"});
}

TEST_F(NavControllerBaseTest, Purchases)
{
    RecordingController controller;
    // Without product information the store allows no payment.
    EXPECT_FALSE(controller.initiateInAppPurchase("ambrel://buyvirtualcurrency?productID=gold"));
    // A refused payment clears the selection and shows a dialog; input is not blocked, so there is
    // nothing to unblock.
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"unselect", "dialog"}));
    controller.calls.clear();
    // A link without a productID returns true and does nothing, unlike the refused payment above,
    // which returns false.
    EXPECT_TRUE(controller.initiateInAppPurchase("ambrel://buyvirtualcurrency?other=1"));
    EXPECT_TRUE(controller.calls.empty());

    // An error with no receipt must still unblock input and clear the selection, or the interface
    // would stay locked after the purchase ends.
    controller.transactionFinishedWithError(std::string("Cancelled"), true, "gold", std::nullopt);
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"unblock", "unselect"})); // nothing sent
    EXPECT_TRUE(controller.pushed.empty());

    controller.transactionFinishedWithError(std::nullopt, false, "gold", std::string("UkVD"));
    ASSERT_EQ(controller.pushed.size(), 1u);
    // Looks at the last entry only, because the log still holds the lines of the cancelled
    // purchase.
    EXPECT_EQ(controller.calls.back(), "push " + SessionBaseURL() + "buy_virtual_currency.cuid 0 nostack");
    const std::string body(controller.pushed[0]->_postData->begin(), controller.pushed[0]->_postData->end());
    // Compares the whole tree, so the body holds exactly these two fields and none of the common
    // fields of a form post.
    EXPECT_EQ(ServerDataTree::parse(body), (ServerDataTree{{"productID", "gold"}, {"receipt", "UkVD"}}));

    // A product identifier from the store's files that is not UTF-8 is sent
    // with its bad bytes replaced; the body's write threw, ending the process.
    controller.transactionFinishedWithError(std::nullopt, false, "g\xffld", std::string("UkVD"));
    ASSERT_EQ(controller.pushed.size(), 2u);
    const std::string replaced(controller.pushed[1]->_postData->begin(), controller.pushed[1]->_postData->end());
    EXPECT_EQ(ServerDataTree::parse(replaced),
              (ServerDataTree{{"productID", "g\xef\xbf\xbdld"}, {"receipt", "UkVD"}}));
    QVDictionary model;
    // 0xC3 opens a two-byte sequence that never continues. Form bodies must replace it in the same
    // way, with EF BF BD, the encoding of U+FFFD.
    model.Set("name", std::string("\xc3"));
    EXPECT_EQ(ServerDataTree::parse(QVFormPostBody(model, false))["name"], "\xef\xbf\xbd");
}
