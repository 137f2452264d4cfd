#include <gtest/gtest.h>

#include "Platform/AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

class AtomicFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorva-atomic-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_Folder); }

    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_Folder;
};
} // namespace

// Whatever stands at the destination, a write either puts a regular file with
// the new bytes there or leaves the destination as it was, and never leaves
// its temporary file behind.
TEST_F(AtomicFileTest, OnlyAMissingOrRegularDestinationIsReplaced)
{
    struct Case
    {
        const char* name;
        void (*make)(const std::string& path);
        const char* problem; // empty: written
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, ""},
        {"regular", [](const std::string& path) { std::ofstream(path) << "old"; }, ""},
        {"folder", [](const std::string& path) { fs::create_directory(path); }, "is a folder"},
        // A named pipe stands in for a device node, which only root could make.
        {"pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "is not a regular file"},
        {"link to a file",
         [](const std::string& path) {
             std::ofstream(path + "-target") << "target";
             fs::create_symlink(path + "-target", path);
         },
         ""},
        {"link to a folder",
         [](const std::string& path) {
             fs::create_directory(path + "-target");
             fs::create_symlink(path + "-target", path);
         },
         "is a folder"},
    };
    for (const Case& c : cases)
    {
        const std::string path = m_Folder + "/" + c.name;
        c.make(path);
        const fs::file_type before = fs::symlink_status(path).type();
        std::string problem;
        AtomicWriteOptions options;
        options.sync = false;
        const bool written = WriteFileAtomically(path, "new", 3, options, &problem);
        EXPECT_EQ(written, std::string(c.problem).empty()) << c.name;
        EXPECT_EQ(problem, c.problem) << c.name;
        if (written)
        {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.name;
            EXPECT_EQ(ReadBytes(path), "new") << c.name;
        }
        else
            EXPECT_EQ(fs::symlink_status(path).type(), before) << c.name;
        EXPECT_FALSE(fs::exists(path + ".tmp")) << c.name;
    }
    // The link to a file was replaced, not written through.
    EXPECT_EQ(ReadBytes(m_Folder + "/link to a file-target"), "target");
}

TEST_F(AtomicFileTest, RenameIntoPlaceRefusesWhatIsNotAFileAndDropsTheTemporary)
{
    const std::string temporary = m_Folder + "/made.tmp";
    std::ofstream(temporary) << "made";
    fs::create_directory(m_Folder + "/folder");
    std::string problem;
    EXPECT_FALSE(RenameIntoPlace(temporary, m_Folder + "/folder", &problem));
    EXPECT_EQ(problem, "is a folder");
    EXPECT_TRUE(fs::is_directory(m_Folder + "/folder"));
    EXPECT_FALSE(fs::exists(temporary));

    std::ofstream(temporary) << "made";
    EXPECT_TRUE(RenameIntoPlace(temporary, m_Folder + "/file", &problem));
    EXPECT_EQ(ReadBytes(m_Folder + "/file"), "made");
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(AtomicFileTest, PrivateFilesArePrivateEvenOverAStaleTemporary)
{
    const std::string path = m_Folder + "/Library/secret";
    fs::create_directories(m_Folder + "/Library");
    std::ofstream(path + ".tmp") << "stale";
    chmod((path + ".tmp").c_str(), 0644);
    ASSERT_TRUE(WriteFileAtomically(path, "secret"));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(path), "secret");
}
