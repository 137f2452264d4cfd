/*
 * Opens pages in the web-view overlay and closes them again, checking the window, the status bar
 * and the player's pause around it. Pages come from an HTTP server on the local machine, so the
 * tests need no outside network. They turn the main run loop until a load has ended and only then
 * read the content.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/RunLoop.h"
#include "Platform/Tests/LocalHttpServer.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformOverlayTestSupport.h"
#include "PlatformDependent/iPhonePlayer/WebViewController.h"

namespace
{
// Returns whether loading ended within ten seconds. The limit uses the steady clock because the
// fixture's own clock stands still unless a test moves it. A load that ends in the error page
// counts as ended too.
bool RunUntilLoaded(PlatformWebView& view)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view.IsLoading() && std::chrono::steady_clock::now() < deadline)
    {
        RunMainRunLoopOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return !view.IsLoading();
}

typedef OverlayTest WebViewTest;
} // namespace

TEST_F(WebViewTest, ShowsThePageAndClosesTwiceHarmlessly)
{
    LocalHttpServer server(
        [](const HttpTestRequest&)
        {
            HttpTestResponse response;
            response.body = "<html>news</html>";
            return response;
        });
    WebViewController controller;
    PlatformWebView& web = controller.GetWebView();
    PlatformButton& close = controller.GetCloseButton();
    // The page ends at 16 + 432 = 448, just where the button begins, and the button ends at 480,
    // so the two do not overlap.
    EXPECT_EQ(web.GetFrame(), (PlatformRect{0, 16, 320, 432}));
    EXPECT_EQ(close.GetFrame(), (PlatformRect{0, 448, 320, 32}));
    EXPECT_EQ(close.GetTitle(), "Close");
    EXPECT_EQ(close.GetButtonType(), PlatformButton::kRoundedRect);
    EXPECT_TRUE(web.GetScalesPageToFit());

    // A hidden status bar and a paused player are the state to come back from: loading shows the
    // bar, and closing hides it again and sets the pause to 0.
    SetStatusBarHidden(true);
    SetPlayerPause(2);
    controller.Load(server.Url("/news"));
    const std::vector<PlatformView*>& top = GetApplicationWindow().GetSubviews();
    ASSERT_GE(top.size(), 2u);
    // Later subviews lie above earlier ones, so the button must come last to stay on top of the
    // page.
    EXPECT_EQ(top[top.size() - 2], &web);
    EXPECT_EQ(top.back(), &close);
    EXPECT_FALSE(IsStatusBarHidden());
    ASSERT_TRUE(RunUntilLoaded(web));
    EXPECT_EQ(web.GetContent(), "<html>news</html>");

    close.SendActionsForControlEvents(PlatformButton::kTouchUpInside);
    EXPECT_EQ(web.GetSuperview(), nullptr);
    EXPECT_EQ(close.GetSuperview(), nullptr);
    EXPECT_TRUE(IsStatusBarHidden());
    EXPECT_EQ(GetPlayerPauseState(), 0);

    SetPlayerPause(2);
    const size_t windowViews = GetApplicationWindow().GetSubviews().size();
    // The views are already detached, so a second close takes nothing more from the window, yet it
    // still ends the pause.
    controller.Action();
    EXPECT_EQ(GetApplicationWindow().GetSubviews().size(), windowViews);
    EXPECT_EQ(GetPlayerPauseState(), 0);
}

TEST_F(WebViewTest, APageThatCannotLoadShowsTheErrorPage)
{
    // The server lives only in the inner scope. Once it is gone, its port has no listener and the
    // connection fails.
    int closedPort;
    {
        LocalHttpServer gone([](const HttpTestRequest&) { return HttpTestResponse(); });
        closedPort = gone.Port();
    }
    WebViewController controller;
    controller.Load("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    ASSERT_TRUE(RunUntilLoaded(controller.GetWebView()));
    const std::string page = controller.GetWebView().GetContent();
    const std::string opening = "<html><center><font size=+5 color='red'>An error occurred:<br>";
    const std::string closing = "</font></center></html>";
    ASSERT_EQ(page.compare(0, opening.size(), opening), 0) << page;
    EXPECT_EQ(page.compare(page.size() - closing.size(), closing.size(), closing), 0) << page;
    EXPECT_GT(page.size(), opening.size() + closing.size()); // the platform's description is in it
    controller.GetCloseButton().SendActionsForControlEvents(PlatformButton::kTouchUpInside);
    EXPECT_EQ(controller.GetWebView().GetSuperview(), nullptr);
}
