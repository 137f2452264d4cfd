#pragma once
// What the platform layer asks of the player above it: a full-screen movie
// and the web view pause the player while they cover the game, and resume it.
// The player installs the hook when it starts; until then a request does nothing.
// Main thread.

// state: 0 running, 2 paused with the scripts told (the player's pause states).
void RequestPlayerPause(int state);
void SetPlayerPauseHook(void (*setPlayerPause)(int state));
