#pragma once
// A block cache presents a file, a memory buffer or a set of decompressed blocks
// as a sequence of fixed-size blocks. The valid bytes of block i are
// [i * block size, min((i + 1) * block size, file size)); a block past the end
// has none. A locked block's bytes stay where they are until it is unlocked.
//
// Reads report trouble instead of failing loudly: LockBlockForRead and DirectRead
// answer false when the bytes could not be read, and the bytes handed out are
// zeros then. The cached reader turns that into its corrupt-file error.
//
// A cache must outlive every reader and writer over it. No locks: one thread at
// a time, or under the owner's lock.
#include <cstddef>
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

class CacheBase
{
public:
    virtual ~CacheBase() = default;
    CacheBase(const CacheBase&) = delete;
    CacheBase& operator=(const CacheBase&) = delete;

    // [begin, end) are the block's valid bytes.
    virtual bool LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end) = 0;
    // [begin, end) is the whole block; the cache grows to hold it. Read-only caches do nothing.
    virtual void LockBlockForWrite(size_t block, UInt8*& begin, UInt8*& end) = 0;
    virtual void UnlockBlock(size_t block) = 0;
    // The logical size after writing.
    virtual bool SetFileSize(size_t size) = 0;
    virtual size_t GetFileSize() const = 0;
    // Copies bytes at a position, across blocks, without going through the blocks' locks.
    virtual bool DirectRead(void* destination, size_t position, size_t length) = 0;
    virtual size_t GetBlockSize() const = 0;
    // A name for messages.
    virtual std::string GetPathName() const = 0;

protected:
    CacheBase() = default;
};

// The number of valid bytes of a block of a cache with this size.
inline size_t CacheBlockValidBytes(size_t block, size_t blockSize, size_t fileSize)
{
    // A block whose start cannot be represented lies past any end.
    size_t start;
    if (__builtin_mul_overflow(block, blockSize, &start) || start >= fileSize)
        return 0;
    size_t left = fileSize - start;
    return left < blockSize ? left : blockSize;
}
