/*
 * Serves blocks of a file from a map of loaded blocks, each with a lock count and a stamp of its
 * last lock. A miss evicts the oldest unlocked block if the map is full, then reads through
 * ReadFromFile, which DirectRead also uses without touching the map. ReadFromFile first asks
 * MakeFileOpen for a slot in the pool shared by all instances, so a file may be closed and
 * reopened between two reads.
 */
#include "Runtime/Serialize/FileCache.h"

#include <climits>
#include <cstring>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The process-wide pool of open files. An empty slot has stamp 0 and so is the
// first to be taken. A file whose open failed keeps its slot like any other, but
// is remembered as unreadable so that its blocks are zero-filled without a read.
struct OpenFileSlot
{
    // Not owned: it points at a cache's m_File, and its address is what identifies the slot.
    File* file;
    UInt64 lastUse;
    bool isOpen;
};

OpenFileSlot sOpenFiles[FileCacherRead::kOpenFilePoolSize];
UInt64 sOpenFileUseCounter;

// Answers whether the file can be read.
bool MakeFileOpen(File& file, const std::string& path)
{
    // Counting up before use gives taken slots a stamp of at least 1, leaving 0 to empty ones.
    sOpenFileUseCounter++;
    for (OpenFileSlot& slot : sOpenFiles)
    {
        if (slot.file == &file)
        {
            slot.lastUse = sOpenFileUseCounter;
            // A file that failed to open is not tried again until its slot has gone to another
            // file.
            return slot.isOpen;
        }
    }

    OpenFileSlot* oldest = &sOpenFiles[0];
    for (OpenFileSlot& slot : sOpenFiles)
    {
        // With stamps 7, 3, 0, 0, 9 the third slot is chosen: the strict compare keeps the first
        // of equals.
        if (slot.lastUse < oldest->lastUse)
            oldest = &slot;
    }
    if (oldest->file)
        oldest->file->Close();
    oldest->file = &file;
    oldest->lastUse = sOpenFileUseCounter;
    oldest->isOpen = file.Open(path, kReadPermission, kSilentReturnOnOpenFail);
    if (!oldest->isOpen)
        ErrorString(FormatString("Could not open file %s for read (%s)", path.c_str(), file.GetOpenProblem().c_str()));
    return oldest->isOpen;
}

void RemoveFromOpenFiles(File& file)
{
    for (OpenFileSlot& slot : sOpenFiles)
    {
        if (slot.file == &file)
        {
            file.Close();
            // Back to stamp 0, so this slot is taken next and no pointer to the File remains.
            slot = OpenFileSlot();
        }
    }
}
} // namespace

FileCacherRead::FileCacherRead(const std::string& path, size_t blockSize, size_t maxBlocks)
    : m_Path(MakeAbsolutePath(path)), m_BlockSize(blockSize), m_MaxBlocks(maxBlocks),
      m_FileSize(0), m_UseCounter(0)
{
    m_FileSize = size_t(GetFileLength(m_Path, m_OpenProblem));
}

FileCacherRead::~FileCacherRead()
{
    // The pool must forget m_File before the member is destroyed, or a later eviction would close
    // a dead object.
    RemoveFromOpenFiles(m_File);
}

FileCacherRead::CachedBlock* FileCacherRead::FindBlock(size_t block)
{
    if (block == m_LastBlockIndex)
        return m_LastBlock;
    auto found = m_Blocks.find(block);
    if (found == m_Blocks.end())
        return nullptr;
    // Only hits are remembered; a miss leaves the last block as it was.
    m_LastBlockIndex = block;
    m_LastBlock = &found->second;
    return m_LastBlock;
}

bool FileCacherRead::LockBlockForRead(size_t block, UInt8*& begin, UInt8*& end)
{
    // For a file of 1000 bytes in 256-byte blocks, block 3 has 232 valid bytes and block 4 has
    // none; locking block 4 still succeeds.
    size_t valid = CacheBlockValidBytes(block, m_BlockSize, m_FileSize);
    CachedBlock* cached = FindBlock(block);
    if (cached == nullptr)
    {
        // If every block is locked nothing can be evicted and the map grows; UnlockBlock shrinks
        // it again.
        if (m_Blocks.size() >= m_MaxBlocks)
            EvictOne();
        CachedBlock loaded;
        loaded.bytes.reset(new UInt8[m_BlockSize]);
        // A failed block is cached too, so further locks answer false without another read until
        // it is evicted.
        loaded.readFailed = !ReadFromFile(loaded.bytes.get(), block * m_BlockSize, valid);
        cached = &m_Blocks.emplace(block, std::move(loaded)).first->second;
        m_LastBlockIndex = block;
        m_LastBlock = cached;
    }

    cached->lastUse = ++m_UseCounter;
    cached->lockCount++;
    begin = cached->bytes.get();
    end = begin + valid;
    return !cached->readFailed;
}

void FileCacherRead::UnlockBlock(size_t block)
{
    CachedBlock* cached = FindBlock(block);
    if (cached == nullptr)
        return;
    cached->lockCount--;
    // With a maximum of 2 and blocks 0, 1 and 2 locked, fully unlocking block 1 evicts it at once.
    if (cached->lockCount == 0 && m_Blocks.size() > m_MaxBlocks)
        EvictOne();
}

void FileCacherRead::EvictOne()
{
    auto oldest = m_Blocks.end();
    for (auto it = m_Blocks.begin(); it != m_Blocks.end(); ++it)
    {
        if (it->second.lockCount == 0 &&
            (oldest == m_Blocks.end() || it->second.lastUse < oldest->second.lastUse))
            oldest = it;
    }
    if (oldest == m_Blocks.end())
        return;
    // Otherwise FindBlock would go on returning a pointer into the erased node.
    if (oldest->first == m_LastBlockIndex)
    {
        m_LastBlockIndex = ~size_t(0);
        m_LastBlock = nullptr;
    }
    m_Blocks.erase(oldest);
}

bool FileCacherRead::DirectRead(void* destination, size_t position, size_t length)
{
    if (position > m_FileSize || m_FileSize - position < length)
        AssertString("m_FileSize - position < size");
    return ReadFromFile(static_cast<UInt8*>(destination), position, length);
}

bool FileCacherRead::ReadFromFile(UInt8* destination, size_t position, size_t length)
{
    // An empty block needs no bytes, so the file is not even opened for it.
    if (length == 0)
        return true;
    size_t read = 0;
    // File::Read takes int arguments, so a position or length above INT_MAX is not read and ends
    // as zeros and false.
    if (MakeFileOpen(m_File, m_Path) && position <= INT_MAX && length <= INT_MAX)
        read = size_t(m_File.Read(int(position), destination, int(length)));
    if (read == length)
        return true;
    // If 60 of 100 bytes arrive, the last 40 are cleared and the answer is false.
    memset(destination + read, 0, length - read);
    return false;
}
