#pragma once
// What the script bindings of Animation, AnimationState and AnimationEvent
// need of the animation subsystem, which installs these functions when it
// starts. The bindings resolve and check their arguments themselves and call
// here only with live objects and valid indexes.
//
// With an entry missing, the bindings behave as for an animation that has no
// states: lookups give null, counts 0, queries false, commands do nothing (so
// Play and CrossFade log the state as not found). The component lives above
// this library: the bindings resolve it by its class ID and pass it as the
// Behaviour it derives from. Main thread only.
#include <string>

#include "Runtime/Utilities/BaseTypes.h"

class Behaviour;
class AnimationState;
class Transform;

struct AnimationScriptingHooks
{
    // The state with exactly that name, or null; builds the states from the clips first.
    AnimationState* (*getState)(Behaviour& animation, const std::string& name) = nullptr;
    // Builds the states when needed, then their number.
    int (*getStateCount)(Behaviour& animation) = nullptr;
    // 0 <= index < getStateCount.
    AnimationState* (*getStateAtIndex)(Behaviour& animation, int index) = nullptr;
    // The word in which the state keeps the runtime handle of its managed object.
    UInt32* (*getStateScriptingHandle)(AnimationState& state) = nullptr;

    // Clones the state, marks the copy queued and cross-fades to it or appends it to the play queue.
    void (*playQueued)(Behaviour& animation, AnimationState& state, float fadeLength, bool crossFade,
                       int queueMode) = nullptr;
    void (*crossFade)(Behaviour& animation, AnimationState& state, float fadeLength, int playMode) = nullptr;
    // The named state, or a queued copy of it, is enabled.
    bool (*isPlaying)(Behaviour& animation, const std::string& name) = nullptr;
    bool (*isAnyPlaying)(Behaviour& animation) = nullptr;
    // Time 0 for the named state; nothing without states or without a match.
    void (*rewind)(Behaviour& animation, const std::string& name) = nullptr;
    // Stores the default and sets it on every existing state.
    void (*setWrapMode)(Behaviour& animation, int wrapMode) = nullptr;

    void (*setStateSpeed)(AnimationState& state, float speed) = nullptr;
    // Stores the layer and marks the state's layer changed.
    void (*setStateLayer)(AnimationState& state, int layer) = nullptr;
    // Adds to the mixing set and marks it changed.
    void (*addMixingTransform)(AnimationState& state, Transform& transform, bool recursive) = nullptr;

    // Deletes an animation event record with its function name and string parameter.
    void (*deleteEvent)(void* record) = nullptr;
};

AnimationScriptingHooks& GetAnimationScriptingHooks();
