// Native bodies of ZorvaEngine.Animation, AnimationState, AnimationCurve and
// AnimationEvent. The component and state work goes through the hooks of
// AnimationScriptingHooks.h; the curves are the engine's AnimationCurve.
#include <algorithm>
#include <vector>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Export/AnimationScriptingHooks.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

// Carries script calls on animation components, states, curves and events into the engine. Calls
// on components, states and curves first resolve the managed object to a native one and raise when
// there is none; the curve's constructor and finaliser work on the record field itself. Component
// and state calls then go through the function table returned here, a single static instance whose
// entries start null, so each entry is tested before use. Curve calls work directly on an
// AnimationCurve that the managed object owns from Init to Cleanup.
AnimationScriptingHooks& GetAnimationScriptingHooks()
{
    static AnimationScriptingHooks hooks;
    return hooks;
}

namespace
{
// AnimationState, AnimationCurve and AnimationEvent keep their native record
// in the first field after the object header.
template <class T> T*& ManagedRecord(MonoObject* object)
{
    // A reference to the field, not a copy, so callers can store a record as well as read it. The
    // cast is unchecked: T has to match what the managed class holds, and object is not tested for
    // null here.
    return ManagedFirstField<T*>(object);
}

// The component lives above this library: resolved by its class ID, seen as a Behaviour.
Behaviour& ResolveAnimation(MonoObject* self)
{
    Object* object = ManagedWrapperToObject(self);
    // The class check is what makes the static_cast below valid: a wrapper around another kind of
    // native object is reported as null. The code after the raise relies on it not returning.
    if (object == nullptr || !IsObjectDerivedFrom(object, ClassID_Animation))
        RaiseNullExceptionObject(self);
    return *static_cast<Behaviour*>(object);
}

AnimationState& ResolveState(MonoObject* self)
{
    // A null self and a state whose record was never stored end in the same exception.
    AnimationState* state = self != nullptr ? ManagedRecord<AnimationState>(self) : nullptr;
    if (state == nullptr)
        RaiseNullExceptionObject(self);
    return *state;
}

// A curve made by a constructor always has its record; one made without
// (reflection, a failed Init) must not reach the native side as null.
AnimationCurve& ResolveCurve(MonoObject* self)
{
    AnimationCurve* curve = self != nullptr ? ManagedRecord<AnimationCurve>(self) : nullptr;
    if (curve == nullptr)
        RaiseNullExceptionObject(self);
    return *curve;
}

void CheckKeyIndex(const AnimationCurve& curve, int index)
{
    // With 3 keys, index 2 passes and 3 raises. On an empty curve no index passes.
    if (index < 0 || index >= curve.GetKeyCount())
        RaiseOutOfRangeException("%s", "");
}

AnimationState* FindState(Behaviour& animation, const std::string& name)
{
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    // Null stands for an unknown name and for a missing hook alike; callers treat both as not
    // found.
    return hooks.getState != nullptr ? hooks.getState(animation, name) : nullptr;
}

// Lines as the component logs them: 426 on the cross-fade path, 435 on the queue path.
enum
{
    kCrossFadeNotFoundLine = 426,
    kQueueNotFoundLine = 435,
};

void LogStateNotFound(Behaviour& animation, const std::string& name, int line)
{
    std::string message =
        FormatString("The animation state %s could not be played because it couldn't be found!\n"
                     "Please attach an animation clip with the name '%s' or call this function "
                     "only for existing animations.",
                     name.c_str(), name.c_str());
    LogMessageString(message, 0, "Runtime/Animation/Animation", line, kError, animation.GetInstanceID(), 0);
}

// The state's managed object, kept by the state and made again once collected.
MonoObject* TrackedStateReference(AnimationState* state)
{
    // A lookup that found nothing reaches script as a null reference, not as an exception.
    if (state == nullptr)
        return nullptr;
    MonoClass* klass = mono_class_from_name(GetScriptingEngineImage(), "ZorvaEngine", "AnimationState");
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    // The address of the state's own word, not its value, so that a newly made handle can be kept
    // in the state.
    UInt32* handle =
        hooks.getStateScriptingHandle != nullptr ? hooks.getStateScriptingHandle(*state) : nullptr;
    if (handle != nullptr)
        return GetOrCreateHeldObject(*handle, state, klass);
    // A state that keeps no handle gets a fresh object each time; equality compares records.
    MonoObject* object = mono_object_new(mono_domain_get(), klass);
    // Without this store ResolveState would raise on every later call made through the object.
    ManagedRecord<AnimationState>(object) = state;
    return object;
}

void SetKeysFromArray(AnimationCurve& curve, MonoArray* keys)
{
    const int count = GetMonoArrayLengthOrZero(keys);
    std::vector<Keyframe> sorted(count);
    // Element 0 of an empty array must not be addressed, so the copy is skipped at length 0. The
    // elements are read as raw Keyframe values, which requires the managed and native layouts to
    // match.
    if (count > 0)
        std::copy_n(reinterpret_cast<const Keyframe*>(mono_array_addr_with_size(keys, sizeof(Keyframe), 0)),
                    count, sorted.begin());
    // Script may pass keys in any order: times 2, 0, 1 become 0, 1, 2. Only the copy is sorted, so
    // the script's array keeps its order. std::sort is not stable, so keys with equal times may
    // change places.
    std::sort(sorted.begin(), sorted.end(),
              [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    curve.SetKeys(sorted.data(), count);
}
} // namespace

// ---------------------------------------------------------------------------
// Animation

ScriptingBool Animation_Play(MonoObject* self, MonoString* animation, SInt32 mode)
{
    Behaviour& component = ResolveAnimation(self);
    std::string name = MonoStringToStdString(animation);
    AnimationState* state = FindState(component, name);
    // Nothing was played: the caller learns so.
    if (state == nullptr)
    {
        // The logged line follows the path the call would have taken: mode 1 gives 435, any other
        // mode 426.
        LogStateNotFound(component, name, mode == 1 ? kQueueNotFoundLine : kCrossFadeNotFoundLine);
        return false;
    }
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    // Play mode 1 queues a copy of the state; every other mode cross-fades at once.
    if (mode == 1)
    {
        // crossFade is false and the fade length 0, which asks the hook to append the copy to the
        // play queue instead of blending to it.
        if (hooks.playQueued != nullptr)
            hooks.playQueued(component, *state, 0.0f, false, 0);
    }
    else if (hooks.crossFade != nullptr)
        hooks.crossFade(component, *state, 0.0f, mode);
    // True tells script that the state was found; a missing playback hook does not change the
    // answer.
    return true;
}

void Animation_CrossFade(MonoObject* self, MonoString* animation, float fadeLength, SInt32 mode)
{
    Behaviour& component = ResolveAnimation(self);
    std::string name = MonoStringToStdString(animation);
    AnimationState* state = FindState(component, name);
    if (state == nullptr)
    {
        LogStateNotFound(component, name, kCrossFadeNotFoundLine);
        return;
    }
    // Unlike Play, this path gives mode 1 no special meaning: the value goes to the hook as it
    // came, and nothing is queued here.
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    if (hooks.crossFade != nullptr)
        hooks.crossFade(component, *state, fadeLength, mode);
}

ScriptingBool Animation_IsPlaying(MonoObject* self, MonoString* name)
{
    Behaviour& component = ResolveAnimation(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    // Without the hook the && stops early, so the answer is false and the name is not even
    // converted.
    return hooks.isPlaying != nullptr && hooks.isPlaying(component, MonoStringToStdString(name));
}

ScriptingBool Animation_get_isPlaying(MonoObject* self)
{
    Behaviour& component = ResolveAnimation(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    return hooks.isAnyPlaying != nullptr && hooks.isAnyPlaying(component);
}

void Animation_Internal_RewindByName(MonoObject* self, MonoString* name)
{
    Behaviour& component = ResolveAnimation(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    // No state is looked up first, so an unknown name is not logged here as it is by Play and
    // CrossFade.
    if (hooks.rewind != nullptr)
        hooks.rewind(component, MonoStringToStdString(name));
}

void Animation_set_wrapMode(MonoObject* self, SInt32 value)
{
    Behaviour& component = ResolveAnimation(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    if (hooks.setWrapMode != nullptr)
        hooks.setWrapMode(component, value);
}

SInt32 Animation_GetStateCount(MonoObject* self)
{
    Behaviour& component = ResolveAnimation(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    // The hook builds the states when needed, so asking for the count can change the component.
    return hooks.getStateCount != nullptr ? hooks.getStateCount(component) : 0;
}

MonoObject* Animation_GetStateAtIndex(MonoObject* self, SInt32 index)
{
    Behaviour& component = ResolveAnimation(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    // The count is fetched again on each call because states may have come or gone since script
    // last asked. With 2 states, 0 and 1 pass and 2 raises; without the count hook it is 0 and any
    // index raises.
    int count = hooks.getStateCount != nullptr ? hooks.getStateCount(component) : 0;
    if (index < 0 || index >= count || hooks.getStateAtIndex == nullptr)
        RaiseZorvaException("Animation State out of bounds!");
    return TrackedStateReference(hooks.getStateAtIndex(component, index));
}

MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    Behaviour& component = ResolveAnimation(self);
    // An unknown name gives null without a log line, so script can use this to test whether a
    // state exists.
    return TrackedStateReference(FindState(component, MonoStringToStdString(name)));
}

// ---------------------------------------------------------------------------
// AnimationState

void AnimationState_set_speed(MonoObject* self, float value)
{
    AnimationState& state = ResolveState(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    if (hooks.setStateSpeed != nullptr)
        hooks.setStateSpeed(state, value);
}

void AnimationState_set_layer(MonoObject* self, SInt32 value)
{
    AnimationState& state = ResolveState(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    if (hooks.setStateLayer != nullptr)
        hooks.setStateLayer(state, value);
}

void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* mix, ScriptingBool recursive)
{
    AnimationState& state = ResolveState(self);
    Transform* transform = ManagedWrapperToObject<Transform>(mix);
    // Checked before the hook is looked at, so a missing transform raises even when no hook is
    // installed. The hook takes a reference and could not be given null.
    if (transform == nullptr)
        RaiseNullExceptionObject(mix);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    if (hooks.addMixingTransform != nullptr)
        hooks.addMixingTransform(state, *transform, recursive != 0);
}

// ---------------------------------------------------------------------------
// AnimationCurve

void AnimationCurve_Init(MonoObject* self, MonoArray* keys)
{
    AnimationCurve*& record = ManagedRecord<AnimationCurve>(self);
    // A record that is already there is reused, so a second constructor call does not leak the
    // first curve.
    if (record == nullptr)
        record = new AnimationCurve();
    // Null keys leave the curve as it is: a new one as its constructor made it, a reused one with
    // the keys it had.
    if (keys != nullptr)
        SetKeysFromArray(*record, keys);
}

// The finaliser, on the runtime's finaliser thread; the curve is no one else's.
void AnimationCurve_Cleanup(MonoObject* self)
{
    AnimationCurve*& record = ManagedRecord<AnimationCurve>(self);
    // Deleting null does nothing, so an object whose Init never ran needs no test here.
    delete record;
    // Once cleared, a later call on the object raises in ResolveCurve instead of using freed
    // memory.
    record = nullptr;
}

void AnimationCurve_SetKeys(MonoObject* self, MonoArray* keys)
{
    // Replaces the whole key list. Unlike Init this never creates a record: a curve without one
    // raises.
    SetKeysFromArray(ResolveCurve(self), keys);
}

MonoArray* AnimationCurve_GetKeys(MonoObject* self)
{
    const AnimationCurve& curve = ResolveCurve(self);
    // Script receives a new managed array, so editing its elements leaves the curve alone until
    // the array is passed back through SetKeys.
    return NewManagedArrayFromData(curve.GetKeys().data(), curve.GetKeyCount(),
                                   GetMonoManager().GetCommonClasses().keyframe);
}

Keyframe AnimationCurve_GetKey_Internal(MonoObject* self, SInt32 index)
{
    const AnimationCurve& curve = ResolveCurve(self);
    CheckKeyIndex(curve, index);
    return curve.GetKey(index);
}

SInt32 AnimationCurve_get_length(MonoObject* self)
{
    return ResolveCurve(self).GetKeyCount();
}

SInt32 AnimationCurve_INTERNAL_CALL_AddKey_Internal(MonoObject* self, Keyframe* key)
{
    return ResolveCurve(self).AddKey(*key);
}

SInt32 AnimationCurve_AddKey(MonoObject* self, float time, float value)
{
    // Script gives only a time and a value here, so the curve works out the tangents; the Keyframe
    // version above passes on the key as script filled it in.
    return ResolveCurve(self).AddKeyAndSmooth(time, value);
}

SInt32 AnimationCurve_INTERNAL_CALL_MoveKey(MonoObject* self, SInt32 index, Keyframe* key)
{
    AnimationCurve& curve = ResolveCurve(self);
    CheckKeyIndex(curve, index);
    // Only the old index is checked. The key may carry a new time, so script should go on with the
    // index returned, not the one it passed.
    return curve.MoveKey(index, *key);
}

void AnimationCurve_RemoveKey(MonoObject* self, SInt32 index)
{
    AnimationCurve& curve = ResolveCurve(self);
    CheckKeyIndex(curve, index);
    // The range is half open: index 2 becomes 2 to 3 and takes out that one key.
    curve.RemoveKeys(index, index + 1);
}

void AnimationCurve_SmoothTangents(MonoObject* self, SInt32 index, float weight)
{
    AnimationCurve& curve = ResolveCurve(self);
    CheckKeyIndex(curve, index);
    // Only the index is checked; weight reaches the curve as script gave it.
    curve.SmoothTangent(index, weight);
}

float AnimationCurve_Evaluate(MonoObject* self, float time)
{
    return ResolveCurve(self).Evaluate(time);
}

void AnimationCurve_set_preWrapMode(MonoObject* self, SInt32 value)
{
    // Script's wrap mode number is stored as the curve's infinity setting without translation, and
    // the getter below returns that setting in the same way.
    ResolveCurve(self).SetPreInfinity(value);
}

void AnimationCurve_set_postWrapMode(MonoObject* self, SInt32 value)
{
    ResolveCurve(self).SetPostInfinity(value);
}

SInt32 AnimationCurve_get_preWrapMode(MonoObject* self)
{
    return ResolveCurve(self).GetPreInfinity();
}

SInt32 AnimationCurve_get_postWrapMode(MonoObject* self)
{
    return ResolveCurve(self).GetPostInfinity();
}

// ---------------------------------------------------------------------------
// AnimationEvent

// The finaliser: the record goes with its managed event.
void AnimationEvent_Destroy(MonoObject* self)
{
    // The record's type is not known here, so it is held as void and only the hook can delete it
    // along with its strings.
    void*& record = ManagedRecord<void>(self);
    AnimationScriptingHooks& hooks = GetAnimationScriptingHooks();
    if (record != nullptr && hooks.deleteEvent != nullptr)
        hooks.deleteEvent(record);
    // Cleared so that a second call finds null and does not delete the record again.
    record = nullptr;
}
