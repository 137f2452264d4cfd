#pragma once
// Cursor-based reading and writing over a block cache, for the transfer visitors.
//
// Both hold exactly one locked block: the reader from Init to End, the writer
// from InitWrite to CompleteWriting. The common read or write of a small value is
// inline: one compare against the block end and one copy. Block changes, range
// errors and long copies go through the out-of-line slow paths.
//
// Positions count from the first byte of the cache, so alignment to 4 is relative
// to the cache's start (every cache's block size is a multiple of 4).
//
// The reader only reads inside its range [position, position + length) and inside
// the cache. The first read that leaves them, or that meets bytes the cache could
// not read, reports the file as corrupted (once per reader); from then on every
// read answers zeros. Callers keep the zeros and carry on.
#include <cstring>

#include "Runtime/Serialize/CacheBase.h"

class CachedReader
{
public:
    CachedReader() = default;

    // A reader that still holds a block of the same cache (see EndKeepingBlock)
    // keeps it when the position lies inside it.
    void Init(CacheBase& cache, size_t position, size_t length)
    {
        // The common case inline: the next range starts in the kept block, which read well.
        if (m_Cache == &cache && m_Block != kNoBlock && !m_BlockFailed && m_BlockShift >= 0 &&
            (position >> m_BlockShift) == m_Block && length <= ~size_t(0) - position)
        {
            m_RangeStart = position;
            m_RangeEnd = position + length;
            m_OutOfRange = false;
            const size_t blockStart = m_Block << m_BlockShift;
            // Only this first block is cut to the range, as in InitSlow.
            m_End = size_t(m_BlockEnd - m_Begin) > m_RangeEnd - blockStart ? m_Begin + (m_RangeEnd - blockStart)
                                                                            : m_BlockEnd;
            m_Cursor = m_Begin + (position - blockStart);
            return;
        }
        InitSlow(cache, position, length);
    }
    // Checks the final position, unlocks the block, answers the position reached.
    size_t End();
    // End without unlocking: the block stays locked for the next Init over the
    // same cache (objects read one after another mostly share a block) until
    // ReleaseBlock.
    size_t EndKeepingBlock()
    {
        // A cursor inside the locked block's valid bytes (or at their end) lies
        // inside the cache: only the range is left to check, and only a position
        // outside it needs the full check.
        const size_t position = GetPosition();
        if (m_OutOfRange || m_Cursor > m_End || m_End == m_Begin || position < m_RangeStart || position > m_RangeEnd)
            return EndKeepingBlockSlow(position);
        return position;
    }
    void ReleaseBlock();

    template <class T> void Read(T& value)
    {
        if (m_Cursor + sizeof(T) <= m_End)
        {
            memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            CachedReaderReadDirect(&value, sizeof(T));
    }

    // Any length; whole blocks inside a long read bypass the block locks.
    void CachedReaderRead(void* destination, size_t length)
    {
        if (m_Cursor <= m_End && length <= size_t(m_End - m_Cursor))
        {
            memcpy(destination, m_Cursor, length);
            m_Cursor += length;
        }
        else
            ReadLong(destination, length);
    }
    // The slow path of every read: range check, block change, zeros after an error.
    void CachedReaderReadDirect(void* destination, size_t length);

    // The next length bytes when the locked block holds them all, else null;
    // the cursor stays.
    const UInt8* Peek(size_t length) const
    {
        return m_Cursor <= m_End && length <= size_t(m_End - m_Cursor) ? m_Cursor : nullptr;
    }

    void Skip(size_t length)
    {
        if (m_Cursor <= m_End && length <= size_t(m_End - m_Cursor))
            m_Cursor += length;
        else
            SkipLong(length);
    }
    // To the next multiple of 4; a cursor left past the block end is taken up by
    // the next read's slow path.
    void CachedReaderAlign()
    {
        size_t offset = size_t(m_Cursor - m_Begin);
        m_Cursor = m_Begin + ((offset + 3) & ~size_t(3));
    }

    size_t GetPosition() const { return size_t(m_Cursor - m_Begin) + m_Block * m_BlockSize; }
    size_t GetRangeStart() const { return m_RangeStart; }
    size_t GetRangeEnd() const { return m_RangeEnd; }
    // True once a read left the range or met unreadable bytes: reads answer zeros.
    bool IsOutOfRange() const { return m_OutOfRange; }
    CacheBase* GetCache() const { return m_Cache; }

private:
    static constexpr size_t kNoBlock = ~size_t(0);

    void InitSlow(CacheBase& cache, size_t position, size_t length);
    size_t EndKeepingBlockSlow(size_t position);
    void ReadLong(void* destination, size_t length);
    void SkipLong(size_t length);
    void Seek(size_t position);
    void LockBlock(size_t block);
    size_t BlockOf(size_t position) const
    {
        return m_BlockShift >= 0 ? position >> m_BlockShift : position / m_BlockSize;
    }
    // False (and zeros to be answered) when the read may not happen.
    bool CheckRange(size_t position, size_t length);
    void ReportCorrupted(int line);

    UInt8* m_Cursor = nullptr;
    UInt8* m_Begin = nullptr;
    UInt8* m_End = nullptr;
    UInt8* m_BlockEnd = nullptr; // the locked block's valid bytes end here
    CacheBase* m_Cache = nullptr;
    size_t m_Block = kNoBlock;
    bool m_BlockFailed = false; // the cache could not read the locked block
    size_t m_BlockSize = 0;
    int m_BlockShift = -1; // log2 of the block size when it is a power of two
    size_t m_RangeStart = 0;
    size_t m_RangeEnd = 0;
    bool m_OutOfRange = false;
};

class CachedWriter
{
public:
    CachedWriter() = default;

    void InitWrite(CacheBase& cache);
    // Unlocks the block and sets the cache's size to the position; the cache's answer.
    bool CompleteWriting();

    template <class T> void Write(const T& value)
    {
        // A value that reaches the block end moves the writer on, so the locked
        // block is always the one where the next byte goes.
        if (m_Cursor + sizeof(T) < m_End)
        {
            memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            CachedWriterWrite(&value, sizeof(T));
    }
    void WriteBytes(const void* source, size_t length)
    {
        if (length < size_t(m_End - m_Cursor))
        {
            memcpy(m_Cursor, source, length);
            m_Cursor += length;
        }
        else
            CachedWriterWrite(source, length);
    }
    // The slow path of every write: fills the block, moves on, writes the rest.
    void CachedWriterWrite(const void* source, size_t length);
    // Zero bytes up to the next multiple of 4.
    void CachedWriterAlign();

    size_t GetPosition() const { return size_t(m_Cursor - m_Begin) + m_Block * m_BlockSize; }
    CacheBase* GetCache() const { return m_Cache; }

private:
    UInt8* m_Cursor = nullptr;
    UInt8* m_Begin = nullptr;
    UInt8* m_End = nullptr;
    size_t m_Block = 0;
    CacheBase* m_Cache = nullptr;
    size_t m_BlockSize = 0;
};
