#pragma once
// Block caches over memory.
//
// MemoryCacher: a growable byte vector owned by the caller, 256-byte blocks,
// writable. Writing grows the vector block by block; SetFileSize cuts it to the
// exact length. Locking a block for writing may move the vector's storage, so a
// writer holds one block at a time and nothing else may hold a lock meanwhile.
//
// BlockMemoryCacher: 256-byte blocks from a given allocator, owned by the cache,
// writable. Blocks never move, and unlocking keeps them.
//
// MemoryCacherReadBlocks: read-only view of an array of 102400-byte blocks owned
// by someone else (a web stream), which must outlive the cache.
//
// Blocks past the data read as empty: a reader that goes there sees its range
// check fail instead of touching memory it does not own.
#include <string>
#include <vector>

#include "Runtime/Serialize/CacheBase.h"

class BaseAllocator;

class MemoryCacher : public CacheBase
{
public:
    enum
    {
        kBlockSize = 256
    };
    // The logical size starts as the vector's length, so a filled vector can be read at once.
    explicit MemoryCacher(std::vector<UInt8>& bytes);

    bool LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end) override;
    void LockBlockForWrite(size_t block, UInt8*& begin, UInt8*& end) override;
    void UnlockBlock(size_t block) override;
    bool SetFileSize(size_t size) override;
    size_t GetFileSize() const override { return m_Size; }
    bool DirectRead(void* destination, size_t position, size_t length) override;
    size_t GetBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }

    int GetLockCount() const { return m_LockCount; }

private:
    std::vector<UInt8>& m_Bytes;
    size_t m_Size;
    int m_LockCount;
};

class BlockMemoryCacher : public CacheBase
{
public:
    enum
    {
        kBlockSize = 256
    };
    explicit BlockMemoryCacher(BaseAllocator& allocator);
    ~BlockMemoryCacher() override;

    bool LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end) override;
    void LockBlockForWrite(size_t block, UInt8*& begin, UInt8*& end) override;
    void UnlockBlock(size_t block) override;
    // Keeps size / 256 + 1 blocks: one more than needed when size is a multiple of 256.
    bool SetFileSize(size_t size) override;
    size_t GetFileSize() const override { return m_Size; }
    bool DirectRead(void* destination, size_t position, size_t length) override;
    size_t GetBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }

    size_t GetBlockCount() const { return m_Blocks.size(); }
    int GetLockCount() const { return m_LockCount; }

private:
    void ResizeBlockList(size_t count);

    size_t m_Size;
    int m_LockCount;
    BaseAllocator& m_Allocator;
    std::vector<UInt8*> m_Blocks;
};

class MemoryCacherReadBlocks : public CacheBase
{
public:
    enum
    {
        kBlockSize = 102400
    };
    // blocks holds at least size / 102400 + 1 block addresses.
    MemoryCacherReadBlocks(UInt8* const* blocks, size_t size);

    bool LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end) override;
    void LockBlockForWrite(size_t block, UInt8*& begin, UInt8*& end) override {}
    void UnlockBlock(size_t block) override {}
    bool SetFileSize(size_t size) override { return false; }
    size_t GetFileSize() const override { return m_Size; }
    bool DirectRead(void* destination, size_t position, size_t length) override;
    size_t GetBlockSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "none"; }

private:
    UInt8* const* m_Blocks;
    size_t m_Size;
};

// Copies [position, position + length) block by block, locking each block for
// reading. Answers false when some bytes could not be read or lie past the
// cache's end; those are zeros.
bool ReadFromCache(CacheBase& cache, void* destination, size_t position, size_t length);
