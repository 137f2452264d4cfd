#pragma once
// The session's Facebook side: the log-in with the SDK's permissions, the
// stream-publish dialogs, the user's identity handed to the SDK server through
// its Facebook settings page, the log-out, and the "fbpermission" flag in the
// data store. Pages are shown by the Facebook delegate (QVSocialServices.h).
//
// The application id ("facebookAppId") and the graph host ("facebookGraphHost")
// come from the SDK settings file. The settings page's address carries the
// access token: it is never logged and the page is never archived.
// Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/Core/QVValue.h"
#include "Platform/FacebookClient.h"

class QVSessionFacebook : public FacebookSessionDelegate, public FacebookRequestDelegate, public FacebookDialogDelegate
{
public:
    static QVSessionFacebook& sharedInstance();
    static void releaseSharedInstance();

    QVSessionFacebook();
    ~QVSessionFacebook() override;

    FacebookClient& getFacebook() { return *_facebook; }

    // The client keeps the token in memory only; the server learns it from the settings page.
    void facebookRestoreAccessTokenAndExpirationDate() {}
    void facebookStoreAccessTokenAndExpirationDate() {}
    void facebookSyncClientTokenWithServerToken() {}

    // mode 1 log-in, 2 publish; publishInfo: the JSON text of the object to publish.
    void facebookDisplayLoginDialogForMode(int mode, const std::optional<std::string>& publishInfo);
    void facebookDisplayPublishDialog();
    void facebookPostMessage(const std::string& message, const std::string& title, const std::string& titleUrl,
                             const std::string& caption, const std::string& actionName, const std::string& actionUrl,
                             const QVValue& media);
    void facebookPostMessageWithAttachment(const std::optional<std::string>& attachment,
                                           const std::optional<std::string>& actionLinks);
    void facebookLogout(bool refresh, bool clientOnly);
    void facebookRequestUserInformation();

    // The client's reports.
    void fbDidLogin() override;
    void fbDidNotLogin(bool cancelled) override;
    void fbDidLogout() override;
    void requestDidLoad(const std::string& body) override;
    void requestDidFailWithError(const std::string& description) override;
    void dialogDidComplete() override;
    void dialogDidNotComplete() override;

    int getFacebookRequestMode() const { return _facebookRequestMode; }
    bool getUserWasAskedForFacebookInput() const { return _userWasAskedForFacebookInput; }

private:
    void SetPermission(const char* value);

    std::unique_ptr<FacebookClient> _facebook;
    int _facebookRequestMode = 0;
    std::optional<std::string> _facebookRequestInfo; // the "publishinfo" object's JSON text
    bool _userWasAskedForFacebookInput = false;
    bool _facebookDoLogoutRefresh = false;
};
