/*
 * Turns a managed exception into one log entry. Managed code extracts the message and raw trace,
 * the trace is post-processed, and a source position is picked by scanning the processed text
 * entry by entry. The extraction and the post-processing both use methods cached by the script
 * manager; without them the entry is still logged, only with less in it.
 */
#include "Runtime/Mono/MonoExceptionLog.h"

#include <cstdlib>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// The entry at position: its file and line; false when there is no further entry.
bool NextPosition(const std::string& trace, size_t& position, std::string& file, int& line)
{
    const size_t start = trace.find("(at ", position);
    if (start == std::string::npos)
        return false;
    const size_t close = trace.find(')', start);
    // A trace cut off before the closing bracket still yields its last entry.
    const size_t end = close == std::string::npos ? trace.size() : close;
    const std::string entry = trace.substr(start + 4, end - start - 4);
    position = end;
    // The last colon splits file from line, so a drive letter stays in the path: "C:/Game/A.cs:12"
    // gives "C:/Game/A.cs" and 12.
    const size_t colon = entry.rfind(':');
    if (colon == std::string::npos)
    {
        file = entry;
        line = -1;
        return true;
    }
    file = entry.substr(0, colon);
    line = std::atoi(entry.c_str() + colon + 1);
    return true;
}
} // namespace

void FindSourcePosition(const std::string& trace, const std::string& projectFolder, std::string& file,
                        int& line)
{
    file.clear();
    line = -1;
    size_t position = 0;
    if (!NextPosition(trace, position, file, line))
        return;
    const bool insideProject =
        !projectFolder.empty() && file.compare(0, projectFolder.size(), projectFolder) == 0;
    // An absolute path outside the project falls through to the search: with "/lib/X.cs:5"
    // followed by "Assets/A.cs:12", the result is Assets/A.cs and 12. If no relative entry
    // follows, the first one stands.
    if (insideProject || !IsAbsolutePath(file))
        return;
    std::string nextFile;
    int nextLine;
    while (NextPosition(trace, position, nextFile, nextLine))
    {
        if (!IsAbsolutePath(nextFile))
        {
            file = nextFile;
            line = nextLine;
            return;
        }
    }
}

void LogMonoException(MonoException* exception, int instanceID, const char* prefix)
{
    MonoString* message = nullptr;
    MonoString* stackTrace = nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* extract = manager ? manager->GetCommonClasses().extractStringFromExceptionInternal : nullptr;
    if (extract != nullptr)
    {
        void* arguments[] = {exception, &message, &stackTrace};
        MonoObject* second = nullptr;
        mono_runtime_invoke(extract, nullptr, arguments, &second);
        // An exception out of the extraction itself is reported by class name only and ends here;
        // passing it to LogMonoException would run the same extraction again.
        if (second != nullptr)
        {
            ErrorString(
                std::string(
                    "Couldn't extract exception string from exception (another exception of class '") +
                mono_class_get_name(mono_object_get_class(second)) +
                "' was thrown while processing the stack trace)");
            return;
        }
    }

    std::string text = MonoStringToStdString(message);
    if (prefix != nullptr && prefix[0] != '\0')
        text = prefix + text;

    const std::string rawTrace = MonoStringToStdString(stackTrace);
    std::string processedTrace;
    std::string file;
    int line = -1;
    if (!rawTrace.empty())
    {
        // processedTrace stays empty when post-processing cannot run. The position is then an
        // empty file and -1, and the raw trace still reaches the log.
        PostprocessStackTrace(rawTrace.c_str(), processedTrace);
        FindSourcePosition(processedTrace, GetCurrentDirectory(), file, line);
    }
    LogMessageWithStackTrace(text.c_str(), processedTrace.c_str(), rawTrace.c_str(), 0, file.c_str(), line,
                             kUncaughtScriptException, instanceID, 0);
}

void RunDefaultConstructorLogged(MonoObject* object, int instanceID)
{
    MonoObject* exception = nullptr;
    RunDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogMonoException(reinterpret_cast<MonoException*>(exception), instanceID, "");
}
