/*
 * Gives the script host one replaceable way to reach script behaviours. Callers fetch the current
 * host and pass it an Object; the default host casts that to MonoBehaviour and forwards the call.
 * The host in use is a single global pointer without a lock.
 */
#include "Runtime/Mono/ScriptBehaviourHost.h"

#include "Runtime/Mono/MonoBehaviour.h"

namespace
{
// The cast is unchecked, so the caller must pass a MonoBehaviour; another class would be undefined
// behaviour.
MonoBehaviour& AsBehaviour(Object& object)
{
    return static_cast<MonoBehaviour&>(object);
}

class MonoBehaviourHost : public ScriptBehaviourHost
{
public:
    MonoScript* GetScript(Object& behaviour) override { return AsBehaviour(behaviour).GetScript().Resolve(); }
    void SetScript(Object& behaviour, MonoScript* script, MonoObject* instance) override
    {
        AsBehaviour(behaviour).SetScript(PPtr<MonoScript>(script), instance);
    }
    MonoObject* GetInstance(Object& behaviour) override { return AsBehaviour(behaviour).GetInstance(); }
    MonoClass* GetClass(Object& behaviour) override { return AsBehaviour(behaviour).GetScriptClass(); }
    MonoMethod* FindMethod(Object& behaviour, const char* name) override
    {
        return AsBehaviour(behaviour).FindMethod(name);
    }
    MonoObject* InvokeMethod(Object& behaviour, MonoMethod* method, void* compiledCode,
                             MonoObject* argument) override
    {
        return AsBehaviour(behaviour).InvokeMethod(method, compiledCode, argument);
    }
    void ReleaseScriptInstance(Object& behaviour) override { AsBehaviour(behaviour).ReleaseScriptInstance(); }
    void ReleaseForUnloadedScript(Object& behaviour) override
    {
        AsBehaviour(behaviour).ReleaseForUnloadedScript();
    }
    bool IsBeingDestroyed(Object& behaviour) override { return AsBehaviour(behaviour).IsBeingDestroyed(); }
};

MonoBehaviourHost gBehaviourHost;
ScriptBehaviourHost* gHost = &gBehaviourHost;
} // namespace

void SetScriptBehaviourHost(ScriptBehaviourHost* host)
{
    // The pointer is never null, which lets the getter dereference it untested. The host is not
    // owned and must outlive its installation.
    gHost = host ? host : &gBehaviourHost;
}

ScriptBehaviourHost& GetScriptBehaviourHost()
{
    return *gHost;
}
