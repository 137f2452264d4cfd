#pragma once
// The calls a clip's events make into the script behaviours of the animated
// game object. Main thread only.
class Animation;
class AnimationState;
struct AnimationEvent;

// Calls the event's function on every script behaviour of the animation's game
// object that defines it, in component order. False when the game object is
// not active (nothing is called). A function may destroy the game object or
// its components: the walk ends when the game object, the Animation component
// or the clip is gone.
bool FireAnimationEvent(AnimationEvent& event, AnimationState& state, Animation* animation);

// Deletes an event record owned by a managed AnimationEvent object.
void DeleteAnimationEventRecord(void* record);
