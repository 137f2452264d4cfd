/*
 * Checks the File class and the whole-file, folder, lock and path functions against a real file
 * system. Each test gets a fresh temporary folder that is also the engine's current directory, and
 * a log capture that shows which failures were reported and which were left to the caller. Helpers
 * create and read back files by names relative to that folder. The retry tests replace the pause
 * between opening attempts with a recorder, and tests that could block on a FIFO run the read on
 * another thread with a time limit. Cases that rely on permissions are skipped for root.
 */
#include <gtest/gtest.h>

#include "Platform/DeviceProfile.h"
#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/LogCapture.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
// Works in a fresh temporary folder, which is also the current directory.
class FileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zorva-files-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        m_SavedCurrentDirectory = GetCurrentDirectory();
        SetCurrentDirectory(m_Folder);
    }

    // Runs after a failed assertion too, so the next test starts from the saved directory. The
    // directory is switched back before its folder is removed.
    void TearDown() override
    {
        SetCurrentDirectory(m_SavedCurrentDirectory);
        std::filesystem::remove_all(m_Folder);
    }

    std::string PathOf(const std::string& name) const { return m_Folder + "/" + name; }

    void MakeFile(const std::string& name, const std::string& contents = "x")
    {
        // A failed ASSERT returns only from this helper; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(WriteBytesToFile(contents.data(), int(contents.size()), PathOf(name)));
    }

    std::string Contents(const std::string& name)
    {
        std::string text;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(ReadWholeFile(text, PathOf(name)));
        return text;
    }

    std::string m_Folder;
    std::string m_SavedCurrentDirectory;
    LogCapture m_Log;
};
} // namespace

// One File object is opened three times on the same file. Read-write keeps the content and
// overwrites in place, append starts at the old end, 6, and write empties the file first, which is
// why only "z" remains. Each Close comes before the content is checked, so that buffered bytes
// have reached the file.
TEST_F(FileTest, PermissionsUseTheirStreamModes)
{
    MakeFile("f", "abcdef");

    File file;
    ASSERT_TRUE(file.Open(PathOf("f"), kReadWritePermission));
    EXPECT_TRUE(file.Write(2, "XY", 2));
    EXPECT_EQ(4, file.GetPosition());
    file.Close();
    EXPECT_EQ("abXYef", Contents("f"));

    ASSERT_TRUE(file.Open(PathOf("f"), kAppendPermission));
    EXPECT_EQ(6, file.GetPosition());
    EXPECT_TRUE(file.Write("gh", 2));
    EXPECT_EQ(8, file.GetPosition());
    file.Close();
    EXPECT_EQ("abXYefgh", Contents("f"));

    ASSERT_TRUE(file.Open(PathOf("f"), kWritePermission));
    EXPECT_EQ(0, file.GetPosition());
    EXPECT_TRUE(file.Write("z", 1));
    file.Close();
    EXPECT_EQ("z", Contents("f"));
    EXPECT_EQ("", file.GetPath());

    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(FileTest, ReadsArePositionedAndStopAtTheEnd)
{
    MakeFile("f", "0123456789");
    File file;
    ASSERT_TRUE(file.Open(PathOf("f"), kReadPermission));

    char buffer[16] = {};
    EXPECT_EQ(3, file.Read(4, buffer, 3));
    EXPECT_EQ("456", std::string(buffer, 3));
    EXPECT_EQ(7, file.GetPosition());
    // Position 1 lies before the current position 7, so the read has to seek back and cannot
    // simply continue.
    EXPECT_EQ(2, file.Read(1, buffer, 2));
    EXPECT_EQ("12", std::string(buffer, 2));

    EXPECT_EQ(2, file.Read(8, buffer, 5)); // short read at the end
    EXPECT_EQ(10, file.GetPosition());
    EXPECT_EQ(0, file.Read(10, buffer, 4)); // at the end: nothing, no error
    EXPECT_EQ(10, file.GetPosition());
    EXPECT_EQ(0u, m_Log.Count());
}

// C streams need a seek or a flush between a read and a following write, and a seek between a
// write and a following read, even when the position already fits. Skipping the seek on matching
// positions alone would break this sequence. It writes "bb" at 2 and "cc" at 6, giving "aabbaacc".
TEST_F(FileTest, ReadsAndWritesInterleaveOnOneStream)
{
    MakeFile("f", "aaaaaaaa");
    File file;
    ASSERT_TRUE(file.Open(PathOf("f"), kReadWritePermission));
    char buffer[4] = {};
    EXPECT_EQ(2, file.Read(0, buffer, 2));
    EXPECT_TRUE(file.Write(2, "bb", 2)); // where the read stopped, so no seek
    EXPECT_EQ(2, file.Read(4, buffer, 2));
    EXPECT_TRUE(file.Write("cc", 2));
    EXPECT_EQ(2, file.Read(2, buffer, 2));
    EXPECT_EQ("bb", std::string(buffer, 2));
    file.Close();
    EXPECT_EQ("aabbaacc", Contents("f"));
}

TEST_F(FileTest, OpenFailureIsReportedUnlessSilent)
{
    const std::string missing = PathOf("missing/file");
    File file;
    EXPECT_FALSE(file.Open(missing, kReadPermission));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Failed to open file at path: " + missing, m_Log.Messages()[0].message);
    EXPECT_EQ(kError, m_Log.Messages()[0].mode);
    EXPECT_EQ(m_Log.Messages()[0].file, "Runtime/Utilities/FileUtilities.cpp");

    m_Log.Clear();
    // The silent flag covers only the opening itself: the reads and writes that follow on the
    // unopened file are still reported, one message per call.
    EXPECT_FALSE(file.Open(missing, kWritePermission, kSilentReturnOnOpenFail));
    EXPECT_EQ(0u, m_Log.Count());

    char buffer[1];
    EXPECT_EQ(0, file.Read(0, buffer, 1));
    EXPECT_FALSE(file.Write(0, "x", 1));
    EXPECT_FALSE(file.Write("x", 1));
    ASSERT_EQ(3u, m_Log.Count());
    EXPECT_EQ("Reading failed because the file was not opened", m_Log.Messages()[0].message);
    EXPECT_EQ("Writing failed because the file was not opened", m_Log.Messages()[1].message);
    EXPECT_EQ("Writing failed because the file was not opened", m_Log.Messages()[2].message);
}

namespace
{
// The pauses between attempts, as the opening asked for them; a test may make
// something happen at one of them.
std::vector<double> gRetryPauses;
// Empty means that nothing happens at a pause. It may hold references to a test's local variables,
// so the fixture clears it both before and after each test.
std::function<void()> gAtRetryPause;
void RecordRetryPause(double seconds)
{
    // Recorded before the callback runs, so a callback that looks at the number of pauses counts
    // the present one.
    gRetryPauses.push_back(seconds);
    if (gAtRetryPause)
        gAtRetryPause();
}

class FileRetryTest : public FileTest
{
protected:
    void SetUp() override
    {
        FileTest::SetUp();
        gRetryPauses.clear();
        gAtRetryPause = nullptr;
        // From here on the opening calls the recorder instead of sleeping, so retries take no real
        // time.
        SetFileOpenRetryPauseForTests(&RecordRetryPause);
    }
    void TearDown() override
    {
        // Null brings back the real pause, which the tests outside this fixture depend on.
        SetFileOpenRetryPauseForTests(nullptr);
        gAtRetryPause = nullptr;
        FileTest::TearDown();
    }
};
} // namespace

// Five attempts have four gaps between them, so four pauses of 0.2 s are expected and none follows
// the last attempt. Without the retry flag there is a single attempt and no pause.
TEST_F(FileRetryTest, RetryMakesFiveAttemptsFourPausesApart)
{
    File file;
    EXPECT_FALSE(file.Open(PathOf("never"), kReadPermission, kRetryOnOpenFail));
    EXPECT_EQ(gRetryPauses, std::vector<double>(4, 0.2));
    EXPECT_EQ(1u, m_Log.Count()); // one report after the last attempt

    m_Log.Clear();
    gRetryPauses.clear();
    EXPECT_FALSE(file.Open(PathOf("never"), kReadPermission, kSilentReturnOnOpenFail));
    EXPECT_TRUE(gRetryPauses.empty());
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(FileRetryTest, RetryFindsAFileThatAppearsLater)
{
    const std::string late = PathOf("late");
    gAtRetryPause = [&late]
    {
        // Creates an empty file during the second pause, after two failed attempts, so the third
        // attempt is the first that can succeed.
        if (gRetryPauses.size() == 2)
            fclose(fopen(late.c_str(), "wb"));
    };
    File file;
    EXPECT_TRUE(file.Open(late, kReadPermission, kRetryOnOpenFail | kSilentReturnOnOpenFail));
    EXPECT_EQ(gRetryPauses.size(), 2u); // found at the third attempt, no pause after it
}

// Uses the plain fixture so that the real pause is in place. Four pauses of 0.2 s make 0.8 s, and
// the limit of 0.79 leaves a little room for rounding.
TEST_F(FileTest, TheRetryPauseSleeps)
{
    File file;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(PathOf("never"), kReadPermission, kRetryOnOpenFail | kSilentReturnOnOpenFail));
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.79);
}

TEST_F(FileTest, StreamFailuresAreReportedAndForgetThePosition)
{
    File file;
    ASSERT_TRUE(file.Open(PathOf("written"), kWritePermission)); // opened to write, it cannot be read
    char buffer[8];
    EXPECT_EQ(0, file.Read(0, buffer, 8));
    // -1 stands for an unknown position. After a failure the stream may be anywhere, so the class
    // must not rely on the position it last knew.
    EXPECT_EQ(-1, file.GetPosition());
    EXPECT_TRUE(m_Log.Contains("Reading from file " + PathOf("written")));

    MakeFile("f", "abc");
    ASSERT_TRUE(file.Open(PathOf("f"), kReadPermission));
    m_Log.Clear();
    // A negative offset makes the seek itself fail, so one seeking message is expected and no
    // reading message.
    EXPECT_EQ(0, file.Read(-5, buffer, 1));
    EXPECT_EQ(-1, file.GetPosition());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Seeking in file " + PathOf("f"), m_Log.Messages()[0].message);
    // With the position unknown this read has to seek; it then gets the two bytes from offset 1 to
    // the end, although eight were asked for.
    EXPECT_EQ(2, file.Read(1, buffer, 8)); // the next positioned read seeks again
    EXPECT_EQ("bc", std::string(buffer, 2));
}

// /dev/full accepts being opened and refuses the bytes with a "no space" error, which makes write
// failures repeatable without filling a disk.
TEST_F(FileTest, WriteAndCloseFailuresOnAFullDevice)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    // At 256 KiB the block is larger than usual stream buffers, so the device is reached during
    // Write. The single byte further down stays in the buffer, and its failure appears only at
    // Close.
    std::string block(256 * 1024, 'x');
    File file;
    ASSERT_TRUE(file.Open("/dev/full", kWritePermission));
    EXPECT_FALSE(file.Write(0, block.data(), int(block.size())));
    EXPECT_EQ(-1, file.GetPosition());
    EXPECT_TRUE(m_Log.Contains("Writing to file /dev/full"));

    m_Log.Clear();
    ASSERT_TRUE(file.Open("/dev/full", kWritePermission));
    EXPECT_TRUE(file.Write("x", 1)); // buffered; the failure shows when closing
    EXPECT_FALSE(file.Close());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ("Closing file /dev/full", m_Log.Messages()[0].message);
    EXPECT_TRUE(file.Close()); // nothing left to close

    // A whole-file write whose bytes only fail at the flush is not written.
    m_Log.Clear();
    EXPECT_FALSE(WriteBytesToFile("x", 1, "/dev/full"));
    EXPECT_TRUE(m_Log.Contains("Closing file /dev/full"));
}

TEST_F(FileTest, WholeFileOperations)
{
    // The explicit length of 9 includes the NUL in the middle, so the checks below show that sizes
    // are counted and not taken from a terminator.
    const std::string data("head\0tail", 9);
    ASSERT_TRUE(WriteBytesToFile(data.data(), int(data.size()), PathOf("f")));
    EXPECT_EQ(9, GetFileLength(PathOf("f")));
    EXPECT_EQ(data, Contents("f"));

    char buffer[9];
    EXPECT_TRUE(ReadFileIntoBuffer(PathOf("f"), buffer, 4));
    EXPECT_EQ("head", std::string(buffer, 4));
    EXPECT_TRUE(ReadFileIntoBuffer(PathOf("f"), buffer, 9));
    char large[10];
    // The call succeeds only if the full number of bytes can be read; 10 from a file of 9 is a
    // failure, while asking for fewer, as above, is fine.
    EXPECT_FALSE(ReadFileIntoBuffer(PathOf("f"), large, 10));

    std::string text = "stale";
    EXPECT_FALSE(ReadWholeFile(text, PathOf("missing")));
    // The old text must be gone after a failure, so a caller that ignores the result does not go
    // on with stale content.
    EXPECT_EQ("", text);
    EXPECT_EQ(0, GetFileLength(PathOf("missing")));
    EXPECT_FALSE(ReadFileIntoBuffer(PathOf("missing"), buffer, 1));

    EXPECT_TRUE(WriteBytesToFile("", 0, PathOf("empty")));
    EXPECT_EQ("", Contents("empty"));

    EXPECT_FALSE(WriteBytesToFile("x", 1, PathOf("no/such/folder/f")));
    EXPECT_TRUE(m_Log.Contains("Failed to open file at path: " + PathOf("no/such/folder/f")));
}

namespace
{
// Runs a read that might block (a FIFO's open waits for a writer) with a
// generous bound, so a fault fails its case instead of hanging the run; a read
// stuck in the open is let go by opening the other end.
template <typename Read>
bool ReadWithin(const std::string& path, Read read)
{
    // The async policy puts the read on its own thread; a deferred one would run inside get() and
    // could not be timed.
    std::future<bool> reading = std::async(std::launch::async, read);
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    {
        ADD_FAILURE() << path << ": the read did not end";
        // Opening a FIFO for writing lets go a reader waiting in open, and closing it gives that
        // reader an end of file. O_NONBLOCK keeps this call from blocking in turn when no reader
        // waits.
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    }
    // get() waits for the thread to finish, so the variables the read captured by reference stay
    // valid for as long as it runs.
    return reading.get();
}
} // namespace

// Runs each path through every way of reading a file and expects the same verdict and the same
// reason. Links are followed, so a link to a file reads like the file and a link to a device is
// refused like the device.
TEST_F(FileTest, WholeFileReadsRefuseFoldersAndSayWhy)
{
    MakeFile("f", "bytes");
    MakeFile("empty", "");
    ASSERT_TRUE(CreateDirectory(PathOf("folder")));
    ASSERT_EQ(0, mkfifo(PathOf("fifo").c_str(), 0600)); // no writer ever comes
    ASSERT_EQ(0, symlink(PathOf("f").c_str(), PathOf("link").c_str()));
    ASSERT_EQ(0, symlink("/dev/null", PathOf("device-link").c_str()));
    struct Case
    {
        std::string path;
        bool read;
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {PathOf("f"), true, "bytes", ""},
        {PathOf("empty"), true, "", ""},
        {PathOf("link"), true, "bytes", ""},
        {PathOf("folder"), false, "", "is a folder"},
        {PathOf("missing"), false, "", "No such file or directory"},
        {"/dev/null", false, "", "is not a regular file"}, // read whole, it would pass as an empty file
        {PathOf("device-link"), false, "", "is not a regular file"},
        {PathOf("fifo"), false, "", "is not a regular file"},
    };
    for (const Case& c : cases)
    {
        // Both strings start with a wrong value, so the test notices if a call leaves one
        // untouched. The problem has to become empty on success and the text empty on refusal.
        std::string text = "stale", problem = "stale";
        EXPECT_EQ(c.read, ReadWithin(c.path, [&] { return ReadWholeFile(text, c.path, problem); })) << c.path;
        EXPECT_EQ(c.text, text) << c.path;
        EXPECT_EQ(c.problem, problem) << c.path;
        text = "stale";
        EXPECT_EQ(c.read, ReadWithin(c.path, [&] { return ReadWholeFile(text, c.path); })) << c.path;
        EXPECT_EQ(c.text, text) << c.path;
        // The engine's own opens to read refuse the same, for the same reason.
        problem = "stale";
        int length = -1;
        // The length travels out through the captured variable, since ReadWithin passes on only a
        // bool. Refused paths are expected to give 0, as the empty file does, so only the problem
        // text tells them apart.
        ReadWithin(c.path, [&] { return (length = GetFileLength(c.path, problem)) >= 0; });
        EXPECT_EQ(int(strlen(c.text)), length) << c.path;
        EXPECT_EQ(c.problem, problem) << c.path;
        for (int permission : {kReadPermission, kReadWritePermission})
        {
            File file;
            EXPECT_EQ(c.read, ReadWithin(c.path, [&] { return file.Open(c.path, permission, kSilentReturnOnOpenFail); }))
                << c.path;
            EXPECT_EQ(c.problem, file.GetOpenProblem()) << c.path;
        }
        char first = 0;
        // One byte is asked for, so the empty file fails here although it can be opened and read
        // whole.
        EXPECT_EQ(c.read && c.text[0] != 0, ReadWithin(c.path, [&] { return ReadFileIntoBuffer(c.path, &first, 1); }))
            << c.path;
    }
    // Refusals that are the caller's to report are not logged here.
    EXPECT_EQ(0u, m_Log.Count());
    // One that is not is reported with its reason, at once: asking again finds the same.
    File file;
    // Static because the lambda is passed as a plain function pointer and so cannot capture a
    // local variable. It is set to 0 separately so that a repeated run in the same process starts
    // afresh.
    static int pauses;
    pauses = 0;
    SetFileOpenRetryPauseForTests([](double) { ++pauses; });
    // The retry flag is set, yet no pause may occur: waiting helps when a file is missing, not
    // when the path names something of the wrong kind.
    EXPECT_FALSE(ReadWithin(PathOf("fifo"), [&] { return file.Open(PathOf("fifo"), kReadPermission, kRetryOnOpenFail); }));
    SetFileOpenRetryPauseForTests(nullptr);
    EXPECT_EQ(0, pauses);
    EXPECT_TRUE(m_Log.Contains("Failed to open file at path: " + PathOf("fifo") + " (is not a regular file)"));
}

TEST_F(FileTest, ExistenceAndSingleDirectoryCreation)
{
    MakeFile("file");
    EXPECT_TRUE(FileExists(PathOf("file")));
    EXPECT_FALSE(DirectoryExists(PathOf("file")));
    EXPECT_TRUE(DirectoryExists(m_Folder));
    EXPECT_FALSE(FileExists(m_Folder));
    EXPECT_FALSE(FileExists(PathOf("missing")));
    EXPECT_FALSE(DirectoryExists(PathOf("missing")));

    // An existing file in the way is a failure, but an existing folder counts as success, so
    // callers need not check first.
    EXPECT_FALSE(CreateDirectory(PathOf("file")));
    EXPECT_TRUE(CreateDirectory(m_Folder));
    EXPECT_TRUE(CreateDirectory(PathOf("dir")));
    struct stat status;
    ASSERT_EQ(0, stat(PathOf("dir").c_str(), &status));
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The parent "a" does not exist, and this function makes only the last folder of the path.
    EXPECT_FALSE(CreateDirectory(PathOf("a/b")));
}

TEST_F(FileTest, CreateDirectoryRecursive)
{
    ASSERT_TRUE(CreateDirectory(PathOf("a")));
    EXPECT_TRUE(CreateDirectoryRecursive(PathOf("a/b/c")));
    EXPECT_TRUE(DirectoryExists(PathOf("a/b")));
    EXPECT_TRUE(DirectoryExists(PathOf("a/b/c")));
    EXPECT_TRUE(CreateDirectoryRecursive(PathOf("a/b/c")));

    MakeFile("a/file");
    EXPECT_FALSE(CreateDirectoryRecursive(PathOf("a/file")));
    // The walk has to stop at "a/file", which is not a folder, and nothing may be created below
    // it.
    EXPECT_FALSE(CreateDirectoryRecursive(PathOf("a/file/c/d")));
    EXPECT_FALSE(DirectoryExists(PathOf("a/file/c")));

    // Relative paths are made absolute against the current directory.
    EXPECT_TRUE(CreateDirectoryRecursive("x/y/z"));
    EXPECT_TRUE(DirectoryExists(PathOf("x/y/z")));
    EXPECT_TRUE(CreateDirectoryRecursive("solo"));
    EXPECT_TRUE(DirectoryExists(PathOf("solo")));
    // Removes the base for relative paths, so the empty path stays empty when made absolute.
    // TearDown sets the saved directory again.
    SetCurrentDirectory("");
    EXPECT_FALSE(CreateDirectoryRecursive("")); // names nothing without a current directory
}

TEST_F(FileTest, DeleteRemovesEverythingBelowButNotThroughLinks)
{
    ASSERT_TRUE(CreateDirectoryRecursive(PathOf("tree/sub/deeper")));
    MakeFile("tree/one");
    MakeFile("tree/sub/.hidden");
    MakeFile("tree/sub/deeper/two");
    ASSERT_TRUE(CreateDirectory(PathOf("outside")));
    MakeFile("outside/kept");
    // A link inside the tree points to a folder outside it. Deleting must remove the link itself
    // and not descend into its target, or "outside/kept" would be lost.
    ASSERT_EQ(0, symlink(PathOf("outside").c_str(), PathOf("tree/link").c_str()));

    EXPECT_TRUE(DeleteFileOrDirectory(PathOf("tree")));
    EXPECT_FALSE(std::filesystem::exists(PathOf("tree")));
    EXPECT_TRUE(FileExists(PathOf("outside/kept")));

    EXPECT_TRUE(DeleteFileOrDirectory(PathOf("outside/kept")));
    EXPECT_FALSE(FileExists(PathOf("outside/kept")));
    EXPECT_FALSE(DeleteFileOrDirectory(PathOf("missing")));
}

TEST_F(FileTest, DeleteStopsAtTheFirstFailure)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    ASSERT_TRUE(CreateDirectoryRecursive(PathOf("tree/locked")));
    MakeFile("tree/locked/f");
    // Removing a file needs write permission on its folder, not on the file. Mode 0555 withholds
    // it, so "f" cannot be deleted and its parents have to stay.
    chmod(PathOf("tree/locked").c_str(), 0555);
    EXPECT_FALSE(DeleteFileOrDirectory(PathOf("tree")));
    EXPECT_TRUE(FileExists(PathOf("tree/locked/f")));
    // Gives the permission back so that TearDown can remove the tree. The checks above are
    // EXPECTs, which do not return early, so this line is reached even when they fail.
    chmod(PathOf("tree/locked").c_str(), 0755);
}

// "CVS" is skipped in either case but only as a whole name, so "cvs.txt" and "Cvs2" stay. The
// ending ".tmp" is matched without regard to case and needs its dot, so "Cache.TMP" goes while
// "tmp" and "a.tmpx" stay.
TEST_F(FileTest, ListDirectorySkipsIgnoredNames)
{
    ASSERT_TRUE(CreateDirectory(PathOf("list")));
    for (const char* name :
         {"CVS", ".DS_Store", "notes~", "Cache.TMP", "x.tmp", "tmp", "keep.txt", "cvs.txt", "a.tmpx", "Cvs2"})
        MakeFile(std::string("list/") + name);
    ASSERT_TRUE(CreateDirectory(PathOf("list/sub")));
    ASSERT_TRUE(CreateDirectory(PathOf("list/cvs")));

    // The listing adds to the set and does not clear it, so the entry that was there before must
    // survive.
    std::set<std::string> entries = {"already/there"};
    EXPECT_TRUE(ListDirectory("list", entries)); // relative: entries keep the caller's spelling
    std::set<std::string> expected = {"already/there", "list/tmp",  "list/keep.txt", "list/cvs.txt",
                                      "list/a.tmpx",   "list/Cvs2", "list/sub"};
    EXPECT_EQ(expected, entries);

    std::set<std::string> none;
    EXPECT_FALSE(ListDirectory(PathOf("missing"), none));
    EXPECT_TRUE(none.empty());
}

// A folder counts as in use when any file below it is locked, here two levels down, while an
// unlocked neighbour does not. A missing path is not in use.
TEST_F(FileTest, InUseWhileAnotherOpenFileHoldsALock)
{
    ASSERT_TRUE(CreateDirectoryRecursive(PathOf("cache/entry")));
    MakeFile("cache/entry/data");
    MakeFile("cache/other");

    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("cache/entry/data")));
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("cache")));
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("missing")));

    File holder;
    ASSERT_TRUE(holder.Open(PathOf("cache/entry/data"), kReadPermission));
    ASSERT_TRUE(holder.Lock(File::kExclusive, false));

    File second;
    ASSERT_TRUE(second.Open(PathOf("cache/entry/data"), kReadPermission));
    // The lock belongs to the open file and not to the process, so a second File in the same
    // process is refused as well. Passing false asks for an answer at once instead of waiting.
    EXPECT_FALSE(second.Lock(File::kExclusive, false));
    // Closing this second file must leave the holder's lock in place, which the next check
    // confirms. POSIX record locks taken with fcntl would not do, because closing any descriptor
    // of the file drops them.
    second.Close();

    EXPECT_TRUE(IsFileOrDirectoryInUse(PathOf("cache/entry/data")));
    EXPECT_TRUE(IsFileOrDirectoryInUse(PathOf("cache")));
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("cache/other")));

    ASSERT_TRUE(holder.Lock(File::kUnlock, false));
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathOf("cache")));
    // The test's own probe must not have left a lock behind.
    ASSERT_TRUE(holder.Lock(File::kExclusive, false));
    holder.Close();
    // Locking a closed file simply fails; the log count below shows that neither this nor the
    // refused lock is reported.
    EXPECT_FALSE(holder.Lock(File::kExclusive, false));
    EXPECT_EQ(0u, m_Log.Count());
}

// When the file cannot be opened, its lock cannot be tested, and the answer is the cautious one:
// in use. The failed opening is reported, unlike a lock held by someone else.
TEST_F(FileTest, AnUnreadableFileCountsAsInUse)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    MakeFile("private");
    chmod(PathOf("private").c_str(), 0);
    EXPECT_TRUE(IsFileOrDirectoryInUse(PathOf("private")));
    EXPECT_TRUE(m_Log.Contains("Failed to open file at path: " + PathOf("private")));
}

TEST_F(FileTest, RelativePathsFollowTheCurrentDirectory)
{
    EXPECT_EQ(m_Folder, GetCurrentDirectory());
    EXPECT_EQ(m_Folder + "/a/b", MakeAbsolutePath("a/b"));
    EXPECT_EQ("/abs", MakeAbsolutePath("/abs"));
    // An empty path names the current directory itself, without a slash at the end.
    EXPECT_EQ(m_Folder, MakeAbsolutePath(""));

    MakeFile("rel");
    File file;
    ASSERT_TRUE(file.Open("rel", kReadPermission));
    // The path is kept as the caller wrote it, although the file is found through the current
    // directory.
    EXPECT_EQ("rel", file.GetPath());
    EXPECT_TRUE(FileExists("rel"));
    EXPECT_EQ(1, GetFileLength("rel"));

    SetCurrentDirectory("");
    // Without a current directory there is nothing to put in front, so a relative path comes back
    // unchanged.
    EXPECT_EQ("a/b", MakeAbsolutePath("a/b"));
}

TEST_F(FileTest, WellKnownFoldersAreCreatedWhenMissing)
{
    EXPECT_EQ(GetBundlePath() + "/Data", GetDataPath());

    DeviceProfile profile = GetDeviceProfile();
    profile.SetHomeFolder(PathOf("home"));
    {
        // Each profile is installed in a scope of its own, so the previous one is back before the
        // next is set.
        ScopedDeviceProfile scope(profile);
        EXPECT_EQ(PathOf("home/Documents"), GetPersistentDataPath());
        EXPECT_TRUE(DirectoryExists(PathOf("home/Documents")));
        EXPECT_EQ(PathOf("home/Library/Caches"), GetTemporaryCachePath());
        EXPECT_TRUE(DirectoryExists(PathOf("home/Library/Caches")));
    }

    MakeFile("blocked");
    // The home is now a regular file, so no folder can be made below it; both calls return an
    // empty path instead of one that does not exist.
    profile.SetHomeFolder(PathOf("blocked"));
    {
        ScopedDeviceProfile scope(profile);
        EXPECT_EQ("", GetPersistentDataPath());
        EXPECT_EQ("", GetTemporaryCachePath());
    }

    // An empty home gives empty paths too, so callers have one value to test for when there is no
    // usable folder.
    profile.SetHomeFolder("");
    {
        ScopedDeviceProfile scope(profile);
        EXPECT_EQ("", GetPersistentDataPath());
        EXPECT_EQ("", GetTemporaryCachePath());
    }
}
