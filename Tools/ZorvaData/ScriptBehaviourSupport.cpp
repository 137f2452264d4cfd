/*
 * Gives the MonoBehaviours of a data description live script instances. Start copies the
 * assemblies into the output folder's "Managed", gets the script runtime running and finds or
 * makes a MonoManager. Prepare then depends on that manager: it gets a live MonoScript from
 * LiveScript, which registers new ones in the manager's cache, and attaches it to the behaviour.
 * Stop destroys the scripts made here and the manager if it was made here. The functions that read
 * the description tolerate members of the wrong type.
 */
#include "Tools/ZorvaData/ScriptBehaviourSupport.h"

#include <filesystem>

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/ZorvaData/DataBuilder.h"

using nlohmann::json;

namespace
{
// Runs with the output folder as the engine's current directory, where the
// script manager finds "Managed/<name>".
class ScopedCurrentDirectory
{
public:
    // The old folder is stored before the body changes it, and the destructor puts it back on
    // every way out of the scope, an exception included.
    explicit ScopedCurrentDirectory(const std::string& folder) : m_Previous(GetCurrentDirectory())
    {
        SetCurrentDirectory(folder);
    }
    ~ScopedCurrentDirectory() { SetCurrentDirectory(m_Previous); }

private:
    std::string m_Previous;
};

// Stops at the first failure; assemblies copied before it stay in the folder.
bool CopyAssemblies(const std::vector<std::string>& assemblies, const std::string& managedFolder,
                    std::string& error)
{
    if (!CreateDirectoryRecursive(managedFolder))
    {
        error = "cannot make '" + managedFolder + "'";
        return false;
    }
    for (const std::string& assembly : assemblies)
    {
        std::string bytes, problem;
        // Only the file name is kept: "Build/Game.dll" goes to "Game.dll" directly in the managed
        // folder.
        const std::string target = AppendPathName(managedFolder, GetLastPathNameComponent(assembly));
        if (!ReadWholeFile(bytes, assembly, problem))
        {
            error = "cannot read the assembly '" + assembly + "': " + problem;
            return false;
        }
        if (!WriteDataFileAside(target, bytes.data(), bytes.size(), error))
            return false;
    }
    return true;
}
} // namespace

namespace
{
// A member looked up in place (value() would copy every file's objects), and
// null where the value is no object or lacks it: these run before the
// description is checked, so a member of the wrong type must not throw.
const json& DescriptionMember(const json& value, const char* key)
{
    // Static because a reference to it is returned. As null is no object, look-ups can be chained:
    // a missing "fields" makes the next look-up answer null too.
    static const json kNone;
    if (!value.is_object())
        return kNone;
    auto it = value.find(key);
    return it != value.end() ? *it : kNone;
}

// The elements of a list member; none for anything else.
const json& DescriptionList(const json& value, const char* key)
{
    // A range loop over a json text or number would visit that value itself once, so anything but
    // an array is swapped for this empty one.
    static const json kEmpty = json::array();
    const json& found = DescriptionMember(value, key);
    return found.is_array() ? found : kEmpty;
}
} // namespace

bool DescribesEngineScripts(const json& description, const std::string& assemblyName)
{
    for (const json& file : DescriptionList(description, "files"))
        for (const json& object : DescriptionList(file, "objects"))
            if (DescriptionMember(object, "class") == "MonoScript" &&
                DescriptionMember(DescriptionMember(object, "fields"), "m_AssemblyName") == assemblyName)
                return true;
    return false;
}

// Only the first MonoManager counts. An empty answer, given also when its names are no array,
// makes Start fall back on the assemblies' file names.
std::vector<std::string> DescribedAssemblyNames(const json& description)
{
    for (const json& file : DescriptionList(description, "files"))
        for (const json& object : DescriptionList(file, "objects"))
            if (DescriptionMember(object, "class") == "MonoManager")
            {
                const json& names = DescriptionMember(DescriptionMember(object, "fields"), "m_AssemblyNames");
                if (!names.is_array())
                    return {};
                std::vector<std::string> result;
                // An entry that is no text becomes an empty one instead of being skipped, so the
                // later names keep their index: ["A.dll", 5, "B.dll"] still has "B.dll" at 2.
                for (const json& name : names)
                    result.push_back(name.is_string() ? name.get<std::string>() : std::string());
                return result;
            }
    return {};
}

ScriptBehaviourSupport::~ScriptBehaviourSupport()
{
    Stop();
}

bool ScriptBehaviourSupport::Start(const std::vector<std::string>& assemblies, const std::string& outFolder,
                                   const json& description, std::string& error)
{
    // The process's working directory, not the engine's, places a relative output folder.
    const std::string folder =
        std::filesystem::absolute(MakeAbsolutePath(outFolder)).lexically_normal().string();
    const std::string managedFolder = AppendPathName(folder, "Managed");
    if (!CopyAssemblies(assemblies, managedFolder, error))
        return false;
    // A runtime that already runs is used as it is, so a second Start in the same process does not
    // initialise it again.
    if (!IsScriptRuntimeInitialized() && !InitializeScriptRuntime({managedFolder}, managedFolder))
    {
        error = "the script runtime did not start";
        return false;
    }
    // A manager that already has its engine image is borrowed: the description's names are not
    // applied to it, and m_OwnsManager is not set, so that Stop does not destroy it on this
    // account.
    MonoManager* existing = GetMonoManagerPtr();
    if (existing != nullptr && existing->GetEngineImage() != nullptr)
    {
        m_Manager = existing;
        return true;
    }
    std::vector<std::string> names = DescribedAssemblyNames(description);
    if (names.empty())
        for (const std::string& assembly : assemblies)
            names.push_back(GetLastPathNameComponent(assembly));
    if (names.empty())
    {
        error = "script behaviours need a MonoManager with \"m_AssemblyNames\" in the description";
        return false;
    }
    m_Manager = static_cast<MonoManager*>(
        CreateObjectFromClassID(ClassID_MonoManager, 0, nullptr, kCreateObjectDefault));
    // Set before loading, so that the Stop on the failure path below destroys the new manager.
    m_OwnsManager = true;
    m_Manager->SetAssemblyNames(names);
    {
        // The inner scope ends right after loading, which restores the engine's directory before
        // the result is looked at.
        ScopedCurrentDirectory directory(folder);
        m_Manager->AwakeAfterLoad(0);
    }
    if (m_Manager->GetEngineImage() == nullptr)
    {
        error = "the engine assembly '" + names[0] + "' did not load from '" + managedFolder + "'";
        Stop();
        return false;
    }
    return true;
}

// Needs a successful Start, as a new script is registered through m_Manager. The script stays
// owned by this class or by whoever made it; the caller only borrows the pointer.
MonoScript* ScriptBehaviourSupport::LiveScript(const DescribedScript& described, std::string& error)
{
    // Behaviours that share a script share one object: the second request finds it under the same
    // instance ID and skips the set-up.
    MonoScript* script = dynamic_zorva_cast<MonoScript>(InstanceIDToObject(described.instanceID));
    if (script == nullptr)
    {
        script = static_cast<MonoScript*>(
            CreateObjectFromClassID(ClassID_MonoScript, described.instanceID, nullptr, kCreateObjectDefault));
        if (script == nullptr)
        {
            error = "the script object cannot be made";
            return nullptr;
        }
        // Noted before anything else can fail, so Stop also destroys a script whose class turns
        // out unusable. Scripts found already live are not noted and so outlive Stop.
        m_Scripts.push_back(script->GetInstanceID());
        script->Reset();
        script->SetNames(described.className, described.nameSpace, described.assemblyName, false);
        m_Manager->GetScriptCache().Register(script);
        script->AwakeAfterLoad(0);
    }
    // Checked for found scripts as well as new ones, so an unusable script fails again at each
    // later request.
    const int type = script->GetScriptType();
    if (script->GetClass() == nullptr ||
        (type != kScriptTypeMonoBehaviourDerived && type != kScriptTypeScriptableObjectDerived))
    {
        error = "the script class '" + script->GetFullClassName() + "' of '" + described.assemblyName +
                "' is not a usable script class (state " + std::to_string(type) + ")";
        return nullptr;
    }
    return script;
}

// On a failure after SetScript the behaviour keeps the script but has no instance, so it is not
// ready for use.
bool ScriptBehaviourSupport::Prepare(MonoBehaviour& behaviour, const DescribedScript& described,
                                     std::string& error)
{
    MonoScript* script = LiveScript(described, error);
    if (script == nullptr)
        return false;
    behaviour.SetScript(PPtr<MonoScript>(script));
    if (behaviour.GetInstance() == nullptr)
    {
        error = "no instance of the script class '" + script->GetFullClassName() + "' could be made";
        return false;
    }
    return true;
}

// Does nothing before Start has set a manager or after Stop has cleared it.
void ScriptBehaviourSupport::AfterObject()
{
    if (m_Manager != nullptr)
        m_Manager->MakeActive();
}

// Scripts go before the manager whose cache they were registered in. The members are reset at the
// end, so a second call, such as the destructor's after a failed Start, finds nothing left to
// destroy.
void ScriptBehaviourSupport::Stop()
{
    for (SInt32 instanceID : m_Scripts)
        DestroyObject(InstanceIDToObject(instanceID));
    m_Scripts.clear();
    if (m_OwnsManager && m_Manager != nullptr)
        DestroyObject(m_Manager);
    m_Manager = nullptr;
    m_OwnsManager = false;
}
