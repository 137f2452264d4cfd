#pragma once
// The platform's Facebook client, as a stand-in of our own: the log-in and
// stream-publish dialogs answer as the profile says (nothing is shown), the
// graph request is a real HTTPS GET to the graph host, and the access token is
// held in memory only. Every report arrives on the main thread through the run
// loop, never during the call that asked for it.
//
// Profile (environment variables, read when a client is made; tests set it
// with SetFacebookClientProfile):
//   ZORVA_FACEBOOK_TOKEN   the access token a log-in dialog ends with; unset or
//                          empty: the player does not complete the log-in.
//   ZORVA_FACEBOOK_DIALOG  "cancel": the player cancels every publish dialog;
//                          otherwise the dialog succeeds.
// The token goes to the graph host in an "Authorization" header, never in a
// URL, and is never logged. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FacebookSessionDelegate
{
public:
    virtual ~FacebookSessionDelegate() = default;
    virtual void fbDidLogin() {}
    virtual void fbDidNotLogin(bool cancelled) {}
    virtual void fbDidLogout() {}
};

class FacebookRequestDelegate
{
public:
    virtual ~FacebookRequestDelegate() = default;
    // The answer's body (a JSON text) of a request that got a 2xx status.
    virtual void requestDidLoad(const std::string& body) {}
    virtual void requestDidFailWithError(const std::string& description) {}
};

class FacebookDialogDelegate
{
public:
    virtual ~FacebookDialogDelegate() = default;
    virtual void dialogDidComplete() {}
    virtual void dialogDidNotComplete() {}
};

struct FacebookClientProfile
{
    std::optional<std::string> loginToken; // none: log-ins are not completed
    bool dialogsSucceed = true;
    static FacebookClientProfile FromEnvironment();
};
// Replaces the profile of clients made from now on (none: back to the environment's).
void SetFacebookClientProfile(const std::optional<FacebookClientProfile>& profile);

class FacebookClient
{
public:
    // graphHost: "host" or "host:port", reached over HTTPS.
    explicit FacebookClient(std::string graphHost);
    ~FacebookClient();
    FacebookClient(const FacebookClient&) = delete;
    FacebookClient& operator=(const FacebookClient&) = delete;

    void authorize(const std::string& appId, const std::vector<std::string>& permissions,
                   FacebookSessionDelegate* delegate);
    void dialog(const std::string& action, const std::map<std::string, std::string>& params,
                FacebookDialogDelegate* delegate);
    void requestWithGraphPath(const std::string& path, FacebookRequestDelegate* delegate);
    // Forgets the token; expireAtFacebook only asks the service to end the session too.
    void logout(FacebookSessionDelegate* delegate, bool expireAtFacebook);
    const std::string& accessToken() const { return m_AccessToken; }

    // What the dialogs were opened with, oldest first (for tests).
    struct OpenedDialog
    {
        std::string action;
        std::map<std::string, std::string> params;
    };
    const std::vector<OpenedDialog>& GetOpenedDialogs() const { return m_OpenedDialogs; }
    const std::vector<std::string>& GetLastPermissions() const { return m_LastPermissions; }
    const std::string& GetLastAppId() const { return m_LastAppId; }

    struct Request; // one graph request's connection

private:
    std::string m_GraphHost;
    FacebookClientProfile m_Profile;
    std::string m_AccessToken;
    std::string m_LastAppId;
    std::vector<std::string> m_LastPermissions;
    std::vector<OpenedDialog> m_OpenedDialogs;
    // Requests still running hold this; it is cleared when the client goes.
    std::shared_ptr<FacebookClient*> m_Self;
};
