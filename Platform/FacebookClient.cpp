/*
 * Gives the game log-in, publish dialogs and graph requests, with the answers going to delegates.
 * The profile is copied once at construction; authorize, dialog and logout change the client's own
 * state and queue their answer on the run loop under the client's address, which lets the
 * destructor withdraw what is still waiting. A graph request lives apart from the client in a
 * Request that the connection reports to, and it checks that the client still exists before
 * answering. Delegates are held as plain pointers, so they must stay valid until they are answered
 * or the client is destroyed.
 */
#include "Platform/FacebookClient.h"

#include <cstdlib>

#include "Platform/RunLoop.h"
#include "Platform/URLConnection.h"

namespace
{
std::optional<FacebookClientProfile>& ProfileOverride()
{
    static std::optional<FacebookClientProfile> profile;
    return profile;
}
} // namespace

FacebookClientProfile FacebookClientProfile::FromEnvironment()
{
    FacebookClientProfile profile;
    const char* token = getenv("ZORVA_FACEBOOK_TOKEN");
    if (token != nullptr && token[0] != '\0')
        profile.loginToken = token;
    const char* dialog = getenv("ZORVA_FACEBOOK_DIALOG");
    // Unset means success, and only the exact text "cancel" makes dialogs fail: "Cancel" or an
    // empty value still succeeds.
    profile.dialogsSucceed = dialog == nullptr || std::string(dialog) != "cancel";
    return profile;
}

void SetFacebookClientProfile(const std::optional<FacebookClientProfile>& profile)
{
    ProfileOverride() = profile;
}

struct FacebookClient::Request : URLConnectionDelegate
{
    // Only tested for expiry. The client holds the one lasting shared pointer, so this expires
    // when the client's members are destroyed, even if the connection is still running.
    std::weak_ptr<FacebookClient*> client;
    FacebookRequestDelegate* delegate;
    int status = 0;
    std::string body;

    Request(std::weak_ptr<FacebookClient*> owner, FacebookRequestDelegate* target)
        : client(std::move(owner)), delegate(target)
    {
    }
    void DidReceiveResponse(URLConnection&, int64_t, int statusCode) override { status = statusCode; }
    void DidReceiveData(URLConnection&, const uint8_t* bytes, size_t count) override
    {
        body.append(reinterpret_cast<const char*>(bytes), count);
    }
    void DidFinishLoading(URLConnection&) override
    {
        if (client.expired() || delegate == nullptr)
            return;
        // The status stays 0 until a response arrives. A 204 with no body still counts as loaded
        // and hands over an empty string; a 404 becomes an error naming HTTP 404.
        if (status >= 200 && status < 300)
            delegate->requestDidLoad(body);
        else
            delegate->requestDidFailWithError("The graph request was refused (HTTP " + std::to_string(status) + ").");
    }
    void DidFailWithError(URLConnection&, const std::string& description) override
    {
        if (!client.expired() && delegate != nullptr)
            delegate->requestDidFailWithError(description);
    }
};

FacebookClient::FacebookClient(std::string graphHost)
    : m_GraphHost(std::move(graphHost)),
      m_Profile(ProfileOverride() ? *ProfileOverride() : FacebookClientProfile::FromEnvironment()),
      m_Self(std::make_shared<FacebookClient*>(this))
{
}

FacebookClient::~FacebookClient()
{
    // The action queued by authorize writes m_AccessToken through this, so it must not run once
    // the client is gone.
    CancelPerforms(this);
}

void FacebookClient::authorize(const std::string& appId, const std::vector<std::string>& permissions,
                               FacebookSessionDelegate* delegate)
{
    m_LastAppId = appId;
    m_LastPermissions = permissions;
    const std::optional<std::string> token = m_Profile.loginToken;
    // The token is stored when the queued action runs, not when authorize returns. A graph request
    // made in between still carries the earlier token.
    PerformOnMainThreadWithoutWaiting(this, [this, token, delegate] {
        if (token)
            m_AccessToken = *token;
        if (delegate == nullptr)
            return;
        if (token)
            delegate->fbDidLogin();
        else
            delegate->fbDidNotLogin(true);
    });
}

void FacebookClient::dialog(const std::string& action, const std::map<std::string, std::string>& params,
                            FacebookDialogDelegate* delegate)
{
    m_OpenedDialogs.push_back({action, params});
    const bool succeeds = m_Profile.dialogsSucceed;
    PerformOnMainThreadWithoutWaiting(this, [succeeds, delegate] {
        if (delegate == nullptr)
            return;
        if (succeeds)
            delegate->dialogDidComplete();
        else
            delegate->dialogDidNotComplete();
    });
}

void FacebookClient::requestWithGraphPath(const std::string& path, FacebookRequestDelegate* delegate)
{
    URLRequest request;
    request.url = "https://" + m_GraphHost + "/" + path;
    const std::optional<PlatformString> name = PlatformString::FromUTF8("Authorization");
    const std::optional<PlatformString> value = PlatformString::FromUTF8(("OAuth " + m_AccessToken).c_str());
    // If either text cannot be converted, the request goes out without the header.
    if (name && value)
        request.headers.emplace_back(*name, *value);
    // A request that never starts has no connection to report its failure, so the error is queued
    // here instead.
    if (URLConnection::Start(request, std::make_shared<Request>(m_Self, delegate)) == nullptr && delegate != nullptr)
        PerformOnMainThreadWithoutWaiting(
            this, [delegate] { delegate->requestDidFailWithError("The graph request could not be started."); });
}

void FacebookClient::logout(FacebookSessionDelegate* delegate, bool)
{
    m_AccessToken.clear();
    PerformOnMainThreadWithoutWaiting(this, [delegate] {
        if (delegate != nullptr)
            delegate->fbDidLogout();
    });
}
