/*
 * Checks how an image file read into memory turns an offset and size into an address, and what is
 * logged when it cannot. Tests build a ResourceImage on a path in the fixture's temporary folder,
 * then pass it to ResourceImageOffset with the fixture's reader. A LogCapture has to exist before
 * the call whose messages it should count.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/Tests/CacheTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/OddFiles.h"

namespace
{
class ResourceImageTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_Reader.Init(m_Cache, 0, 0);
    }
    void TearDown() override
    {
        m_Reader.End();
        TempFolderTest::TearDown();
    }

    // Declared before m_Cache, which is constructed from it: members are built in declaration
    // order and destroyed in reverse.
    std::vector<UInt8> m_Stream;
    MemoryCacher m_Cache{m_Stream};
    CachedReader m_Reader;
};
} // namespace

TEST_F(ResourceImageTest, OffsetsInsideTheImagePointIntoItAndOthersAreRefused)
{
    std::vector<UInt8> bytes = PatternBytes(100);
    ResourceImage image(WriteFile("data.resourceImage", bytes), false);
    ASSERT_EQ(image.GetSize(), 100u);

    // The image is 100 bytes, so 60 + 40 ends exactly at its end and passes, while 99 + 2 = 101
    // does not. An empty range at 100 is accepted. The last two cases both wrap to 1 in 32-bit
    // arithmetic, so a check on a plain 32-bit sum would let them through.
    struct Case
    {
        UInt32 offset;
        UInt32 size;
        bool inside;
    } cases[] = {
        {0, 100, true},  {60, 40, true},  {100, 0, true},         {99, 2, false},
        {101, 0, false}, {0, 101, false}, {0xFFFFFFFF, 2, false}, {2, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.size));
        LogCapture log;
        const UInt8* address = ResourceImageOffset(&image, m_Reader, c.offset, c.size);
        if (c.inside)
        {
            EXPECT_EQ(address, image.GetData() + c.offset);
            EXPECT_EQ(log.Count(), 0u);
            // For the case 100 + 0 the address is one past the last byte and must not be read.
            if (c.size != 0)
            {
                EXPECT_EQ(address[0], bytes[c.offset]);
            }
        }
        else
        {
            EXPECT_EQ(address, nullptr);
            ASSERT_EQ(log.Count(), 1u);
            EXPECT_EQ(log.Messages()[0].mode, kError);
            EXPECT_TRUE(log.Contains(image.GetPath()));
        }
    }
}

TEST_F(ResourceImageTest, OffsetWithoutAnActiveImageNamesTheReadersFile)
{
    LogCapture log;
    EXPECT_EQ(ResourceImageOffset(nullptr, m_Reader, 0, 4), nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "Resource image for 'MemoryStream' couldn't be loaded!");
    EXPECT_EQ(log.Messages()[0].mode, kError);
}

TEST_F(ResourceImageTest, StreamedImageKeepsOnlyItsPathForStreamingInfo)
{
    std::string path = WriteFile("data.streamingResourceImage", PatternBytes(64));
    ResourceImage image(path, true);
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(image.GetData(), nullptr);

    StreamingInfo info;
    FillStreamingInfo(&image, 16, 32, info);
    EXPECT_EQ(info.offset, 16u);
    EXPECT_EQ(info.size, 32u);
    EXPECT_EQ(info.path, path);

    // Nothing in memory to point into.
    LogCapture log;
    // The image object exists but holds 0 bytes, so the range 16 + 32 is refused although
    // FillStreamingInfo took the same numbers.
    EXPECT_EQ(ResourceImageOffset(&image, m_Reader, 16, 32), nullptr);
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(ResourceImageTest, UnreadableFileIsReportedAndLeavesAnEmptyImage)
{
    LogCapture log;
    ResourceImage image(PathOf("missing.resourceImage"), false);
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_TRUE(log.Contains("Resource image couldn't be loaded completely"));
    EXPECT_EQ(ResourceImageOffset(&image, m_Reader, 0, 1), nullptr);

    // What is not a regular file is not opened, and the report says why.
    for (const OddFile& odd : OddFilesOver(size_t(INT_MAX), "is 2 GB or larger"))
    {
        const std::string path = PathOf(std::string(odd.what) + ".resourceImage");
        ASSERT_TRUE(odd.make(path)) << odd.what;
        const ChildRun run = RunInChild(
            [&]
            {
                // Captured inside the lambda, whose returned string carries both the size and the
                // log text back to the parent.
                LogCapture inChild;
                ResourceImage image(path, false);
                return "size " + std::to_string(image.GetSize()) + ": " + inChild.ConsoleText();
            });
        EXPECT_TRUE(run.ended) << odd.what << ": " << run.output;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(run.output.rfind("size 0: ", 0), 0u) << odd.what << ": " << run.output;
        EXPECT_NE(run.output.find("'" + path + "' cannot be read (" + odd.reason + ")"), std::string::npos)
            << odd.what << ": " << run.output;
    }
}
