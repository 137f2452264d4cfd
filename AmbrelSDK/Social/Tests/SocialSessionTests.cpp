// The social log-ins: the web view's two scripts and load questions, the
// Twitter dialog's navigation rule and PIN finding, the session's Facebook
// side with the client stand-in and the graph host, the page-refresh family,
// and the Twitter log-in end to end against the service double over TLS.
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

#include "AmbrelSDK/Core/QVSocialServices.h"
#include "AmbrelSDK/Core/Tests/AmbrelTestSupport.h"
#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "AmbrelSDK/Social/QVSessionFacebook.h"
#include "AmbrelSDK/Social/Twitter.h"
#include "AmbrelSDK/UI/QVSocialPageRefresh.h"
#include "Platform/Application.h"
#include "Platform/CredentialStore.h"
#include "Platform/FacebookClient.h"
#include "Platform/URLConnection.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"
#include "Tools/AmbrelServiceDouble/SocialEndpoints.h"

namespace
{
// What the session asked of the navigation controller, one line a call.
struct RecordingSocialDelegate : QVFacebookDelegate, QVTwitterDelegate
{
    // Facebook and Twitter calls share one list, so their order across both is kept and the prefix
    // tells them apart. Tests clear it before a step whose calls they compare.
    std::vector<std::string> calls;
    void facebookSessionRequiredPageRefresh() override { calls.push_back("fb refresh"); }
    void facebookSessionRequiredPageRefreshWithUrl(const std::string& url) override
    {
        calls.push_back("fb refresh " + url);
    }
    void facebookUserLogin(const std::string& url) override { calls.push_back("fb login " + url); }
    void twitterSessionRequiredPageRefresh() override { calls.push_back("tw refresh"); }
    void twitterSessionRequiredPageRefreshWithUrl(const std::string& url) override
    {
        calls.push_back("tw refresh " + url);
    }
    void twitterUserLogin(const std::string& url) override { calls.push_back("tw login " + url); }
};

// A navigation controller as the page-refresh family sees it; shown pages are fetched.
struct PageHost : QVSocialPageHost
{
    // No value stands for a controller with no page on screen, in which case a plain refresh has
    // nothing to reload.
    std::optional<std::string> current;
    bool pageTable = true;
    // Off by default, so that a page found in the fetch manager was queued by the refresh code and
    // not by this host. The Twitter log-in tests turn it on to make shown pages reach the double.
    bool fetchShown = false;
    std::vector<std::shared_ptr<QVUIDescription>> shown;
    std::optional<std::string> currentPageUrl() override { return current; }
    bool primaryIsPageTable() override { return pageTable; }
    void showPage(const std::shared_ptr<QVUIDescription>& page) override
    {
        shown.push_back(page);
        // A shown page becomes the current one, so a later refresh asks for this address again.
        current = page->_url;
        if (fetchShown)
            QVFetchManager::sharedInstance().queueServerData(page, 10, 0);
    }
};

class SocialTest : public AmbrelTest
{
protected:
    // The order matters: the double must listen before its address can go into the settings, and
    // the settings are in place before the social services are installed.
    void SetUp() override
    {
        AmbrelTest::SetUp();
        // Dialogs that close cancel their loads: the double's writes then meet closed sockets.
        signal(SIGPIPE, SIG_IGN);
        m_Double = std::make_unique<ServiceDouble>(true, 60.0);
        ASSERT_TRUE(m_Double->IsListening());
        setenv("ZORVA_CA_FILE", m_Double->CAFile().c_str(), 1);
        std::string host = m_Double->Base().substr(8);
        host.pop_back();
        // Ends in a slash, so tests append page names such as "profile.cuid" directly.
        m_Base = m_Double->Base() + "ambrel/";
        QVSettings settings;
        std::string problem;
        // The base address, the graph host and both Twitter hosts all lead to the double, which
        // keeps the tests' requests on this machine.
        const std::string json = R"({"appId":"1234567890","secretKey":"abcdefghijklmnopqrstuvwxyz0123",)"
                                 R"("signingConstant1":"constantone","signingConstant2":"consta",)"
                                 R"("baseURL":")" + m_Base + R"(","facebookAppId":"100000000000001",)"
                                 R"("facebookGraphHost":")" + host + R"(","twitterWebHost":")" + host +
                                 R"(","twitterAPIHost":")" + host +
                                 R"(","twitterConsumerKey":"Ck22LettersAndDigits01",)"
                                 R"("twitterConsumerSecret":"Cs42LettersAndDigitsForTheTestOnly01234567"})";
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(QVSettings::LoadFromJSON(json, settings, problem)) << problem;
        SetQVSettings(settings);
        ServerDataSessionHooks hooks;
        // The session appears online, logged in and with the terms accepted, whatever the state of
        // the machine that runs the tests.
        hooks.getReachability = [] { return int(kReachabilityWifi); };
        hooks.isUserLoggedIn = [] { return true; };
        hooks.isUserTOSAccepted = [] { return true; };
        SetServerDataSessionHooks(hooks);
        InstallAmbrelSocialServices();
        // The session is given the address of a fixture member, so TearDown has to take it back
        // before the fixture is destroyed.
        QVSetFacebookDelegate(&m_Delegate);
        QVSetTwitterDelegate(&m_Delegate);
    }
    // First takes away whatever could start or report a load, then turns the loop until the
    // running connections have ended, and only then destroys the double.
    void TearDown() override
    {
        // Some tests have already cleared these delegates, so clearing must also work when the
        // recorder is no longer registered.
        QVClearFacebookDelegate(&m_Delegate);
        QVClearTwitterDelegate(&m_Delegate);
        ReleaseAmbrelSocialServicesForTests();
        QVFetchManager::releaseSharedInstance();
        SetFacebookClientProfile(std::nullopt);
        SetServerDataSessionHooks(ServerDataSessionHooks());
        // The condition never holds, which makes this a plain wait of 50 turns for work that is
        // already queued.
        RunUntil([] { return false; }, 50);
        // The connections a test left running end before the double goes: its
        // destruction joins every connection's thread, and one in the middle
        // of a TLS handshake waits for a client that only this loop moves.
        EXPECT_TRUE(RunUntil([] { return GetRunningURLConnectionCount() == 0; }, 60000))
            << GetRunningURLConnectionCount() << " connections still running";
        unsetenv("ZORVA_CA_FILE");
        m_Double.reset();
        AmbrelTest::TearDown();
    }
    // The limit counts turns: each runs the loop once and then waits briefly on the connections,
    // so the real time may differ from the number given. The condition is evaluated again for the
    // result and must have no side effects.
    static bool RunUntil(const std::function<bool()>& condition, int milliseconds = 5000)
    {
        for (int i = 0; i < milliseconds && !condition(); ++i)
        {
            RunMainRunLoopOnce();
            WaitForURLConnections(0.001);
        }
        return condition();
    }
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (const DoubleRequest& request : m_Double->Requests())
            targets.push_back(request.target);
        return targets;
    }
    // Compares the whole target, query included, so a page asked for with other parameters does
    // not count.
    bool Requested(const std::string& target) const
    {
        for (const std::string& seen : Targets())
            if (seen == target)
                return true;
        return false;
    }
    static std::string Permission()
    {
        // "(none)" sets a flag that was never written apart from a stored "NO".
        const QVValue value = QVDataStore::SharedInstance()->Dictionary().Get("fbpermission");
        return value.IsString() ? value.StringValue() : "(none)";
    }
    static void UseFacebookProfile(std::optional<std::string> token, bool dialogsSucceed)
    {
        FacebookClientProfile profile;
        profile.loginToken = std::move(token);
        profile.dialogsSucceed = dialogsSucceed;
        SetFacebookClientProfile(profile);
    }

    std::unique_ptr<ServiceDouble> m_Double;
    std::string m_Base;
    RecordingSocialDelegate m_Delegate;
};

struct RecordingWebDelegate : PlatformWebViewDelegate
{
    std::vector<std::string> asked;
    // Refuses loads unless a test says otherwise, so the view can be asked about addresses without
    // opening a connection.
    bool allow = false;
    bool WebViewShouldStartLoadWithRequest(PlatformWebView&, const std::string& url, int type) override
    {
        asked.push_back(std::to_string(type) + " " + url);
        return allow;
    }
};

TEST(SocialWebView, ScriptsAndLoadQuestions)
{
    PlatformWebView view(PlatformRect{0, 0, 320, 480});
    struct Case
    {
        const char* page;
        const char* text;
        const char* forms;
    };
    // Script text is left out, so the digits inside it cannot pass for a PIN, and entities are
    // decoded. Forms are counted whatever their letter case, but "<formula>" is not one, which
    // gives 2 in the third row. A page without a body counts as text in full, and a tag cut short
    // ends the text.
    const Case cases[] = {
        {"<html><head><title>T</title></head><body><p>Your PIN: <b>1234567</b>.</p></body></html>",
         "\nYour PIN: 1234567.\n", "0"},
        {"<body>a<script>var x = '<b>9999999</b>';</script>b &amp; c&lt;d</body>", "ab & c<d", "0"},
        {"<body><FORM action=x><input></form><form>\n</form><formula></body>", "\n", "2"},
        {"plain text, no body", "plain text, no body", "0"},
        {"<body>a<script>x</script", "a", "0"}, // cut short: no endless scan
        {"<body>a<b", "a", "0"},
    };
    for (const Case& c : cases)
    {
        view.LoadHTMLString(c.page, "https://host.test/oauth/authorize?oauth_token=T");
        EXPECT_EQ(view.StringByEvaluatingJavaScriptFromString("document.body.innerText"), c.text) << c.page;
        EXPECT_EQ(view.StringByEvaluatingJavaScriptFromString("document.forms.length"), c.forms) << c.page;
        // Only the two scripts above have an answer. The title comes back empty even for the first
        // page, which has one.
        EXPECT_EQ(view.StringByEvaluatingJavaScriptFromString("document.title"), "") << c.page;
    }

    // Every load is asked first; a refused one leaves the view where it was.
    RecordingWebDelegate delegate;
    view.SetDelegate(&delegate);
    // Loading from a string asks the delegate nothing: the recorded list starts with the first
    // link followed.
    view.LoadHTMLString("<a href=\"/oauth/authorize?allow=1\">a</a> <a href='next'>b</a>",
                        "https://host.test/oauth/authorize?oauth_token=T");
    // Links are listed as written, in either kind of quotes, and are resolved only when followed.
    ASSERT_EQ(view.GetLinks(), (std::vector<std::string>{"/oauth/authorize?allow=1", "next"}));
    view.FollowLink("/oauth/authorize?allow=1");
    view.FollowLink("next");
    view.FollowLink("https://elsewhere.test/x");
    view.LoadRequest("https://host.test/logout");
    // Followed links arrive as type 0 and a requested load as type 5. "next" is resolved against
    // the folder of the current address, so it becomes /oauth/next, while
    // "/oauth/authorize?allow=1" keeps only the host.
    EXPECT_EQ(delegate.asked, (std::vector<std::string>{"0 https://host.test/oauth/authorize?allow=1",
                                                        "0 https://host.test/oauth/next",
                                                        "0 https://elsewhere.test/x", "5 https://host.test/logout"}));
    EXPECT_FALSE(view.IsLoading());
    EXPECT_EQ(view.GetURL(), "https://host.test/oauth/authorize?oauth_token=T");
}

// The dialog controller's reports, one line a call.
struct RecordingDialogDelegate : TwitterViewControllerDelegate
{
    std::vector<std::string> calls;
    void twitterAuthoriseTokenWithVerifier(const std::string& pin) override { calls.push_back("pin " + pin); }
    void twitterRequestPin() override { calls.push_back("request pin"); }
    void twitterRequestTokenDidSucceed(TwitterDialogController&) override { calls.push_back("request ok"); }
    void twitterRequestTokenDidFail(TwitterDialogController&) override { calls.push_back("request failed"); }
    void twitterAuthorizeTokenDidSucceed(TwitterDialogController&) override { calls.push_back("authorize ok"); }
    void twitterAuthorizeTokenDidFail(TwitterDialogController&) override { calls.push_back("authorize failed"); }
};

// Drives the controller by calling its callbacks directly, first for navigation, then for finished
// pages and last for the ways out. The controller remembers earlier calls, so the order of the
// steps and of the rows in both tables is part of the test.
TEST_F(SocialTest, DialogNavigationRuleAndPinFinding)
{
    DoubleAnswer held;
    held.hold = true; // the web view's own loads never finish here
    m_Double->Script("/oauth/authorize", held);
    RecordingDialogDelegate recorder;
    TwitterDialogController controller(&recorder);
    // The indicator runs from construction until the web view opens, and is then taken out of its
    // parent view.
    EXPECT_TRUE(controller.GetActivityIndicator()->IsAnimating());
    OAuth oauth("key", "secret");
    oauth.set_oauth_token("RT");
    // Stands in for a finished request-token exchange: the controller builds the authorize address
    // from the token the client holds, here RT.
    controller.requestTwitterTokenDidSucceed(oauth);
    ASSERT_NE(controller.GetWebView(), nullptr);
    const std::string authorize = m_Double->Base() + "oauth/authorize";
    EXPECT_EQ(controller.GetWebView()->GetURL(), authorize + "?oauth_token=RT");
    EXPECT_EQ(controller.GetActivityIndicator()->GetSuperview(), nullptr);
    // This reference is good only until closeDialog, after which the controller has no web view.
    PlatformWebView& web = *controller.GetWebView();

    struct Step
    {
        const char* url;
        bool allowed;
        const char* call; // "" none
    };
    // A repeat of the last address is refused without a report, so "logout" is allowed once and
    // then refused. The first row repeats the address the dialog opened with. A page outside the
    // log-in is refused as well, but is reported as a failed authorisation.
    const Step navigation[] = {
        {"oauth/authorize?oauth_token=RT", false, ""}, // the same URL twice in a row
        {"oauth/authorize?allow=1", true, ""},
        {"logout", true, ""},
        {"logout", false, ""},
        {"account/settings", false, "authorize failed"},
    };
    for (const Step& step : navigation)
    {
        recorder.calls.clear();
        EXPECT_EQ(controller.WebViewShouldStartLoadWithRequest(web, m_Double->Base() + step.url, 0), step.allowed)
            << step.url;
        // An empty string in the row means that no call at all is expected, not a call with empty
        // text.
        EXPECT_EQ(recorder.calls, step.call[0] ? std::vector<std::string>{step.call} : std::vector<std::string>())
            << step.url;
    }

    struct Page
    {
        const char* html;
        const char* call;
        bool pinDisplayed;
    };
    // The first finished load is not searched. After that exactly seven digits count as a PIN, so
    // the eight in 12345678 do not. The third page has a form and is therefore not taken for the
    // PIN page; the last has none and no PIN is reported for it, so it sets the displayed flag.
    const Page pages[] = {
        {"<body>first load: only noted <form></form></body>", "", false},
        {"<body>Your PIN: 1234567.</body>", "pin 1234567", false},
        {"<body><form></form>12345678 is not it</body>", "", false},
        {"<body>ends with 7654321</body>", "", true}, // no forms: taken as the PIN page
    };
    for (const Page& page : pages)
    {
        recorder.calls.clear();
        web.LoadHTMLString(page.html, authorize);
        // Called by hand, because the double holds the real authorize load and it never finishes.
        controller.WebViewDidFinishLoad(web);
        EXPECT_EQ(recorder.calls, page.call[0] ? std::vector<std::string>{page.call} : std::vector<std::string>())
            << page.html;
        EXPECT_EQ(controller.IsPinDisplayed(), page.pinDisplayed) << page.html;
    }
    // Once the PIN page was shown, leaving the allowed pages asks for typing it.
    recorder.calls.clear();
    EXPECT_FALSE(controller.WebViewShouldStartLoadWithRequest(web, m_Double->Base() + "somewhere", 0));
    controller.processManualPinEntry("");
    controller.processManualPinEntry("7654321");
    controller.WebViewDidFailLoadWithError(web, "lost");
    controller.GetWebView()->GetCloseButton()->SendActionsForControlEvents(PlatformButton::kTouchUpInside);
    // In order, these come from the refused page, the empty PIN, the typed PIN, the failed load
    // and the close button. None of them removes the web view by itself, as the button is still
    // there to press at the end.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"request pin", "request failed", "pin 7654321",
                                                         "authorize failed", "authorize failed"}));
    controller.closeDialog();
    EXPECT_EQ(controller.GetWebView(), nullptr);
    EXPECT_EQ(controller.GetView().GetSuperview(), nullptr);
}

// Follows a log-in from the client's token through the graph request to the page that passes the
// identity to the server, then checks the answers from which no identity can be read.
TEST_F(SocialTest, FacebookLogInHandsTheIdentityToTheServer)
{
    DoubleAnswer me;
    me.body = R"({"id":"4242","name":"P"})";
    m_Double->Script("/me", me);
    // The space and the bar are there to be escaped: the page address must carry them as %20 and
    // %7C, while the header takes the token as it is.
    UseFacebookProfile("tok en|1", true);
    QVInitiateFacebookLogin();
    FacebookClient& client = QVSessionFacebook::sharedInstance().getFacebook();
    EXPECT_EQ(client.GetLastAppId(), "100000000000001");
    EXPECT_EQ(client.GetLastPermissions(), (std::vector<std::string>{"publish_stream", "offline_access"}));
    // The log-in writes the flag at once as "NO"; only a publish dialog that succeeds turns it
    // into "YES".
    EXPECT_EQ(Permission(), "NO");
    ASSERT_TRUE(RunUntil([&] { return !m_Delegate.calls.empty(); }));
    EXPECT_EQ(m_Delegate.calls, (std::vector<std::string>{"fb login " + m_Base +
                                                          "facebook_settings.cuid?facebookID=4242&"
                                                          "facebookAccessToken=tok%20en%7C1"}));
    // The token goes in a header, never in the graph request's URL.
    const std::vector<DoubleRequest> requests = m_Double->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/me");
    EXPECT_EQ(requests[0].Header("Authorization"), "OAuth tok en|1");
    EXPECT_FALSE(QVSessionFacebook::sharedInstance().getUserWasAskedForFacebookInput());

    // Answers that do not name the user as a string request no page; a failure reloads.
    struct Case
    {
        int status;
        const char* body;
        const char* call; // "" none
    };
    // An id given as a number, a list and text that is not JSON are dropped without a call. In the
    // last row the status decides: the body names the user properly, but the 500 makes it a
    // failure.
    const Case cases[] = {
        {200, R"({"id":4242})", ""},
        {200, R"(["4242"])", ""},
        {200, "not json", ""},
        {500, R"({"id":"4242"})", "fb refresh"},
    };
    for (const Case& c : cases)
    {
        DoubleAnswer answer;
        answer.status = c.status;
        answer.body = c.body;
        m_Double->Script("/me", answer);
        m_Delegate.calls.clear();
        // The double keeps its earlier requests, so a new one shows only as a higher count.
        const size_t before = m_Double->Requests().size();
        QVSessionFacebook::sharedInstance().facebookRequestUserInformation();
        // Waits for the request to arrive and for its connection to end; otherwise the rows that
        // expect no call could pass before the answer was handled.
        ASSERT_TRUE(RunUntil([&] { return m_Double->Requests().size() > before && GetRunningURLConnectionCount() == 0; }));
        // Gives a late delegate call 20 more turns to show up.
        RunUntil([] { return false; }, 20);
        EXPECT_EQ(m_Delegate.calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>())
            << c.body;
    }
    // Only the 500 is logged as an error; the three unreadable answers are not.
    EXPECT_EQ(CountLines("Facebook error: "), 1);
}

// Publishing without a log-in starts one and keeps the attachment until it is done. The test turns
// the loop one step at a time to see each stage: no dialog, then the open dialog, then its
// outcome.
TEST_F(SocialTest, FacebookPublishingWaitsForTheLogIn)
{
    struct Case
    {
        bool dialogSucceeds;
        const char* permission;
    };
    for (const Case c : {Case{true, "YES"}, Case{false, "NO"}})
    {
        // A new session has no log-in left from the round before, so each case starts from the
        // log-in again.
        QVSessionFacebook::releaseSharedInstance();
        UseFacebookProfile("token", c.dialogSucceeds);
        m_Delegate.calls.clear();
        QVInitiateFacebookPublish(R"({"name":"Dravenmoor","href":"https://example.test/"})");
        FacebookClient& client = QVSessionFacebook::sharedInstance().getFacebook();
        EXPECT_TRUE(client.GetOpenedDialogs().empty()); // the log-in comes first
        RunMainRunLoopOnce();                           // logged in: the publish dialog opens
        ASSERT_EQ(client.GetOpenedDialogs().size(), 1u);
        EXPECT_EQ(Permission(), "NO");
        EXPECT_TRUE(m_Delegate.calls.empty());
        // Refers into the client's own list, so it is read before anything can open another
        // dialog.
        const FacebookClient::OpenedDialog& dialog = client.GetOpenedDialogs()[0];
        EXPECT_EQ(dialog.action, "stream.publish");
        // The attachment goes through exactly as the page supplied it.
        EXPECT_EQ(dialog.params, (std::map<std::string, std::string>{
                                     {"api_key", "100000000000001"},
                                     {"user_message_prompt", "Share on Facebook"},
                                     {"action_links", ""},
                                     {"attachment", R"({"name":"Dravenmoor","href":"https://example.test/"})"}}));
        RunMainRunLoopOnce(); // the dialog's outcome
        EXPECT_EQ(Permission(), c.permission);
        // The page is refreshed whether the dialog succeeded or not; only the permission flag
        // tells the two apart.
        EXPECT_EQ(m_Delegate.calls, std::vector<std::string>{"fb refresh"});
        EXPECT_TRUE(m_Double->Requests().empty()); // no identity request in publish mode
    }
    // The data store was written with the flag.
    QVDataStore::ReleaseSharedInstance();
    EXPECT_EQ(Permission(), "NO");
}

TEST_F(SocialTest, FacebookLogOutAndUnfinishedLogIn)
{
    UseFacebookProfile(std::nullopt, true); // the player does not complete the log-in
    QVInitiateFacebookLogin();
    // The outcome of the log-in arrives on the next turn of the loop and not inside the call
    // above.
    RunMainRunLoopOnce();
    EXPECT_EQ(m_Delegate.calls, std::vector<std::string>{"fb refresh"});

    m_Delegate.calls.clear();
    QVInitiateFacebookLogout(); // from a page: show the settings page afresh
    RunMainRunLoopOnce();
    GetQVSessionServices().facebookLogoutOnClientOnly(); // the SDK user changed: nothing shown
    RunMainRunLoopOnce();
    // The single entry belongs to the first log-out. The client-only one adds nothing, even after
    // its own turn of the loop.
    EXPECT_EQ(m_Delegate.calls, std::vector<std::string>{"fb refresh " + m_Base + "facebook_settings.cuid?logout=1"});
}

// Checks which parts of a post reach the dialog. Each call opens its dialog straight away, so the
// loop is not turned here.
TEST_F(SocialTest, FacebookPostsBuiltInCode)
{
    UseFacebookProfile("token", true);
    QVSessionFacebook& facebook = QVSessionFacebook::sharedInstance();
    QVValue media = QVValue::NewArray();
    media.ArrayValue()->Append(QVValue("m.png"));
    struct Case
    {
        const char* actionName;
        const char* actionUrl;
        const char* title;
        QVValue media;
        std::map<std::string, std::string> extra; // beside api_key and the prompt
    };
    // Empty parts are left out of the attachment, and the action link needs its address: the
    // second row has the name "Play" but no address and gets no action_links. The attachments are
    // compared as text, so the order of name, media and description counts too.
    const Case cases[] = {
        {"", "", "", QVValue(), {{"attachment", R"({"description":"msg"})"}}},
        {"Play", "", "", QVValue(), {{"attachment", R"({"description":"msg"})"}}},
        {"Play", "https://p.test/", "T", media,
         {{"attachment", R"({"name":"T","media":["m.png"],"description":"msg"})"},
          {"action_links", R"([{"text":"Play","href":"https://p.test/"}])"}}},
    };
    for (const Case& c : cases)
    {
        facebook.facebookPostMessage("msg", c.title, "", "", c.actionName, c.actionUrl, c.media);
        std::map<std::string, std::string> expected = c.extra;
        expected["api_key"] = "100000000000001";
        expected["user_message_prompt"] = "Share on Facebook";
        // All the cases use one client, which keeps its earlier dialogs, so the newest is at the
        // back.
        EXPECT_EQ(facebook.getFacebook().GetOpenedDialogs().back().params, expected) << c.actionName;
    }
}

// Each row builds a host and a refresh object, sends one delegate call through the session's
// registered delegate and looks at what the host was asked to show.
TEST_F(SocialTest, PageRefreshFamily)
{
    // Takes the fixture's recorder out, so the calls reach the refresh object and the check for
    // null delegates at the end means something.
    QVClearFacebookDelegate(&m_Delegate);
    QVClearTwitterDelegate(&m_Delegate);
    const std::string current = m_Base + "profile.cuid";
    const std::string settings = m_Base + "twitter_settings.cuid";
    const std::string target = m_Base + "x.cuid";
    struct Case
    {
        QVSocialPageStyle style;
        bool pageTable;
        bool hasCurrent;
        const char* operation;
        const char* shownUrl; // "" none shown; "current", "settings" or "target"
        // Compared only when a page is shown; the rows that expect none carry 0 as filler.
        int viewType;
    };
    // A plain refresh on the phone needs both a page table and a current page; the pad needs only
    // the current page and answers a Twitter refresh with the settings page. A refresh with an
    // address or a log-in shows its target, even on a phone without a page table. On the pull tab
    // the view type is 2 for Twitter and 1 for Facebook.
    const Case cases[] = {
        {QVSocialPageStyle::kPhone, true, true, "fb refresh", "current", 1},
        {QVSocialPageStyle::kPhone, false, true, "fb refresh", "", 0},
        {QVSocialPageStyle::kPhone, true, false, "tw refresh", "", 0},
        {QVSocialPageStyle::kPad, false, true, "fb refresh", "current", 1},
        {QVSocialPageStyle::kPad, false, false, "fb refresh", "", 0},
        {QVSocialPageStyle::kPad, false, true, "tw refresh", "settings", 1},
        {QVSocialPageStyle::kPullTab, true, true, "tw refresh", "current", 2},
        {QVSocialPageStyle::kPullTab, true, true, "fb url", "target", 1},
        {QVSocialPageStyle::kPullTab, true, true, "tw login", "target", 2},
        {QVSocialPageStyle::kPhone, false, true, "fb login", "target", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.operation) + " style " + std::to_string(int(c.style)));
        PageHost host;
        host.pageTable = c.pageTable;
        if (c.hasCurrent)
            host.current = current;
        // Built after the host it works on and so destroyed before it, at the end of each round,
        // which also takes it out of the session's delegates.
        QVSocialPageRefresh refresh(host, c.style);
        refresh.registerAsSessionDelegates();
        // Copied into a string so that the comparisons below go by content and not by pointer.
        const std::string operation = c.operation;
        if (operation == "fb refresh")
            QVGetFacebookDelegate()->facebookSessionRequiredPageRefresh();
        else if (operation == "tw refresh")
            QVGetTwitterDelegate()->twitterSessionRequiredPageRefresh();
        else if (operation == "fb url")
            QVGetFacebookDelegate()->facebookSessionRequiredPageRefreshWithUrl(target);
        else if (operation == "tw login")
            QVGetTwitterDelegate()->twitterUserLogin(target);
        else
            QVGetFacebookDelegate()->facebookUserLogin(target);
        const std::string shown = c.shownUrl;
        if (shown.empty())
        {
            EXPECT_TRUE(host.shown.empty());
            continue;
        }
        ASSERT_EQ(host.shown.size(), 1u);
        const QVUIDescription& page = *host.shown[0];
        EXPECT_EQ(page._url, shown == "current" ? current : shown == "settings" ? settings : target);
        EXPECT_EQ(page._fetchPriority, 10);
        EXPECT_EQ(page._uiViewType, c.viewType);
        // Log-in pages are queued for fetching; the others are fetched afresh by the controller.
        const bool queued = QVFetchManager::sharedInstance().serverDataForURL(page._url) != nullptr;
        // The host does not fetch what it shows here, so a queued page can only have been queued
        // by the refresh object. The operation's name tells whether that is expected.
        EXPECT_EQ(queued, operation.find("login") != std::string::npos);
        // Several rows share the same target address, so a page left in the queue would be found
        // again by the next one.
        QVFetchManager::releaseSharedInstance();
    }
    // A controller that goes leaves the session's delegates.
    EXPECT_EQ(QVGetFacebookDelegate(), nullptr);
    EXPECT_EQ(QVGetTwitterDelegate(), nullptr);
}

// Measures the dialog in three orientations, then turns an open one, and finally presses the close
// button of a dialog run by a controller.
TEST_F(SocialTest, DialogGeometryFollowsTheInterface)
{
    // The page is held back so that no finished load can change the dialogs while they are
    // measured.
    DoubleAnswer held;
    held.hold = true;
    m_Double->Script("/oauth/authorize", held);
    // Both settings are shared by the whole process and are put back at the end. The checks in
    // this test are not fatal, so a failed one does not skip that.
    const bool statusBarHidden = IsStatusBarHidden();
    const int statusBarOrientation = GetStatusBarOrientation();
    // Without the status bar the whole window height counts: 480 less 10 at the top and bottom
    // gives 460, and 320 less 10 on each side gives 300.
    SetStatusBarHidden(true);
    struct Case
    {
        int orientation;
        PlatformRect bounds;
        bool turned;
    };
    // The 320 x 480 window: 300 x 460 less the margins, turned on its side in landscape.
    for (const Case& c : {Case{1, {0, 0, 300, 460}, false}, Case{3, {0, 0, 460, 300}, true},
                          Case{4, {0, 0, 460, 300}, true}})
    {
        SetStatusBarOrientation(c.orientation);
        TwitterDialog dialog(m_Double->Base() + "oauth/authorize", nullptr);
        // The bounds are in the dialog's own, unturned coordinates, so landscape swaps them to 460
        // x 300. The frame is in the window's coordinates, where a quarter turn brings them back
        // to 300 x 460 in each case.
        EXPECT_EQ(PlatformStringFromRect(dialog.GetBounds()), PlatformStringFromRect(c.bounds));
        const PlatformRect frame = dialog.GetFrame(); // the turn is in single precision
        EXPECT_NEAR(frame.x, 10, 1e-3);
        EXPECT_NEAR(frame.y, 10, 1e-3);
        EXPECT_NEAR(frame.width, 300, 1e-3);
        EXPECT_NEAR(frame.height, 460, 1e-3);
        EXPECT_EQ(dialog.GetTransform().IsIdentity(), !c.turned);
        // A square of 20 with a margin of 5 from the right edge: x is 275 upright and 435 in
        // landscape.
        EXPECT_EQ(PlatformStringFromRect(dialog.GetCloseButton()->GetFrame()),
                  PlatformStringFromRect({c.bounds.width - 25, 5, 20, 20}));
        EXPECT_EQ(dialog.GetOrientation(), c.orientation);
    }
    // Turning: the four interface orientations refit, the same one or a face-up device do not.
    SetStatusBarOrientation(3);
    TwitterDialog dialog(m_Double->Base() + "oauth/authorize", nullptr);
    // The dialog was created in orientation 3, so that one needs no turn, and 5 is no interface
    // orientation.
    EXPECT_FALSE(dialog.shouldRotateToOrientation(3));
    EXPECT_FALSE(dialog.shouldRotateToOrientation(5));
    // The notification carries nothing but its name, so the new orientation must be in place
    // before it is posted.
    SetStatusBarOrientation(1);
    PlatformNotification turned;
    turned.name = kDeviceOrientationDidChangeNotification;
    PostNotification(turned);
    EXPECT_EQ(dialog.GetOrientation(), 1);
    EXPECT_TRUE(dialog.GetTransform().IsIdentity());
    EXPECT_EQ(PlatformStringFromRect(dialog.GetBounds()), PlatformStringFromRect({0, 0, 300, 460}));

    // The close button cancels through the dialog's delegate.
    RecordingDialogDelegate recorder;
    TwitterDialogController controller(&recorder);
    OAuth oauth("key", "secret");
    controller.requestTwitterTokenDidSucceed(oauth);
    // Drops what opening the dialog may have reported, so that only the button's call is compared.
    recorder.calls.clear();
    controller.GetWebView()->GetCloseButton()->SendActionsForControlEvents(PlatformButton::kTouchUpInside);
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"authorize failed"});
    SetStatusBarHidden(statusBarHidden);
    SetStatusBarOrientation(statusBarOrientation);
}

TEST(SocialURLs, TokenCarryingAddresses)
{
    // A token parameter counts only under its full name in the query, in first or later position.
    // "notwitterToken" merely ends in the name, and in the fifth address the name is part of the
    // path, so neither counts.
    const std::pair<const char*, bool> cases[] = {
        {"https://h/a/twitter_settings.cuid?twitterToken=a&twitterSecretToken=b", true},
        {"https://h/a/facebook_settings.cuid?facebookID=1&facebookAccessToken=t", true},
        {"https://h/a/x.cuid?a=1&twitterSecretToken=b", true},
        {"https://h/a/x.cuid?notwitterToken=1", false},
        {"https://h/a/twitterToken=1", false},
        {"https://h/a/twitter_settings.cuid?logout=1", false},
    };
    for (const auto& [url, carries] : cases)
        EXPECT_EQ(QVURLCarriesSocialToken(url), carries) << url;
}

// The double as both Twitter hosts: the allow link leads to the PIN page, or,
// with manualPin, to a page that shows no readable PIN.
class TwitterLogInTest : public SocialTest
{
protected:
    // Swaps the fixture's recorder for a real page refresh on the phone, so the session's calls
    // show pages that are then fetched from the double.
    void SetUp() override
    {
        SocialTest::SetUp();
        QVClearFacebookDelegate(&m_Delegate);
        QVClearTwitterDelegate(&m_Delegate);
        m_Host.fetchShown = true;
        // Gives a plain refresh a page to reload; without a current page it would show nothing.
        m_Host.current = m_Base + "profile.cuid";
        m_Refresh.registerAsSessionDelegates();
        // The responder reads manualPin at each request, so a test may set the flag after SetUp.
        // It captures the fixture, which outlives the double because TearDown destroys that first.
        m_Double->Respond([this](const DoubleRequest& request, DoubleAnswer& answer) {
            SocialEndpointValues values;
            values.pinReadable = !manualPin;
            return AnswerSocialRequest(values, request, answer);
        });
    }
    void TearDown() override
    {
        // The base class releases the services again, so releasing them twice has to work.
        ReleaseAmbrelSocialServicesForTests();
        SocialTest::TearDown();
    }
    Twitter& TheTwitter() { return QVSessionTwitter::sharedInstance().twitter(); }
    // The controller and its web view come and go during a log-in, so both are looked up afresh
    // and checked for null. A view that has stopped loading but has no content does not count as
    // showing a page.
    bool DialogShowsPage()
    {
        TwitterDialogController* controller = TheTwitter().GetDialogController();
        return controller != nullptr && controller->GetWebView() != nullptr && !controller->GetWebView()->IsLoading() &&
               !controller->GetWebView()->GetContent().empty();
    }
    // Gives the header of the first such request, or an empty string if there was none, in which a
    // search for any parameter fails.
    std::string AccessTokenRequestHeader() const
    {
        for (const DoubleRequest& request : m_Double->Requests())
            if (request.target == "/oauth/access_token")
                return request.Header("Authorization");
        return std::string();
    }

    bool manualPin = false;
    // Must stay ahead of m_Refresh, which is built on it: members are created in this order and
    // destroyed in reverse.
    PageHost m_Host;
    QVSocialPageRefresh m_Refresh{m_Host, QVSocialPageStyle::kPhone};
};

// One run through the whole life of a linked account: the log-in, the storing of the tokens, a
// status update, the log-out and a later start. Each part uses what the one before left, so they
// cannot be reordered.
TEST_F(TwitterLogInTest, PinFoundOnThePageLinksTheAccountAndLogOutForgetsIt)
{
    const size_t windowViews = GetApplicationWindow().GetSubviews().size();
    QVInitiateTwitterLogin();
    // The controller is there as soon as the log-in starts, before the double has answered with a
    // request token.
    ASSERT_NE(TheTwitter().GetDialogController(), nullptr);
    EXPECT_EQ(GetApplicationWindow().GetSubviews().size(), windowViews + 1); // the dimming view
    ASSERT_TRUE(RunUntil([&] { return DialogShowsPage(); }));
    PlatformWebView& web = *TheTwitter().GetDialogController()->GetWebView();
    EXPECT_EQ(web.GetURL(), m_Double->Base() + "oauth/authorize?oauth_token=RT1");
    ASSERT_EQ(web.GetLinks().size(), 1u);
    web.FollowLink(web.GetLinks()[0]);

    // Written as the double sees it, from the root. Further down, substr(8) cuts off "/ambrel/",
    // because m_Base already ends with it.
    const std::string settingsPage = "/ambrel/twitter_settings.cuid?twitterToken=AT-9&twitterSecretToken=AS9";
    ASSERT_TRUE(RunUntil([&] { return Requested(settingsPage); })) << ::testing::PrintToString(Targets());
    // The PIN was read from the page without any typing and goes out together with the request
    // token.
    EXPECT_NE(AccessTokenRequestHeader().find("oauth_verifier=\"7654321\""), std::string::npos);
    EXPECT_NE(AccessTokenRequestHeader().find("oauth_token=\"RT1\""), std::string::npos);
    // The controller goes once the account is linked and takes the dimming view with it, so the
    // window is back to its earlier number of views.
    ASSERT_TRUE(RunUntil([&] { return TheTwitter().GetDialogController() == nullptr; }));
    EXPECT_EQ(GetApplicationWindow().GetSubviews().size(), windowViews);
    // The settings page carries the tokens: shown, but never archived.
    RunUntil([&] { return QVFetchManager::sharedInstance().statusForURL(m_Base + settingsPage.substr(8)) == 1; });
    EXPECT_EQ(QVFetchManager::sharedInstance().statusForURL(m_Base + settingsPage.substr(8)), 1);
    for (const ServerDataRef& kept : QVFetchManager::sharedInstance().permanentCache())
        EXPECT_FALSE(QVURLCarriesSocialToken(kept->_url)) << kept->_url;

    std::string stored;
    EXPECT_TRUE(ReadCredential("oauth_token", stored));
    EXPECT_EQ(stored, "AT-9");
    UserDefaultsValue value;
    // The access token is kept in the credential store alone and must not turn up in the user
    // defaults as well.
    EXPECT_FALSE(GetStandardUserDefaults().Get("oauth_token", value));
    EXPECT_TRUE(TheTwitter().GetOAuth().get_oauth_token_authorized());

    // A status update signed with the access token.
    QVSessionTwitter::sharedInstance().twitterPostMessage("ab", "c", std::vector<std::string>());
    ASSERT_TRUE(RunUntil([&] { return Requested("/1/statuses/update.json"); }));
    for (const DoubleRequest& request : m_Double->Requests())
        if (request.target == "/1/statuses/update.json")
        {
            EXPECT_EQ(request.method, "POST");
            // The two texts are joined by a space and a hash tag is added, so the status reads "ab
            // c #pellawind" before it is encoded.
            EXPECT_EQ(request.body, "status=ab%20c%20%23pellawind");
            EXPECT_NE(request.Header("Authorization").find("oauth_token=\"AT-9\""), std::string::npos);
        }

    QVInitiateTwitterLogout();
    ASSERT_TRUE(RunUntil([&] { return Requested("/ambrel/twitter_settings.cuid?logout=1"); }));
    EXPECT_FALSE(Requested("/oauth/logout")); // nothing is sent to Twitter
    // A later run starts signed out.
    ReleaseAmbrelSocialServicesForTests();
    // With the shared session gone, this object can learn of an account only from the stores,
    // which the log-out must have emptied.
    Twitter later;
    EXPECT_FALSE(later.GetOAuth().get_oauth_token_authorized());
    EXPECT_EQ(later.GetOAuth().get_oauth_token(), "");
    EXPECT_EQ(later.GetOAuth().get_user_id(), "");
}

// Covers the log-in in which the player types the PIN on the SDK's own page, and then two that end
// early.
TEST_F(TwitterLogInTest, TypedPinAndFailedStarts)
{
    // Set before the log-in, so the double already leaves out the readable PIN when the allow link
    // is followed.
    manualPin = true;
    QVInitiateTwitterLogin();
    ASSERT_TRUE(RunUntil([&] { return DialogShowsPage(); }));
    PlatformWebView* web = TheTwitter().GetDialogController()->GetWebView();
    web->FollowLink(web->GetLinks()[0]);
    // The finished page has neither a form nor a PIN that can be read, which is how the controller
    // decides that the player must type it.
    ASSERT_TRUE(RunUntil([&] { return DialogShowsPage() && TheTwitter().GetDialogController()->IsPinDisplayed(); }));
    // Any link now asks for the PIN on the SDK's own page; the dialog closes, its controller stays.
    web = TheTwitter().GetDialogController()->GetWebView();
    web->FollowLink(web->GetLinks()[0]);
    ASSERT_TRUE(RunUntil([&] { return Requested("/ambrel/twitter_pin.cuid"); }));
    // The controller has to outlive its dialog, because it is the one that takes the typed PIN.
    ASSERT_NE(TheTwitter().GetDialogController(), nullptr);
    EXPECT_EQ(TheTwitter().GetDialogController()->GetWebView(), nullptr);
    QVInitiateTwitterProcessPin("7654321");
    ASSERT_TRUE(RunUntil([&] { return Requested("/ambrel/twitter_settings.cuid?twitterToken=AT-9&twitterSecretToken=AS9"); }));
    EXPECT_NE(AccessTokenRequestHeader().find("oauth_verifier=\"7654321\""), std::string::npos);

    // A refused request token and an empty typed PIN end the log-in: the page on screen reloads.
    for (const bool emptyPin : {false, true})
    {
        DoubleAnswer refused;
        refused.status = 401;
        // Takes out the social responder, so the answer scripted on the next line decides the
        // request-token exchange.
        m_Double->Respond(nullptr);
        m_Double->Script("/oauth/request_token", emptyPin ? DoubleAnswer() : refused);
        // The pages of the log-in above, or of the round before, must not count towards the single
        // reload expected below.
        m_Host.shown.clear();
        QVInitiateTwitterLogin();
        // Handed over before the loop has turned, so this log-in ends before any answer to its
        // request for a token has been handled.
        if (emptyPin)
            QVInitiateTwitterProcessPin("");
        ASSERT_TRUE(RunUntil([&] { return TheTwitter().GetDialogController() == nullptr; }));
        ASSERT_EQ(m_Host.shown.size(), 1u);
        // The settings page was the last one shown, so it is the current page that the refresh
        // loads again, in both rounds.
        EXPECT_EQ(m_Host.shown[0]->_url, m_Base + "twitter_settings.cuid?twitterToken=AT-9&twitterSecretToken=AS9");
    }
}
} // namespace
