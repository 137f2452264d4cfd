// Native bodies of ZorvaEngine.Object, ZorvaEngine.MonoBehaviour's constructor and
// ZorvaEngine.ScriptableObject.
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ManagedWrappers.h"

ScriptingBool Object_CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    return CompareBaseObjects(lhs, rhs);
}

// A behaviour's managed instance is bound to its engine object by the native side.
void MonoBehaviour__ctor(MonoObject* self) {}

void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self)
{
    CreateNativeScriptableObject(self);
}
