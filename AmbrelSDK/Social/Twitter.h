#pragma once
// The Twitter side of the SDK: the wrapper that owns the OAuth client and the
// authorisation dialog and turns the dialog's reports into session reports,
// and the session's Twitter operations (log-in, typed PIN, log-out, posts)
// with its answers, which show pages through the Twitter delegate
// (QVSocialServices.h). The consumer key and secret and the two Twitter hosts
// come from the SDK settings file. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "AmbrelSDK/Social/OAuth.h"
#include "AmbrelSDK/Social/TwitterDialog.h"

// The session's side of the wrapper; every answer is optional.
class TwitterSessionDelegate
{
public:
    virtual ~TwitterSessionDelegate() = default;
    virtual void twitterDidLogin(OAuth& oauth) {}
    virtual void twitterDidNotLogin(bool cancelled) {}
    virtual void twitterDidLogout() {}
    virtual void twitterRequestPin() {}
};

class Twitter : public TwitterViewControllerDelegate
{
public:
    // The client with the settings' consumer, its stored token loaded.
    Twitter();
    ~Twitter() override;
    Twitter(const Twitter&) = delete;
    Twitter& operator=(const Twitter&) = delete;

    void authorizeWithDelegate(TwitterSessionDelegate* delegate);
    void processManualPinEntry(const std::string& pin);
    // Forgets and saves the token; nothing is sent to Twitter.
    void logout(TwitterSessionDelegate* delegate, bool clientOnly);
    void postMessage(const std::string& text);
    void closeDialog();
    void destroyDialog();

    void twitterAuthoriseTokenWithVerifier(const std::string& pin) override;
    void twitterRequestPin() override;
    void twitterRequestTokenDidSucceed(TwitterDialogController& controller) override;
    void twitterRequestTokenDidFail(TwitterDialogController& controller) override;
    void twitterAuthorizeTokenDidSucceed(TwitterDialogController& controller) override;
    void twitterAuthorizeTokenDidFail(TwitterDialogController& controller) override;

    OAuth& GetOAuth() { return *_twitterOAuth; }
    TwitterDialogController* GetDialogController() const { return _dialogController.get(); }
    TwitterSessionDelegate* sessionDelegate() const { return _sessionDelegate; }

private:
    // Closing and destroying wait for the next pass of the run loop, so the
    // controller that reports is never released inside its own call.
    void DestroyDialogLater();
    void NotLoggedIn();

    std::unique_ptr<OAuth> _twitterOAuth;
    TwitterSessionDelegate* _sessionDelegate = nullptr;
    std::unique_ptr<TwitterDialogController> _dialogController;
};

// The session's Twitter operations and its answers to the wrapper.
class QVSessionTwitter : public TwitterSessionDelegate
{
public:
    static QVSessionTwitter& sharedInstance();
    static void releaseSharedInstance();

    QVSessionTwitter();
    Twitter& twitter() { return *_twitter; }

    // The wrapper keeps the token itself.
    void twitterRestoreAccessTokenAndExpirationDate() {}
    void twitterStoreAccessTokenAndExpirationDate() {}
    void twitterSyncClientTokenWithServerToken() {}

    void twitterLogin();
    void twitterProcessManualPinEntry(const std::string& pin);
    void twitterLogout(bool refresh, bool clientOnly);
    void twitterPostMessage(const std::string& text);
    void twitterPostMessage(const std::string& text, const std::string& url);
    void twitterPostMessage(const std::string& text, const std::string& url, const std::vector<std::string>& tagList);
    void twitterPostMessage(const std::string& text, const std::string& url, const std::string& tags);
    static std::string twitterTrimMessage(const std::string& text, int length);

    void twitterDidLogin(OAuth& oauth) override;
    void twitterDidNotLogin(bool cancelled) override;
    void twitterDidLogout() override;
    void twitterRequestPin() override;

private:
    std::unique_ptr<Twitter> _twitter;
    bool _twitterDoLogoutRefresh = false;
};

// Makes the session's Facebook and Twitter starts the pages' link commands
// reach, and the log-in handler's Facebook steps.
void InstallAmbrelSocialServices();
void ReleaseAmbrelSocialServicesForTests();
