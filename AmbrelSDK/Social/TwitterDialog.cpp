/*
 * Shows Twitter's authorisation pages over the application and watches them for the PIN. The
 * controller first puts up a dimmed view with a spinner; once the request token arrives it opens
 * the authorize page in a TwitterDialog, a web view that sizes and turns itself. Each load is
 * checked before it starts and the page text is searched when it ends, and the outcome goes to the
 * controller's delegate. Closing the views may be repeated and leaves the controller alive, so a
 * PIN can still be typed by hand.
 */
#include "AmbrelSDK/Social/TwitterDialog.h"

#include <cmath>

#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/Social/TwitterText.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"
#include "Platform/Application.h"
#include "Platform/NotificationCenter.h"
#include "Platform/PlatformDrawing.h"

namespace
{
// The status bar turns in this time.
constexpr double kOrientationAnimationDuration = 0.3;

// The main screen less the status bar when it shows.
PlatformRect ApplicationFrame()
{
    // With a 320 by 480 window and a visible status bar, the frame is 320 by 460 and starts at y
    // 20.
    PlatformRect frame = GetApplicationWindow().GetBounds();
    if (!IsStatusBarHidden())
    {
        frame.y += 20;
        frame.height -= 20;
    }
    return frame;
}

// An empty prefix matches nothing, because compare alone would accept any address while the page
// addresses are not yet set.
bool BeginsWith(const std::string& text, const std::string& prefix)
{
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// The close button draws the theme's picture.
class CloseButton : public PlatformButton
{
public:
    // The image may be null; the button then draws nothing but stays in place.
    explicit CloseButton(std::shared_ptr<ServerImage> image) : PlatformButton(kCustom, PlatformRect()), m_Image(std::move(image)) {}
    void DrawRect(cairo_t* context, const PlatformRect& rect) override
    {
        if (m_Image != nullptr)
            DrawImageInRect(context, QVImageRef(*m_Image), GetBounds());
    }

private:
    std::shared_ptr<ServerImage> m_Image;
};
} // namespace

// The size comes first because the close button is placed from the bounds. The delegate is set
// before the load starts, so the first request is already checked by the controller.
TwitterDialog::TwitterDialog(const std::string& url, PlatformWebViewDelegate* delegate)
    : PlatformWebView(ApplicationFrame())
{
    sizeToFitOrientation(true);
    SetAutoresizingMask(kFlexibleWidth | kFlexibleHeight);
    SetScalesPageToFit(true);
    attachCloseButton();
    SetDelegate(delegate);
    LoadRequest(url);
    _orientation = QVCurrentDeviceOrientation();
    AddNotificationObserver(this, kDeviceOrientationDidChangeNotification, nullptr,
                            [this](const PlatformNotification&) { deviceOrientationDidChange(); });
}

TwitterDialog::~TwitterDialog()
{
    // The observer's callback captures this, so it must not outlive the dialog.
    RemoveNotificationObserver(this, std::string(), nullptr);
    CancelAnimationCallbacks(this);
}

void TwitterDialog::attachCloseButton()
{
    auto button = std::make_unique<CloseButton>(QVTheming::sharedInstance().getImageFromPath("images/twitter/close.png"));
    button->SetAutoresizingMask(kFlexibleLeftMargin | kFlexibleBottomMargin);
    // 5 points from the dialog's right edge in every orientation.
    const float side = GetBounds().width;
    // For a dialog 300 wide, x is 275 and the button ends at 295. The flexible left and bottom
    // margins keep it in the top right corner when the size changes.
    button->SetFrame({side - 25, 5, 20, 20});
    button->AddTarget(PlatformButton::kTouchUpInside, [this] { cancel(); });
    AddSubview(*button);
    _closeButton = std::move(button);
}

// The frame is set with a plain transform, and the rotation is put on afterwards. A 320 by 460
// frame gives a = 300 and b = 440; on an iPad, 768 by 1004 gives 594 and 783. Landscape swaps the
// sides because the rotation turns the view. SetCenter then replaces the 10, 10 origin, here with
// 160, 250.
void TwitterDialog::sizeToFitOrientation(bool transform)
{
    if (transform)
        SetTransform(PlatformAffineTransform());
    const PlatformRect frame = ApplicationFrame();
    const double scale = QVIsRunningOniPad() ? 0.8 : 1.0;
    const float a = float(std::floor(scale * frame.width) - 20);
    const float b = float(std::floor(scale * frame.height) - 20);
    _orientation = GetStatusBarOrientation();
    if (QVIsLandscape(_orientation))
        SetFrame({10, 10, b, a});
    else
        SetFrame({10, 10, a, b});
    SetCenter({float(frame.x + std::ceil(frame.width / 2)), float(frame.y + std::ceil(frame.height / 2))});
    if (transform)
        SetTransform(QVWorkaroundTransformForCurrentDeviceOrientation());
}

// Only the values 1 to 4 count as orientations to turn to; the current one needs no new layout.
bool TwitterDialog::shouldRotateToOrientation(int orientation) const
{
    if (orientation == _orientation)
        return false;
    return orientation >= 1 && orientation <= 4;
}

void TwitterDialog::deviceOrientationDidChange()
{
    if (!shouldRotateToOrientation(GetStatusBarOrientation()))
        return;
    BeginAnimations("twitterrotate", nullptr);
    SetAnimationDuration(kOrientationAnimationDuration);
    // This also records the new orientation, so a repeated notification for the same one is
    // ignored.
    sizeToFitOrientation(true);
    CommitAnimations();
}

void TwitterDialog::cancel()
{
    // The delegate is held as a web view delegate, so the cast finds its dialog side. After
    // closeDialog it is null, the cast gives null and the touch does nothing.
    if (auto* callbacks = dynamic_cast<OAuthTwitterCallbacks*>(GetDelegate()))
        callbacks->dialogDidCancel();
}

// The delegate is called without a null check, so it must be set and outlive the controller.
// Twitter passes itself and owns the controller.
TwitterDialogController::TwitterDialogController(TwitterViewControllerDelegate* delegate) : _delegate(delegate)
{
    PlatformWindow& window = GetApplicationWindow();
    window.AddSubview(GetView());
}

TwitterDialogController::~TwitterDialogController()
{
    closeDialog();
}

void TwitterDialogController::LoadView()
{
    auto* view = new PlatformView(ApplicationFrame());
    view->SetBackgroundColor({0, 0, 0, 1});
    view->SetOpaque(false);
    view->SetAlpha(0.8f);
    view->SetUserInteractionEnabled(true);
    SetView(view);
    _activityIndicator = std::make_unique<PlatformActivityIndicatorView>(PlatformActivityIndicatorView::kWhite);
    const PlatformRect bounds = view->GetBounds();
    // Centres the 40 point spinner: in a view 320 wide it runs from 140 to 180.
    _activityIndicator->SetFrame({bounds.width / 2 - 20, bounds.height / 2 - 20, 40, 40});
    view->AddSubview(*_activityIndicator);
    _activityIndicator->StartAnimating();
}

void TwitterDialogController::createWebViewWithUrl(const std::string& url)
{
    if (_activityIndicator != nullptr)
        _activityIndicator->RemoveFromSuperview();
    _twitterWebView = std::make_unique<TwitterDialog>(url, this);
    GetView().AddSubview(*_twitterWebView);
}

// A typed PIN is passed on without the check for seven digits. An empty one is reported as a
// failed request, which ends the log-in.
void TwitterDialogController::processManualPinEntry(const std::string& pin)
{
    if (!pin.empty())
        _delegate->twitterAuthoriseTokenWithVerifier(pin);
    else
        _delegate->twitterRequestTokenDidFail(*this);
}

// Finds a run of exactly seven digits with something after it: "12 and 7654321" followed by a line
// break gives "7654321", while eight digits give nothing.
std::optional<std::string> TwitterDialogController::locateAuthPinInWebView(const PlatformWebView& webView) const
{
    return QVLocateTwitterPin(webView.StringByEvaluatingJavaScriptFromString("document.body.innerText"));
}

bool TwitterDialogController::validateAuthPin(const std::optional<std::string>& pin)
{
    return QVValidateTwitterPin(pin);
}

void TwitterDialogController::closeDialog()
{
    if (_activityIndicator != nullptr)
    {
        _activityIndicator->RemoveFromSuperview();
        _activityIndicator.reset();
    }
    if (_twitterWebView != nullptr)
    {
        // Cleared before the load is stopped, so that stopping cannot come back as a failed load
        // and end the log-in.
        _twitterWebView->SetDelegate(nullptr);
        _twitterWebView->StopLoading();
        _twitterWebView->RemoveFromSuperview();
        _twitterWebView.reset();
    }
    if (IsViewLoaded())
        GetView().RemoveFromSuperview();
}

void TwitterDialogController::requestTwitterTokenDidSucceed(OAuth& oauth)
{
    const std::string apiRoot = "https://" + oauth.get_hosts().apiHost;
    // Both addresses must be set before the web view is made, since its loads are checked against
    // them.
    _authorizePage = apiRoot + "/oauth/authorize";
    _logoutPage = apiRoot + "/logout";
    // The request token goes as it came (tokens are URL-safe).
    createWebViewWithUrl(_authorizePage + "?oauth_token=" + oauth.get_oauth_token());
    _delegate->twitterRequestTokenDidSucceed(*this);
}

void TwitterDialogController::requestTwitterTokenDidFail(OAuth&)
{
    _delegate->twitterRequestTokenDidFail(*this);
}

void TwitterDialogController::authorizeTwitterTokenDidSucceed(OAuth&)
{
    _delegate->twitterAuthorizeTokenDidSucceed(*this);
}

void TwitterDialogController::authorizeTwitterTokenDidFail(OAuth&)
{
    _delegate->twitterAuthorizeTokenDidFail(*this);
}

// Closing the dialog counts as a failed authorisation, so the session hears that nobody logged in.
void TwitterDialogController::dialogDidCancel()
{
    _delegate->twitterAuthorizeTokenDidFail(*this);
}

bool TwitterDialogController::WebViewShouldStartLoadWithRequest(PlatformWebView&, const std::string& url, int)
{
    // A repeat of the last address is refused without a report, so the same request cannot end the
    // log-in twice.
    if (url == _lastUrlLoadRequest)
        return false;
    _lastUrlLoadRequest = url;
    if (BeginsWith(url, _authorizePage) || BeginsWith(url, _logoutPage))
        return true;
    // Any other address is not opened. If a page without a readable PIN or a form was seen, the
    // user is asked to type the PIN; otherwise the log-in has failed.
    if (_pinDisplayed)
        _delegate->twitterRequestPin();
    else
        _delegate->twitterAuthorizeTokenDidFail(*this);
    return false;
}

void TwitterDialogController::WebViewDidFinishLoad(PlatformWebView& webView)
{
    // The first finished load is the authorize page itself, before the user has answered, so it is
    // not searched.
    if (_firstLoad)
    {
        _firstLoad = false;
        return;
    }
    const std::optional<std::string> pin = locateAuthPinInWebView(webView);
    // No valid PIN and no form on the page suggests a PIN that could not be read. The flag makes
    // the next foreign address lead to manual entry instead of a failure.
    if (validateAuthPin(pin))
        _delegate->twitterAuthoriseTokenWithVerifier(*pin);
    else if (webView.StringByEvaluatingJavaScriptFromString("document.forms.length") == "0")
        _pinDisplayed = true;
}

void TwitterDialogController::WebViewDidFailLoadWithError(PlatformWebView&, const std::string&)
{
    _delegate->twitterAuthorizeTokenDidFail(*this);
}
