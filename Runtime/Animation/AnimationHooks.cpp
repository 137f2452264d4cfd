/*
 * Routes clip changes to AnimationState::OnClipChanged through a callback set at start-up.
 */
#include "Runtime/Animation/AnimationHooks.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"

void InstallAnimationHooks()
{
    AnimationClip::SetClipChangedCallback(&AnimationState::OnClipChanged);
}
