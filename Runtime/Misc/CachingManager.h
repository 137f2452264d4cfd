#pragma once
// The bundle cache: downloaded web-stream payloads kept on disk under
// Documents/"ZorvaCache", so that a download made with a cache name and
// version can be served again. The one cache in use is "Shared"; each entry
// is a folder named by the SHA-1 of its cache name and version, holding the
// payload's files and an "__info" file (see WriteEntryInfo). Downloads are
// written into root/"Temp"/<GUID> folders marked in use by a held "__lock".
//
// Opening a cache starts a scan thread that walks its folder, deletes entries
// not written for 150 days and totals the others. Entries are freed oldest
// first to make room; an entry in use (a file of it locked by an open file)
// is passed over. Nothing here reports: a missing Documents folder gives
// empty paths, unreadable information files count as absent, failed deletions
// leave the entry.
//
// Times are seconds since 1970 in 64 bits. The used bytes and the entry set
// are guarded by the cache's lock; folder work runs outside it, except in
// FreeSpace. GetCachingManager may be called from any thread once created;
// Reset and OpenCache belong to one thread at a time.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BaseTypes.h"

// root/name ("ZorvaCache" in the Documents folder; the root for an empty
// name). With create the folders are made; empty when that fails or when
// there is no Documents folder.
std::string GetCachePath(const std::string& name, bool create);
// Writes folder/"__info": "-1", the time now, the count and each name, one a
// line. Answers the bytes written, 0 on failure.
size_t WriteEntryInfo(const std::string& folder, const std::vector<std::string>& names);
// Deletes what is left in root/"Temp", except folders whose "__lock" is held.
void CleanTemporaryFolders();
// Seconds since 1970.
SInt64 GetCacheClockTime();

class BundleCache
{
public:
    static constexpr SInt64 kExpirationSeconds = 12960000; // 150 days

    struct Entry
    {
        std::string path;
        SInt64 size;
        int version;      // the number after the last "@" of the folder's name; 0 without
        SInt64 writeTime; // 0 when the entry has no readable information file
    };

    explicit BundleCache(const std::string& name);
    // Stops the scan and waits for it.
    ~BundleCache();
    BundleCache(const BundleCache&) = delete;
    BundleCache& operator=(const BundleCache&) = delete;

    // Reads the information file and starts the scan.
    void Open();
    void SetMaximumBytes(SInt64 maximum) { m_MaximumBytes = maximum; }
    // Refreshes the expiry time and writes the information file (when the folder exists).
    void RefreshInfo();

    std::string GetEntryPath(const std::string& entryName, bool create) const;
    // SHA-1 of the cache name's last path component cut before its first "?",
    // followed by "@<version>" when the version is not 0.
    static std::string GetEntryName(const std::string& cacheName, int version);

    // Deletes the oldest entries not in use until the bytes fit; whether they do.
    bool FreeSpace(UInt32 bytes);
    // Counts the folder, or deletes it when its information file says it expired.
    void AddEntry(const std::string& folder, SInt64 size);

    const std::string& GetName() const { return m_Name; }
    SInt64 GetUsedBytes();
    SInt64 GetMaximumBytes() const { return m_MaximumBytes; }
    SInt64 GetExpiryTime() const { return m_ExpiryTime; }
    // Oldest first.
    std::vector<Entry> GetEntries();
    bool IsScanFinished() const { return m_ScanFinished.load(); }
    // Joins the scan thread (it ends by itself).
    void WaitForScan();

private:
    static void* ScanThread(void* self);
    void Scan();
    void ReadInfo();
    void WriteInfo();

    std::string m_Name;
    SInt64 m_ExpiryTime;
    SInt64 m_UsedBytes;
    SInt64 m_MaximumBytes;
    SInt64 m_Expiration;
    Thread m_ScanThread;
    Mutex m_Lock;
    std::atomic<bool> m_ScanFinished;
    std::multimap<SInt64, Entry> m_Entries; // by write time; equal times in insertion order
};

class CachingManager
{
public:
    // Runs Reset.
    CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    BundleCache& GetCache() { return *m_Cache; }
    // The shared cache with no size limit, then the temporary folders cleaned.
    void Reset();
    // Replaces the current cache (stopping its scan) with the named one.
    void OpenCache(const std::string& name, SInt64 maximumBytes);
    // root/"Temp"/<new GUID>, made with its parents; empty when it cannot be made.
    std::string NewTemporaryFolder();
    bool IsReady() const { return m_Ready; }

private:
    std::unique_ptr<BundleCache> m_Cache;
    bool m_Ready;
};

// Created on first use; lives to the end of the process.
CachingManager& GetCachingManager();
