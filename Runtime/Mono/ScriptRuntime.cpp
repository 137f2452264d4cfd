#include "Runtime/Mono/ScriptRuntime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include "Platform/ProcessThreads.h"
#include "Runtime/Mono/AssemblyFileChecks.h"
#include "Runtime/Mono/MonoComponentScriptHost.h"
#include "Runtime/Mono/RuntimeAdditions.h"
#include "Runtime/Mono/ScriptHostHooks.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
std::vector<std::string> gPlatformAssemblyFolders;
bool gInitialized = false;
InternalCallTable gEngineTable;

// The runtime version this runtime ships; older requests fall back to it with a warning.
const char* const kRuntimeVersion = "v4.0.30319";

// As long as the runtime's own clean-up waits for the finalisers at exit.
const UInt32 kFinalizerTimeoutMs = 40000;

mono_bool PlatformAssemblyCallback(const char* imageName)
{
    return IsPlatformAssembly(imageName ? imageName : "");
}

// The folders the runtime's own look-ups of referenced assemblies search:
// those of the assemblies loaded through LoadCheckedAssembly, then the given
// assembly folders. The runtime asks on whichever thread needs the type.
std::mutex gCheckedMutex;
std::vector<std::string> gLoadedFromFolders;
std::set<std::string> gRefusedPaths; // refused by the look-up: said once

// The runtime looks for a referenced assembly beside the one that references
// it (its base folder, taken from the name it was loaded under) before it
// asks anything else, so that name must not lead to the data's folder: this
// one lies below a device, where no file can ever be.
std::string NameKeptFromProbing(const std::string& path)
{
    return "/dev/null/" + GetLastPathNameComponent(path);
}

// Asked before the runtime looks for an assembly by itself: one of the data's
// folders that holds it answers, checked; one that does not pass is refused
// (null, and no other route leads there).
MonoAssembly* FindCheckedAssembly(MonoAssemblyName* name, char**, void* refOnly)
{
    const char* simple = mono_assembly_name_get_name(name);
    if (simple == nullptr || *simple == 0 || strchr(simple, '/') != nullptr || strcmp(simple, "..") == 0 ||
        strcmp(simple, ".") == 0)
        return nullptr;
    std::vector<std::string> folders;
    {
        std::lock_guard<std::mutex> lock(gCheckedMutex);
        folders = gLoadedFromFolders;
    }
    folders.insert(folders.end(), gPlatformAssemblyFolders.begin(), gPlatformAssemblyFolders.end());
    for (const std::string& folder : folders)
    {
        const std::string path = AppendPathName(folder, std::string(simple) + ".dll");
        struct stat status;
        if (stat(path.c_str(), &status) != 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(gCheckedMutex);
            if (gRefusedPaths.count(path) != 0)
                return nullptr;
        }
        MonoAssembly* assembly = LoadCheckedAssembly(path, path, refOnly != nullptr);
        if (assembly == nullptr)
        {
            std::lock_guard<std::mutex> lock(gCheckedMutex);
            gRefusedPaths.insert(path);
        }
        return assembly;
    }
    return nullptr;
}
} // namespace

MonoAssembly* LoadCheckedAssembly(const std::string& path, const std::string& displayPath, bool refOnly)
{
    std::string bytes, problem;
    if (!ReadWholeFile(bytes, path, problem))
        return nullptr;
    // The runtime reads a section's data only when a method needs it: a file
    // cut short must be refused here, not crash a static constructor.
    std::string fault;
    if (!AssemblyLiesInsideItsFile(bytes.data(), bytes.size(), fault))
    {
        ConsolePrintf("Failed loading assembly %s: %s\n", displayPath.c_str(), fault.c_str());
        return nullptr;
    }
    MonoImageOpenStatus status = MONO_IMAGE_OK;
    MonoImage* image = mono_image_open_from_data_full(bytes.data(), static_cast<uint32_t>(bytes.size()), true,
                                                      &status, refOnly);
    if (image == nullptr || status != MONO_IMAGE_OK)
    {
        ConsolePrintf("Failed loading assembly %s\n", displayPath.c_str());
        return nullptr;
    }
    MonoAssembly* assembly =
        mono_assembly_load_from_full(image, NameKeptFromProbing(path).c_str(), &status, refOnly);
    if (assembly == nullptr)
    {
        ConsolePrintf("Failed loading assembly '%s'\n", displayPath.c_str());
        return nullptr;
    }
    const std::string folder = DeleteLastPathNameComponent(MakeAbsolutePath(path));
    std::lock_guard<std::mutex> lock(gCheckedMutex);
    if (std::find(gLoadedFromFolders.begin(), gLoadedFromFolders.end(), folder) == gLoadedFromFolders.end())
        gLoadedFromFolders.push_back(folder);
    return assembly;
}

void SetEngineInternalCallTable(const InternalCallTable& table)
{
    gEngineTable = table;
}

const InternalCallTable& GetEngineInternalCallTable()
{
    return gEngineTable;
}

static bool ScriptRuntimeEnvironmentPrepared()
{
    const char* suspend = getenv("MONO_THREADS_SUSPEND");
    return suspend != nullptr && std::strcmp(suspend, "preemptive") == 0;
}

bool PrepareScriptRuntimeEnvironment()
{
    // setenv may move the environment while another thread's getenv reads it.
    if (CountProcessThreads() != 1)
        return false;
    // Every internal call of ours (the generated bindings and the runtime
    // additions) is registered raw, without the switch to a GC-safe thread
    // state around it that a foreign call gets. That is sound only while the
    // runtime stops threads preemptively, by signal, wherever they are: under
    // the cooperative and hybrid modes a thread inside such a call stays
    // "running" and is stopped only at a safe point it never reaches there, so
    // a call that blocks holds up every collection and every other thread.
    // (The hybrid default also aborts inside exception formatting.) Forced
    // over the environment's choice; a script-runtime test checks the mode the
    // runtime took.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    // The collector starts with a heap of a few hundred kilobytes and collects
    // after every ~100 KB allocated, each time stopping the world and waking a
    // marker thread per processor: scripts that build their objects at load
    // (atlas frames, glyph tables, GUI events) spent most of their time there.
    // A 16 MB starting heap and one marker thread, unless the environment sets them.
    setenv("GC_INITIAL_HEAP_SIZE", "16000000", 0);
    setenv("GC_MARKERS", "1", 0);
    return true;
}

namespace
{
// Decided while the program loads, before its main runs: a thread that
// starts later (a test's, a tool's, the driver's) cannot meet a changing
// environment, whichever program hosts the runtime and whenever it starts it.
[[maybe_unused]] const bool gEnvironmentPreparedAtLoad = PrepareScriptRuntimeEnvironment();
} // namespace

bool InitializeScriptRuntime(const std::vector<std::string>& assemblyFolders, const std::string& configFolder)
{
    if (gInitialized)
    {
        ErrorString("The script runtime can be initialized only once per process");
        return false;
    }
    if (gEngineTable.registerAll == nullptr)
    {
        ErrorString("The script runtime cannot start without the engine's internal-call table");
        return false;
    }
    for (size_t i = 0; i < assemblyFolders.size(); ++i)
        ConsolePrintf("Mono path[%d] = '%s'\n", int(i), assemblyFolders[i].c_str());

    // Prepared while the program loaded, unless something has changed it since.
    if (!ScriptRuntimeEnvironmentPrepared() && !PrepareScriptRuntimeEnvironment())
    {
        ErrorString(
            "The script runtime cannot start: another thread runs already, and the environment was not "
            "prepared before it started (PrepareScriptRuntimeEnvironment)");
        return false;
    }
    // The class library and the runtime's configuration come from the system; the
    // configuration maps the class library's native libraries.
    mono_set_dirs(nullptr, nullptr);
    mono_config_parse(nullptr);

    // The assembly folders are searched by FindCheckedAssembly alone: were
    // they the runtime's own search path, an assembly refused there would be
    // loaded unchecked by the runtime's next look. (Set empty, so that the
    // environment's MONO_PATH adds none either.)
    mono_set_assemblies_path("");
    gPlatformAssemblyFolders = assemblyFolders;
    mono_install_assembly_preload_hook(&FindCheckedAssembly, nullptr);
    mono_install_assembly_refonly_preload_hook(&FindCheckedAssembly, reinterpret_cast<void*>(1));

    // Managed math computes in double precision: single-precision intermediates are switched off.
    mono_set_defaults(0, mono_parse_default_optimizations("-float32"));

    MonoDomain* domain = mono_jit_init_version("Zorva Root Domain", kRuntimeVersion);
    if (domain == nullptr)
        return false;
    gInitialized = true;
    // The runtime has put its own fault handlers in place: held log lines are
    // written before them.
    InstallConsoleCrashFlush();

    mono_thread_set_main(mono_thread_current());
    RegisterRuntimeAdditions();
    gEngineTable.registerAll();
    InstallScriptingWrapperHost(true);
    InstallMonoComponentScriptHost(true);
    InstallScriptHostHooks(true);
    return true;
}

void ShutdownScriptRuntime()
{
    if (!gInitialized)
        return;
    InstallScriptHostHooks(false);
    InstallMonoComponentScriptHost(false);
    InstallScriptingWrapperHost(false);
    SetLogMessageHook(nullptr);
    mono_runtime_set_shutting_down();
    // What the runtime's own clean-up does that the process exit would lose:
    // wait for the scripts' foreground threads and raise the process-exit
    // event, then run the finalisers of every object (open files flush there).
    mono_thread_manage();
    mono_domain_finalize(mono_get_root_domain(), kFinalizerTimeoutMs);
    // The rest of it (mono_jit_cleanup) is left to the process exit, which
    // follows at once: in this runtime build (the Boehm collector) it always
    // waits two seconds for its finaliser thread to park on the joinable-thread
    // list, which that thread never does.
}

bool IsScriptRuntimeInitialized()
{
    return gInitialized;
}

void ConfigureRuntimeSecurity()
{
    // The platform-assembly test is the runtime's security callback; with the
    // security manager off (this runtime's default, which the engine keeps) and
    // the verifier off (likewise) it decides nothing.
    mono_security_set_core_clr_platform_callback(&PlatformAssemblyCallback);
    SetSocketSecurityEnabled(0);
}

bool IsPlatformAssembly(const std::string& path)
{
    std::string folder = path;
    ConvertBackslashesToSlashes(folder);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    bool platform = false;
    for (const std::string& entry : gPlatformAssemblyFolders)
        platform = platform || entry == folder;
    ConsolePrintf(platform ? "Platform assembly: %s (this message is harmless)\n"
                           : "Non platform assembly: %s (this message is harmless)\n",
                  path.c_str());
    return platform;
}

const std::vector<std::string>& GetPlatformAssemblyFolders()
{
    return gPlatformAssemblyFolders;
}
