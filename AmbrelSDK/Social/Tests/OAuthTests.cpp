// The OAuth 1.0 client: signatures against values worked out with other
// tools, token answers, the three exchanges against the service double over
// TLS, and the token store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AmbrelSDK/Core/Tests/AmbrelTestSupport.h"
#include "AmbrelSDK/Social/OAuth.h"
#include "Platform/CredentialStore.h"
#include "Platform/RunLoop.h"
#include "Platform/URLConnection.h"
#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

namespace
{
// The key is spelled out again in the expected strings below, and the precomputed signature
// depends on both key and secret, so changing either one means working out that signature anew.
const char* const kConsumerKey = "Ck22LettersAndDigits01";
const char* const kConsumerSecret = "Cs42LettersAndDigitsForTheTestOnly01234567";

// Keeps the outcomes in the order they arrive. The exchange test waits for the list to reach an
// exact length, so it relies on each exchange reporting once.
struct OAuthRecorder : OAuthTwitterCallbacks
{
    std::vector<std::string> calls;
    void requestTwitterTokenDidSucceed(OAuth&) override { calls.push_back("request ok"); }
    void requestTwitterTokenDidFail(OAuth&) override { calls.push_back("request failed"); }
    void authorizeTwitterTokenDidSucceed(OAuth&) override { calls.push_back("authorize ok"); }
    void authorizeTwitterTokenDidFail(OAuth&) override { calls.push_back("authorize failed"); }
};

class OAuthTest : public AmbrelTest
{
protected:
    void SetUp() override
    {
        AmbrelTest::SetUp();
        // With both sources fixed the nonce is predictable: it is the SHA-1 of the timestamp
        // followed by the random number, here of "170000000012345".
        OAuth::SetClockForTests([] { return int64_t(1700000000); });
        OAuth::SetRandomForTests([] { return uint32_t(12345); });
    }
    void TearDown() override
    {
        // The two hooks are static, so a value left in place would carry over into the tests that
        // follow.
        OAuth::SetClockForTests(nullptr);
        OAuth::SetRandomForTests(nullptr);
        unsetenv("ZORVA_CA_FILE");
        m_Double.reset();
        AmbrelTest::TearDown();
    }

    // The double over TLS as both Twitter hosts.
    OAuthTwitterHosts UseDouble()
    {
        m_Double = std::make_unique<ServiceDouble>(true, 60.0);
        EXPECT_TRUE(m_Double->IsListening());
        // Must be set before the first exchange, so that the TLS connections can accept the
        // double's certificate.
        setenv("ZORVA_CA_FILE", m_Double->CAFile().c_str(), 1);
        std::string host = m_Double->Base().substr(8);
        host.pop_back();
        return {host, host};
    }
    // Needs UseDouble first, since m_Double is null until then. A second answer for the same path
    // replaces the first, which the refused and then accepted PIN relies on.
    void Answer(const std::string& path, int status, const std::string& body)
    {
        DoubleAnswer answer;
        answer.status = status;
        answer.body = body;
        m_Double->Script(path, answer);
    }
    // Turns the main loop up to 5000 times with a pause of one millisecond, so it gives up after
    // about five seconds at the earliest. A condition that holds is evaluated once more for the
    // result, so it must have no side effects.
    static bool RunUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 5000 && !condition(); ++i)
        {
            RunMainRunLoopOnce();
            usleep(1000);
        }
        return condition();
    }

    std::unique_ptr<ServiceDouble> m_Double;
};

TEST_F(OAuthTest, RequestTokenSignatureBaseAndHeader)
{
    OAuth oauth(kConsumerKey, kConsumerSecret);
    const std::string url = "https://web.example.test/oauth/request_token";
    // Worked out with Python's hashlib and hmac, and `openssl dgst -sha1 -hmac "<secret>&" -binary | base64`.
    const std::string nonce = "56d680ff1e9b1b11493067551c386e3c7f7f3d7e";
    EXPECT_EQ(OAuth::sha1("170000000012345"), nonce);
    // The parameters are sorted by name, joined and then encoded as a whole, which turns each "="
    // into %3D and each "&" into %26. The caller's oauth_callback therefore sorts ahead of
    // oauth_consumer_key.
    EXPECT_EQ(oauth.oauth_signature_base("GET", url, {{"oauth_callback", "oob"}}),
              "GET&https%3A%2F%2Fweb.example.test%2Foauth%2Frequest_token&oauth_callback%3Doob%26oauth_consumer_key%"
              "3DCk22LettersAndDigits01%26oauth_nonce%3D" +
                  nonce +
                  "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1700000000%26oauth_version%3D1.0");
    // The header keeps its own order instead of the sorted one: the caller's parameter follows
    // oauth_version and the signature comes last. The "=" that ends the Base64 signature is
    // written as %3D.
    EXPECT_EQ(oauth.oAuthHeaderForMethod("GET", url, {{"oauth_callback", "oob"}}, ""),
              "OAuth realm=\"\", oauth_timestamp=\"1700000000\", oauth_nonce=\"" + nonce +
                  "\", oauth_signature_method=\"HMAC-SHA1\", oauth_consumer_key=\"Ck22LettersAndDigits01\", "
                  "oauth_version=\"1.0\", oauth_callback=\"oob\", oauth_signature=\"AzIUoYCCCZWcppnPe0qY8E661I0%3D\"");
}

TEST_F(OAuthTest, StatusIsEncodedOnceInTheHeaderAndTwiceInTheBase)
{
    OAuth oauth(kConsumerKey, kConsumerSecret);
    oauth.set_oauth_token("tok");
    oauth.set_oauth_token_authorized(true);
    const std::string url = "https://api.example.test/1/statuses/update.json";
    // The header call takes the raw value and encodes it itself, while the base call below expects
    // a value that is already encoded.
    const std::string header = oauth.oAuthHeaderForMethod("POST", url, {{"status", "a b"}});
    EXPECT_NE(header.find(", oauth_version=\"1.0\", oauth_token=\"tok\", status=\"a%20b\", oauth_signature=\""),
              std::string::npos)
        << header;
    // The space becomes %20 in the caller's encoding, and the base then encodes the percent sign
    // again, which gives %2520.
    const std::string base = oauth.oauth_signature_base("POST", url, {{"status", OAuth::PercentEncode("a b")}});
    EXPECT_NE(base.find("oauth_token%3Dtok%26oauth_version%3D1.0%26status%3Da%2520b"), std::string::npos) << base;
    // Letters, digits and "-._~" pass unchanged. Everything else is escaped byte by byte in
    // upper-case hex, so the two UTF-8 bytes of "é" give %C3%A9.
    EXPECT_EQ(OAuth::PercentEncode("Az09-._~ /é"), "Az09-._~%20%2F%C3%A9");
}

TEST_F(OAuthTest, NoncesOfOneSecondDiffer)
{
    // Only the random source goes back to its default. The clock stays fixed, so a difference
    // between the nonces can come from the random part alone.
    OAuth::SetRandomForTests(nullptr);
    OAuth oauth(kConsumerKey, kConsumerSecret);
    // Building a base also renews the nonce and timestamp held by the client, and the getters then
    // report the pair just used.
    oauth.oauth_signature_base("GET", "https://x.test/", {});
    const std::string first = oauth.get_oauth_nonce();
    oauth.oauth_signature_base("GET", "https://x.test/", {});
    EXPECT_EQ(oauth.get_oauth_timestamp(), "1700000000");
    EXPECT_NE(oauth.get_oauth_nonce(), first);
    EXPECT_EQ(first.size(), 40u);
}

TEST_F(OAuthTest, TokenAnswers)
{
    OAuth oauth(kConsumerKey, kConsumerSecret);
    // The pairs may also name the user. A reader of the answer gets all four values through the
    // getters.
    oauth.ReadTokenAnswer("oauth_token=t1&oauth_token_secret=s1&user_id=42&screen_name=someone");
    EXPECT_EQ(oauth.get_oauth_token(), "t1");
    EXPECT_EQ(oauth.get_oauth_token_secret(), "s1");
    EXPECT_EQ(oauth.get_user_id(), "42");
    EXPECT_EQ(oauth.get_screen_name(), "someone");
    // No "=": nothing changes; a value ends at a second "="; the callback flag is silent, other keys are logged.
    oauth.ReadTokenAnswer("nothing here");
    EXPECT_EQ(oauth.get_oauth_token(), "t1");
    oauth.ReadTokenAnswer("oauth_token=a=b&oauth_callback_confirmed=true&extra=1");
    EXPECT_EQ(oauth.get_oauth_token(), "a");
    EXPECT_EQ(CountLines("Got unknown key from provider response. Key: \"extra\", value: \"1\""), 1);
    EXPECT_EQ(CountLines("oauth_callback_confirmed"), 0);
}

// One client goes through the exchanges in order, and each step builds on the token the step
// before left behind. The recorder is not cleared, so the expected number of calls keeps growing.
TEST_F(OAuthTest, ExchangesWithTheTwitterHosts)
{
    const OAuthTwitterHosts hosts = UseDouble();
    OAuthRecorder recorder;
    OAuth oauth(kConsumerKey, kConsumerSecret);
    oauth.set_hosts(hosts);
    oauth.set_delegate(&recorder);

    Answer("/oauth/request_token", 200, "oauth_token=req&oauth_token_secret=reqsecret&oauth_callback_confirmed=true");
    oauth.asynchronousRequestTwitterToken();
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 1; }));
    EXPECT_EQ(recorder.calls[0], "request ok");
    EXPECT_EQ(oauth.get_oauth_token(), "req");
    // A request token alone does not authorise the client; that takes the access-token exchange
    // below.
    EXPECT_FALSE(oauth.get_oauth_token_authorized());
    const DoubleRequest request = m_Double->Requests().back();
    EXPECT_EQ(request.target, "/oauth/request_token");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // header begins with this text.
    EXPECT_EQ(request.Header("Authorization").rfind("OAuth realm=\"\", oauth_timestamp=\"1700000000\"", 0), 0u);

    // A refused PIN fails and leaves the client unauthorised; an accepted one authorises it.
    Answer("/oauth/access_token", 401, "oauth_token=nope");
    oauth.asynchronousAuthorizeTwitterTokenWithVerifier("1234567");
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 2; }));
    EXPECT_EQ(recorder.calls[1], "authorize failed");
    EXPECT_FALSE(oauth.get_oauth_token_authorized());
    EXPECT_EQ(oauth.get_oauth_token(), "req");
    EXPECT_NE(m_Double->Requests().back().Header("Authorization").find("oauth_verifier=\"1234567\""),
              std::string::npos);
    Answer("/oauth/access_token", 200, "oauth_token=acc&oauth_token_secret=accsecret&user_id=7&screen_name=me");
    oauth.asynchronousAuthorizeTwitterTokenWithVerifier("1234567");
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 3; }));
    EXPECT_EQ(recorder.calls[2], "authorize ok");
    EXPECT_TRUE(oauth.get_oauth_token_authorized());
    EXPECT_EQ(oauth.get_screen_name(), "me");

    // The status goes as a form, signed with the access token; an error answer is logged as a failure.
    Answer("/1/statuses/update.json", 500, "{}");
    const size_t before = m_Double->Requests().size();
    oauth.postTwitterMessage("a b");
    // Posting a status reports nothing to the delegate, so the log line is what marks its end. The
    // recorder stays at three calls, and the last wait counts on that.
    ASSERT_TRUE(RunUntil([&] { return CountLines("postTwitterMessageFail") == 1; }));
    ASSERT_EQ(m_Double->Requests().size(), before + 1);
    const DoubleRequest post = m_Double->Requests().back();
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.body, "status=a%20b");
    EXPECT_NE(post.Header("Authorization").find("oauth_token=\"acc\""), std::string::npos);
    EXPECT_EQ(CountLines("Status posted. HTTP result code: 500"), 1);
    // Nothing secret reached the log.
    for (const char* secret : {"accsecret", "reqsecret", kConsumerSecret})
        EXPECT_EQ(CountLines(secret), 0) << secret;

    // No answer at all: the request-token exchange fails.
    m_Double.reset();
    oauth.asynchronousRequestTwitterToken();
    ASSERT_TRUE(RunUntil([&] { return recorder.calls.size() == 4; }));
    EXPECT_EQ(recorder.calls[3], "request failed");
    // The access token from before does not survive the failed attempt to start over.
    EXPECT_EQ(oauth.get_oauth_token(), "");
}

// Every step uses a new client, so what it knows after loading can only have come from the stores.
TEST_F(OAuthTest, TokenStoreKeepsSecretsInTheCredentialStore)
{
    {
        OAuth oauth(kConsumerKey, kConsumerSecret);
        oauth.ReadTokenAnswer("oauth_token=acc&oauth_token_secret=accsecret&user_id=7&screen_name=me");
        oauth.set_oauth_token_authorized(true);
        oauth.saveOAuthTwitterContextToUserDefaults();
    }
    const CredentialStore store(m_Folder + "/Library/Credentials");
    struct stat file = {}, folder = {};
    ASSERT_EQ(stat(store.GetFilePath().c_str(), &file), 0);
    ASSERT_EQ(stat((m_Folder + "/Library/Credentials").c_str(), &folder), 0);
    // The mask keeps the permission bits alone: the file is open to its owner for reading and
    // writing, and the folder to its owner only.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(Text("oauth_token"), "<none>");
    EXPECT_EQ(Text("oauth_token_secret"), "<none>");
    // The screen name is no secret and stays in the user defaults, unlike the token and its
    // secret.
    EXPECT_EQ(Text("screen_name"), "me");
    {
        OAuth oauth(kConsumerKey, kConsumerSecret);
        oauth.loadOAuthTwitterContextFromUserDefaults();
        EXPECT_TRUE(oauth.get_oauth_token_authorized());
        EXPECT_EQ(oauth.get_oauth_token(), "acc");
        EXPECT_EQ(oauth.get_oauth_token_secret(), "accsecret");
        EXPECT_EQ(oauth.get_user_id(), "7");
        // Saving the emptied client is what signs the player out for later runs; the next client
        // then loads neither token nor name.
        oauth.forget();
        oauth.saveOAuthTwitterContextToUserDefaults();
    }
    OAuth later(kConsumerKey, kConsumerSecret);
    later.loadOAuthTwitterContextFromUserDefaults();
    EXPECT_FALSE(later.get_oauth_token_authorized());
    EXPECT_EQ(later.get_oauth_token(), "");
    EXPECT_EQ(later.get_screen_name(), "");

    // A token an older version left in the user defaults moves to the credential store.
    ASSERT_TRUE(DeleteCredential("oauth_token"));
    m_Defaults->SetText("oauth_token", "old");
    OAuth moved(kConsumerKey, kConsumerSecret);
    // The move happens during the load itself: no save follows, yet the defaults have lost the
    // token and the credential store holds it.
    moved.loadOAuthContextFromUserDefaults();
    EXPECT_EQ(moved.get_oauth_token(), "old");
    EXPECT_EQ(Text("oauth_token"), "<none>");
    std::string kept;
    EXPECT_TRUE(ReadCredential("oauth_token", kept));
    EXPECT_EQ(kept, "old");
}
} // namespace
