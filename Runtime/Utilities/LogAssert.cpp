#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "Runtime/Utilities/ThreadIdentity.h"

namespace
{
// Process-wide sink state. Set up during static initialisation so the sink
// works from any later point; the sink itself takes no lock.
std::atomic<LogMessageHook*> gMessageHook{nullptr};
std::atomic<ScriptLogCallback*> gScriptLogCallback{nullptr};
std::atomic<bool> gScriptLogCallbackThreaded{false};
std::atomic<ConsoleReadyQuery*> gConsoleReadyQuery{nullptr};

// Console: gConsole is set (to gOpenStream) once the console opens; until then
// text goes to gBeforeOpenStream.
std::atomic<FILE*> gConsole{nullptr};
std::atomic<FILE*> gOpenStream{nullptr};
std::atomic<FILE*> gBeforeOpenStream{nullptr};

// Set while this thread is inside the sink: a message logged from a hook or
// callback of the sink itself is dropped instead of recursing.
thread_local bool tInsideSink = false;

FILE* OpenStream()
{
    FILE* f = gOpenStream.load();
    return f ? f : stdout;
}

FILE* BeforeOpenStream()
{
    FILE* f = gBeforeOpenStream.load();
    return f ? f : stderr;
}

FILE* ConsoleStream()
{
    FILE* console = gConsole.load();
    if (console == nullptr)
    {
        ConsoleReadyQuery* ready = gConsoleReadyQuery.load();
        if (ready != nullptr && ready())
        {
            console = OpenStream();
            gConsole.store(console);
        }
    }
    return console;
}

// A log read through a pipe by a slower process (a test driver, a terminal
// pager) stalls every message once the pipe's default 64 KB are full: the
// first write to a pipe asks for a larger one. A refusal (the user's pipe
// allowance used up) leaves the pipe as it was.
std::atomic<FILE*> gWidenedStream{nullptr};
constexpr int kConsolePipeBytes = 512 * 1024;

void WidenPipe(FILE* stream)
{
    if (gWidenedStream.exchange(stream) == stream)
        return;
#ifdef F_SETPIPE_SZ
    const int fd = fileno(stream);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) && fcntl(fd, F_GETPIPE_SZ) < kConsolePipeBytes)
        fcntl(fd, F_SETPIPE_SZ, kConsolePipeBytes);
#endif
}

void ConsoleVPrintf(const char* format, va_list args)
{
    FILE* stream = ConsoleStream();
    if (stream == nullptr)
        stream = BeforeOpenStream();
    WidenPipe(stream);
    vfprintf(stream, format, args);
    fflush(stream);
}

// Source paths arrive relative to the repository root, or relative to the build
// folder when the compiler cache rewrites them; report both as from the root.
const char* SourcePathFromRoot(const char* file)
{
    if (file == nullptr)
        return "";
    while (file[0] == '.' && file[1] == '.' && file[2] == '/')
        file += 3;
    return file;
}

void ConsoleWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleWrite(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(format, args);
    va_end(args);
}
} // namespace

int LogTypeFromMode(int mode)
{
    if (mode & kScriptingException)
        return kLogTypeException;
    if (mode & (kError | kFatal | kAssetImportError | kScriptingError | kScriptCompileError | kStickyError))
        return kLogTypeError;
    if (mode & kAssert)
        return kLogTypeAssert;
    if (mode & (kAssetImportWarning | kScriptingWarning | kScriptCompileWarning))
        return kLogTypeWarning;
    return kLogTypeLog;
}

void LogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID,
                int identifier)
{
    std::string strippedStackTrace;
    std::string stackTrace;
    if (LogMessageHook* hook = gMessageHook.load())
    {
        std::string fileString(SourcePathFromRoot(file));
        hook(message, strippedStackTrace, stackTrace, errorNum, fileString, line, mode, instanceID);
        LogMessageWithStackTrace(message, strippedStackTrace.c_str(), stackTrace.c_str(), errorNum,
                                 fileString.c_str(), line, mode, instanceID, identifier);
        return;
    }
    LogMessageWithStackTrace(message, strippedStackTrace.c_str(), stackTrace.c_str(), errorNum, file, line,
                             mode, instanceID, identifier);
}

void LogMessageString(const std::string& message, int errorNum, const char* file, int line, int mode,
                      int instanceID, int identifier)
{
    LogMessage(message.c_str(), errorNum, file, line, mode, instanceID, identifier);
}

void LogMessageWithStackTrace(const char* message, const char* strippedStackTrace, const char* stackTrace,
                              int errorNum, const char* file, int line, int mode, int instanceID,
                              int identifier)
{
    if (tInsideSink)
        return;

    const int logType = LogTypeFromMode(mode);
    tInsideSink = true;

    if (ScriptLogCallback* callback = gScriptLogCallback.load())
    {
        if (gScriptLogCallbackThreaded.load() || ThreadIdentity::CurrentThreadIsMainThread())
            callback(message, strippedStackTrace ? strippedStackTrace : "", logType);
    }

    std::string text(message ? message : "");
    if (stackTrace != nullptr)
    {
        text += '\n';
        text += stackTrace;
    }
    const bool multiLine = text.find('\n') != std::string::npos;
    const char* fileName = SourcePathFromRoot(file);
    const long lineNumber = line;
    const long number = errorNum;
    if (errorNum != 0)
    {
        if (multiLine)
            ConsoleWrite("%s \n(Error: %li Filename: %s Line: %li)\n\n", text.c_str(), number, fileName,
                         lineNumber);
        else
            ConsoleWrite("%s (Error: %li Filename: %s Line: %li)\n", text.c_str(), number, fileName,
                         lineNumber);
    }
    else
    {
        if (multiLine)
            ConsoleWrite("%s \n(Filename: %s Line: %li)\n\n", text.c_str(), fileName, lineNumber);
        else
            ConsoleWrite("%s (Filename: %s Line: %li)\n", text.c_str(), fileName, lineNumber);
    }

    tInsideSink = false;
}

void SetLogMessageHook(LogMessageHook* hook)
{
    gMessageHook.store(hook);
}

void SetScriptLogCallback(ScriptLogCallback* callback, bool threaded)
{
    gScriptLogCallbackThreaded.store(threaded);
    gScriptLogCallback.store(callback);
}

void ConsolePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(format, args);
    va_end(args);
}

namespace
{
std::atomic<bool> gConsoleDetailShown{true};
}

void SetConsoleDetailShown(bool shown)
{
    gConsoleDetailShown.store(shown, std::memory_order_relaxed);
}

bool IsConsoleDetailShown()
{
    return gConsoleDetailShown.load(std::memory_order_relaxed);
}

void ConsoleDetailPrintf(const char* format, ...)
{
    if (!IsConsoleDetailShown())
        return;
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(format, args);
    va_end(args);
}

void CleanupLogListeners()
{
    // No additional listeners are ever registered: nothing to free.
}

std::string VFormatString(const char* format, va_list args)
{
    char buffer[10240];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return std::string(buffer);
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatString(format, args);
    va_end(args);
    return result;
}

void SetConsoleReadyQuery(ConsoleReadyQuery* query)
{
    gConsoleReadyQuery.store(query);
}

void SetConsoleStreams(FILE* open, FILE* beforeOpen)
{
    gOpenStream.store(open);
    gBeforeOpenStream.store(beforeOpen);
    gConsole.store(nullptr);
    gWidenedStream.store(nullptr);
}
