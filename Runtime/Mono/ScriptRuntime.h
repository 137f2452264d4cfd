#pragma once
// Bringing up and shutting down the embedded CLI runtime.
//
// InitializeScriptRuntime runs once per process, on the main thread, before
// any script assembly is loaded: it creates the root domain "Zorva Root
// Domain", registers the runtime additions and every internal call of the
// engine, and installs the script host behind the object model's seams
// (wrapper handles, script components) and the hooks the data path and the
// player keep for it. A second runtime cannot be started in the same process,
// even after ShutdownScriptRuntime.
//
// The class library comes from the system's assembly folders; the given
// folders (the data folder's "Managed") are searched for the engine's and the
// game's assemblies.
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

// Prints "Mono path[i] = '...'" per folder; false when the root domain was not created.
bool InitializeScriptRuntime(const std::vector<std::string>& assemblyFolders,
                             const std::string& configFolder);
// At quit, when the scripts are to be released.
void ShutdownScriptRuntime();
bool IsScriptRuntimeInitialized();

// Run before assemblies are opened: platform-assembly test, security and
// verification off, socket security off.
void ConfigureRuntimeSecurity();
// Whether the assembly's folder is one of the platform assembly folders; prints which.
bool IsPlatformAssembly(const std::string& path);
const std::vector<std::string>& GetPlatformAssemblyFolders();

// Defined by the generated table of Runtime/Export: the registration of every
// internal call, the table's fingerprint and the crossing value types' layouts.
struct BoundaryFieldLayout;
void RegisterAllInternalCalls();
extern const UInt64 kAllInternalCallFingerprint;
extern const int kAllInternalCallCount;
extern const BoundaryFieldLayout kAllBoundaryLayouts[];
extern const int kAllBoundaryLayoutCount;
