/*
 * Takes a movie from request to end: Begin pauses the player and stores the settings,
 * ActuallyStartTheMovie creates the platform's movie player and its observers, and Finish tears
 * these down and calls End, which resumes the player. The base context plays once the preload
 * notification arrives, while the 3.2 variant presents a view controller at once. m_MoviePlayer is
 * a plain pointer to a player that another member owns, so it has to be cleared along with that
 * owner.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneVideo.h"

#include "Platform/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "PlatformDependent/iPhonePlayer/PlatformPlayerHooks.h"
#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const float kRestartGuardSeconds = 0.75f;
const double kExtraStartDelaySeconds = 0.1;
const float kTouchGuardSeconds = 0.5f;

// Shared by all contexts, as is the end time below, so IsPlaying and the restart guard also see a
// movie that another context played.
bool gMoviePlaying = false;
double gLastMovieEnded = 0.0;
RelayoutOnRotateRequest* gRelayoutRequest = nullptr;

// The engine's orientation and mask bit for an interface orientation: 3 and 4
// are the landscapes, 2 upside down, anything else portrait.
void InterfaceOrientationTarget(int interfaceOrientation, int& target, int& bit)
{
    // The bit is 1 shifted left by target - 1: target 3 gives 4, and target 4 gives 8.
    switch (interfaceOrientation)
    {
    case 3:
        target = 3, bit = 4;
        break;
    case 4:
        target = 4, bit = 8;
        break;
    case 2:
        target = 2, bit = 2;
        break;
    default:
        target = 1, bit = 1;
        break;
    }
}

// The view of the window's root view controller: the shell's view, over which the movie plays.
PlatformView& MovieHostView()
{
    PlatformWindow& window = GetApplicationWindow();
    PlatformViewController* root = window.GetRootViewController();
    // The cast gives both branches the type PlatformView&, with the window itself as the host when
    // there is no root controller.
    return root != nullptr ? root->GetView() : static_cast<PlatformView&>(window);
}
} // namespace

void SetRelayoutOnRotateRequest(RelayoutOnRotateRequest* request)
{
    gRelayoutRequest = request;
}

MoviePlayerContext::MoviePlayerContext()
    : m_MoviePlayer(nullptr), m_MovieControlMode(0), m_BackgroundColor(0, 0, 0, 0), m_ScalingMode(0),
      m_CancelOnTouch(false)
{
}

MoviePlayerContext::~MoviePlayerContext()
{
    // A delayed start holds this in its lambda, so it must be dropped before the object goes.
    CancelPerforms(this);
    // In a destructor the call reaches this class's Finish and not an override. The 3.2 variant
    // finishes in its own destructor, which clears m_MoviePlayer, so the movie is not finished
    // twice.
    if (m_MoviePlayer != nullptr)
        Finish();
}

bool MoviePlayerContext::IsPlaying()
{
    return gMoviePlaying;
}

void MoviePlayerContext::Begin(const ColorRGBAf& backgroundColor, int movieControlMode, int scalingMode,
                               bool cancelOnTouch)
{
    gMoviePlaying = true;
    RequestPlayerPause(2);
    m_MoviePlayer = nullptr;
    m_BackgroundColor = backgroundColor;
    m_MovieControlMode = movieControlMode;
    m_ScalingMode = scalingMode;
    m_CancelOnTouch = cancelOnTouch;
}

void MoviePlayerContext::End()
{
    RequestPlayerPause(0);
    // The next InitAndPlay of a base context measures its restart delay from this moment.
    gLastMovieEnded = GetTimeSinceStartup();
    gMoviePlaying = false;
}

std::unique_ptr<CancelMovieView> MoviePlayerContext::MakeCancelView(const PlatformRect& frame)
{
    auto view = std::make_unique<CancelMovieView>(frame, *this, float(GetTimeSinceStartup()));
    view->SetBackgroundColor(PlatformColor{0, 0, 0, 0});
    return view;
}

void MoviePlayerContext::InitAndPlay(const std::string& url, const ColorRGBAf& backgroundColor,
                                     int movieControlMode, int scalingMode, bool cancelOnTouch)
{
    Begin(backgroundColor, movieControlMode, scalingMode, cancelOnTouch);
    const float elapsed = float(GetTimeSinceStartup() - gLastMovieEnded);
    // A movie that ended 0.25 s ago gives a delay of 0.75 - 0.25 + 0.1 = 0.6 s. The end time
    // starts at 0, so a request within the first 0.75 s of the clock waits as well. The lambda
    // copies url, since the caller's string may be gone when it runs.
    if (elapsed < kRestartGuardSeconds)
        PerformAfterDelay(this, kRestartGuardSeconds - elapsed + kExtraStartDelaySeconds,
                          [this, url] { ActuallyStartTheMovie(url); });
    else
        ActuallyStartTheMovie(url);
}

void MoviePlayerContext::ActuallyStartTheMovie(const std::string& url)
{
    // Registered before the player exists, hence the null sender; the finish observer below can
    // name the player.
    AddNotificationObserver(this, kMoviePlayerContentPreloadDidFinishNotification, nullptr,
                            [this](const PlatformNotification& n) { MoviePreloadDidFinish(n); });
    m_OwnedPlayer = std::make_unique<MoviePlayerController>(url);
    m_MoviePlayer = m_OwnedPlayer.get();
    m_MoviePlayer->SetBackgroundColor(
        PlatformColor{m_BackgroundColor.r, m_BackgroundColor.g, m_BackgroundColor.b, m_BackgroundColor.a});
    m_MoviePlayer->SetControlStyle(m_MovieControlMode);
    m_MoviePlayer->SetScalingMode(m_ScalingMode);
    AddNotificationObserver(this, kMoviePlayerPlaybackDidFinishNotification, m_MoviePlayer,
                            [this](const PlatformNotification& n) { MoviePlayBackDidFinish(n); });
}

void MoviePlayerContext::MoviePreloadDidFinish(const PlatformNotification& notification)
{
    // An "error" entry means that the movie could not be loaded; Finish then resumes the game,
    // which would otherwise stay paused.
    const auto error = notification.userInfo.find("error");
    if (error != notification.userInfo.end())
    {
        ErrorString(error->second);
        Finish();
        return;
    }
    if (m_MoviePlayer == nullptr)
        return;
    // Playback starts here. The cancel view is made only now, so its touch guard counts from the
    // start of playback and not from the start of loading.
    m_MoviePlayer->Play();
    if (m_CancelOnTouch)
    {
        PlatformView& host = MovieHostView();
        m_CancelView = MakeCancelView(host.GetFrame());
        host.AddSubview(*m_CancelView);
    }
}

void MoviePlayerContext::MoviePlayBackDidFinish(const PlatformNotification&)
{
    Finish();
}

void MoviePlayerContext::Stop()
{
    // Teardown is left to the did-finish notification, which leads to Finish. Before the player
    // exists this does nothing.
    if (m_MoviePlayer != nullptr)
        m_MoviePlayer->Stop();
}

void MoviePlayerContext::Finish()
{
    // The observers go first, so that stopping the player below cannot call Finish again through
    // the did-finish notification.
    RemoveNotificationObserver(this, kMoviePlayerContentPreloadDidFinishNotification, nullptr);
    RemoveNotificationObserver(this, kMoviePlayerPlaybackDidFinishNotification, nullptr);
    if (m_MoviePlayer != nullptr)
        m_MoviePlayer->Stop();
    m_OwnedPlayer.reset();
    m_MoviePlayer = nullptr;
    // A view left over the game would keep taking its touches for a context that is gone.
    m_CancelView.reset();
    GetApplicationWindow().MakeKeyAndVisible();
    End();
}

MoviePlayerContext_OS_3_2::~MoviePlayerContext_OS_3_2()
{
    // This has to happen here, because the base destructor can no longer reach this class's Finish
    // or its controller.
    if (m_MovieController != nullptr)
        Finish();
}

void MoviePlayerContext_OS_3_2::InitAndPlay(const std::string& url, const ColorRGBAf& backgroundColor,
                                            int movieControlMode, int scalingMode, bool cancelOnTouch)
{
    Begin(backgroundColor, movieControlMode, scalingMode, cancelOnTouch);
    // Begin has already cleared m_MoviePlayer, so no pointer into the old controller remains when
    // it is destroyed. Unlike the base context, this one starts the movie without a restart delay.
    m_MovieController.reset();
    m_CancelView.reset();
    ActuallyStartTheMovie(url);
}

void MoviePlayerContext_OS_3_2::ActuallyStartTheMovie(const std::string& url)
{
    m_MovieController = std::make_unique<MPMoviePlayerViewControllerAutorotate>(url);
    m_MoviePlayer = &m_MovieController->GetMoviePlayer();
    m_MoviePlayer->GetBackgroundView().SetBackgroundColor(
        PlatformColor{m_BackgroundColor.r, m_BackgroundColor.g, m_BackgroundColor.b, m_BackgroundColor.a});
    m_MoviePlayer->SetControlStyle(m_MovieControlMode);
    m_MoviePlayer->SetScalingMode(m_ScalingMode);
    // Either event, playback finished or full screen left, ends in this class's Finish through the
    // virtual call in MoviePlayBackDidFinish.
    for (const char* name :
         {kMoviePlayerPlaybackDidFinishNotification, kMoviePlayerDidExitFullscreenNotification})
        AddNotificationObserver(this, name, m_MoviePlayer,
                                [this](const PlatformNotification& n) { MoviePlayBackDidFinish(n); });
    if (PlatformViewController* root = GetApplicationWindow().GetRootViewController())
        root->PresentViewController(*m_MovieController);
    if (m_CancelOnTouch)
    {
        PlatformWindow& window = GetApplicationWindow();
        m_CancelView = MakeCancelView(window.GetFrame());
        window.AddSubview(*m_CancelView);
    }
    if (gRelayoutRequest != nullptr)
        gRelayoutRequest();
}

void MoviePlayerContext_OS_3_2::Finish()
{
    m_CancelView.reset();
    if (m_MoviePlayer != nullptr)
    {
        m_MoviePlayer->Pause();
        m_MoviePlayer->Stop();
        // The removal names the player as sender, just as the registration did, so it has to come
        // before the pointer is cleared.
        RemoveNotificationObserver(this, kMoviePlayerPlaybackDidFinishNotification, m_MoviePlayer);
        RemoveNotificationObserver(this, kMoviePlayerDidExitFullscreenNotification, m_MoviePlayer);
    }
    m_MoviePlayer = nullptr;
    m_MovieController.reset(); // leaves the controller that presented it
    End();
}

bool MPMoviePlayerViewControllerAutorotate::ShouldAutorotateToInterfaceOrientation(int orientation)
{
    int target, bit;
    InterfaceOrientationTarget(orientation, target, bit);
    const ScreenManager* screen = GetScreenManagerPtr();
    const int requested = screen != nullptr ? screen->GetRequestedOrientation() : kOrientationUnknown;
    // Orientation 3 has bit 4, so an allowed mask of 12 accepts it and a mask of 3 refuses it.
    // With a fixed request only the matching target passes.
    if (requested == kAutoRotation)
        return (screen->GetAllowedOrientations() & bit) != 0;
    return target == requested;
}

void MPMoviePlayerViewControllerAutorotate::TouchesBegan(const std::vector<PlatformTouch*>& touches)
{
    for (PlatformTouch* touch : touches)
        for (PlatformGestureRecognizer* recognizer : touch->gestureRecognizers)
            if (recognizer->enabled && recognizer->kind == PlatformGestureRecognizer::kPinch)
                recognizer->enabled = false;
}

CancelMovieView::CancelMovieView(const PlatformRect& frame, MoviePlayerContext& context, float movieStartTime)
    : PlatformView(frame), m_Context(context), m_MovieStartTime(movieStartTime)
{
}

void CancelMovieView::TouchesEnded(const std::vector<PlatformTouch*>&)
{
    // A touch that ends 0.3 s in is ignored and the view stays, so a later touch can still stop
    // the movie.
    if (float(GetTimeSinceStartup()) - m_MovieStartTime < kTouchGuardSeconds)
        return;
    // Detached before Stop, because the 3.2 variant's Stop is Finish, which destroys this view
    // during the call.
    RemoveFromSuperview();
    // The context may let this view go: nothing of it is touched after.
    m_Context.Stop();
}
