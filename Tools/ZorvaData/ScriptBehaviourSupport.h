#pragma once
// The data tool's script behaviours. A MonoBehaviour's stored fields follow
// its script's class, so building one hosts the script runtime with the
// game's assemblies, laid out as the player finds them: the given assemblies
// are copied into the output folder's "Managed", and a script manager with the
// description's assembly names (its MonoManager's "m_AssemblyNames") loads
// them as the player's would; a description without a MonoManager (the
// built-in resources) loads the given assemblies by their file names, in order. A described MonoScript that a behaviour refers
// to is made live under the build's instance ID for that reference, so the
// behaviour's own read of "m_Script" finds it and its instance.
//
// One per process (the runtime starts once); a runtime already running (the
// tests') and a script manager already loaded are used as they are.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Runtime/Utilities/BaseTypes.h"

class MonoBehaviour;
class MonoManager;
class MonoScript;

// What a behaviour's script reference names in the description.
struct DescribedScript
{
    SInt32 instanceID; // the build's ID of the reference
    std::string className;
    std::string nameSpace;
    std::string assemblyName;
};

class ScriptBehaviourSupport
{
public:
    ~ScriptBehaviourSupport();

    // Copies the assemblies and loads them; false with a message when they cannot be.
    bool Start(const std::vector<std::string>& assemblies, const std::string& outFolder,
               const nlohmann::json& description, std::string& error);
    bool IsRunning() const { return m_Manager != nullptr; }
    // Gives the behaviour its script and a managed instance; false with a
    // message when the class is not a usable script class.
    bool Prepare(MonoBehaviour& behaviour, const DescribedScript& script, std::string& error);
    // After each built object: the loaded script manager is the active one again.
    void AfterObject();
    // Destroys the live scripts and the manager made here.
    void Stop();

private:
    MonoScript* LiveScript(const DescribedScript& described, std::string& error);

    MonoManager* m_Manager = nullptr;
    bool m_OwnsManager = false;
    std::vector<SInt32> m_Scripts;
};

// Whether a described MonoScript names the assembly file assemblyName.
bool DescribesEngineScripts(const nlohmann::json& description, const std::string& assemblyName);

// The names of the description's first MonoManager ("m_AssemblyNames"); empty when there is none.
std::vector<std::string> DescribedAssemblyNames(const nlohmann::json& description);
