#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Utilities/DeviceInfo.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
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

SInt32 Remapper::GetOrCreateInstanceID(int fileIndex, SInt32 pathID)
{
    if (m_RangeFile != -1 && fileIndex == m_RangeFile)
        return m_RangeFirst + 2 * pathID;
    auto it = m_ByIdentifier.find({fileIndex, pathID});
    if (it != m_ByIdentifier.end())
        return it->second;
    m_HighestID += 2;
    m_ByIdentifier.emplace(std::make_pair(fileIndex, pathID), m_HighestID);
    m_ByInstanceID.emplace(m_HighestID, std::make_pair(fileIndex, pathID));
    return m_HighestID;
}

bool Remapper::InstanceIDToFileAndPathID(SInt32 instanceID, int& fileIndex, SInt32& pathID) const
{
    if (IsInPreallocatedRange(instanceID))
    {
        fileIndex = m_RangeFile;
        pathID = (instanceID - m_RangeFirst) / 2;
        return true;
    }
    auto it = m_ByInstanceID.find(instanceID);
    if (it == m_ByInstanceID.end())
    {
        fileIndex = -1;
        pathID = 0;
        return false;
    }
    fileIndex = it->second.first;
    pathID = it->second.second;
    return true;
}

void Remapper::Remove(SInt32 instanceID)
{
    auto it = m_ByInstanceID.find(instanceID);
    if (it == m_ByInstanceID.end())
        return;
    m_ByIdentifier.erase(it->second);
    m_ByInstanceID.erase(it);
}

bool Remapper::IsInPreallocatedRange(SInt32 instanceID) const
{
    return m_RangeFile != -1 && instanceID >= m_RangeFirst && instanceID <= m_RangeLast;
}

// ---------------------------------------------------------------------------
// Construction

PersistentManager::PersistentManager(int cacheBlockCount) : m_CacheBlockCount(cacheBlockCount)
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
        const std::map<SInt32, int>& table = m_LocalToGlobal[active];
        auto it = table.find(fileID);
        if (it == table.end())
            return 0;
        fileIndex = it->second;
    }
    return m_Remapper.GetOrCreateInstanceID(fileIndex, pathID);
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
        m_LocalToGlobal[active][newFileID] = fileIndex;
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
    if (!FileExists(path))
        return nullptr;
    const int options =
        StrICmp(pathName.c_str(), kBuiltinResourcesPath) == 0 ? SerializedFile::kBuiltinResourcesOption : 0;

    ResourceImage* images[kResourceImageCount] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < kResourceImageCount; ++i)
    {
        const std::string imagePath = path + "." + kResourceImageSuffixes[i];
        if (FileExists(imagePath))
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
        m_LocalToGlobal[fileIndex][static_cast<SInt32>(i + 1)] = other;
    }
    m_GlobalToLocal[fileIndex][fileIndex] = 0;
    m_LocalToGlobal[fileIndex][0] = fileIndex;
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

std::list<PersistentManager::ThreadLoadedEntry>::iterator PersistentManager::FindThreadLoaded(SInt32 instanceID)
{
    return std::find_if(m_ThreadLoaded.begin(), m_ThreadLoaded.end(),
                        [instanceID](const ThreadLoadedEntry& entry) { return entry.instanceID == instanceID; });
}

bool PersistentManager::HasThreadLoadedEntry(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_IntegrationLock);
    return FindThreadLoaded(instanceID) != m_ThreadLoaded.end();
}

Object* PersistentManager::LoadObject(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    m_IntegrationLock.Lock();
    auto it = FindThreadLoaded(instanceID);
    if (it != m_ThreadLoaded.end())
    {
        if (it->completed)
        {
            const ThreadLoadedEntry entry = *it;
            m_ThreadLoaded.erase(it);
            IntegrateEntry(entry);
            return entry.object;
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
    if (object != nullptr)
        AwakeObject(*object, 1);
    return object;
}

void PersistentManager::ReadThreaded(int fileIndex, SerializedFile& file, SInt32 pathID, SInt32 instanceID,
                                     bool persistent)
{
    std::list<ThreadLoadedEntry>::iterator entry;
    {
        Mutex::AutoLock lock(m_IntegrationLock);
        m_ThreadLoaded.push_back({instanceID, nullptr, false});
        entry = std::prev(m_ThreadLoaded.end());
    }
    Object* object = nullptr;
    bool changed = false;
    {
        ActiveFileScope active(m_ActiveFiles, fileIndex);
        file.ReadObject(pathID, instanceID, SerializedFile::kReadOnLoadingThread, persistent, object, changed);
    }
    if (object != nullptr)
        object->AwakeOnLoadingThread();
    Mutex::AutoLock lock(m_IntegrationLock);
    entry->object = object;
    entry->completed = true;
}

Object* PersistentManager::ReadObjectThreaded(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        auto it = FindThreadLoaded(instanceID);
        if (it != m_ThreadLoaded.end())
            return it->object;
    }
    int fileIndex;
    SInt32 pathID;
    if (!m_Remapper.InstanceIDToFileAndPathID(instanceID, fileIndex, pathID))
        return nullptr;
    SerializedFile* file = OpenFile(fileIndex);
    if (file == nullptr)
        return nullptr;
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        m_BatchSet.insert(instanceID);
    }
    ReadThreaded(fileIndex, *file, pathID, instanceID, !m_Remapper.IsInPreallocatedRange(instanceID));
    Mutex::AutoLock integration(m_IntegrationLock);
    return FindThreadLoaded(instanceID)->object;
}

void PersistentManager::ClearQueuedAndLiveIDs(std::vector<SInt32>& ids)
{
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        for (SInt32& id : ids)
            if (id != 0 && FindThreadLoaded(id) != m_ThreadLoaded.end())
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
    for (SInt32 id : ids)
    {
        if (id == 0)
            continue;
        {
            Mutex::AutoLock integration(m_IntegrationLock);
            if (m_BatchSet.count(id))
                continue;
        }
        int fileIndex;
        SInt32 pathID;
        if (!m_Remapper.InstanceIDToFileAndPathID(id, fileIndex, pathID))
            continue;
        SerializedFile* file = OpenFile(fileIndex);
        if (file == nullptr)
            continue;
        ReadThreaded(fileIndex, *file, pathID, id, true);
    }
    Mutex::AutoLock integration(m_IntegrationLock);
    m_BatchSet.clear();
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
        SInt32 largest = 0;
        for (SInt32 pathID : paths)
            largest = std::max(largest, pathID);
        m_Remapper.m_RangeFirst = m_Remapper.m_HighestID + 2;
        m_Remapper.m_HighestID += 2 + 2 * largest;
        m_Remapper.m_RangeLast = m_Remapper.m_HighestID;
        m_Remapper.m_RangeFile = fileIndex;
        for (size_t i = 0; i < paths.size(); ++i)
            ids[i] = m_Remapper.m_RangeFirst + 2 * paths[i];
    }
    else
    {
        for (size_t i = 0; i < paths.size(); ++i)
            ids[i] = m_Remapper.GetOrCreateInstanceID(fileIndex, paths[i]);
        ClearQueuedAndLiveIDs(ids);
    }

    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (ids[i] == 0)
            continue;
        {
            Mutex::AutoLock integration(m_IntegrationLock);
            if (m_BatchSet.count(ids[i]))
                continue;
        }
        ReadThreaded(fileIndex, *file, paths[i], ids[i], !preallocate);
    }
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        m_BatchSet.clear();
    }
    if (preallocate)
    {
        m_Remapper.m_RangeFirst = 0;
        m_Remapper.m_RangeLast = 0;
        m_Remapper.m_RangeFile = -1;
    }
    if (instanceIDs != nullptr)
        std::copy(ids.begin(), ids.end(), instanceIDs);
    return 0;
}

bool PersistentManager::IsObjectAvailable(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        if (FindThreadLoaded(instanceID) != m_ThreadLoaded.end() || m_BatchSet.count(instanceID))
            return true;
    }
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

void PersistentManager::IntegrateEntry(const ThreadLoadedEntry& entry)
{
    if (entry.object == nullptr)
    {
        m_IntegrationLock.Unlock();
        return;
    }
    RegisterInstanceID(entry.object);
    m_IntegrationLock.Unlock();
    AwakeObject(*entry.object, 3);
}

void PersistentManager::IntegrateThreadedObjects(float budgetSeconds)
{
    if (!m_IntegrationAllowed || !m_IntegrationLock.TryLock())
        return;
    if (m_ThreadLoaded.empty() || !m_IntegrationAllowed)
    {
        m_IntegrationLock.Unlock();
        return;
    }
    const double start = GetTimeSinceStartup();
    while (true)
    {
        ThreadLoadedEntry& first = m_ThreadLoaded.front();
        if (!first.completed)
        {
            ErrorString("Stalling Integration because ThreadAwake for object is not completed");
            m_IntegrationLock.Unlock();
            return;
        }
        const ThreadLoadedEntry entry = first;
        m_ThreadLoaded.pop_front();
        IntegrateEntry(entry); // releases the integration lock

        if (!m_IntegrationAllowed || !m_IntegrationLock.TryLock())
            return;
        if (m_ThreadLoaded.empty() || GetTimeSinceStartup() - start > budgetSeconds)
        {
            m_IntegrationLock.Unlock();
            return;
        }
    }
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    Mutex::AutoLock integration(m_IntegrationLock);
    AwakeFromLoadQueue queue;
    {
        ObjectRegistryLock registry;
        queue.Reserve(m_ThreadLoaded.size());
        for (const ThreadLoadedEntry& entry : m_ThreadLoaded)
        {
            if (entry.object == nullptr)
                continue;
            RegisterInstanceIDNoLock(entry.object);
            queue.Add(*entry.object);
        }
        m_ThreadLoaded.clear();
    }
    queue.AwakeSorted(3);
}

bool PersistentManager::HasThreadedObjectsToIntegrate()
{
    Mutex::AutoLock integration(m_IntegrationLock);
    return !m_ThreadLoaded.empty();
}

void PersistentManager::AllowIntegrationAndWait()
{
    m_IntegrationLock.Lock();
    m_IntegrationAllowed = true;
    while (!m_ThreadLoaded.empty())
    {
        m_IntegrationLock.Unlock();
        Thread::Sleep(0.1);
        m_IntegrationLock.Lock();
    }
    m_IntegrationAllowed = false;
    m_IntegrationLock.Unlock();
}
