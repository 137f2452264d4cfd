/*
 * Holds one record per class and answers questions about names and ancestry. Registration first
 * fills a callback table indexed by class ID; InitializeClassRegistry runs the register callbacks,
 * which insert the records, and then turns the base links into a bit matrix. InitializeAllClasses
 * and CleanupAllClasses later run the other two callbacks of each class. The state sits in one
 * Registry, apart from the class pools and gClassDerivation, a view of the matrix that must be
 * published again when the matrix or its stride changes.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"

#include <map>
#include <memory>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DynamicBitSet.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/ObjectPoolAllocator.h"

namespace
{
struct ClassCallbacks
{
    ClassCallback* registerClass = nullptr;
    ClassCallback* initializeClass = nullptr;
    ClassCallback* cleanupClass = nullptr;
};

struct CStringLess
{
    // Names from scripts are looked up as views, without making a string.
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a.compare(b) < 0; }
};

struct Registry
{
    // Map nodes do not move, so base links and recordByID can point at the records until they are
    // erased.
    std::map<int, RTTI> records; // gRTTI: ordered by class ID
    // The records of non-negative class IDs by ID: every object a file makes
    // looks its class up, so the look-up is one index.
    std::vector<RTTI*> recordByID;
    std::map<std::string, int, CStringLess> nameToID;
    // Null before the first registration and after CleanupAllClasses; the functions that run
    // callbacks then return at once.
    std::unique_ptr<std::vector<ClassCallbacks>> callbacks;
    // An exclusive bound on class IDs; 0 means not set yet.
    int maxClassID = 0;
    DynamicBitSet derivation;
    // The class IDs below the bound that have a record.
    DynamicBitSet registered;
};

Registry& GetRegistry()
{
    // Built on first use, so registration works whatever order static objects are initialised in.
    static Registry registry;
    return registry;
}

// The view holds a raw pointer to the bit set's words, so it goes stale when the set is
// initialised again or replaced.
void PublishDerivation(const Registry& registry)
{
    gClassDerivation.words = registry.derivation.GetWords();
    gClassDerivation.bitCount = registry.derivation.GetBitCount();
    gClassDerivation.stride = static_cast<UInt32>(registry.maxClassID);
}

// ClassIDToName returns a reference, so its unknown case needs a string that outlives the call.
const std::string kEmptyName;

// One pool per class and size, kept for the process's life: a class forgotten
// and registered again (in tests) finds its pool, and objects made before
// still free into it.
BaseAllocator* GetClassPool(int classID, int size)
{
    // The map is never deleted, so it stays usable while static objects are destroyed at exit.
    static auto* pools = new std::map<std::pair<int, int>, ObjectPoolAllocator*>;
    ObjectPoolAllocator*& pool = (*pools)[{classID, size}];
    if (pool == nullptr)
        pool = ObjectPoolAllocator::CreateImmortal(static_cast<size_t>(size));
    return pool;
}
} // namespace

ClassDerivationTable gClassDerivation;

void SetMaxClassID(int maxClassID)
{
    GetRegistry().maxClassID = maxClassID;
    PublishDerivation(GetRegistry());
}

int GetMaxClassID()
{
    return GetRegistry().maxClassID;
}

void RegisterClassCallbacks(int classID, ClassCallback* registerClass, ClassCallback* initializeClass,
                            ClassCallback* cleanupClass)
{
    Registry& registry = GetRegistry();
    if (!registry.callbacks)
        registry.callbacks = std::make_unique<std::vector<ClassCallbacks>>();
    std::vector<ClassCallbacks>& table = *registry.callbacks;
    // The class ID is the index, so it must not be negative. A first class with ID 5 makes six
    // entries, and 0 to 4 keep null callbacks until their classes register.
    if (table.size() < static_cast<size_t>(classID) + 1)
        table.resize(classID + 1);
    ClassCallbacks& entry = table[classID];
    if (entry.registerClass || entry.initializeClass || entry.cleanupClass)
        LogMessageString(FormatString("ClassID: %d is already registered. ClassID's have to be unique", classID), 0,
                         __FILE__, __LINE__, kFatalError, 0, 0);
    entry = {registerClass, initializeClass, cleanupClass};
}

void RegisterClassRTTI(int classID, int baseClassID, const char* name, int size, ObjectFactory* factory,
                       bool isAbstract)
{
    Registry& registry = GetRegistry();
    // The first record wins. A base is often registered early by a derived class and again by its
    // own callback in InitializeClassRegistry; the second call must change nothing, as others may
    // already point at the record.
    if (registry.records.count(classID))
        return;
    RTTI record;
    // Null when the base has no record, and the link is not made later, so the base has to be
    // registered first.
    record.base = FindClassRecord(baseClassID);
    record.factory = factory;
    record.classID = classID;
    record.className = name;
    record.size = size;
    record.isAbstract = isAbstract;
    if (factory != nullptr && !isAbstract && size > 0)
        record.allocator = GetClassPool(classID, size);
    RTTI& stored = registry.records.emplace(classID, std::move(record)).first->second;
    // Negative IDs cannot index the vector; FindClassRecord looks them up in the map instead.
    if (classID >= 0)
    {
        if (registry.recordByID.size() <= static_cast<size_t>(classID))
            registry.recordByID.resize(static_cast<size_t>(classID) + 1, nullptr);
        registry.recordByID[classID] = &stored;
    }
    // If two classes share a name, the name leads to the one registered last.
    registry.nameToID[name] = classID;
}

void RegisterClassWithBase(int classID, int baseClassID, ClassCallback* registerBase, const char* name, int size,
                           ObjectFactory* factory, bool isAbstract)
{
    if (FindClassRecord(baseClassID) == nullptr)
        registerBase();
    RegisterClassRTTI(classID, baseClassID, name, size, factory, isAbstract);
}

void RegisterObjectClass()
{
    RegisterClassRTTI(ClassID_Object, -1, "Object", sizeof(Object), nullptr, true);
}

void Object::RegisterClass()
{
    RegisterObjectClass();
}

RTTI* FindClassRecord(int classID)
{
    Registry& registry = GetRegistry();
    if (classID >= 0)
        return static_cast<size_t>(classID) < registry.recordByID.size() ? registry.recordByID[classID] : nullptr;
    auto it = registry.records.find(classID);
    return it == registry.records.end() ? nullptr : &it->second;
}

int ClassNameToID(std::string_view name)
{
    Registry& registry = GetRegistry();
    auto it = registry.nameToID.find(name);
    return it == registry.nameToID.end() ? -1 : it->second;
}

const std::string& ClassIDToName(int classID)
{
    RTTI* record = FindClassRecord(classID);
    return record ? record->className : kEmptyName;
}

int GetSuperClassID(int classID)
{
    // An unknown class gives 0 too, just like one without a base.
    RTTI* record = FindClassRecord(classID);
    return record && record->base ? record->base->classID : 0;
}


void FindAllDerivedClasses(int baseClassID, std::vector<SInt32>& result, bool onlyConcrete)
{
    for (const auto& [classID, record] : GetRegistry().records)
    {
        if (onlyConcrete && record.isAbstract)
            continue;
        // This reads the derivation table, so nothing is found before InitializeClassRegistry has
        // built it.
        if (IsDerivedFromClassID(classID, baseClassID))
            result.push_back(classID);
    }
}

void InitializeClassRegistry()
{
    Registry& registry = GetRegistry();
    if (!registry.callbacks)
        return;
    // Index loop: a RegisterClass callback never adds callbacks, but stay safe if one did.
    for (size_t i = 0; i < registry.callbacks->size(); ++i)
    {
        // Copied out before the call, because a reference into the table would dangle if the table
        // grew.
        ClassCallback* registerClass = (*registry.callbacks)[i].registerClass;
        if (registerClass)
            registerClass();
    }

    // The map is ordered, so its last key is the largest ID. With IDs 1, 4 and 9 and no bound set,
    // the bound becomes 10. An ID beyond a bound that was set is reported, then left out of the
    // table below.
    const int largest = registry.records.empty() ? -1 : registry.records.rbegin()->first;
    if (registry.maxClassID == 0)
        registry.maxClassID = largest + 1;
    else if (largest + 1 > registry.maxClassID)
        ErrorString("ms_MaxClassID < (--gRTTI.end ())->first + 1");

    const UInt32 stride = registry.maxClassID;
    registry.derivation.Init(stride * stride);
    registry.registered.Init(stride);
    // The cast turns a negative ID into a huge number, so one comparison leaves out both negative
    // and too large IDs.
    for (const auto& entry : registry.records)
        if (static_cast<UInt32>(entry.first) < stride)
            registry.registered.Set(entry.first);

    // Row k gets a bit for k and for each ancestor. With stride 10 and the chain 9, 4, 1, bits 99,
    // 94 and 91 are set; asking whether 9 derives from 4 then reads bit 94, which is bit 30 of
    // word 2.
    for (UInt32 k = 0; k < stride; ++k)
    {
        // Gaps between IDs are skipped first, since at() throws for an ID without a record.
        if (!registry.registered.Test(k))
            continue;
        for (const RTTI* walk = &registry.records.at(k); walk != nullptr; walk = walk->base)
        {
            // Every ancestor of k (and k itself) that fits the table gets its bit.
            if (static_cast<UInt32>(walk->classID) < stride && registry.registered.Test(walk->classID))
                registry.derivation.Set(k * stride + walk->classID);
        }
    }
    PublishDerivation(registry);
}

void InitializeAllClasses()
{
    Registry& registry = GetRegistry();
    if (!registry.callbacks)
        return;
    // Runs in class ID order, not bases first. The loop holds iterators into the table, so an
    // initialize callback must not register further callbacks.
    for (const ClassCallbacks& entry : *registry.callbacks)
        if (entry.initializeClass)
            entry.initializeClass();
}

void CleanupAllClasses()
{
    Registry& registry = GetRegistry();
    if (!registry.callbacks)
        return;
    for (const ClassCallbacks& entry : *registry.callbacks)
        if (entry.cleanupClass)
            entry.cleanupClass();
    // Dropping the table makes a second clean-up do nothing. The records and the derivation table
    // stay, so class look-ups still work.
    registry.callbacks.reset();
}

void ResetClassRegistryForTests()
{
    Registry& registry = GetRegistry();
    registry.records.clear();
    registry.recordByID.clear();
    registry.nameToID.clear();
    registry.callbacks.reset();
    registry.maxClassID = 0;
    registry.derivation = DynamicBitSet();
    registry.registered = DynamicBitSet();
    // Comes last, as the view would otherwise keep pointing at the old table's words.
    PublishDerivation(registry);
}

void ForgetClassForTests(int classID)
{
    Registry& registry = GetRegistry();
    auto record = registry.records.find(classID);
    if (record != registry.records.end())
    {
        // The name goes first, because its text is stored in the record erased next.
        registry.nameToID.erase(record->second.className);
        registry.records.erase(record);
    }
    // The lookup table pointed at the erased record.
    if (classID >= 0 && static_cast<size_t>(classID) < registry.recordByID.size())
        registry.recordByID[classID] = nullptr;
    // A blank entry counts as free, so the ID can be registered again without the duplicate
    // report.
    if (registry.callbacks && static_cast<size_t>(classID) < registry.callbacks->size())
        (*registry.callbacks)[classID] = ClassCallbacks();
}
