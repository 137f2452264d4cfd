#pragma once
// The Twitter authorisation dialog: a dimming view with a spinner over the
// application window while the request token comes, then a web view on the
// authorisation page. The controller finds the PIN on the pages that follow,
// keeps the web view on the authorisation and log-out pages, and reports to
// its delegate (the Twitter wrapper). During a log-in it is also the OAuth
// client's delegate. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/Social/OAuth.h"
#include "Platform/PlatformControls.h"
#include "Platform/WebView.h"

class ServerImage;
class TwitterDialogController;

// What the dialog controller reports; answered by the Twitter wrapper.
class TwitterViewControllerDelegate
{
public:
    virtual ~TwitterViewControllerDelegate() = default;
    virtual void twitterAuthoriseTokenWithVerifier(const std::string& pin) = 0;
    virtual void twitterRequestPin() = 0;
    virtual void twitterRequestTokenDidSucceed(TwitterDialogController& controller) = 0;
    virtual void twitterRequestTokenDidFail(TwitterDialogController& controller) = 0;
    virtual void twitterAuthorizeTokenDidSucceed(TwitterDialogController& controller) = 0;
    virtual void twitterAuthorizeTokenDidFail(TwitterDialogController& controller) = 0;
};

// The web view, fitted to the application frame for the interface's
// orientation, with a close button at its top right corner.
class TwitterDialog : public PlatformWebView
{
public:
    // The delegate hears of every load, the first one included.
    TwitterDialog(const std::string& url, PlatformWebViewDelegate* delegate);
    ~TwitterDialog() override;
    const char* GetClassName() const override { return "TwitterDialog"; }

    void attachCloseButton();
    void sizeToFitOrientation(bool transform);
    void deviceOrientationDidChange();
    bool shouldRotateToOrientation(int orientation) const;
    // The close button: dialogDidCancel to the delegate when it takes OAuth callbacks.
    void cancel();

    int GetOrientation() const { return _orientation; }
    PlatformButton* GetCloseButton() const { return _closeButton.get(); }

private:
    int _orientation = 0;
    std::unique_ptr<PlatformButton> _closeButton;
};

class TwitterDialogController : public PlatformViewController,
                                public OAuthTwitterCallbacks,
                                public PlatformWebViewDelegate
{
public:
    explicit TwitterDialogController(TwitterViewControllerDelegate* delegate);
    ~TwitterDialogController() override;

    // The web view on the authorisation page (the API host's "/oauth/authorize").
    void createWebViewWithUrl(const std::string& url);
    // A typed PIN; an empty one ends the log-in.
    void processManualPinEntry(const std::string& pin);
    std::optional<std::string> locateAuthPinInWebView(const PlatformWebView& webView) const;
    static bool validateAuthPin(const std::optional<std::string>& pin);
    // The web view and the dimming view go; the controller stays.
    void closeDialog();

    void requestTwitterTokenDidSucceed(OAuth& oauth) override;
    void requestTwitterTokenDidFail(OAuth& oauth) override;
    void authorizeTwitterTokenDidSucceed(OAuth& oauth) override;
    void authorizeTwitterTokenDidFail(OAuth& oauth) override;
    void dialogDidCancel() override;

    bool WebViewShouldStartLoadWithRequest(PlatformWebView& webView, const std::string& url,
                                           int navigationType) override;
    void WebViewDidFinishLoad(PlatformWebView& webView) override;
    void WebViewDidFailLoadWithError(PlatformWebView& webView, const std::string& description) override;

    TwitterDialog* GetWebView() const { return _twitterWebView.get(); }
    PlatformActivityIndicatorView* GetActivityIndicator() const { return _activityIndicator.get(); }
    bool IsPinDisplayed() const { return _pinDisplayed; }

protected:
    void LoadView() override;

private:
    std::unique_ptr<PlatformActivityIndicatorView> _activityIndicator;
    std::unique_ptr<TwitterDialog> _twitterWebView;
    std::string _lastUrlLoadRequest;
    TwitterViewControllerDelegate* _delegate;
    bool _firstLoad = true;
    bool _pinDisplayed = false;
    // The pages the web view may open: the authorisation and log-out pages.
    std::string _authorizePage;
    std::string _logoutPage;
};
