// Native bodies of ZorvaEngine.Object, ZorvaEngine.Component, ZorvaEngine.MonoBehaviour's
// constructor and ZorvaEngine.ScriptableObject.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Misc/CloneObject.h"
#include "Runtime/Misc/DestroyDelayed.h"
#include "Runtime/Misc/GameObjectForScripts.h"
#include "Runtime/Misc/PlayerLevelLoading.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// For calls that need a live object. RaiseNullExceptionObject must not return, as the pointer is
// dereferenced right after it.
Object& LookupOrRaise(MonoObject* self)
{
    Object* object = ManagedWrapperToObject(self);
    if (object == nullptr)
        RaiseNullExceptionObject(self);
    return *object;
}

// The component's game object; a component on none cannot reach its siblings.
Zorva::GameObject& AttachedGameObjectOrRaise(MonoObject* self)
{
    // Two failures are kept apart: a dead wrapper raises the null exception, a live component
    // without a game object raises one with its own text.
    Zorva::Component* component = ManagedWrapperToObject<Zorva::Component>(self);
    if (component == nullptr)
        RaiseNullExceptionObject(self);
    Zorva::GameObject* gameObject = component->GetGameObject();
    if (gameObject == nullptr)
        RaiseZorvaException("The component is not attached to any game object!");
    return *gameObject;
}

MonoObject* SiblingOfClass(MonoObject* self, int classID)
{
    // The search gets only the game object, so nothing here excludes the calling component from
    // being the result.
    return ScriptingWrapperFor(FindComponentOfClass(AttachedGameObjectOrRaise(self), classID));
}
} // namespace

ScriptingBool Object_CompareBaseObjects(MonoObject* lhs, MonoObject* rhs)
{
    // The wrappers go on without a lookup, so comparing null or destroyed objects does not raise
    // here.
    return CompareBaseObjects(lhs, rhs);
}

MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* data, Vector3f* pos, Quaternionf* rot)
{
    // The source is resolved first, so a dead one raises before anything is duplicated.
    Object& source = LookupOrRaise(data);
    return ScriptingWrapperFor(DuplicateObject(source, *pos, *rot));
}

// Destroy takes the instance ID as it stands, without a lookup: a destroyed
// object's wrapper simply finds nothing.
void Object_Destroy(MonoObject* obj, float t)
{
    // A null wrapper becomes instance ID 0 instead of raising.
    DestroyFromScript(obj != nullptr ? GetManagedInstanceID(obj) : 0, t);
}

void Object_DestroyObject(MonoObject* obj, float t)
{
    Object_Destroy(obj, t);
}

MonoArray* Object_FindObjectsOfType(MonoReflectionType* type)
{
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

MonoString* Object_get_name(MonoObject* self)
{
    return NewMonoStringOrEmpty(LookupOrRaise(self).GetName());
}

void Object_set_name(MonoObject* self, MonoString* value)
{
    Object& object = LookupOrRaise(self);
    // The converted string is a temporary that dies at the end of this statement, so the pointer
    // is valid only during the call.
    object.SetName(MonoStringToStdString(value).c_str());
}

void Object_DontDestroyOnLoad(MonoObject* target)
{
    // A null or destroyed target is ignored without an exception.
    if (Object* object = ManagedWrapperToObject(target))
        Player::DontDestroyOnLoad(object);
}

MonoString* Object_ToString(MonoObject* self)
{
    // The lookup result is passed on even when null, so describing a destroyed object does not
    // raise here.
    return NewMonoStringFromStdString(DescribeObject(ManagedWrapperToObject(self)));
}

MonoObject* Component_get_gameObject(MonoObject* self)
{
    Zorva::Component* component = ManagedWrapperToObject<Zorva::Component>(self);
    if (component == nullptr)
        RaiseNullExceptionObject(self);
    // Does not go through AttachedGameObjectOrRaise: a component on no game object passes its null
    // on instead of raising.
    return ScriptingWrapperFor(component->GetGameObject());
}

MonoObject* Component_get_transform(MonoObject* self)
{
    return SiblingOfClass(self, ClassID_Transform);
}

MonoObject* Component_get_camera(MonoObject* self)
{
    return SiblingOfClass(self, ClassID_Camera);
}

MonoObject* Component_get_renderer(MonoObject* self)
{
    return SiblingOfClass(self, ClassID_Renderer);
}

MonoObject* Component_get_animation(MonoObject* self)
{
    return SiblingOfClass(self, ClassID_Animation);
}

MonoObject* Component_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    // Matches by managed type where the properties above match by native class ID. The result is
    // already a managed object and needs no wrapper step.
    return FindComponentByManagedClass(AttachedGameObjectOrRaise(self), type);
}

// A behaviour's managed instance is bound to its engine object by the native side.
void MonoBehaviour__ctor(MonoObject* self) {}

void ScriptableObject_Internal_CreateScriptableObject(MonoObject* self)
{
    // The managed instance exists first and is handed over to get its native side.
    CreateNativeScriptableObject(self);
}
