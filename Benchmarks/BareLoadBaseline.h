#pragma once
// The least any loader must do for the objects of one serialized file, timed
// beside the engine's load: read the file's bytes, then for each object
// allocate and construct it (as the one of the listed classes its entry
// names), register it in a hash map of the live table's kind (dense, the same
// hash and keys, the same room) and copy its stored bytes into memory it
// owns. The objects are freed afterwards, untimed (Run), or by the next
// switch, timed with it (Switch: the least a loader must do to replace one
// file's objects by the next file's). A file that does not read,
// or has an entry of none of the classes, gives no objects (GetObjectCount 0,
// GetProblem says which): a benchmark compares GetObjectCount with what its
// file holds and fails otherwise, or it would time both sides loading nothing.
// A load whose read of the file fails or comes short of the table's bytes
// makes no objects either and is counted (GetMissedLoads), so that a file
// gone or cut after the table was read fails the benchmark as well.
//
// The loading benchmarks time with ThreadSeconds: the calling thread's CPU
// time, so that other work on a shared machine does not count (every load
// they time runs on the calling thread).
#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <sys/resource.h>
#include <string>
#include <vector>

#include <sparsehash/dense_hash_map>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Utilities/BlockAllocator.h"
#include "Runtime/Utilities/FileUtilities.h"

// Page faults taken by the calling thread so far.
inline long ThreadPageFaults()
{
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

inline double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template<class... T>
class BareLoadBaseline
{
public:
    explicit BareLoadBaseline(const std::string& path) : m_Path(path), m_Map(0x20000 / 2 - 1)
    {
        m_Map.set_empty_key(-1);
        m_Map.set_deleted_key(-2);
        SerializedFile file;
        if (file.InitializeRead(path, 16384, 2, nullptr, 0))
            m_Table = file.GetObjects();
        else
            m_Problem = "the file " + path + " did not read";
        const auto ofNoListedClass = [](const SerializedFile::ObjectInfo& info)
        { return ((info.classID != T::kClassID) && ...); };
        if (std::any_of(m_Table.begin(), m_Table.end(), ofNoListedClass))
        {
            m_Table.clear();
            m_Problem = "the file " + path + " holds an object of a class the bare load does not make";
        }
        for (const SerializedFile::ObjectInfo& info : m_Table)
            m_TableEnd = std::max(m_TableEnd, size_t(info.byteStart) + size_t(info.byteSize));
        m_Objects.reserve(m_Table.size());
        const int length = GetFileLength(path);
        m_Store.resize(std::max(length > 0 ? size_t(length) : size_t(0), m_TableEnd));
    }

    size_t GetObjectCount() const { return m_Table.size(); }
    const std::string& GetProblem() const { return m_Problem; }
    // Loads (Run or Switch) that made no objects because the file's bytes did not read whole.
    long GetMissedLoads() const { return m_MissedLoads; }

    // Seconds taken by one bare load; its objects are freed afterwards, untimed.
    double Run()
    {
        const double start = ThreadSeconds();
        Load();
        const double seconds = ThreadSeconds() - start;
        Free(false);
        return seconds;
    }

    // Seconds taken by one bare switch: the objects the previous switch
    // loaded are each taken out of the map, destroyed and given back to the
    // allocator, then the file is loaded as Run loads it. The new objects
    // stay live until the next switch (or the baseline's end).
    double Switch()
    {
        const double start = ThreadSeconds();
        Free(true);
        Load();
        return ThreadSeconds() - start;
    }

    // Objects live now (those of the last switch).
    size_t GetLiveCount() const { return m_Objects.size(); }

    ~BareLoadBaseline() { Free(false); }
    BareLoadBaseline(const BareLoadBaseline&) = delete;
    BareLoadBaseline& operator=(const BareLoadBaseline&) = delete;

private:
    void Load()
    {
        BaseAllocator& allocator = GetDefaultAllocator();
        std::string bytes;
        if (!ReadWholeFile(bytes, m_Path) || bytes.size() < m_TableEnd)
        {
            ++m_MissedLoads;
            return;
        }
        UInt8* out = m_Store.data();
        for (const SerializedFile::ObjectInfo& info : m_Table)
        {
            Object* object = nullptr;
            ((info.classID == T::kClassID
                  ? (void)(object = new (allocator.Allocate(sizeof(T))) T(&allocator, kCreateObjectFromNonMainThread))
                  : (void)0),
             ...);
            m_Map.insert(std::make_pair(2 * info.pathID, object));
            memcpy(out, bytes.data() + info.byteStart, size_t(info.byteSize));
            out += info.byteSize;
            m_Objects.push_back(object);
        }
    }

    // eraseEach: each object leaves the map by its key, as a live table's
    // entries do one by one (else the map is emptied at once; the next
    // load's inserts take the erased keys' places again).
    void Free(bool eraseEach)
    {
        BaseAllocator& allocator = GetDefaultAllocator();
        for (size_t i = 0; i < m_Objects.size(); ++i)
        {
            if (eraseEach)
                m_Map.erase(2 * m_Table[i].pathID);
            m_Objects[i]->~Object();
            allocator.Deallocate(m_Objects[i]);
        }
        m_Objects.clear();
        if (!eraseEach)
            m_Map.clear_no_resize();
    }

    struct Hasher
    {
        size_t operator()(SInt32 key) const { return InstanceIDHash(static_cast<UInt32>(key)); }
    };

    std::string m_Path;
    std::string m_Problem;
    std::vector<SerializedFile::ObjectInfo> m_Table;
    google::dense_hash_map<SInt32, Object*, Hasher> m_Map;
    std::vector<Object*> m_Objects;
    std::vector<UInt8> m_Store;
    size_t m_TableEnd = 0;
    long m_MissedLoads = 0;
};
