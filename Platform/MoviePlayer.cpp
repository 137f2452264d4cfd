/*
 * Simulates a movie's life with a few flags and notifications. Construction queues the end of the
 * preload on the run loop, and stopping queues the playback-finished notification there too, while
 * leaving full screen is announced at once. The queued calls hold a bare pointer to the player, so
 * its destructor cancels them.
 */
#include "Platform/MoviePlayer.h"

#include <sys/stat.h>

#include "Platform/NotificationCenter.h"
#include "Platform/RunLoop.h"

const char* const kMoviePlayerContentPreloadDidFinishNotification =
    "MPMoviePlayerContentPreloadDidFinishNotification";
const char* const kMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const kMoviePlayerDidExitFullscreenNotification = "MPMoviePlayerDidExitFullscreenNotification";

namespace
{
// A path for "file://" URLs and plain paths; empty for every other URL.
std::string LocalPath(const std::string& url)
{
    const std::string scheme = "file://";
    if (url.compare(0, scheme.size(), scheme) == 0)
        return url.substr(scheme.size());
    return url.find("://") == std::string::npos ? url : std::string();
}
} // namespace

MoviePlayerController::MoviePlayerController(const std::string& url) : m_URL(url)
{
    PerformAfterDelay(this, 0.0, [this] { FinishPreload(); });
}

MoviePlayerController::~MoviePlayerController()
{
    // Without this, a player destroyed before the next run of the loop would be called after its
    // end.
    CancelPerforms(this);
}

void MoviePlayerController::FinishPreload()
{
    // Set before the post, so an observer that asks already sees the preload as done. It is set
    // for a missing file too; only the "error" entry tells the two apart.
    m_Preloaded = true;
    PlatformNotification notification{kMoviePlayerContentPreloadDidFinishNotification, this, {}, {}};
    const std::string path = LocalPath(m_URL);
    struct stat status;
    if (!path.empty() && stat(path.c_str(), &status) != 0)
        notification.userInfo["error"] = "The movie file could not be found.";
    PostNotification(notification);
}

void MoviePlayerController::Play()
{
    m_Playing = true;
    // Arms the next Stop to announce an end again; Pause leaves this flag alone.
    m_PlaybackEnded = false;
}

void MoviePlayerController::Stop()
{
    m_Playing = false;
    if (m_PlaybackEnded)
        return;
    // Marked now rather than when the notification goes out, so a second Stop before the loop runs
    // queues nothing more.
    m_PlaybackEnded = true;
    // Posted from the run loop, as the platform does, not from inside the call.
    PerformAfterDelay(this, 0.0,
                      [this] {
                          PostNotification({kMoviePlayerPlaybackDidFinishNotification, this, {}, {}});
                      });
}

void MoviePlayerController::ExitFullscreen()
{
    PostNotification({kMoviePlayerDidExitFullscreenNotification, this, {}, {}});
}
