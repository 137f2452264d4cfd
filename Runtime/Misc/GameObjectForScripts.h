#pragma once
// The native half of the scripts' game-object calls: a new game object, adding
// a component by managed type or by class name, and the string form of an
// engine object. The script bindings convert the managed arguments, call
// these and wrap the native results into managed objects.
//
// A refused add is not an exception for the script: it answers null and the
// refusal goes to the log as a plain entry (mode 4) with the game object as
// context. Main thread only.
#include <string>

#include "Runtime/BaseClasses/GameObject.h"

// name null (a null managed string) gives "New Game Object"; an empty name stays empty.
Zorva::GameObject* CreateGameObjectForScript(const char* name);
// An engine-API class adds the native class of its name, any other class a
// script behaviour of its script (made when the class has none yet). Null
// without a message when klass is null.
Zorva::Component* AddComponentOfTypeForScript(Zorva::GameObject& gameObject, ManagedClass* klass);
Zorva::Component* AddComponentByNameForScript(Zorva::GameObject& gameObject, const std::string& className);
// "null", or "<name> (<type>)": the script's full class name for a script
// behaviour, "ZorvaEngine.<class name>" for any other object.
std::string DescribeObject(Object* object);

// What these need of the script host beyond ComponentScriptHost; installed with it.
struct ScriptGameObjectHooks
{
    // A class of the managed engine API that does not derive from the script behaviour base.
    bool (*isEngineAPIClass)(ManagedClass& klass) = nullptr;
    // A new script object bound to the class and registered in the script cache.
    MonoScript* (*createScriptForClass)(ManagedClass& klass) = nullptr;
    // Namespace "." class name, or the class name alone without a namespace.
    std::string (*scriptFullClassName)(MonoScript& script) = nullptr;
};
ScriptGameObjectHooks& GetScriptGameObjectHooks();
