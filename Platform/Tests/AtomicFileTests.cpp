#include <gtest/gtest.h>

#include "Platform/AtomicFile.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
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

    // The temporary files that writers left in the folder.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Folder))
            if (entry.path().extension() == ".tmp")
                names.push_back(entry.path().filename());
        return names;
    }

    std::string m_Folder;
};

std::string gNestedPath;
std::string gNestedProblem;
bool gNestedWritten = false;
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
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << c.name;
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

// The write fails after its temporary file was made: the file goes, and the
// destination is left as it was.
TEST_F(AtomicFileTest, AFailedWriteRemovesItsTemporaryFile)
{
    const std::string path = m_Folder + "/file";
    const std::string big(64 * 1024, 'b');
    struct Case
    {
        const char* name;
        rlim_t sizeLimit; // RLIM_INFINITY: none
        AtomicWriteHook* hook;
        const char* problem;
    };
    const Case cases[] = {
        {"the bytes do not fit", 4096, nullptr, "File too large"},
        // Something else puts a folder there between the check and the rename.
        {"a folder appears before the rename", RLIM_INFINITY,
         [](const std::string& temporary) { fs::create_directory(temporary.substr(0, temporary.rfind('/')) + "/file"); },
         "is a folder"},
    };
    for (const Case& c : cases)
    {
        fs::remove_all(path);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        rlimit limited = saved;
        limited.rlim_cur = std::min(c.sizeLimit, saved.rlim_max);
        setrlimit(RLIMIT_FSIZE, &limited);
        AtomicWriteOptions options;
        options.sync = false;
        options.hook = c.hook;
        std::string problem;
        const bool written = WriteFileAtomically(path, big.data(), big.size(), options, &problem);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
        EXPECT_FALSE(written) << c.name;
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << c.name;
    }
}

// A second writer of the same path finishes its whole write while the first
// is between its complete temporary file and its rename (as another process
// sharing the home folder may): both writes succeed, and the later rename wins.
TEST_F(AtomicFileTest, AWriteInsideAnotherOfTheSamePathSpoilsNeither)
{
    gNestedPath = m_Folder + "/shared";
    gNestedWritten = false;
    AtomicWriteOptions options;
    options.sync = false;
    options.hook = [](const std::string&) {
        AtomicWriteOptions inner;
        inner.sync = false;
        gNestedWritten = WriteFileAtomically(gNestedPath, "inner", 5, inner, &gNestedProblem);
    };
    std::string problem;
    EXPECT_TRUE(WriteFileAtomically(gNestedPath, "outer", 5, options, &problem)) << problem;
    EXPECT_TRUE(gNestedWritten) << gNestedProblem;
    EXPECT_EQ(ReadBytes(gNestedPath), "outer");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// Two writers of one path at once, many times: every write succeeds and
// every read finds one of the whole contents, never a mixture or a loss.
TEST_F(AtomicFileTest, TwoWritersOfOnePathNeverTearOrLoseIt)
{
    const std::string path = m_Folder + "/shared";
    // Different lengths, so that a file written over by the other shows.
    const std::string contents[] = {std::string(3000, 'a'), std::string(7000, 'b')};
    const int kWrites = 200;
    int failed[2] = {0, 0};
    int torn[2] = {0, 0};
    const auto writer = [&](int index) {
        AtomicWriteOptions options;
        options.sync = false;
        for (int i = 0; i < kWrites; ++i)
        {
            const std::string& bytes = contents[index];
            failed[index] += !WriteFileAtomically(path, bytes.data(), bytes.size(), options);
            const std::string read = ReadBytes(path);
            torn[index] += read != contents[0] && read != contents[1];
        }
    };
    std::thread other(writer, 1);
    writer(0);
    other.join();
    EXPECT_EQ(failed[0] + failed[1], 0);
    EXPECT_EQ(torn[0] + torn[1], 0);
    const std::string last = ReadBytes(path);
    EXPECT_TRUE(last == contents[0] || last == contents[1]);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}
