#pragma once
// One serialized file of the player (a scene, asset collection, settings or
// built-in resources file): a 20-byte header with big-endian words, a metadata
// block listing the stored objects and the other files they refer to, and the
// objects' data. A SerializedFile checks the header, reads the metadata into an
// object table and an externals list, and produces single objects on request
// through the class registry and BinaryReadTransfer. The player only reads
// this format.
//
// Data may come from downloads: every size and count is checked against the
// bytes that hold it, and a file that does not hold together fails to open
// with a logged reason; it is never read past its end.
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Serialize/BinaryReadTransfer.h"
#include "Runtime/Utilities/BaseTypes.h"
#include "Runtime/Utilities/GUID.h"

class CacheBase;
class Object;
class ResourceImage;
struct RTTI;

// The engine version and platform stored in (and required of) every file.
constexpr const char* kSerializedFileEngineVersion = "3.4.0f5";
constexpr int kSerializedFileTargetPlatform = 9;

class SerializedFile
{
public:
    struct ObjectInfo
    {
        SInt32 pathID;
        SInt32 byteStart; // from the start of the file, data offset included
        SInt32 byteSize;
        SInt32 typeID;
        SInt16 classID;
        UInt16 isDestroyed;
    };

    // Another file that references lead to; its index + 1 is the file ID.
    struct FileIdentifier
    {
        std::string pathName;
        SInt32 type = 0;
        GUID guid;
        std::string assetPath;
    };

    enum
    {
        kBuiltinResourcesOption = 0x1000000,
        kReadOnMainThread = 0,
        kReadOnLoadingThread = 1,
    };

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file through a block cache and reads header and metadata.
    bool InitializeRead(const std::string& path, size_t blockSize, size_t blockCount,
                        ResourceImage* const resourceImages[kResourceImageCount], int options);
    // Opens a file stored at startOffset inside decompressed blocks (a web stream).
    bool InitializeMemory(UInt8* const* blocks, size_t cacheSize, size_t startOffset, int options);
    // The same over any cache (taken over by the file); for tools and tests.
    bool InitializeFromCache(std::unique_ptr<CacheBase> cache, size_t startOffset, int options);

    // Reads the object of the path ID into object, creating it when null
    // (with the instance ID, read mode as creation mode). Not awakened here.
    // tableHint, when given, is where in the object table to look first; it is
    // left after the object's entry, so reading in table order finds each
    // entry without a search.
    void ReadObject(SInt32 pathID, SInt32 instanceID, int readMode, bool persistent, Object*& object,
                    bool& changed, size_t* tableHint = nullptr);

    // While a run of objects is read one after another, the block the last
    // one ended in stays locked for the next (objects are small and mostly
    // share blocks); the run's end unlocks it.
    void BeginReadRun()
    {
        m_ReadRun = true;
        m_RunClassID = -1;
    }
    void EndReadRun();

    void GetAllFileIDs(std::vector<SInt32>& pathIDs) const;
    SInt32 GetHighestID() const { return m_Objects.empty() ? 0 : m_Objects.back().pathID; }
    bool MarkDestroyed(SInt32 pathID);
    SInt16 GetClassID(SInt32 pathID) const;
    bool IsAvailable(SInt32 pathID) const;
    const ObjectInfo* FindObject(SInt32 pathID) const;
    // Tries the entry at tableHint first; tableHint then points past the entry found.
    const ObjectInfo* FindObject(SInt32 pathID, size_t& tableHint) const
    {
        if (tableHint < m_Objects.size() && m_Objects[tableHint].pathID == pathID)
            return &m_Objects[tableHint++];
        return FindObjectMovingHint(pathID, tableHint);
    }

    const std::vector<FileIdentifier>& GetExternalRefs() const { return m_Externals; }
    void AddExternalRef(const FileIdentifier& external) { m_Externals.push_back(external); }

    const std::vector<ObjectInfo>& GetObjects() const { return m_Objects; }
    const std::string& GetUserInformation() const { return m_UserInformation; }
    int GetOptions() const { return m_Options; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    bool IsSwapped() const { return m_ByteOrder != 0; }
    bool IsMemoryBacked() const { return m_MemoryBacked; }
    bool HasChanged() const { return m_Changed; }
    std::string GetPathName() const;

private:
    bool ReadHeaderAndMetadata();
    // Reads the object's fields; answers the position reached, the reader's block still locked.
    size_t TransferObject(BinaryReadTransfer& transfer, Object& object, size_t start, size_t size, int flags);
    const ObjectInfo* FindObjectMovingHint(SInt32 pathID, size_t& tableHint) const;
    bool ParseMetadata(const UInt8* metadata, size_t metadataSize, UInt32 version, size_t dataOffset, size_t dataEnd);

    std::unique_ptr<CacheBase> m_Cache;
    size_t m_StartOffset = 0;
    std::string m_UserInformation;
    std::vector<ObjectInfo> m_Objects;
    std::vector<FileIdentifier> m_Externals;
    int m_ByteOrder = 0;
    bool m_Changed = false;
    bool m_MemoryBacked = false;
    int m_Options = 0;
    int m_TargetPlatform = -2;
    ResourceImage* m_ResourceImages[kResourceImageCount] = {nullptr, nullptr, nullptr};
    // The transfer kept through a run of reads, its reader holding the last
    // block; a read nested in another one of this file uses one of its own.
    BinaryReadTransfer m_RunTransfer;
    bool m_ReadRun = false;
    bool m_RunTransferInUse = false;
    // The class record of the run's last created object (runs are mostly of one class).
    int m_RunClassID = -1;
    const RTTI* m_RunRecord = nullptr;
};
