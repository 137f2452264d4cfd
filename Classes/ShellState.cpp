#include "Classes/ShellState.h"

#include <cstdio>

#include "Platform/PlatformViews.h"

namespace
{
ShellState gShellState;
}

ShellState& GetShellState()
{
    return gShellState;
}

void ResetShellState()
{
    gShellState = ShellState();
    // The shell turns the status bar with the GL view (ApplyPendingOrientation):
    // left turned, the next user of the window would draw for an orientation
    // the shell no longer holds.
    SetStatusBarOrientation(gShellState.appliedOrientation);
}

void ShellLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}
