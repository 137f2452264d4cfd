#pragma once
// Installs what the Animation component provides to the layers below it: the
// script bindings of Animation and AnimationState, and gameObject.SampleAnimation.
// Call once at start-up.
void InstallAnimationComponentHooks();
