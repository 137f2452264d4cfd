#pragma once
// Helpers shared by the cache tests: a temporary folder, byte patterns, an
// allocator that keeps count, and a cache wrapper that records locks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Serialize/CacheBase.h"
#include "Runtime/Utilities/BaseAllocator.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tests/Support/TempFolder.h"

// Byte i of every test stream; not periodic in any block size used here.
inline UInt8 PatternByte(size_t i)
{
    return UInt8((i * 7 + i / 251) & 0xFF);
}

inline std::vector<UInt8> PatternBytes(size_t count, size_t from = 0)
{
    std::vector<UInt8> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = PatternByte(from + i);
    return bytes;
}

class CountingAllocator : public BaseAllocator
{
public:
    void* Allocate(size_t size) override
    {
        void* memory = malloc(size);
        m_Live.insert(memory);
        return memory;
    }
    void Deallocate(void* memory) override
    {
        m_Live.erase(memory);
        m_Freed.push_back(memory);
        free(memory);
    }
    std::set<void*> m_Live;
    std::vector<void*> m_Freed;
};

// Forwards to another cache and records which blocks are locked and which direct reads ran.
class LockTrackingCache : public CacheBase
{
public:
    explicit LockTrackingCache(CacheBase& inner) : m_Inner(inner) {}

    bool LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end) override
    {
        m_Locked.insert(block);
        return m_Inner.LockBlockForRead(block, begin, end);
    }
    void LockBlockForWrite(size_t block, UInt8*& begin, UInt8*& end) override
    {
        m_Locked.insert(block);
        m_Inner.LockBlockForWrite(block, begin, end);
    }
    void UnlockBlock(size_t block) override
    {
        auto found = m_Locked.find(block);
        EXPECT_NE(found, m_Locked.end()) << "unlock of block " << block << " that is not locked";
        if (found != m_Locked.end())
            m_Locked.erase(found);
        m_Inner.UnlockBlock(block);
    }
    bool SetFileSize(size_t size) override { return m_Inner.SetFileSize(size); }
    size_t GetFileSize() const override { return m_Inner.GetFileSize(); }
    bool DirectRead(void* destination, size_t position, size_t length) override
    {
        m_DirectReads.push_back({position, length});
        return m_Inner.DirectRead(destination, position, length);
    }
    size_t GetBlockSize() const override { return m_Inner.GetBlockSize(); }
    std::string GetPathName() const override { return m_Inner.GetPathName(); }

    std::multiset<size_t> m_Locked;
    std::vector<std::pair<size_t, size_t>> m_DirectReads;

private:
    CacheBase& m_Inner;
};
