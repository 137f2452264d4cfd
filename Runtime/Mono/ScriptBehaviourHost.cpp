#include "Runtime/Mono/ScriptBehaviourHost.h"

#include <map>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ManagedWrappers.h"

namespace
{
class InterimScriptBehaviourHost : public ScriptBehaviourHost
{
public:
    MonoScript* GetScript(Object& behaviour) override
    {
        auto found = m_Scripts.find(behaviour.GetInstanceID());
        return found == m_Scripts.end() ? nullptr : PPtr<MonoScript>::FromInstanceID(found->second).Resolve();
    }
    void SetScript(Object& behaviour, MonoScript* script, MonoObject* instance) override
    {
        m_Scripts[behaviour.GetInstanceID()] = script ? script->GetInstanceID() : 0;
        if (instance != nullptr)
            BindManagedInstance(instance, &behaviour);
    }
    MonoObject* GetInstance(Object& behaviour) override
    {
        return ToMonoObject(behaviour.GetManagedWrapper());
    }
    MonoClass* GetClass(Object& behaviour) override
    {
        MonoScript* script = GetScript(behaviour);
        return script ? script->GetClass() : nullptr;
    }
    MonoMethod* FindMethod(Object& behaviour, const char* name) override
    {
        MonoScript* script = GetScript(behaviour);
        return script ? script->FindMethod(name) : nullptr;
    }
    MonoObject* InvokeMethod(Object& behaviour, MonoMethod* method, void*, MonoObject* argument) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        MonoObject* instance = GetInstance(behaviour);
        if (manager == nullptr || instance == nullptr)
            return nullptr;
        return manager->CallMethod(nullptr, instance, method, argument, &behaviour);
    }
    void ReleaseScriptInstance(Object& behaviour) override { behaviour.BindManagedWrapper(nullptr); }
    void ReleaseForUnloadedScript(Object& behaviour) override { ReleaseScriptInstance(behaviour); }
    bool IsBeingDestroyed(Object&) override { return false; }

private:
    std::map<SInt32, SInt32> m_Scripts; // behaviour -> script instance IDs
};

InterimScriptBehaviourHost gInterimHost;
ScriptBehaviourHost* gHost = &gInterimHost;
} // namespace

void SetScriptBehaviourHost(ScriptBehaviourHost* host)
{
    gHost = host ? host : &gInterimHost;
}

ScriptBehaviourHost& GetScriptBehaviourHost()
{
    return *gHost;
}
