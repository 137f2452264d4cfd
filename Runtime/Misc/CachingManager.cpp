/*
 * Keeps bundles in folders on disk and an index of them in memory, ordered by write time.
 * OpenCache replaces the cache and starts a scan thread, which passes entry folders to AddEntry;
 * that either deletes an expired folder or adds its size to the total that FreeSpace later works
 * down. The write time comes from the file WriteEntryInfo leaves in the folder, so
 * ReadEntryWriteTime must agree with it on the layout. The total and the index change under the
 * cache's lock, since the scan may still run while others ask.
 */
#include "Runtime/Misc/CachingManager.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <set>
#include <sstream>

#include "Runtime/Misc/CompressedFileStreamDiskCache.h"
#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
const char kInfoFileName[] = "__info";
const char kLockFileName[] = "__lock";

// Written like every cache file: silently, retried, whole or not at all (a
// failed write leaves the file that was there).
bool WriteTextFile(const std::string& path, const std::string& text)
{
    return ReplaceFileWithBytes(text.data(), int(text.size()), path, kSilentReturnOnOpenFail | kRetryOnOpenFail);
}

// A missing or unreadable file gives no lines, the same as an empty one. The newline that ends the
// last line adds no empty line, which the count check in ReadEntryWriteTime relies on.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text;
    if (!FileExists(path) || !ReadWholeFile(text, path))
        return lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Text after the digits is accepted, so "12x" gives 12. Text with no number at its start, or a
// value outside 64 bits, fails and leaves the output alone.
bool ParseInteger(const std::string& text, SInt64& value)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old error would reject a good
    // number.
    errno = 0;
    const long long parsed = strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0)
        return false;
    value = parsed;
    return true;
}

// The entry's write time from its information file; 0 when it has none that is valid.
SInt64 ReadEntryWriteTime(const std::string& folder)
{
    const std::vector<std::string> lines = ReadLines(AppendPathName(folder, kInfoFileName));
    SInt64 marker = 0, writeTime = 0, count = 0;
    // The first line must be negative and the third must match the names that follow: with two
    // names the file has 5 lines, and 5 - 3 is 2. A file that lost some of its names fails here.
    if (lines.size() < 3 || !ParseInteger(lines[0], marker) || marker >= 0 ||
        !ParseInteger(lines[1], writeTime) || !ParseInteger(lines[2], count) || count < 0 ||
        UInt64(count) != lines.size() - 3)
        return 0;
    return writeTime;
}

int VersionOfFolder(const std::string& folder)
{
    const std::string name = GetLastPathNameComponent(folder);
    const size_t at = name.rfind('@');
    return at == std::string::npos ? 0 : atoi(name.c_str() + at + 1);
}

// A symbolic link inside an entry counts nothing and is not followed: what it
// points at is not the cache's, and a link to a folder above it made the walk
// endless.
SInt64 SizeOfFolder(const std::string& path)
{
    if (!DirectoryExists(path))
        return GetFileLength(path);
    std::set<std::string> entries;
    ListDirectory(path, entries);
    SInt64 size = 0;
    for (const std::string& entry : entries)
        if (!IsSymbolicLink(entry))
            size += SizeOfFolder(entry);
    return size;
}
} // namespace

SInt64 GetCacheClockTime()
{
    return SInt64(time(nullptr));
}

std::string GetCachePath(const std::string& name, bool create)
{
    const std::string documents = GetDocumentsFolderPath();
    if (documents.empty())
        return std::string();
    const std::string path = AppendPathName(AppendPathName(documents, "ZorvaCache"), name);
    if (create && !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}

size_t WriteEntryInfo(const std::string& folder, const std::vector<std::string>& names)
{
    std::string text = FormatString("-1\n%" PRId64 "\n%d\n", GetCacheClockTime(), int(names.size()));
    for (const std::string& name : names)
        text += name + "\n";
    return WriteTextFile(AppendPathName(folder, kInfoFileName), text) ? text.size() : 0;
}

void CleanTemporaryFolders()
{
    const std::string temporary = GetCachePath("Temp", false);
    if (temporary.empty() || !DirectoryExists(temporary))
        return;
    std::set<std::string> entries;
    ListDirectory(temporary, entries);
    for (const std::string& entry : entries)
    {
        const std::string lock = AppendPathName(entry, kLockFileName);
        // A lock file that exists but is no longer held marks an abandoned folder, which is
        // deleted like one without a lock file.
        if (FileExists(lock) && IsFileOrDirectoryInUse(lock))
            continue;
        DeleteFileOrDirectory(entry);
    }
}

BundleCache::BundleCache(const std::string& name)
    : m_Name(name), m_ExpiryTime(INT64_MAX), m_UsedBytes(0), m_MaximumBytes(INT64_MAX),
      m_Expiration(kExpirationSeconds), m_ScanFinished(true)
{
}

BundleCache::~BundleCache()
{
    // Scan reads this flag between entries and stops early. The thread must have ended before the
    // members it uses are destroyed.
    m_ScanFinished.store(true);
    m_ScanThread.WaitForExit(true);
    Mutex::AutoLock lock(m_Lock);
    m_Entries.clear();
}

void BundleCache::Open()
{
    m_ExpiryTime = GetCacheClockTime() + m_Expiration;
    ReadInfo();
    // Must precede the thread's start, because Scan takes a set flag as the order to stop.
    m_ScanFinished.store(false);
    {
        Mutex::AutoLock lock(m_Lock);
        m_UsedBytes = 0;
        m_Entries.clear();
    }
    m_ScanThread.Run(ScanThread, this, 0, -1);
}

void BundleCache::RefreshInfo()
{
    m_ExpiryTime = GetCacheClockTime() + m_Expiration;
    WriteInfo();
}

void BundleCache::ReadInfo()
{
    const std::vector<std::string> lines =
        ReadLines(AppendPathName(GetCachePath(m_Name, false), kInfoFileName));
    SInt64 expiry = 0;
    if (!lines.empty() && ParseInteger(lines[0], expiry))
        m_ExpiryTime = expiry;
    // The second line (1) gates the rest; nothing after it is used.
}

void BundleCache::WriteInfo()
{
    const std::string folder = GetCachePath(m_Name, false);
    if (folder.empty() || !DirectoryExists(folder))
        return;
    SInt64 oldest = 0;
    {
        Mutex::AutoLock lock(m_Lock);
        if (!m_Entries.empty())
            oldest = m_Entries.begin()->first;
    }
    WriteTextFile(
        AppendPathName(folder, kInfoFileName),
        FormatString("%llu\n%d\n%llu\n", (unsigned long long)m_ExpiryTime, 1, (unsigned long long)oldest));
}

std::string BundleCache::GetEntryPath(const std::string& entryName, bool create) const
{
    const std::string folder = GetCachePath(m_Name, create);
    return folder.empty() ? folder : AppendPathName(folder, entryName);
}

std::string BundleCache::GetEntryName(const std::string& cacheName, int version)
{
    // Only the file name and the version count: for "dir/car.bundle?x=1" and version 2 the hash is
    // taken of "car.bundle@2".
    std::string name = GetLastPathNameComponent(cacheName);
    name = name.substr(0, name.find('?'));
    if (version != 0)
        name += FormatString("@%d", version);
    return Sha1HexString(name.data(), name.size());
}

void* BundleCache::ScanThread(void* self)
{
    static_cast<BundleCache*>(self)->Scan();
    return nullptr;
}

void BundleCache::Scan()
{
    const std::string folder = GetCachePath(m_Name, false);
    std::set<std::string> entries;
    if (!folder.empty() && DirectoryExists(folder))
        ListDirectory(folder, entries);
    for (const std::string& entry : entries)
    {
        if (m_ScanFinished.load())
            break;
        // A link in place of an entry is none of the cache's: its walk would
        // go wherever it points (the whole disk, from "/").
        if (DirectoryExists(entry) && !IsSymbolicLink(entry))
            AddEntry(entry, SizeOfFolder(entry));
    }
    Mutex::AutoLock lock(m_Lock);
    WriteInfo();
    m_ScanFinished.store(true);
}

// The expiry test and the delete run before the lock is taken, so this disk work does not hold up
// other threads. An entry without a valid time has 0 and is not treated as expired, but it sorts
// ahead of the dated ones, so FreeSpace tries it before them.
void BundleCache::AddEntry(const std::string& folder, SInt64 size)
{
    const SInt64 writeTime = ReadEntryWriteTime(folder);
    if (writeTime > 0 && writeTime < GetCacheClockTime() - m_Expiration)
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    Mutex::AutoLock lock(m_Lock);
    m_UsedBytes += size;
    m_Entries.insert({writeTime, Entry{folder, size, VersionOfFolder(folder), writeTime}});
}

// Works through the index from the oldest entry and stops once there is room. With a maximum of
// 100, 90 used and 30 wanted, 10 are free; deleting an entry of 25 leaves 65 used and 35 free,
// which ends the loop.
bool BundleCache::FreeSpace(UInt32 bytes)
{
    Mutex::AutoLock lock(m_Lock);
    for (auto it = m_Entries.begin(); m_MaximumBytes - m_UsedBytes < SInt64(bytes) && it != m_Entries.end();)
    {
        // The iterator moves on first, because the erase below invalidates the one it is given.
        auto entry = it++;
        const std::string& path = entry->second.path;
        // A folder that is already gone is just taken off the total. One in use or not deletable
        // stays counted, so the answer may be false after the whole index was tried.
        if (!DirectoryExists(path) || (!IsFileOrDirectoryInUse(path) && DeleteFileOrDirectory(path)))
        {
            m_UsedBytes -= entry->second.size;
            m_Entries.erase(entry);
        }
    }
    return m_MaximumBytes - m_UsedBytes >= SInt64(bytes);
}

SInt64 BundleCache::GetUsedBytes()
{
    Mutex::AutoLock lock(m_Lock);
    return m_UsedBytes;
}

std::vector<BundleCache::Entry> BundleCache::GetEntries()
{
    Mutex::AutoLock lock(m_Lock);
    std::vector<Entry> entries;
    for (const auto& [time, entry] : m_Entries)
        entries.push_back(entry);
    return entries;
}

void BundleCache::WaitForScan()
{
    m_ScanThread.WaitForExit(false);
}

CachingManager::CachingManager() : m_Ready(false)
{
    Reset();
}

void CachingManager::Reset()
{
    m_Cache.reset();
    OpenCache("Shared", INT64_MAX);
    CleanTemporaryFolders();
    m_Ready = true;
}

void CachingManager::OpenCache(const std::string& name, SInt64 maximumBytes)
{
    // The old cache is destroyed before the new one exists, which ends its scan, so the two scans
    // do not overlap.
    m_Cache.reset();
    m_Cache = std::make_unique<BundleCache>(name);
    // Sets and saves a new expiry time before Open, whose ReadInfo takes it from the file again
    // when the folder exists.
    m_Cache->RefreshInfo();
    m_Cache->SetMaximumBytes(maximumBytes);
    m_Cache->Open();
}

// The caller has to hold a "__lock" file in the new folder, or the next CleanTemporaryFolders
// deletes it.
std::string CachingManager::NewTemporaryFolder()
{
    return GetCachePath(AppendPathName("Temp", GUIDToString(GUID::Generate())), true);
}

CachingManager& GetCachingManager()
{
    static CachingManager manager;
    return manager;
}
