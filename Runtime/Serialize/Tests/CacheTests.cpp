/*
 * Exercises the memory and file caches directly, mostly by locking blocks and comparing their
 * bytes with a pattern that depends on the position. The memory tests check how sizes turn into
 * block counts, where the last block ends and whether locks are balanced. The file tests check
 * which blocks stay cached and which files stay open. Since that second state is not visible from
 * outside, they replace, cut or delete the file on disk and infer from the bytes read whether it
 * was opened again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Tests/CacheTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Copies the bytes while the block is locked, because the pointers may be used only until the
// unlock. The result of the lock is ignored, and an empty range gives an empty vector. The
// eviction tests also call this just to mark a block as recently used.
std::vector<UInt8> BlockBytes(CacheBase& cache, size_t block)
{
    UInt8* begin = nullptr;
    UInt8* end = nullptr;
    cache.LockBlockForRead(block, begin, end);
    std::vector<UInt8> bytes(begin, end);
    cache.UnlockBlock(block);
    return bytes;
}

// The range from + count must lie inside the vector; the iterator arithmetic does not check it.
std::vector<UInt8> Slice(const std::vector<UInt8>& bytes, size_t from, size_t count)
{
    return std::vector<UInt8>(bytes.begin() + from, bytes.begin() + from + count);
}
} // namespace

// ---- Memory caches

TEST(MemoryCacherTest, WritingOneFullBlockGrowsToTwoBlocksAndCompletingCutsBack)
{
    // Reaching the block end moves the writer to the next block, whichever way the bytes come.
    for (bool asValues : {false, true})
    {
        SCOPED_TRACE(asValues ? "64 UInt32 values" : "one 256-byte write");
        std::vector<UInt8> bytes;
        MemoryCacher cache(bytes);
        CachedWriter writer;
        writer.InitWrite(cache);
        std::vector<UInt8> pattern = PatternBytes(256);
        if (asValues)
        {
            // 64 values of 4 bytes end exactly at byte 256, the same place as the single write in
            // the other branch.
            for (size_t i = 0; i < 256; i += 4)
            {
                UInt32 value;
                // Copied bytewise, since the pattern is a byte buffer and not an array of UInt32.
                memcpy(&value, &pattern[i], 4);
                writer.Write(value);
            }
        }
        else
            writer.WriteBytes(pattern.data(), pattern.size());

        // The writer already stands at the start of block 1, so the vector has grown to two whole
        // blocks although just 256 bytes were written. CompleteWriting later cuts it to the
        // position.
        EXPECT_EQ(bytes.size(), 512u);
        EXPECT_EQ(writer.GetPosition(), 256u);
        // One lock, not two: block 0 was released when the writer moved on.
        EXPECT_EQ(cache.GetLockCount(), 1);
        EXPECT_TRUE(writer.CompleteWriting());
        EXPECT_EQ(cache.GetLockCount(), 0);
        EXPECT_EQ(bytes, pattern);
        EXPECT_EQ(cache.GetFileSize(), 256u);
    }
}

TEST(MemoryCacherTest, LastBlockEndsAtTheSizeAndBlocksPastItAreEmpty)
{
    // 300 bytes are one full block and 44 bytes of the next.
    std::vector<UInt8> bytes = PatternBytes(300);
    MemoryCacher cache(bytes);
    EXPECT_EQ(BlockBytes(cache, 0), Slice(bytes, 0, 256));
    EXPECT_EQ(BlockBytes(cache, 1), Slice(bytes, 256, 44));
    EXPECT_TRUE(BlockBytes(cache, 2).empty());
    // A block far past the end is no error either; it is locked, found empty and unlocked like the
    // others.
    EXPECT_TRUE(BlockBytes(cache, 1000).empty());
    EXPECT_EQ(cache.GetLockCount(), 0);
}

TEST(BlockMemoryCacherTest, SetFileSizeKeepsSizeOver256PlusOneBlocks)
{
    struct Case
    {
        size_t size;
        // Integer division: 255 / 256 + 1 = 1, 256 / 256 + 1 = 2, 1500 / 256 + 1 = 6. An exact
        // multiple thus keeps one empty block after the data, and size 0 still keeps one block.
        size_t blocks;
    } cases[] = {{0, 1}, {10, 1}, {255, 1}, {256, 2}, {257, 2}, {511, 2}, {512, 3}, {1500, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        CountingAllocator allocator;
        {
            BlockMemoryCacher cache(allocator);
            UInt8* begin;
            UInt8* end;
            // Locking block 3 creates blocks 0 to 3 as well, so each case starts from four blocks:
            // most sizes shrink the cache, and 1500 makes it grow to six.
            cache.LockBlockForWrite(3, begin, end);
            EXPECT_EQ(end - begin, 256);
            cache.UnlockBlock(3);
            EXPECT_EQ(cache.GetBlockCount(), 4u);

            EXPECT_TRUE(cache.SetFileSize(c.size));
            EXPECT_EQ(cache.GetBlockCount(), c.blocks);
            EXPECT_EQ(allocator.m_Live.size(), c.blocks);
            EXPECT_EQ(cache.GetFileSize(), c.size);
        }
        // The inner scope has ended, so the cache is destroyed and must have returned its
        // remaining blocks to the allocator.
        EXPECT_TRUE(allocator.m_Live.empty());
    }
}

TEST(BlockMemoryCacherTest, ShrinkingReturnsBlocksLastFirstAndKeepsTheRest)
{
    CountingAllocator allocator;
    BlockMemoryCacher cache(allocator);
    std::vector<UInt8*> blocks(4);
    for (size_t i = 0; i < 4; ++i)
    {
        UInt8* end;
        cache.LockBlockForWrite(i, blocks[i], end);
        memcpy(blocks[i], PatternBytes(256, i * 256).data(), 256);
        cache.UnlockBlock(i);
    }
    // 300 / 256 + 1 = 2 blocks stay, so blocks 3 and 2 are given back, in that order.
    cache.SetFileSize(300);
    EXPECT_EQ(allocator.m_Freed, (std::vector<void*>{blocks[3], blocks[2]}));

    // Block 1 now ends at the new size, 300 - 256 = 44 bytes in, and its contents were not moved
    // or cleared.
    EXPECT_EQ(BlockBytes(cache, 1), PatternBytes(44, 256));
    std::vector<UInt8> read(100);
    // Reads 56 bytes from block 0 and 44 from block 1, ending exactly at the size, which still
    // counts as a complete read.
    EXPECT_TRUE(cache.DirectRead(read.data(), 200, 100));
    EXPECT_EQ(read, PatternBytes(100, 200));
    EXPECT_EQ(cache.GetLockCount(), 0);
}

TEST(MemoryCacherReadBlocksTest, BlocksEndAtTheSizeAndReadsCrossBlockEdges)
{
    // 205800 bytes: two full blocks and 1000 bytes in a third.
    const size_t size = 2 * 102400 + 1000;
    std::vector<UInt8> all = PatternBytes(size);
    std::vector<std::vector<UInt8>> storage(size / 102400 + 1, std::vector<UInt8>(102400));
    std::vector<UInt8*> blocks;
    for (size_t i = 0; i < storage.size(); ++i)
    {
        // The last block has full-size storage but receives only the 1000 bytes left, which keeps
        // the copy inside the source.
        size_t count = std::min<size_t>(102400, size - i * 102400);
        memcpy(storage[i].data(), all.data() + i * 102400, count);
        blocks.push_back(storage[i].data());
    }
    // The cache gets an array of block addresses, so both the array and the storage behind it have
    // to outlive it.
    MemoryCacherReadBlocks cache(blocks.data(), size);

    EXPECT_EQ(BlockBytes(cache, 2).size(), 1000u);
    EXPECT_TRUE(BlockBytes(cache, 3).empty());
    UInt8* begin;
    UInt8* end;
    // The size is fixed at construction, so a request to change it is refused.
    EXPECT_FALSE(cache.SetFileSize(10));
    cache.LockBlockForWrite(0, begin, end); // does nothing

    // From 102390 to 204810: the last 10 bytes of block 0, the whole of block 1 and the first 10
    // bytes of block 2.
    std::vector<UInt8> read(102400 + 20);
    EXPECT_TRUE(cache.DirectRead(read.data(), 102400 - 10, read.size()));
    EXPECT_EQ(read, Slice(all, 102400 - 10, read.size()));
}

TEST(ReadFromCacheTest, CopiesOverlappingPartsAndZeroFillsPastTheEnd)
{
    std::vector<UInt8> bytes = PatternBytes(600);
    MemoryCacher cache(bytes);
    struct Case
    {
        size_t position;
        size_t length;
        // Whether the whole range lies inside the 600 bytes. 255 + 258 = 513 touches three blocks,
        // taking 1, 256 and 1 bytes; 590 + 20 gets 10 real bytes and 10 zeros; 700 gets zeros
        // alone.
        bool complete;
    } cases[] = {{0, 600, true}, {250, 10, true}, {255, 258, true}, {590, 20, false}, {700, 4, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        // Prefilled with a non-zero byte so that the expected zeros must have been written by the
        // read.
        std::vector<UInt8> read(c.length, 0xAA);
        EXPECT_EQ(ReadFromCache(cache, read.data(), c.position, c.length), c.complete);
        for (size_t i = 0; i < c.length; ++i)
            ASSERT_EQ(read[i], c.position + i < 600 ? bytes[c.position + i] : 0) << i;
        EXPECT_EQ(cache.GetLockCount(), 0);
    }
}

// ---- FileCacherRead

class FileCacherReadTest : public TempFolderTest
{
};

TEST_F(FileCacherReadTest, BlocksHoldTheFileBytesAndTheLastEndsAtTheFileSize)
{
    std::vector<UInt8> bytes = PatternBytes(3 * 256 + 100);
    std::string path = WriteFile("data", bytes);
    // Blocks of 256 bytes, with at most two kept while they are unlocked.
    FileCacherRead cache(path, 256, 2);
    EXPECT_EQ(cache.GetFileSize(), bytes.size());
    EXPECT_EQ(cache.GetPathName(), path);
    EXPECT_EQ(BlockBytes(cache, 1), Slice(bytes, 256, 256));
    EXPECT_EQ(BlockBytes(cache, 3), Slice(bytes, 768, 100));
    EXPECT_TRUE(BlockBytes(cache, 4).empty());
}

TEST_F(FileCacherReadTest, EvictsTheLeastRecentlyLockedUnlockedBlock)
{
    std::string path = WriteFile("data", PatternBytes(5 * 256));
    FileCacherRead cache(path, 256, 2);
    for (size_t block : {0, 1, 2})
        BlockBytes(cache, block);
    // The third block did not fit in two places, and block 0 had been locked longest ago.
    EXPECT_FALSE(cache.IsBlockCached(0));
    EXPECT_TRUE(cache.IsBlockCached(1));
    EXPECT_TRUE(cache.IsBlockCached(2));

    // Locking block 1 again makes block 2 the older one.
    BlockBytes(cache, 1);
    BlockBytes(cache, 3);
    EXPECT_TRUE(cache.IsBlockCached(1));
    EXPECT_FALSE(cache.IsBlockCached(2));
    EXPECT_TRUE(cache.IsBlockCached(3));
}

TEST_F(FileCacherReadTest, LockedBlocksAreNeverEvicted)
{
    std::vector<UInt8> bytes = PatternBytes(5 * 256);
    std::string path = WriteFile("data", bytes);
    FileCacherRead cache(path, 256, 2);
    UInt8* begin0;
    UInt8* end0;
    // Block 0 stays locked through the next two reads. It is the older one when block 2 needs a
    // place, yet block 1 has to go instead.
    cache.LockBlockForRead(0, begin0, end0);
    BlockBytes(cache, 1);
    BlockBytes(cache, 2);
    EXPECT_TRUE(cache.IsBlockCached(0));
    EXPECT_FALSE(cache.IsBlockCached(1));

    // Every block locked: the cache grows past its maximum, and shrinks back on unlock.
    UInt8* begin2;
    UInt8* end2;
    cache.LockBlockForRead(2, begin2, end2);
    UInt8* begin3;
    UInt8* end3;
    cache.LockBlockForRead(3, begin3, end3);
    EXPECT_TRUE(cache.IsBlockCached(0) && cache.IsBlockCached(2) && cache.IsBlockCached(3));
    // The pointers from the first lock still show the right bytes after the other blocks came and
    // went, so a locked block is neither moved nor reused.
    EXPECT_EQ(std::vector<UInt8>(begin0, end0), Slice(bytes, 0, 256));
    EXPECT_EQ(std::vector<UInt8>(begin3, end3), Slice(bytes, 768, 256));

    // Three blocks are held against a maximum of two, and block 2 is now the one without a lock,
    // so it goes at once. The later unlocks happen at the maximum and evict nothing.
    cache.UnlockBlock(2);
    EXPECT_FALSE(cache.IsBlockCached(2));
    EXPECT_TRUE(cache.IsBlockCached(0) && cache.IsBlockCached(3));
    cache.UnlockBlock(3);
    cache.UnlockBlock(0);
    EXPECT_TRUE(cache.IsBlockCached(0) && cache.IsBlockCached(3));
}

TEST_F(FileCacherReadTest, SixthFileClosesTheLeastRecentlyUsedAndItReopensOnNextUse)
{
    // One cached block per file, so every other block needs the file again.
    std::vector<std::unique_ptr<FileCacherRead>> caches;
    // Reading block 0 opens the file. The open files are shared between the cache objects and
    // limited to five, so the sixth file pushes out file 0.
    for (int i = 0; i < 6; ++i)
    {
        std::string path = WriteFile("file" + std::to_string(i), std::vector<UInt8>(512, UInt8('a' + i)));
        caches.push_back(std::make_unique<FileCacherRead>(path, 256, 1));
        BlockBytes(*caches.back(), 0);
    }
    // Only a reopened file sees the replaced bytes; file 0 was closed for file 5.
    ReplaceFile("file0", std::vector<UInt8>(512, 'X'));
    ReplaceFile("file1", std::vector<UInt8>(512, 'Y'));

    // The old bytes show that file 1 was still open. The read also makes it the most recently
    // used; without it, file 1 would be the one closed when file 0 reopens.
    EXPECT_EQ(BlockBytes(*caches[1], 1), std::vector<UInt8>(256, 'b'));
    EXPECT_EQ(BlockBytes(*caches[0], 1), std::vector<UInt8>(256, 'X'));
    // Reopening file 0 closed file 2, the least recently used by then.
    ReplaceFile("file2", std::vector<UInt8>(512, 'Z'));
    ReplaceFile("file3", std::vector<UInt8>(512, 'W'));
    // File 3 is read before file 2, because reopening file 2 closes another file. The old letter
    // shows file 3 stayed open, the new one that file 2 did not.
    EXPECT_EQ(BlockBytes(*caches[3], 1), std::vector<UInt8>(256, 'd'));
    EXPECT_EQ(BlockBytes(*caches[2], 1), std::vector<UInt8>(256, 'Z'));
}

TEST_F(FileCacherReadTest, DestroyedCacheLeavesItsPoolSlotFree)
{
    // Five files in the pool, then one destroyed: a new file takes the free slot
    // and the four others stay open.
    std::vector<std::unique_ptr<FileCacherRead>> caches;
    for (int i = 0; i < 5; ++i)
    {
        std::string path = WriteFile("file" + std::to_string(i), std::vector<UInt8>(512, UInt8('a' + i)));
        caches.push_back(std::make_unique<FileCacherRead>(path, 256, 1));
        BlockBytes(*caches.back(), 0);
    }
    // If the slot stayed taken, the extra file would be a sixth and close file 0, whose block 1
    // would then read as 'X' below.
    caches[2].reset();
    FileCacherRead extra(WriteFile("extra", std::vector<UInt8>(512, 'e')), 256, 1);
    BlockBytes(extra, 0);
    for (int i : {0, 1, 3, 4})
        ReplaceFile("file" + std::to_string(i), std::vector<UInt8>(512, 'X'));
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(BlockBytes(*caches[i], 1), std::vector<UInt8>(256, UInt8('a' + i))) << i;
}

TEST_F(FileCacherReadTest, FailedBlockReadGivesZerosAndOneCorruptFileReport)
{
    struct Case
    {
        const char* name;
        bool deleteFile; // else truncate it to one block
    } cases[] = {{"deleted", true}, {"truncated", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<UInt8> bytes = PatternBytes(3 * 256);
        std::string path = WriteFile(c.name, bytes);
        // Created while the file is whole, so the cache keeps a size of 768 and the later damage
        // shows up as a failed block read, not as a short file.
        FileCacherRead cache(path, 256, 4);
        if (c.deleteFile)
            unlink(path.c_str());
        else
            ASSERT_EQ(truncate(path.c_str(), 256), 0);

        LogCapture log;
        CachedReader reader;
        // The range 250 to 750 lies inside the remembered size, so the error can come only from
        // the disk and not from the range check.
        reader.Init(cache, 250, 500);
        std::vector<UInt8> read(20, 0xAA);
        reader.CachedReaderRead(read.data(), read.size());
        // Starts non-zero to show that a read after the failure still overwrites its target, with
        // zero.
        UInt32 later = 0xFFFFFFFF;
        reader.Read(later);
        reader.End();

        EXPECT_TRUE(reader.IsOutOfRange());
        EXPECT_EQ(later, 0u);
        // The first 6 bytes are in block 0, which only the truncated file still has.
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_EQ(read[i], !c.deleteFile && i < 6 ? bytes[250 + i] : 0) << i;

        std::string corrupted = "The file '" + path +
                                "' is corrupted! Remove it and launch zorva again!\n"
                                "[Position out of bounds!]";
        // The deleted file logs the failed open and then the corruption; the truncated one opens,
        // so it logs the corruption alone. The second read adds no further report in either case.
        size_t expected = c.deleteFile ? 2 : 1;
        ASSERT_EQ(log.Count(), expected);
        EXPECT_EQ(log.Messages().back().message, corrupted);
        EXPECT_EQ(log.Messages().back().mode, kError);
        if (c.deleteFile)
        {
            EXPECT_EQ(log.Messages()[0].message, "Could not open file " + path + " for read (No such file or directory)");
        }
    }
}

TEST_F(FileCacherReadTest, DirectReadPastTheEndAssertsAndZeroFills)
{
    std::vector<UInt8> bytes = PatternBytes(300);
    FileCacherRead cache(WriteFile("data", bytes), 256, 2);
    LogCapture log;
    std::vector<UInt8> read(10, 0xAA);
    // 300 - 295 leaves 5 bytes where 10 are asked for, so the logged condition holds as 5 < 10.
    // The 5 real bytes are still delivered and the other 5 are zeroed.
    EXPECT_FALSE(cache.DirectRead(read.data(), 295, 10));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0].message, "m_FileSize - position < size");
    EXPECT_EQ(log.Messages()[0].mode, kAssert);
    EXPECT_EQ(Slice(read, 0, 5), Slice(bytes, 295, 5));
    EXPECT_EQ(Slice(read, 5, 5), std::vector<UInt8>(5, 0));
}
