/*
 * Puts short-lived views over the window: a popup delayed behind a placeholder, a redirect
 * follower, an input blocker and the image picker's underlay. Asking for a controller's view
 * builds it in LoadView, and for the first two this also starts the work: the popup's timer in
 * LoadView, the connection in ViewDidLoad. The destructors take the views off the screen and cut
 * off callbacks that could still arrive. Where an object may be inside its own callback, its
 * deletion is queued on the main thread instead of done at once.
 */
#include "AmbrelSDK/UI/QVAuxiliaryControllers.h"

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/ServerData/Theming.h"
#include "AmbrelSDK/UI/QVSessionUI.h"
#include "Platform/RunLoop.h"
#include "Platform/URLOpener.h"

namespace
{
PlatformRect ApplicationFrame()
{
    const PlatformRect bounds = GetApplicationWindow().GetBounds();
    return {0, 0, bounds.width, bounds.height};
}

// The caller owns the spinner, which the view is only given by reference, so the controllers
// remove it from the view before it is destroyed. In a 320 by 480 view the 40-point square starts
// at 140, 220, and the flexible margins keep it centred when the view is resized.
std::unique_ptr<PlatformActivityIndicatorView> CentredSpinner(PlatformView& view, PlatformActivityIndicatorView::Style style)
{
    const PlatformRect bounds = view.GetBounds();
    auto spinner = std::make_unique<PlatformActivityIndicatorView>(
        PlatformRect{bounds.width / 2 - 20, bounds.height / 2 - 20, 40, 40}, style);
    spinner->SetAutoresizingMask(PlatformView::kFlexibleLeftMargin | PlatformView::kFlexibleRightMargin |
                                 PlatformView::kFlexibleTopMargin | PlatformView::kFlexibleBottomMargin);
    view.AddSubview(*spinner);
    spinner->StartAnimating();
    return spinner;
}
} // namespace

// The delayed popup

QVWorkaroundController* QVWorkaroundController::create(PlatformView& parentView,
                                                       std::shared_ptr<QVUIDescription> description, bool workarounds,
                                                       QVModalPopupObserver* observer)
{
    // The object owns itself from here: it is deleted when no popup can be made or after the popup
    // has ended. GetView below runs LoadView, which starts the 0.2 second delay, so the fields are
    // set before it.
    auto* controller = new QVWorkaroundController;
    controller->m_ParentView = &parentView;
    controller->m_PopupUiDescription = std::move(description);
    controller->m_Workarounds = workarounds;
    controller->m_Observer = observer;
    parentView.AddSubview(controller->GetView());
    return controller;
}

QVWorkaroundController::~QVWorkaroundController()
{
    // The delayed call captures this, so it is withdrawn before the object goes.
    CancelPerforms(this);
    if (IsViewLoaded())
        GetView().RemoveFromSuperview();
}

void QVWorkaroundController::LoadView()
{
    auto* view = new PlatformView({10, 10, 1, 1});
    view->SetAlpha(0.0f);
    view->SetUserInteractionEnabled(false);
    view->SetTransform(QVWorkaroundTransformForCurrentDeviceOrientation());
    view->SetNeedsDisplay();
    SetView(view);
    PerformAfterDelay(this, 0.2, [this] { clearWorkaroundViewTimerMethod(); });
}

void QVWorkaroundController::clearWorkaroundViewTimerMethod()
{
    GetView().RemoveFromSuperview();
    // Always with workarounds, whatever the controller was given.
    if (QVModalPopupController::create(m_PopupUiDescription, *m_ParentView, true, this) == nullptr)
    {
        QVLog("[QVWorkaroundController] the popup has no data");
        // Without a popup no end will be reported, so nothing later would delete this object.
        delete this;
    }
}

void QVWorkaroundController::modalPopupFinished(QVModalPopupController* controller)
{
    if (m_Observer != nullptr)
        m_Observer->modalPopupFinished(controller);
    else
        delete controller;
    // Let go once the current callback has returned.
    PerformOnMainThreadWithoutWaiting(this, [this] { delete this; });
}

bool QVWorkaroundController::ShouldAutorotateToInterfaceOrientation(int orientation)
{
    return QVTheming::sharedInstance().shouldAutorotateToInterfaceOrientationStockAnswer(orientation);
}

// The redirect follower

struct QVRedirectViewController::Loader : URLConnectionDelegate
{
    // Set to null by the controller's destructor, since the connection shares this object and may
    // call it after the controller is gone.
    QVRedirectViewController* owner;
    explicit Loader(QVRedirectViewController* controller) : owner(controller) {}
    void DidFinishLoading(URLConnection& connection) override
    {
        if (owner != nullptr)
            owner->connectionDidFinishLoading(connection.GetFinalURL());
    }
    void DidFailWithError(URLConnection&, const std::string& description) override
    {
        if (owner != nullptr)
            owner->connectionDidFailWithError(description);
    }
};

QVRedirectViewController::QVRedirectViewController(std::function<void()> redirectDidComplete,
                                                   const std::string& redirectUrl)
    : m_StartUrl(redirectUrl), m_RedirectUrl(redirectUrl), m_RedirectDidComplete(std::move(redirectDidComplete))
{
}

QVRedirectViewController::~QVRedirectViewController()
{
    CancelPerforms(this);
    if (m_Loader)
        m_Loader->owner = nullptr;
    if (m_Connection)
        m_Connection->Cancel();
    if (m_ActivityIndicator)
        m_ActivityIndicator->RemoveFromSuperview();
    if (IsViewLoaded())
        GetView().RemoveFromSuperview();
}

void QVRedirectViewController::LoadView()
{
    auto* view = new PlatformView(ApplicationFrame());
    view->SetBackgroundColor({0, 0, 0, 1});
    view->SetOpaque(false);
    view->SetAlpha(0.8f);
    view->SetUserInteractionEnabled(true);
    SetView(view);
    m_ActivityIndicator = CentredSpinner(*view, PlatformActivityIndicatorView::kWhite);
}

void QVRedirectViewController::ViewDidLoad()
{
    // The constructor puts the requested address in m_RedirectUrl; the call for the first request
    // clears it, so that a URL that does not redirect opens nothing.
    URLRequest request;
    request.url = m_StartUrl;
    m_Loader = std::make_shared<Loader>(this);
    m_Connection = URLConnection::Start(request, m_Loader);
    // The first request has no redirect response.
    connectionWillSendRequest(m_StartUrl, std::nullopt);
    m_HopsReported = false;
    if (!m_Connection)
        PerformOnMainThreadWithoutWaiting(this, [this] { connectionDidFailWithError("The URL cannot be loaded."); });
}

void QVRedirectViewController::connectionWillSendRequest(const std::string&,
                                                         const std::optional<std::string>& redirectResponseUrl)
{
    // Each hop overwrites the one before: for A to B to C the calls bring A, then B, so B is left,
    // the last address that redirected.
    m_RedirectUrl = redirectResponseUrl;
    if (redirectResponseUrl)
        m_HopsReported = true;
}

// When a request for A ends at A with no hop reported, m_RedirectUrl stays empty and only the
// completion runs. When it ends at B, A itself is opened.
void QVRedirectViewController::connectionDidFinishLoading(const std::string& finalUrl)
{
    // Without the hops reported, a final address other than the requested one
    // tells of one redirect at least: the requested address redirected.
    if (!m_HopsReported && finalUrl != m_StartUrl)
        m_RedirectUrl = m_StartUrl;
    m_Connection.reset();
    PerformOnMainThreadWithoutWaiting(this, [this] { openFinalRedirectLinkUrl(); });
}

void QVRedirectViewController::connectionDidFailWithError(const std::string& description)
{
    // A failure opens no address, but the completion still runs.
    QVLog("[QVRedirectViewController] %s", description.c_str());
    m_Connection.reset();
    if (m_RedirectDidComplete)
        PerformOnMainThreadWithoutWaiting(this, m_RedirectDidComplete);
}

void QVRedirectViewController::openFinalRedirectLinkUrl()
{
    // Queued rather than called, so a completion that deletes this controller runs only after the
    // address below has been used.
    if (m_RedirectDidComplete)
        PerformOnMainThreadWithoutWaiting(this, m_RedirectDidComplete);
    if (m_RedirectUrl)
    {
        SpawnURLOpener(*m_RedirectUrl);
        // Cleared so that a second call does not open the address again.
        m_RedirectUrl.reset();
    }
}

// Input blocking and the picker's underlay

QVBlockUIViewController::~QVBlockUIViewController()
{
    if (m_ActivityIndicator)
        m_ActivityIndicator->RemoveFromSuperview();
    if (IsViewLoaded())
        GetView().RemoveFromSuperview();
}

void QVBlockUIViewController::LoadView()
{
    auto* view = new PlatformView(ApplicationFrame());
    view->SetAutoresizingMask(PlatformView::kFlexibleWidth | PlatformView::kFlexibleHeight);
    view->SetBackgroundColor({0, 0, 0, 1});
    view->SetOpaque(false);
    view->SetAlpha(0.7f);
    view->SetUserInteractionEnabled(true);
    SetView(view);
    m_ActivityIndicator = CentredSpinner(*view, PlatformActivityIndicatorView::kWhiteLarge);
}

QVImagePickerUnderlay::~QVImagePickerUnderlay()
{
    dismissImagePicker(false);
    if (IsViewLoaded())
        GetView().RemoveFromSuperview();
}

void QVImagePickerUnderlay::initiateImagePickerWithType(int sourceType, PlatformImagePickerDelegate* delegate)
{
    // A picker still up is taken away first, so there is one at a time and the old delegate hears
    // no more.
    dismissImagePicker(false);
    m_Picker = std::make_unique<PlatformImagePickerController>();
    m_Picker->SetDelegate(delegate);
    m_Picker->SetSourceType(sourceType);
    m_Picker->SetAllowsEditing(true);
    PresentViewController(*m_Picker);
    PlatformWindow& window = GetApplicationWindow();
    PlatformView& pickerView = m_Picker->GetView();
    pickerView.SetFrame(window.GetBounds());
    window.AddSubview(pickerView);
    // Set outside the animation block, so 0 is the start value and the block fades the view in to
    // 1.
    pickerView.SetAlpha(0);
    PlatformView::BeginAnimations("imagePickerIn", nullptr);
    pickerView.SetAlpha(1);
    PlatformView::CommitAnimations();
}

void QVImagePickerUnderlay::dismissImagePicker(bool animated)
{
    if (m_Picker == nullptr)
        return;
    DismissPresentedViewController();
    m_Picker->SetDelegate(nullptr);
    m_Picker->GetView().RemoveFromSuperview();
    // The picker may be telling its delegate right now.
    std::shared_ptr<PlatformImagePickerController> held(std::move(m_Picker));
    // The null target ties the release to no controller, so it still happens when the call came
    // from the destructor; the lambda is the last holder of the picker.
    PerformOnMainThreadWithoutWaiting(nullptr, [held] {});
}

void QVImagePickerUnderlay::LoadView()
{
    auto* view = new PlatformView(PlatformRect());
    view->SetUserInteractionEnabled(true);
    view->SetBackgroundColor({0, 0, 0, 1});
    view->SetAlpha(0.5f);
    SetView(view);
}
