#pragma once
// Screenshots requested by scripts: the request names a file in the
// Documents folder and waits for the next presented frame, whose pixels are
// read back and stored as a PNG without alpha. At most one request is
// pending; a newer one replaces it. Failures are reported as errors and the
// request is dropped. Main thread only.
#include <string>

#include "Runtime/MathTypes/Rect.h"

// Reads a rectangle of the current framebuffer as RGBA bytes, bottom row
// first, into width * height * 4 bytes; false when the read failed. The
// graphics device installs one; without it every capture fails.
typedef bool ScreenshotFramebufferReader(int x, int y, int width, int height, void* rgbaPixels);
void SetScreenshotFramebufferReader(ScreenshotFramebufferReader* reader);

// The render manager's window rectangle; without a query the screen
// manager's full size is used.
typedef Rectf ScreenshotWindowRectQuery();
void SetScreenshotWindowRectQuery(ScreenshotWindowRectQuery* query);

void QueueScreenshot(const std::string& fileName);
// The same with the full path of the file (the player's own screenshots);
// done, when given, hears whether the file was written once the capture ran.
typedef void ScreenshotDone(const std::string& path, bool written);
void QueueScreenshotAtPath(const std::string& path, ScreenshotDone* done = nullptr);
bool IsScreenshotRequested();
// The GL surface calls this before presenting a frame.
void CaptureScreenshotIfRequested();
