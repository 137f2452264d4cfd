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

// Sets the environment the runtime reads when it starts: its threads are
// stopped preemptively (the engine's internal calls rely on it) and its
// collector's first heap and marker threads, unless the environment names
// them. The environment may change only while no other thread runs: every
// program that links the runtime has this done while it loads, before its
// main. False, changing nothing, when the process runs more than one thread.
bool PrepareScriptRuntimeEnvironment();

// Prints "Mono path[i] = '...'" per folder; false when the root domain was not
// created, no internal-call table was handed over, or another thread runs
// and the environment was not prepared before it started.
bool InitializeScriptRuntime(const std::vector<std::string>& assemblyFolders,
                             const std::string& configFolder);
// At quit, when the scripts are to be released and the process ends next:
// the runtime is marked as shutting down, waits for the scripts' foreground
// threads, raises the process-exit event and finalises every managed object;
// its own threads and heap are left to the process exit. No script may run afterwards.
void ShutdownScriptRuntime();
bool IsScriptRuntimeInitialized();

// Every assembly of the data reaches the runtime through this: the file is
// read whole (a regular file only), its sections are checked to lie inside it
// (AssemblyFileChecks), and it is loaded from those bytes. False, with the
// reason logged under displayPath ("Failed loading assembly ..."), when it is
// refused or does not open; silent when the file cannot be read, which the
// caller reports. The runtime itself opens the assemblies that loaded ones
// reference the same way, from the folders of those loaded through here and
// the given assembly folders: it finds no assembly of the data by itself, so a
// refused one is not loaded by another route.
struct _MonoAssembly;
_MonoAssembly* LoadCheckedAssembly(const std::string& path, const std::string& displayPath, bool refOnly = false);

// Run before assemblies are opened: platform-assembly test, security and
// verification off, socket security off.
void ConfigureRuntimeSecurity();
// Whether the assembly's folder is one of the platform assembly folders; prints which.
bool IsPlatformAssembly(const std::string& path);
const std::vector<std::string>& GetPlatformAssemblyFolders();

// The native half of the managed engine API: the registration of every
// internal call, the table's fingerprint and the crossing value types'
// layouts. The bindings are generated above this library and hand their table
// over at start-up (InstallEngineBindings), before the runtime starts.
struct BoundaryFieldLayout;
struct InternalCallTable
{
    void (*registerAll)() = nullptr;
    UInt64 fingerprint = 0;
    int callCount = 0;
    const BoundaryFieldLayout* layouts = nullptr;
    int layoutCount = 0;
};
void SetEngineInternalCallTable(const InternalCallTable& table);
const InternalCallTable& GetEngineInternalCallTable();
