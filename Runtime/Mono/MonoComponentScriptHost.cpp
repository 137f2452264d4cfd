/*
 * Answers questions about scripts, managed classes and script behaviours by passing them on to the
 * MonoScript, the Mono runtime, the MonoManager or the script behaviour host. Callers use the
 * ComponentScriptHost interface and see classes as ManagedClass, which is converted to and from
 * MonoClass at this boundary. The single host object has no data of its own; the manager is
 * fetched anew on each call, and lookups that need it give null or false while there is none.
 * InstallMonoComponentScriptHost has to register the object before the interface can reach it.
 */
#include "Runtime/Mono/MonoComponentScriptHost.h"

#include "Runtime/BaseClasses/ComponentScriptHost.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RuntimeAdditions.h"
#include "Runtime/Mono/ScriptBehaviourHost.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
class MonoComponentScriptHost : public ComponentScriptHost
{
public:
    int GetScriptState(MonoScript& script) override { return script.GetScriptType(); }
    bool IsEditorScript(MonoScript& script) override { return script.IsEditorScript(); }
    std::string GetScriptName(MonoScript& script) override { return script.GetName(); }
    ManagedClass* GetScriptClass(MonoScript& script) override { return ToManagedClass(script.GetClass()); }

    bool IsInterface(ManagedClass& klass) override
    {
        return (mono_class_get_flags(ToMonoClass(&klass)) & MONO_TYPE_ATTR_INTERFACE) != 0;
    }
    bool IsGenericOrInflated(ManagedClass& klass) override
    {
        // Covers both the open definition, such as Foo<T>, and a concrete form such as Foo<int>.
        return ClassIsGeneric(ToMonoClass(&klass)) || ClassIsInflated(ToMonoClass(&klass));
    }
    std::string GetClassName(ManagedClass& klass) override
    {
        return GetManagedClassName(ToMonoClass(&klass));
    }
    bool IsSubclassOrSame(ManagedClass& klass, ManagedClass& base) override
    {
        // The leading :: is needed: inside the class the plain name finds this method, not the
        // free function.
        return ::IsSubclassOrSame(ToMonoClass(&klass), ToMonoClass(&base));
    }
    bool GetRequiredComponents(ManagedClass& klass, std::vector<RequiredComponentType>& types) override;
    ManagedClass* ClassForClassID(int classID) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager ? ToManagedClass(manager->GetClassForClassID(classID)) : nullptr;
    }
    MonoScript* FindScriptForClass(ManagedClass& klass) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager ? manager->GetScriptCache().FindScriptForClass(ToMonoClass(&klass)) : nullptr;
    }
    MonoScript* FindScriptForClassName(const std::string& className) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        return manager ? manager->GetScriptCache().FindScriptByClassName(className) : nullptr;
    }

    MonoScript* GetBehaviourScript(Zorva::Component& behaviour) override
    {
        return GetScriptBehaviourHost().GetScript(behaviour);
    }
    ManagedClass* GetBehaviourClass(Zorva::Component& behaviour) override
    {
        return ToManagedClass(GetScriptBehaviourHost().GetClass(behaviour));
    }
    ManagedClass* GetInstanceClass(Zorva::Component& behaviour) override
    {
        // Asks the live managed object for its class, whereas GetBehaviourClass asks the host;
        // without an instance the answer is null.
        MonoObject* instance = GetScriptBehaviourHost().GetInstance(behaviour);
        return instance ? ToManagedClass(mono_object_get_class(instance)) : nullptr;
    }
    bool IsBeingDestroyed(Zorva::Component& behaviour) override
    {
        return GetScriptBehaviourHost().IsBeingDestroyed(behaviour);
    }
    void AssignScript(Zorva::Component& behaviour, MonoScript* script) override
    {
        GetScriptBehaviourHost().SetScript(behaviour, script, nullptr);
    }
};

// Calls a static managed method that returns an array of types, and appends one entry per element
// to types without clearing it. False means there was no manager, no such method or a null result,
// and types is then unchanged; an empty array gives true.
bool MonoComponentScriptHost::GetRequiredComponents(ManagedClass& klass,
                                                    std::vector<RequiredComponentType>& types)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoMethod* method = manager ? manager->GetCommonClasses().getRequiredComponents : nullptr;
    if (method == nullptr)
        return false;
    MonoObject* type = reinterpret_cast<MonoObject*>(ReflectionTypeForClass(ToMonoClass(&klass)));
    MonoArray* required = reinterpret_cast<MonoArray*>(
        manager->CallMethod(mono_method_get_class(method), nullptr, method, type, nullptr));
    if (required == nullptr)
        return false;
    for (int i = 0; i < GetMonoArrayLength(required); ++i)
    {
        MonoReflectionType* element = mono_array_get(required, MonoReflectionType*, i);
        RequiredComponentType entry;
        // An element that does not resolve to a class still adds a default entry, so entries keep
        // the positions of the managed array.
        if (MonoClass* requiredClass = ClassFromReflectionType(element))
            entry =
                RequiredComponentType{ToManagedClass(requiredClass), mono_class_get_namespace(requiredClass),
                                      mono_class_get_name(requiredClass)};
        types.push_back(entry);
    }
    return true;
}

MonoComponentScriptHost gHost;
} // namespace

void InstallMonoComponentScriptHost(bool install)
{
    // Passing false clears the registration; gHost itself is static and stays alive, so it can be
    // installed again.
    SetComponentScriptHost(install ? &gHost : nullptr);
}
