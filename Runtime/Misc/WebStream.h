#pragma once
// Web streams: containers that carry serialized files for download. A
// container is a plain header, then one LZMA payload (see CompressedFileStream.h)
// that holds a directory and the contained files. The header divides the
// payload into levels; the stream is ready once the first "levels for ready"
// levels are completely decompressed, which may be before the last byte of
// the download has arrived.
//
// The download feeds its bytes (FeedData) as they arrive; a thread of the
// stream's own decompresses them, taking only full 0x20000-byte chunks until
// the download is complete, and waiting up to 0.05 s, or until bytes arrive,
// when it has nothing to do. Once a frame the main thread (UpdateWebStreams)
// publishes the levels now complete: with memory storage, every complete file
// becomes a memory-backed serialized file of the persistent manager when the
// register-files switch is on. With a cache name the payload goes to the disk
// cache instead (CompressedFileStreamDiskCache.h) and the levels count as done
// only when decompression has finished.
//
// Errors are texts kept in the stream, not logged; a failed stream publishes
// nothing more. Streams are reference-counted (the download, the asset
// bundles made from it); the last Release destroys the stream, which stops
// its thread and unloads the files it registered, whose blocks die with it.
//
// Locks: the process-wide list of live streams has a recursive mutex, taken
// by UpdateWebStreams, Retain, Release and destruction; the decompression
// thread never takes it. Each stream's chunk list has its own mutex.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PlatformDependent/iPhonePlayer/WWW.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BaseTypes.h"
#include "Runtime/Utilities/LinkedList.h"

class CompressedFileStream;

struct WebStreamHeader
{
    struct Level
    {
        UInt32 compressedEnd; // kept, not used
        UInt32 uncompressedEnd;
    };

    std::string signature;
    UInt32 formatVersion = 0;
    std::string firstString;  // kept, not interpreted
    std::string secondString; // kept, not interpreted
    UInt32 furtherNumber = 0; // kept, not interpreted
    UInt32 headerSize = 0;    // bytes before the compressed payload
    UInt32 levelsForReady = 0;
    std::vector<Level> levels;
    UInt32 completeSize = 0; // the whole container; 0 before format version 2
};

enum WebStreamHeaderResult
{
    kWebStreamHeaderParsed = 0,
    kWebStreamHeaderNeedsMoreBytes = 1,
    kWebStreamHeaderInvalid = 2, // wrong magic, or more levels for ready than levels
};

// Numbers are big-endian; the magic is "ZorvaWeb" and its NUL.
int ReadWebStreamHeader(WebStreamHeader& header, const UInt8* begin, const UInt8* end);

class ZorvaWebStream final : public WebStreamReceiver
{
public:
    enum
    {
        kChunkSize = 0x20000,
    };
    static const char* const kInvalidHeaderError;
    static const char* const kBadFileLengthError;

    // Without a cache name the payload stays in memory. Starts the decompression
    // thread and joins the list of live streams; the reference count starts at 0.
    ZorvaWebStream(const char* cacheName, int cacheVersion);
    ZorvaWebStream(const ZorvaWebStream&) = delete;
    ZorvaWebStream& operator=(const ZorvaWebStream&) = delete;

    void Retain() override;
    // The release that brings the count to 0 or below destroys the stream.
    void Release() override;

    // last marks the end of the download.
    void FeedData(const UInt8* bytes, size_t count, bool last) override;
    // Main thread: publishes the levels completed since the last update.
    void Update();
    // Waits until the decompression thread has ended, then updates.
    void WaitAndUpdate() override;
    void SetThreadPriority(int priority) override;

    void SetRegisterFiles(bool on) { m_RegisterFiles = on; }
    bool IsReady() const override { return m_Ready; }
    // Null while there is none.
    const char* GetError() const override { return m_Error.load(std::memory_order_acquire); }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    bool IsHeaderParsed() const { return m_HeaderParsed.load(std::memory_order_acquire); }
    // Valid once IsHeaderParsed answers true.
    const WebStreamHeader& GetHeader() const { return m_Header; }
    UInt32 GetAnnouncedSize() const override { return IsHeaderParsed() ? m_Header.completeSize : 0; }
    int GetLevelsDone() const { return m_LevelsDone; }
    size_t GetBytesConsumed() const { return m_BytesConsumed.load(std::memory_order_relaxed); }
    CompressedFileStream& GetStorage() { return *m_Storage; }

private:
    struct Chunk
    {
        UInt32 fill;
        UInt8 bytes[kChunkSize];
    };

    ~ZorvaWebStream();

    static void* DecompressionThread(void* self);
    void Decompress();
    bool ConsumeChunk(Chunk* chunk);
    void FinishDecompression();
    void WaitForBytes();
    void WakeThread();
    void PublishMemoryFiles();
    void UnloadRegisteredFiles();

    static std::vector<Chunk*>& SpareChunks();
    static Chunk* TakeSpareChunk();
    static void ReturnSpareChunk(Chunk* chunk);

    int m_LevelsDone;
    int m_References;
    std::atomic<size_t> m_BytesConsumed;
    bool m_RegisterFiles;
    bool m_Ready;
    bool m_AllLevelsDone;
    std::atomic<bool> m_HeaderParsed;
    std::atomic<bool> m_Abort;
    std::atomic<bool> m_DownloadComplete;
    std::atomic<bool> m_Finished;
    std::atomic<const char*> m_Error;
    WebStreamHeader m_Header;
    Thread m_Thread;
    Mutex m_ChunkMutex;
    std::deque<Chunk*> m_Chunks;
    std::mutex m_WakeMutex; // only for the timed wait of the decompression thread
    std::condition_variable m_Wake;
    bool m_WakePending;
    std::unique_ptr<CompressedFileStream> m_Storage;
    std::set<std::string> m_AttemptedFiles;
    std::vector<std::string> m_RegisteredFiles;
    ListNode<ZorvaWebStream> m_ListNode;
};

// Main thread, once a frame: updates every live stream under the list mutex.
void UpdateWebStreams();
// How many streams are in the list of live streams.
int GetLiveWebStreamCount();
// Lets downloads recognise web-stream containers and decompress them.
void InstallWebStreamHooks();
