#pragma once
// The frame every generated internal-call binding shares.
//
// A native body raises a managed exception through the raisers of
// ScriptingExceptions.h: they set the runtime's pending exception and throw
// ScriptingExceptionPending, which the generated wrapper of every binding
// catches at the boundary and turns into a normal return. So the C++
// destructors of the body run, and the runtime throws the pending exception
// in the calling managed code. Nothing else may leave a native body by a C++
// exception.
#include "Runtime/Scripting/ScriptingTypes.h"

struct ScriptingExceptionPending
{
};

// One field (or, with a null field name, the whole size) of a value type that
// crosses the boundary: the native side's numbers, checked at start-up against
// the loaded assembly's layout.
struct BoundaryFieldLayout
{
    const char* nameSpace;
    const char* className;
    const char* fieldName;
    int nativeSize;
    int nativeOffset;
};
