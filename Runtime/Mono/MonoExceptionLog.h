#pragma once
// Logging of managed exceptions: the message and stack trace as the engine
// assembly's StackTraceUtility extracts them, the source position taken from
// the first frame inside the project, and the instance ID of the engine object
// concerned. Every call into scripts reports its exception this way.
#include <string>

#include "Runtime/Scripting/ScriptingTypes.h"

// prefix, when not empty, goes before the message. Logged with mode 0x20104.
void LogMonoException(MonoException* exception, int instanceID, const char* prefix);
void RunDefaultConstructorLogged(MonoObject* object, int instanceID);

// The first "(at file:line)" of a processed trace, preferring a file inside
// the project: one neither under projectFolder nor relative is replaced by the
// next entry with a relative file. Line -1 and an empty file when there is none.
void FindSourcePosition(const std::string& trace, const std::string& projectFolder, std::string& file,
                        int& line);
