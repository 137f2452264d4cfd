#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Utilities/ThreadIdentity.h"

namespace
{
// Process-wide sink state. Set up during static initialisation so the sink
// works from any later point; the sink itself takes no lock.
std::atomic<LogMessageHook*> gMessageHook{nullptr};
std::atomic<ScriptLogCallback*> gScriptLogCallback{nullptr};
std::atomic<bool> gScriptLogCallbackThreaded{false};
std::atomic<ConsoleReadyQuery*> gConsoleReadyQuery{nullptr};
std::atomic<int> gLoggedMessageCounts[kLogTypeException + 1];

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

// Plain log lines stay in the console stream's buffer until the frame ends
// (FlushConsole), a line that is not plain follows, the process exits, or a
// fatal signal arrives: a write per line cost more than the lines' own work.
// Everything else is written at once, after any held lines, so the order of
// the lines is kept.
std::atomic<FILE*> gHeldStream{nullptr};
// Writers inside the sink's stream calls: a signal handler leaves the
// stream's buffer alone while one is filling it.
std::atomic<int> gWritersInside{0};

void FlushHeldStream()
{
    if (FILE* held = gHeldStream.exchange(nullptr))
        fflush(held);
}

void ConsoleVPrintf(const char* format, va_list args, bool hold = false)
{
    FILE* stream = ConsoleStream();
    if (stream == nullptr)
        stream = BeforeOpenStream();
    WidenPipe(stream);
    gWritersInside.fetch_add(1);
    if (FILE* held = gHeldStream.load(); held != nullptr && held != stream)
        FlushHeldStream();
    vfprintf(stream, format, args);
    if (hold)
        gHeldStream.store(stream);
    else
    {
        gHeldStream.store(nullptr);
        fflush(stream);
    }
    gWritersInside.fetch_sub(1);
}

// Writes what a stream's buffer holds without locking or allocating, as a
// signal handler may, and empties the buffer so nothing is written twice.
void WriteHeldBytesUnlocked(FILE* stream)
{
#if defined(__GLIBC__)
    const int fd = stream->_fileno;
    const char* from = stream->_IO_write_base;
    const char* to = stream->_IO_write_ptr;
    if (fd < 0 || from == nullptr || to <= from)
        return;
    while (from < to)
    {
        const ssize_t written = write(fd, from, size_t(to - from));
        if (written <= 0)
            break;
        from += written;
    }
    stream->_IO_write_ptr = stream->_IO_write_base;
#else
    (void)stream;
#endif
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGINT, SIGHUP};
constexpr int kFatalSignalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
struct sigaction gPreviousActions[kFatalSignalCount];

// The held lines are written, then the signal goes on to the handler that was
// there before (the script runtime turns faults in managed code into
// exceptions and reports native crashes) or, without one, its default action.
void WriteHeldLinesOnSignal(int signal, siginfo_t* info, void* context)
{
    if (gWritersInside.load() == 0)
        if (FILE* held = gHeldStream.exchange(nullptr))
            WriteHeldBytesUnlocked(held);
    int index = 0;
    while (index < kFatalSignalCount && kFatalSignals[index] != signal)
        ++index;
    const struct sigaction* previous = index < kFatalSignalCount ? &gPreviousActions[index] : nullptr;
    if (previous != nullptr && (previous->sa_flags & SA_SIGINFO) && previous->sa_sigaction != nullptr)
    {
        previous->sa_sigaction(signal, info, context);
        return;
    }
    if (previous != nullptr && previous->sa_handler == SIG_IGN)
        return;
    if (previous != nullptr && previous->sa_handler != SIG_DFL)
    {
        previous->sa_handler(signal);
        return;
    }
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signal, &defaultAction, nullptr);
    raise(signal);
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

void ConsoleWrite(bool hold, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ConsoleWrite(bool hold, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(format, args, hold);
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

int GetLoggedMessageCount(int logType)
{
    if (logType < 0 || logType > kLogTypeException)
        return 0;
    return gLoggedMessageCounts[logType].load(std::memory_order_relaxed);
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
    gLoggedMessageCounts[logType].fetch_add(1, std::memory_order_relaxed);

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
    const bool hold = logType == kLogTypeLog;
    const char* fileName = SourcePathFromRoot(file);
    const long lineNumber = line;
    const long number = errorNum;
    if (errorNum != 0)
    {
        if (multiLine)
            ConsoleWrite(hold, "%s \n(Error: %li Filename: %s Line: %li)\n\n", text.c_str(), number, fileName,
                         lineNumber);
        else
            ConsoleWrite(hold, "%s (Error: %li Filename: %s Line: %li)\n", text.c_str(), number, fileName,
                         lineNumber);
    }
    else
    {
        if (multiLine)
            ConsoleWrite(hold, "%s \n(Filename: %s Line: %li)\n\n", text.c_str(), fileName, lineNumber);
        else
            ConsoleWrite(hold, "%s (Filename: %s Line: %li)\n", text.c_str(), fileName, lineNumber);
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

void FlushConsole()
{
    FlushHeldStream();
}

void InstallConsoleCrashFlush()
{
    for (int i = 0; i < kFatalSignalCount; ++i)
    {
        struct sigaction current;
        if (sigaction(kFatalSignals[i], nullptr, &current) != 0)
            continue;
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &WriteHeldLinesOnSignal)
            continue;
        struct sigaction action = current;
        action.sa_sigaction = &WriteHeldLinesOnSignal;
        action.sa_flags = (current.sa_flags & ~SA_RESETHAND) | SA_SIGINFO;
        gPreviousActions[i] = current;
        sigaction(kFatalSignals[i], &action, nullptr);
    }
}

void SetConsoleStreams(FILE* open, FILE* beforeOpen)
{
    // The caller may close the streams it replaces: their held lines go first.
    FlushHeldStream();
    gOpenStream.store(open);
    gBeforeOpenStream.store(beforeOpen);
    gConsole.store(nullptr);
    gWidenedStream.store(nullptr);
}
