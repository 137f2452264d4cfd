#pragma once
// The checks and helpers behind the Application and WWW bindings that tests
// reach without going through a script.
#include <map>
#include <string>

#include "Runtime/Scripting/ScriptingTypes.h"

// A screenshot is written inside the Documents folder: the name must be a
// relative path that never climbs out of it ("..") and is not empty.
bool IsSafeScreenshotFileName(const std::string& fileName);

// The request headers of a script's download from their flattened form:
// element 2k is a key, 2k + 1 its value; a trailing odd element is ignored.
std::map<std::string, std::string> HeadersFromFlattenedArray(MonoArray* headers);

// The test facility that ends the process: 0 and 1 report why and abort,
// 2 exits at once, any other mode returns.
void EndProcessOnRequest(int mode);

// The engine's forwarding of a logged message to the scripts' log callback.
void ForwardLogToScripts(const std::string& message, const std::string& strippedStackTrace, int logType);
