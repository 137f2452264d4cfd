#pragma once
// The run-time class registry: one record per class ID (base, name, size,
// factory, abstract flag), a name index, the per-class start-up callbacks and
// the derivation table that answers "is derived from" with one bit test.
//
// Start-up: the build's registration list calls SetMaxClassID and then each
// class's RegisterClassCallbacks; InitializeClassRegistry runs every
// RegisterClass callback (a class registers its base first when the base has
// no record yet, so any order works) and builds the derivation table.
// The registry is written on the main thread at start-up and read-only after.
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class Object;
class BaseAllocator;

// How CreateObjectFromClassID registers a new object's instance ID.
enum ObjectCreationMode
{
    kCreateObjectDefault = 0,         // register under the registry lock
    kCreateObjectFromNonMainThread = 1, // do not register: the loader does it later
    kCreateObjectDefaultNoLock = 2,   // register; the caller holds the lock or is alone
};

typedef Object* ObjectFactory(BaseAllocator* allocator, ObjectCreationMode mode);
typedef void ClassCallback();

struct RTTI
{
    RTTI* base;
    ObjectFactory* factory;
    int classID;
    std::string className;
    int size;
    bool isAbstract;
    // What objects of the class are made with when the caller names no
    // allocator: a pool of blocks of the class's size (null for abstract classes).
    BaseAllocator* allocator = nullptr;
};

void SetMaxClassID(int maxClassID);
int GetMaxClassID();

// Records the class's three start-up callbacks; a class ID registered twice is
// reported and the new callbacks replace the old.
void RegisterClassCallbacks(int classID, ClassCallback* registerClass, ClassCallback* initializeClass,
                            ClassCallback* cleanupClass);
// Inserts a record unless the class ID has one already. The base is linked
// when it is registered.
void RegisterClassRTTI(int classID, int baseClassID, const char* name, int size, ObjectFactory* factory,
                       bool isAbstract);
// RegisterClassRTTI after making sure the base has a record (registering it first).
void RegisterClassWithBase(int classID, int baseClassID, ClassCallback* registerBase, const char* name, int size,
                           ObjectFactory* factory, bool isAbstract);
void RegisterObjectClass();

RTTI* FindClassRecord(int classID);
int ClassNameToID(std::string_view name); // -1 when unknown
const std::string& ClassIDToName(int classID); // empty when unknown
int GetSuperClassID(int classID);              // 0 without a base
// The registry's derivation table as the inline test below reads it: bit
// derived * stride + base is set when derived is base or derives from it. The
// registry refreshes it whenever the table or the largest class ID changes.
struct ClassDerivationTable
{
    const UInt32* words = nullptr;
    UInt32 bitCount = 0;
    UInt32 stride = 0;
};
extern ClassDerivationTable gClassDerivation;
// Asked for every object by the live-object scans and the destruction of a
// level: inline, one bit read.
inline bool IsDerivedFromClassID(int derivedClassID, int baseClassID)
{
    const UInt32 bit = static_cast<UInt32>(derivedClassID) * gClassDerivation.stride + static_cast<UInt32>(baseClassID);
    return bit < gClassDerivation.bitCount && ((gClassDerivation.words[bit >> 5] >> (bit & 31)) & 1u) != 0;
}
// Appends in ascending class ID every registered class derived from the base (itself included).
void FindAllDerivedClasses(int baseClassID, std::vector<SInt32>& result, bool onlyConcrete);

void InitializeClassRegistry();
void InitializeAllClasses();
void CleanupAllClasses();

// Forgets every record, callback and the derivation table. Tests only.
void ResetClassRegistryForTests();
// Forgets one class that no other class derives from, so that a test can
// register a stand-in under its ID (then InitializeClassRegistry again). Tests only.
void ForgetClassForTests(int classID);
