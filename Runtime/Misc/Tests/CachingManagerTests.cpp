/*
 * Exercises the bundle cache on a real folder tree: how entries are named, what the scan counts
 * and deletes, what FreeSpace evicts, and how a web stream's download becomes an entry. The
 * fixture points the device profile's home folder at the test's own folder, so the caching manager
 * works below it. Most tests lay out entries by hand, reset the caching manager or open a cache so
 * that its scan reads them, and then compare the cache's bookkeeping with what is left on disk.
 * Entries have to be on disk before that scan, and its end has to be awaited before the numbers
 * are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>
#include <set>

#include "Platform/DeviceProfile.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"
#include "Runtime/Misc/Tests/WebStreamTestSupport.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Support/ChildRun.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TempFolder.h"

using namespace webstream_test;

namespace
{
// 86400 seconds, the unit of the cache clock. Being 64 bits wide, it keeps products such as 151 *
// kDay in 64 bits too.
const SInt64 kDay = 24 * 60 * 60;

// The Documents folder inside the test's folder; the caching manager opened on it.
class BundleCacheTest : public TempFolderTest
{
protected:
    // The home folder is replaced before a test touches the caching manager, so that the cache
    // opens at the two paths noted here.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        DeviceProfile profile = GetDeviceProfile();
        profile.SetHomeFolder(m_Folder);
        m_Profile = std::make_unique<ScopedDeviceProfile>(profile);
        m_Shared = m_Folder + "/Documents/ZorvaCache/Shared";
        m_Temp = m_Folder + "/Documents/ZorvaCache/Temp";
    }
    void TearDown() override
    {
        ResetCache(); // nothing of this test's folder stays open
        m_Profile.reset();
        TempFolderTest::TearDown();
    }
    // Scanning happens on a thread of its own. Without the wait a test could read the entries and
    // the used bytes before they are settled.
    BundleCache& ResetCache()
    {
        GetCachingManager().Reset();
        GetCachingManager().GetCache().WaitForScan();
        return GetCachingManager().GetCache();
    }
    // An entry folder with a file of the size and, unless writeTime is 0, an information file.
    std::string MakeEntry(const std::string& name, size_t size, SInt64 writeTime)
    {
        const std::string folder = m_Shared + "/" + name;
        EXPECT_TRUE(CreateDirectoryRecursive(folder));
        std::vector<UInt8> bytes(size, 1);
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), folder + "/data"));
        if (writeTime != 0)
        {
            // One value per line: -1, the write time, the number of files, then each file's name.
            // An entry made here has the single file "data", hence the count 1.
            const std::string info = FormatString("-1\n%" PRId64 "\n1\ndata\n", writeTime);
            EXPECT_TRUE(WriteBytesToFile(info.data(), int(info.size()), folder + "/__info"));
        }
        return folder;
    }
    // A failed read is not reported here; the callers' checks on the text have to catch it.
    static std::string Text(const std::string& path)
    {
        std::string text;
        ReadWholeFile(text, path);
        return text;
    }

    // Keeps the replaced home folder in force from SetUp until TearDown resets it.
    std::unique_ptr<ScopedDeviceProfile> m_Profile;
    std::string m_Shared;
    std::string m_Temp;
};
} // namespace

// The expected values are the standard SHA-1 digests of these inputs. The length is passed
// separately, so the terminating zero is not hashed.
TEST(Sha1HexString, FortyLowerCaseDigits)
{
    EXPECT_EQ(Sha1HexString("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1HexString("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The name is the SHA-1 of a short text, not of the whole address:
// ".../dir/file.bundle?session=4&x=1" at version 3 hashes "file.bundle@3". A changing session in
// the query therefore still finds the same entry. Version 0 adds no suffix, while a negative
// version is kept with its sign.
TEST(BundleCacheEntryName, LastComponentBeforeTheQueryAndTheVersion)
{
    const struct
    {
        const char* cacheName;
        int version;
        const char* hashed;
    } cases[] = {
        {"http://example.com/dir/file.bundle?session=4&x=1", 3, "file.bundle@3"},
        {"http://example.com/dir/file.bundle?session=4&x=1", 0, "file.bundle"},
        {"file.bundle", -2, "file.bundle@-2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BundleCache::GetEntryName(c.cacheName, c.version),
                  Sha1HexString(c.hashed, strlen(c.hashed)))
            << c.cacheName;
}

TEST_F(BundleCacheTest, ScanDeletesExpiredEntriesAndCountsTheRestOldestFirst)
{
    const SInt64 now = GetCacheClockTime();
    // An age of 151 days is past the cache's expiration and one of a day is not, so only this
    // entry is to go.
    const std::string expired = MakeEntry("expired", 100, now - 151 * kDay);
    // The number after the @ in the folder's name is what the scan reports as the entry's version.
    const std::string fresh = MakeEntry("fresh@7", 20, now - kDay);
    const std::string late = MakeEntry("late", 30, SInt64(5000000000)); // past 2038: needs 64 bits
    // Without an information file the write time is taken as 0. That sorts the entry first but
    // does not make it expired.
    const std::string bare = MakeEntry("bare", 10, 0);

    BundleCache& cache = ResetCache();
    EXPECT_FALSE(DirectoryExists(expired));
    const std::vector<BundleCache::Entry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].path, bare);
    EXPECT_EQ(entries[0].writeTime, 0);
    EXPECT_EQ(entries[1].path, fresh);
    EXPECT_EQ(entries[1].version, 7);
    EXPECT_EQ(entries[2].path, late);
    EXPECT_EQ(entries[2].writeTime, SInt64(5000000000));
    // Information files count as used space along with the data. The 100 bytes of the expired
    // entry are gone from the sum.
    EXPECT_EQ(cache.GetUsedBytes(),
              10 + 20 + GetFileLength(fresh + "/__info") + 30 + GetFileLength(late + "/__info"));

    // The cache's own information file: expiry, 1, the oldest write time.
    unsigned long long expiry = 0, oldest = 1;
    int one = 0;
    ASSERT_EQ(sscanf(Text(m_Shared + "/__info").c_str(), "%llu\n%d\n%llu\n", &expiry, &one, &oldest), 3);
    EXPECT_EQ(one, 1);
    // The bare entry is the oldest one, so its write time of 0 is what the cache records.
    EXPECT_EQ(oldest, 0u);
    // The cache reads the clock some time after this test did, hence the tolerance of five
    // seconds.
    EXPECT_NEAR(double(expiry), double(now + BundleCache::kExpirationSeconds), 5.0);
}

TEST_F(BundleCacheTest, FreeSpacePassesOverEntriesInUse)
{
    const SInt64 now = GetCacheClockTime();
    const std::string oldest = MakeEntry("oldest", 1000, now - 3 * kDay);
    const std::string middle = MakeEntry("middle", 1000, now - 2 * kDay);
    const std::string newest = MakeEntry("newest", 1000, now - kDay);
    File held;
    ASSERT_TRUE(held.Open(oldest + "/data", kReadPermission));
    // An exclusive lock on a file of the entry is what marks it as in use.
    ASSERT_TRUE(held.Lock(File::kExclusive, false));

    GetCachingManager().OpenCache("Shared", 4000);
    BundleCache& cache = GetCachingManager().GetCache();
    cache.WaitForScan();
    const SInt64 used = cache.GetUsedBytes();
    ASSERT_GT(used, 3000);

    // The request exceeds the free room by 500 bytes, so one entry of just over 1000 bytes is
    // enough. With 3063 bytes used, for example, 937 are free and 1437 are asked for. The oldest
    // would go first but is locked, so the next oldest goes and the newest can stay.
    EXPECT_TRUE(cache.FreeSpace(UInt32(4000 - used + 500)));
    EXPECT_TRUE(DirectoryExists(oldest)); // in use: kept
    EXPECT_FALSE(DirectoryExists(middle));
    EXPECT_TRUE(DirectoryExists(newest));

    // Room for 4000 bytes needs an empty cache. The call fails because of the locked entry, yet it
    // has deleted the newest one on the way: a false result does not mean that nothing was
    // evicted.
    EXPECT_FALSE(cache.FreeSpace(4000)); // the held entry never goes
    EXPECT_TRUE(DirectoryExists(oldest));
    EXPECT_FALSE(DirectoryExists(newest));
    held.Close();
}

// A symbolic link inside an entry (a damaged or tampered cache) is neither
// counted nor followed by the scan or by FreeSpace, and removing the entry
// removes the link alone; a link in place of an entry is passed over. Links
// to the entry itself and to the folder above it made both walks endless (the
// scan's thread, and so the cache's reset, never ended); a link elsewhere
// counted and held what it pointed at.
TEST_F(BundleCacheTest, LinksInsideAnEntryAreNeitherCountedNorFollowed)
{
    const std::string entry = MakeEntry("linked", 100, 0);
    const std::string outside = m_Folder + "/outside";
    ASSERT_TRUE(CreateDirectoryRecursive(outside));
    std::vector<UInt8> bytes(5000, 2);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), outside + "/big"));
    // The first two links lead back into the walk, to the entry itself and to the Shared folder;
    // the third leads out to the folder with the 5000-byte file.
    ASSERT_EQ(symlink(".", (entry + "/itself").c_str()), 0);
    ASSERT_EQ(symlink("..", (entry + "/above").c_str()), 0);
    ASSERT_EQ(symlink(outside.c_str(), (entry + "/elsewhere").c_str()), 0);
    // In place of an entry: passed over, neither counted nor removed.
    ASSERT_EQ(symlink(outside.c_str(), (m_Shared + "/notanentry").c_str()), 0);
    // Scan and eviction run in a child process, so that a walk that never ends shows up as
    // run.ended being false instead of hanging the whole test program.
    const ChildRun run = RunInChild(
        [&]
        {
            BundleCache& cache = ResetCache();
            std::string text = "used " + std::to_string(cache.GetUsedBytes());
            // With 100 bytes used, 100 more would make 200, over the maximum of 150, so FreeSpace
            // has to remove the entry.
            cache.SetMaximumBytes(150);
            text += cache.FreeSpace(100) ? ", freed" : ", not freed";
            return text;
        },
        30);
    // Whatever the child did, the parent's reset must not walk the links.
    for (const char* link : {"itself", "above", "elsewhere"})
        unlink((entry + "/" + link).c_str());
    // Asserted only now that the links are gone: a failing ASSERT leaves the test at once, and
    // TearDown then resets the cache over whatever is on disk.
    ASSERT_TRUE(run.ended) << run.output;
    // Just the 100 bytes of "data": the entry has no information file, and 5000 more would show
    // here had the link to the outside been followed.
    EXPECT_EQ(run.output, "used 100, freed");
    EXPECT_FALSE(DirectoryExists(entry));
    EXPECT_EQ(GetFileLength(outside + "/big"), 5000);
    EXPECT_TRUE(IsSymbolicLink(m_Shared + "/notanentry"));
}

TEST_F(BundleCacheTest, TheSharedCacheHasRoomForAnything)
{
    const std::string entry = MakeEntry("kept", 100, GetCacheClockTime() - kDay);
    BundleCache& cache = ResetCache();
    // The largest request the 32-bit parameter can carry. The cache that a reset opens grants it
    // without evicting the entry.
    EXPECT_TRUE(cache.FreeSpace(0xFFFFFFFFu));
    EXPECT_TRUE(DirectoryExists(entry));
}

TEST_F(BundleCacheTest, LeftoverTemporaryFoldersGoUnlessTheirLockIsHeld)
{
    ASSERT_TRUE(CreateDirectoryRecursive(m_Temp + "/stale"));
    // A lock file that nobody holds locked does not protect its folder; only the lock itself does.
    ASSERT_TRUE(WriteBytesToFile("x", 1, m_Temp + "/stale/__lock"));
    ASSERT_TRUE(CreateDirectoryRecursive(m_Temp + "/active"));
    File lock;
    ASSERT_TRUE(lock.Open(m_Temp + "/active/__lock", kWritePermission));
    ASSERT_TRUE(lock.Lock(File::kExclusive, false));

    ResetCache();
    EXPECT_FALSE(DirectoryExists(m_Temp + "/stale"));
    EXPECT_TRUE(DirectoryExists(m_Temp + "/active"));
    lock.Close();
}

TEST_F(BundleCacheTest, CachedDownloadBecomesAnEntryNamedBySha1)
{
    const char* url = "http://127.0.0.1/files/level.bundle?session=1";
    // 14 is the length of "level.bundle@3", the last path component without its query and with the
    // version.
    const std::string entry = m_Shared + "/" + Sha1HexString("level.bundle@3", 14);
    // An older entry of the same name is replaced.
    ASSERT_TRUE(CreateDirectoryRecursive(entry));
    ASSERT_TRUE(WriteBytesToFile("old", 3, entry + "/stale"));
    BundleCache& cache = ResetCache();
    const SInt64 usedBefore = cache.GetUsedBytes();

    // The first file ends inside the first decompressed piece, where the second
    // begins; the second spans several pieces.
    const std::vector<UInt8> small = NoiseBytes(1000, 1);
    const std::vector<UInt8> large = NoiseBytes(700000, 2);
    WebStreamPackOptions options;
    options.compressionLevel = 0;
    const std::vector<UInt8> container = Pack({{"CAB-small", small}, {"CAB-large", large}}, options);

    LogCapture log;
    {
        // The inner block releases the stream before the checks below, which look at what remains
        // after it.
        StreamHandle stream(url, 3);
        stream->FeedData(container.data(), container.size(), true);
        // Waiting for an error as well ends the wait on a failed download, and the next assertion
        // then reports it.
        ASSERT_TRUE(UpdateUntil([&] { return stream->IsReady() || stream->GetError() != nullptr; }));
        ASSERT_EQ(stream->GetError(), nullptr);
    }
    EXPECT_FALSE(FileExists(entry + "/stale"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(bytes, entry + "/CAB-small"));
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.end()), small);
    ASSERT_TRUE(ReadWholeFile(bytes, entry + "/CAB-large"));
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.end()), large);
    // The lock file guards the temporary folder while it is being filled and must not end up in
    // the finished entry.
    EXPECT_FALSE(FileExists(entry + "/__lock"));
    const std::string info = Text(entry + "/__info");
    EXPECT_EQ(info.substr(0, 3), "-1\n");
    // The file count, then the names in the container's order.
    EXPECT_NE(info.find("\n2\nCAB-small\nCAB-large\n"), std::string::npos) << info;

    std::set<std::string> temporary;
    ListDirectory(m_Temp, temporary);
    EXPECT_TRUE(temporary.empty());
    EXPECT_NE(log.ConsoleText().find(std::string(url) + " cached to " + entry), std::string::npos);
    EXPECT_EQ(cache.GetUsedBytes() - usedBefore, SInt64(small.size() + large.size() + info.size()));
}

// Each case has to end in its own error. The temporary folder stays while the stream lives and
// goes with it, and no entry appears under Shared.
TEST_F(BundleCacheTest, DiskCacheFailuresLeaveNoTrace)
{
    const std::vector<UInt8> body = NoiseBytes(64, 5);
    // The size of the directory for two files of these names, used below as the offset of the
    // first file's bytes. In the overlapping case "one" covers start to start + 40 and "two" start
    // + 20 to start + 60, so they share 20 bytes.
    const UInt32 start = DirectorySize({"one", "two"});
    const struct
    {
        const char* name;
        std::vector<UInt8> container;
        // The size that the cache is opened with; 10 bytes cannot take the 64-byte file.
        SInt64 maximum;
        const char* error;
        rlim_t sizeLimit = RLIM_INFINITY; // of every file written meanwhile
    } cases[] = {
        {"too small a cache", Pack({{"CAB", body}}), 10, CompressedFileStreamDiskCache::kNoSpaceError},
        {"overlapping files",
         ContainerFromPayload(Payload({{"one", start, 40}, {"two", start + 20, 40}}, body), {start + 60}, 1),
         INT64_MAX, CompressedFileStream::kDirectoryError},
        {"the lock's name", Pack({{"__lock", body}}), INT64_MAX, CompressedFileStreamDiskCache::kWriteError},
        {"a name leaving the folder", Pack({{"../up", body}}), INT64_MAX,
         CompressedFileStreamDiskCache::kWriteError},
        {"truncated", std::vector<UInt8>(), INT64_MAX, ZorvaWebStream::kBadFileLengthError},
        // The file's bytes wait in the stream's buffer and fail only when it is closed.
        {"a disk that takes half the file", Pack({{"CAB", body}}), INT64_MAX,
         CompressedFileStreamDiskCache::kWriteError, 32},
    };
    for (const auto& c : cases)
    {
        ResetCache();
        GetCachingManager().OpenCache("Shared", c.maximum);
        std::vector<UInt8> container = c.container;
        // An empty container stands for the truncated case: a good one is packed and loses its
        // last 8 bytes, while the stream is still told that the data is complete.
        if (container.empty())
        {
            container = Pack({{"CAB", body}});
            container.resize(container.size() - 8);
        }
        {
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit limited = saved;
            // The soft limit may not exceed the hard one, which stays untouched so that the saved
            // value can be set again.
            limited.rlim_cur = std::min(c.sizeLimit, saved.rlim_max);
            void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            setrlimit(RLIMIT_FSIZE, &limited);
            StreamHandle stream("http://127.0.0.1/x.bundle", 1);
            stream->FeedData(container.data(), container.size(), true);
            const bool failed = UpdateUntil([&] { return stream->GetError() != nullptr; });
            // Lets the stream's work end while the file size limit still holds.
            stream->WaitAndUpdate();
            // The limit and the signal handler belong to the whole process. They are restored
            // before the first ASSERT, which would otherwise return with them still changed and
            // disturb later tests.
            setrlimit(RLIMIT_FSIZE, &saved);
            signal(SIGXFSZ, savedHandler);
            ASSERT_TRUE(failed) << c.name;
            EXPECT_STREQ(stream->GetError(), c.error) << c.name;
            std::set<std::string> temporary;
            ListDirectory(m_Temp, temporary);
            EXPECT_EQ(temporary.size(), 1u) << c.name; // kept while the stream lives
        }
        std::set<std::string> left;
        ListDirectory(m_Temp, left);
        EXPECT_TRUE(left.empty()) << c.name;
        EXPECT_FALSE(DirectoryExists(m_Shared + "/" + BundleCache::GetEntryName("x.bundle", 1))) << c.name;
    }
}
