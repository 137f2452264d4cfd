#pragma once
// The device shell's process-wide state, shared by the application delegate,
// the GL surface and the orientation code. Main thread only.
#include <cstdarg>

class DisplayLink;

struct ShellState
{
    bool systemIs30OrLater = false;
    bool systemIs31OrLater = false;
    DisplayLink* displayLink = nullptr;
    bool accelerometerReadingSeen = false; // never cleared
    int accelerometerCountdown = 0;
    bool resignedActive = false;
    bool engineRotates = false; // the engine, not the platform, turns the GL view
    bool glViewReady = false;
    bool presentSuppressed = false;
    bool relayoutOnRotate = false;
    int appliedOrientation = 1;
    int autoRotateCandidate = 0;
};

ShellState& GetShellState();
// Back to the start values, the status bar's orientation with them (tests).
void ResetShellState();

// The shell's own console lines: standard output, flushed at once.
void ShellLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
