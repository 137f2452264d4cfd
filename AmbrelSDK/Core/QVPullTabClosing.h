#pragma once
// What to do when the pull tab on screen next closes for good. The script
// bridge resumes the player it paused for a pull tab through this; the
// session reports the closing. Main thread only.
#include <functional>

// Runs once at the next closing, then is forgotten; a later call replaces it.
void QVRunWhenPullTabClosesForGood(std::function<void()> action);
// Called by the session when its pull tab has closed for good.
void QVPullTabClosedForGood();
