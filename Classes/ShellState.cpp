#include "Classes/ShellState.h"

#include <cstdio>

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
}

void ShellLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vfprintf(stdout, format, args);
    va_end(args);
    fflush(stdout);
}
