#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include <sparsehash/dense_hash_map>
#include <sparsehash/dense_hash_set>
#include <sys/stat.h>

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Persistent/LoadedObjectCheck.h"
#include "Runtime/Serialize/Persistent/StableQueue.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
PersistentManager* gPersistentManager = nullptr;

constexpr size_t kFileBlockSize = 16384;
const char* const kResourceImageSuffixes[kResourceImageCount] = {"gpuResourceImage", "resourceImage",
                                                                  "streamingResourceImage"};

// Pushes a file on the active-file stack for the length of a read.
struct ActiveFileScope
{
    ActiveFileScope(std::vector<int>& stack, int fileIndex) : m_Stack(stack) { m_Stack.push_back(fileIndex); }
    ~ActiveFileScope() { m_Stack.pop_back(); }
    std::vector<int>& m_Stack;
};

// The player's own data files: a downloaded stream may not take their names.
bool IsPlayerDataFileName(const std::string& pathName)
{
    const std::string name = ToLowerString(pathName);
    auto numbered = [&name](const char* prefix, const char* suffix) {
        const size_t prefixLength = strlen(prefix), suffixLength = strlen(suffix);
        if (name.size() <= prefixLength + suffixLength || name.compare(0, prefixLength, prefix) != 0 ||
            name.compare(name.size() - suffixLength, suffixLength, suffix) != 0)
            return false;
        for (size_t i = prefixLength; i < name.size() - suffixLength; ++i)
            if (name[i] < '0' || name[i] > '9')
                return false;
        return true;
    };
    return name == "maindata" || name == "library/zorva default resources" || numbered("level", "") ||
           numbered("sharedassets", ".assets");
}

bool PathLess(const std::pair<std::string, std::string>& entry, const std::string& path)
{
    return StrICmp(entry.first.c_str(), path.c_str()) < 0;
}
} // namespace

// ---------------------------------------------------------------------------
// Remapper

namespace
{
struct InstanceIDHasher
{
    size_t operator()(SInt32 key) const { return InstanceIDHash(static_cast<UInt32>(key)); }
};

// (file index, path ID) as one key; file index -1 never occurs, so it makes
// the two reserved keys.
UInt64 IdentifierKey(int fileIndex, SInt32 pathID)
{
    return (UInt64(UInt32(fileIndex)) << 32) | UInt32(pathID);
}

struct IdentifierHasher
{
    size_t operator()(UInt64 key) const
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ull;
        key ^= key >> 33;
        return size_t(key);
    }
};

constexpr SInt64 kLargestInstanceID = INT32_MAX - 1; // IDs are even
} // namespace

namespace
{
// Instance IDs are handed out in increasing order, two apart, so the way
// back from an ID is kept in runs of consecutive IDs: an ID's entry is found
// by its distance from its run's first ID, with no hashing. A run whose
// entries are all removed is dropped.
class InstanceIDRuns
{
public:
    // id is above every ID added before.
    void Add(SInt32 id, int fileIndex, SInt32 pathID)
    {
        if (m_Runs.empty() || id != m_Runs.back().NextID())
        {
            if (!m_Runs.empty() && m_Runs.back().entries.empty())
                m_Runs.back().firstID = id; // made by Reserve for an ID that did not come
            else
                m_Runs.push_back(Run{id, 0, {}});
        }
        Run& run = m_Runs.back();
        run.entries.push_back({fileIndex, pathID});
        ++run.live;
    }

    // Adds count entries in one go: IDs id, id + 2, ... for path IDs
    // firstPathID, firstPathID + 1, ... of the file; id is above every ID
    // added before.
    void AddConsecutive(SInt32 id, int fileIndex, SInt32 firstPathID, size_t count)
    {
        if (count == 0)
            return;
        Add(id, fileIndex, firstPathID);
        Run& run = m_Runs.back();
        for (size_t i = 1; i < count; ++i)
            run.entries.push_back({fileIndex, SInt32(SInt64(firstPathID) + SInt64(i))});
        run.live += count - 1;
    }

    const std::pair<int, SInt32>* Find(SInt32 id) const
    {
        const size_t index = FindRun(id);
        if (index == kNone)
            return nullptr;
        const std::pair<int, SInt32>& entry = m_Runs[index].entries[size_t(id - m_Runs[index].firstID) / 2];
        return entry.first == -1 ? nullptr : &entry;
    }

    // The removed entry's (file index, path ID); false when the ID has none.
    bool Remove(SInt32 id, std::pair<int, SInt32>& removed)
    {
        const size_t index = FindRun(id);
        if (index == kNone)
            return false;
        Run& run = m_Runs[index];
        std::pair<int, SInt32>& entry = run.entries[size_t(id - run.firstID) / 2];
        if (entry.first == -1)
            return false;
        removed = entry;
        entry.first = -1;
        if (--run.live == 0)
            m_Runs.erase(m_Runs.begin() + ptrdiff_t(index));
        return true;
    }

    // Room for count more entries from nextID on.
    void Reserve(SInt32 nextID, size_t count)
    {
        if (m_Runs.empty() || (nextID != m_Runs.back().NextID() && !m_Runs.back().entries.empty()))
            m_Runs.push_back(Run{nextID, 0, {}});
        Run& run = m_Runs.back();
        if (run.entries.empty())
            run.firstID = nextID;
        run.entries.reserve(run.entries.size() + count);
    }

private:
    struct Run
    {
        SInt32 firstID;
        size_t live;
        std::vector<std::pair<int, SInt32>> entries; // file index -1: removed
        SInt64 NextID() const { return SInt64(firstID) + 2 * SInt64(entries.size()); }
    };
    static constexpr size_t kNone = ~size_t(0);

    size_t FindRun(SInt32 id) const
    {
        if (m_Runs.empty())
            return kNone;
        size_t index = m_Runs.size() - 1;
        if (id < m_Runs[index].firstID)
        {
            auto it = std::upper_bound(m_Runs.begin(), m_Runs.end(), id,
                                       [](SInt32 value, const Run& run) { return value < run.firstID; });
            if (it == m_Runs.begin())
                return kNone;
            index = size_t(it - m_Runs.begin()) - 1;
        }
        const Run& run = m_Runs[index];
        if ((id - run.firstID) % 2 != 0 || SInt64(id) >= run.NextID())
            return kNone;
        return index;
    }

    std::vector<Run> m_Runs;
};

// IDs made for a run of consecutive path IDs of one file in one go: path
// firstPath + i has ID firstID + 2 i while that ID's mapping lives. A block
// is dropped once all its mappings are removed.
struct IdentifierBlock
{
    SInt32 count;
    SInt32 firstID;
    SInt32 live;
};
} // namespace

struct Remapper::Maps
{
    Maps()
    {
        byIdentifier.set_empty_key(IdentifierKey(-1, -1));
        byIdentifier.set_deleted_key(IdentifierKey(-1, -2));
    }

    // The block of the file whose range holds the path ID (its first path ID
    // and the block); null for none.
    std::pair<const SInt32, IdentifierBlock>* FindBlock(int fileIndex, SInt32 pathID)
    {
        if (fileIndex < 0 || size_t(fileIndex) >= blocksByFile.size())
            return nullptr;
        std::map<SInt32, IdentifierBlock>& blocks = blocksByFile[fileIndex];
        auto it = blocks.upper_bound(pathID);
        if (it == blocks.begin())
            return nullptr;
        --it;
        return SInt64(pathID) < SInt64(it->first) + it->second.count ? &*it : nullptr;
    }

    // The ID mapped to the identifier, or 0.
    SInt32 Find(int fileIndex, SInt32 pathID)
    {
        if (auto* block = FindBlock(fileIndex, pathID))
        {
            const SInt32 id = block->second.firstID + 2 * (pathID - block->first);
            if (byInstanceID.Find(id) != nullptr)
                return id;
        }
        if (byIdentifier.empty())
            return 0;
        auto it = byIdentifier.find(IdentifierKey(fileIndex, pathID));
        return it != byIdentifier.end() ? it->second : 0;
    }

    google::dense_hash_map<UInt64, SInt32, IdentifierHasher> byIdentifier;
    std::vector<std::map<SInt32, IdentifierBlock>> blocksByFile;
    InstanceIDRuns byInstanceID;
};

Remapper::Remapper() : m_Maps(std::make_unique<Maps>()) {}
Remapper::~Remapper() = default;

SInt32 Remapper::GetOrCreateInstanceID(int fileIndex, SInt32 pathID)
{
    if (m_RangeFile != -1 && fileIndex == m_RangeFile)
    {
        // Computed in 64 bits: a path ID beyond the range would otherwise name
        // an ID given to another object, or wrap into the run-time IDs.
        const SInt64 id = SInt64(m_RangeFirst) + 2 * SInt64(pathID);
        return pathID >= 0 && id <= m_RangeLast ? SInt32(id) : 0;
    }
    if (fileIndex < 0)
        return 0;
    if (!m_Maps->blocksByFile.empty())
    {
        if (auto* block = m_Maps->FindBlock(fileIndex, pathID))
        {
            const SInt32 id = block->second.firstID + 2 * (pathID - block->first);
            if (m_Maps->byInstanceID.Find(id) != nullptr)
                return id;
        }
    }
    if (m_HighestID > kLargestInstanceID - 2)
    {
        auto it = m_Maps->byIdentifier.find(IdentifierKey(fileIndex, pathID));
        return it != m_Maps->byIdentifier.end() ? it->second : 0;
    }
    // One probe both finds a known identifier and places a new one.
    const auto [it, inserted] =
        m_Maps->byIdentifier.insert(std::make_pair(IdentifierKey(fileIndex, pathID), m_HighestID + 2));
    if (!inserted)
        return it->second;
    m_HighestID += 2;
    m_Maps->byInstanceID.Add(m_HighestID, fileIndex, pathID);
    return m_HighestID;
}

void Remapper::GetOrCreateInstanceIDs(int fileIndex, const SInt32* pathIDs, SInt32* instanceIDs, size_t count)
{
    if (fileIndex < 0 || (m_RangeFile != -1 && fileIndex == m_RangeFile))
    {
        for (size_t i = 0; i < count; ++i)
            instanceIDs[i] = GetOrCreateInstanceID(fileIndex, pathIDs[i]);
        return;
    }
    if (m_Maps->blocksByFile.size() <= size_t(fileIndex))
        m_Maps->blocksByFile.resize(size_t(fileIndex) + 1);
    std::map<SInt32, IdentifierBlock>& blocks = m_Maps->blocksByFile[fileIndex];
    auto open = blocks.end(); // the block new IDs are added to
    SInt64 openLimit = 0;     // the first path ID of the block after it
    for (size_t i = 0; i < count; ++i)
    {
        const SInt32 pathID = pathIDs[i];
        // The path ID just after the open block, below the next block and
        // unknown to the map, extends the open block without a search.
        if (open != blocks.end() && SInt64(pathID) == SInt64(open->first) + open->second.count &&
            SInt64(pathID) < openLimit && m_HighestID <= kLargestInstanceID - 2 &&
            SInt64(m_HighestID) + 2 == SInt64(open->second.firstID) + 2 * SInt64(open->second.count) &&
            (m_Maps->byIdentifier.empty() ||
             m_Maps->byIdentifier.find(IdentifierKey(fileIndex, pathID)) == m_Maps->byIdentifier.end()))
        {
            // With no identifier mapped one by one, the consecutive path IDs
            // that follow (below the next block, while IDs remain) extend the
            // block with it in one go.
            size_t run = 1;
            if (m_Maps->byIdentifier.empty())
            {
                const SInt64 idsLeft = (kLargestInstanceID - SInt64(m_HighestID)) / 2;
                while (i + run < count && SInt64(run) < idsLeft &&
                       SInt64(pathIDs[i + run]) == SInt64(pathID) + SInt64(run) &&
                       SInt64(pathIDs[i + run]) < openLimit)
                    ++run;
            }
            open->second.count += SInt32(run);
            open->second.live += SInt32(run);
            m_Maps->byInstanceID.AddConsecutive(m_HighestID + 2, fileIndex, pathID, run);
            for (size_t k = 0; k < run; ++k)
            {
                m_HighestID += 2;
                instanceIDs[i + k] = m_HighestID;
            }
            i += run - 1;
            continue;
        }
        if (const SInt32 known = m_Maps->Find(fileIndex, pathID))
        {
            instanceIDs[i] = known;
            continue;
        }
        if (m_HighestID > kLargestInstanceID - 2)
        {
            instanceIDs[i] = 0;
            continue;
        }
        // A path ID inside a block whose mapping was removed gets its new ID
        // one by one; the others go into blocks.
        if (m_Maps->FindBlock(fileIndex, pathID) != nullptr)
        {
            instanceIDs[i] = GetOrCreateInstanceID(fileIndex, pathID);
            continue;
        }
        const SInt32 id = m_HighestID + 2;
        if (open != blocks.end() && SInt64(pathID) == SInt64(open->first) + open->second.count &&
            SInt64(id) == SInt64(open->second.firstID) + 2 * SInt64(open->second.count))
        {
            ++open->second.count;
            ++open->second.live;
        }
        else
        {
            open = blocks.emplace(pathID, IdentifierBlock{1, id, 1}).first;
            const auto next = std::next(open);
            openLimit = next == blocks.end() ? SInt64(INT32_MAX) + 1 : SInt64(next->first);
        }
        m_HighestID = id;
        m_Maps->byInstanceID.Add(id, fileIndex, pathID);
        instanceIDs[i] = id;
    }
}

bool Remapper::InstanceIDToFileAndPathID(SInt32 instanceID, int& fileIndex, SInt32& pathID) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        fileIndex = m_RangeFile;
        pathID = (instanceID - m_RangeFirst) / 2;
        return true;
    }
    const std::pair<int, SInt32>* entry = m_Maps->byInstanceID.Find(instanceID);
    if (entry == nullptr)
    {
        fileIndex = -1;
        pathID = 0;
        return false;
    }
    fileIndex = entry->first;
    pathID = entry->second;
    return true;
}

void Remapper::Remove(SInt32 instanceID)
{
    std::pair<int, SInt32> removed;
    if (!m_Maps->byInstanceID.Remove(instanceID, removed))
        return;
    auto* block = m_Maps->FindBlock(removed.first, removed.second);
    if (block != nullptr && block->second.firstID + 2 * (removed.second - block->first) == instanceID)
    {
        if (--block->second.live == 0)
            m_Maps->blocksByFile[removed.first].erase(block->first);
        return;
    }
    m_Maps->byIdentifier.erase(IdentifierKey(removed.first, removed.second));
}

bool Remapper::IsInPreallocatedRange(SInt32 instanceID) const
{
    return m_RangeFile != -1 && instanceID >= m_RangeFirst && instanceID <= m_RangeLast;
}

void Remapper::Reserve(size_t count)
{
    m_Maps->byInstanceID.Reserve(m_HighestID + 2, count);
}

SInt32 Remapper::GetLargestPreallocatablePathID() const
{
    const SInt64 room = kLargestInstanceID - 2 - SInt64(m_HighestID);
    return room < 0 ? -1 : SInt32(room / 2);
}

void Remapper::SetPreallocatedRange(int fileIndex, SInt32 largestPathID)
{
    m_RangeFirst = m_HighestID + 2;
    m_HighestID += 2 + 2 * largestPathID;
    m_RangeLast = m_HighestID;
    m_RangeFile = fileIndex;
}

void Remapper::ClearPreallocatedRange()
{
    m_RangeFirst = 0;
    m_RangeLast = 0;
    m_RangeFile = -1;
}

// ---------------------------------------------------------------------------
// The thread-loaded list: entries in the order their reads began, found by
// instance ID through an index. An entry taken from the middle is only marked
// as removed; marked entries leave from the front, so the others never move
// and the loading thread may keep its entry while it reads. Most entries are
// never looked up (a whole file is read, then integrated in order), so the
// index takes them in only when a look-up comes.

class PersistentManager::ThreadLoadedList
{
public:
    ThreadLoadedList()
    {
        m_Index.set_empty_key(-1);
        m_Index.set_deleted_key(-2);
    }

    ThreadLoadedEntry* Find(SInt32 instanceID)
    {
        if (m_Count == 0 || instanceID == -1 || instanceID == -2) // the index's reserved keys; no object has them
            return nullptr;
        IndexNewEntries();
        auto it = m_Index.find(instanceID);
        return it == m_Index.end() ? nullptr : it->second;
    }

    // Readers append only IDs that have a file mapping, which are positive.
    ThreadLoadedEntry& Append(SInt32 instanceID, int fileIndex)
    {
        ThreadLoadedEntry& entry = m_Entries.PushBack({instanceID, 0, nullptr, false, false, true, fileIndex});
        ++m_Count;
        return entry;
    }

    bool Empty() const { return m_Count == 0; }
    size_t Size() const { return m_Count; }
    // The first entry; null when the list is empty.
    ThreadLoadedEntry* Front() { return m_Count == 0 ? nullptr : &m_Entries.Front(); }

    // Takes the entry out of the list; the caller copies what it needs first.
    void Remove(ThreadLoadedEntry& entry)
    {
        auto it = m_Index.find(entry.instanceID);
        if (it != m_Index.end() && it->second == &entry)
            m_Index.erase(it);
        entry.removed = true;
        --m_Count;
        while (!m_Entries.Empty() && m_Entries.Front().removed)
        {
            m_Entries.PopFront();
            if (m_Unindexed != 0)
                --m_Unindexed;
        }
        if (m_Entries.Empty())
            Forget();
    }

    // Takes every entry out, visiting them in list order; lookAhead is shown
    // each entry some entries before it is visited.
    template<class Visitor, class LookAhead>
    void TakeAll(Visitor&& visit, LookAhead&& lookAhead)
    {
        constexpr size_t kAhead = 8;
        const size_t count = m_Entries.Size();
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kAhead < count && !m_Entries[i + kAhead].removed)
                lookAhead(m_Entries[i + kAhead]);
            if (!m_Entries[i].removed)
                visit(m_Entries[i]);
        }
        m_Entries.Clear();
        Forget();
    }

private:
    // An ID listed twice is found at its first entry, as a search from the front would.
    void IndexNewEntries()
    {
        for (; m_Unindexed < m_Entries.Size(); ++m_Unindexed)
        {
            ThreadLoadedEntry& entry = m_Entries[m_Unindexed];
            if (!entry.removed)
                m_Index.insert(std::make_pair(entry.instanceID, &entry));
        }
    }
    void Forget()
    {
        if (!m_Index.empty())
            m_Index.clear_no_resize();
        m_Count = 0;
        m_Unindexed = 0;
    }

    StableQueue<ThreadLoadedEntry> m_Entries;
    google::dense_hash_map<SInt32, ThreadLoadedEntry*, InstanceIDHasher> m_Index;
    size_t m_Count = 0;
    size_t m_Unindexed = 0; // entries from here on are not in the index yet
};

class PersistentManager::InstanceIDSet
{
public:
    InstanceIDSet()
    {
        m_Set.set_empty_key(-1);
        m_Set.set_deleted_key(-2);
    }
    bool Contains(SInt32 instanceID) const
    {
        return !m_Set.empty() && instanceID != -1 && instanceID != -2 && m_Set.find(instanceID) != m_Set.end();
    }
    void Insert(SInt32 instanceID) { m_Set.insert(instanceID); }
    void Clear()
    {
        if (!m_Set.empty())
            m_Set.clear();
    }

private:
    google::dense_hash_set<SInt32, InstanceIDHasher> m_Set;
};

// ---------------------------------------------------------------------------
// Construction

PersistentManager::PersistentManager(int cacheBlockCount)
    : m_CacheBlockCount(cacheBlockCount), m_ThreadLoaded(std::make_unique<ThreadLoadedList>()),
      m_BatchSet(std::make_unique<InstanceIDSet>())
{
    if (gPersistentManager == nullptr)
    {
        gPersistentManager = this;
        SetPersistentIDMapping(this);
        SetPersistentObjectSource(this);
    }
}

PersistentManager::~PersistentManager()
{
    Mutex::AutoLock lock(m_MainLock);
    m_Streams.clear();
    if (gPersistentManager == this)
    {
        gPersistentManager = nullptr;
        SetPersistentIDMapping(nullptr);
        SetPersistentObjectSource(nullptr);
    }
}

PersistentManager* GetGlobalPersistentManager()
{
    return gPersistentManager;
}

void PersistentManager::AddFileSlot()
{
    m_Streams.emplace_back();
    m_GlobalToLocal.emplace_back();
    m_LocalToGlobal.emplace_back();
}

// ---------------------------------------------------------------------------
// Identifier mapping

SInt32 PersistentManager::GetInstanceIDFromPathAndFileID(const std::string& pathName, SInt32 pathID)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = InsertPathName(pathName, true);
    return m_Remapper.GetOrCreateInstanceID(fileIndex, pathID);
}

std::string PersistentManager::GetPathName(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    int fileIndex;
    SInt32 pathID;
    if (!m_Remapper.InstanceIDToFileAndPathID(instanceID, fileIndex, pathID))
        return std::string();
    return FileIndexToPathName(fileIndex);
}

SInt32 PersistentManager::FileAndPathIDToInstanceID(SInt32 fileID, SInt32 pathID)
{
    if (pathID == 0 || m_ActiveFiles.empty())
        return 0;
    const int active = m_ActiveFiles.back();
    int fileIndex = active;
    if (fileID != 0)
    {
        const std::vector<int>& table = m_LocalToGlobal[active];
        if (fileID < 0 || size_t(fileID) >= table.size() || table[fileID] == -1)
            return 0;
        fileIndex = table[fileID];
    }
    const SInt32 instanceID = m_Remapper.GetOrCreateInstanceID(fileIndex, pathID);
    if (instanceID == 0)
        ReportPathIDOutOfRange(active, pathID, true);
    return instanceID;
}

void PersistentManager::ReportPathIDOutOfRange(int fileIndex, SInt32 pathID, bool reference)
{
    const std::string path = FileIndexToPathName(fileIndex);
    if (reference)
        ErrorString(FormatString("The file '%s' refers to path ID %d, which is out of range: the reference reads as "
                                 "no object.",
                                 path.c_str(), pathID));
    else
        ErrorString(FormatString("The object of path ID %d in the file '%s' is out of range and is not loaded.",
                                 pathID, path.c_str()));
}

void PersistentManager::SetLocalToGlobal(int fileIndex, SInt32 fileID, int otherFileIndex)
{
    std::vector<int>& table = m_LocalToGlobal[fileIndex];
    if (table.size() <= size_t(fileID))
        table.resize(size_t(fileID) + 1, -1);
    table[fileID] = otherFileIndex;
}

void PersistentManager::InstanceIDToFileAndPathID(SInt32 instanceID, SInt32& fileID, SInt32& pathID)
{
    fileID = 0;
    pathID = 0;
    int fileIndex;
    SInt32 localPathID;
    if (instanceID == 0 || m_ActiveFiles.empty() ||
        !m_Remapper.InstanceIDToFileAndPathID(instanceID, fileIndex, localPathID))
        return;
    const int active = m_ActiveFiles.back();
    std::map<int, SInt32>& globalToLocal = m_GlobalToLocal[active];
    auto it = globalToLocal.find(fileIndex);
    if (it == globalToLocal.end())
    {
        SerializedFile* file = m_Streams[active].file.get();
        if (file == nullptr)
            return;
        file->AddExternalRef(FileIndexToFileIdentifier(fileIndex));
        const SInt32 newFileID = static_cast<SInt32>(file->GetExternalRefs().size());
        globalToLocal[fileIndex] = newFileID;
        SetLocalToGlobal(active, newFileID, fileIndex);
        it = globalToLocal.find(fileIndex);
    }
    fileID = it->second;
    pathID = localPathID;
}

void PersistentManager::ReserveLowInstanceIDs()
{
    {
        Mutex::AutoLock lock(m_MainLock);
        if (m_Remapper.m_HighestID <= 9999)
            m_Remapper.m_HighestID = 10000;
    }
    ClampRuntimeInstanceIDCounter();
}

// ---------------------------------------------------------------------------
// Files

void PersistentManager::SetPathRemap(const std::string& pathName, const std::string& target)
{
    Mutex::AutoLock lock(m_MainLock);
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), pathName, PathLess);
    const bool present = it != m_PathRemap.end() && StrICmp(it->first.c_str(), pathName.c_str()) == 0;
    if (target.empty())
    {
        if (present)
            m_PathRemap.erase(it);
    }
    else if (!present)
        m_PathRemap.insert(it, {pathName, target});
}

std::string PersistentManager::RemapToAbsolutePath(const std::string& pathName)
{
    Mutex::AutoLock lock(m_MainLock);
    auto it = std::lower_bound(m_PathRemap.begin(), m_PathRemap.end(), pathName, PathLess);
    if (it != m_PathRemap.end() && StrICmp(it->first.c_str(), pathName.c_str()) == 0)
        return it->second;
    return MakeAbsolutePath(pathName);
}

SerializedFile* PersistentManager::OpenFile(int fileIndex)
{
    if (fileIndex < 0 || fileIndex >= static_cast<int>(m_Streams.size()))
        return nullptr;
    StreamSlot& slot = m_Streams[fileIndex];
    if (slot.file)
        return slot.file.get();

    const std::string pathName = FileIndexToPathName(fileIndex);
    if (pathName.empty())
        return nullptr;
    const std::string path = RemapToAbsolutePath(pathName);
    // A file that is not there is no file of the player's; something there
    // that is not a regular file is refused by the open, which says why.
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return nullptr;
    const int options =
        StrICmp(pathName.c_str(), kBuiltinResourcesPath) == 0 ? SerializedFile::kBuiltinResourcesOption : 0;

    ResourceImage* images[kResourceImageCount] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        const std::string imagePath = path + "." + kResourceImageSuffixes[i];
        // Something at the path that is not a regular file (a FIFO, a device,
        // a folder) is the image all the same: its reader refuses it by its
        // reason, rather than the file being read as if it had none.
        struct stat status;
        if (stat(imagePath.c_str(), &status) == 0)
        {
            slot.images[i] = std::make_shared<ResourceImage>(imagePath, i == kStreamingResourceImage);
            images[i] = slot.images[i].get();
        }
    }
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeRead(path, kFileBlockSize, m_CacheBlockCount, images, options))
    {
        for (auto& image : slot.images)
            image.reset();
        return nullptr;
    }
    slot.file = std::move(file);
    // Entering the file's externals may add slots and move this one.
    BuildReferenceTables(fileIndex);
    return m_Streams[fileIndex].file.get();
}

void PersistentManager::BuildReferenceTables(int fileIndex)
{
    StreamSlot& slot = m_Streams[fileIndex];
    slot.highestPathID = std::max(slot.highestPathID, slot.file->GetHighestID());
    // Entering new path names may add slots: keep the file, not the slot reference.
    const std::vector<SerializedFile::FileIdentifier> externals = slot.file->GetExternalRefs();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        const int other = InsertPathName(externals[i].pathName, true);
        m_GlobalToLocal[fileIndex][other] = static_cast<SInt32>(i + 1);
        SetLocalToGlobal(fileIndex, static_cast<SInt32>(i + 1), other);
    }
    m_GlobalToLocal[fileIndex][fileIndex] = 0;
    SetLocalToGlobal(fileIndex, 0, fileIndex);
}

void PersistentManager::CloseFile(int fileIndex)
{
    StreamSlot& slot = m_Streams[fileIndex];
    slot.file.reset();
    for (auto& image : slot.images)
        image.reset();
    m_GlobalToLocal[fileIndex].clear();
    m_LocalToGlobal[fileIndex].clear();
}

SerializedFile* PersistentManager::GetSerializedFile(const std::string& pathName)
{
    return OpenFile(InsertPathName(pathName, true));
}

bool PersistentManager::IsStreamLoaded(const std::string& pathName)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = PathNameToFileIndex(pathName, false);
    return fileIndex != -1 && m_Streams[fileIndex].file != nullptr;
}

bool PersistentManager::AddMemoryStream(const std::string& pathName, UInt8* const* blocks, size_t size,
                                        size_t startOffset)
{
    Mutex::AutoLock lock(m_MainLock);
    const int known = PathNameToFileIndex(pathName, false);
    if (IsPlayerDataFileName(pathName) || (known != -1 && m_Streams[known].file && !m_Streams[known].file->IsMemoryBacked()))
    {
        ErrorString(FormatString("The downloaded file '%s' would take the place of a file of the player and is not "
                                 "loaded.",
                                 pathName.c_str()));
        return false;
    }
    const int fileIndex = InsertPathName(pathName, true);
    auto file = std::make_unique<SerializedFile>();
    if (!file->InitializeMemory(blocks, size, startOffset, kSerializedFileOpen))
        return false;
    m_Streams[fileIndex].file = std::move(file);
    BuildReferenceTables(fileIndex);
    Mutex::AutoLock memoryLock(m_MemoryStreamLock);
    m_MemoryStreams.insert(pathName);
    return true;
}

bool PersistentManager::IsMemoryStream(const std::string& pathName)
{
    Mutex::AutoLock lock(m_MemoryStreamLock);
    return m_MemoryStreams.count(pathName) != 0;
}

void PersistentManager::UnloadStream(const std::string& pathName)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = PathNameToFileIndex(pathName, false);
    if (fileIndex != -1)
        CloseFile(fileIndex);
    Mutex::AutoLock memoryLock(m_MemoryStreamLock);
    m_MemoryStreams.erase(pathName);
}

void PersistentManager::UnloadNonDirtyStreams()
{
    Mutex::AutoLock lock(m_MainLock);
    int unloaded = 0, kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        SerializedFile* file = m_Streams[i].file.get();
        if (file == nullptr)
            continue;
        if (file->IsMemoryBacked() || file->HasChanged())
            ++kept;
        else
        {
            CloseFile(static_cast<int>(i));
            ++unloaded;
        }
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: "
                  "%d)\n",
                  unloaded, kept, 0);
}

int PersistentManager::GetClassIDFromPathAndFileID(const std::string& pathName, SInt32 pathID)
{
    Mutex::AutoLock lock(m_MainLock);
    SerializedFile* file = GetSerializedFile(pathName);
    if (file == nullptr || !file->IsAvailable(pathID))
        return -1;
    return file->GetClassID(pathID);
}

// ---------------------------------------------------------------------------
// Objects

Object* PersistentManager::LoadObject(SInt32 instanceID)
{
    // Refused objects are freed after the lock is given up, when no load is under way.
    LoadUnderWay load;
    // While integration is allowed (the loading thread waits for it and reads
    // nothing), an object the loading thread read completely integrates under
    // the integration lock alone, as the budgeted integration does: the main
    // lock may be held for the whole of a batch, and the integration's load
    // check asks for a game object's components this way.
    m_IntegrationLock.Lock();
    if (ThreadLoadedEntry* listed = m_IntegrationAllowed ? m_ThreadLoaded->Find(instanceID) : nullptr;
        listed != nullptr && listed->completed)
    {
        const ThreadLoadedEntry entry = *listed;
        m_ThreadLoaded->Remove(*listed);
        return IntegrateEntry(entry);
    }
    m_IntegrationLock.Unlock();
    Mutex::AutoLock lock(m_MainLock);
    // Not yet allowed, listed meanwhile, or still being read when asked above (no read is under way now).
    m_IntegrationLock.Lock();
    if (ThreadLoadedEntry* listed = m_ThreadLoaded->Find(instanceID))
    {
        if (listed->completed)
        {
            const ThreadLoadedEntry entry = *listed;
            m_ThreadLoaded->Remove(*listed);
            return IntegrateEntry(entry);
        }
        ErrorString("Internal thread activation error. Activating object that has not been fully thread loaded.");
    }
    m_IntegrationLock.Unlock();

    int fileIndex;
    SInt32 pathID;
    if (!m_Remapper.InstanceIDToFileAndPathID(instanceID, fileIndex, pathID))
        return nullptr;
    SerializedFile* file = OpenFile(fileIndex);
    if (file == nullptr)
        return nullptr;
    Object* object = nullptr;
    bool changed = false;
    {
        ActiveFileScope active(m_ActiveFiles, fileIndex);
        file->ReadObject(pathID, instanceID, SerializedFile::kReadOnMainThread, true, object, changed);
    }
    if (object != nullptr && !AwakeLoadedObject(*object, 1, [this, fileIndex] { return FileIndexToPathName(fileIndex); }))
        return nullptr;
    return object;
}

void PersistentManager::ReadThreaded(int fileIndex, SerializedFile& file, SInt32 pathID, SInt32 instanceID,
                                     bool persistent, size_t* tableHint, PendingEntry* pending)
{
    ThreadLoadedEntry* entry;
    {
        Mutex::AutoLock lock(m_IntegrationLock);
        if (pending != nullptr && pending->entry != nullptr)
        {
            pending->entry->object = pending->object;
            pending->entry->classID = pending->classID;
            pending->entry->completed = true;
            pending->entry = nullptr;
        }
        entry = &m_ThreadLoaded->Append(instanceID, fileIndex);
    }
    Object* object = nullptr;
    bool changed = false;
    {
        ActiveFileScope active(m_ActiveFiles, fileIndex);
        file.ReadObject(pathID, instanceID, SerializedFile::kReadOnLoadingThread, persistent, object, changed,
                        tableHint);
    }
    int classID = 0;
    if (object != nullptr)
    {
        object->AwakeOnLoadingThread();
        classID = object->GetClassID();
    }
    if (pending != nullptr)
    {
        pending->entry = entry;
        pending->object = object;
        pending->classID = classID;
        return;
    }
    Mutex::AutoLock lock(m_IntegrationLock);
    entry->object = object;
    entry->classID = classID;
    entry->completed = true;
}

void PersistentManager::FinishPending(PendingEntry& pending)
{
    if (pending.entry == nullptr)
        return;
    Mutex::AutoLock lock(m_IntegrationLock);
    pending.entry->object = pending.object;
    pending.entry->classID = pending.classID;
    pending.entry->completed = true;
    pending.entry = nullptr;
}

void PersistentManager::ReadIntoEntry(int fileIndex, SerializedFile& file, SInt32 pathID, ThreadLoadedEntry& entry,
                                      bool persistent, size_t* tableHint)
{
    entry.started = true;
    Object* object = nullptr;
    bool changed = false;
    {
        ActiveFileScope active(m_ActiveFiles, fileIndex);
        file.ReadObject(pathID, entry.instanceID, SerializedFile::kReadOnLoadingThread, persistent, object, changed,
                        tableHint);
    }
    if (object != nullptr)
    {
        object->AwakeOnLoadingThread();
        entry.classID = object->GetClassID();
    }
    entry.object = object;
}

Object* PersistentManager::ReadObjectThreaded(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    // An entry a whole-file read listed ahead is read here, at once, and
    // passed over when the file's read comes to it.
    ThreadLoadedEntry* listedAhead = nullptr;
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        if (ThreadLoadedEntry* listed = m_ThreadLoaded->Find(instanceID))
        {
            if (listed->started)
                return listed->object;
            listedAhead = listed;
        }
    }
    int fileIndex;
    SInt32 pathID;
    if (!m_Remapper.InstanceIDToFileAndPathID(instanceID, fileIndex, pathID))
        return nullptr;
    SerializedFile* file = OpenFile(fileIndex);
    if (file == nullptr)
        return nullptr;
    m_BatchSet->Insert(instanceID);
    if (listedAhead != nullptr)
    {
        ReadIntoEntry(fileIndex, *file, pathID, *listedAhead, !m_Remapper.IsInPreallocatedRange(instanceID), nullptr);
        Mutex::AutoLock integration(m_IntegrationLock);
        listedAhead->completed = true;
        return listedAhead->object;
    }
    ReadThreaded(fileIndex, *file, pathID, instanceID, !m_Remapper.IsInPreallocatedRange(instanceID));
    Mutex::AutoLock integration(m_IntegrationLock);
    ThreadLoadedEntry* listed = m_ThreadLoaded->Find(instanceID);
    return listed ? listed->object : nullptr;
}

void PersistentManager::ClearQueuedAndLiveIDs(std::vector<SInt32>& ids)
{
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        if (!m_ThreadLoaded->Empty())
            for (SInt32& id : ids)
                if (id != 0 && m_ThreadLoaded->Find(id) != nullptr)
                    id = 0;
    }
    ObjectRegistryLock registry;
    ClearLiveInstanceIDs(ids.data(), static_cast<int>(ids.size()));
}

void PersistentManager::LoadObjectsThreaded(const SInt32* instanceIDs, int count)
{
    if (count <= 0)
        return;
    std::vector<SInt32> ids(instanceIDs, instanceIDs + count);
    Mutex::AutoLock lock(m_MainLock);
    ClearQueuedAndLiveIDs(ids);
    PendingEntry pending;
    for (SInt32 id : ids)
    {
        if (id == 0 || m_BatchSet->Contains(id))
            continue;
        int fileIndex;
        SInt32 pathID;
        if (!m_Remapper.InstanceIDToFileAndPathID(id, fileIndex, pathID))
            continue;
        // Opening a file may take long: the object read before is recorded first.
        if (fileIndex < 0 || fileIndex >= static_cast<int>(m_Streams.size()) || !m_Streams[fileIndex].file)
            FinishPending(pending);
        SerializedFile* file = OpenFile(fileIndex);
        if (file == nullptr)
            continue;
        ReadThreaded(fileIndex, *file, pathID, id, true, nullptr, &pending);
    }
    FinishPending(pending);
    m_BatchSet->Clear();
}

int PersistentManager::LoadFileCompletelyThreaded(const std::string& pathName, const SInt32* pathIDs,
                                                  SInt32* instanceIDs, int count, bool preallocate)
{
    Mutex::AutoLock lock(m_MainLock);
    const int fileIndex = InsertPathName(pathName, true);
    SerializedFile* file = OpenFile(fileIndex);
    if (file == nullptr)
        return 1;

    std::vector<SInt32> paths;
    if (count == -1 || pathIDs == nullptr)
        file->GetAllFileIDs(paths);
    else
        paths.assign(pathIDs, pathIDs + count);
    std::vector<SInt32> ids(paths.size());

    if (preallocate)
    {
        // Only path IDs whose computed IDs stay positive fit a range; the
        // others are left out with an error.
        const SInt32 fitting = m_Remapper.GetLargestPreallocatablePathID();
        SInt32 largest = -1;
        for (SInt32 pathID : paths)
            if (pathID >= 0 && pathID <= fitting)
                largest = std::max(largest, pathID);
        if (fitting >= 0)
            m_Remapper.SetPreallocatedRange(fileIndex, std::max<SInt32>(largest, 0));
        for (size_t i = 0; i < paths.size(); ++i)
        {
            ids[i] = fitting >= 0 ? m_Remapper.GetOrCreateInstanceID(fileIndex, paths[i]) : 0;
            if (ids[i] == 0)
                ReportPathIDOutOfRange(fileIndex, paths[i], false);
        }
    }
    else
    {
        m_Remapper.Reserve(paths.size());
        m_Remapper.GetOrCreateInstanceIDs(fileIndex, paths.data(), ids.data(), paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            if (ids[i] == 0)
                ReportPathIDOutOfRange(fileIndex, paths[i], false);
        ClearQueuedAndLiveIDs(ids);
    }

    // The paths are mostly in table order, so each entry is found where the
    // last one ended. Entries are listed a block at a time, in read order, and
    // the block read before is completed under the same lock: one round trip
    // of the integration lock per block instead of one per object.
    size_t tableHint = 0;
    constexpr size_t kBlockSize = 64;
    ThreadLoadedEntry* block[kBlockSize];
    SInt32 blockPaths[kBlockSize];
    size_t blockCount = 0;
    size_t next = 0;
    file->BeginReadRun();
    while (true)
    {
        {
            Mutex::AutoLock integration(m_IntegrationLock);
            for (size_t k = 0; k < blockCount; ++k)
                block[k]->completed = true;
            blockCount = 0;
            for (; next < paths.size() && blockCount < kBlockSize; ++next)
            {
                if (ids[next] == 0 || m_BatchSet->Contains(ids[next]))
                    continue;
                ThreadLoadedEntry& entry = m_ThreadLoaded->Append(ids[next], fileIndex);
                entry.started = false;
                block[blockCount] = &entry;
                blockPaths[blockCount] = paths[next];
                ++blockCount;
            }
        }
        if (blockCount == 0)
            break;
        for (size_t k = 0; k < blockCount; ++k)
            if (!block[k]->started) // else an earlier read asked for it and read it
                ReadIntoEntry(fileIndex, *file, blockPaths[k], *block[k], !preallocate, &tableHint);
    }
    file->EndReadRun();
    m_BatchSet->Clear();
    if (preallocate)
        m_Remapper.ClearPreallocatedRange();
    if (instanceIDs != nullptr)
        std::copy(ids.begin(), ids.end(), instanceIDs);
    return 0;
}

bool PersistentManager::IsObjectAvailable(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        // An entry listed ahead of its read says nothing yet: the file does.
        if (ThreadLoadedEntry* listed = m_ThreadLoaded->Find(instanceID); listed != nullptr && listed->started)
            return true;
    }
    if (m_BatchSet->Contains(instanceID))
        return true;
    int fileIndex;
    SInt32 pathID;
    if (!m_Remapper.InstanceIDToFileAndPathID(instanceID, fileIndex, pathID))
        return false;
    SerializedFile* file = OpenFile(fileIndex);
    if (file == nullptr || !file->IsAvailable(pathID))
        return false;
    const RTTI* record = FindClassRecord(file->GetClassID(pathID));
    return record != nullptr && !record->isAbstract;
}

void PersistentManager::UnregisterPersistentObject(SInt32 instanceID, int mode)
{
    Object* live = InstanceIDToObjectThreadSafe(instanceID);
    if (live != nullptr && !live->IsPersistent())
        return;
    Mutex::AutoLock lock(m_MainLock);
    int fileIndex;
    SInt32 pathID;
    if (mode == 1 && m_Remapper.InstanceIDToFileAndPathID(instanceID, fileIndex, pathID))
    {
        if (SerializedFile* file = OpenFile(fileIndex))
            file->MarkDestroyed(pathID);
    }
    m_Remapper.Remove(instanceID);
    if (live != nullptr)
        live->SetPersistentFlag(false);
}

bool PersistentManager::HasPathName(SInt32 instanceID)
{
    return !GetPathName(instanceID).empty();
}

bool PersistentManager::ReloadAssetFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_MainLock);
    int fileIndex;
    SInt32 pathID;
    if (!m_Remapper.InstanceIDToFileAndPathID(object.GetInstanceID(), fileIndex, pathID))
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* file = OpenFile(fileIndex);
    if (file == nullptr)
    {
        ErrorString("Trying to reload asset but can't find object on disk");
        return false;
    }
    Object* target = &object;
    bool changed = false;
    {
        ActiveFileScope active(m_ActiveFiles, fileIndex);
        file->ReadObject(pathID, object.GetInstanceID(), SerializedFile::kReadOnMainThread, true, target, changed);
    }
    AwakeObject(object, 1);
    return true;
}

// ---------------------------------------------------------------------------
// Integration

// Asked only when an object is refused; an awakening that resolves a
// reference takes the main lock the same way.
std::string PersistentManager::LockedPathName(int fileIndex)
{
    Mutex::AutoLock lock(m_MainLock);
    return FileIndexToPathName(fileIndex);
}

Object* PersistentManager::IntegrateEntry(const ThreadLoadedEntry& entry)
{
    if (entry.object == nullptr)
    {
        m_IntegrationLock.Unlock();
        return nullptr;
    }
    RegisterInstanceID(entry.object);
    m_IntegrationLock.Unlock();
    const int fileIndex = entry.fileIndex;
    return AwakeLoadedObject(*entry.object, 3, [this, fileIndex] { return LockedPathName(fileIndex); }) ? entry.object
                                                                                                         : nullptr;
}

void PersistentManager::IntegrateThreadedObjects(float budgetSeconds)
{
    if (!m_IntegrationAllowed || !m_IntegrationLock.TryLock())
        return;
    if (m_ThreadLoaded->Empty() || !m_IntegrationAllowed)
    {
        m_IntegrationLock.Unlock();
        return;
    }
    const double start = GetTimeSinceStartup();
    LoadUnderWay load;
    while (true)
    {
        ThreadLoadedEntry& first = *m_ThreadLoaded->Front();
        if (!first.completed)
        {
            ErrorString("Stalling Integration because ThreadAwake for object is not completed");
            m_IntegrationLock.Unlock();
            return;
        }
        const ThreadLoadedEntry entry = first;
        m_ThreadLoaded->Remove(first);
        IntegrateEntry(entry); // releases the integration lock

        if (!m_IntegrationAllowed || !m_IntegrationLock.TryLock())
            return;
        if (m_ThreadLoaded->Empty() || GetTimeSinceStartup() - start > budgetSeconds)
        {
            m_IntegrationLock.Unlock();
            return;
        }
    }
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    LoadUnderWay load;
    AwakeFromLoadQueue queue;
    // The objects' files, for the log of the load check.
    std::vector<std::pair<SInt32, int>> objectFiles;
    bool filesSorted = false;
    {
        // The list is emptied under the integration lock, and the objects wake
        // after it is given up, as a budgeted step's do: an awakening that
        // loads an object takes the main lock, which is taken before the
        // integration lock everywhere else.
        Mutex::AutoLock integration(m_IntegrationLock);
        ObjectRegistryLock registry;
        const size_t count = m_ThreadLoaded->Size();
        queue.Reserve(count);
        ReserveInstanceIDsNoLock(count);
        // Nothing is erased while the registry lock is held. A listed object
        // carries the ID it is listed under and its class, so neither
        // registering nor queueing reads the object itself.
        const UInt64 eraseCount = GetInstanceIDEraseCount();
        objectFiles.reserve(count);
        m_ThreadLoaded->TakeAll(
            [&queue, &objectFiles, eraseCount](const ThreadLoadedEntry& entry)
            {
                if (entry.object == nullptr)
                    return;
                objectFiles.emplace_back(entry.instanceID, entry.fileIndex);
                if (RegisterInstanceIDNoLock(entry.instanceID, entry.object, entry.classID) == entry.object)
                    queue.AddRegistered(*entry.object, entry.instanceID, entry.classID, eraseCount);
                else
                    queue.Add(*entry.object);
            },
            // The buckets of the IDs lie all over the table: each is fetched
            // while the entries before it are registered.
            [](const ThreadLoadedEntry& entry) { PrefetchInstanceID(entry.instanceID); });
    }
    queue.AwakeSorted(3,
                      [&](SInt32 instanceID)
                      {
                          // Sorted when first asked: a whole file's objects come in ascending ID order already.
                          if (!filesSorted && !std::is_sorted(objectFiles.begin(), objectFiles.end()))
                              std::sort(objectFiles.begin(), objectFiles.end());
                          filesSorted = true;
                          auto found = std::lower_bound(objectFiles.begin(), objectFiles.end(),
                                                        std::make_pair(instanceID, INT_MIN));
                          return found != objectFiles.end() && found->first == instanceID
                                     ? LockedPathName(found->second)
                                     : std::string();
                      });
}

bool PersistentManager::HasThreadedObjectsToIntegrate()
{
    Mutex::AutoLock integration(m_IntegrationLock);
    return !m_ThreadLoaded->Empty();
}

void PersistentManager::AllowIntegrationAndWait()
{
    m_IntegrationLock.Lock();
    m_IntegrationAllowed = true;
    while (!m_ThreadLoaded->Empty())
    {
        m_IntegrationLock.Unlock();
        Thread::Sleep(0.1);
        m_IntegrationLock.Lock();
    }
    m_IntegrationAllowed = false;
    m_IntegrationLock.Unlock();
}
