#pragma once
// What adding, finding and removing components need of the script host, which
// is built above this library: script validity, script classes and the
// components they require through their attributes, and the per-behaviour
// script state. The script host installs its implementation at start-up;
// until then the do-nothing host answers as if no script existed, so a script
// behaviour cannot be added and no component depends on a script.
#include <string>
#include <vector>

#include "Runtime/Utilities/BaseTypes.h"

class MonoScript;    // the script asset (class ID 115), defined by the script host
struct ManagedClass; // a class of the script runtime, opaque here
namespace Zorva
{
class Component;
}

// One entry of a script class's required-component attributes.
struct RequiredComponentType
{
    ManagedClass* klass = nullptr;
    std::string nameSpace;
    std::string className;
};

class ComponentScriptHost
{
public:
    virtual ~ComponentScriptHost() = default;

    // Script validity: 0 usable, -1 not compiled yet, 4 class and file names differ,
    // 5 abstract or interface, other values: does not derive from MonoBehaviour.
    virtual int GetScriptState(MonoScript& script) = 0;
    virtual bool IsEditorScript(MonoScript& script) = 0;
    virtual std::string GetScriptName(MonoScript& script) = 0;
    // Null when the script has no usable class.
    virtual ManagedClass* GetScriptClass(MonoScript& script) = 0;

    // The class carries the interface attribute (type attribute flag 0x20).
    virtual bool IsInterface(ManagedClass& klass) = 0;
    // A generic class definition or an instance of one.
    virtual bool IsGenericOrInflated(ManagedClass& klass) = 0;
    virtual std::string GetClassName(ManagedClass& klass) = 0;
    // Equal, or derived (interfaces included).
    virtual bool IsSubclassOrSame(ManagedClass& klass, ManagedClass& base) = 0;
    // AttributeHelperEngine.GetRequiredComponents; false when it answered null.
    virtual bool GetRequiredComponents(ManagedClass& klass, std::vector<RequiredComponentType>& types) = 0;
    // The managed engine-API class standing for a native class, or null.
    virtual ManagedClass* ClassForClassID(int classID) = 0;
    virtual MonoScript* FindScriptForClass(ManagedClass& klass) = 0;
    virtual MonoScript* FindScriptForClassName(const std::string& className) = 0;

    // Per script behaviour (class ID 114).
    virtual MonoScript* GetBehaviourScript(Zorva::Component& behaviour) = 0;
    // The class of the behaviour's script kept on the behaviour, or null.
    virtual ManagedClass* GetBehaviourClass(Zorva::Component& behaviour) = 0;
    // The class of its managed instance, or null when it has none.
    virtual ManagedClass* GetInstanceClass(Zorva::Component& behaviour) = 0;
    // Its destroy callbacks have started.
    virtual bool IsBeingDestroyed(Zorva::Component& behaviour) = 0;
    // MonoBehaviour::AssignScript.
    virtual void AssignScript(Zorva::Component& behaviour, MonoScript* script) = 0;
};

class NullComponentScriptHost : public ComponentScriptHost
{
public:
    int GetScriptState(MonoScript&) override { return 0; }
    bool IsEditorScript(MonoScript&) override { return false; }
    std::string GetScriptName(MonoScript&) override { return std::string(); }
    ManagedClass* GetScriptClass(MonoScript&) override { return nullptr; }
    bool IsInterface(ManagedClass&) override { return false; }
    bool IsGenericOrInflated(ManagedClass&) override { return false; }
    std::string GetClassName(ManagedClass&) override { return std::string(); }
    bool IsSubclassOrSame(ManagedClass& klass, ManagedClass& base) override { return &klass == &base; }
    bool GetRequiredComponents(ManagedClass&, std::vector<RequiredComponentType>&) override { return false; }
    ManagedClass* ClassForClassID(int) override { return nullptr; }
    MonoScript* FindScriptForClass(ManagedClass&) override { return nullptr; }
    MonoScript* FindScriptForClassName(const std::string&) override { return nullptr; }
    MonoScript* GetBehaviourScript(Zorva::Component&) override { return nullptr; }
    ManagedClass* GetBehaviourClass(Zorva::Component&) override { return nullptr; }
    ManagedClass* GetInstanceClass(Zorva::Component&) override { return nullptr; }
    bool IsBeingDestroyed(Zorva::Component&) override { return false; }
    void AssignScript(Zorva::Component&, MonoScript*) override {}
};

// Null restores the do-nothing host.
void SetComponentScriptHost(ComponentScriptHost* host);
ComponentScriptHost& GetComponentScriptHost();
