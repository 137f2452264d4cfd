#pragma once
// The engine's one channel for everything it reports. Failures are reported,
// not thrown: after reporting, the caller returns its failure value or carries on.
//
// Console: lines go to standard output once the console is open (the player
// settings exist). Before that they go to standard error, so that a start-up
// failure is never silent.
#include <cstdarg>
#include <cstdio>
#include <string>

// Mode flags of a message.
enum LogMessageFlags
{
    kError = 0x1,
    kAssert = 0x2,
    kLog = 0x4,
    kFatal = 0x10,
    kAssetImportError = 0x40,
    kAssetImportWarning = 0x80,
    kScriptingError = 0x100,
    kScriptingWarning = 0x200,
    kScriptingLog = 0x400,
    kScriptCompileError = 0x800,
    kScriptCompileWarning = 0x1000,
    kStickyError = 0x2000,
    kMayIgnoreLineNumber = 0x4000,
    kReportBug = 0x8000,
    kScriptingException = 0x20000,

    kFatalError = kFatal | kError | kReportBug,                      // 0x8011
    kUncaughtScriptException = kScriptingException | kScriptingError | kLog, // 0x20104
};

// The log type handed to the scripts' log callback.
enum LogType
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
};

int LogTypeFromMode(int mode);
// How many messages of a log type (kLogTypeError ... kLogTypeException) the
// sink has written since the process started: a run's host reports them, so
// that a run whose log holds an error does not pass for a clean one.
int GetLoggedMessageCount(int logType);

void LogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID,
                int identifier);
void LogMessageString(const std::string& message, int errorNum, const char* file, int line, int mode,
                      int instanceID, int identifier);
// stackTrace may be null (nothing is appended to the console text).
void LogMessageWithStackTrace(const char* message, const char* strippedStackTrace, const char* stackTrace,
                              int errorNum, const char* file, int line, int mode, int instanceID,
                              int identifier);

// Called by LogMessage before the message is logged; may fill both traces and replace file and line.
typedef void LogMessageHook(const char* message, std::string& strippedStackTrace, std::string& stackTrace,
                            int errorNum, std::string& file, int& line, int mode, int instanceID);
void SetLogMessageHook(LogMessageHook* hook);

typedef void ScriptLogCallback(const std::string& message, const std::string& strippedStackTrace,
                               int logType);
// Unless threaded, the callback only sees messages logged on the main thread.
void SetScriptLogCallback(ScriptLogCallback* callback, bool threaded);

// printf-style text to the console unchanged, then flushed.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Console detail is text for whoever debugs the engine rather than for the
// person running it (driver extension lists and the like). Shown unless the
// host turns it off; ConsoleDetailPrintf writes like ConsolePrintf when shown.
void SetConsoleDetailShown(bool shown);
bool IsConsoleDetailShown();
void ConsoleDetailPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CleanupLogListeners();

// printf-style formatting; the result holds at most 10,239 characters.
std::string VFormatString(const char* format, va_list args);
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The console opens (standard output) on the first write after this query
// answers true; the game-manager table installs one that asks whether the
// player settings exist. Without a query the console stays closed.
typedef bool ConsoleReadyQuery();
void SetConsoleReadyQuery(ConsoleReadyQuery* query);

// Where console text goes once open and before that (standard output and
// standard error in the player). Tests point both at their own streams; passing
// null restores the defaults. Resets the console to closed.
void SetConsoleStreams(FILE* open, FILE* beforeOpen);

// Plain log messages (not errors, warnings, asserts or exceptions) stay in the
// console stream's buffer until FlushConsole, the next message that is not
// plain, any flush of that stream, or the process's exit. The player flushes
// at the end of every frame.
void FlushConsole();
// Writes held lines before a fatal signal (a fault, an abort, a termination)
// ends the process, then passes the signal on to the handler that was there
// before. Call it again after another component installs its own handlers
// (the script runtime does): the later call wraps those.
void InstallConsoleCrashFlush();

#define ZORVA_LOG(message, mode) LogMessageString((message), 0, __FILE__, __LINE__, (mode), 0, 0)
#define ErrorString(message) ZORVA_LOG(message, kError)
#define ErrorStringWithNumber(message, number) \
    LogMessageString((message), (number), __FILE__, __LINE__, kError, 0, 0)
#define ErrorStringObject(message, instanceID) \
    LogMessageString((message), 0, __FILE__, __LINE__, kError, (instanceID), 0)
#define WarningString(message) ZORVA_LOG(message, kScriptingWarning)
#define WarningStringObject(message, instanceID) \
    LogMessageString((message), 0, __FILE__, __LINE__, kScriptingWarning, (instanceID), 0)
#define LogString(message) ZORVA_LOG(message, kLog)
#define AssertString(message) ZORVA_LOG(message, kAssert)
#define FatalErrorString(message) ZORVA_LOG(message, kFatalError)
// Reports the condition's text as an error when it holds.
#define ErrorIf(condition) \
    do \
    { \
        if (condition) \
            ErrorString(#condition); \
    } while (0)
