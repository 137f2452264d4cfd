#pragma once
// The platform's movie player, as a stand-in that shows no pictures: it keeps
// what it is told (background colour, control style, scaling mode) and whether
// it plays, and posts the player's notifications through the notification
// centre. After it is made, the run loop's next run ends the preload: with an
// "error" entry (its description) when a file URL's file does not exist; any
// other URL loads. A movie plays until it is stopped or the platform ends it
// (FinishPlayback). Main thread only.
#include <string>

#include "Platform/PlatformViews.h"

extern const char* const kMoviePlayerContentPreloadDidFinishNotification;
extern const char* const kMoviePlayerPlaybackDidFinishNotification;
extern const char* const kMoviePlayerDidExitFullscreenNotification;

class MoviePlayerController
{
public:
    explicit MoviePlayerController(const std::string& url);
    ~MoviePlayerController();
    MoviePlayerController(const MoviePlayerController&) = delete;
    MoviePlayerController& operator=(const MoviePlayerController&) = delete;

    const std::string& GetContentURL() const { return m_URL; }
    void SetBackgroundColor(const PlatformColor& color) { m_BackgroundView.SetBackgroundColor(color); }
    PlatformView& GetBackgroundView() { return m_BackgroundView; }
    void SetControlStyle(int style) { m_ControlStyle = style; }
    int GetControlStyle() const { return m_ControlStyle; }
    void SetScalingMode(int mode) { m_ScalingMode = mode; }
    int GetScalingMode() const { return m_ScalingMode; }

    void Play();
    void Pause() { m_Playing = false; }
    // Ends the playback: the playback-finished notification follows on the
    // run loop's next run, once per playback.
    void Stop();
    bool IsPlaying() const { return m_Playing; }
    bool IsPreloaded() const { return m_Preloaded; }

    // What the platform does when the movie reaches its end or the user leaves full screen.
    void FinishPlayback() { Stop(); }
    void ExitFullscreen();

private:
    void FinishPreload();

    std::string m_URL;
    PlatformView m_BackgroundView;
    int m_ControlStyle = 0;
    int m_ScalingMode = 0;
    bool m_Playing = false;
    bool m_Preloaded = false;
    bool m_PlaybackEnded = false;
};

// The platform's full-screen movie view controller, with its player.
class MoviePlayerViewController : public PlatformViewController
{
public:
    explicit MoviePlayerViewController(const std::string& url) : m_Player(url) {}
    MoviePlayerController& GetMoviePlayer() { return m_Player; }

private:
    MoviePlayerController m_Player;
};
