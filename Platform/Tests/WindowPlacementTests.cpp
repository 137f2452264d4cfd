#include "Platform/GLContext.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, WindowsAreCentredAndScaledDownToFitTheUsableArea)
{
    struct Case
    {
        const char* what;
        int width, height;                         // asked, in pixels
        int areaX, areaY, areaWidth, areaHeight;   // the display's usable area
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
        const WindowPlacement got = PlaceWindow(c.width, c.height, c.areaX, c.areaY, c.areaWidth, c.areaHeight);
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_GE(got.x, c.areaX) << c.what;
        EXPECT_GE(got.y, c.areaY) << c.what;
        EXPECT_LE(got.x + got.width, c.areaX + c.areaWidth) << c.what;
        EXPECT_LE(got.y + got.height, c.areaY + c.areaHeight) << c.what;
    }
}
