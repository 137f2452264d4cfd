/*
 * Holds at most one pending screenshot in file-level state and writes it as a PNG when the
 * presenting code asks. Either queue function fills the state; CaptureScreenshotIfRequested
 * empties it and runs Capture, which goes from the window rectangle over the read-back and the
 * removal of alpha to the encoded file. The pixel reader must be installed beforehand, while the
 * rectangle query is optional. A failed step logs an error and ends the capture.
 */
#include "Runtime/Misc/CaptureScreenshot.h"

#include <vector>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const char* const kSourceFile = "Runtime/Misc/CaptureScreenshot";

bool gRequested = false;
std::string gPendingPath;
ScreenshotDone* gPendingDone = nullptr;
ScreenshotFramebufferReader* gReader = nullptr;
ScreenshotWindowRectQuery* gRectQuery = nullptr;

void Report(const char* message)
{
    LogMessage(message, 0, kSourceFile, __LINE__, kError, 0, 0);
}

Rectf WindowRect()
{
    if (gRectQuery)
        return gRectQuery();
    const ScreenManager* screen = GetScreenManagerPtr();
    if (!screen)
        return Rectf();
    return Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
}

bool Capture(const std::string& path)
{
    const Rectf rect = WindowRect();
    // The casts drop fractions, so a width of 0.5 becomes 0 and is refused below.
    const int x = static_cast<int>(rect.x);
    const int y = static_cast<int>(rect.y);
    const int width = static_cast<int>(rect.width);
    const int height = static_cast<int>(rect.height);
    if (width <= 0 || height <= 0 || !gReader)
    {
        Report("Failed to capture screen shot");
        return false;
    }
    // Four bytes a pixel, the layout the reader fills; the conversion to RGB24 below drops alpha.
    ImageBuffer image(width, height, kTexFormatRGBA32);
    if (!image.HasPixels() || !gReader(x, y, width, height, image.GetImageData()))
    {
        Report("Failed to capture screen shot");
        return false;
    }
    image.Reformat(width, height, kTexFormatRGB24, kImageBlitCopy);
    std::vector<UInt8> png;
    // A screenshot of the same name that is already there is replaced only by a whole one.
    if (!EncodeImageToPNG(image, png) || !ReplaceFileWithBytes(png.data(), static_cast<int>(png.size()), path))
    {
        Report("Failed to store screen shot");
        return false;
    }
    return true;
}
} // namespace

void SetScreenshotFramebufferReader(ScreenshotFramebufferReader* reader)
{
    gReader = reader;
}

void SetScreenshotWindowRectQuery(ScreenshotWindowRectQuery* query)
{
    gRectQuery = query;
}

// A request that is still pending loses its callback as well: the earlier done function is not
// called.
void QueueScreenshot(const std::string& fileName)
{
    gPendingPath = AppendPathName(GetDocumentsFolderPath(), fileName);
    gPendingDone = nullptr;
    gRequested = true;
}

void QueueScreenshotAtPath(const std::string& path, ScreenshotDone* done)
{
    gPendingPath = path;
    gPendingDone = done;
    gRequested = true;
}

bool IsScreenshotRequested()
{
    return gRequested;
}

void CaptureScreenshotIfRequested()
{
    if (!gRequested)
        return;
    // Dropped whatever happens: a failed request is not retried.
    const std::string path = gPendingPath;
    ScreenshotDone* done = gPendingDone;
    // The state is emptied before the capture, so a screenshot queued from the done callback stays
    // pending for a later call.
    gRequested = false;
    gPendingPath.clear();
    gPendingDone = nullptr;
    const bool written = Capture(path);
    // Runs after a failed capture too, with written false.
    if (done != nullptr)
        done(path, written);
}
