/*
 * Takes a Twitter log-in from its start to a stored token and turns the outcome into page changes.
 * twitterLogin starts a token request whose answers go to the dialog controller; the controller
 * reports to Twitter, which saves the token or gives up, tells the session, and takes the dialog
 * down on a later run loop pass. The session then asks the Twitter delegate, if one is set, to
 * show a page. Posts bypass the dialog: the text is first composed to fit and then goes to the
 * same OAuth client.
 */
#include "AmbrelSDK/Social/Twitter.h"

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/Core/QVSettings.h"
#include "AmbrelSDK/Core/QVSocialServices.h"
#include "AmbrelSDK/Core/QVURL.h"
#include "AmbrelSDK/Social/QVSessionFacebook.h"
#include "AmbrelSDK/Social/SocialNavWiring.h"
#include "AmbrelSDK/Social/TwitterText.h"
#include "Platform/RunLoop.h"

namespace
{
std::unique_ptr<QVSessionTwitter> gShared;

// A missing consumer is logged but the client is still made, so _twitterOAuth is never null and
// the methods of Twitter can use it unchecked.
std::unique_ptr<OAuth> MakeClient()
{
    std::string key, secret;
    if (!GetOAuthConsumerFromSettings(key, secret))
        QVLog("Ambrel Error: the Twitter consumer is not in the settings");
    auto client = std::make_unique<OAuth>(key, secret);
    client->loadOAuthTwitterContextFromUserDefaults();
    return client;
}

// The two parts are joined without a separator, so the base URL has to bring its own trailing
// slash.
std::string ServerPage(const std::string& path)
{
    return GetQVSettings().GetBaseURL() + path;
}
} // namespace

Twitter::Twitter() : _twitterOAuth(MakeClient()) {}

Twitter::~Twitter()
{
    // Queued calls hold a bare this, so they are cancelled before anything is torn down.
    CancelPerforms(this);
    destroyDialog();
    _twitterOAuth->saveOAuthTwitterContextToUserDefaults();
}

// A second log-in replaces the first: the old controller is detached and dropped before the new
// one is made. The client must have its new delegate before the request starts, or the answer
// would have nowhere to go.
void Twitter::authorizeWithDelegate(TwitterSessionDelegate* delegate)
{
    if (_dialogController != nullptr)
        destroyDialog();
    _sessionDelegate = delegate;
    _dialogController = std::make_unique<TwitterDialogController>(this);
    _twitterOAuth->set_delegate(_dialogController.get());
    _twitterOAuth->asynchronousRequestTwitterToken();
}

// Works while the controller exists, even with its views closed, which is the state
// twitterRequestPin leaves behind. After destroyDialog a typed PIN is dropped silently.
void Twitter::processManualPinEntry(const std::string& pin)
{
    if (_dialogController != nullptr)
        _dialogController->processManualPinEntry(pin);
}

void Twitter::logout(TwitterSessionDelegate* delegate, bool)
{
    _sessionDelegate = delegate;
    _twitterOAuth->forget();
    // Saving after forgetting replaces the stored token, which MakeClient would otherwise load
    // again for the next client.
    _twitterOAuth->saveOAuthTwitterContextToUserDefaults();
    if (_sessionDelegate != nullptr)
        _sessionDelegate->twitterDidLogout();
}

void Twitter::postMessage(const std::string& text)
{
    _twitterOAuth->postTwitterMessage(text);
}

void Twitter::closeDialog()
{
    if (_dialogController != nullptr)
        _dialogController->closeDialog();
}

void Twitter::destroyDialog()
{
    // The client holds a plain pointer to the controller, so it is cleared before the controller
    // goes; a late answer then finds no delegate.
    _twitterOAuth->set_delegate(nullptr);
    closeDialog();
    _dialogController.reset();
}

void Twitter::DestroyDialogLater()
{
    PerformOnMainThreadWithoutWaiting(this, [this] { destroyDialog(); });
}

// Failed token requests, failed page loads, the close button and an empty typed PIN all end here.
void Twitter::NotLoggedIn()
{
    if (_sessionDelegate != nullptr)
        _sessionDelegate->twitterDidNotLogin(false);
    DestroyDialogLater();
}

void Twitter::twitterAuthoriseTokenWithVerifier(const std::string& pin)
{
    _twitterOAuth->asynchronousAuthorizeTwitterTokenWithVerifier(pin);
}

void Twitter::twitterRequestPin()
{
    if (_sessionDelegate != nullptr)
        _sessionDelegate->twitterRequestPin();
    // Waits a pass because the report comes from inside a web view callback, and closeDialog
    // deletes that web view. Closing instead of destroying keeps the controller for the PIN the
    // user types next.
    PerformOnMainThreadWithoutWaiting(this, [this] { closeDialog(); });
}

// Nothing is left to do: the controller has already opened the authorize page when it reports
// this.
void Twitter::twitterRequestTokenDidSucceed(TwitterDialogController&) {}

void Twitter::twitterRequestTokenDidFail(TwitterDialogController&)
{
    NotLoggedIn();
}

void Twitter::twitterAuthorizeTokenDidSucceed(TwitterDialogController&)
{
    _twitterOAuth->saveOAuthTwitterContextToUserDefaults();
    DestroyDialogLater();
    if (_sessionDelegate != nullptr)
        _sessionDelegate->twitterDidLogin(*_twitterOAuth);
}

void Twitter::twitterAuthorizeTokenDidFail(TwitterDialogController&)
{
    NotLoggedIn();
}

QVSessionTwitter& QVSessionTwitter::sharedInstance()
{
    if (gShared == nullptr)
        gShared = std::make_unique<QVSessionTwitter>();
    return *gShared;
}

// Deleting the session deletes its Twitter, whose destructor saves the token. The next
// sharedInstance call builds a new session that loads it again.
void QVSessionTwitter::releaseSharedInstance()
{
    gShared.reset();
}

QVSessionTwitter::QVSessionTwitter() : _twitter(std::make_unique<Twitter>()) {}

void QVSessionTwitter::twitterLogin()
{
    _twitter->authorizeWithDelegate(this);
}

void QVSessionTwitter::twitterProcessManualPinEntry(const std::string& pin)
{
    _twitter->processManualPinEntry(pin);
}

void QVSessionTwitter::twitterLogout(bool refresh, bool clientOnly)
{
    // Must be set before logout, which calls twitterDidLogout before it returns, and that reads
    // the flag.
    _twitterDoLogoutRefresh = refresh;
    _twitter->logout(this, clientOnly);
}

void QVSessionTwitter::twitterPostMessage(const std::string& text)
{
    twitterPostMessage(text, std::string(), std::string());
}

void QVSessionTwitter::twitterPostMessage(const std::string& text, const std::string& url)
{
    twitterPostMessage(text, url, std::string());
}

void QVSessionTwitter::twitterPostMessage(const std::string& text, const std::string& url,
                                          const std::vector<std::string>& tagList)
{
    twitterPostMessage(text, url, QVTwitterTagText(tagList));
}

// The other overloads end here. With tags {"a", "b"} and no url, "hi" is posted as "hi #pellawind
// #a #b". An empty result, as for an empty text or a link that takes all 140 characters, posts
// nothing.
void QVSessionTwitter::twitterPostMessage(const std::string& text, const std::string& url, const std::string& tags)
{
    const std::string status = QVTwitterComposeStatus(text, url, tags);
    if (!status.empty())
        _twitter->postMessage(status);
}

std::string QVSessionTwitter::twitterTrimMessage(const std::string& text, int length)
{
    return QVTwitterTrimMessage(text, length);
}

void QVSessionTwitter::twitterDidLogin(OAuth& oauth)
{
    // The tokens are escaped like the Facebook one (URL-safe tokens stay as they are).
    const std::string address = ServerPage("twitter_settings.cuid") +
                                "?twitterToken=" + QVAddPercentEscapesToValue(oauth.get_oauth_token()) +
                                "&twitterSecretToken=" + QVAddPercentEscapesToValue(oauth.get_oauth_token_secret());
    if (QVTwitterDelegate* delegate = QVGetTwitterDelegate())
        delegate->twitterUserLogin(address);
}

void QVSessionTwitter::twitterDidNotLogin(bool)
{
    if (QVTwitterDelegate* delegate = QVGetTwitterDelegate())
        delegate->twitterSessionRequiredPageRefresh();
}

void QVSessionTwitter::twitterDidLogout()
{
    if (_twitterDoLogoutRefresh)
        if (QVTwitterDelegate* delegate = QVGetTwitterDelegate())
            delegate->twitterSessionRequiredPageRefreshWithUrl(ServerPage("twitter_settings.cuid?logout=1"));
    twitterStoreAccessTokenAndExpirationDate();
}

void QVSessionTwitter::twitterRequestPin()
{
    if (QVTwitterDelegate* delegate = QVGetTwitterDelegate())
        delegate->twitterSessionRequiredPageRefreshWithUrl(ServerPage("twitter_pin.cuid"));
}

// The callbacks look up the shared sessions when they are called, so installing them creates no
// session and they keep working after a session is released and made anew.
void InstallAmbrelSocialServices()
{
    QVSocialStarts starts;
    starts.facebookDisplayLoginDialog = [](int mode, const std::optional<std::string>& publishInfo)
    { QVSessionFacebook::sharedInstance().facebookDisplayLoginDialogForMode(mode, publishInfo); };
    starts.facebookLogout = [](bool refresh, bool clientOnly)
    { QVSessionFacebook::sharedInstance().facebookLogout(refresh, clientOnly); };
    starts.twitterLogin = [] { QVSessionTwitter::sharedInstance().twitterLogin(); };
    starts.twitterLogout = [](bool refresh, bool clientOnly)
    { QVSessionTwitter::sharedInstance().twitterLogout(refresh, clientOnly); };
    starts.twitterProcessManualPinEntry = [](const std::string& pin)
    { QVSessionTwitter::sharedInstance().twitterProcessManualPinEntry(pin); };
    InstallQVSocialStarts(starts);

    QVSessionServices services;
    services.facebookLogoutOnClientOnly = [] { QVSessionFacebook::sharedInstance().facebookLogout(false, true); };
    services.facebookSyncClientTokenWithServerToken = []
    { QVSessionFacebook::sharedInstance().facebookSyncClientTokenWithServerToken(); };
    InstallQVSessionServices(services);
    InstallSocialNavWiring();
}

void ReleaseAmbrelSocialServicesForTests()
{
    ReleaseSocialNavWiring();
    QVSessionTwitter::releaseSharedInstance();
    QVSessionFacebook::releaseSharedInstance();
    // An empty set replaces the installed starts, so none is left that would create a session
    // again.
    InstallQVSocialStarts(QVSocialStarts());
}
