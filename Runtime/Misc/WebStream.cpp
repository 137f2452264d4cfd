/*
 * Turns the bytes of a downloaded container into decompressed levels, with the feeding side and
 * the stream's own thread working at once. FeedData packs the bytes into fixed-size chunks; the
 * thread takes them from the front, parses the header out of the first and hands the rest to the
 * storage. Update then compares the decompressed count with the header's level ends to see what
 * can be published. The two sides meet in the mutex-guarded chunk list and in atomics, where a
 * flag is stored only after the data it announces. Used chunks go back to a small pool shared by
 * the streams.
 */
#include "Runtime/Misc/WebStream.h"

#include <chrono>
#include <cstring>

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Utilities/LogAssert.h"

const char* const ZorvaWebStream::kInvalidHeaderError = "Invalid Zorva Web File (Can't parse header).";
const char* const ZorvaWebStream::kBadFileLengthError = "Bad file length.";

namespace
{
const char kMagic[] = "ZorvaWeb";
// Each chunk holds 0x20000 bytes, so the idle pool keeps at most about 512 KiB.
const size_t kSpareChunkLimit = 4;
const double kIdleWaitSeconds = 0.05;

// Guards the references of every stream as well as the list itself.
Mutex& StreamListMutex()
{
    static Mutex mutex;
    return mutex;
}

List<ZorvaWebStream>& StreamList()
{
    static List<ZorvaWebStream> list;
    return list;
}

Mutex& SpareChunkMutex()
{
    static Mutex mutex;
    return mutex;
}

// Reads the header's fields in order; every read answers false when the bytes end first.
class HeaderReader
{
public:
    HeaderReader(const UInt8* begin, const UInt8* end) : m_Position(begin), m_End(end) {}

    bool ReadString(std::string& text)
    {
        // The search stops at the end of the input, so a string without its NUL fails and leaves
        // the position where it was.
        const void* nul = memchr(m_Position, 0, m_End - m_Position);
        if (nul == nullptr)
            return false;
        text.assign(reinterpret_cast<const char*>(m_Position), static_cast<const UInt8*>(nul) - m_Position);
        m_Position = static_cast<const UInt8*>(nul) + 1;
        return true;
    }
    bool ReadNumber(UInt32& value)
    {
        if (m_End - m_Position < 4)
            return false;
        // The first byte is the highest: 00 02 00 00 gives 0x20000, whatever the machine's own
        // byte order.
        value = UInt32(m_Position[0]) << 24 | UInt32(m_Position[1]) << 16 | UInt32(m_Position[2]) << 8 |
                UInt32(m_Position[3]);
        m_Position += 4;
        return true;
    }
    size_t Remaining() const { return m_End - m_Position; }

private:
    const UInt8* m_Position;
    const UInt8* m_End;
};
} // namespace

int ReadWebStreamHeader(WebStreamHeader& header, const UInt8* begin, const UInt8* end)
{
    HeaderReader reader(begin, end);
    if (!reader.ReadString(header.signature))
        return kWebStreamHeaderNeedsMoreBytes;
    if (header.signature != kMagic)
        return kWebStreamHeaderInvalid;
    UInt32 levelCount = 0;
    if (!reader.ReadNumber(header.formatVersion) || !reader.ReadString(header.firstString) ||
        !reader.ReadString(header.secondString) || !reader.ReadNumber(header.furtherNumber) ||
        !reader.ReadNumber(header.headerSize))
        return kWebStreamHeaderNeedsMoreBytes;
    // ConsumeChunk later subtracts headerSize from the byte count it passed in; this check keeps
    // that subtraction from wrapping below zero.
    if (size_t(end - begin) < header.headerSize)
        return kWebStreamHeaderNeedsMoreBytes;
    if (!reader.ReadNumber(header.levelsForReady) || !reader.ReadNumber(levelCount))
        return kWebStreamHeaderNeedsMoreBytes;
    // Such a stream could finish all its levels and still never be ready.
    if (header.levelsForReady > levelCount)
        return kWebStreamHeaderInvalid;
    // The table is sized only once its bytes are known to be there.
    if (reader.Remaining() / 8 < levelCount)
        return kWebStreamHeaderNeedsMoreBytes;
    // An entry takes 8 bytes, so 23 remaining bytes make room for 2 levels and a count of 3 asks
    // for more. Dividing the remainder, rather than multiplying the count, cannot overflow.
    header.levels.resize(levelCount);
    for (WebStreamHeader::Level& level : header.levels)
    {
        // These two results can go unchecked because the table's bytes were counted above.
        reader.ReadNumber(level.compressedEnd);
        reader.ReadNumber(level.uncompressedEnd);
    }
    header.completeSize = 0;
    if (header.formatVersion >= 2 && !reader.ReadNumber(header.completeSize))
        return kWebStreamHeaderNeedsMoreBytes;
    return kWebStreamHeaderParsed;
}

ZorvaWebStream::Chunk* ZorvaWebStream::TakeSpareChunk()
{
    static_assert(sizeof(Chunk) > kChunkSize);
    {
        // The lock covers only the pool, so a new chunk is allocated without holding up other
        // streams.
        Mutex::AutoLock lock(SpareChunkMutex());
        std::vector<Chunk*>& spares = SpareChunks();
        if (!spares.empty())
        {
            Chunk* chunk = spares.back();
            spares.pop_back();
            // Old bytes stay in a reused chunk; fill alone says how many are valid.
            chunk->fill = 0;
            return chunk;
        }
    }
    Chunk* chunk = new Chunk;
    chunk->fill = 0;
    return chunk;
}

void ZorvaWebStream::ReturnSpareChunk(Chunk* chunk)
{
    Mutex::AutoLock lock(SpareChunkMutex());
    std::vector<Chunk*>& spares = SpareChunks();
    if (spares.size() < kSpareChunkLimit)
        spares.push_back(chunk);
    else
        delete chunk;
}

ZorvaWebStream::ZorvaWebStream(const char* cacheName, int cacheVersion)
    : m_LevelsDone(0), m_References(0), m_BytesConsumed(0), m_RegisterFiles(false), m_Ready(false),
      m_AllLevelsDone(false), m_HeaderParsed(false), m_Abort(false), m_DownloadComplete(false),
      m_Finished(false), m_Error(nullptr), m_WakePending(false), m_ListNode(this)
{
    if (cacheName != nullptr)
        m_Storage = std::make_unique<CompressedFileStreamDiskCache>(cacheName, cacheVersion);
    else
        m_Storage = std::make_unique<CompressedFileStreamMemory>();
    // The thread feeds m_Storage without testing it for null, so the storage must exist before the
    // thread starts.
    m_Thread.Run(DecompressionThread, this);
    Mutex::AutoLock lock(StreamListMutex());
    StreamList().PushBack(m_ListNode);
}

ZorvaWebStream::~ZorvaWebStream()
{
    // The order matters. The thread looks at m_Abort between chunks, and the wake cuts its idle
    // wait short. Only after it has ended can the storage and the chunks be taken down without
    // m_ChunkMutex, and the registered files must be unloaded while the storage still holds their
    // blocks.
    m_Abort.store(true);
    WakeThread();
    m_Thread.WaitForExit(true);
    UnloadRegisteredFiles();
    m_Storage.reset();
    for (Chunk* chunk : m_Chunks)
        ReturnSpareChunk(chunk);
    m_Chunks.clear();
    Mutex::AutoLock lock(StreamListMutex());
    m_ListNode.RemoveFromList();
}

void ZorvaWebStream::Retain()
{
    Mutex::AutoLock lock(StreamListMutex());
    ++m_References;
}

void ZorvaWebStream::Release()
{
    // The destructor locks this mutex again on the same thread, which works because it is
    // recursive. It is a static and not a member, so the lock can still be released after the
    // stream is deleted.
    Mutex::AutoLock lock(StreamListMutex());
    if (--m_References <= 0)
        delete this;
}

void ZorvaWebStream::SetThreadPriority(int priority)
{
    m_Thread.SetPriority(priority);
}

// Tops up the last partial chunk before starting another: 300000 bytes fed to an empty list become
// two full chunks of 131072 and one of 37856. Calls must not overlap, since a chunk is off the
// list while it fills and a second caller could put its bytes out of order. A count of 0 with last
// set only ends the download.
void ZorvaWebStream::FeedData(const UInt8* bytes, size_t count, bool last)
{
    while (count > 0)
    {
        Chunk* chunk = nullptr;
        {
            Mutex::AutoLock lock(m_ChunkMutex);
            if (!m_Chunks.empty() && m_Chunks.back()->fill < kChunkSize)
            {
                chunk = m_Chunks.back();
                m_Chunks.pop_back();
            }
        }
        if (chunk == nullptr)
            chunk = TakeSpareChunk();
        // The chunk is off the list while it fills, so the thread never sees half-copied bytes.
        const size_t piece = std::min<size_t>(kChunkSize - chunk->fill, count);
        memcpy(chunk->bytes + chunk->fill, bytes, piece);
        chunk->fill += UInt32(piece);
        bytes += piece;
        count -= piece;
        Mutex::AutoLock lock(m_ChunkMutex);
        m_Chunks.push_back(chunk);
    }
    // Stored after the final push, because Decompress takes this flag to mean that no more chunks
    // will come.
    if (last)
        m_DownloadComplete.store(true);
    WakeThread();
}

// Does no locking of its own; the caller holds SpareChunkMutex for as long as it uses the
// reference.
std::vector<ZorvaWebStream::Chunk*>& ZorvaWebStream::SpareChunks()
{
    // Frees what it holds at exit.
    struct Spares
    {
        ~Spares()
        {
            for (Chunk* chunk : chunks)
                delete chunk;
        }
        std::vector<Chunk*> chunks;
    };
    static Spares spares;
    return spares.chunks;
}

void ZorvaWebStream::WakeThread()
{
    std::lock_guard<std::mutex> lock(m_WakeMutex);
    // The flag keeps a wake that comes before the thread has begun to wait; a bare notify would be
    // lost.
    m_WakePending = true;
    m_Wake.notify_one();
}

// Returns at once if a wake is already pending. Several wakes may merge into one, which loses
// nothing: Decompress takes every chunk it can before it waits again, and it also copes with a
// plain timeout by looking at the list afresh.
void ZorvaWebStream::WaitForBytes()
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    m_Wake.wait_for(lock, std::chrono::duration<double>(kIdleWaitSeconds), [this] { return m_WakePending; });
    m_WakePending = false;
}

void* ZorvaWebStream::DecompressionThread(void* self)
{
    static_cast<ZorvaWebStream*>(self)->Decompress();
    return nullptr;
}

void ZorvaWebStream::Decompress()
{
    while (!m_Abort.load())
    {
        // Sampled before looking at the list: when it was set, every byte is already there.
        const bool downloadComplete = m_DownloadComplete.load();
        Chunk* chunk = nullptr;
        bool empty = false;
        {
            Mutex::AutoLock lock(m_ChunkMutex);
            empty = m_Chunks.empty();
            // A partial chunk may still grow while the download runs.
            if (!empty && (m_Chunks.front()->fill == kChunkSize || downloadComplete))
            {
                chunk = m_Chunks.front();
                m_Chunks.pop_front();
            }
        }
        if (empty && downloadComplete)
        {
            FinishDecompression();
            return;
        }
        // Either the list is empty or its front chunk is still partial, and the download is
        // running in both cases.
        if (chunk == nullptr)
        {
            WaitForBytes();
            continue;
        }
        if (!ConsumeChunk(chunk))
            return;
    }
}

// Owns the chunk it is given and returns it to the pool on every path. False ends the thread
// without setting m_Finished, so a failure here shows only through m_Error.
bool ZorvaWebStream::ConsumeChunk(Chunk* chunk)
{
    const UInt8* bytes = chunk->bytes;
    size_t count = chunk->fill;
    if (!m_HeaderParsed.load(std::memory_order_relaxed))
    {
        // The whole header must lie in the first chunk.
        if (ReadWebStreamHeader(m_Header, bytes, bytes + count) != kWebStreamHeaderParsed)
        {
            // Asking for more bytes is a failure here too: the first chunk is either full or the
            // entire download, so a header longer than 0x20000 bytes is refused.
            m_Error.store(kInvalidHeaderError, std::memory_order_release);
            m_Abort.store(true);
            ReturnSpareChunk(chunk);
            return false;
        }
        // The release store pairs with the acquire in IsHeaderParsed, so a reader that sees true
        // also sees the filled m_Header, which is not written again.
        m_HeaderParsed.store(true, std::memory_order_release);
        bytes += m_Header.headerSize;
        count -= m_Header.headerSize;
    }
    m_Storage->Feed(bytes, count);
    if (const char* error = m_Storage->GetError())
    {
        m_Error.store(error, std::memory_order_release);
        ReturnSpareChunk(chunk);
        return false;
    }
    // Counts the container's bytes, header included, and not just the payload passed to the
    // storage.
    m_BytesConsumed.fetch_add(chunk->fill, std::memory_order_relaxed);
    ReturnSpareChunk(chunk);
    return true;
}

void ZorvaWebStream::FinishDecompression()
{
    CompressedFileStream& storage = *m_Storage;
    // A download that ended before the payload's header counts as short too.
    if (storage.IsHeaderRead() && storage.GetDecompressedCount() == storage.GetUncompressedSize())
    {
        storage.Finish();
        if (const char* error = storage.GetError())
            m_Error.store(error, std::memory_order_release);
    }
    else if (GetError() == nullptr)
        m_Error.store(kBadFileLengthError, std::memory_order_release);
    // Stored last, so whoever sees the stream finished also sees the final count and any error set
    // above.
    m_Finished.store(true, std::memory_order_release);
}

void ZorvaWebStream::Update()
{
    Mutex::AutoLock lock(StreamListMutex());
    if (GetError() != nullptr || m_AllLevelsDone || !IsHeaderParsed())
        return;
    // Read before the count: a finished thread has written its last bytes.
    const bool finished = IsFinished();
    const UInt32 decompressed = m_Storage->GetDecompressedCount();
    const int levelCount = int(m_Header.levels.size());
    int complete = m_LevelsDone;
    // Counting resumes at the levels already done and stops at the first incomplete one. With ends
    // at 100, 250 and 400 and 300 bytes decompressed, two levels are complete; an end equal to the
    // count is complete as well.
    while (complete < levelCount && m_Header.levels[complete].uncompressedEnd <= decompressed)
        ++complete;

    if (complete > m_LevelsDone)
    {
        if (!m_Storage->IsDiskCache())
        {
            // On failure m_LevelsDone keeps its old value, and the stored error makes later
            // updates return at the top.
            if (!static_cast<CompressedFileStreamMemory&>(*m_Storage).ReadDirectoryFromBlocks())
            {
                m_Error.store(m_Storage->GetError(), std::memory_order_release);
                return;
            }
            // Publishing happens only when a further level completes, so the switch has to be on
            // before the last one does.
            if (m_RegisterFiles)
                PublishMemoryFiles();
            m_LevelsDone = complete;
        }
        else if (finished)
            m_LevelsDone = complete;
    }
    // A header that asks for 0 levels makes the stream ready at the first update after parsing.
    m_Ready = m_LevelsDone >= int(m_Header.levelsForReady);
    if (m_LevelsDone == levelCount)
    {
        m_AllLevelsDone = true;
        m_ListNode.RemoveFromList();
    }
    // Levels that end past the decompressed payload can never complete: the
    // stream would otherwise never be ready nor failed, and its download never done.
    else if (finished && GetError() == nullptr)
        m_Error.store(kBadFileLengthError, std::memory_order_release);
}

// The thread ends only on an error, an abort or a complete download, so a call made before the
// last bytes are fed blocks until one of these happens.
void ZorvaWebStream::WaitAndUpdate()
{
    m_Thread.WaitForExit(false);
    Update();
}

void ZorvaWebStream::PublishMemoryFiles()
{
    PersistentManager* manager = GetGlobalPersistentManager();
    if (manager == nullptr)
        return;
    // Held across the loop so that the test for a loaded name and the adding of the stream are one
    // step to others who take this lock.
    manager->Lock();
    for (const CompressedFileStream::FileEntry& file : m_Storage->GetFiles())
    {
        // Each name is tried once: a refusal is reported once, not at every level.
        if (!m_AttemptedFiles.insert(file.name).second || manager->IsStreamLoaded(file.name))
            continue;
        if (!IsAcceptableContainedFileName(file.name))
        {
            ErrorString(
                FormatString("The downloaded file '%s' has a name that may not be used and is not loaded.",
                             file.name.c_str()));
            continue;
        }
        // Only names the manager accepted from this stream are recorded, so the destructor leaves
        // alone a stream that someone else had loaded under the same name.
        if (manager->AddMemoryStream(file.name, file.blocks, file.end, file.start))
            m_RegisteredFiles.push_back(file.name);
    }
    manager->Unlock();
}

void ZorvaWebStream::UnloadRegisteredFiles()
{
    PersistentManager* manager = GetGlobalPersistentManager();
    if (manager == nullptr)
        return;
    // The files read from our blocks, which are about to go.
    for (const std::string& name : m_RegisteredFiles)
        if (manager->IsMemoryStream(name))
            manager->UnloadStream(name);
    m_RegisteredFiles.clear();
}

void UpdateWebStreams()
{
    Mutex::AutoLock lock(StreamListMutex());
    List<ZorvaWebStream>& list = StreamList();
    for (ListNode<ZorvaWebStream>* node = list.front(); node != list.end();)
    {
        // Fetched first because Update unlinks a stream whose levels are all done.
        ListNode<ZorvaWebStream>* next = node->GetNext();
        node->GetData()->Update();
        node = next;
    }
}

int GetLiveWebStreamCount()
{
    Mutex::AutoLock lock(StreamListMutex());
    return StreamList().Size();
}

void InstallWebStreamHooks()
{
    WebStreamHooks hooks;
    hooks.detectContainer = [](const UInt8* begin, const UInt8* end)
    {
        // The header is parsed only to classify the bytes and is then dropped; the stream parses
        // it again from its first chunk.
        WebStreamHeader header;
        switch (ReadWebStreamHeader(header, begin, end))
        {
        case kWebStreamHeaderParsed:
            return int(WebStreamHooks::kContainer);
        case kWebStreamHeaderNeedsMoreBytes:
            return int(WebStreamHooks::kNeedsMoreBytes);
        default:
            return int(WebStreamHooks::kNotContainer);
        }
    };
    // The new stream has a count of 0, so the receiver has to Retain it before any Release.
    hooks.createStream = [](const char* cacheName, int cacheVersion) -> WebStreamReceiver*
    { return new ZorvaWebStream(cacheName, cacheVersion); };
    SetWebStreamHooks(hooks);
}
