#pragma once
// What the object model needs of the script runtime to keep an object's
// script-side wrapper: GC handles and the wrapper's cached native pointer.
// The script host installs its implementation at start-up; until then (and in
// tools that run no scripts) the do-nothing host below answers: no handles,
// no targets.
#include "Runtime/Utilities/BaseTypes.h"

struct ManagedObject;

class ManagedWrapperHost
{
public:
    virtual ~ManagedWrapperHost() = default;
    // A strong handle that also pins the object.
    virtual UInt32 NewStrongHandle(ManagedObject* object) = 0;
    // A weak handle; trackResurrection keeps it valid through finalisation.
    virtual UInt32 NewWeakHandle(ManagedObject* object, bool trackResurrection) = 0;
    virtual ManagedObject* GetHandleTarget(UInt32 handle) = 0;
    virtual void FreeHandle(UInt32 handle) = 0;
    // Writes null into the wrapper's cached native-object field, so the script
    // side finds the native object again by instance ID.
    virtual void ClearCachedNativePointer(ManagedObject* wrapper) = 0;
    // Writes null into the first field of a wrapper that stands for a native
    // record which is not an engine object (an animation state).
    virtual void ClearRecordField(ManagedObject* wrapper) = 0;
};

class NullManagedWrapperHost : public ManagedWrapperHost
{
public:
    UInt32 NewStrongHandle(ManagedObject*) override { return 0; }
    UInt32 NewWeakHandle(ManagedObject*, bool) override { return 0; }
    ManagedObject* GetHandleTarget(UInt32) override { return nullptr; }
    void FreeHandle(UInt32) override {}
    void ClearCachedNativePointer(ManagedObject*) override {}
    void ClearRecordField(ManagedObject*) override {}
};

// Null restores the do-nothing host.
void SetManagedWrapperHost(ManagedWrapperHost* host);
ManagedWrapperHost& GetManagedWrapperHost();
