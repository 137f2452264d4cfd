#pragma once
// The seams between the social log-ins (Facebook and Twitter, built above the
// interface) and the navigation controllers that start them and show their
// pages. The controllers call the QVInitiate... entry points for the pages'
// link commands and register themselves as the session's Facebook and Twitter
// delegates; the social services install the starts at start-up
// (InstallQVSocialStarts). Without them a start logs an error and does nothing.
// Main thread only.
#include <functional>
#include <optional>
#include <string>

// How the session asks the navigation controller on screen to show a page
// after a Facebook log-in change.
class QVFacebookDelegate
{
public:
    virtual ~QVFacebookDelegate() = default;
    // Reload the page now on screen.
    virtual void facebookSessionRequiredPageRefresh() = 0;
    // Show the page at the URL, fetched afresh.
    virtual void facebookSessionRequiredPageRefreshWithUrl(const std::string& url) = 0;
    // Fetch and show the page at the address.
    virtual void facebookUserLogin(const std::string& url) = 0;
};

// The same for Twitter.
class QVTwitterDelegate
{
public:
    virtual ~QVTwitterDelegate() = default;
    virtual void twitterSessionRequiredPageRefresh() = 0;
    virtual void twitterSessionRequiredPageRefreshWithUrl(const std::string& url) = 0;
    virtual void twitterUserLogin(const std::string& url) = 0;
};

// The delegates are not owned: a controller that goes away clears itself
// (the clear calls only clear when the given object is the one registered).
void QVSetFacebookDelegate(QVFacebookDelegate* delegate);
QVFacebookDelegate* QVGetFacebookDelegate();
void QVClearFacebookDelegate(QVFacebookDelegate* delegate);
void QVSetTwitterDelegate(QVTwitterDelegate* delegate);
QVTwitterDelegate* QVGetTwitterDelegate();
void QVClearTwitterDelegate(QVTwitterDelegate* delegate);

struct QVSocialStarts
{
    // Log-in dialog: mode 1 log-in, 2 publish (with the JSON text of the object to publish).
    std::function<void(int mode, const std::optional<std::string>& publishInfo)> facebookDisplayLoginDialog;
    std::function<void(bool refresh, bool clientOnly)> facebookLogout;
    std::function<void()> twitterLogin;
    std::function<void(bool refresh, bool clientOnly)> twitterLogout;
    std::function<void(const std::string& pin)> twitterProcessManualPinEntry;
};
void InstallQVSocialStarts(const QVSocialStarts& starts);

// The pages' link commands.
void QVInitiateFacebookLogin();
// publishInfo: the JSON text of the page's object to publish (none: nothing given).
void QVInitiateFacebookPublish(const std::optional<std::string>& publishInfo);
void QVInitiateFacebookLogout();
void QVInitiateTwitterLogin();
void QVInitiateTwitterLogout();
void QVInitiateTwitterProcessPin(const std::string& pin);

// Query parameters that carry a social token ("facebookAccessToken",
// "twitterToken", "twitterSecretToken"): pages with such URLs are never
// archived and such URLs are never logged.
bool QVURLCarriesSocialToken(const std::string& url);
