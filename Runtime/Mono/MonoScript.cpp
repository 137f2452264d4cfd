/*
 * Turns the names stored in a script asset into a class and its method tables, and finds scripts
 * again by class. Loading leads through Rebuild, which asks the MonoManager for the class and
 * hands the result, null included, to BuildMethodCache. CreateMonoScriptForClass runs the same
 * path for a class that starts without an asset. The cache holds instance IDs rather than
 * pointers, so each look-up resolves them afresh.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBehaviourHost.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(MonoScript)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

MonoScript::MonoScript(BaseAllocator* allocator, ObjectCreationMode mode)
    : TextAsset(allocator, mode), m_ExecutionOrder(0), m_PropertiesHash(0), m_Class(nullptr),
      m_ScriptType(kScriptTypeNotInitialized), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript()
{
    std::vector<Object*> behaviours;
    Object::FindAllDerivedObjects(ClassID_MonoBehaviour, &behaviours);
    ScriptBehaviourHost& host = GetScriptBehaviourHost();
    for (Object* behaviour : behaviours)
        if (host.GetScript(*behaviour) == this)
            host.ReleaseForUnloadedScript(*behaviour);
}

void MonoScript::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Mode 4, as CreateMonoScriptForClass passes it, has bit 2 clear and rebuilds; mode 3 has it
    // set and keeps the tables as they are.
    if ((mode & 2) == 0)
        Rebuild();
}

void MonoScript::AwakeOnLoadingThread()
{
    Rebuild();
}

void MonoScript::Rebuild()
{
    MonoManager* manager = GetMonoManagerPtr();
    // Damaged or foreign data may name any assembly: such a script has no class.
    if (manager != nullptr && !manager->IsKnownAssembly(m_AssemblyName))
    {
        ErrorStringObject(FormatString("The script '%s' names the assembly '%s', which is not one of the game's",
                                       GetName(), m_AssemblyName.c_str()),
                          GetInstanceID());
        // The build still runs, with a null class, so that tables of an earlier class are emptied
        // and the type becomes kScriptTypeClassNotFound.
        BuildMethodCache(*this, nullptr);
        return;
    }
    MonoClass* klass =
        manager ? manager->FindClassInAssembly(m_AssemblyName, m_Namespace, m_ClassName) : nullptr;
    BuildMethodCache(*this, klass);
}

std::string MonoScript::GetFullClassName() const
{
    return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
}

MonoMethod* MonoScript::FindMethod(const char* name) const
{
    auto found = m_MethodMap.find(name);
    return found == m_MethodMap.end() ? nullptr : found->second;
}

void MonoScript::SetNames(const std::string& className, const std::string& nameSpace,
                          const std::string& assemblyName, bool isEditorScript)
{
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
}

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (klass == nullptr || manager == nullptr)
        return nullptr;
    MonoScript* script = static_cast<MonoScript*>(
        CreateObjectFromClassID(ClassID_MonoScript, 0, nullptr, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    // The names must be set before the awake below, because Rebuild finds the class through them;
    // klass itself is not passed on.
    script->Reset();
    MonoAssembly* assembly = mono_image_get_assembly(mono_class_get_image(klass));
    char* displayName = mono_stringify_assembly_name(mono_assembly_get_name(assembly));
    script->SetNames(mono_class_get_name(klass), mono_class_get_namespace(klass),
                     displayName ? displayName : "", false);
    // The display name belongs to the caller, and SetNames has copied it into a string by now.
    mono_free(displayName);
    manager->GetScriptCache().Register(script);
    script->AwakeAfterLoad(4);
    return script;
}

void MonoScriptCache::Register(MonoScript* script)
{
    if (script != nullptr)
        m_Scripts.insert(script->GetInstanceID());
}

// Walks by ascending instance ID, so the lowest matching ID wins. The walk ends at the match, and
// dead IDs behind it stay until a later look-up reaches them.
template <class Predicate> MonoScript* MonoScriptCache::Find(Predicate predicate)
{
    for (auto it = m_Scripts.begin(); it != m_Scripts.end();)
    {
        MonoScript* script = PPtr<MonoScript>::FromInstanceID(*it).Resolve();
        if (script == nullptr)
        {
            it = m_Scripts.erase(it);
            continue;
        }
        if (predicate(*script))
            return script;
        ++it;
    }
    return nullptr;
}

MonoScript* MonoScriptCache::FindScriptByClassName(std::string_view name)
{
    return Find([&](MonoScript& script) { return script.GetScriptClassName() == name; });
}

MonoScript* MonoScriptCache::FindScriptForClass(MonoClass* klass)
{
    // Scripts without a class hold a null m_Class, so a null argument would match the first of
    // them.
    if (klass == nullptr)
        return nullptr;
    return Find([&](MonoScript& script) { return script.GetClass() == klass; });
}
