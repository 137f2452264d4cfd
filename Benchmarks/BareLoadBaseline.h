#pragma once
// The least any loader must do for the objects of one serialized file, timed
// beside the engine's load: read the file's bytes, then for each object
// allocate and construct it (as the one of the listed classes its entry
// names), register it in a hash map of the live table's kind (dense, the same
// hash and keys, the same room) and copy its stored bytes into memory it
// owns. The objects are freed afterwards, untimed. A file that does not read,
// or has an entry of none of the classes, gives no objects (GetObjectCount 0,
// GetProblem says which): a benchmark compares GetObjectCount with what its
// file holds and fails otherwise, or it would time both sides loading nothing.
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
        m_Objects.reserve(m_Table.size());
        m_Store.resize(GetFileLength(path));
    }

    size_t GetObjectCount() const { return m_Table.size(); }
    const std::string& GetProblem() const { return m_Problem; }

    // Seconds taken by one bare load.
    double Run()
    {
        BaseAllocator& allocator = GetDefaultAllocator();
        const double start = ThreadSeconds();
        std::string bytes;
        ReadWholeFile(bytes, m_Path);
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
        const double seconds = ThreadSeconds() - start;
        for (Object* object : m_Objects)
        {
            object->~Object();
            allocator.Deallocate(object);
        }
        m_Objects.clear();
        m_Map.clear_no_resize();
        return seconds;
    }

private:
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
};
