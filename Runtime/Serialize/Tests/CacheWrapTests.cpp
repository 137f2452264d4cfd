/*
 * Drives CachedReader and CachedWriter over the cache kinds and checks values, positions, locks
 * and log messages together. MakeCache fills a cache with known content, and LockTrackingCache is
 * often put in front of it to show which block the reader or writer holds. A reader is given a
 * range by Init, reads or skips, and is finished by End, or by EndKeepingBlock followed in the end
 * by ReleaseBlock. A writer goes from InitWrite to CompleteWriting, which sets the final size.
 * Range errors are expected to give zeros and a single report until the next Init.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/Serialize/CacheWrap.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/Tests/CacheTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The values index the name table in KindName, so the two must keep the same order.
enum CacheKind
{
    kFileCache,
    kVectorCache,
    kBlockListCache,
    kReadBlocksCache,
};

const char* KindName(CacheKind kind)
{
    static const char* names[] = {"FileCacherRead", "MemoryCacher", "BlockMemoryCacher",
                                  "MemoryCacherReadBlocks"};
    return names[kind];
}

// A cache of each kind holding the given bytes, with whatever backs it.
struct TestCache
{
    std::vector<UInt8> bytes;
    std::vector<std::vector<UInt8>> blocks;
    // Points into the buffers of blocks; MemoryCacherReadBlocks is handed the address of this
    // array.
    std::vector<UInt8*> blockAddresses;
    CountingAllocator allocator;
    // Declared last so that it is destroyed first, while the bytes, blocks and allocator it uses
    // still exist.
    std::unique_ptr<CacheBase> cache;
};

std::unique_ptr<TestCache> MakeCache(CacheKind kind, const std::vector<UInt8>& content,
                                     const std::string& folder)
{
    // Built on the heap because the caches refer to members of this object; handing over the
    // pointer leaves their addresses unchanged.
    auto made = std::make_unique<TestCache>();
    switch (kind)
    {
    case kFileCache:
    {
        std::string path = folder + "/stream";
        // The same path is used on each call, so a later file cache in the same test replaces the
        // earlier content.
        EXPECT_TRUE(WriteBytesToFile(content.data(), int(content.size()), path));
        made->cache = std::make_unique<FileCacherRead>(path, 256, 2);
        break;
    }
    case kVectorCache:
        made->bytes = content;
        made->cache = std::make_unique<MemoryCacher>(made->bytes);
        break;
    case kBlockListCache:
    {
        // This cache owns its blocks, so the content is put in through a writer; CompleteWriting
        // then cuts the size to the content length.
        made->cache = std::make_unique<BlockMemoryCacher>(made->allocator);
        CachedWriter writer;
        writer.InitWrite(*made->cache);
        writer.WriteBytes(content.data(), content.size());
        EXPECT_TRUE(writer.CompleteWriting());
        break;
    }
    case kReadBlocksCache:
        // The <= gives size / kBlockSize + 1 blocks, so empty content still gets one block and an
        // exact multiple gets an extra one with nothing copied into it.
        for (size_t start = 0; start <= content.size(); start += MemoryCacherReadBlocks::kBlockSize)
        {
            made->blocks.emplace_back(MemoryCacherReadBlocks::kBlockSize);
            size_t count = std::min<size_t>(MemoryCacherReadBlocks::kBlockSize, content.size() - start);
            memcpy(made->blocks.back().data(), content.data() + start, count);
            // Stays valid when blocks grows: the inner vectors are moved and keep their buffers.
            made->blockAddresses.push_back(made->blocks.back().data());
        }
        made->cache = std::make_unique<MemoryCacherReadBlocks>(made->blockAddresses.data(), content.size());
        break;
    }
    return made;
}

// Reads the value as it lies in memory, at any alignment. The caller must leave 4 bytes from the
// given offset.
UInt32 LoadUInt32(const std::vector<UInt8>& bytes, size_t at)
{
    UInt32 value;
    memcpy(&value, &bytes[at], 4);
    return value;
}

class CachedReaderTest : public TempFolderTest
{
};
} // namespace

TEST_F(CachedReaderTest, ValueStraddlingABlockEdgeReadsBothBlocksAndLeavesTheSecondLocked)
{
    for (CacheKind kind : {kFileCache, kVectorCache, kBlockListCache, kReadBlocksCache})
    {
        SCOPED_TRACE(KindName(kind));
        // The large blocks need 204810 bytes to have two block edges; 600 bytes are enough for
        // blocks of 256.
        std::vector<UInt8> content = PatternBytes(kind == kReadBlocksCache ? 102400 * 2 + 10 : 600);
        auto made = MakeCache(kind, content, m_Folder);
        LockTrackingCache cache(*made->cache);
        size_t blockSize = cache.GetBlockSize();

        LogCapture log;
        CachedReader reader;
        reader.Init(cache, 0, content.size());
        // Leaves the cursor 2 bytes before the edge, so the next 4-byte value takes 2 bytes from
        // each block.
        reader.Skip(blockSize - 2);
        UInt32 value = 0;
        reader.Read(value);
        EXPECT_EQ(value, LoadUInt32(content, blockSize - 2));
        EXPECT_EQ(reader.GetPosition(), blockSize + 2);
        // Block 0 was released on crossing. A multiset also shows a block locked twice, which a
        // set would hide.
        EXPECT_EQ(cache.m_Locked, std::multiset<size_t>{1});

        UInt8 next = 0;
        reader.Read(next);
        EXPECT_EQ(next, content[blockSize + 2]);
        // End returns the final position, 2 bytes over the edge plus the single byte, and gives up
        // the lock.
        EXPECT_EQ(reader.End(), blockSize + 3);
        EXPECT_TRUE(cache.m_Locked.empty());
        EXPECT_EQ(log.Count(), 0u);
    }
}

TEST_F(CachedReaderTest, AReaderKeepsItsBlockForTheNextRangeThatStartsInIt)
{
    for (CacheKind kind : {kFileCache, kVectorCache, kBlockListCache, kReadBlocksCache})
    {
        SCOPED_TRACE(KindName(kind));
        std::vector<UInt8> content = PatternBytes(kind == kReadBlocksCache ? 102400 * 2 + 10 : 600);
        auto made = MakeCache(kind, content, m_Folder);
        LockTrackingCache cache(*made->cache);
        const size_t blockSize = cache.GetBlockSize();

        LogCapture log;
        CachedReader reader;
        reader.Init(cache, 0, 8);
        UInt32 value = 0;
        reader.Read(value);
        // Returns the position like End, but block 0 stays locked for the next Init.
        EXPECT_EQ(reader.EndKeepingBlock(), 4u);
        EXPECT_EQ(cache.m_Locked, std::multiset<size_t>{0});

        // (range start, range length, bytes read, whether the range is left, block held after)
        const struct
        {
            size_t start, length, read;
            // Set where more bytes are read than the range holds. For start 16 and length 4, bytes
            // 16 to 19 are real and the next four are zeros with one report, although the kept
            // block has data there.
            bool leaves;
            size_t heldBlock;
        } ranges[] = {
            {8, 8, 8, false, 0},                          // the kept block, no second lock
            {16, 4, 8, true, 0},                          // cut to the new range: the read leaves it
            {blockSize - 4, 8, 8, false, 1},              // ends in the next block, which is kept
            {blockSize + 8, 4, 4, false, 1},              // starts in the kept block
            {blockSize * 2 - 2, 4, 4, false, 2},          // a block of its own
            {4, 4, 4, false, 0},                          // back to the first block
        };
        for (const auto& range : ranges)
        {
            SCOPED_TRACE(range.start);
            log.Clear();
            // The same reader is used again without a release in between. Init has to reuse the
            // held block or let it go, and must clear the error left by the range that was
            // overrun.
            reader.Init(cache, range.start, range.length);
            std::vector<UInt8> read(range.read);
            for (UInt8& byte : read)
                reader.Read(byte);
            std::vector<UInt8> expected(content.begin() + ptrdiff_t(range.start),
                                        content.begin() + ptrdiff_t(range.start + range.read));
            if (range.leaves)
                std::fill(expected.begin() + ptrdiff_t(range.length), expected.end(), 0);
            EXPECT_EQ(read, expected);
            EXPECT_EQ(reader.IsOutOfRange(), range.leaves);
            EXPECT_EQ(log.Count(), range.leaves ? 1u : 0u);
            reader.EndKeepingBlock();
            // Exactly one lock on the expected block: neither a second lock on a kept block nor a
            // leftover from the previous one.
            EXPECT_EQ(cache.m_Locked, std::multiset<size_t>{range.heldBlock});
        }
        // EndKeepingBlock leaves the last lock in place, so the caller has to drop it before the
        // cache goes away.
        reader.ReleaseBlock();
        EXPECT_TRUE(cache.m_Locked.empty());
    }
}

TEST_F(CachedReaderTest, AKeptBlockThatCouldNotBeReadReportsForEachRange)
{
    std::vector<UInt8> content = PatternBytes(600);
    const std::string path = m_Folder + "/vanishing";
    ASSERT_TRUE(WriteBytesToFile(content.data(), int(content.size()), path));
    // The size of 600 is remembered here, so the ranges below pass the size check and fail when
    // the block is read.
    FileCacherRead cache(path, 256, 2);
    // The cache took the file's length; the file is cut afterwards.
    ASSERT_TRUE(WriteBytesToFile(content.data(), 0, path));

    LogCapture log;
    CachedReader reader;
    // All three ranges start in block 0, so the second and third find it already held. The failure
    // has to stay known with the kept block, or those ranges would hand out zeros without a
    // report.
    for (size_t start : {0u, 8u, 16u})
    {
        reader.Init(cache, start, 8);
        UInt32 value = 1;
        reader.Read(value);
        EXPECT_EQ(value, 0u);
        reader.EndKeepingBlock();
    }
    reader.ReleaseBlock();
    ASSERT_EQ(log.Count(), 3u);
    EXPECT_TRUE(log.Contains("is corrupted!"));
}

TEST_F(CachedReaderTest, LongReadCopiesWholeBlocksInOneDirectRead)
{
    // The kind with blocks of 102400 bytes is not in the list: 1200 bytes fit in one such block,
    // so there would be no whole blocks to copy.
    for (CacheKind kind : {kFileCache, kVectorCache, kBlockListCache})
    {
        SCOPED_TRACE(KindName(kind));
        std::vector<UInt8> content = PatternBytes(1200);
        auto made = MakeCache(kind, content, m_Folder);
        LockTrackingCache cache(*made->cache);

        CachedReader reader;
        reader.Init(cache, 0, content.size());
        reader.Skip(100);
        // From 100 to 1100: 156 bytes finish block 0, 768 bytes are blocks 1 to 3, and 76 bytes
        // come from block 4.
        std::vector<UInt8> read(1000);
        reader.CachedReaderRead(read.data(), read.size());
        EXPECT_EQ(read, std::vector<UInt8>(content.begin() + 100, content.begin() + 1100));
        // Up to 256 through the block, 256..1024 directly, the rest from block 4.
        EXPECT_EQ(cache.m_DirectReads, (std::vector<std::pair<size_t, size_t>>{{256, 768}}));
        EXPECT_EQ(cache.m_Locked, std::multiset<size_t>{4});
        EXPECT_EQ(reader.End(), 1100u);
        EXPECT_FALSE(reader.IsOutOfRange());
    }
}

TEST_F(CachedReaderTest, ReadLeavingTheRangeGivesZerosAndOneReport)
{
    // Reads are 1, 4 or n bytes in a row from the range start; from the failing
    // read on every value is zero.
    struct Case
    {
        const char* name;
        size_t contentSize;
        size_t rangeStart;
        size_t rangeLength;
        std::vector<size_t> reads;
        // Index of the first read that crosses the limit. With 10 bytes and reads of 4, the reads
        // end at 4, 8 and 12, so index 2 fails. In the range from 100 to 200, reads of 96 and 4
        // end exactly at the limit and pass, and the next one fails.
        size_t firstFailing;
    } cases[] = {
        {"past the cache end", 10, 0, 10, {4, 4, 4, 4}, 2},
        {"past the range end in the first block", 100, 0, 6, {4, 4, 1}, 1},
        {"range inside a block, started mid-block", 300, 100, 100, {96, 4, 4, 1}, 2},
        {"truncated buffer", 5, 0, 64, {4, 4, 40, 1, 4}, 1},
        {"long read past the end", 600, 0, 600, {500, 200, 4}, 1},
        {"range starting past the cache end", 100, 200, 50, {4, 1}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<UInt8> content = PatternBytes(c.contentSize);
        MemoryCacher cache(content);
        LogCapture log;
        CachedReader reader;
        reader.Init(cache, c.rangeStart, c.rangeLength);

        // Advances over failed reads too, since the reader is expected to keep counting: four
        // reads of 4 end at 16 although the cache has 10 bytes.
        size_t position = c.rangeStart;
        for (size_t i = 0; i < c.reads.size(); ++i)
        {
            size_t n = c.reads[i];
            std::vector<UInt8> read(n, 0xAA);
            // Sizes 1 and 4 go through the typed Read, the others through CachedReaderRead, so
            // both paths are tested for the same error rule.
            if (n == 1)
                reader.Read(read[0]);
            else if (n == 4)
            {
                UInt32 value;
                reader.Read(value);
                memcpy(read.data(), &value, 4);
            }
            else
                reader.CachedReaderRead(read.data(), n);
            // A failing read is zero as a whole. The 200-byte read from 500 gets no part of the
            // 100 bytes that still exist, unlike ReadFromCache, which keeps the overlapping part.
            std::vector<UInt8> expected(n, 0);
            if (i < c.firstFailing)
                expected = PatternBytes(n, position);
            EXPECT_EQ(read, expected) << "read " << i;
            position += n;
        }
        EXPECT_TRUE(reader.IsOutOfRange());
        EXPECT_EQ(reader.End(), position);

        // Counted after End, so neither the later failed reads nor the final range check added a
        // second report.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Messages()[0].message, "The file 'MemoryStream' is corrupted! Remove it and launch "
                                             "zorva again!\n[Position out of bounds!]");
        EXPECT_EQ(log.Messages()[0].mode, kError);
        EXPECT_EQ(log.Messages()[0].file, "Runtime/Serialize/CacheWrap.cpp");
        EXPECT_EQ(cache.GetLockCount(), 0);
    }
}

TEST_F(CachedReaderTest, SkipAndAlignAfterAnErrorStaySilent)
{
    std::vector<UInt8> content = PatternBytes(600);
    MemoryCacher cache(content);
    LogCapture log;
    CachedReader reader;
    // Room for two values of 4 bytes; the third starts at the range end.
    reader.Init(cache, 0, 8);
    UInt32 values[3] = {};
    reader.Read(values[0]);
    reader.Read(values[1]);
    reader.Read(values[2]); // past the range
    reader.Skip(300);       // onto bytes that exist, but the reader has given up
    reader.CachedReaderAlign();
    UInt32 after = 0xFFFFFFFF;
    // Position 308 or later has real bytes in the cache, so the zero expected here comes from the
    // error state and not from missing data.
    reader.Read(after);
    reader.End();
    EXPECT_EQ(values[0], LoadUInt32(content, 0));
    EXPECT_EQ(values[2], 0u);
    EXPECT_EQ(after, 0u);
    // The one report belongs to the third value; the skip, the align, the last read and End add
    // none.
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(CachedReaderTest, EndReportsAReadThatLeftTheRangeInALaterBlock)
{
    // Only the first block is cut to the range; End's check catches the rest.
    std::vector<UInt8> content = PatternBytes(600);
    MemoryCacher cache(content);
    LogCapture log;
    CachedReader reader;
    reader.Init(cache, 0, 300);
    // Moves into block 1, which holds bytes up to 512 and is not cut at 300.
    reader.Skip(296);
    UInt32 inside = 0;
    UInt32 outside = 0;
    reader.Read(inside);
    // Takes bytes 300 to 303, which exist in the cache but lie past the range. Nothing is reported
    // yet, so a caller must not rely on such a value before End has checked the position.
    reader.Read(outside);
    EXPECT_EQ(inside, LoadUInt32(content, 296));
    EXPECT_EQ(log.Count(), 0u);
    // The position 304 is compared with the range end 300, and this is where the report is made.
    EXPECT_EQ(reader.End(), 304u);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(reader.IsOutOfRange());
}

TEST_F(CachedReaderTest, EndAtTheCacheEndIsSilentAndPastItReports)
{
    // An empty range at a position: End alone decides whether it lies inside the cache.
    const std::vector<UInt8> content = PatternBytes(600);
    // A position equal to the size, 600, is still inside; 604 is not. 1024 is a block start for
    // the 256-byte caches, and 1 << 20 lies past the first block of each kind.
    struct Case
    {
        size_t position;
        size_t reports;
    } cases[] = {{0, 0}, {300, 0}, {600, 0}, {604, 1}, {1024, 1}, {1 << 20, 1}};
    for (CacheKind kind : {kFileCache, kVectorCache, kBlockListCache, kReadBlocksCache})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(KindName(kind)) + " at " + std::to_string(c.position));
            auto made = MakeCache(kind, content, m_Folder);
            LogCapture log;
            CachedReader reader;
            // With length 0 and no reads, the range end equals the position, so the range itself
            // cannot be overrun and just the cache size matters.
            reader.Init(*made->cache, c.position, 0);
            EXPECT_EQ(reader.End(), c.position);
            EXPECT_EQ(log.Count(), c.reports);
            EXPECT_EQ(reader.IsOutOfRange(), c.reports != 0);
        }
}

TEST_F(CachedReaderTest, AlignCountsFromTheCacheStart)
{
    std::vector<UInt8> content = PatternBytes(600);
    MemoryCacher cache(content);
    struct Case
    {
        size_t start;
        // The start rounded up to a multiple of 4, as in 5 to 8, with multiples left alone.
        // Counted from the range start, the offset would be 0 in each case and nothing would move.
        size_t aligned;
    } cases[] = {{0, 0}, {1, 4}, {3, 4}, {4, 4}, {5, 8}, {254, 256}, {255, 256}, {257, 260}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        CachedReader reader;
        // The range runs to the end of the content, so the read after the align stays inside it.
        reader.Init(cache, c.start, content.size() - c.start);
        reader.CachedReaderAlign();
        EXPECT_EQ(reader.GetPosition(), c.aligned);
        // A cursor aligned onto the block end goes on in the next block.
        UInt32 value = 0;
        reader.Read(value);
        EXPECT_EQ(value, LoadUInt32(content, c.aligned));
        EXPECT_EQ(reader.End(), c.aligned + 4);
        EXPECT_FALSE(reader.IsOutOfRange());
    }
}

TEST(CachedWriterTest, ValuesAcrossBlockEdgesReadBackIdentical)
{
    // The float starts at the prefix length: reaching the block end, split 2 + 2, split 1 + 3.
    for (size_t prefix : {252, 254, 255})
    {
        for (CacheKind kind : {kVectorCache, kBlockListCache})
        {
            SCOPED_TRACE(std::string(KindName(kind)) + " prefix " + std::to_string(prefix));
            std::vector<UInt8> bytes;
            CountingAllocator allocator;
            std::unique_ptr<CacheBase> cache;
            if (kind == kVectorCache)
                cache = std::make_unique<MemoryCacher>(bytes);
            else
                cache = std::make_unique<BlockMemoryCacher>(allocator);
            // The writer goes through the tracker, while the checks afterwards read the inner
            // cache directly and leave the recorded locks untouched.
            LockTrackingCache tracked(*cache);

            const float kValue = -1234.5678f;
            CachedWriter writer;
            writer.InitWrite(tracked);
            std::vector<UInt8> head = PatternBytes(prefix);
            writer.WriteBytes(head.data(), head.size());
            writer.Write(kValue);
            // A byte after the float shows that the writer goes on at the right place. It ends at
            // 257, 259 or 260, in block 1 for each prefix.
            writer.Write(UInt8(7));
            EXPECT_EQ(writer.GetPosition(), prefix + 5);
            EXPECT_EQ(tracked.m_Locked, std::multiset<size_t>{1});
            EXPECT_TRUE(writer.CompleteWriting());
            EXPECT_TRUE(tracked.m_Locked.empty());
            // The blocks in use reach to 512, so this size comes from CompleteWriting and not from
            // the storage.
            EXPECT_EQ(cache->GetFileSize(), prefix + 5);

            std::vector<UInt8> stored(prefix + 5);
            EXPECT_TRUE(ReadFromCache(*cache, stored.data(), 0, stored.size()));
            EXPECT_EQ(std::vector<UInt8>(stored.begin(), stored.begin() + prefix), head);
            // Compares the raw bytes, which shows that the two parts of a split float were stored
            // in memory order.
            EXPECT_EQ(memcmp(&stored[prefix], &kValue, 4), 0);

            // A second check through the reader, whose own handling of the edge has to put the
            // split value together again.
            CachedReader reader;
            reader.Init(*cache, 0, prefix + 5);
            reader.Skip(prefix);
            float value = 0;
            UInt8 last = 0;
            reader.Read(value);
            reader.Read(last);
            EXPECT_EQ(value, kValue);
            EXPECT_EQ(last, 7);
            EXPECT_EQ(reader.End(), prefix + 5);
            EXPECT_FALSE(reader.IsOutOfRange());
        }
    }
}

TEST(CachedWriterTest, AlignPadsWithZerosFromTheCacheStartAndLongWritesRoundTrip)
{
    std::vector<UInt8> bytes;
    MemoryCacher cache(bytes);
    CachedWriter writer;
    writer.InitWrite(cache);
    writer.Write(UInt8(0xEE));
    // From position 1 this adds three zeros, up to 4.
    writer.CachedWriterAlign();
    EXPECT_EQ(writer.GetPosition(), 4u);
    writer.CachedWriterAlign(); // already aligned: nothing
    EXPECT_EQ(writer.GetPosition(), 4u);
    std::vector<UInt8> payload = PatternBytes(1001);
    writer.WriteBytes(payload.data(), payload.size());
    // 4 + 1001 = 1005, so three more zeros lead to 1008; the SInt32 then ends at 1012.
    writer.CachedWriterAlign();
    EXPECT_EQ(writer.GetPosition(), 1008u);
    writer.Write(SInt32(-5));
    EXPECT_TRUE(writer.CompleteWriting());

    // The vector was whole blocks long while writing; completing cut it to the bytes written.
    ASSERT_EQ(bytes.size(), 1012u);
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 4), (std::vector<UInt8>{0xEE, 0, 0, 0}));
    EXPECT_EQ(std::vector<UInt8>(bytes.begin() + 4, bytes.begin() + 1005), payload);
    EXPECT_EQ(std::vector<UInt8>(bytes.begin() + 1005, bytes.begin() + 1008), std::vector<UInt8>(3, 0));

    CachedReader reader;
    reader.Init(cache, 0, bytes.size());
    UInt8 first = 0;
    reader.Read(first);
    // The reader has to align at the same points as the writer did. The padding is not marked in
    // the stream, so leaving out one align would shift what follows by three bytes.
    reader.CachedReaderAlign();
    std::vector<UInt8> read(payload.size());
    reader.CachedReaderRead(read.data(), read.size());
    // Both sides count from the start of the cache, so the reader also goes from 1005 to 1008.
    reader.CachedReaderAlign();
    SInt32 last = 0;
    reader.Read(last);
    EXPECT_EQ(first, 0xEE);
    EXPECT_EQ(read, payload);
    EXPECT_EQ(last, -5);
    EXPECT_EQ(reader.End(), 1012u);
    EXPECT_FALSE(reader.IsOutOfRange());
}
