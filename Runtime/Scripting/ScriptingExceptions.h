#pragma once
// The raisers: how a native body of an internal call reports a failure that
// concerns the script's own arguments. Each formats its message (printf style)
// into the 5,120-byte exception buffer (longer messages are cut), makes the
// managed exception and leaves the body at once: none returns. The exception
// reaches the calling script when the body's generated wrapper returns (see
// InternalCallFrame.h). Only native bodies of internal calls may call them.
#include <cstdarg>

#include "Runtime/Scripting/InternalCallFrame.h"

enum
{
    kExceptionFormatBufferSize = 5120
};

#define ZORVA_RAISER_FORMAT __attribute__((format(printf, 1, 2)))

// An exception of the core library's class nameSpace.className.
[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseSystemException(const char* className, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// System.NullReferenceException with an empty message; the object is not used.
[[noreturn]] void RaiseNullExceptionObject(MonoObject* object);
[[noreturn]] void RaiseNullException(const char* format, ...) ZORVA_RAISER_FORMAT;
[[noreturn]] void RaiseOutOfRangeException(const char* format, ...) ZORVA_RAISER_FORMAT;
[[noreturn]] void RaiseSecurityException(const char* format, ...) ZORVA_RAISER_FORMAT;
// ZorvaEngine.ZorvaException of the engine assembly.
[[noreturn]] void RaiseZorvaException(const char* format, ...) ZORVA_RAISER_FORMAT;
// Raises an exception object made elsewhere.
[[noreturn]] void RaiseMonoException(MonoException* exception);

#undef ZORVA_RAISER_FORMAT
