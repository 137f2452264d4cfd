#pragma once
// Full-screen movies on the platform's movie player (Platform/MoviePlayer.h),
// with the engine's player paused (state 2) from the request until the movie
// ends, then resumed (state 0). Nothing in the engine starts one: a context is
// made and InitAndPlay called by whoever wants a movie.
//
// MoviePlayerContext drives the full-screen player of systems before 3.2: a
// movie asked for less than 0.75 s after the last one ended starts that much
// later plus 0.1 s, so that the player has left full screen. The 3.2 variant
// presents a movie view controller (MPMoviePlayerViewControllerAutorotate,
// which follows the game's orientation rules and blocks pinching) from the
// window's root view controller. With cancelOnTouch a transparent
// CancelMovieView over the movie stops it on a touch ending 0.5 s or more
// after it appeared. A context's playback ends (and the view goes) when the
// movie finishes, is stopped, or the context is destroyed.
// Main thread only.
#include <memory>
#include <string>

#include "Platform/MoviePlayer.h"
#include "Platform/NotificationCenter.h"
#include "Runtime/MathTypes/Color.h"

class CancelMovieView;

class MoviePlayerContext
{
public:
    MoviePlayerContext();
    virtual ~MoviePlayerContext();
    MoviePlayerContext(const MoviePlayerContext&) = delete;
    MoviePlayerContext& operator=(const MoviePlayerContext&) = delete;

    virtual void InitAndPlay(const std::string& url, const ColorRGBAf& backgroundColor, int movieControlMode,
                             int scalingMode, bool cancelOnTouch);
    virtual void ActuallyStartTheMovie(const std::string& url);
    virtual void MoviePreloadDidFinish(const PlatformNotification& notification);
    virtual void MoviePlayBackDidFinish(const PlatformNotification& notification);
    virtual void Stop();
    virtual void Finish();

    static bool IsPlaying();
    MoviePlayerController* GetMoviePlayer() const { return m_MoviePlayer; }
    CancelMovieView* GetCancelView() const { return m_CancelView.get(); }

protected:
    MoviePlayerController* m_MoviePlayer;
    int m_MovieControlMode;
    ColorRGBAf m_BackgroundColor;
    int m_ScalingMode;
    bool m_CancelOnTouch;
    std::unique_ptr<CancelMovieView> m_CancelView;

    void Begin(const ColorRGBAf& backgroundColor, int movieControlMode, int scalingMode, bool cancelOnTouch);
    void End();
    std::unique_ptr<CancelMovieView> MakeCancelView(const PlatformRect& frame);

private:
    std::unique_ptr<MoviePlayerController> m_OwnedPlayer;
};

class MPMoviePlayerViewControllerAutorotate : public MoviePlayerViewController
{
public:
    explicit MPMoviePlayerViewControllerAutorotate(const std::string& url) : MoviePlayerViewController(url) {}
    // The screen manager's requested orientation, or with auto-rotation its allowed mask.
    bool ShouldAutorotateToInterfaceOrientation(int orientation) override;
    // Pinching is switched off on the touches' recognizers; the touches go no further.
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override;
};

class MoviePlayerContext_OS_3_2 : public MoviePlayerContext
{
public:
    ~MoviePlayerContext_OS_3_2() override;

    void InitAndPlay(const std::string& url, const ColorRGBAf& backgroundColor, int movieControlMode,
                     int scalingMode, bool cancelOnTouch) override;
    void ActuallyStartTheMovie(const std::string& url) override;
    void MoviePreloadDidFinish(const PlatformNotification& notification) override {}
    void Stop() override { Finish(); }
    void Finish() override;

    MPMoviePlayerViewControllerAutorotate* GetMovieController() const { return m_MovieController.get(); }

private:
    std::unique_ptr<MPMoviePlayerViewControllerAutorotate> m_MovieController;
};

class CancelMovieView : public PlatformView
{
public:
    CancelMovieView(const PlatformRect& frame, MoviePlayerContext& context, float movieStartTime);
    void TouchesEnded(const std::vector<PlatformTouch*>& touches) override;

private:
    MoviePlayerContext& m_Context;
    float m_MovieStartTime;
};

// The shell's request that the next rotation rebuild the GL surface, which the
// 3.2 variant makes when it presents a movie. Installed by the shell.
typedef void RelayoutOnRotateRequest();
void SetRelayoutOnRotateRequest(RelayoutOnRotateRequest* request);
