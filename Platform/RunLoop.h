#pragma once
// The main thread's run loop: actions performed after a delay (timed on the
// platform clock, Platform/Clock.h) and the URL connections. The shell runs it
// once between frames, as the phone's run loop delivers its sources then.
// Main thread only.
#include <cstdint>
#include <functional>

// The owner only serves to cancel; the action runs once, on a later run.
void PerformAfterDelay(const void* owner, double seconds, std::function<void()> action);
// The same, due when the platform clock reads dueTicks (GetClockTicks), for a
// caller that keeps its own times in ticks and must fire exactly on them.
void PerformAtClockTicks(const void* owner, int64_t dueTicks, std::function<void()> action);
// Drops the owner's actions that have not run yet, its repeating timers too.
void CancelPerforms(const void* owner);
// The platform's "perform on the main thread without waiting": the action runs
// at the next run of the run loop, even when asked from the main thread. The
// one call any thread may make: actions from other threads wait in a locked
// queue until the main thread's next run takes them, in the order asked.
void PerformOnMainThreadWithoutWaiting(const void* owner, std::function<void()> action);

// A repeating timer: fires every interval seconds from now while the run loop
// runs; a run that comes late fires it once and the next fire is the next
// multiple of the interval after that run. Answers a non-zero id.
int ScheduleRepeatingTimer(const void* owner, double interval, std::function<void()> action);
void InvalidateTimer(int id);
bool IsTimerValid(int id);
int GetPendingPerformCount();
// Runs the actions now due (in the order they fall due), then services the URL connections.
void RunMainRunLoopOnce();
