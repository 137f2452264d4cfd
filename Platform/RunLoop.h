#pragma once
// The main thread's run loop: actions performed after a delay (timed on the
// platform clock, Platform/Clock.h) and the URL connections. The shell runs it
// once between frames, as the phone's run loop delivers its sources then.
// Main thread only.
#include <functional>

// The owner only serves to cancel; the action runs once, on a later run.
void PerformAfterDelay(const void* owner, double seconds, std::function<void()> action);
// Drops the owner's actions that have not run yet.
void CancelPerforms(const void* owner);
int GetPendingPerformCount();
// Runs the actions now due (in the order they fall due), then services the URL connections.
void RunMainRunLoopOnce();
