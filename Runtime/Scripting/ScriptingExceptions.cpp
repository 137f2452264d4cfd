/*
 * Turns a failure in a native body into a managed exception and leaves that body. A formatting
 * raiser writes its message into one shared buffer, then looks the exception class up by name in
 * the core library or the engine assembly. The exception object is set pending in the runtime
 * first, and only then does a C++ throw unwind the body.
 */
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstdio>

#include "Runtime/Scripting/ManagedWrappers.h"

namespace
{
// Static, so the pointer FormatMessage returns outlives that call; the next formatted message
// overwrites it.
char gExceptionFormatBuffer[kExceptionFormatBufferSize];

// vsnprintf cuts and terminates the text: a 6,000-character message keeps its first 5,119
// characters.
const char* FormatMessage(const char* format, va_list args)
{
    vsnprintf(gExceptionFormatBuffer, sizeof(gExceptionFormatBuffer), format, args);
    return gExceptionFormatBuffer;
}

[[noreturn]] void Raise(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    RaiseMonoException(mono_exception_from_name_msg(image, nameSpace, className, message));
}
} // namespace

// The false argument keeps an exception that is already pending instead of replacing it. The C++
// throw then runs the destructors of the native body's locals.
void RaiseMonoException(MonoException* exception)
{
    // Pending, not thrown through the native frames: the wrapper's normal return lets the runtime throw it.
    mono_runtime_set_pending_exception(exception, false);
    throw ScriptingExceptionPending();
}

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* message = FormatMessage(format, args);
    // Closed before Raise, because nothing after the throw runs.
    va_end(args);
    Raise(mono_get_corlib(), nameSpace, className, message);
}

void RaiseSystemException(const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* message = FormatMessage(format, args);
    va_end(args);
    Raise(mono_get_corlib(), "System", className, message);
}

void RaiseNullExceptionObject(MonoObject*)
{
    Raise(mono_get_corlib(), "System", "NullReferenceException", "");
}

void RaiseNullException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* message = FormatMessage(format, args);
    va_end(args);
    Raise(mono_get_corlib(), "System", "NullReferenceException", message);
}

void RaiseOutOfRangeException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* message = FormatMessage(format, args);
    va_end(args);
    Raise(mono_get_corlib(), "System", "IndexOutOfRangeException", message);
}

void RaiseSecurityException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* message = FormatMessage(format, args);
    va_end(args);
    Raise(mono_get_corlib(), "System.Security", "SecurityException", message);
}

void RaiseZorvaException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* message = FormatMessage(format, args);
    va_end(args);
    MonoImage* engineImage = GetScriptingEngineImage();
    // Internal calls run only with the engine assembly loaded; without it the class library's base class
    // stands in.
    if (engineImage == nullptr)
        Raise(mono_get_corlib(), "System", "Exception", message);
    // Reached only with an engine image, since the Raise above does not return.
    Raise(engineImage, "ZorvaEngine", "ZorvaException", message);
}
