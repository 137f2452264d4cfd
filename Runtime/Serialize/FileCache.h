#pragma once
// A read-only block cache over a file on disk. Blocks are loaded on demand and at
// most the given number of unlocked blocks stay in memory; the least recently
// locked unlocked block is evicted first. A locked block is never evicted, so the
// cache grows past its maximum while all its blocks are locked.
//
// The file is not held open: every FileCacherRead shares one process-wide pool of
// five open files, and the least recently used one is closed to make room. The
// file's size is taken once, when the cache is made.
//
// A block that cannot be read (the file vanished or shrank) holds zeros and its
// locks answer false. No locks of its own: the owner serializes all use of these
// caches and of the pool.
#include <map>
#include <memory>
#include <string>

#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Utilities/FileUtilities.h"

class FileCacherRead : public CacheBase
{
public:
    enum
    {
        kOpenFilePoolSize = 5
    };

    FileCacherRead(const std::string& path, size_t blockSize, size_t maxBlocks);
    // Takes its file out of the pool and closes it.
    ~FileCacherRead() override;

    bool LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end) override;
    void LockBlockForWrite(size_t block, UInt8*& begin, UInt8*& end) override {}
    void UnlockBlock(size_t block) override;
    bool SetFileSize(size_t size) override { return false; }
    size_t GetFileSize() const override { return m_FileSize; }
    bool DirectRead(void* destination, size_t position, size_t length) override;
    size_t GetBlockSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }

    bool IsBlockCached(size_t block) const { return m_Blocks.count(block) != 0; }
    // Why the file could not be measured when the cache was made (it is then
    // read as empty): a FIFO, a device or a folder is never opened ("is not a
    // regular file", "is a folder"), or the system's text. Empty when it was.
    const std::string& GetOpenProblem() const { return m_OpenProblem; }

private:
    struct CachedBlock
    {
        std::unique_ptr<UInt8[]> bytes;
        int lockCount = 0;
        UInt64 lastUse = 0;
        bool readFailed = false;
    };

    CachedBlock* FindBlock(size_t block);
    void EvictOne();
    // Reads into the buffer and zero-fills what could not be read; false then.
    bool ReadFromFile(UInt8* destination, size_t position, size_t length);

    std::map<size_t, CachedBlock> m_Blocks;
    // Objects are read one after another from the same block: the last block
    // found is kept at hand (map nodes never move) until it is evicted.
    size_t m_LastBlockIndex = ~size_t(0);
    CachedBlock* m_LastBlock = nullptr;
    std::string m_Path;
    std::string m_OpenProblem;
    File m_File;
    size_t m_BlockSize;
    size_t m_MaxBlocks;
    size_t m_FileSize;
    UInt64 m_UseCounter;
};
