#pragma once
// Four small controllers whose views the SDK attaches straight to the
// application window: a delayed popup behind an invisible placeholder, the
// follower of an affiliate link's redirects behind a dimming view, a
// full-screen view that blocks input, and the dark underlay of the image
// picker. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AmbrelSDK/UI/QVModalViewController.h"
#include "Platform/PlatformImagePicker.h"
#include "Platform/URLConnection.h"

// Opens a popup 0.2 seconds after an invisible placeholder has been attached
// to the parent, and passes the popup's end on. It lives until then.
class QVWorkaroundController : public PlatformViewController, public QVModalPopupObserver
{
public:
    static QVWorkaroundController* create(PlatformView& parentView, std::shared_ptr<QVUIDescription> description,
                                          bool workarounds, QVModalPopupObserver* observer);
    ~QVWorkaroundController() override;

    void clearWorkaroundViewTimerMethod();
    // Hands the popup controller on to the observer (without one it is deleted), then goes.
    void modalPopupFinished(QVModalPopupController* controller) override;
    bool ShouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void LoadView() override;

private:
    QVWorkaroundController() = default;

    PlatformView* m_ParentView = nullptr;
    std::shared_ptr<QVUIDescription> m_PopupUiDescription;
    bool m_Workarounds = false;
    QVModalPopupObserver* m_Observer = nullptr;
};

// Follows the chain of redirects of a URL behind a dimming view with a spinner,
// then hands the last redirecting address to the system's URL opener. The
// completion runs on the delegate (queued on the main thread) when the
// redirects are over, whether they succeeded or not.
class QVRedirectViewController : public PlatformViewController
{
public:
    QVRedirectViewController(std::function<void()> redirectDidComplete, const std::string& redirectUrl);
    ~QVRedirectViewController() override;

    void setRedirectDidComplete(std::function<void()> completion) { m_RedirectDidComplete = std::move(completion); }
    const std::optional<std::string>& _redirectUrl() const { return m_RedirectUrl; }
    PlatformActivityIndicatorView* _activityIndicator() const { return m_ActivityIndicator.get(); }

    // A request is about to go out; the redirect response's URL is the address
    // that redirected to it (none for the first request).
    void connectionWillSendRequest(const std::string& requestUrl, const std::optional<std::string>& redirectResponseUrl);
    void connectionDidFinishLoading(const std::string& finalUrl);
    void connectionDidFailWithError(const std::string& description);
    void openFinalRedirectLinkUrl();

protected:
    void LoadView() override;
    void ViewDidLoad() override;

private:
    struct Loader;

    std::unique_ptr<PlatformActivityIndicatorView> m_ActivityIndicator;
    std::string m_StartUrl;
    std::optional<std::string> m_RedirectUrl;
    bool m_HopsReported = false;
    std::function<void()> m_RedirectDidComplete;
    std::shared_ptr<Loader> m_Loader;
    std::shared_ptr<URLConnection> m_Connection;
};

// A full-screen dimming view with a large spinner that takes every touch.
class QVBlockUIViewController : public PlatformViewController
{
public:
    QVBlockUIViewController() = default;
    ~QVBlockUIViewController() override;
    PlatformActivityIndicatorView* _activityIndicator() const { return m_ActivityIndicator.get(); }

protected:
    void LoadView() override;

private:
    std::unique_ptr<PlatformActivityIndicatorView> m_ActivityIndicator;
};

// A half-transparent black view from which the image picker is presented.
class QVImagePickerUnderlay : public PlatformViewController
{
public:
    QVImagePickerUnderlay() = default;
    ~QVImagePickerUnderlay() override;

    // Presents the platform's image picker (editing allowed) over the window;
    // the delegate hears the pick or the cancel.
    void initiateImagePickerWithType(int sourceType, PlatformImagePickerDelegate* delegate);
    // Takes the picker away; it goes at the end of the run-loop turn.
    void dismissImagePicker(bool animated);
    PlatformImagePickerController* imagePicker() const { return m_Picker.get(); }

private:
    std::unique_ptr<PlatformImagePickerController> m_Picker;

protected:
    void LoadView() override;
};
