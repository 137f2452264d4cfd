#pragma once
// The engine's additions to the CLI runtime: three internal calls under the
// class library's own class names (System.Environment::get_EmbeddingHostName,
// System.Environment::get_SocketSecurityEnabled and
// System.IO.ZorvaLogWriter::WriteStringToZorvaLog), the socket-security switch
// behind one of them, and two class predicates.
#include "Runtime/Scripting/ScriptingTypes.h"

// Registered by the runtime set-up before any assembly loads.
void RegisterRuntimeAdditions();

// 0 or 1; the engine sets 0 before it loads assemblies.
void SetSocketSecurityEnabled(int value);
int GetSocketSecurityEnabled();

// An instantiated generic type. The class must not be null (the runtime's assertion).
bool ClassIsInflated(MonoClass* klass);
// A generic type definition. The class must not be null (the runtime's assertion).
bool ClassIsGeneric(MonoClass* klass);
