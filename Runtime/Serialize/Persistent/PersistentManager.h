#pragma once
// The bridge between serialized files and live objects. Every object stored
// in a file gets a positive even instance ID, mapped both ways to (file index,
// path ID). Files open the first time one of their objects is needed; objects
// are read on demand on the main thread, or on the loading thread and then
// handed to the main thread for integration within a time budget. While an
// object is read, its references (stored as file ID and path ID) are turned
// into instance IDs relative to the file being read.
//
// Path names map to file indices through four abstract operations that
// PathNamePersistentManager supplies.
//
// Locks: the main lock (recursive) is held for the whole of every read, so
// reads of the main and the loading thread never interleave. Lock order: main
// lock, then the integration lock, the memory-stream lock or the registry lock;
// the integration lock, then the registry lock.
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/PersistentIDMapping.h"
#include "Runtime/Threads/Mutex.h"

class Object;

// Instance ID <-> (file index, path ID), with one preallocated range for a
// whole-file load whose IDs are computed and never stored. Path IDs come from
// files: one whose ID would leave the range (or the positive IDs) has none.
class Remapper
{
public:
    Remapper();
    ~Remapper();
    Remapper(const Remapper&) = delete;
    Remapper& operator=(const Remapper&) = delete;

    // 0 when the path ID can have no instance ID: in the range's file, one
    // outside the range; elsewhere, once the positive IDs have run out.
    SInt32 GetOrCreateInstanceID(int fileIndex, SInt32 pathID);
    // The same for many path IDs of one file; new IDs for consecutive path
    // IDs are kept as one block rather than one entry each.
    void GetOrCreateInstanceIDs(int fileIndex, const SInt32* pathIDs, SInt32* instanceIDs, size_t count);
    // False (and (-1, 0)) for an ID without mapping.
    bool InstanceIDToFileAndPathID(SInt32 instanceID, int& fileIndex, SInt32& pathID) const;
    void Remove(SInt32 instanceID);
    bool IsInPreallocatedRange(SInt32 instanceID) const;
    // Room for count more mappings, made without rehashing.
    void Reserve(size_t count);

    // The range for path IDs 0 to largestPathID of the file, after the highest ID.
    void SetPreallocatedRange(int fileIndex, SInt32 largestPathID);
    void ClearPreallocatedRange();
    // The largest path ID a range made now could hold; -1 when none fits.
    SInt32 GetLargestPreallocatablePathID() const;

    SInt32 m_HighestID = 0;
    SInt32 m_RangeFirst = 0;
    SInt32 m_RangeLast = 0;
    int m_RangeFile = -1;

private:
    struct Maps;
    std::unique_ptr<Maps> m_Maps;
};

class PersistentManager : public PersistentIDMapping, public PersistentObjectSource
{
public:
    // The path of the built-in resources file; opened with the built-in option.
    static constexpr const char* kBuiltinResourcesPath = "library/zorva default resources";

    explicit PersistentManager(int cacheBlockCount);
    virtual ~PersistentManager();
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // Path names and file indices (PathNamePersistentManager).
    virtual int InsertPathName(const std::string& pathName, bool create) = 0;
    virtual int PathNameToFileIndex(const std::string& pathName, bool create) = 0;
    virtual std::string FileIndexToPathName(int fileIndex) = 0;
    virtual SerializedFile::FileIdentifier FileIndexToFileIdentifier(int fileIndex) = 0;

    void Lock() { m_MainLock.Lock(); }
    void Unlock() { m_MainLock.Unlock(); }

    // Identifier mapping.
    SInt32 GetInstanceIDFromPathAndFileID(const std::string& pathName, SInt32 pathID);
    std::string GetPathName(SInt32 instanceID);
    SInt32 FileAndPathIDToInstanceID(SInt32 fileID, SInt32 pathID) override;
    void InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt32& pathID) override;
    void ReserveLowInstanceIDs();

    // Files.
    void SetPathRemap(const std::string& pathName, const std::string& target);
    std::string RemapToAbsolutePath(const std::string& pathName);
    // The caller holds the main lock.
    SerializedFile* GetSerializedFile(const std::string& pathName);
    bool IsStreamLoaded(const std::string& pathName);
    bool AddMemoryStream(const std::string& pathName, UInt8* const* blocks, size_t size, size_t startOffset);
    bool IsMemoryStream(const std::string& pathName);
    void UnloadStream(const std::string& pathName);
    void UnloadNonDirtyStreams();
    int GetClassIDFromPathAndFileID(const std::string& pathName, SInt32 pathID);

    // Objects.
    Object* LoadObject(SInt32 instanceID) override;
    Object* ReadObjectThreaded(SInt32 instanceID) override;
    void LoadObjectsThreaded(const SInt32* instanceIDs, int count);
    // 0 on success, 1 when the file cannot be opened.
    int LoadFileCompletelyThreaded(const std::string& pathName, const SInt32* pathIDs, SInt32* instanceIDs, int count,
                                   bool preallocate);
    bool IsObjectAvailable(SInt32 instanceID) override;
    void UnregisterPersistentObject(SInt32 instanceID, int mode) override;
    bool HasPathName(SInt32 instanceID) override;
    bool ReloadAssetFromDisk(Object& object);

    // Integration of objects read on the loading thread.
    void IntegrateThreadedObjects(float budgetSeconds);
    void IntegrateAllThreadedObjects();
    bool HasThreadedObjectsToIntegrate();
    void AllowIntegrationAndWait();

    const Remapper& GetRemapper() const { return m_Remapper; }

protected:
    // Called by PathNameToFileIndex when it creates an index: grows the per-file tables.
    void AddFileSlot();

private:
    struct StreamSlot
    {
        std::unique_ptr<SerializedFile> file;
        SInt32 highestPathID = 0;
        std::shared_ptr<ResourceImage> images[kResourceImageCount];
    };
    struct ThreadLoadedEntry
    {
        SInt32 instanceID;
        // The object's class, noted while the loading thread still has the
        // object at hand, so that integrating needs not read the object for it.
        int classID;
        Object* object;
        bool completed;
        bool removed;
        // False while a whole-file read has listed the entry ahead of reading it.
        bool started;
        // The file read: objects of a preallocated load keep no mapping to it.
        int fileIndex;
    };
    class ThreadLoadedList;
    class InstanceIDSet;

    SerializedFile* OpenFile(int fileIndex);
    void BuildReferenceTables(int fileIndex);
    void SetLocalToGlobal(int fileIndex, SInt32 fileID, int otherFileIndex);
    void CloseFile(int fileIndex);
    void ClearQueuedAndLiveIDs(std::vector<SInt32>& ids);
    // An object of a batch read whose completion is still to be recorded.
    struct PendingEntry
    {
        ThreadLoadedEntry* entry = nullptr;
        Object* object = nullptr;
        int classID = 0;
    };
    // tableHint: where in the file's object table to look first (see SerializedFile::ReadObject).
    // With pending, a batch read takes the integration lock once per object:
    // the pending entry is completed under the lock that lists this one, and
    // this one becomes pending; FinishPending completes the last.
    void ReadThreaded(int fileIndex, SerializedFile& file, SInt32 pathID, SInt32 instanceID, bool persistent,
                      size_t* tableHint = nullptr, PendingEntry* pending = nullptr);
    void FinishPending(PendingEntry& pending);
    // Reads a listed entry's object and notes it and its class in the entry;
    // the caller completes the entry under the integration lock.
    void ReadIntoEntry(int fileIndex, SerializedFile& file, SInt32 pathID, ThreadLoadedEntry& entry,
                       bool persistent, size_t* tableHint);
    // Reports a path ID that has no instance ID in the file being read.
    void ReportPathIDOutOfRange(int fileIndex, SInt32 pathID, bool reference);
    // Integrates one removed entry: registers and awakens its object. Releases the integration lock.
    // The object awakened; null without one or when it was refused (a game object that cannot be used).
    Object* IntegrateEntry(const ThreadLoadedEntry& entry);
    std::string LockedPathName(int fileIndex);

    std::vector<StreamSlot> m_Streams;
    std::vector<std::map<int, SInt32>> m_GlobalToLocal;
    // File ID -> file index, -1 for none; file IDs are 0 to the externals' count.
    std::vector<std::vector<int>> m_LocalToGlobal;
    Remapper m_Remapper;
    std::vector<std::pair<std::string, std::string>> m_PathRemap; // sorted, case-insensitive
    std::vector<int> m_ActiveFiles;
    int m_CacheBlockCount;
    std::set<std::string> m_MemoryStreams;

    Mutex m_MainLock;
    Mutex m_IntegrationLock;
    Mutex m_MemoryStreamLock;
    std::atomic<bool> m_IntegrationAllowed{false};
    // Under the integration lock.
    std::unique_ptr<ThreadLoadedList> m_ThreadLoaded;
    // Every reader holds the main lock, and so does every writer: it needs no other.
    std::unique_ptr<InstanceIDSet> m_BatchSet;
};

// The process-wide instance; none before start-up and after its destruction.
PersistentManager* GetGlobalPersistentManager();
