#pragma once
// Shared between the player's start-up and its loop; not for other callers.

// The loop's own state back to start-up: not running, the next frame skips its
// presentation, statistics cleared.
void ResetPlayerLoopState();
