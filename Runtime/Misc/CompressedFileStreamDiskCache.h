#pragma once
// The disk-cache storage of a web stream made with a cache name and version:
// each contained file is written as a file of its own into a new temporary
// folder of the bundle cache (CachingManager.h), held in use by an open,
// locked "__lock" file. When the whole payload is decompressed the folder
// gets its "__info" file and is renamed to the entry named by the cache name
// and version, replacing an older one. A stream destroyed before that leaves
// nothing behind: its temporary folder is deleted.
//
// The directory must lie in the first decompressed piece (0x40000 bytes).
// Its entries are written in offset order and may not overlap. A contained
// file may not be named so that it leaves the folder or takes the place of
// "__info" or "__lock": such a file counts as one that cannot be opened.
// All writing runs on the decompression thread.
#include <string>

#include "Runtime/Misc/CompressedFileStream.h"
#include "Runtime/Utilities/FileUtilities.h"

// SHA-1 of the bytes as 40 lower-case hexadecimal digits.
std::string Sha1HexString(const void* bytes, size_t count);

class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    static const char* const kNoSpaceError;
    static const char* const kWriteError;
    static const char* const kHeaderFileError;
    static const char* const kRemoveError;
    static const char* const kMoveError;

    CompressedFileStreamDiskCache(const std::string& cacheName, int version);
    ~CompressedFileStreamDiskCache() override;

    void WriteDecompressed(UInt32 count) override;
    // Records every entry, whatever has been decompressed.
    void AddFile(const std::string& name, UInt32 start, UInt32 end) override;
    void Finish() override;
    bool IsDiskCache() const override { return true; }

    const std::string& GetTemporaryFolder() const { return m_TemporaryFolder; }
    SInt64 GetBytesWritten() const { return m_BytesWritten; }

private:
    bool PrepareFirstPiece(UInt32 count);
    bool WriteFilePart(size_t index, UInt32 before, UInt32 count);

    File m_DataFile;
    File m_LockFile;
    std::string m_CurrentName;
    std::string m_TemporaryFolder;
    std::string m_CacheName;
    int m_Version;
    SInt64 m_BytesWritten;
    bool m_HasCurrent;
    size_t m_CurrentIndex;
};
