#pragma once
// The platform's views over the game: touches of the GL view are offered to
// the application window first. The window stays in portrait points (320 x
// 480, or the size SetApplicationWindowSize gave); the GL view is turned to
// the interface orientation, so its points are turned back into the window's.
// Main thread only.
#include <cstdint>
#include <string>

// A point of the GL view (in the orientation 1 to 4) in window points.
void OverlayPointFromViewPoint(float x, float y, int orientation, float& windowX, float& windowY);

// Phases as the application's touches: 0 began, 1 moved, 3 ended, 4 cancelled.
// Answers true when the touch belongs to the views: a touch whose beginning a
// visible view other than the window took stays theirs until it ends, and
// does not reach the game.
bool OverlayTakesTouch(uintptr_t identity, int phase, float x, float y, int orientation);
// A mouse wheel turned by lines (positive: away from the person, which shows
// what is above) over the point of the GL view: the table under it, if any,
// scrolls a row's height a line. True when a table took it.
bool OverlayTakesWheel(float x, float y, float lines, int orientation);
// True while the touch belongs to the views.
bool IsOverlayTouch(uintptr_t identity);
// The application window's view tree as text (DescribeViewTree).
std::string DescribeApplicationWindow();
