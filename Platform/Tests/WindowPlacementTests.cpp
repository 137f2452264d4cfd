/*
 * Checks where a window goes on a display, how many threads a software renderer gets, and when
 * that number may be put in the environment. The first two are plain calculations driven by tables
 * of sizes and expected results. The last depends on the process's environment and thread count,
 * so its cases run through RunInChild and hand back a line of text for the parent to compare.
 */
#include "Platform/GLContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

#include "Platform/DeviceProfile.h"
#include "Tests/Support/ChildRun.h"
#include "Tests/Support/SecondThread.h"

TEST(WindowPlacement, WindowsAreCentredAndScaledDownToFitTheUsableArea)
{
    // A size too large is multiplied by the smaller of the two ratios of area to window, then
    // centred. For 768 x 1024 in 1024 x 768 the ratio is 768 / 1024 = 0.75, giving 576 x 768, and
    // x is (1024 - 576) / 2 = 224. The area's origin is added: under the top bar y is 28 + (572 -
    // 320) / 2 = 154.
    struct Case
    {
        const char* what;
        int width, height;                       // asked, in pixels
        int areaX, areaY, areaWidth, areaHeight; // the display's usable area
        WindowPlacement expected;
    } cases[] = {
        {"a phone in landscape on a laptop screen", 480, 320, 0, 0, 1366, 768, {443, 224, 480, 320}},
        {"a tablet in landscape filling the screen", 1024, 768, 0, 0, 1024, 768, {0, 0, 1024, 768}},
        {"a tablet in portrait on a landscape screen", 768, 1024, 0, 0, 1024, 768, {224, 0, 576, 768}},
        {"a retina tablet on a small screen", 2048, 1536, 0, 0, 1280, 720, {160, 0, 960, 720}},
        {"an area below a top bar", 480, 320, 0, 28, 800, 572, {160, 154, 480, 320}},
        {"a second display to the right", 480, 320, 1920, 0, 1024, 768, {2192, 224, 480, 320}},
        {"too wide for the area", 2000, 100, 0, 0, 1000, 800, {0, 375, 1000, 50}},
    };
    for (const Case& c : cases)
    {
        const WindowPlacement got =
            PlaceWindow(c.width, c.height, c.areaX, c.areaY, c.areaWidth, c.areaHeight);
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        // Checked apart from the expected numbers, so a row edited to a place outside the area
        // still fails.
        EXPECT_GE(got.x, c.areaX) << c.what;
        EXPECT_GE(got.y, c.areaY) << c.what;
        EXPECT_LE(got.x + got.width, c.areaX + c.areaWidth) << c.what;
        EXPECT_LE(got.y + got.height, c.areaY + c.areaHeight) << c.what;
    }
}

TEST(WindowPlacement, SoftwareRasterThreadsFollowTheDrawableAndStayUnderTheProcessors)
{
    // The rows fit one thread for ten tiles of 64 x 64 pixels, rounded up, and at least two: 320 x
    // 480 is 5 by 8 tiles, 40 in all, giving 4, and 192 tiles give 20. Where that is no fewer than
    // the processors the answer is 0, as with 150 tiles on 15.
    struct Case
    {
        const char* what;
        int width, height, processors;
        int expected; // 0: the driver's own count, one a processor
    } cases[] = {
        {"a phone's 320 x 480 (40 tiles) on 15 processors", 320, 480, 15, 4},
        {"the same turned to landscape", 480, 320, 15, 4},
        {"a retina phone's 640 x 960 (150 tiles) on 15 processors", 640, 960, 15, 0},
        {"a retina phone on 32 processors", 640, 960, 32, 15},
        {"a phone on 4 processors: as many as the driver's own", 320, 480, 4, 0},
        {"a phone on 2 processors", 320, 480, 2, 0},
        {"one processor", 320, 480, 1, 0},
        {"a tiny drawable still gets two", 64, 64, 15, 2},
        {"a tablet's 1024 x 768 (192 tiles) on 64 processors", 1024, 768, 64, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoftwareRasterThreads(c.width, c.height, c.processors), c.expected) << c.what;
}

// The choice changes the environment, which no other thread may read
// meanwhile: it is made only while the process runs one thread (a child of
// its own here: the test binary may run others), and refused, changing
// nothing, once a second thread runs.
TEST(WindowPlacement, SoftwareRasterThreadsAreChosenOnlyWhileOneThreadRuns)
{
    // The expected count depends on the machine: 4 with more than four processors, otherwise 0,
    // which leaves the variable unset.
    const int fitted = SoftwareRasterThreads(320, 480, UsableProcessorCount());
    const std::string chosen = fitted > 0 ? std::to_string(fitted) : "unset";
    const struct
    {
        const char* what;
        const char* userValue; // null: not set
        bool secondThread;
        std::string expected;
    } cases[] = {
        {"one thread", nullptr, false, "chosen " + chosen},
        {"one thread, the user's value", "7", false, "chosen 7"},
        {"a second thread running", nullptr, true, "refused unset"},
        {"a second thread and the user's value", "7", true, "refused 7"},
    };
    for (const auto& c : cases)
    {
        const ChildRun run = RunInChild(
            [&]
            {
                // Set or cleared outright, so that a value inherited from the caller does not
                // decide the case, and done before the second thread starts.
                if (c.userValue != nullptr)
                    setenv("LP_NUM_THREADS", c.userValue, 1);
                else
                    unsetenv("LP_NUM_THREADS");
                // The second thread has to be running during the call, and is let go before the
                // environment is read.
                std::optional<SecondThread> other;
                if (c.secondThread)
                    other.emplace();
                const bool decided = ChooseSoftwareRasterThreads(320, 480);
                other.reset();
                const char* value = getenv("LP_NUM_THREADS");
                return std::string(decided ? "chosen " : "refused ") + (value != nullptr ? value : "unset");
            });
        ASSERT_TRUE(run.ended) << c.what << ": " << run.output;
        EXPECT_EQ(run.output, c.expected) << c.what;
    }
}
