// Native bodies of the test assembly's internal calls.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "TestInternalCalls.h"

// Goes up by one for each Guard destroyed. Read before and after a call, it tells whether the
// native frame was unwound.
int gTestGuardDestructions = 0;

namespace
{
struct Guard
{
    ~Guard() { ++gTestGuardDestructions; }
};
} // namespace

SInt32 NativeProbe_Raise(SInt32 kind, MonoString* message)
{
    // Built before the text, so it is destroyed after it, both when a raise unwinds the frame and
    // on the plain return of an unlisted kind: kind 9 returns 9 and still adds one to the count.
    Guard guard;
    const std::string text = MonoStringToStdString(message);
    // No case has a break: each raise has to leave the function, or control would run into the
    // next case.
    switch (kind)
    {
    case 0:
        RaiseZorvaException("%s", text.c_str());
    case 1:
        RaiseNullExceptionObject(nullptr);
    case 2:
        RaiseNullException("%s", text.c_str());
    case 3:
        RaiseOutOfRangeException("%s", text.c_str());
    case 4:
        RaiseSecurityException("%s", text.c_str());
    case 5:
        RaiseSystemException("ArgumentException", "%s", text.c_str());
    default:
        return kind;
    }
}

Vector3f NativeProbe_INTERNAL_CALL_Scale(Vector3f* value, float factor)
{
    return *value * factor;
}

void NativeProbe_INTERNAL_get_unitY(Vector3f* value)
{
    *value = Vector3f(0.0f, 1.0f, 0.0f);
}

SInt32 NativeProbe_ResolveTag(MonoString* name)
{
    return SInt32(ResolveTagOrRaise(name));
}

void BehaviourProbe_DestroyGameObjectNow(MonoObject* component)
{
    auto* native = ManagedWrapperToObject<Zorva::Component>(component);
    // The raise has to leave here, since the next statement uses native without a further check.
    if (native == nullptr || native->GetGameObject() == nullptr)
        RaiseNullExceptionObject(component);
    DestroyObjectAndComponents(native->GetGameObject(), true);
}

void BehaviourProbe_SetEnabled(MonoObject* behaviour, ScriptingBool enabled)
{
    auto* native = ManagedWrapperToObject<Behaviour>(behaviour);
    if (native == nullptr)
        RaiseNullExceptionObject(behaviour);
    // Any nonzero ScriptingBool counts as true, not just 1.
    native->SetEnabled(enabled != 0);
}

void BehaviourProbe_SetGameObjectActive(MonoObject* component, ScriptingBool active)
{
    auto* native = ManagedWrapperToObject<Zorva::Component>(component);
    if (native == nullptr || native->GetGameObject() == nullptr)
        RaiseNullExceptionObject(component);
    if (active)
        native->GetGameObject()->Activate();
    else
        native->GetGameObject()->Deactivate(kDeactivateFromScript);
}
