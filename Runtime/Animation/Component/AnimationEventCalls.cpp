/*
 * Delivers a clip's event to script methods. FireAnimationEvent walks the game object's
 * components, finds the function by name on each script behaviour, lets PrepareArgument choose the
 * one possible argument from the parameter's type, and invokes the method through Mono. Script
 * code may destroy the objects involved, so instance IDs are taken before the call and resolved
 * again after it. The event record and its managed counterpart are linked only while the call
 * runs.
 */
#include "Runtime/Animation/Component/AnimationEventCalls.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Component/Animation.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoExceptionLog.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kSourceFile = "Runtime/Animation/AnimationEvent";

// The walk goes on after this message, so one event can log it for several behaviours.
void LogUnsupportedSignature(const MonoBehaviour& behaviour, const AnimationEvent& event)
{
    LogMessageString(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or "
                                  "1 parameters and the parameter can only be: string, float, int, enum, Object and "
                                  "AnimationEvent.",
                                  event.functionName.c_str(), behaviour.GetScriptClassName().c_str()),
                     0, kSourceFile, 117, kError, behaviour.GetInstanceID(), 0);
}

// The argument storage of one call.
struct EventArgument
{
    // The slot may point at this member or the next, so the struct has to stay in place until the
    // invoke returns.
    float number = 0.0f;
    SInt32 integer = 0;
    void* pointer = nullptr;
    // What Mono finds in its argument array: the address of the value for a float, int or enum,
    // but the object pointer itself for a reference type.
    void* slot = nullptr;
    // Tells a method without parameters from one that receives a null reference, since the slot is
    // null in both cases.
    bool passed = false;
    // Set only for an AnimationEvent parameter; it tells the caller that there is a link to undo
    // after the call.
    MonoObject* managedEvent = nullptr;
};

// Prepares the argument for the method's parameter; false for a signature events cannot call.
bool PrepareArgument(MonoMethod* method, AnimationEvent& event, AnimationState& state, EventArgument& argument)
{
    MonoMethodSignature* signature = mono_method_signature(method);
    const int count = static_cast<int>(mono_signature_get_param_count(signature));
    if (count == 0)
        return true;
    if (count > 1)
        return false;
    argument.passed = true;
    // A null iterator makes Mono start at the first parameter, the only one left possible here.
    void* iterator = nullptr;
    MonoType* type = mono_signature_get_params(signature, &iterator);
    MonoClass* parameter = mono_class_from_mono_type(type);
    const CommonScriptingClasses& classes = GetMonoManager().GetCommonClasses();
    if (parameter == classes.systemSingle)
    {
        argument.number = event.floatParameter;
        argument.slot = &argument.number;
    }
    else if (parameter == classes.systemInt32 || mono_class_is_enum(parameter))
    {
        // Enums share the integer path: an intParameter of 2 arrives as the enum value 2.
        argument.integer = event.intParameter;
        argument.slot = &argument.integer;
    }
    else if (parameter == classes.systemString)
    {
        // The length is passed explicitly, so the data is not searched for a terminator.
        argument.pointer = mono_string_new_len(mono_domain_get(), event.data.data(),
                                               static_cast<unsigned int>(event.data.size()));
        argument.slot = argument.pointer;
    }
    else if (classes.animationEvent != nullptr && parameter == classes.animationEvent)
    {
        // Made without its constructor: it points at this record only during the call.
        argument.managedEvent = mono_object_new(mono_domain_get(), classes.animationEvent);
        // The managed object reaches the native record through its first field. The caller nulls
        // that field after the call, so a script that keeps the object holds no stale address.
        ManagedFirstField<void*>(argument.managedEvent) = &event;
        event.stateSender = &state;
        argument.slot = argument.managedEvent;
    }
    else if (classes.engineObject != nullptr &&
             (parameter == classes.engineObject || mono_class_is_subclass_of(parameter, classes.engineObject, false)))
    {
        // Accepts the engine's base object class and classes derived from it; the false leaves
        // interfaces out of the test.
        argument.slot = ScriptingWrapperFor(event.objectReferenceParameter.Resolve());
    }
    else
        return false;
    return true;
}
} // namespace

bool FireAnimationEvent(AnimationEvent& event, AnimationState& state, Animation* animation)
{
    Zorva::GameObject* gameObject = animation != nullptr ? animation->GetGameObject() : nullptr;
    if (gameObject == nullptr || !gameObject->IsActive())
        return false;
    // The active check comes before this one, so an event without a function name still gives
    // false on an inactive game object and counts as handled otherwise.
    if (event.functionName.empty())
        return true;
    // The pointer may dangle once a script has run, so the object is found again by this ID after
    // each call.
    const SInt32 gameObjectID = gameObject->GetInstanceID();
    const AnimationClip* clip = state.GetClip();
    // The count is read anew in each round because a called function may add or remove components.
    for (int index = 0; gameObject != nullptr && index < gameObject->GetComponentCount(); ++index)
    {
        if (gameObject->GetComponentClassIDAtIndex(index) != ClassID_MonoBehaviour)
            continue;
        auto* behaviour = dynamic_zorva_cast<MonoBehaviour>(gameObject->GetComponentAtIndex(index));
        MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance == nullptr)
            continue;
        MonoMethod* method = behaviour->FindMethod(event.functionName.c_str());
        if (method == nullptr)
            continue;

        // Made afresh for each behaviour, as the same function name can have a different signature
        // in another script class.
        EventArgument argument;
        if (!PrepareArgument(method, event, state, argument))
        {
            LogUnsupportedSignature(*behaviour, event);
            continue;
        }
        const SInt32 behaviourID = behaviour->GetInstanceID();
        void* arguments[1] = {argument.slot};
        MonoObject* exception = nullptr;
        // An exception comes back through the last parameter instead of unwinding through this
        // loop, so the remaining behaviours still get their call.
        MonoObject* result =
            mono_runtime_invoke(method, instance, argument.passed ? arguments : nullptr,
                                &exception);
        // The function may have destroyed the clip that holds this record: ask first, then touch it.
        const bool clipGone = state.GetClip() != clip;
        if (argument.managedEvent != nullptr)
        {
            // The record lives in the clip, so it is written only while the state still has that
            // clip. The managed object is separate memory and is unlinked in both cases.
            if (!clipGone)
                event.stateSender = nullptr;
            ManagedFirstField<void*>(argument.managedEvent) = nullptr;
        }
        if (exception != nullptr)
            LogMonoException(reinterpret_cast<MonoException*>(exception), behaviourID, "");
        else if (result != nullptr)
        {
            // The behaviour may have destroyed itself during the call; looking it up by ID starts
            // the coroutine only on one that still exists.
            if (auto* alive = dynamic_zorva_cast<MonoBehaviour>(InstanceIDToObject(behaviourID)))
                alive->StartCoroutineFromResult(method, result);
        }
        // The function destroyed the Animation component (at once) or the clip
        // that holds this event: neither may be reached any more.
        if (state.IsOwnerDestroyed() || clipGone)
            break;
        // It may also have destroyed the game object or changed its components.
        gameObject = dynamic_zorva_cast<Zorva::GameObject>(InstanceIDToObject(gameObjectID));
    }
    return true;
}

void DeleteAnimationEventRecord(void* record)
{
    // The cast restores the real type so that the record's destructor runs and frees its strings;
    // deleting a void pointer would be undefined.
    delete static_cast<AnimationEvent*>(record);
}
