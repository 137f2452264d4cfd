/*
 * Stores a web stream's contained files in the bundle cache, building them in a temporary folder
 * that becomes the cache entry at the end. The constructor creates and locks the folder. The first
 * decompressed piece makes room in the cache and yields the sorted file list; every piece is then
 * cut along the file boundaries and written. Finish adds the info file and renames the folder into
 * place, and the destructor deletes a folder that was not moved. Each failure sets the stream's
 * error, which stops the later steps.
 */
#include "Runtime/Misc/CompressedFileStreamDiskCache.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include <openssl/evp.h>

#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

const char* const CompressedFileStreamDiskCache::kNoSpaceError = "Not enough space in cache to write file.";
const char* const CompressedFileStreamDiskCache::kWriteError = "Couldn't write to cache file!";
const char* const CompressedFileStreamDiskCache::kHeaderFileError = "Couldn't write cache header file.";
const char* const CompressedFileStreamDiskCache::kRemoveError = "Couldn't remove existing cached file.";
const char* const CompressedFileStreamDiskCache::kMoveError = "Couldn't move cache data into place.";

namespace
{
const char kLockFileName[] = "__lock";
const char kInfoFileName[] = "__info";

bool IsAcceptableCacheFileName(const std::string& name)
{
    return IsAcceptableContainedFileName(name) && name != kLockFileName && name != kInfoFileName;
}
} // namespace

std::string Sha1HexString(const void* bytes, size_t count)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes, count, digest, &length, EVP_sha1(), nullptr) != 1)
        return std::string();
    std::string text;
    // Two digits per byte, zero-padded: 0x0a becomes "0a". Without the padding different digests
    // could give the same text. A failed digest has returned an empty string above.
    for (unsigned int i = 0; i < length; ++i)
        text += FormatString("%02x", digest[i]);
    return text;
}

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& cacheName, int version)
    : m_CacheName(cacheName), m_Version(version), m_BytesWritten(0), m_HasCurrent(false), m_CurrentIndex(0)
{
    // A failure here only sets the error, so the object still exists and Feed then ignores its
    // input; whoever creates it has to check GetError.
    m_TemporaryFolder = GetCachingManager().NewTemporaryFolder();
    // The held lock is what marks the folder in use for the cache's clean-up.
    if (m_TemporaryFolder.empty() ||
        !m_LockFile.Open(AppendPathName(m_TemporaryFolder, kLockFileName), kWritePermission,
                         kSilentReturnOnOpenFail) ||
        !m_LockFile.Lock(File::kExclusive, false))
        SetError(kWriteError);
}

CompressedFileStreamDiskCache::~CompressedFileStreamDiskCache()
{
    // After a successful Finish the folder has been renamed and no longer exists under this path,
    // so the finished entry is not touched.
    if (!m_TemporaryFolder.empty() && DirectoryExists(m_TemporaryFolder))
    {
        // Both files are closed first, as some platforms refuse to delete a folder with open files
        // in it.
        m_DataFile.Close();
        m_LockFile.Close();
        DeleteFileOrDirectory(m_TemporaryFolder);
    }
}

void CompressedFileStreamDiskCache::AddFile(const std::string& name, UInt32 start, UInt32 end)
{
    m_Files.push_back({name, end, nullptr, start});
}

bool CompressedFileStreamDiskCache::PrepareFirstPiece(UInt32 count)
{
    BundleCache& cache = GetCachingManager().GetCache();
    // Room is needed for the whole payload, not just this piece. With 5000000 bytes left and a
    // payload of 8000000, FreeSpace is asked for the full 8000000, not for the missing 3000000.
    if (cache.GetMaximumBytes() - cache.GetUsedBytes() < SInt64(m_UncompressedSize) &&
        !cache.FreeSpace(m_UncompressedSize))
    {
        SetError(kNoSpaceError);
        return false;
    }
    if (!ReadDirectory(m_OutputBuffer, count))
        return false;
    // In offset order, one file after the other: each piece then closes a file
    // before it opens the next, and no file is written twice.
    std::stable_sort(m_Files.begin(), m_Files.end(),
                     [](const FileEntry& a, const FileEntry& b) { return a.start < b.start; });
    std::set<std::string> names;
    for (size_t i = 0; i < m_Files.size(); ++i)
    {
        // Once sorted by start, comparing neighbours is enough to find any overlap. Files at
        // 100-300 and 250-400 fail because 300 > 250; 100-300 and 300-400 pass. A repeated name
        // fails as well, since both files would be written to the same path.
        const bool overlaps = i + 1 < m_Files.size() && m_Files[i].end > m_Files[i + 1].start;
        if (overlaps || !names.insert(m_Files[i].name).second)
        {
            SetError(kDirectoryError);
            return false;
        }
    }
    return true;
}

void CompressedFileStreamDiskCache::WriteDecompressed(UInt32 count)
{
    const UInt32 before = m_Decompressed.load(std::memory_order_relaxed);
    // The count is 0 only for the first piece. Its preparation must come before any write, because
    // the parts below are addressed by index into the sorted list.
    if (before == 0 && !PrepareFirstPiece(count))
        return;
    count = std::min(count, m_UncompressedSize - before);
    for (size_t i = 0; i < m_Files.size() && GetError() == nullptr; ++i)
        WriteFilePart(i, before, count);
}

bool CompressedFileStreamDiskCache::WriteFilePart(size_t index, UInt32 before, UInt32 count)
{
    const FileEntry& file = m_Files[index];
    // The file's payload range becomes a range within this buffer. Take a file at 200000-300000
    // and a second piece of 262144 bytes starting at 262144: the part is 0-37856, written at
    // position 62144 of the file. As 62144 + 37856 = 100000, the file is complete and is closed.
    const UInt32 partStart = std::min(file.start > before ? file.start - before : 0, count);
    const UInt32 partEnd = std::min(file.end > before ? file.end - before : 0, count);
    if (partStart >= partEnd)
        return true;
    if (!m_HasCurrent || m_CurrentIndex != index)
    {
        // Files in offset order that do not overlap close before the next one starts.
        if (m_HasCurrent || !IsAcceptableCacheFileName(file.name) ||
            !m_DataFile.Open(AppendPathName(m_TemporaryFolder, file.name), kWritePermission,
                             kSilentReturnOnOpenFail))
        {
            SetError(kWriteError);
            return false;
        }
        // Until the close below, this pair says which entry m_DataFile belongs to, so a file
        // spread over several pieces is opened only once.
        m_HasCurrent = true;
        m_CurrentIndex = index;
        m_CurrentName = file.name;
    }
    const UInt32 position = before + partStart - file.start;
    const UInt32 length = partEnd - partStart;
    if (!m_DataFile.Write(int(position), m_OutputBuffer + partStart, int(length)))
    {
        SetError(kWriteError);
        return false;
    }
    // Counts file contents only; Finish adds the info file's size before the total goes to the
    // cache.
    m_BytesWritten += length;
    if (position + length == file.end - file.start)
    {
        m_HasCurrent = false;
        m_CurrentName.clear();
        // The file's last bytes may reach the disk only now.
        if (!m_DataFile.Close())
        {
            SetError(kWriteError);
            return false;
        }
    }
    return true;
}

void CompressedFileStreamDiskCache::Finish()
{
    // An early return here or below skips the base Finish; the decoder and the output buffer are
    // then freed by the base destructor.
    if (GetError() != nullptr)
        return;
    std::vector<std::string> names;
    for (const FileEntry& file : m_Files)
        names.push_back(file.name);
    // Written while the folder is still temporary, so the entry already has its info file when it
    // appears. A size of 0 means the writing failed.
    const size_t infoBytes = WriteEntryInfo(m_TemporaryFolder, names);
    if (infoBytes == 0)
    {
        SetError(kHeaderFileError);
        return;
    }
    m_BytesWritten += SInt64(infoBytes);

    BundleCache& cache = GetCachingManager().GetCache();
    const std::string entry = cache.GetEntryPath(BundleCache::GetEntryName(m_CacheName, m_Version), true);
    if (entry.empty())
    {
        SetError(kMoveError);
        return;
    }
    // The old entry has to go first, since a rename does not replace a folder that has files in
    // it.
    if (DirectoryExists(entry) && !DeleteFileOrDirectory(entry))
    {
        SetError(kRemoveError);
        return;
    }
    // The lock file is closed and removed before the move, so that the finished entry does not
    // contain it.
    m_LockFile.Close();
    DeleteFileOrDirectory(AppendPathName(m_TemporaryFolder, kLockFileName));
    // The folder moves as a whole, so the entry appears with all its files at once. If this fails,
    // the folder is still at its temporary path and the destructor deletes it.
    if (rename(m_TemporaryFolder.c_str(), entry.c_str()) != 0)
    {
        SetError(kMoveError);
        return;
    }
    ConsolePrintf("%s cached to %s\n", m_CacheName.c_str(), entry.c_str());
    // The entry is registered only after the move, under its final path and with the info file
    // included in the size.
    cache.AddEntry(entry, m_BytesWritten);
    CompressedFileStream::Finish();
}
