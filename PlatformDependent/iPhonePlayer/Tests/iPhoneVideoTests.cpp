/*
 * Plays movies through two kinds of player context and checks how each pauses the player, shows
 * its cancel view and cleans up. The older one goes on after the preload and after the end of
 * playback when the main run loop turns, so its tests turn the loop between steps; the newer one
 * presents a view controller on m_Root and ends within the call that stops it. The pause state is
 * 2 while a movie is up and 0 afterwards. The fixture's clock decides when a touch may cancel and
 * when a new movie may start.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Platform/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformOverlayTestSupport.h"
#include "PlatformDependent/iPhonePlayer/iPhoneVideo.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Raised by CountRelayout, a plain function with no state of its own; the test that registers it
// sets this to 0 first.
int gRelayoutRequests = 0;

void CountRelayout()
{
    ++gRelayoutRequests;
}

bool Contains(const std::vector<PlatformView*>& views, const PlatformView* view)
{
    return std::find(views.begin(), views.end(), view) != views.end();
}

class MovieTest : public OverlayTest
{
protected:
    // Three bytes are no real movie, but the player used here only needs the file to exist.
    std::string MovieURL() { return "file://" + WriteFile("intro.mov", {1, 2, 3}); }
    // Hands the touch straight to the view without hit testing, so the view's own handler alone
    // decides what happens.
    void TouchEnded(PlatformView& view)
    {
        PlatformTouch touch;
        view.TouchesEnded({&touch});
    }
};
} // namespace

TEST_F(MovieTest, OlderVariantPlaysPausedAndStopsOnALateTouch)
{
    MoviePlayerContext context;
    context.InitAndPlay(MovieURL(), ColorRGBAf(0.5f, 0, 0, 1), 2, 1, true);
    EXPECT_TRUE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPlayerPauseState(), 2);
    MoviePlayerController* player = context.GetMoviePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetControlStyle(), 2);
    EXPECT_EQ(player->GetScalingMode(), 1);
    EXPECT_EQ(player->GetBackgroundView().GetBackgroundColor(), (PlatformColor{0.5f, 0, 0, 1}));
    // The game is paused at once, but playback itself waits for the preload.
    EXPECT_FALSE(player->IsPlaying());

    RunMainRunLoopOnce(); // the preload ends
    EXPECT_TRUE(player->IsPlaying());
    CancelMovieView* cancel = context.GetCancelView();
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(Contains(m_Root.GetView().GetSubviews(), cancel));
    EXPECT_EQ(cancel->GetFrame(), m_Root.GetView().GetFrame());

    // The clock moves only here, so the first touch comes 0.3 s after the movie appeared and is
    // ignored, while the second comes at 0.6 s and is accepted.
    m_Clock.AdvanceSeconds(0.3);
    TouchEnded(*cancel); // too soon after the movie appeared
    EXPECT_TRUE(player->IsPlaying());
    m_Clock.AdvanceSeconds(0.3);
    TouchEnded(*cancel);
    // The touch detaches the cancel view itself; the pause and the player last until the run loop
    // turns.
    EXPECT_EQ(cancel->GetSuperview(), nullptr);
    RunMainRunLoopOnce(); // the playback-finished notification ends it
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_EQ(context.GetMoviePlayer(), nullptr);
    EXPECT_EQ(context.GetCancelView(), nullptr);
    // SetUp took the key status from the window, so this shows that ending the movie gave it back.
    EXPECT_TRUE(GetApplicationWindow().IsKeyAndVisible());
}

TEST_F(MovieTest, OlderVariantWaitsOutTheRestartGuard)
{
    MoviePlayerContext first;
    first.InitAndPlay(MovieURL(), ColorRGBAf(0, 0, 0, 1), 0, 0, false);
    RunMainRunLoopOnce();
    ASSERT_NE(first.GetMoviePlayer(), nullptr);
    first.GetMoviePlayer()->FinishPlayback();
    RunMainRunLoopOnce();
    ASSERT_FALSE(MoviePlayerContext::IsPlaying());

    // 0.25 s after the first movie's end is too soon for another. The second context pauses the
    // game at once but creates its player only after a delay.
    m_Clock.AdvanceSeconds(0.25);
    MoviePlayerContext second;
    second.InitAndPlay(MovieURL(), ColorRGBAf(0, 0, 0, 1), 0, 0, false);
    EXPECT_EQ(GetPlayerPauseState(), 2);
    EXPECT_EQ(second.GetMoviePlayer(), nullptr);
    m_Clock.AdvanceSeconds(0.55); // 0.55 s of the 0.6 s delay
    RunMainRunLoopOnce();
    EXPECT_EQ(second.GetMoviePlayer(), nullptr);
    // 0.55 + 0.06 = 0.61 s, just past the delay.
    m_Clock.AdvanceSeconds(0.06);
    RunMainRunLoopOnce();
    EXPECT_NE(second.GetMoviePlayer(), nullptr);
}

TEST_F(MovieTest, PreloadErrorIsLoggedAndTheEngineResumes)
{
    LogCapture log;
    MoviePlayerContext context;
    context.InitAndPlay("file:///nonexistent/zorva/intro.mov", ColorRGBAf(0, 0, 0, 1), 0, 0, true);
    RunMainRunLoopOnce();
    EXPECT_TRUE(log.Contains("The movie file could not be found."));
    ASSERT_FALSE(log.Messages().empty());
    // The mode is a set of bits, so other bits may be set beside the error ones.
    EXPECT_EQ(log.Messages().back().mode & kError, kError);
    // A failed preload must clean up as a finished movie does, or the game would stay paused with
    // nothing on screen.
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_EQ(context.GetCancelView(), nullptr);
}

TEST_F(MovieTest, NewerVariantPresentsTheMovieAndEndsWithFullScreen)
{
    gRelayoutRequests = 0;
    SetRelayoutOnRotateRequest(CountRelayout);
    MoviePlayerContext_OS_3_2 context;
    context.InitAndPlay(MovieURL(), ColorRGBAf(0, 0, 1, 1), 1, 2, true);
    // The request was made inside InitAndPlay, so the callback can be removed before the count is
    // checked.
    SetRelayoutOnRotateRequest(nullptr);
    ASSERT_NE(context.GetMovieController(), nullptr);
    ASSERT_NE(context.GetMoviePlayer(), nullptr);
    EXPECT_EQ(m_Root.GetPresentedViewController(), context.GetMovieController());
    EXPECT_EQ(gRelayoutRequests, 1);
    CancelMovieView* cancel = context.GetCancelView();
    ASSERT_NE(cancel, nullptr);
    // The older variant puts this view into the root controller's view, the newer one directly on
    // the window.
    EXPECT_EQ(cancel->GetSuperview(), &GetApplicationWindow());
    EXPECT_EQ(GetPlayerPauseState(), 2);

    // Leaving full screen ends the movie within this call; the checks below need no turn of the
    // run loop.
    context.GetMoviePlayer()->ExitFullscreen();
    EXPECT_EQ(m_Root.GetPresentedViewController(), nullptr);
    EXPECT_FALSE(Contains(GetApplicationWindow().GetSubviews(), cancel));
    EXPECT_EQ(GetPlayerPauseState(), 0);
    EXPECT_FALSE(MoviePlayerContext::IsPlaying());
    RunMainRunLoopOnce(); // nothing is left to answer the stopped player
    EXPECT_EQ(GetNotificationObserverCount(), 0);
}

TEST_F(MovieTest, NewerVariantStopsOnALateTouchAtOnce)
{
    MoviePlayerContext_OS_3_2 context;
    context.InitAndPlay(MovieURL(), ColorRGBAf(0, 0, 0, 1), 0, 0, true);
    ASSERT_NE(context.GetCancelView(), nullptr);
    // The older variant accepts a touch after the same 0.6 s, but here the movie is gone without a
    // turn of the run loop.
    m_Clock.AdvanceSeconds(0.6);
    TouchEnded(*context.GetCancelView());
    EXPECT_EQ(context.GetMovieController(), nullptr);
    EXPECT_EQ(GetPlayerPauseState(), 0);
}

TEST_F(MovieTest, MovieControllerFollowsTheGameOrientationAndBlocksPinching)
{
    MPMoviePlayerViewControllerAutorotate controller("file:///x.mov");
    ScreenManager& screen = GetScreenManager();
    // A fixed request such as 3 allows just that interface orientation, even with no bit set. With
    // 5 the bits decide: 4 | 8 allows orientations 3 and 4, and 1 | 2 allows 1 and 2.
    const struct
    {
        int requested;
        int allowedBits;
        std::vector<bool> answers; // interface orientations 1, 2, 3, 4
    } cases[] = {
        {3, 0, {false, false, true, false}},
        {1, 0, {true, false, false, false}},
        {5, 4 | 8, {false, false, true, true}},
        {5, 1 | 2, {true, true, false, false}},
    };
    for (const auto& c : cases)
    {
        screen.SetRequestedOrientation(c.requested);
        // Each of the four bits is set or cleared for every row, so none carries over from the row
        // before.
        for (int bit : {1, 2, 4, 8})
            screen.SetAllowedOrientation(bit, (c.allowedBits & bit) != 0);
        std::vector<bool> answers;
        for (int orientation = 1; orientation <= 4; ++orientation)
            answers.push_back(controller.ShouldAutorotateToInterfaceOrientation(orientation));
        EXPECT_EQ(answers, c.answers) << c.requested << " " << c.allowedBits;
    }

    // Both recognizers hang on the same touch, which shows that the controller picks by kind and
    // leaves tapping alone.
    PlatformGestureRecognizer pinch{PlatformGestureRecognizer::kPinch}, tap{PlatformGestureRecognizer::kTap};
    PlatformTouch touch;
    touch.gestureRecognizers = {&pinch, &tap};
    controller.TouchesBegan({&touch});
    EXPECT_FALSE(pinch.enabled);
    EXPECT_TRUE(tap.enabled);
}
