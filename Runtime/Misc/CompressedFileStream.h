#pragma once
// Where a web stream's decompressed payload goes. The decompression thread
// feeds the LZMA payload (the stand-alone format's 13-byte header, then the
// stream); each piece the decoder produces goes to WriteDecompressed before
// the decompressed count moves past it. The payload starts with a directory
// of the contained files: a big-endian count, then {name NUL-terminated,
// offset, size} per file, offsets counted from the payload's start.
//
// CompressedFileStreamMemory keeps the payload in 102400-byte blocks, the
// shape MemoryCacherReadBlocks reads; the main thread reads the directory from
// the first block and records the files whose bytes are complete.
//
// Errors are static texts kept in the storage (the first one stays); once one
// is set, feeding does nothing. The decompressed count and the error may be
// read from another thread than the one feeding.
#include <atomic>
#include <string>
#include <vector>

#include "External/lzma/LzmaDecoder.h"
#include "Runtime/Utilities/BaseTypes.h"

// Names a contained file may not have: empty, or with "/" or "..", which could
// reach outside where the files are put.
bool IsAcceptableContainedFileName(const std::string& name);

class CompressedFileStream
{
public:
    enum
    {
        kOutputBufferSize = 0x40000,
    };
    struct FileEntry
    {
        std::string name;
        UInt32 end;
        UInt8* const* blocks; // the memory storage's block array; null on disk
        UInt32 start;
    };

    static const char* const kPropertiesError;
    static const char* const kDecompressionError;
    static const char* const kDirectoryError;
    static const char* const kOutOfMemoryError;

    CompressedFileStream();
    virtual ~CompressedFileStream();
    CompressedFileStream(const CompressedFileStream&) = delete;
    CompressedFileStream& operator=(const CompressedFileStream&) = delete;

    // Stores the count bytes now at the start of the output buffer; the
    // decompressed count still tells how many came before them.
    virtual void WriteDecompressed(UInt32 count) = 0;
    virtual void AddFile(const std::string& name, UInt32 start, UInt32 end) = 0;
    // Once, when the whole payload is decompressed: frees the decoder and the output buffer.
    virtual void Finish();
    virtual bool IsDiskCache() const { return false; }

    // Decompresses compressed bytes (the first call must bring the whole 13-byte header).
    void Feed(const UInt8* bytes, size_t count);

    // Parses the directory from the bytes (clearing the file list first) and
    // calls AddFile for each entry. An entry or count that runs past the bytes,
    // or a file that ends past the payload, sets the directory error.
    bool ReadDirectory(const UInt8* bytes, size_t available);

    const char* GetError() const { return m_Error.load(std::memory_order_acquire); }
    void SetError(const char* error);
    bool IsHeaderRead() const { return m_HeaderRead; }
    UInt32 GetUncompressedSize() const { return m_UncompressedSize; }
    UInt32 GetDecompressedCount() const { return m_Decompressed.load(std::memory_order_acquire); }
    const std::vector<FileEntry>& GetFiles() const { return m_Files; }

protected:
    void FreeDecoder();

    LzmaDecoder m_Decoder;
    UInt32 m_UncompressedSize;
    std::atomic<UInt32> m_Decompressed;
    UInt8* m_OutputBuffer;
    bool m_HeaderRead;
    std::vector<FileEntry> m_Files;

private:
    bool ReadHeader(const UInt8*& bytes, size_t& count);

    std::atomic<const char*> m_Error;
};

class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    enum
    {
        kBlockSize = 102400,
    };

    CompressedFileStreamMemory();
    ~CompressedFileStreamMemory() override;

    void WriteDecompressed(UInt32 count) override;
    // Recorded only once the decompressed count has reached the file's end.
    void AddFile(const std::string& name, UInt32 start, UInt32 end) override;

    // The directory, from the first block over the bytes decompressed so far.
    bool ReadDirectoryFromBlocks();
    UInt8* const* GetBlocks() const { return m_Blocks; }

private:
    UInt8** m_Blocks;
    size_t m_BlockCount;
};
