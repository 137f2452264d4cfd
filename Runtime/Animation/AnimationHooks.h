#pragma once
// Connects the animation classes to each other at start-up: the clips tell
// their playing states of reloads and destruction. Called once, before any
// clip is loaded.
void InstallAnimationHooks();
