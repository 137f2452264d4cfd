// zorva-script-probe: the script host's start-up as the player runs it,
// printed to the console. It starts the CLI runtime over a data folder, loads
// the script manager's assemblies [ZorvaEngine.dll, Assembly-ZorvaScript.dll
// (never loaded), Assembly-CSharp.dll], reports the load's result and the
// common-class cache, and binds the script class "ProbeBehaviour", whose
// Update takes a parameter. With --corrupt-scripts the data folder is copied
// and its Assembly-CSharp.dll replaced by 10 random bytes first.
//
// Usage: zorva-script-probe [--corrupt-scripts] [data folder]
// The exit status is the load's result (0, 1, or 2).
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Classes/InstallSubsystems.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Utilities/ThreadIdentity.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A copy of the data folder whose game assembly is 10 random bytes.
std::string MakeCorruptCopy(const std::string& data)
{
    char pattern[] = "/tmp/zorva-script-probe-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return std::string();
    const std::string copy = pattern;
    CreateDirectory(copy + "/Managed");
    std::string engine;
    ReadWholeFile(engine, data + "/Managed/ZorvaEngine.dll");
    WriteBytesToFile(engine.data(), int(engine.size()), copy + "/Managed/ZorvaEngine.dll");
    std::random_device random;
    unsigned char garbage[10];
    for (unsigned char& byte : garbage)
        byte = static_cast<unsigned char>(random());
    WriteBytesToFile(garbage, sizeof(garbage), copy + "/Managed/Assembly-CSharp.dll");
    return copy;
}

void SetUpObjectModel()
{
    RegisterAllClasses();
    InitializeClassRegistry();
    GetManagerTable().FillClassIDs();
    BuildMessageIdentifiers();
    InitializeAllClasses();
    BuildMessageHandlers();
    RegisterDefaultTagsAndLayers();
}

void BindProbeScript(MonoManager& manager)
{
    MonoScript* script = static_cast<MonoScript*>(
        CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    script->SetNames("ProbeBehaviour", "", "Assembly-CSharp.dll", false);
    manager.GetScriptCache().Register(script);
    script->AwakeAfterLoad(0);
    ConsolePrintf("ProbeBehaviour: script type %d, Start %s, Update %s\n", script->GetScriptType(),
                  script->GetMethod(kMethodStart) ? "cached" : "none",
                  script->GetMethod(kMethodUpdate) ? "cached" : "none");
}
} // namespace

int main(int argc, char** argv)
{
    ThreadIdentity::RecordMainThread();
    SetConsoleReadyQuery([] { return true; });

    bool corrupt = false;
    std::string data = ZORVA_SCRIPT_PROBE_DATA;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--corrupt-scripts") == 0)
            corrupt = true;
        else
            data = argv[i];
    }
    if (corrupt)
        data = MakeCorruptCopy(data);

    // As the player: the hooks hand the runtime the engine's internal calls,
    // without which it does not start.
    InstallAllSubsystemHooks();
    const std::string managed = data + "/Managed";
    if (!InitializeScriptRuntime({managed}, managed))
    {
        ConsolePrintf("   mono intialization failed\n");
        return 1;
    }
    SetUpObjectModel();
    SetCurrentDirectory(data);

    MonoManager& manager = *static_cast<MonoManager*>(
        CreateObjectFromClassID(ClassID_MonoManager, 0, nullptr, kCreateObjectDefault));
    manager.SetAssemblyNames({"ZorvaEngine.dll", "Assembly-ZorvaScript.dll", "Assembly-CSharp.dll"});
    const int result = manager.LoadScriptAssemblies(manager.ComputeAssemblyMask());
    ConsolePrintf("LoadScriptAssemblies: %d\n", result);
    for (size_t i = 0; i < manager.GetAssemblyNames().size(); ++i)
        ConsolePrintf("  %s: %s\n", manager.GetAssemblyPath(int(i)).c_str(),
                      manager.GetScriptImage(int(i)) ? "loaded" : "not loaded");
    ConsolePrintf("common classes: %d of %d set\n", CountCommonScriptingClasses(manager.GetCommonClasses()),
                  int(kCommonScriptingClassCount));
    if (manager.GetScriptImage(2) != nullptr)
        BindProbeScript(manager);

    // The player's quit: the objects go, then the runtime.
    DestroyObject(&manager);
    ShutdownScriptRuntime();
    ConsolePrintf("script runtime shut down\n");
    if (corrupt)
        DeleteFileOrDirectory(data);
    return result;
}
