#pragma once
// The script-facing operations on engine objects that the bindings share:
// components found by managed type or by name, messages sent by name to
// script behaviours, every object of a type, the native side of a scriptable
// object's construction, and tags resolved for scripts. Main thread only.
#include <string>
#include <string_view>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class MonoScript;

// The class lies in the engine assembly and does not derive from ZorvaEngine.MonoBehaviour.
bool IsEngineNativeClass(MonoClass* klass);

// The first component of the type (an engine class, or a script class: the
// first script behaviour whose script class derives from it); null when none.
MonoObject* FindComponentByManagedClass(Zorva::GameObject& gameObject, MonoReflectionType* type);
// Every such component in list order, in an array of the type (typed) or of "Component".
MonoArray* FindComponentsByManagedClass(Zorva::GameObject& gameObject, MonoReflectionType* type, bool typed);
// An engine component class by name, else the script registered under that class name.
MonoObject* FindComponentByClassName(Zorva::GameObject& gameObject, std::string_view name);

// Calls the named method, with the argument or none, on every script
// behaviour of the game object that has it; true when some method was called.
// False at once for an inactive game object.
bool SendMessageToGameObject(Zorva::GameObject& gameObject, const char* name, MonoObject* argument);
bool SendMessageToGameObject(Zorva::GameObject& gameObject, MonoString* name, MonoObject* argument);
// The game object, then the game object of each ancestor up to the root.
bool SendMessageUpwards(Zorva::GameObject& gameObject, const char* name, MonoObject* argument);
bool SendMessageUpwards(Zorva::GameObject& gameObject, MonoString* name, MonoObject* argument);
// The game object, then its children's depth first in child order.
bool BroadcastMessage(Zorva::GameObject& gameObject, const char* name, MonoObject* argument);
bool BroadcastMessage(Zorva::GameObject& gameObject, MonoString* name, MonoObject* argument);

enum FindObjectsMode
{
    kFindAnyObject = 0,
    kFindSceneObjects = 1, // only what belongs to the running scene
    kFindAlsoHidden = 2,   // also objects whose flag value has bit 4 set
};
// Wrappers of the live objects of the type in ascending instance-ID order; null (logged) for a bad type.
MonoArray* FindAllObjectsOfType(MonoReflectionType* type, int mode);

// The native side of ScriptableObject's constructor: a script behaviour for
// an instance made with "new" (logged as a warning). Null when it cannot be made.
MonoObject* CreateNativeScriptableObject(MonoObject* object);

// The tag number of the name; an undefined tag raises ZorvaException "Tag: %s is not defined!".
UInt32 ResolveTagOrRaise(MonoString* name);
