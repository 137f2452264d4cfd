/*
 * Creates and destroys engine objects, and binds them to their script-side wrappers. Creation
 * finds the class record, lets its factory build the object in an allocator's memory, then sets or
 * allocates the instance ID as the mode asks. Destruction drops the file mapping, the
 * registration, the wrapper and the memory, in that order. The destructor unregisters without
 * locking, so code that deletes an object directly must already hold the registry lock.
 */
#include "Runtime/BaseClasses/BaseObject.h"

#include <atomic>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/ManagedWrapperHost.h"
#include "Runtime/Utilities/BlockAllocator.h"

namespace
{
// Takes the place of a missing host, so that GetManagedWrapperHost can return a reference without
// a null check.
NullManagedWrapperHost gNullHost;
std::atomic<ManagedWrapperHost*> gHost{&gNullHost};
std::atomic<bool> gImmediateDestructionDisabled{false};
} // namespace

void SetManagedWrapperHost(ManagedWrapperHost* host)
{
    gHost.store(host ? host : &gNullHost);
}

ManagedWrapperHost& GetManagedWrapperHost()
{
    return *gHost.load();
}

Object::Object(BaseAllocator* allocator, ObjectCreationMode)
    : m_Allocator(allocator), m_InstanceID(0), m_IsPersistent(0), m_FlagField(0), m_CollectorMarks(0),
      m_IsGameManager(0), m_GCHandle(0), m_ManagedWrapper(nullptr)
{
}

Object::~Object()
{
    // Needs the instance ID, which is therefore cleared last.
    UnregisterInstanceIDNoLock(m_InstanceID);
    if (m_GCHandle != 0)
        BindManagedWrapper(nullptr);
    m_InstanceID = 0;
}

const char* Object::GetClassName() const
{
    return ClassIDToName(GetClassID()).c_str();
}

void Object::BindManagedWrapper(ManagedObject* wrapper)
{
    ManagedWrapperHost& host = GetManagedWrapperHost();
    if (wrapper != nullptr)
    {
        // Overwrites the handle without freeing an earlier one, so the object must be unbound
        // before it is bound again.
        m_GCHandle = host.NewStrongHandle(wrapper);
        m_ManagedWrapper = wrapper;
        return;
    }
    if (m_GCHandle == 0 && m_ManagedWrapper == nullptr)
        return;
    // A weakened object has a handle but no wrapper pointer; it skips this step and only frees the
    // handle.
    if (m_ManagedWrapper != nullptr)
        host.ClearCachedNativePointer(m_ManagedWrapper);
    if (m_GCHandle != 0)
        host.FreeHandle(m_GCHandle);
    m_GCHandle = 0;
    m_ManagedWrapper = nullptr;
}

void Object::WeakenManagedWrapper()
{
    if (m_GCHandle == 0)
        return;
    ManagedWrapperHost& host = GetManagedWrapperHost();
    // The weak handle is made while the strong one still keeps the target alive. It is stored only
    // after the unbinding, which resets the handle field to 0.
    const UInt32 weak = host.NewWeakHandle(host.GetHandleTarget(m_GCHandle), true);
    BindManagedWrapper(nullptr);
    m_GCHandle = weak;
}

bool Object::StrengthenManagedWrapper()
{
    if (m_GCHandle == 0)
        return false;
    ManagedWrapperHost& host = GetManagedWrapperHost();
    // The target is read before its handle is freed. If it was collected, the object ends up with
    // no handle and later calls return false at once.
    ManagedObject* target = host.GetHandleTarget(m_GCHandle);
    host.FreeHandle(m_GCHandle);
    m_GCHandle = 0;
    if (target == nullptr)
        return false;
    BindManagedWrapper(target);
    return true;
}

Object* CreateObjectFromClassID(int classID, SInt32 instanceID, BaseAllocator* allocator, ObjectCreationMode mode)
{
    const RTTI* record = FindClassRecord(classID);
    return record != nullptr ? CreateObjectFromClassRecord(*record, instanceID, allocator, mode) : nullptr;
}

Object* CreateObjectFromClassRecord(const RTTI& record, SInt32 instanceID, BaseAllocator* allocator,
                                    ObjectCreationMode mode)
{
    if (record.factory == nullptr)
        return nullptr;
    // The caller's allocator comes first, then the class's own, then the default one.
    if (allocator == nullptr)
        allocator = record.allocator != nullptr ? record.allocator : &GetDefaultAllocator();
    Object* object = record.factory(allocator, mode);
    if (object == nullptr)
        return nullptr;

    // With a given ID, the two default modes register the object and any other mode only sets the
    // ID. Without one, every mode but kCreateObjectDefaultNoLock goes through AllocateInstanceID.
    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        if (mode == kCreateObjectDefault)
            RegisterInstanceID(object);
        else if (mode == kCreateObjectDefaultNoLock)
            RegisterInstanceIDNoLock(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
        AllocateInstanceIDNoLock(object);
    else
        AllocateInstanceID(object);
    return object;
}

void DeleteObjectWithAllocator(Object* object)
{
    if (object == nullptr)
        return;
    // Read before the destructor runs, because the object's fields are gone afterwards. Without an
    // allocator the memory is not freed.
    BaseAllocator* allocator = object->GetAllocator();
    object->~Object();
    if (allocator != nullptr)
        allocator->Deallocate(object);
}

void DestroyObject(Object* object)
{
    if (object == nullptr)
        return;
    // Done while the object still has its ID, and before the registry lock is taken.
    if (object->IsPersistent())
    {
        if (PersistentObjectSource* source = GetPersistentObjectSource())
            source->UnregisterPersistentObject(object->GetInstanceID(), 1);
    }
    ObjectRegistryLock lock;
    DeleteObjectWithAllocator(object);
}

// Only stores the flag. DestroyObject does not look at it, so code that must refuse has to ask
// first.
void SetImmediateDestructionDisabled(bool disabled)
{
    gImmediateDestructionDisabled.store(disabled);
}

bool IsImmediateDestructionDisabled()
{
    return gImmediateDestructionDisabled.load();
}

// Returns the number of matches, not the vector's size: three matches added to a vector of two
// return 3 and leave five entries.
int Object::FindAllDerivedObjects(int classID, std::vector<Object*>* result)
{
    int count = 0;
    ForEachLiveObject(
        [&](Object* object)
        {
            if (!IsObjectDerivedFrom(object, classID))
                return;
            ++count;
            if (result != nullptr)
                result->push_back(object);
        });
    return count;
}

// Unlike pointers, the IDs can still be held and looked up after an object has been destroyed.
int FindObjectIDsOfClass(int classID, std::vector<SInt32>* result)
{
    int count = 0;
    ForEachLiveObject(
        [&](Object* object)
        {
            if (!IsObjectDerivedFrom(object, classID))
                return;
            ++count;
            if (result != nullptr)
                result->push_back(object->GetInstanceID());
        });
    return count;
}
