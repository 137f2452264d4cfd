// The engine's writers of a person's files, a screenshot the person asked for,
// an image written as PNG and the bundle cache's information file, replace a
// file only with a whole one: a write that fails (a full disk) leaves the file that was there, and
// nothing beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "Platform/DeviceProfile.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/CaptureScreenshot.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/OddFiles.h"
#include "Tests/Support/TempFolder.h"

namespace
{
// Fills four bytes per pixel, so a 4 by 3 area takes 48 bytes. The position is ignored, as every
// pixel is the same grey.
bool GreyFramebuffer(int, int, int width, int height, void* rgba)
{
    std::memset(rgba, 128, size_t(width) * size_t(height) * 4);
    return true;
}

Rectf SmallWindow()
{
    return Rectf(0, 0, 4, 3);
}
} // namespace

// Each writer runs first with room on the disk and then without. The first run is the control:
// unless it changes the file, an unchanged file after the second would prove nothing.
TEST(EngineFileWriters, AFailedWriteLeavesTheFileAsItWas)
{
    const struct
    {
        const char* name;
        const char* file; // below the home folder
        // Only the PNG writer uses the path. The other two work out their own from the home
        // folder, so the file named above must match where they write.
        std::function<void(const std::string& path)> write;
    } writers[] = {
        {"a screenshot", "Documents/shot.png",
         [](const std::string&)
         {
             SetScreenshotFramebufferReader(&GreyFramebuffer);
             SetScreenshotWindowRectQuery(&SmallWindow);
             QueueScreenshot("shot.png");
             CaptureScreenshotIfRequested();
         }},
        {"an image written as PNG", "Documents/image.png",
         [](const std::string& path)
         {
             ImageBuffer image(2, 2, kTexFormatRGB24);
             // 2 by 2 pixels of three bytes each make the 12 bytes.
             std::memset(image.GetImageData(), 200, 12);
             WriteImageAsPNG(image, path);
         }},
        {"the bundle cache's information file", "Documents/ZorvaCache/Shared/__info",
         [](const std::string&)
         {
             BundleCache& cache = GetCachingManager().GetCache();
             cache.WaitForScan(); // its end writes the file too
             cache.RefreshInfo();
         }},
    };
    const std::string before = "the file as it was\n";
    for (const auto& writer : writers)
        for (const bool full : {false, true})
        {
            // A new folder for each run, so nothing a previous writer left can show up in the
            // listing.
            const TempFolder folder;
            const std::string path = folder.PathOf(writer.file);
            const std::string parent = std::filesystem::path(path).parent_path().string();
            std::filesystem::create_directories(parent);
            FILE* file = fopen(path.c_str(), "wb");
            ASSERT_NE(file, nullptr) << writer.name;
            fputs(before.c_str(), file);
            fclose(file);
            // Taken before the write, so a temporary file left beside the target would show as a
            // difference.
            const std::string listed = FolderListing(parent);
            // The changed profile, the retry pause and the full disk stay in the child and do not
            // reach the next run.
            const ChildRun run = RunInChild(
                [&]
                {
                    DeviceProfile profile = GetDeviceProfile();
                    profile.SetHomeFolder(folder.Path());
                    SetDeviceProfile(profile);
                    SetFileOpenRetryPauseForTests([](double) {}); // the cache's writes are retried
                    // Comes after the original file and the folders exist, so that only the writer
                    // under test meets the full disk.
                    if (full)
                        FillTheDisk();
                    writer.write(path);
                    return std::string();
                });
            EXPECT_TRUE(run.ended) << writer.name << ": " << run.output;
            const std::string after = FileTextOrReason(path);
            if (full)
            {
                EXPECT_EQ(after, before) << writer.name << ": " << run.output;
            }
            else
            {
                EXPECT_NE(after, before) << writer.name << " writes the file that the failed write must keep";
            }
            // Checked for both runs: a write that succeeds must not leave an extra file either.
            EXPECT_EQ(FolderListing(parent), listed) << writer.name << (full ? " on a full disk" : "");
        }
}
