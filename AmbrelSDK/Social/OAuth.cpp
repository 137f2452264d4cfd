/*
 * Signs Twitter requests and takes a PIN log-in from request token to access token to status post.
 * Each asynchronous call builds a URL, has oAuthHeaderForMethod sign it and passes both to Send,
 * whose Exchange gathers the answer and comes back through Finished or Failed. Those update the
 * token fields and then tell the delegate. Order matters: the PIN step signs with the token and
 * secret that the request-token answer left in the fields, and its success sets the flag that
 * makes later requests carry the token. The load and save methods move the same fields to and from
 * storage.
 */
#include "AmbrelSDK/Social/OAuth.h"

#include <algorithm>
#include <ctime>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "AmbrelSDK/Core/QVBase64.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "Platform/CredentialStore.h"
#include "Platform/URLConnection.h"
#include "Platform/UserDefaults.h"

namespace
{
// Travels as a plain int through Send and Exchange back to Finished and Failed. Both switches
// treat whatever is not one of the two token kinds as a status update, so a new kind needs its own
// case in each.
enum ExchangeKind
{
    kRequestToken,
    kAccessToken,
    kStatusUpdate,
};

// Returned by reference so that SetClockForTests can assign through it; the local static is built
// on first use, whatever the order of static initialisation.
std::function<int64_t()>& TestClock()
{
    static std::function<int64_t()> clock;
    return clock;
}

std::function<uint32_t()>& TestRandom()
{
    static std::function<uint32_t()> random;
    return random;
}

int64_t NowSeconds()
{
    // An empty std::function tests false, which is how passing null brings the system clock back.
    return TestClock() ? TestClock()() : int64_t(time(nullptr));
}

// A non-negative 31-bit number, as the nonce's second part.
uint32_t NextRandom()
{
    // A test's number is returned as it is, without the 31-bit mask below.
    if (TestRandom())
        return TestRandom()();
    uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof(value)) != 1)
        value = uint32_t(clock()); // the generator failed: the timestamp part still differs per second
    // Drops the top bit: 0xFFFFFFFF becomes 2147483647.
    return value & 0x7FFFFFFFu;
}

// 200 to 299 count as success; a 304 or a status of 0 does not.
bool IsSuccess(int status)
{
    return status >= 200 && status < 300;
}

// Header values here are ASCII (percent-encoded), always well-formed.
void AddHeader(URLRequest& request, const char* name, const std::string& value)
{
    const std::optional<PlatformString> platformName = PlatformString::FromUTF8(name);
    const std::optional<PlatformString> platformValue = PlatformString::FromUTF8(value.c_str());
    if (platformName && platformValue)
        request.headers.emplace_back(*platformName, *platformValue);
}

// The token, secret, user id and screen name keys are both the names looked for in a token answer
// and the names used in storage. Changing one breaks the parsing and also loses sight of values
// already saved.
const char* const kTokenKey = "oauth_token";
const char* const kTokenSecretKey = "oauth_token_secret";
const char* const kAuthorizedKey = "oauth_token_authorized";
const char* const kUserIdKey = "user_id";
const char* const kScreenNameKey = "screen_name";

// The secure store's item, or the copy an older version left in the user
// defaults, which moves to the secure store. Empty when there is neither.
std::string LoadSecret(const char* key)
{
    std::string value;
    if (ReadCredential(key, value))
        return value;
    UserDefaults& defaults = GetStandardUserDefaults();
    UserDefaultsValue stored;
    if (defaults.Get(key, stored) && stored.kind == UserDefaultsValue::kText)
    {
        value = stored.text;
        // The old copy goes only once the secure store has accepted the value. If that write
        // fails, the copy stays, the caller still gets the value, and the next load tries the move
        // again.
        if (WriteCredential(key, value))
        {
            defaults.Remove(key);
            defaults.Synchronize();
        }
        return value;
    }
    return std::string();
}

// A missing entry and one of another kind both read as empty text.
std::string DefaultsText(const char* key)
{
    UserDefaultsValue stored;
    if (GetStandardUserDefaults().Get(key, stored) && stored.kind == UserDefaultsValue::kText)
        return stored.text;
    return std::string();
}
} // namespace

OAuthTwitterHosts GetOAuthTwitterHostsFromSettings()
{
    return {GetQVSettings().GetEntryText("twitterWebHost"), GetQVSettings().GetEntryText("twitterAPIHost")};
}

// Both outputs are overwritten even when the answer is false, which happens as soon as either text
// is empty.
bool GetOAuthConsumerFromSettings(std::string& key, std::string& secret)
{
    key = GetQVSettings().GetEntryText("twitterConsumerKey");
    secret = GetQVSettings().GetEntryText("twitterConsumerSecret");
    return !key.empty() && !secret.empty();
}

// One exchange's connection: collects the status and the body and reports to
// the client if it is still there.
class OAuth::Exchange : public URLConnectionDelegate
{
public:
    Exchange(std::weak_ptr<OAuth*> client, int kind) : m_Client(std::move(client)), m_Kind(kind) {}
    void DidReceiveResponse(URLConnection&, int64_t, int statusCode) override { m_Status = statusCode; }
    void DidReceiveData(URLConnection&, const uint8_t* bytes, size_t count) override
    {
        // The body may come in several pieces, so each is appended and nothing is parsed before
        // DidFinishLoading.
        m_Body.append(reinterpret_cast<const char*>(bytes), count);
    }
    void DidFinishLoading(URLConnection&) override
    {
        // The lock fails once the client has been destroyed, since its m_Self was the lasting
        // owner of the pointer; the answer is then dropped.
        if (std::shared_ptr<OAuth*> client = m_Client.lock())
            (*client)->Finished(m_Kind, m_Status, m_Body);
    }
    void DidFailWithError(URLConnection&, const std::string&) override
    {
        if (std::shared_ptr<OAuth*> client = m_Client.lock())
            (*client)->Failed(m_Kind);
    }

private:
    std::weak_ptr<OAuth*> m_Client;
    int m_Kind;
    // Stays 0 when no response was seen, which lies outside 2xx, so such a finish counts as a
    // refusal.
    int m_Status = 0;
    std::string m_Body;
};

// The hosts are read from the settings once, here; later changes reach this client only through
// set_hosts. m_Self holds this object's own address, so the object must stay where it was built.
OAuth::OAuth(const std::string& consumerKey, const std::string& consumerSecret)
    : oauth_consumer_key(consumerKey), oauth_consumer_secret(consumerSecret), oauth_signature_method("HMAC-SHA1"),
      oauth_version("1.0"), m_Hosts(GetOAuthTwitterHostsFromSettings()), m_Self(std::make_shared<OAuth*>(this))
{
}

OAuth::~OAuth() = default;

void OAuth::SetClockForTests(std::function<int64_t()> clock)
{
    TestClock() = std::move(clock);
}

void OAuth::SetRandomForTests(std::function<uint32_t()> random)
{
    TestRandom() = std::move(random);
}

std::string OAuth::PercentEncode(const std::string& text)
{
    // Upper-case digits matter: the encoded text is part of what is signed, and "%2f" and "%2F"
    // would give different signatures.
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    // The bytes are taken as unsigned so that those above 127 give valid table indexes. A space,
    // 0x20, has the halves 2 and 0 and becomes "%20"; a two-byte UTF-8 character becomes two such
    // groups.
    for (const unsigned char c : text)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            encoded += char(c);
        else
        {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// Lower-case hex, 40 characters for the 20-byte digest. Here it shapes the nonce; the signature
// uses the HMAC in oAuthHeaderForMethod instead.
std::string OAuth::sha1(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::vector<std::string> OAuth::oauth_base_components() const
{
    std::vector<std::string> names = {"oauth_timestamp", "oauth_nonce", "oauth_signature_method",
                                      "oauth_consumer_key", "oauth_version"};
    // Before authorisation the token is left out, so the PIN exchange hands it over as a request
    // parameter. With the flag already set there, the header would name it twice.
    if (oauth_token_authorized)
        names.push_back("oauth_token");
    return names;
}

namespace
{
// Every name without a branch of its own is answered with the token, so a name added to
// oauth_base_components needs a branch here too.
const std::string& ProtocolValue(const OAuth& oauth, const std::string& name)
{
    if (name == "oauth_timestamp")
        return oauth.get_oauth_timestamp();
    if (name == "oauth_nonce")
        return oauth.get_oauth_nonce();
    if (name == "oauth_signature_method")
        return oauth.get_oauth_signature_method();
    if (name == "oauth_consumer_key")
        return oauth.get_oauth_consumer_key();
    if (name == "oauth_version")
        return oauth.get_oauth_version();
    return oauth.get_oauth_token();
}
} // namespace

std::string OAuth::oauth_signature_base(const std::string& method, const std::string& url,
                                        const Parameters& encodedParams)
{
    // The timestamp and nonce are stored in the fields because oauth_authorization_header reads
    // them afterwards. Calling this again between signing and building the header would send
    // values that were not signed.
    const std::string timestamp = std::to_string(NowSeconds());
    oauth_timestamp = timestamp;
    // The two numbers are joined as text before hashing: time 1000 and random 7 give the SHA-1 of
    // "10007".
    oauth_nonce = sha1(timestamp + std::to_string(NextRandom()));
    // Sorted by plain character comparison; a request parameter replaces a protocol one.
    Parameters pairs;
    for (const std::string& name : oauth_base_components())
        pairs[name] = ProtocolValue(*this, name);
    for (const auto& [name, value] : encodedParams)
        pairs[name] = value;
    std::string joined;
    for (const auto& [name, value] : pairs)
    {
        if (!joined.empty())
            joined += '&';
        joined += name + "=" + value;
    }
    // Parameter values arrive encoded and are encoded a second time with the joined text, as OAuth
    // 1.0 requires. A status of "a b" is first "status=a%20b", then "status%3Da%2520b". This
    // leaves the two "&" added here as the only bare ones after the method.
    return method + "&" + PercentEncode(url) + "&" + PercentEncode(joined);
}

std::string OAuth::oauth_authorization_header(const std::string& signature, const Parameters& encodedParams) const
{
    std::string header = "OAuth realm=\"\"";
    for (const std::string& name : oauth_base_components())
        header += ", " + name + "=\"" + PercentEncode(ProtocolValue(*this, name)) + "\"";
    // These values are already percent-encoded, so they go in unchanged; encoding them again would
    // make the header differ from the signed parameters.
    for (const auto& [name, value] : encodedParams)
        header += ", " + name + "=\"" + value + "\"";
    // Base64 can contain "+", "/" and "=", hence the encoding. The signature is added last and is
    // not part of its own base.
    header += ", oauth_signature=\"" + PercentEncode(signature) + "\"";
    return header;
}

std::string OAuth::oAuthHeaderForMethod(const std::string& method, const std::string& url, const Parameters& params)
{
    return oAuthHeaderForMethod(method, url, params, oauth_token_authorized ? oauth_token_secret : std::string());
}

std::string OAuth::oAuthHeaderForMethod(const std::string& method, const std::string& url, const Parameters& params,
                                        const std::string& tokenSecret)
{
    // Only the values are encoded; parameter names are used as given and so must need no encoding.
    Parameters encoded;
    for (const auto& [name, value] : params)
        encoded[name] = PercentEncode(value);
    // Must come before the header is built, since it makes the timestamp and nonce that the header
    // repeats.
    const std::string base = oauth_signature_base(method, url, encoded);
    // The "&" stays even without a token secret: a consumer secret "abc" alone gives the key
    // "abc&".
    const std::string key = oauth_consumer_secret + "&" + tokenSecret;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(),
         mac, &length);
    return oauth_authorization_header(QVBase64(mac, length), encoded);
}

// Clears the fields in memory only. The stored copies remain until a save method overwrites them
// with the now empty values; hosts, consumer and delegate are kept.
void OAuth::forget()
{
    oauth_token_authorized = false;
    oauth_token.clear();
    oauth_token_secret.clear();
    user_id.clear();
    screen_name.clear();
}

void OAuth::Send(const std::string& url, const std::string& header, const std::string* statusForm, int kind)
{
    URLRequest request;
    request.url = url;
    AddHeader(request, "Authorization", header);
    // The form pointer also chooses the request type: null leaves the request's default method and
    // no body, as both token exchanges want.
    if (statusForm != nullptr)
    {
        request.method = "POST";
        // The same encoding as in the signed parameter, so a space is "%20" in both and never "+".
        const std::string body = "status=" + PercentEncode(*statusForm);
        request.body.assign(body.begin(), body.end());
        AddHeader(request, "Content-Type", "application/x-www-form-urlencoded");
    }
    // A connection that cannot start is reported at once, so the delegate may hear of the failure
    // before the asynchronous call has returned.
    if (URLConnection::Start(request, std::make_shared<Exchange>(m_Self, kind)) == nullptr)
        Failed(kind);
}

void OAuth::asynchronousRequestTwitterToken()
{
    // Dropping the old token first keeps it out of the header, and leaves nothing of it behind if
    // the exchange fails.
    oauth_token_authorized = false;
    oauth_token.clear();
    oauth_token_secret.clear();
    const std::string url = "https://" + m_Hosts.webHost + "/oauth/request_token";
    const std::string header = oAuthHeaderForMethod("GET", url, {{"oauth_callback", "oob"}}, std::string());
    Send(url, header, nullptr, kRequestToken);
}

// Needs the token and secret of a finished request-token exchange. The secret is passed explicitly
// because the client is not yet authorised, and the shorter form would then sign with an empty
// one.
void OAuth::asynchronousAuthorizeTwitterTokenWithVerifier(const std::string& pin)
{
    const std::string url = "https://" + m_Hosts.webHost + "/oauth/access_token";
    const std::string header =
        oAuthHeaderForMethod("GET", url, {{"oauth_token", oauth_token}, {"oauth_verifier", pin}}, oauth_token_secret);
    Send(url, header, nullptr, kAccessToken);
}

void OAuth::postTwitterMessage(const std::string& status)
{
    const std::string url = "https://" + m_Hosts.apiHost + "/1/statuses/update.json";
    // This form picks the token's secret by the authorised flag; without authorisation the post is
    // signed with the consumer secret alone and carries no token.
    const std::string header = oAuthHeaderForMethod("POST", url, {{"status", status}});
    Send(url, header, &status, kStatusUpdate);
}

void OAuth::Finished(int kind, int status, const std::string& body)
{
    switch (kind)
    {
    case kRequestToken:
        QVLog("Request finished");
        if (!IsSuccess(status))
        {
            QVLog("Ambrel Error: the request token was refused (HTTP %d)", status);
            if (delegate != nullptr)
                delegate->requestTwitterTokenDidFail(*this);
            return;
        }
        // The fields are filled before the delegate is told, so it can read the token at once. The
        // flag stays false, as this token serves only to obtain the access token.
        ReadTokenAnswer(body);
        if (delegate != nullptr)
            delegate->requestTwitterTokenDidSucceed(*this);
        return;
    case kAccessToken:
        if (!IsSuccess(status))
        {
            QVLog("Ambrel Error: the access token was refused (HTTP %d)", status);
            // Only the flag is reset; the request token and its secret stay in the fields.
            oauth_token_authorized = false;
            if (delegate != nullptr)
                delegate->authorizeTwitterTokenDidFail(*this);
            return;
        }
        ReadTokenAnswer(body);
        // Set before the delegate call, so a delegate that saves or posts from inside it already
        // works with an authorised client.
        oauth_token_authorized = true;
        if (delegate != nullptr)
            delegate->authorizeTwitterTokenDidSucceed(*this);
        return;
    // Status updates have no delegate call; their outcome shows only in the log.
    default:
        if (IsSuccess(status))
            QVLog("postTwitterMessageSuccess");
        else
        {
            QVLog("postTwitterMessageFail");
            QVLog("Status posted. HTTP result code: %d", status);
        }
        return;
    }
}

// Reached when no HTTP answer completed. The token fields and the flag are left as they are.
void OAuth::Failed(int kind)
{
    switch (kind)
    {
    case kRequestToken:
        QVLog("Request failed");
        if (delegate != nullptr)
            delegate->requestTwitterTokenDidFail(*this);
        return;
    case kAccessToken:
        if (delegate != nullptr)
            delegate->authorizeTwitterTokenDidFail(*this);
        return;
    default:
        QVLog("postTwitterMessageFail");
        QVLog("Status posted. HTTP result code: %d", 0);
        return;
    }
}

void OAuth::ReadTokenAnswer(const std::string& body)
{
    size_t start = 0;
    // Each pass takes the text up to the next "&". For "a=1&b=2", 7 characters long, the parts
    // start at 0 and 4, then start becomes 8 and the loop ends. An empty body gives one empty
    // part, which has no "=" and is skipped.
    while (start <= body.size())
    {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string part = body.substr(start, end - start);
        start = end + 1;
        const size_t equals = part.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = part.substr(0, equals);
        // The value ends at a second "=": "k=a=b" yields "a". When a key repeats, the last value
        // wins, and a field whose key is absent keeps its earlier value.
        const size_t second = part.find('=', equals + 1);
        const std::string value =
            part.substr(equals + 1, second == std::string::npos ? std::string::npos : second - equals - 1);
        if (key == kTokenKey)
            oauth_token = value;
        else if (key == kTokenSecretKey)
            oauth_token_secret = value;
        else if (key == kUserIdKey)
            user_id = value;
        else if (key == kScreenNameKey)
            screen_name = value;
        else
            setValueForUndefinedKey(value, key);
    }
}

void OAuth::setValueForUndefinedKey(const std::string& value, const std::string& key)
{
    if (key == "oauth_callback_confirmed")
        return;
    QVLog("Got unknown key from provider response. Key: \"%s\", value: \"%s\"", key.c_str(), value.c_str());
}

void OAuth::loadOAuthContextFromUserDefaults()
{
    oauth_token = LoadSecret(kTokenKey);
    oauth_token_secret = LoadSecret(kTokenSecretKey);
    UserDefaultsValue stored;
    // A missing flag, one that is not a number and a zero all mean unauthorised, whatever token
    // was loaded.
    oauth_token_authorized = GetStandardUserDefaults().Get(kAuthorizedKey, stored) && stored.kind == UserDefaultsValue::kNumber &&
                             stored.IntValue() != 0;
}

void OAuth::loadOAuthTwitterContextFromUserDefaults()
{
    loadOAuthContextFromUserDefaults();
    user_id = DefaultsText(kUserIdKey);
    screen_name = DefaultsText(kScreenNameKey);
}

void OAuth::saveOAuthContextToUserDefaults(const OAuth& oauth)
{
    if (!WriteCredential(kTokenKey, oauth.oauth_token) || !WriteCredential(kTokenSecretKey, oauth.oauth_token_secret))
        QVLog("Ambrel Error: the Twitter token could not be stored");
    UserDefaults& defaults = GetStandardUserDefaults();
    defaults.SetInteger(kAuthorizedKey, oauth.oauth_token_authorized ? 1 : 0);
    defaults.Synchronize();
}

void OAuth::saveOAuthTwitterContextToUserDefaults(const OAuth& oauth)
{
    saveOAuthContextToUserDefaults(oauth);
    UserDefaults& defaults = GetStandardUserDefaults();
    defaults.SetText(kUserIdKey, oauth.user_id);
    defaults.SetText(kScreenNameKey, oauth.screen_name);
    defaults.Synchronize();
}
