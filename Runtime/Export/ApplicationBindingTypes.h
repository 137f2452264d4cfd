#pragma once
// Native layouts of the value types that the Application, GUI, keyboard and
// WWW bindings exchange with scripts.
#include "Runtime/Scripting/ScriptingTypes.h"

// What a new script keyboard is opened with; the flags are 0 or 1.
struct KeyboardConstructorArguments
{
    MonoString* text;
    MonoString* textPlaceholder;
    UInt32 keyboardType;
    UInt32 autocorrection;
    UInt32 multiline;
    UInt32 secure;
    UInt32 alert;
};
