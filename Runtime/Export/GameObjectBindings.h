#pragma once
// What ZorvaEngine.GameObject's bindings need of the animation module, which
// sits beside the script host rather than below it: the module installs its
// clip sampling at start-up. Until then gameObject.SampleAnimation does nothing.
#include "Runtime/BaseClasses/GameObject.h"

// Samples the clip (class AnimationClip) onto the game object's hierarchy at
// the time, with the clip's own wrap mode.
typedef void SampleAnimationFunction(Zorva::GameObject& gameObject, Object& clip, float time);
void SetSampleAnimationFunction(SampleAnimationFunction* function);
