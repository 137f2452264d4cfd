/*
 * Checks how a link becomes calls on a dispatch target. The recording target writes one text line
 * per operation in call order, and the Dispatch helpers clear that log, run QVDispatchLink with a
 * fixed list of affiliate hosts and return the log, so an expectation compares a whole ordered
 * sequence. The target also feeds state back: the shown page's URL, the form models stored by URL
 * and the reply to a challenge. The tests start with the link text alone, then add a shown page,
 * form and picture flags, and end with the URL and rectangle parsing functions.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/UI/QVLinkDispatcher.h"

namespace
{
// Records every operation the dispatcher calls, one line each.
struct RecordingTarget : QVLinkDispatchTarget
{
    // Expectations compare this list as a whole, so a missing call, an extra call or a changed
    // order fails the test.
    std::vector<std::string> calls;
    // Empty stands for no page on screen. A model is found only if this URL is also a key in
    // models.
    std::optional<std::string> shownUrl;
    // formModelForUrl hands out pointers into this map, so an entry must stay in place while a
    // dispatch runs.
    std::map<std::string, QVDictionary> models;
    // Set by default so that a startchallenge link goes on to open a page; a test resets it to
    // cover the path without a reply.
    std::optional<std::string> challengeReply = "https://h/challenge.cuid";

    // The quotes keep an empty string, shown as '', apart from a missing value, shown as none.
    static std::string Opt(const std::optional<std::string>& s) { return s ? "'" + *s + "'" : "none"; }
    void add(const std::string& line) { calls.push_back(line); }

    void activateGlobalNavUi(bool asGuest, const std::string& tabId, const std::optional<std::string>& url) override
    {
        add("global " + std::string(asGuest ? "guest " : "user ") + tabId + " " + Opt(url));
    }
    void activateBasicNavUi(bool withTab) override { add(withTab ? "basic tab" : "basic"); }
    void clearUrlFromCache(const std::string& url) override { add("clear " + url); }
    void initiateFacebookLogin() override { add("fb login"); }
    void initiateFacebookLogout() override { add("fb logout"); }
    void initiateFacebookPublish(const ServerDataTree* info) override
    {
        // A null info is legal here and is logged as none; the tree is dumped only when there is
        // one.
        add("fb publish " + (info ? info->dump() : std::string("none")));
    }
    void initiateTwitterLogin() override { add("tw login"); }
    void initiateTwitterLogout(const std::string& text) override { add("tw logout '" + text + "'"); }
    void initiateTwitterProcessPin(const std::optional<std::string>& pin) override { add("tw pin " + Opt(pin)); }
    void saveDataStore() override { add("save"); }
    void openSystemUrl(const std::string& url) override { add("open " + url); }
    void initiateAffiliateRedirect(const std::string& url) override { add("affiliate " + url); }
    void gameCenterLogin() override { add("gc login"); }
    void gameCenterAchievements() override { add("gc achievements"); }
    void gameCenterLeaderboards(const std::optional<std::string>& category) override
    {
        add("gc leaderboards " + Opt(category));
    }
    void gameCenterSync() override { add("gc sync"); }
    bool initiateInAppPurchase(const std::string& link) override
    {
        add("purchase " + link);
        return true;
    }
    void clearTopTableSelection() override { add("unselect"); }
    std::optional<std::string> notifyStartChallenge(const std::string& link) override
    {
        add("challenge " + link);
        return challengeReply;
    }
    std::optional<std::string> currentPageUrl() override { return shownUrl; }
    const QVDictionary* formModelForUrl(const std::string& url) override
    {
        // Uses find, not operator[], because the latter would insert an empty model for an unknown
        // URL, and a null result is how the dispatcher learns that there is no model.
        auto found = models.find(url);
        return found == models.end() ? nullptr : &found->second;
    }
    void postForm(const std::string& url, const QVDictionary& model, bool urlEncoded,
                  const std::optional<std::string>& sourceUrl, bool noStackPush) override
    {
        // The model is copied into a shared pointer because QVValue::Dictionary is given one here;
        // its description then yields text such as {"a":"x y"}. The nostack suffix appears only
        // when the flag is set, so its absence is checked too.
        add(std::string(urlEncoded ? "post encoded " : "post json ") + url + " " + QVValue::Dictionary(std::make_shared<QVDictionary>(model)).Description() + " src " +
            Opt(sourceUrl) + (noStackPush ? " nostack" : ""));
    }
    // The third argument has no name and is not logged, so no expectation here covers the source
    // URL of an earn request.
    void postEarnVirtualCurrency(const std::string& url, const QVDictionary* model,
                                 const std::optional<std::string>&) override
    {
        add("earn " + url + " " + (model ? QVValue::Dictionary(std::make_shared<QVDictionary>(*model)).Description() : std::string("none")));
    }
    void initiateImagePicker(int source, const std::string& url, const QVLinkRect& rect, PlatformView*) override
    {
        // Logs only x and height, cut to whole numbers: {{10, 20}, {30, 40}} gives 10,40. These
        // are the first and last of the four numbers, so both pairs must have been read.
        add("picker " + std::to_string(source) + " " + url +
            (rect.isNull ? " null" : " " + std::to_string(int(rect.x)) + "," + std::to_string(int(rect.height))));
    }
    void openPage(const std::string& url, bool noStackPush) override
    {
        add("page " + url + (noStackPush ? " nostack" : ""));
    }
    // The second argument is dropped, so the tests check that a post was refused and for which
    // URL, but not the text passed along.
    void reportRefusedPost(const std::string& url, const std::string&) override { add("refused " + url); }
};

// The command table uses the second host, so a match has to look beyond the first entry of the
// list.
const std::vector<std::string> kAffiliateHosts = {"aff-one.example", "aff-two.example"};

std::vector<std::string> Dispatch(RecordingTarget& target, const QVLinkUserInfo& info)
{
    // Clearing first lets one target serve several dispatches. Only the log is reset; shownUrl,
    // models and challengeReply carry over to the next call.
    target.calls.clear();
    QVDispatchLink(target, info, kAffiliateHosts);
    return target.calls;
}

// Starts from a new target with no shown page and no models, and sets nothing but the URL, so the
// result depends on the link text alone.
std::vector<std::string> Dispatch(const std::string& link)
{
    RecordingTarget target;
    QVLinkUserInfo info;
    info.url = link;
    return Dispatch(target, info);
}

// Inside EXPECT_EQ a braced list with commas would be split into several macro arguments, so
// Calls{...} is used there with a single line, and longer lists need parentheses or a table.
typedef std::vector<std::string> Calls;
} // namespace

TEST(LinkDispatcher, CommandTable)
{
    struct Case
    {
        const char* link;
        Calls calls;
    };
    // Affiliate links swap the scheme text without regard to case and throughout the link, so
    // u=Ambrel-Affiliate in the query becomes u=http as well. An ambrel-http link becomes an
    // affiliate redirect when its host is listed, as aff-two.example is, and otherwise opens as a
    // system URL; both log a save first. A leaderboard category counts only as the single
    // component after the command: /cat gives 'cat', while /cat/deeper gives none. Empty and
    // one-letter links must produce no call at all.
    const Case cases[] = {
        {"ambrel://activateui", {"global user profiletab none"}},
        {"ambrel://activateuiasguest", {"global guest profiletab none"}},
        // A query after the command matches no exact row: a page.
        {"ambrel://activateui?x", {"page ambrel://activateui?x"}},
        {"ambrel-activateui://https://h/p.cuid", {"global user profiletab 'https://h/p.cuid'"}},
        {"ambrel-activateuiasguest://https://h/p.cuid", {"global guest profiletab 'https://h/p.cuid'"}},
        {"ambrel://deactivateui", {"basic tab"}},
        {"ambrel://facebooklogin", {"clear ambrel://facebooklogin", "fb login"}},
        {"ambrel://facebooklogout", {"clear ambrel://facebooklogout", "fb logout"}},
        {"ambrel://facebookpublish?x=1", {"fb publish none"}},
        {"ambrel://twitterlogin", {"clear ambrel://twitterlogin", "tw login"}},
        {"ambrel://twitterlogout", {"tw logout ''"}},
        {"ambrel://twitterlogout/all", {"tw logout '/all'"}},
        {"ambrel://twitterpin", {"tw pin none"}},
        {"itms://store/app", {"save", "open itms://store/app"}},
        {"ambrel-affiliate://x.example/a?u=Ambrel-Affiliate", {"save", "affiliate http://x.example/a?u=http"}},
        {"AMBREL-HTTP://x.example/a", {"page AMBREL-HTTP://x.example/a"}}, // rows test case-sensitively
        {"ambrel-http://x.example/a", {"save", "open http://x.example/a"}},
        {"ambrel-http://aff-two.example/r?id=1", {"save", "affiliate http://aff-two.example/r?id=1"}},
        {"ambrel-earnvc://h.example/earn", {"earn https://h.example/earn none"}},
        {"ambrel://gamecenterlogin", {"gc login", "unselect"}},
        {"ambrel://gamecenterachievements", {"gc achievements", "unselect"}},
        {"ambrel://gamecenterleaderboards/cat", {"gc leaderboards 'cat'", "unselect"}},
        {"ambrel://gamecenterleaderboards", {"gc leaderboards none", "unselect"}},
        {"ambrel://gamecenterleaderboards/cat/deeper", {"gc leaderboards none", "unselect"}},
        {"ambrel://gamecentersync", {"gc sync"}},
        {"ambrel://buyvirtualcurrency?productID=gold", {"purchase ambrel://buyvirtualcurrency?productID=gold"}},
        {"x", {}},
        {"", {}},
        {"ambrel://startchallenge?id=3",
         {"challenge ambrel://startchallenge?id=3", "page https://h/challenge.cuid"}},
        {"https://h/page.cuid", {"page https://h/page.cuid"}},
        // Text that forms no URL is dropped.
        {"https://h/a page.cuid", {}},
        {"no scheme", {}},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the link printed with it tells which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(Dispatch(c.link), c.calls) << c.link;
}

TEST(LinkDispatcher, LinkWithoutUrlIsIgnored)
{
    RecordingTarget target;
    QVLinkUserInfo info;
    // Asks for a form submission on purpose, so that the missing URL alone has to stop the
    // dispatch.
    info.formSubmit = true;
    EXPECT_TRUE(Dispatch(target, info).empty());
}

TEST(LinkDispatcher, TwitterPinAndEarnCurrencyReadTheShownPagesModel)
{
    RecordingTarget target;
    target.shownUrl = "https://h/pin.cuid";
    // The model is stored under the shown page's URL, not under the link's, because that is where
    // the dispatcher looks for the pin.
    target.models["https://h/pin.cuid"].Set("pinCode", "4321");
    QVLinkUserInfo info;
    info.url = "ambrel://twitterpin";
    EXPECT_EQ(Dispatch(target, info), Calls{"tw pin '4321'"});
    // The same model now goes along whole instead of one field being picked out, and the custom
    // scheme is replaced by https.
    info.url = "ambrel-earnvc://h/earn";
    EXPECT_EQ(Dispatch(target, info), Calls{"earn https://h/earn {\"pinCode\":\"4321\"}"});
}

TEST(LinkDispatcher, PageLinkModes)
{
    RecordingTarget target;
    target.shownUrl = "https://h/form.cuid";
    target.models["https://h/form.cuid"].Set("a", "x y");
    struct Case
    {
        const char* name;
        QVLinkUserInfo info;
        // Chooses which page is shown: form.cuid has a stored model, other.cuid has none.
        bool withModel;
        Calls calls;
    };
    // Builds a row's info in one expression: default values, then the URL, then whatever the
    // callback sets. The callback parameter is auto because each lambda has a type of its own.
    auto info = [](const char* url, auto set) {
        QVLinkUserInfo i;
        i.url = url;
        set(i);
        return i;
    };
    // A submission or picture link first clears its target and then the shown page from the cache,
    // and only then posts or opens the picker. Picture links do not need a model: the library and
    // album rows show other.cuid and still reach the picker. If several picture flags are set,
    // library (0) goes before camera (1), and camera before album (2).
    const Case cases[] = {
        {"json", info("https://h/send", [](QVLinkUserInfo& i) { i.formSubmit = true; }), true,
         {"clear https://h/send", "clear https://h/form.cuid", "post json https://h/send {\"a\":\"x y\"} src none"}},
        {"encoded", info("https://h/send", [](QVLinkUserInfo& i) {
             i.formSubmitUrlEncoded = true;
             i.noStackPush = true;
             // Must arrive as the source URL of the post; the json row leaves it unset and expects
             // none.
             i.sourceUrl = "https://h/src";
         }),
         true,
         {"clear https://h/send", "clear https://h/form.cuid",
          "post encoded https://h/send {\"a\":\"x y\"} src 'https://h/src' nostack"}},
        // The model may hold a password: an http target is refused and nothing is cleared or sent.
        {"http form", info("http://h/send", [](QVLinkUserInfo& i) { i.formSubmit = true; }), true,
         {"refused http://h/send"}},
        {"http encoded", info("http://h/send", [](QVLinkUserInfo& i) { i.formSubmitUrlEncoded = true; }), true,
         {"refused http://h/send"}},
        // Without a model the submission falls through to a page.
        {"no model", info("https://h/send", [](QVLinkUserInfo& i) { i.formSubmit = true; }), false,
         {"page https://h/send"}},
        {"camera and album", info("https://h/up", [](QVLinkUserInfo& i) {
             // Both flags are set, and the expected picker 1 shows that the camera is tested
             // before the album.
             i.imageSubmitCamera = true;
             i.imageSubmitAlbum = true;
             i.rect = "{{10, 20}, {30, 40}}";
         }),
         true,
         {"clear https://h/up", "clear https://h/form.cuid", "picker 1 https://h/up 10,40"}},
        {"library wins", info("https://h/up", [](QVLinkUserInfo& i) {
             // No rectangle is given in this row, so the picker must receive the null one.
             i.imageSubmitLibrary = true;
             i.imageSubmitCamera = true;
         }),
         false,
         {"clear https://h/up", "clear https://h/other.cuid", "picker 0 https://h/up null"}},
        {"album", info("https://h/up", [](QVLinkUserInfo& i) { i.imageSubmitAlbum = true; }), false,
         {"clear https://h/up", "clear https://h/other.cuid", "picker 2 https://h/up null"}},
        {"http picture", info("http://h/up", [](QVLinkUserInfo& i) { i.imageSubmitAlbum = true; }), false,
         {"refused http://h/up"}},
        {"nostackpush page", info("https://h/p", [](QVLinkUserInfo& i) { i.noStackPush = true; }), true,
         {"page https://h/p nostack"}},
    };
    for (const Case& c : cases)
    {
        // The target is shared by all rows and its models stay the same; switching the shown URL
        // is enough to make the model found or not.
        target.shownUrl = c.withModel ? "https://h/form.cuid" : "https://h/other.cuid";
        EXPECT_EQ(Dispatch(target, c.info), c.calls) << c.name;
    }
    // No page shown at all: the form submission opens the link as a page.
    target.shownUrl.reset();
    // The model of form.cuid is still stored, but without a shown URL there is no key to find it
    // by, so the link falls through to a page.
    EXPECT_EQ(Dispatch(target, info("https://h/send", [](QVLinkUserInfo& i) { i.formSubmit = true; })),
              Calls{"page https://h/send"});
}

TEST(LinkDispatcher, StartChallengeWithoutReplyOpensNothing)
{
    RecordingTarget target;
    // With no reply, the page line that follows the challenge line in the command table must not
    // appear.
    target.challengeReply.reset();
    QVLinkUserInfo info;
    info.url = "ambrel://startchallenge";
    EXPECT_EQ(Dispatch(target, info), Calls{"challenge ambrel://startchallenge"});
}

TEST(LinkDispatcher, UrlAndRectParsing)
{
    std::optional<QVParsedUrl> url = QVParseUrl("HTTPS://user@h.example:8443/a/b?q=1#f");
    // Stops the test here on failure, since the lines below dereference the optional.
    ASSERT_TRUE(url);
    // The scheme comes back in lower case although the input has HTTPS. Likewise the user and port
    // stay out of the host, and the fragment stays out of the query.
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "h.example");
    EXPECT_EQ(url->path, "/a/b");
    EXPECT_EQ(url->query, "q=1");
    // The leading slash is a component of its own, so /a/b gives three parts. The outer
    // parentheses keep the commas of the list from splitting the macro's arguments.
    EXPECT_EQ(QVUrlPathComponents(*url), (std::vector<std::string>{"/", "a", "b"}));
    // A percent sign must be followed by two hex digits, so %zz makes the whole text invalid.
    EXPECT_FALSE(QVParseUrl("https://h/%zz"));
    EXPECT_FALSE(QVParseUrl("://h"));
    EXPECT_TRUE(QVIsSecurePostTarget("https://h/x"));
    EXPECT_FALSE(QVIsSecurePostTarget("http://h/x"));
    // The scheme alone is not enough: https with an empty host is refused as a target.
    EXPECT_FALSE(QVIsSecurePostTarget("https:///x"));
    EXPECT_TRUE(QVParseLinkRect(std::nullopt).isNull);
    // Text that cannot be read gives the same null rectangle as no text at all, so a caller has
    // one case to test.
    EXPECT_TRUE(QVParseLinkRect(std::string("garbage")).isNull);
    QVLinkRect rect = QVParseLinkRect(std::string("{{1.5, 2}, {3, 4}}"));
    EXPECT_FALSE(rect.isNull);
    EXPECT_DOUBLE_EQ(rect.x, 1.5);
    EXPECT_DOUBLE_EQ(rect.height, 4);
    // Both Ab and aB are replaced although the search text is ab; the rest of the string keeps its
    // form.
    EXPECT_EQ(QVReplaceAllCaseInsensitive("Ab-aB-x", "ab", "z"), "z-z-x");
}
