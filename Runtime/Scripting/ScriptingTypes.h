#pragma once
// The embedded CLI runtime's embedding interface as the engine uses it, and
// the layout of a managed engine object (ZorvaEngine.Object): after the
// runtime's object header, m_InstanceID (signed 32-bit) and m_CachedPointer
// (the engine object's address, null when unbound or destroyed). The script
// host checks this layout against the loaded engine assembly at start-up.
//
// The object model knows managed objects and classes only as the opaque
// ManagedObject and ManagedClass; they are the runtime's MonoObject and MonoClass.
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/image.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-gc.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>

#include "Runtime/Utilities/BaseTypes.h"

class Object;
struct ManagedObject;
struct ManagedClass;

// Exported by the runtime library without a declaration in its public headers.
extern "C"
{
    void mono_set_defaults(int verboseLevel, uint32_t optimizations);
    uint32_t mono_parse_default_optimizations(const char* options);
}

// The runtime's one-byte boolean of internal calls: any non-zero value is true.
typedef MonoBoolean ScriptingBool;

struct ManagedEngineObjectLayout
{
    MonoObject header;
    SInt32 m_InstanceID;
    Object* m_CachedPointer;
};

inline ManagedEngineObjectLayout& EngineObjectFields(MonoObject* object)
{
    return *reinterpret_cast<ManagedEngineObjectLayout*>(object);
}
inline SInt32 GetManagedInstanceID(MonoObject* object)
{
    return EngineObjectFields(object).m_InstanceID;
}
inline Object* GetManagedCachedPointer(MonoObject* object)
{
    return EngineObjectFields(object).m_CachedPointer;
}

inline MonoObject* ToMonoObject(ManagedObject* object)
{
    return reinterpret_cast<MonoObject*>(object);
}
inline ManagedObject* ToManagedObject(MonoObject* object)
{
    return reinterpret_cast<ManagedObject*>(object);
}
inline MonoClass* ToMonoClass(ManagedClass* klass)
{
    return reinterpret_cast<MonoClass*>(klass);
}
inline ManagedClass* ToManagedClass(MonoClass* klass)
{
    return reinterpret_cast<ManagedClass*>(klass);
}
