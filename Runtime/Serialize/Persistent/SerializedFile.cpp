/*
 * Opens a serialized file from disk or from memory blocks, checks its header and metadata, and
 * then fills objects from its data on request. Both ways of opening end in one header check and
 * one metadata parse, which leave a table of objects sorted by strictly increasing path ID and a
 * list of the other files referred to. Every lookup is a binary search of that table, so anything
 * that adds an entry must keep the order. Reading finds the entry, creates the object if the
 * caller has none, and lets it transfer itself from the cache. During a read run, one transfer and
 * its cache block are kept from object to object until the run ends.
 */
#include "Runtime/Serialize/Persistent/SerializedFile.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/FileCache.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
constexpr size_t kHeaderSize = 20;

// Header words are big-endian whatever byte order the rest of the file uses: the bytes 00 00 10 00
// give 4096. Each byte is widened to unsigned first, since shifting a promoted int by 24 could
// reach its sign bit.
UInt32 BigEndianWord(const UInt8* bytes)
{
    return (UInt32(bytes[0]) << 24) | (UInt32(bytes[1]) << 16) | (UInt32(bytes[2]) << 8) | UInt32(bytes[3]);
}

// Reads the metadata block field by field; any read past its end fails the
// reader for good, so a block that ends early cannot be read past.
class MetadataReader
{
public:
    // The block is not copied, so it must outlive the reader and every pointer that Take returns.
    MetadataReader(const UInt8* data, size_t size, bool swap) : m_Data(data), m_Size(size), m_Swap(swap) {}

    template<class T>
    bool Read(T& value)
    {
        // The position never passes the size, so the subtraction cannot wrap. A failed read leaves
        // the value as it was, which is why callers set their variables to zero first.
        if (!m_Ok || m_Size - m_Position < sizeof(T))
            return m_Ok = false;
        memcpy(&value, m_Data + m_Position, sizeof(T));
        m_Position += sizeof(T);
        if (m_Swap)
        {
            UInt8* bytes = reinterpret_cast<UInt8*>(&value);
            std::reverse(bytes, bytes + sizeof(T));
        }
        return true;
    }

    // Up to the NUL byte or the end of the block.
    bool ReadString(std::string& value)
    {
        if (!m_Ok)
            return false;
        const UInt8* begin = m_Data + m_Position;
        const UInt8* end = m_Data + m_Size;
        const UInt8* nul = std::find(begin, end, UInt8(0));
        value.assign(reinterpret_cast<const char*>(begin), nul - begin);
        // Steps over the NUL when there is one. A string that runs to the end of the block still
        // succeeds, and a further ReadString there gives an empty string; only fixed-size reads,
        // Take and CanHold notice that the block has run out.
        m_Position = nul == end ? m_Size : size_t(nul - m_Data) + 1;
        return true;
    }

    // Whether count records of at least recordSize bytes can still follow.
    bool CanHold(SInt32 count, size_t recordSize) const
    {
        // The sign is tested before the widening, because a negative count would turn into a huge
        // one; the 64-bit product cannot overflow for the small record sizes used here. With 100
        // bytes left and 20-byte records, 5 fit and 6 do not.
        return m_Ok && count >= 0 && UInt64(count) * recordSize <= m_Size - m_Position;
    }

    bool Ok() const { return m_Ok; }

    // The next length bytes, or null (and the reader failed) when fewer remain.
    const UInt8* Take(size_t length)
    {
        if (!m_Ok || m_Size - m_Position < length)
        {
            m_Ok = false;
            return nullptr;
        }
        const UInt8* bytes = m_Data + m_Position;
        m_Position += length;
        return bytes;
    }
    bool IsSwapped() const { return m_Swap; }

private:
    const UInt8* m_Data;
    size_t m_Size;
    bool m_Swap;
    size_t m_Position = 0;
    bool m_Ok = true;
};
} // namespace

SerializedFile::SerializedFile() = default;
SerializedFile::~SerializedFile()
{
    // The body of a destructor runs before the members are destroyed, so the block goes back while
    // the cache that it belongs to still exists.
    m_RunTransfer.GetCachedReader().ReleaseBlock();
}

void SerializedFile::EndReadRun()
{
    m_ReadRun = false;
    // A run can end while one of its objects is still being transferred. The block is then in use
    // and stays; ReadObject releases it once that transfer is over.
    if (!m_RunTransferInUse)
        m_RunTransfer.GetCachedReader().ReleaseBlock();
}

std::string SerializedFile::GetPathName() const
{
    return m_Cache ? m_Cache->GetPathName() : std::string();
}

bool SerializedFile::InitializeRead(const std::string& path, size_t blockSize, size_t blockCount,
                                    ResourceImage* const resourceImages[kResourceImageCount], int options)
{
    // A null array clears every slot, so images from an earlier call do not linger.
    for (int i = 0; i < kResourceImageCount; ++i)
        m_ResourceImages[i] = resourceImages ? resourceImages[i] : nullptr;
    auto cache = std::make_unique<FileCacherRead>(path, blockSize, blockCount);
    // A FIFO or a device at the path is refused here, by its reason, rather
    // than read as an empty file.
    if (!cache->GetOpenProblem().empty())
    {
        ErrorString(FormatString("The serialized file '%s' cannot be opened: it cannot be read (%s).",
                                 cache->GetPathName().c_str(), cache->GetOpenProblem().c_str()));
        return false;
    }
    // A file on disk starts at offset 0 of its cache; only memory-backed data can have something
    // in front of it.
    return InitializeFromCache(std::move(cache), 0, options);
}

bool SerializedFile::InitializeMemory(UInt8* const* blocks, size_t cacheSize, size_t startOffset, int options)
{
    m_MemoryBacked = true;
    return InitializeFromCache(std::make_unique<MemoryCacherReadBlocks>(blocks, cacheSize), startOffset, options);
}

bool SerializedFile::InitializeFromCache(std::unique_ptr<CacheBase> cache, size_t startOffset, int options)
{
    m_Cache = std::move(cache);
    m_StartOffset = startOffset;
    m_Options = options | kSerializedFileOpen;
    // Stands for a file that states no platform: only format versions 8 and later store one, and
    // ParseMetadata then overwrites this value.
    m_TargetPlatform = -2;
    return ReadHeaderAndMetadata();
}

// Finds the metadata and the object data for the file's format version, then passes the metadata
// on to ParseMetadata. The data offsets it works out count from the start of the file, not of the
// cache, so m_StartOffset has to be added for each access to the cache.
bool SerializedFile::ReadHeaderAndMetadata()
{
    const std::string path = GetPathName();
    auto fail = [&path](const char* reason) {
        ErrorString(FormatString("The serialized file '%s' cannot be opened: %s.", path.c_str(), reason));
        return false;
    };

    const size_t cacheSize = m_Cache->GetFileSize();
    // The first test keeps the subtraction in the second from wrapping, and the second leaves room
    // for a whole header after the start offset.
    if (cacheSize < kHeaderSize || m_StartOffset > cacheSize - kHeaderSize)
        return fail("it is shorter than its header");

    UInt8 header[kHeaderSize];
    if (!ReadFromCache(*m_Cache, header, m_StartOffset, kHeaderSize))
        return fail("its header cannot be read");
    const UInt32 metadataSize = BigEndianWord(header);
    const UInt32 fileSize = BigEndianWord(header + 4);
    const UInt32 version = BigEndianWord(header + 8);
    const UInt32 headerDataOffset = BigEndianWord(header + 12);

    if (metadataSize == 0xFFFFFFFFu)
        return fail("its metadata size is invalid");
    if (version == 1 || version > 9)
        return fail(FormatString("its format version %u is not supported", version).c_str());
    // The file must fill the cache exactly from its start offset to the end: at offset 1000 in a
    // cache of 5000 bytes, the header must say 4000. Later bounds checks rely on this and compare
    // with the file size alone. The sum is 64-bit so that it cannot wrap.
    if (UInt64(m_StartOffset) + fileSize != cacheSize)
        return fail("its size does not match the data that holds it");

    size_t metadataStart, metadataLength, dataOffset, dataEnd;
    UInt8 byteOrder;
    // From version 9 on, the metadata follows the header directly and the byte order is a header
    // byte. With 200 bytes of metadata, these are bytes 20 to 219, and the objects lie between the
    // stated data offset and the end of the file.
    if (version >= 9)
    {
        if (headerDataOffset > fileSize)
            return fail("its data offset lies beyond its end");
        if (UInt64(kHeaderSize) + metadataSize > fileSize)
            return fail("its metadata runs past its end");
        byteOrder = header[16];
        metadataStart = m_StartOffset + kHeaderSize;
        metadataLength = metadataSize;
        dataOffset = headerDataOffset;
        dataEnd = fileSize;
    }
    else
    {
        // In older versions the metadata ends the file and its first byte is the byte order,
        // counted in its size. A size of zero would have no such byte and would make the length
        // below wrap.
        if (metadataSize == 0 || metadataSize > fileSize)
            return fail("its metadata size is invalid");
        // For a file of 1000 bytes with 200 of metadata, the byte order is at 800, the fields fill
        // 801 to 999, and objects must end by 800. Object offsets count from the start of the file
        // here, so the data offset is 0.
        const size_t byteOrderPosition = m_StartOffset + fileSize - metadataSize;
        if (!ReadFromCache(*m_Cache, &byteOrder, byteOrderPosition, 1))
            return fail("its metadata cannot be read");
        metadataStart = byteOrderPosition + 1;
        metadataLength = metadataSize - 1;
        dataOffset = 0;
        dataEnd = fileSize - metadataSize;
    }
    if (byteOrder > 1)
        return fail("its byte order is invalid");
    m_ByteOrder = byteOrder;

    // Every byte is read over before it is parsed: no zero fill first.
    const std::unique_ptr<UInt8[]> metadata(new UInt8[metadataLength]);
    if (metadataLength != 0 && !ReadFromCache(*m_Cache, metadata.get(), metadataStart, metadataLength))
        return fail("its metadata cannot be read");
    return ParseMetadata(metadata.get(), metadataLength, version, dataOffset, dataEnd);
}

// Parses fields in their stored order, where the format version decides which are present; a field
// skipped or added wrongly shifts all that follow. Most reads go unchecked because a failure
// sticks in the reader and shows at the next CanHold or Ok.
bool SerializedFile::ParseMetadata(const UInt8* metadata, size_t metadataSize, UInt32 version, size_t dataOffset,
                                   size_t dataEnd)
{
    const std::string path = GetPathName();
    auto fail = [&path](const std::string& reason) {
        ErrorString(FormatString("The serialized file '%s' cannot be opened: %s.", path.c_str(), reason.c_str()));
        return false;
    };
    MetadataReader reader(metadata, metadataSize, m_ByteOrder != 0);

    std::string engineVersion;
    if (version >= 7)
        reader.ReadString(engineVersion);
    if (version >= 8)
    {
        SInt32 platform = 0;
        reader.Read(platform);
        m_TargetPlatform = platform;
        // Tested at once, so that a file for another platform gets this message and not one about
        // whatever fails later. Ok comes first because after a failed read the platform is only
        // the initial zero.
        if (reader.Ok() && platform != kSerializedFileTargetPlatform)
        {
            ErrorString(FormatString("The file can not be loaded because it was created for another build target "
                                     "that is not compatible with this platform.\nPlease make sure to build asset "
                                     "bundles using the build target platform that it is used by.\nFile's Build "
                                     "target is: %d\n",
                                     platform));
            return false;
        }
    }

    SInt32 typeTreeCount = 0;
    reader.Read(typeTreeCount);
    if (typeTreeCount != 0)
        return fail("it contains type trees, which this player cannot read");

    SInt32 longPathIDs = 0;
    if (version >= 7)
        reader.Read(longPathIDs);

    SInt32 objectCount = 0;
    reader.Read(objectCount);
    // The size of a stored entry, not of ObjectInfo: 20 bytes with 4-byte path IDs and 24 with
    // 8-byte ones.
    const size_t entrySize = (longPathIDs ? 8 : 4) + 4 + 4 + 4 + 2 + 2;
    // Must come before the resize, or a damaged count could ask for an enormous table.
    if (!reader.CanHold(objectCount, entrySize))
        return fail("its object table is truncated");
    m_Objects.clear();
    m_Objects.resize(size_t(objectCount));
    // The table's size is checked above: it is taken whole and each entry's
    // fields copied out of it, in a loop made for the file's byte order and
    // path ID width.
    const UInt8* table = reader.Take(size_t(objectCount) * entrySize);
    if (objectCount != 0 && table == nullptr)
        return fail("its object table is truncated");
    // The two arguments carry their values in their types, so the byte order and the ID width are
    // settled at compile time and not tested for each entry. The call below picks one of the four
    // combinations.
    auto parseTable = [&](auto swapped, auto wide) -> bool {
        constexpr bool kSwap = decltype(swapped)::value;
        constexpr bool kWide = decltype(wide)::value;
        auto field = [](const UInt8* bytes, auto& value) {
            memcpy(&value, bytes, sizeof(value));
            if constexpr (kSwap)
            {
                UInt8* raw = reinterpret_cast<UInt8*>(&value);
                std::reverse(raw, raw + sizeof(value));
            }
        };
        constexpr size_t idSize = kWide ? 8 : 4;
        ObjectInfo* const out = m_Objects.data();
        for (SInt32 i = 0; i < objectCount; ++i)
        {
            const UInt8* entry = table + size_t(i) * entrySize;
            ObjectInfo& info = out[i];
            if constexpr (kWide)
            {
                SInt64 wideID = 0;
                field(entry, wideID);
                // Only the low 32 bits of a wide ID are kept, so 0x100000005 becomes 5. Two IDs
                // that become equal this way are refused by the order check below.
                info.pathID = static_cast<SInt32>(static_cast<UInt32>(wideID));
            }
            else
                field(entry, info.pathID);
            SInt32 byteStart = 0;
            field(entry + idSize, byteStart);
            field(entry + idSize + 4, info.byteSize);
            field(entry + idSize + 8, info.typeID);
            field(entry + idSize + 12, info.classID);
            field(entry + idSize + 14, info.isDestroyed);
            // Added up in 64 bits, as the offset and size come from the file and could overflow
            // 32. With a data offset of 4096, a stored start of 100 becomes 4196, and 50 bytes
            // there need the data to reach at least 4246. The start must also fit the 32-bit field
            // it is stored in.
            const SInt64 start = SInt64(dataOffset) + byteStart;
            if (byteStart < 0 || info.byteSize < 0 || start + info.byteSize > SInt64(dataEnd) || start > INT32_MAX)
                return fail(FormatString("object %d lies outside its data", info.pathID));
            // Strictly increasing IDs are what the binary searches rely on; this refuses
            // duplicates as well as disorder.
            if (i != 0 && info.pathID <= out[i - 1].pathID)
                return fail("its object table is not sorted by path ID");
            info.byteStart = static_cast<SInt32>(start);
        }
        return true;
    };
    using Yes = std::true_type;
    using No = std::false_type;
    const bool parsed = reader.IsSwapped() ? (longPathIDs ? parseTable(Yes(), Yes()) : parseTable(Yes(), No()))
                                           : (longPathIDs ? parseTable(No(), Yes()) : parseTable(No(), No()));
    if (!parsed)
    {
        // The table was resized before parsing, so a failure leaves entries that are blank or half
        // checked; none of them may be found by a lookup.
        m_Objects.clear();
        return false;
    }

    // Only a file that holds objects has to match the engine version, and the built-in resources
    // are exempt.
    if (!m_Objects.empty() && (m_Options & kBuiltinResourcesOption) == 0 &&
        engineVersion != kSerializedFileEngineVersion)
    {
        ErrorString(FormatString("Invalid serialized file version. File: \"%s\". Expected version: 3.4.0f5. "
                                 "Actual version: %s.",
                                 path.c_str(), engineVersion.c_str()));
        return false;
    }

    SInt32 externalCount = 0;
    reader.Read(externalCount);
    // Holds the count to the number of bytes left, so a damaged count cannot keep the loop going
    // for long.
    if (!reader.CanHold(externalCount, 1))
        return fail("its externals list is truncated");
    m_Externals.clear();
    for (SInt32 i = 0; i < externalCount; ++i)
    {
        FileIdentifier external;
        if (version >= 6)
            reader.ReadString(external.assetPath);
        if (version >= 5)
        {
            for (UInt32& word : external.guid.m_Data)
                reader.Read(word);
            reader.Read(external.type);
        }
        reader.ReadString(external.pathName);
        // One check covers all the fields of the entry, and it comes before the path is judged, so
        // a cut-off entry is reported as truncated.
        if (!reader.Ok())
            return fail("its externals list is truncated");
        // Externals name files relative to the data folder; nothing may reach outside it.
        if (!IsConfinedRelativePath(external.pathName))
            return fail(FormatString("it refers to the file '%s' outside the data folder", external.pathName.c_str()));
        m_Externals.push_back(std::move(external));
    }
    if (version >= 5)
        reader.ReadString(m_UserInformation);
    if (!reader.Ok())
        return fail("its metadata is truncated");
    return true;
}

const SerializedFile::ObjectInfo* SerializedFile::FindObject(SInt32 pathID) const
{
    // Finds the first entry whose ID is not below the wanted one, which may be a larger ID or the
    // end; hence both tests below. Entries marked destroyed are returned too, and callers must
    // check for them.
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                               [](const ObjectInfo& info, SInt32 id) { return info.pathID < id; });
    return it != m_Objects.end() && it->pathID == pathID ? &*it : nullptr;
}

// Fills the caller's object, or creates one when it is null. If the path ID is absent or
// destroyed, or the class cannot be produced, it returns without touching the changed flag, and an
// object that was null stays null.
void SerializedFile::ReadObject(SInt32 pathID, SInt32 instanceID, int readMode, bool persistent, Object*& object,
                                bool& changed, size_t* tableHint)
{
    const ObjectInfo* info = tableHint ? FindObject(pathID, *tableHint) : FindObject(pathID);
    if (info == nullptr || info->isDestroyed != 0)
        return;
    if (object == nullptr)
    {
        const ObjectCreationMode mode =
            readMode == kReadOnLoadingThread ? kCreateObjectFromNonMainThread : kCreateObjectDefault;
        if (m_ReadRun)
        {
            // A run looks a class's record up once for its objects in a row.
            if (info->classID != m_RunClassID)
            {
                m_RunRecord = FindClassRecord(info->classID);
                m_RunClassID = info->classID;
            }
            object = m_RunRecord != nullptr ? CreateObjectFromClassRecord(*m_RunRecord, instanceID, nullptr, mode)
                                            : nullptr;
        }
        else
            object = CreateObjectFromClassID(info->classID, instanceID, nullptr, mode);
        if (object == nullptr)
        {
            ErrorString(FormatString("Could not produce class with ID %d", int(info->classID)));
            return;
        }
    }

    int flags = m_Options | kReadWriteFromSerializedFile;
    if (m_ByteOrder != 0)
        flags |= kSwapEndianess;
    if (readMode == kReadOnLoadingThread)
        flags |= kThreadedLoading;
    object->SetPersistentFlag(persistent);

    // The table counts from the start of the file, the cache from the start of its data. A file at
    // offset 1000 with an object at 4196 is read from 5196.
    const size_t start = m_StartOffset + size_t(info->byteStart);
    size_t end;
    // Transferring an object can lead to another read from this same file. The shared transfer is
    // then busy with the outer object, so the inner read takes a local one and gives its block
    // back at once.
    if (m_ReadRun && !m_RunTransferInUse)
    {
        m_RunTransferInUse = true;
        end = TransferObject(m_RunTransfer, *object, start, size_t(info->byteSize), flags);
        m_RunTransferInUse = false;
        // A run that ended while the object was read leaves nothing locked.
        if (!m_ReadRun)
            m_RunTransfer.GetCachedReader().ReleaseBlock();
    }
    else
    {
        BinaryReadTransfer transfer;
        end = TransferObject(transfer, *object, start, size_t(info->byteSize), flags);
        transfer.GetCachedReader().ReleaseBlock();
    }
    const size_t consumed = end - start;
    // A mismatch is only reported; the object is kept with what it has read. An object listed with
    // 48 bytes that stops after 40 ends up here, and so does one that reads too far.
    if (consumed != size_t(info->byteSize))
    {
        if (info->classID == ClassID_MonoBehaviour)
            ErrorString(FormatString("A script behaviour has a different serialization layout when loading. (Read "
                                     "%d bytes but expected %d bytes)\nDid you #ifdef ZORVA_EDITOR a section of "
                                     "your serialized properties in any of your scripts?",
                                     int(consumed), info->byteSize));
        else
            ErrorString(FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but "
                                     "expected %d bytes)",
                                     object->GetClassName(), int(consumed), info->byteSize));
    }
    changed = false;
    if (m_Options & kBuiltinResourcesOption)
        object->SetFlagBits(15);
}

size_t SerializedFile::TransferObject(BinaryReadTransfer& transfer, Object& object, size_t start, size_t size,
                                      int flags)
{
    // The transfer must be set up on this object's byte range before the object uses it, also when
    // the run's transfer is reused.
    transfer.SetupRead(*m_Cache, start, size, flags);
    if (m_ByteOrder == 0)
    {
        transfer.SetResourceImages(m_ResourceImages);
        object.VirtualTransfer(transfer);
    }
    else
        object.VirtualTransferSwapped(transfer);
    // Returns the position in the cache where reading stopped, from which the caller works out the
    // bytes consumed. The block stays held for the next object of a run; releasing it is up to the
    // caller.
    return transfer.GetCachedReader().EndKeepingBlock();
}

void SerializedFile::GetAllFileIDs(std::vector<SInt32>& pathIDs) const
{
    // IDs are appended after those already in the vector, in ascending order. The reservation is
    // an upper limit, since destroyed objects and classes that cannot be created are left out.
    pathIDs.reserve(pathIDs.size() + m_Objects.size());
    // Files hold long runs of one class: its record is looked up once a run.
    int lastClassID = -1;
    bool lastProducible = false;
    for (const ObjectInfo& info : m_Objects)
    {
        if (info.isDestroyed != 0)
            continue;
        // The start value -1 could also be a class ID in the file. The second test makes such an
        // entry get its own lookup instead of passing for one already looked up.
        if (info.classID != lastClassID || lastClassID == -1)
        {
            const RTTI* record = FindClassRecord(info.classID);
            lastClassID = info.classID;
            lastProducible = record != nullptr && record->factory != nullptr;
        }
        if (lastProducible)
            pathIDs.push_back(info.pathID);
    }
}

// Returns whether the path ID was in the table. The file counts as changed either way.
bool SerializedFile::MarkDestroyed(SInt32 pathID)
{
    m_Changed = true;
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                               [](const ObjectInfo& info, SInt32 id) { return info.pathID < id; });
    if (it != m_Objects.end() && it->pathID == pathID)
    {
        it->isDestroyed = 1;
        return true;
    }
    // An unknown ID gets an entry without data, so that later lookups see it as destroyed. It goes
    // in at the position the search found, which keeps the table sorted, but the insertion can
    // move entries: pointers from FindObject become invalid and positions after it shift by one.
    m_Objects.insert(it, ObjectInfo{pathID, 0, 0, 0, 0, 1});
    return false;
}

const SerializedFile::ObjectInfo* SerializedFile::FindObjectMovingHint(SInt32 pathID, size_t& tableHint) const
{
    const ObjectInfo* info = FindObject(pathID);
    // The hint moves to the entry after the one found, so a caller that reads in table order finds
    // its next object there: a hit at index 7 leaves 8, which may be one past the end. A miss
    // leaves the hint alone.
    if (info != nullptr)
        tableHint = size_t(info - m_Objects.data()) + 1;
    return info;
}

// Gives -1 for a path ID that is not in the table. A destroyed entry still reports its stored
// class, so this does not tell whether the object can be read; IsAvailable does.
SInt16 SerializedFile::GetClassID(SInt32 pathID) const
{
    const ObjectInfo* info = FindObject(pathID);
    return info ? info->classID : SInt16(-1);
}

bool SerializedFile::IsAvailable(SInt32 pathID) const
{
    const ObjectInfo* info = FindObject(pathID);
    return info != nullptr && info->isDestroyed == 0;
}
