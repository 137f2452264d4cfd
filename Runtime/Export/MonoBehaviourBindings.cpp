// Native bodies of ZorvaEngine.MonoBehaviour's coroutine calls and ZorvaEngine.Coroutine.
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

MonoObject* MonoBehaviour_StartCoroutine_Auto(MonoObject* self, MonoObject* routine)
{
    // The routine is tested before the behaviour, so with both missing the routine's exception is
    // the one raised. It names no object, while the one below passes the wrapper.
    if (routine == nullptr)
        RaiseNullExceptionObject(nullptr);
    MonoBehaviour* behaviour = ManagedWrapperToObject<MonoBehaviour>(self);
    if (behaviour == nullptr)
        RaiseNullExceptionObject(self);
    return behaviour->StartCoroutineManaged(routine);
}

void MonoBehaviour_StopAllCoroutines(MonoObject* self)
{
    MonoBehaviour* behaviour = ManagedWrapperToObject<MonoBehaviour>(self);
    // A dead wrapper raises instead of counting as having nothing to stop.
    if (behaviour == nullptr)
        RaiseNullExceptionObject(self);
    behaviour->StopAllCoroutines();
}

// The finaliser of the managed handle, on the runtime's finaliser thread.
void Coroutine_ReleaseCoroutine(MonoObject* self)
{
    // The native pointer is read straight from the handle's first field, so that field must stay
    // first in the managed class.
    Coroutine* coroutine = ManagedFirstField<Coroutine*>(self);
    Coroutine::ReleaseFromManaged(coroutine);
}
