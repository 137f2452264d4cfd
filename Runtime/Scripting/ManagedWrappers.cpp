/*
 * Creates the managed wrappers of engine objects, binds them and finds the way back from wrapper
 * to object. A request first looks for a wrapper already bound, then allocates one from the
 * published vtable table and binds it under the object registry's lock. The way back takes the
 * cached pointer and falls back to the instance ID, which may load the object. The class tables
 * and engine image are shared globals that must be set before wrappers can be made. A host object
 * passes the object model's handle operations on to the Mono runtime.
 */
#include "Runtime/Scripting/ManagedWrappers.h"

#include <vector>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/ManagedWrapperHost.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// The tables are borrowed, not copied: the arrays must stay alive until they are replaced or
// cleared.
MonoClass* const* gClassesByClassID = nullptr;
MonoVTable* const* gVTablesByClassID = nullptr;
int gClassTableCount = 0;
MonoImage* gEngineImage = nullptr;

class MonoManagedWrapperHost : public ManagedWrapperHost
{
public:
    UInt32 NewStrongHandle(ManagedObject* object) override
    {
        // The second argument pins the object, so the collector neither frees nor moves it while
        // the handle exists.
        return mono_gchandle_new(ToMonoObject(object), true);
    }
    UInt32 NewWeakHandle(ManagedObject* object, bool trackResurrection) override
    {
        return mono_gchandle_new_weakref(ToMonoObject(object), trackResurrection);
    }
    ManagedObject* GetHandleTarget(UInt32 handle) override
    {
        // The target of a weak handle is null once the object has been collected.
        return ToManagedObject(mono_gchandle_get_target(handle));
    }
    void FreeHandle(UInt32 handle) override { mono_gchandle_free(handle); }
    void ClearCachedNativePointer(ManagedObject* wrapper) override
    {
        // From here on ManagedWrapperToObject no longer finds a cached pointer and goes by the
        // instance ID instead.
        EngineObjectFields(ToMonoObject(wrapper)).m_CachedPointer = nullptr;
    }
    void ClearRecordField(ManagedObject* wrapper) override { ManagedFirstField<void*>(ToMonoObject(wrapper)) = nullptr; }
};

MonoManagedWrapperHost gWrapperHost;
} // namespace

// A count of zero or less nulls both pointers along with the count, so the range checks below
// reject every class ID.
void SetScriptingClassTables(MonoClass* const* classes, MonoVTable* const* vtables, int count)
{
    gClassesByClassID = count > 0 ? classes : nullptr;
    gVTablesByClassID = count > 0 ? vtables : nullptr;
    gClassTableCount = count > 0 ? count : 0;
}

MonoClass* GetScriptingClassForClassID(int classID)
{
    if (classID < 0 || classID >= gClassTableCount)
        return nullptr;
    return gClassesByClassID[classID];
}

void SetScriptingEngineImage(MonoImage* image)
{
    gEngineImage = image;
}

MonoImage* GetScriptingEngineImage()
{
    return gEngineImage;
}

MonoObject* NewManagedWrapperForClassID(int classID)
{
    if (classID < 0 || classID >= gClassTableCount || gVTablesByClassID[classID] == nullptr)
        return nullptr;
    // Allocates without running a managed constructor; the native fields are filled in later by
    // BindManagedInstance.
    return mono_object_new_alloc_specific(gVTablesByClassID[classID]);
}

MonoObject* BindManagedInstance(MonoObject* wrapper, Object* object)
{
    ObjectRegistryLock lock;
    // Must be checked under the lock: another thread may have bound a wrapper since the caller
    // last looked.
    if (ManagedObject* existing = object->GetManagedWrapper())
        return ToMonoObject(existing);
    ManagedEngineObjectLayout& fields = EngineObjectFields(wrapper);
    fields.m_CachedPointer = object;
    fields.m_InstanceID = object->GetInstanceID();
    object->BindManagedWrapper(ToManagedObject(wrapper));
    return wrapper;
}

MonoObject* ScriptingWrapperFor(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (ManagedObject* wrapper = object->GetManagedWrapper())
        return ToMonoObject(wrapper);
    // A script behaviour's wrapper is its script instance, made only by the behaviour itself.
    const int classID = object->GetClassID();
    if (classID == ClassID_MonoBehaviour)
        return nullptr;
    MonoObject* wrapper = NewManagedWrapperForClassID(classID);
    // The check for a wrapper above runs without taking the lock here, so the result may be
    // another thread's wrapper rather than the new one.
    return wrapper ? BindManagedInstance(wrapper, object) : nullptr;
}

MonoObject* ScriptingWrapperForInstanceID(SInt32 instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return ScriptingWrapperFor(PPtr<Object>::FromInstanceID(instanceID).Resolve());
}

MonoObject* ScriptingWrapperForInstanceIDThreaded(SInt32 instanceID, bool threaded)
{
    if (!threaded)
        return ScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    Object* object = nullptr;
    {
        // Held from the lookup until the wrapper is bound. BindManagedInstance takes the lock
        // again on this path, so it has to be re-enterable by the same thread.
        ObjectRegistryLock lock;
        object = InstanceIDToObjectThreadSafe(instanceID);
        if (object != nullptr)
            return ScriptingWrapperFor(object);
    }
    // The lock's block has ended, so it is not held during the read. Without a source the object
    // stays null, and so does the result.
    if (PersistentObjectSource* source = GetPersistentObjectSource())
        object = source->ReadObjectThreaded(instanceID);
    return ScriptingWrapperFor(object);
}

Object* ManagedWrapperToObject(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    if (Object* cached = GetManagedCachedPointer(wrapper))
        return cached;
    return PPtr<Object>::FromInstanceID(GetManagedInstanceID(wrapper)).Resolve();
}

bool CompareBaseObjects(MonoObject* left, MonoObject* right)
{
    const bool leftDead = ManagedWrapperToObject(left) == nullptr;
    const bool rightDead = ManagedWrapperToObject(right) == nullptr;
    // Deciding dead sides first also keeps a null wrapper away from the ID comparison below. Null
    // against a wrapper whose object cannot be resolved gives true.
    if (leftDead || rightDead)
        return leftDead && rightDead;
    return GetManagedInstanceID(left) == GetManagedInstanceID(right);
}

void InstallScriptingWrapperHost(bool install)
{
    SetManagedWrapperHost(install ? &gWrapperHost : nullptr);
}
