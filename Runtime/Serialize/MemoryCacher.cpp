/*
 * Implements block caches over memory: one over a caller's vector, one over blocks taken from an
 * allocator and one that only reads an existing table of blocks. Locking hands out pointers
 * straight into that storage, so nothing is copied until DirectRead. The two writable caches grow
 * in whole blocks as they are written, and SetFileSize then fixes the logical size that limits
 * LockBlockForRead. A block past the end locks successfully but is empty. ReadFromCache builds a
 * direct read out of block locks for any cache.
 */
#include "Runtime/Serialize/MemoryCacher.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/BaseAllocator.h"

namespace
{
// What a block past the data points at: no valid bytes, but a reader's cursor
// arithmetic inside the block still lands in memory that exists.
UInt8 sNoBlock[MemoryCacherReadBlocks::kBlockSize];

// Equal pointers mean no valid bytes, which sends a reader to its slow path and range check.
void LockEmptyBlock(UInt8*& begin, UInt8*& end)
{
    begin = sNoBlock;
    end = sNoBlock;
}
} // namespace

// ---- MemoryCacher

MemoryCacher::MemoryCacher(std::vector<UInt8>& bytes) : m_Bytes(bytes), m_Size(bytes.size()), m_LockCount(0)
{
}

bool MemoryCacher::LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end)
{
    m_LockCount++;
    // m_Size keeps its old value while writing, so newly written bytes count as valid only after
    // SetFileSize. The vector's own size is a second limit, since the vector belongs to the
    // caller.
    size_t valid = CacheBlockValidBytes(block, kBlockSize, std::min(m_Size, m_Bytes.size()));
    if (valid == 0)
    {
        LockEmptyBlock(begin, end);
        return true;
    }
    begin = m_Bytes.data() + block * kBlockSize;
    end = begin + valid;
    return true;
}

void MemoryCacher::LockBlockForWrite(size_t block, UInt8*& begin, UInt8*& end)
{
    m_LockCount++;
    size_t needed = (block + 1) * kBlockSize;
    // Growing may move the whole vector and leave pointers from earlier locks dangling.
    // CachedWriter unlocks its block before it locks the next, so it holds none across this call.
    if (m_Bytes.size() < needed)
        m_Bytes.resize(needed);
    begin = m_Bytes.data() + block * kBlockSize;
    end = begin + kBlockSize;
}

void MemoryCacher::UnlockBlock(size_t block)
{
    m_LockCount--;
}

bool MemoryCacher::SetFileSize(size_t size)
{
    m_Size = size;
    // Cuts off the unused tail of the last whole block, leaving the vector with exactly the bytes
    // written.
    m_Bytes.resize(size);
    return true;
}

bool MemoryCacher::DirectRead(void* destination, size_t position, size_t length)
{
    // With 100 bytes held, reading 20 at position 90 copies 10, clears the other 10 and answers
    // false.
    size_t available = position < m_Bytes.size() ? std::min(length, m_Bytes.size() - position) : 0;
    if (available != 0)
        memcpy(destination, m_Bytes.data() + position, available);
    if (available == length)
        return true;
    memset(static_cast<UInt8*>(destination) + available, 0, length - available);
    return false;
}

// ---- BlockMemoryCacher

BlockMemoryCacher::BlockMemoryCacher(BaseAllocator& allocator)
    : m_Size(0), m_LockCount(0), m_Allocator(allocator)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacher::~BlockMemoryCacher()
{
    ResizeBlockList(0);
}

void BlockMemoryCacher::ResizeBlockList(size_t count)
{
    // Blocks are freed from the back, so the lower ones keep their addresses. Growing may move the
    // pointer list but not the blocks, so locked bytes stay put.
    while (m_Blocks.size() > count)
    {
        m_Allocator.Deallocate(m_Blocks.back());
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<UInt8*>(m_Allocator.Allocate(kBlockSize)));
}

bool BlockMemoryCacher::LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end)
{
    m_LockCount++;
    // m_Size is 0 until the first SetFileSize, so before that every block locks as empty, whatever
    // has been written.
    size_t valid = block < m_Blocks.size() ? CacheBlockValidBytes(block, kBlockSize, m_Size) : 0;
    if (valid == 0)
    {
        LockEmptyBlock(begin, end);
        return true;
    }
    begin = m_Blocks[block];
    end = begin + valid;
    return true;
}

void BlockMemoryCacher::LockBlockForWrite(size_t block, UInt8*& begin, UInt8*& end)
{
    m_LockCount++;
    if (m_Blocks.size() < block + 1)
        ResizeBlockList(block + 1);
    begin = m_Blocks[block];
    end = begin + kBlockSize;
}

void BlockMemoryCacher::UnlockBlock(size_t block)
{
    m_LockCount--;
}

bool BlockMemoryCacher::SetFileSize(size_t size)
{
    m_Size = size;
    // One block more than the full ones: with 256-byte blocks, a size of 512 keeps three. A writer
    // that stopped at 512 had already moved on to block 2, which is kept here.
    ResizeBlockList(size / kBlockSize + 1);
    return true;
}

bool BlockMemoryCacher::DirectRead(void* destination, size_t position, size_t length)
{
    UInt8* out = static_cast<UInt8*>(destination);
    size_t block = position / kBlockSize;
    size_t offset = position % kBlockSize;
    while (length != 0)
    {
        if (block >= m_Blocks.size())
        {
            memset(out, 0, length);
            return false;
        }
        // Only the first block starts at an offset. With 256-byte blocks, 300 bytes at position
        // 300 take 212 from block 1 and 88 from block 2.
        size_t part = std::min(length, size_t(kBlockSize) - offset);
        memcpy(out, m_Blocks[block] + offset, part);
        out += part;
        length -= part;
        block++;
        offset = 0;
    }
    return true;
}

// ---- MemoryCacherReadBlocks

MemoryCacherReadBlocks::MemoryCacherReadBlocks(UInt8* const* blocks, size_t size)
    : m_Blocks(blocks), m_Size(size)
{
}

bool MemoryCacherReadBlocks::LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end)
{
    size_t valid = CacheBlockValidBytes(block, kBlockSize, m_Size);
    if (valid == 0)
    {
        LockEmptyBlock(begin, end);
        return true;
    }
    // Points straight into the given table; no lock is counted, as blocks are neither moved nor
    // freed here.
    begin = m_Blocks[block];
    end = begin + valid;
    return true;
}

bool MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t length)
{
    return ReadFromCache(*this, destination, position, length);
}

// ---- ReadFromCache

bool ReadFromCache(CacheBase& cache, void* destination, size_t position, size_t length)
{
    // Must come first: at position 0 a length of 0 would wrap the last position round to the
    // largest size_t.
    if (length == 0)
        return true;
    UInt8* out = static_cast<UInt8*>(destination);
    size_t blockSize = cache.GetBlockSize();
    // Inclusive, so a read ending on a block boundary does not lock the block after it. With
    // 256-byte blocks, 500 bytes at position 300 end at 799 and visit blocks 1 to 3.
    size_t last = position + length - 1;
    bool ok = true;
    for (size_t block = position / blockSize; block <= last / blockSize; block++)
    {
        UInt8* begin;
        UInt8* end;
        // A failed lock does not end the loop, so the whole destination gets filled either way.
        ok &= cache.LockBlockForRead(block, begin, end);
        size_t blockStart = block * blockSize;
        size_t from = std::max(position, blockStart);
        size_t to = std::min(last + 1, blockStart + blockSize);
        size_t validEnd = blockStart + size_t(end - begin);
        // Bytes past the cache's end are not there to copy.
        if (validEnd < to)
        {
            // In that same read from a cache of 700 bytes, block 2 is copied up to 700 and cleared
            // up to 768, and block 3 is cleared from 768 to 800.
            size_t zeroFrom = std::max(from, validEnd);
            memset(out + (zeroFrom - position), 0, to - zeroFrom);
            to = zeroFrom;
            // Needed because a block past the end can lock with true, so the lock's answer alone
            // would not show the shortage.
            ok = false;
        }
        if (to > from)
            memcpy(out + (from - position), begin + (from - blockStart), to - from);
        // Only after the copy, since begin is guaranteed to stay valid only while the block is
        // locked.
        cache.UnlockBlock(block);
    }
    return ok;
}
