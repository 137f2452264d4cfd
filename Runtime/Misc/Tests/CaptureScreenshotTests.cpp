/*
 * Checks screenshot requests from queueing to the stored PNG or the reported failure. Queueing
 * only notes a request; CaptureScreenshotIfRequested, called once the frame is presented, asks for
 * the window rectangle, reads the framebuffer and writes the file. The tests replace the rectangle
 * query and the reader with functions over global state, so the pixels are known and the written
 * file can be compared byte for byte with a PNG encoded here. One request is pending at a time,
 * and it is used up whether the capture succeeds or not.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/DeviceProfile.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"

namespace
{
struct ReadCall
{
    int x, y, width, height;
};
// Global because the reader is installed as a plain function pointer, which carries no state.
// SetUp clears it for each test.
std::vector<ReadCall> gReads;
bool gReadSucceeds = true;

// Each pixel encodes its own framebuffer coordinates, alpha 7.
bool FakeFramebuffer(int x, int y, int width, int height, void* rgba)
{
    // Noted even when the read is about to fail, so the tests can count attempts.
    gReads.push_back({x, y, width, height});
    UInt8* out = static_cast<UInt8*>(rgba);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column, out += 4)
        {
            // The cast keeps the low 8 bits, so coordinates from 256 on would repeat; the
            // rectangles used here stay far below that.
            out[0] = static_cast<UInt8>(x + column);
            out[1] = static_cast<UInt8>(y + row);
            out[2] = 200;
            out[3] = 7;
        }
    // The buffer is filled in either case. A capture that ignored a false result would therefore
    // leave a plausible file, which the failure tests would notice.
    return gReadSucceeds;
}

Rectf gWindow(0, 0, 4, 3);
Rectf Window()
{
    return gWindow;
}

class ScreenshotTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        DeviceProfile profile = GetDeviceProfile();
        profile.SetHomeFolder(m_Folder);
        m_Profile = std::make_unique<ScopedDeviceProfile>(profile);
        // Captures do not create folders, so the one that relative names are stored in has to
        // exist beforehand.
        ASSERT_TRUE(CreateDirectoryRecursive(m_Folder + "/Documents"));
        gReads.clear();
        gReadSucceeds = true;
        // The globals outlive the fixture, so each test starts from a window of 4 by 3 at the
        // origin.
        gWindow = Rectf(0, 0, 4, 3);
        SetScreenshotFramebufferReader(&FakeFramebuffer);
        SetScreenshotWindowRectQuery(&Window);
    }
    void TearDown() override
    {
        // Has to come before the hooks are cleared, as a pending capture still reads through them.
        CaptureScreenshotIfRequested(); // nothing stays pending for the next test
        SetScreenshotFramebufferReader(nullptr);
        SetScreenshotWindowRectQuery(nullptr);
        m_Profile.reset();
        TempFolderTest::TearDown();
    }
    std::string Documents(const std::string& name) const { return m_Folder + "/Documents/" + name; }
    static std::string FileText(const std::string& path)
    {
        std::string text;
        ReadWholeFile(text, path);
        return text;
    }
    // The PNG of what FakeFramebuffer answers for the rectangle, without alpha.
    static std::string ExpectedPNG(int x, int y, int width, int height)
    {
        // Encoded with EncodeImageToPNG from three-byte pixels in the reader's row order. A
        // flipped image or a kept alpha channel would make the comparison fail.
        ImageBuffer rgb(width, height, kTexFormatRGB24);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
            {
                UInt8* pixel = rgb.GetRowPtr(row) + column * 3;
                pixel[0] = static_cast<UInt8>(x + column);
                pixel[1] = static_cast<UInt8>(y + row);
                pixel[2] = 200;
            }
        std::vector<UInt8> bytes;
        EXPECT_TRUE(EncodeImageToPNG(rgb, bytes));
        return std::string(bytes.begin(), bytes.end());
    }
    std::unique_ptr<ScopedDeviceProfile> m_Profile;
};

TEST_F(ScreenshotTest, ARequestWaitsForThePresentedFrameAndStoresItWithoutAlpha)
{
    // Truncation gives 1, 2, 4, 3, whereas rounding to the nearest whole number would give 2 for x
    // and 5 for the width, so the two can be told apart.
    gWindow = Rectf(1.9f, 2.5f, 4.7f, 3.2f);
    QueueScreenshot("shot.png");
    EXPECT_TRUE(IsScreenshotRequested());
    EXPECT_TRUE(gReads.empty()) << "nothing is read before the frame is presented";
    EXPECT_FALSE(FileExists(Documents("shot.png")));

    LogCapture log;
    CaptureScreenshotIfRequested();
    EXPECT_FALSE(IsScreenshotRequested());
    ASSERT_EQ(gReads.size(), 1u);
    EXPECT_EQ(gReads[0].x, 1) << "the window rectangle is truncated";
    EXPECT_EQ(gReads[0].y, 2);
    EXPECT_EQ(gReads[0].width, 4);
    EXPECT_EQ(gReads[0].height, 3);
    const std::string written = FileText(Documents("shot.png"));
    // Guards the access to byte 25 below.
    ASSERT_GT(written.size(), 26u);
    // The colour type is at offset 25: 8 bytes of signature, 8 of chunk length and type, 4 of
    // width, 4 of height and 1 of bit depth come before it. The value 2 means RGB without alpha.
    EXPECT_EQ(written[25], 2) << "PNG colour type RGB";
    EXPECT_EQ(written, ExpectedPNG(1, 2, 4, 3));
    EXPECT_EQ(log.Count(), 0u);

    // The request was used up by the first capture, so this call must not read the framebuffer
    // again.
    CaptureScreenshotIfRequested();
    EXPECT_EQ(gReads.size(), 1u) << "one request, one capture";
}

// A new request replaces the pending one instead of queueing behind it: one read takes place and
// the first name is never written.
TEST_F(ScreenshotTest, TwoRequestsBeforeAFrameWriteOnlyTheSecond)
{
    QueueScreenshot("first.png");
    QueueScreenshot("second.png");
    CaptureScreenshotIfRequested();
    EXPECT_EQ(gReads.size(), 1u);
    EXPECT_FALSE(FileExists(Documents("first.png")));
    EXPECT_EQ(FileText(Documents("second.png")), ExpectedPNG(0, 0, 4, 3));
}

TEST_F(ScreenshotTest, FailuresAreReportedAndDropTheRequest)
{
    struct Case
    {
        const char* name;
        bool readSucceeds;
        const char* report;
    } cases[] = {
        {"missing/folder/shot.png", true, "Failed to store screen shot"},
        {"unread.png", false, "Failed to capture screen shot"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gReadSucceeds = c.readSucceeds;
        LogCapture log;
        QueueScreenshot(c.name);
        CaptureScreenshotIfRequested();
        EXPECT_FALSE(IsScreenshotRequested());
        EXPECT_FALSE(FileExists(Documents(c.name)));
        // At least one and not exactly one, since a store failure is preceded by the file layer's
        // own message. The screenshot's report is the last.
        ASSERT_GE(log.Count(), 1u);
        const CapturedMessage& last = log.Messages().back();
        EXPECT_EQ(last.message, c.report);
        EXPECT_EQ(last.mode, 1);
        EXPECT_EQ(last.file, "Runtime/Misc/CaptureScreenshot");
        EXPECT_FALSE(DirectoryExists(m_Folder + "/Documents/missing")) << "no folder is created";
    }
}

// Global for the same reason as gReads: the callback is a plain function pointer.
std::vector<std::pair<std::string, bool>> gDone;
void RecordDone(const std::string& path, bool written)
{
    gDone.emplace_back(path, written);
}

TEST_F(ScreenshotTest, APathRequestTellsItsCallerWhetherTheFileWasWritten)
{
    // Unlike the names in the tests above, these are full paths and are used as given, outside the
    // Documents folder. The callback is expected for both kinds of failure too, with false.
    const struct
    {
        std::string path;
        bool readSucceeds;
        bool written;
    } cases[] = {
        {m_Folder + "/shot.png", true, true},
        {m_Folder + "/missing/shot.png", true, false},
        {m_Folder + "/unread.png", false, false},
    };
    for (const auto& c : cases)
    {
        // Emptied for each case, so that the size check proves exactly one call per request.
        gDone.clear();
        gReadSucceeds = c.readSucceeds;
        LogCapture log;
        QueueScreenshotAtPath(c.path, &RecordDone);
        EXPECT_TRUE(gDone.empty()) << "heard only once the frame is captured";
        CaptureScreenshotIfRequested();
        ASSERT_EQ(gDone.size(), 1u) << c.path;
        EXPECT_EQ(gDone[0], std::make_pair(c.path, c.written));
        EXPECT_EQ(FileExists(c.path), c.written);
    }
    // A script's request that replaces the player's does not call the player back.
    gDone.clear();
    QueueScreenshotAtPath(m_Folder + "/player.png", &RecordDone);
    QueueScreenshot("script.png");
    CaptureScreenshotIfRequested();
    // The callback belongs to the replaced request and goes with it; it is not told of a failure
    // either.
    EXPECT_TRUE(gDone.empty());
}

TEST_F(ScreenshotTest, StoreFailureFirstLetsTheFileLayerNameThePath)
{
    LogCapture log;
    QueueScreenshot("missing/shot.png");
    CaptureScreenshotIfRequested();
    // The order matters to whoever reads the log: the first message names the full path, the
    // second only says that the screenshot was lost.
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Messages()[0].message, "Failed to open file at path: " + Documents("missing/shot.png"));
    EXPECT_EQ(log.Messages()[1].message, "Failed to store screen shot");
}
} // namespace
