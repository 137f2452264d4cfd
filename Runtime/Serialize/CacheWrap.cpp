/*
 * Keeps one block of a CacheBase locked and moves a cursor through it, for reading in CachedReader
 * and for writing in CachedWriter. The inline fast paths in the header touch only the cursor and
 * the block end; whatever does not fit comes here, where the position is worked out again from the
 * block number and the right block is locked. The reader's m_OutOfRange is the state its slow
 * paths share: once set, reads give zeros while the cursor keeps advancing. A new Init clears it.
 * The writer keeps its cursor strictly before the block end, so there is room for the next byte.
 */
#include "Runtime/Serialize/CacheWrap.h"

#include <algorithm>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
std::string CorruptedFileMessage(const CacheBase& cache)
{
    return "The file '" + cache.GetPathName() +
           "' is corrupted! Remove it and launch zorva again!\n[Position out of bounds!]";
}
} // namespace

// ---- CachedReader

void CachedReader::InitSlow(CacheBase& cache, size_t position, size_t length)
{
    // The old block must go back to the cache that locked it, so this runs before m_Cache is
    // replaced.
    if (m_Block != kNoBlock && m_Cache != &cache)
        ReleaseBlock();
    m_Cache = &cache;
    m_BlockSize = cache.GetBlockSize();
    // Most caches have blocks of a power of two: a shift finds a block then.
    m_BlockShift = m_BlockSize != 0 && (m_BlockSize & (m_BlockSize - 1)) == 0 ? __builtin_ctzl(m_BlockSize) : -1;
    m_RangeStart = position;
    // A length that would wrap past the largest size_t is clamped, so "to the end" can be asked
    // for with a huge length.
    m_RangeEnd = length > ~size_t(0) - position ? ~size_t(0) : position + length;
    // Cleared before LockBlock, which sets it again and reports if the first block cannot be read.
    m_OutOfRange = false;

    size_t block = BlockOf(position);
    if (block != m_Block)
    {
        ReleaseBlock();
        LockBlock(block);
    }
    else
    {
        // The block kept from the reader's last range: as if locked again.
        m_End = m_BlockEnd;
        // A kept block that failed to read still holds zeros, so the new range has to report it
        // for itself.
        if (m_BlockFailed)
        {
            m_OutOfRange = true;
            ErrorString(CorruptedFileMessage(*m_Cache));
        }
    }
    // Only this first block is cut to the range, so that reading past its end
    // meets the range check.
    size_t rangeEndInBlock = m_RangeEnd - block * m_BlockSize;
    // With 256-byte blocks, position 300 and length 20 give block 1 and a range end of 320: m_End
    // is cut to offset 64 and the cursor starts at offset 44.
    if (size_t(m_End - m_Begin) > rangeEndInBlock)
        m_End = m_Begin + rangeEndInBlock;
    m_Cursor = m_Begin + (position - block * m_BlockSize);
}

size_t CachedReader::End()
{
    // The position depends on m_Block, so it is taken and checked before ReleaseBlock resets that.
    const size_t position = EndKeepingBlock();
    ReleaseBlock();
    return position;
}

size_t CachedReader::EndKeepingBlockSlow(size_t position)
{
    // Length 0 accepts a position exactly at the end of the range or cache, and reports a cursor
    // that was moved beyond either.
    CheckRange(position, 0);
    return position;
}

void CachedReader::ReleaseBlock()
{
    if (m_Block != kNoBlock)
        m_Cache->UnlockBlock(m_Block);
    m_Block = kNoBlock;
}

void CachedReader::LockBlock(size_t block)
{
    m_Block = block;
    m_BlockFailed = !m_Cache->LockBlockForRead(block, m_Begin, m_End);
    // m_End may be cut to a range later; this copy lets the next Init over the same block restore
    // the full valid end.
    m_BlockEnd = m_End;
    if (m_BlockFailed && !m_OutOfRange)
    {
        // The block holds zeros; so does everything read from here on.
        m_OutOfRange = true;
        ErrorString(CorruptedFileMessage(*m_Cache));
    }
}

void CachedReader::Seek(size_t position)
{
    size_t block = BlockOf(position);
    if (block != m_Block)
    {
        if (m_Block != kNoBlock)
            m_Cache->UnlockBlock(m_Block);
        LockBlock(block);
    }
    // The cursor may land past m_End, or in a block with no valid bytes; the next read then takes
    // the slow path, where CheckRange decides.
    m_Cursor = m_Begin + (position - block * m_BlockSize);
}

bool CachedReader::CheckRange(size_t position, size_t length)
{
    if (m_OutOfRange)
        return false;
    size_t cacheSize = m_Cache->GetFileSize();
    // Testing the length first keeps the subtraction from wrapping. In a cache of 100 bytes, an
    // 8-byte read passes up to position 92.
    if (length > cacheSize || position > cacheSize - length)
    {
        m_OutOfRange = true;
        ErrorString(CorruptedFileMessage(*m_Cache));
        return false;
    }
    if (length > m_RangeEnd || position > m_RangeEnd - length)
    {
        m_OutOfRange = true;
        ErrorString(CorruptedFileMessage(*m_Cache));
        return false;
    }
    if (position < m_RangeStart)
    {
        m_OutOfRange = true;
        ErrorString(CorruptedFileMessage(*m_Cache));
        return false;
    }
    return true;
}

void CachedReader::CachedReaderReadDirect(void* destination, size_t length)
{
    UInt8* out = static_cast<UInt8*>(destination);
    size_t position = GetPosition();
    if (!CheckRange(position, length))
    {
        memset(out, 0, length);
        // The cursor moves as if the read had worked, so GetPosition and alignment stay consistent
        // after an error. It may then point outside the block and must not be dereferenced.
        m_Cursor += length;
        return;
    }
    while (length != 0)
    {
        // An 8-byte read at position 252 with 256-byte blocks copies 4 bytes from block 0, then
        // this locks block 1 for the other 4.
        Seek(position);
        size_t available = m_Cursor < m_End ? size_t(m_End - m_Cursor) : 0;
        if (available == 0)
        {
            // The cache holds fewer bytes than it claims to.
            if (!m_OutOfRange)
            {
                m_OutOfRange = true;
                ErrorString(CorruptedFileMessage(*m_Cache));
            }
            memset(out, 0, length);
            m_Cursor += length;
            return;
        }
        size_t part = std::min(length, available);
        memcpy(out, m_Cursor, part);
        m_Cursor += part;
        out += part;
        position += part;
        length -= part;
    }
}

void CachedReader::ReadLong(void* destination, size_t length)
{
    UInt8* out = static_cast<UInt8*>(destination);
    size_t position = GetPosition();
    if (!CheckRange(position, length))
    {
        memset(out, 0, length);
        m_Cursor += length;
        return;
    }

    // The bytes up to the next block boundary, 0 when already on one. With 256-byte blocks, 1000
    // bytes at position 300 split into a head of 212, 768 bytes in whole blocks and a rest of 20.
    size_t head = std::min(length, (m_BlockSize - position % m_BlockSize) % m_BlockSize);
    if (head != 0)
    {
        CachedReaderReadDirect(out, head);
        out += head;
        position += head;
        length -= head;
    }

    size_t whole = length / m_BlockSize * m_BlockSize;
    if (whole != 0)
    {
        // Reading the head may have met an unreadable block, and from then on only zeros are
        // answered.
        if (m_OutOfRange)
            memset(out, 0, whole);
        else if (!m_Cache->DirectRead(out, position, whole))
        {
            m_OutOfRange = true;
            ErrorString(CorruptedFileMessage(*m_Cache));
        }
        // The cursor leaves the locked block here, but GetPosition still adds up, and the next
        // slow read seeks from it to the right block.
        m_Cursor += whole;
        out += whole;
        length -= whole;
    }

    while (length != 0)
    {
        size_t piece = std::min(length, m_BlockSize);
        CachedReaderReadDirect(out, piece);
        out += piece;
        length -= piece;
    }
}

void CachedReader::SkipLong(size_t length)
{
    // After an error nothing is read any more, so there is no block to change to.
    if (m_OutOfRange)
    {
        m_Cursor += length;
        return;
    }
    // No range check here: skipping too far is reported by the next slow read or by End.
    Seek(GetPosition() + length);
}

// ---- CachedWriter

void CachedWriter::InitWrite(CacheBase& cache)
{
    m_Cache = &cache;
    m_BlockSize = cache.GetBlockSize();
    m_Block = 0;
    cache.LockBlockForWrite(0, m_Begin, m_End);
    m_Cursor = m_Begin;
}

bool CachedWriter::CompleteWriting()
{
    size_t position = GetPosition();
    // The block is given back before the size changes, since SetFileSize may resize the storage
    // behind it.
    m_Cache->UnlockBlock(m_Block);
    return m_Cache->SetFileSize(position);
}

void CachedWriter::CachedWriterWrite(const void* source, size_t length)
{
    const UInt8* in = static_cast<const UInt8*>(source);
    for (;;)
    {
        size_t part = std::min(length, size_t(m_End - m_Cursor));
        memcpy(m_Cursor, in, part);
        m_Cursor += part;
        in += part;
        length -= part;
        // Only a block with room left ends the write here. One filled exactly is swapped for the
        // next even when no bytes remain, which keeps the cursor before m_End.
        if (m_Cursor < m_End)
            return;
        // Unlocking comes before the next lock because a growing cache may move its memory; all
        // three pointers are then taken afresh.
        m_Cache->UnlockBlock(m_Block);
        m_Block++;
        m_Cache->LockBlockForWrite(m_Block, m_Begin, m_End);
        m_Cursor = m_Begin;
        if (length == 0)
            return;
    }
}

void CachedWriter::CachedWriterAlign()
{
    static const UInt8 kZeros[4] = {};
    // Position 10 needs 2 bytes; position 12 needs 0, thanks to the outer remainder.
    size_t padding = (4 - GetPosition() % 4) % 4;
    WriteBytes(kZeros, padding);
}
