#pragma once
// The SDK's OAuth 1.0 client for the Twitter hosts: one consumer, at most one
// token, requests signed with HMAC-SHA1, and the three exchanges of a PIN
// log-in (request token for out-of-band authorisation, access token for the
// PIN, status update). Answers arrive on the main thread through the run
// loop. The token and its secret are kept in the platform's credential store;
// the authorised flag, the user id and the screen name in the user defaults.
//
// Answers with a status outside 2xx count as failed exchanges: the token
// exchanges tell the delegate of the failure and keep the client unauthorised.
// Nonces come from OpenSSL's generator. Tokens, secrets and signatures are
// never logged. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class OAuth;

// The delegate of a log-in. Every call has a no-op default, so a delegate
// answers only what it wants.
class OAuthTwitterCallbacks
{
public:
    virtual ~OAuthTwitterCallbacks() = default;
    virtual void requestTwitterTokenDidSucceed(OAuth& oauth) {}
    virtual void requestTwitterTokenDidFail(OAuth& oauth) {}
    virtual void authorizeTwitterTokenDidSucceed(OAuth& oauth) {}
    virtual void authorizeTwitterTokenDidFail(OAuth& oauth) {}
    // The authorisation page's close button (the Twitter dialog).
    virtual void dialogDidCancel() {}
};

// The Twitter hosts ("host" or "host:port"), each reached over HTTPS, and the
// consumer: from the SDK settings' "twitterWebHost", "twitterAPIHost",
// "twitterConsumerKey" and "twitterConsumerSecret".
struct OAuthTwitterHosts
{
    std::string webHost; // token endpoints
    std::string apiHost; // authorisation page, log-out, status update
};
OAuthTwitterHosts GetOAuthTwitterHostsFromSettings();
bool GetOAuthConsumerFromSettings(std::string& key, std::string& secret);

class OAuth
{
public:
    typedef std::map<std::string, std::string> Parameters;

    OAuth(const std::string& consumerKey, const std::string& consumerSecret);
    ~OAuth();
    OAuth(const OAuth&) = delete;
    OAuth& operator=(const OAuth&) = delete;

    // The "Authorization" header's value for a request; the first form signs
    // with the token's secret when the client is authorised, else with none.
    std::string oAuthHeaderForMethod(const std::string& method, const std::string& url, const Parameters& params);
    std::string oAuthHeaderForMethod(const std::string& method, const std::string& url, const Parameters& params,
                                     const std::string& tokenSecret);
    // The signature base for percent-encoded parameters; makes a new
    // timestamp and nonce.
    std::string oauth_signature_base(const std::string& method, const std::string& url,
                                     const Parameters& encodedParams);
    std::string oauth_authorization_header(const std::string& signature, const Parameters& encodedParams) const;
    // The protocol parameters' names in header order.
    std::vector<std::string> oauth_base_components() const;
    static std::string sha1(const std::string& text);
    // The encoding of parameters and URLs: every byte but letters, digits,
    // "-", ".", "_" and "~" as "%" and two upper-case hex digits.
    static std::string PercentEncode(const std::string& text);

    // Back to no token.
    void forget();

    void asynchronousRequestTwitterToken();
    void asynchronousAuthorizeTwitterTokenWithVerifier(const std::string& pin);
    void postTwitterMessage(const std::string& status);
    // A token answer's key the client does not hold: logged (but
    // "oauth_callback_confirmed") and dropped.
    void setValueForUndefinedKey(const std::string& value, const std::string& key);
    // Reads a token answer's "key=value" pairs into the fields.
    void ReadTokenAnswer(const std::string& body);

    // The stored token: the plain forms carry the token, its secret and the
    // authorised flag; the Twitter forms also the user id and the screen name.
    void loadOAuthContextFromUserDefaults();
    void loadOAuthTwitterContextFromUserDefaults();
    void saveOAuthContextToUserDefaults() { saveOAuthContextToUserDefaults(*this); }
    void saveOAuthTwitterContextToUserDefaults() { saveOAuthTwitterContextToUserDefaults(*this); }
    static void saveOAuthContextToUserDefaults(const OAuth& oauth);
    static void saveOAuthTwitterContextToUserDefaults(const OAuth& oauth);

    const std::string& get_oauth_consumer_key() const { return oauth_consumer_key; }
    const std::string& get_oauth_signature_method() const { return oauth_signature_method; }
    const std::string& get_oauth_timestamp() const { return oauth_timestamp; }
    const std::string& get_oauth_nonce() const { return oauth_nonce; }
    const std::string& get_oauth_version() const { return oauth_version; }
    const std::string& get_oauth_token() const { return oauth_token; }
    const std::string& get_oauth_token_secret() const { return oauth_token_secret; }
    const std::string& get_user_id() const { return user_id; }
    const std::string& get_screen_name() const { return screen_name; }
    bool get_oauth_token_authorized() const { return oauth_token_authorized; }
    OAuthTwitterCallbacks* get_delegate() const { return delegate; }
    void set_oauth_token(const std::string& value) { oauth_token = value; }
    void set_oauth_token_secret(const std::string& value) { oauth_token_secret = value; }
    void set_user_id(const std::string& value) { user_id = value; }
    void set_screen_name(const std::string& value) { screen_name = value; }
    void set_oauth_token_authorized(bool value) { oauth_token_authorized = value; }
    void set_delegate(OAuthTwitterCallbacks* value) { delegate = value; }
    void set_hosts(const OAuthTwitterHosts& hosts) { m_Hosts = hosts; }
    const OAuthTwitterHosts& get_hosts() const { return m_Hosts; }

    // Tests fix the clock (seconds since 1970) and the nonce's random part; null restores them.
    static void SetClockForTests(std::function<int64_t()> clock);
    static void SetRandomForTests(std::function<uint32_t()> random);

private:
    class Exchange;
    friend class Exchange;
    void Send(const std::string& url, const std::string& header, const std::string* statusForm, int kind);
    void Finished(int kind, int status, const std::string& body);
    void Failed(int kind);

    std::string oauth_consumer_key;
    std::string oauth_consumer_secret;
    std::string oauth_signature_method;
    std::string oauth_timestamp;
    std::string oauth_nonce;
    std::string oauth_version;
    std::string oauth_token;
    std::string oauth_token_secret;
    std::string user_id;
    std::string screen_name;
    bool oauth_token_authorized = false;
    OAuthTwitterCallbacks* delegate = nullptr;

    OAuthTwitterHosts m_Hosts;
    // Exchanges still running hold this; it is cleared when the client goes.
    std::shared_ptr<OAuth*> m_Self;
};
