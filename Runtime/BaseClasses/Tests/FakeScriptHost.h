/*
 * Answers the object model's questions about scripts from public containers that a test fills in
 * directly. The MonoScript and ManagedClass handles it gives out are really the addresses of
 * FakeScript and FakeClass objects, cast on the way out by AsScript and AsClass and cast back by
 * the private Script and Class. The host owns none of them, so the test has to keep them alive
 * while they are in use.
 */
#pragma once
// A script host for tests: script classes with bases and required-component
// attributes, scripts with their validity states, and the per-behaviour state
// the object model asks about. Installed while it lives.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ComponentScriptHost.h"
#include "Runtime/BaseClasses/GameObject.h"

// A class is identified by its address, so two objects with equal names are still different
// classes.
struct FakeClass
{
    FakeClass(const std::string& inNameSpace, const std::string& inName)
        : nameSpace(inNameSpace), name(inName)
    {
    }

    std::string nameSpace;
    std::string name;
    FakeClass* base = nullptr;
    bool isInterface = false;
    bool isGeneric = false;
    bool requiresNothing = true; // GetRequiredComponents answers null
    // Ignored until requiresNothing is set to false. A null entry is allowed and stands for a type
    // that could not be found.
    std::vector<FakeClass*> required;
};

struct FakeScript
{
    explicit FakeScript(const std::string& inName, int inState = 0, bool editor = false,
                        FakeClass* inClass = nullptr)
        : name(inName), state(inState), isEditorScript(editor), klass(inClass)
    {
    }

    std::string name;
    int state = 0;
    bool isEditorScript = false;
    // Null means a script without a class: GetScriptClass then answers null and neither script
    // search can find it.
    FakeClass* klass = nullptr;
};

// The result is only a handle. It may be passed back to the host but never used as a real
// MonoScript.
inline MonoScript* AsScript(FakeScript& script)
{
    return reinterpret_cast<MonoScript*>(&script);
}
inline ManagedClass* AsClass(FakeClass& klass)
{
    return reinterpret_cast<ManagedClass*>(&klass);
}

class FakeScriptHost : public ComponentScriptHost
{
public:
    FakeScriptHost() { SetComponentScriptHost(this); }
    // Installs null rather than an earlier host, so two hosts should not be alive at once.
    ~FakeScriptHost() override { SetComponentScriptHost(nullptr); }

    std::map<int, FakeClass*> engineClasses;    // ClassForClassID
    // Searched from the front, so the first match wins.
    std::vector<FakeScript*> registeredScripts; // the script cache
    std::map<const Zorva::Component*, FakeScript*> assigned;
    std::set<const Zorva::Component*> beingDestroyed;

    int GetScriptState(MonoScript& script) override { return Script(script).state; }
    bool IsEditorScript(MonoScript& script) override { return Script(script).isEditorScript; }
    std::string GetScriptName(MonoScript& script) override { return Script(script).name; }
    ManagedClass* GetScriptClass(MonoScript& script) override
    {
        return Script(script).klass ? AsClass(*Script(script).klass) : nullptr;
    }
    bool IsInterface(ManagedClass& klass) override { return Class(klass).isInterface; }
    bool IsGenericOrInflated(ManagedClass& klass) override { return Class(klass).isGeneric; }
    std::string GetClassName(ManagedClass& klass) override { return Class(klass).name; }
    // A class counts as its own subclass. The walk ends at a null base, so the base pointers must
    // not form a loop.
    bool IsSubclassOrSame(ManagedClass& klass, ManagedClass& base) override
    {
        for (FakeClass* walk = &Class(klass); walk != nullptr; walk = walk->base)
            if (walk == &Class(base))
                return true;
        return false;
    }
    // False means no requirement at all, which differs from true with an empty list. Types are
    // appended; what the vector held before stays.
    bool GetRequiredComponents(ManagedClass& klass, std::vector<RequiredComponentType>& types) override
    {
        if (Class(klass).requiresNothing)
            return false;
        for (FakeClass* required : Class(klass).required)
        {
            // Stays default-constructed for a null entry, so the entry keeps its place in the list
            // instead of vanishing.
            RequiredComponentType type;
            if (required != nullptr)
                type = RequiredComponentType{AsClass(*required), required->nameSpace, required->name};
            types.push_back(type);
        }
        return true;
    }
    ManagedClass* ClassForClassID(int classID) override
    {
        auto found = engineClasses.find(classID);
        return found == engineClasses.end() ? nullptr : AsClass(*found->second);
    }
    MonoScript* FindScriptForClass(ManagedClass& klass) override
    {
        for (FakeScript* script : registeredScripts)
            if (script->klass == &Class(klass))
                return AsScript(*script);
        return nullptr;
    }
    // Compares the bare name without the namespace, so of two classes with one name the script
    // registered first is returned.
    MonoScript* FindScriptForClassName(const std::string& className) override
    {
        for (FakeScript* script : registeredScripts)
            if (script->klass != nullptr && script->klass->name == className)
                return AsScript(*script);
        return nullptr;
    }
    MonoScript* GetBehaviourScript(Zorva::Component& behaviour) override
    {
        auto found = assigned.find(&behaviour);
        // A behaviour that was never assigned and one assigned null give the same answer.
        return found == assigned.end() || found->second == nullptr ? nullptr : AsScript(*found->second);
    }
    ManagedClass* GetBehaviourClass(Zorva::Component& behaviour) override
    {
        MonoScript* script = GetBehaviourScript(behaviour);
        return script ? GetScriptClass(*script) : nullptr;
    }
    ManagedClass* GetInstanceClass(Zorva::Component& behaviour) override
    {
        return GetBehaviourClass(behaviour);
    }
    bool IsBeingDestroyed(Zorva::Component& behaviour) override
    {
        return beingDestroyed.count(&behaviour) != 0;
    }
    void AssignScript(Zorva::Component& behaviour, MonoScript* script) override
    {
        // Null is stored as an entry too, and replaces any script assigned before.
        assigned[&behaviour] = reinterpret_cast<FakeScript*>(script);
    }

private:
    // Undoes AsScript, so it is valid only for handles made from a FakeScript.
    static FakeScript& Script(MonoScript& script) { return reinterpret_cast<FakeScript&>(script); }
    static FakeClass& Class(ManagedClass& klass) { return reinterpret_cast<FakeClass&>(klass); }
};
