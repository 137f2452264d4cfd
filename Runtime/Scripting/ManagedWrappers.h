#pragma once
// Managed wrappers: the script-side objects that stand for engine objects.
//
// An engine object keeps its wrapper and a runtime handle on it (Object::
// BindManagedWrapper); the wrapper keeps the object's instance ID and its
// address (m_CachedPointer). Wrappers are made on first request from the
// managed class that stands for the object's class; binding one takes the
// object registry's lock, so a wrapper made on the loading thread and one made
// on the main thread for the same object cannot both be bound.
//
// The script manager publishes its class tables and the engine image here
// when it (re)builds them, so that wrapper creation needs no manager lookup.
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Class tables indexed by engine class ID; count 0 clears them.
void SetScriptingClassTables(MonoClass* const* classes, MonoVTable* const* vtables, int count);
MonoClass* GetScriptingClassForClassID(int classID);
void SetScriptingEngineImage(MonoImage* image);
// Entry 0 of the script manager's images, or null.
MonoImage* GetScriptingEngineImage();

// A new, unbound wrapper of the managed class that stands for the engine
// class; null when the class has none or the tables do not reach it.
MonoObject* NewManagedWrapperForClassID(int classID);
// The object's wrapper, made and bound on first request; null for null, for a
// script behaviour without instance and for a class without managed class.
MonoObject* ScriptingWrapperFor(Object* object);
// Binds the wrapper to the object unless it already has one, which is then
// returned instead (the given wrapper stays unbound).
MonoObject* BindManagedInstance(MonoObject* wrapper, Object* object);
// 0 gives null; the object is loaded on demand.
MonoObject* ScriptingWrapperForInstanceID(SInt32 instanceID);
// threaded: called away from the main thread (the loading thread).
MonoObject* ScriptingWrapperForInstanceIDThreaded(SInt32 instanceID, bool threaded);

// The engine object behind a wrapper: the cached pointer when set, else the
// instance ID resolved (loading on demand); null for null.
Object* ManagedWrapperToObject(MonoObject* wrapper);
// The same, refusing an object resolved by instance ID whose class does not
// derive from T (a cached pointer is taken without a class test).
template <class T> T* ManagedWrapperToObject(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    if (Object* cached = GetManagedCachedPointer(wrapper))
        return static_cast<T*>(cached);
    return dynamic_zorva_cast<T>(ManagedWrapperToObject(wrapper));
}

// Engine-object equality as scripts see it: a side is dead when it is null or
// no engine object is behind it; two dead sides are equal, a dead and a live
// one are not, two live ones are equal when their instance IDs are.
bool CompareBaseObjects(MonoObject* left, MonoObject* right);

// Installs the runtime's GC handles as the object model's wrapper host; false
// restores the do-nothing host. The cached-pointer field offset is fixed by
// ManagedEngineObjectLayout.
void InstallScriptingWrapperHost(bool install);
