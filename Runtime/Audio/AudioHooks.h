#pragma once
// Connects the audio subsystem to the player loop (update, fixed update and
// the player's pause) and to the script bindings (the output rate). Called
// once at start-up.
void InstallAudioHooks();
