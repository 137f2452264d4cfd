#pragma once
// The script behaviour (class 114) as the rest of the script host reaches it
// without depending on its class: its script, its managed instance (the
// behaviour's managed wrapper), method look-up and calls, and the release of
// its instance. MonoBehaviour answers by default; tests may install another
// host. Main thread only.
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoScript;

class ScriptBehaviourHost
{
public:
    virtual ~ScriptBehaviourHost() = default;
    virtual MonoScript* GetScript(Object& behaviour) = 0;
    // Sets the script; a given instance is bound as the behaviour's managed instance.
    virtual void SetScript(Object& behaviour, MonoScript* script, MonoObject* instance) = 0;
    // Null when the behaviour has no managed instance.
    virtual MonoObject* GetInstance(Object& behaviour) = 0;
    // The class of the behaviour's script kept on the behaviour, or null.
    virtual MonoClass* GetClass(Object& behaviour) = 0;
    virtual MonoMethod* FindMethod(Object& behaviour, const char* name) = 0;
    // Calls the method on the instance with one argument or none; exceptions are logged.
    virtual MonoObject* InvokeMethod(Object& behaviour, MonoMethod* method, void* compiledCode,
                                     MonoObject* argument) = 0;
    virtual void ReleaseScriptInstance(Object& behaviour) = 0;
    // Its script is going away: pending calls are cancelled, the instance released.
    virtual void ReleaseForUnloadedScript(Object& behaviour) = 0;
    virtual bool IsBeingDestroyed(Object& behaviour) = 0;
};

// Null restores the script behaviour's own host.
void SetScriptBehaviourHost(ScriptBehaviourHost* host);
ScriptBehaviourHost& GetScriptBehaviourHost();
