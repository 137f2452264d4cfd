// Native bodies of ZorvaEngine.GameObject.
#include "Runtime/Export/GameObjectBindings.h"

#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectForScripts.h"
#include "Runtime/Misc/Primitives.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Null until the animation module installs its sampler. GameObject_SampleAnimation tests it on
// each call.
SampleAnimationFunction* gSampleAnimation = nullptr;

// Turns a managed wrapper into its native game object. The dereference at the end relies on the
// raise not returning, so callers can use the reference without a null test of their own.
Zorva::GameObject& LookupOrRaise(MonoObject* self)
{
    Zorva::GameObject* gameObject = ManagedWrapperToObject<Zorva::GameObject>(self);
    if (gameObject == nullptr)
        RaiseNullExceptionObject(self);
    return *gameObject;
}

// Shared by the component property getters below, which differ only in the class ID they pass. A
// wrapper without a native object raises before any component is searched for.
MonoObject* ComponentOfClass(MonoObject* self, int classID)
{
    return ScriptingWrapperFor(FindComponentOfClass(LookupOrRaise(self), classID));
}

// The clip behind a wrapper; resolved by instance ID only when it is a clip.
Object* AnimationClipOf(MonoObject* wrapper)
{
    // A cached pointer answers at once and spares the lookup below.
    if (wrapper != nullptr && GetManagedCachedPointer(wrapper) != nullptr)
        return GetManagedCachedPointer(wrapper);
    // Without a cached pointer the wrapper is resolved to an object, and anything that is not an
    // animation clip or derived from it counts as null. GameObject_SampleAnimation then raises for
    // it.
    Object* object = ManagedWrapperToObject(wrapper);
    return object != nullptr && IsDerivedFromClassID(object->GetClassID(), ClassID_AnimationClip) ? object
                                                                                                  : nullptr;
}
} // namespace

void SetSampleAnimationFunction(SampleAnimationFunction* function)
{
    // Passing null takes the sampler out again, and sampling goes back to doing nothing.
    gSampleAnimation = function;
}

void GameObject_Internal_CreateGameObject(MonoObject* mono, MonoString* name)
{
    const std::string text = MonoStringToStdString(name);
    // A null name is handed on as null and not as an empty string, so the callee can tell a
    // missing name from an empty one. The text is a named local because its characters must
    // outlive the call.
    Zorva::GameObject* gameObject = CreateGameObjectForScript(name != nullptr ? text.c_str() : nullptr);
    // The managed object already exists when this runs, so it is bound to the new native object
    // instead of being given a second wrapper.
    if (gameObject != nullptr && mono != nullptr)
        BindManagedInstance(mono, gameObject);
}

MonoObject* GameObject_Find(MonoString* name)
{
    // The search yields a transform, so the wrapper returned is that of the game object owning it,
    // or null when nothing matched.
    Transform* transform = Zorva::GameObject::Find(MonoStringToStdString(name).c_str());
    return transform != nullptr ? ScriptingWrapperFor(transform->GetGameObject()) : nullptr;
}

MonoObject* GameObject_FindGameObjectWithTag(MonoString* tag)
{
    // Resolved before the search, so a tag that cannot be resolved raises instead of looking like
    // a search without a match.
    const UInt32 number = ResolveTagOrRaise(tag);
    return ScriptingWrapperFor(FindActiveGameObjectWithTag(UInt16(number)));
}

MonoArray* GameObject_FindGameObjectsWithTag(MonoString* tag)
{
    const UInt32 number = ResolveTagOrRaise(tag);
    // Kept between calls so that a search each frame does not allocate.
    static std::vector<Zorva::GameObject*> found;
    // The buffer still holds the previous call's pointers, whose objects may be gone by now.
    // Clearing drops them but keeps the capacity. As it is shared by all calls, two of them must
    // not run at the same time.
    found.clear();
    FindActiveGameObjectsWithTag(UInt16(number), found);
    MonoClass* gameObjectClass = GetScriptingClassForClassID(ClassID_GameObject);
    // Without a managed class no array can be typed, so the result is null. A search that finds
    // nothing gives an array of length zero instead.
    if (gameObjectClass == nullptr)
        return nullptr;
    MonoArray* array = mono_array_new(mono_domain_get(), gameObjectClass, found.size());
    // References go in through mono_array_setref, which tells the garbage collector about the
    // store; a plain write into the array would bypass that.
    for (size_t i = 0; i < found.size(); ++i)
        mono_array_setref(array, i, ScriptingWrapperFor(found[i]));
    return array;
}

MonoObject* GameObject_CreatePrimitive(SInt32 type)
{
    return ScriptingWrapperFor(CreatePrimitiveObject(type));
}

MonoString* GameObject_get_tag(MonoObject* self)
{
    // Objects store a tag number, not a text. An empty name means the number has no tag behind it,
    // and that raises instead of returning an empty string to the script.
    const std::string& name = TagToString(LookupOrRaise(self).GetTag());
    if (name.empty())
        RaiseZorvaException("GameObject has undefined tag!");
    return NewMonoStringFromStdString(name);
}

void GameObject_set_tag(MonoObject* self, MonoString* value)
{
    Zorva::GameObject& gameObject = LookupOrRaise(self);
    // The game object was looked up first, so when both the object and the tag are bad, the
    // exception is about the object.
    gameObject.SetTag(UInt16(ResolveTagOrRaise(value)));
}

ScriptingBool GameObject_CompareTag(MonoObject* self, MonoString* tag)
{
    // Here the tag is resolved before the object, so a bad tag raises even on a destroyed object.
    // The comparison itself is between numbers, with no string compare.
    const UInt32 number = ResolveTagOrRaise(tag);
    return LookupOrRaise(self).GetTag() == number;
}

SInt32 GameObject_get_layer(MonoObject* self)
{
    return SInt32(LookupOrRaise(self).GetLayer());
}

void GameObject_set_layer(MonoObject* self, SInt32 value)
{
    // A negative layer reaches the engine as a huge one and is refused there.
    LookupOrRaise(self).SetLayer(UInt32(value));
}

ScriptingBool GameObject_get_active(MonoObject* self)
{
    return LookupOrRaise(self).IsActive();
}

void GameObject_set_active(MonoObject* self, ScriptingBool value)
{
    Zorva::GameObject& gameObject = LookupOrRaise(self);
    if (!value)
    {
        // Deactivation comes before the persistence test, so it is open to prefabs as well; only
        // activation is refused for them.
        gameObject.Deactivate(0);
        return;
    }
    // An asset's game object (a prefab) never joins the running scene.
    if (gameObject.IsPersistent())
    {
        // Logged, not raised: the calling script carries on and the prefab stays as it was. The
        // instance ID ties the message to the object.
        ErrorStringObject(
            FormatString("Prefab GameObject's can not be made active! (%s)", gameObject.GetName()),
            gameObject.GetInstanceID());
        return;
    }
    gameObject.Activate();
}

// The flag is an editor-side setting that the player does not keep.
ScriptingBool GameObject_get_isStatic(MonoObject* self)
{
    // Called only for its check: a dead object raises here as it does in the other properties,
    // although the answer does not depend on it.
    LookupOrRaise(self);
    return false;
}

void GameObject_set_isStatic(MonoObject* self, ScriptingBool)
{
    // The value is dropped, but a dead object still raises.
    LookupOrRaise(self);
}

MonoObject* GameObject_get_transform(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_Transform);
}

MonoObject* GameObject_get_rigidbody(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_Rigidbody);
}

MonoObject* GameObject_get_camera(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_Camera);
}

MonoObject* GameObject_get_light(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_Light);
}

MonoObject* GameObject_get_animation(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_Animation);
}

MonoObject* GameObject_get_constantForce(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_ConstantForce);
}

MonoObject* GameObject_get_renderer(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_Renderer);
}

MonoObject* GameObject_get_audio(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_AudioSource);
}

MonoObject* GameObject_get_guiText(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_GUIText);
}

MonoObject* GameObject_get_networkView(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_NetworkView);
}

MonoObject* GameObject_get_guiElement(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_GUIElement);
}

MonoObject* GameObject_get_guiTexture(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_GUITexture);
}

MonoObject* GameObject_get_collider(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_Collider);
}

MonoObject* GameObject_get_hingeJoint(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_HingeJoint);
}

MonoObject* GameObject_get_particleEmitter(MonoObject* self)
{
    return ComponentOfClass(self, ClassID_ParticleEmitter);
}

MonoObject* GameObject_GetComponent(MonoObject* self, MonoReflectionType* type)
{
    // The search already returns a managed object, so no wrapper conversion follows, unlike in the
    // getters by class ID.
    return FindComponentByManagedClass(LookupOrRaise(self), type);
}

MonoObject* GameObject_GetComponentByName(MonoObject* self, MonoString* type)
{
    Zorva::GameObject& gameObject = LookupOrRaise(self);
    // Kept as a named local so that the converted text lives until the search that reads its view
    // has finished.
    const MonoStringText name(type);
    return FindComponentByClassName(gameObject, name.View());
}

MonoArray* GameObject_GetComponents(MonoObject* self, MonoReflectionType* type)
{
    // The last argument is the only difference from GameObject_GetComponentsWithCorrectReturnType,
    // which passes true.
    return FindComponentsByManagedClass(LookupOrRaise(self), type, false);
}

MonoObject* GameObject_GetComponentsWithCorrectReturnType(MonoObject* self, MonoReflectionType* type)
{
    // A Mono array starts with the object header, so its pointer can be returned as a plain object
    // without conversion.
    return reinterpret_cast<MonoObject*>(FindComponentsByManagedClass(LookupOrRaise(self), type, true));
}

MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoReflectionType* componentType)
{
    Zorva::GameObject& gameObject = LookupOrRaise(self);
    // The script passes a reflection type, which is taken to its Mono class and then to the form
    // the component code expects.
    MonoClass* klass = ClassFromReflectionType(componentType);
    return ScriptingWrapperFor(AddComponentOfTypeForScript(gameObject, ToManagedClass(klass)));
}

MonoObject* GameObject_AddComponent(MonoObject* self, MonoString* className)
{
    Zorva::GameObject& gameObject = LookupOrRaise(self);
    return ScriptingWrapperFor(AddComponentByNameForScript(gameObject, MonoStringToStdString(className)));
}

// The options are accepted for the scripts' sake: a message nobody receives is no error here.
void GameObject_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, SInt32)
{
    SendMessageToGameObject(LookupOrRaise(self), methodName, value);
}

void GameObject_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, SInt32)
{
    // The trailing options argument is ignored here and in the broadcast below, as in
    // GameObject_SendMessage.
    SendMessageUpwards(LookupOrRaise(self), methodName, value);
}

void GameObject_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, SInt32)
{
    BroadcastMessage(LookupOrRaise(self), methodName, value);
}

void GameObject_SampleAnimation(MonoObject* self, MonoObject* animation, float time)
{
    // The object and then the clip are checked before the sampler is looked at, so wrong arguments
    // raise even while no sampler is installed.
    Zorva::GameObject& gameObject = LookupOrRaise(self);
    Object* clip = AnimationClipOf(animation);
    if (clip == nullptr)
        RaiseNullExceptionObject(animation);
    if (gSampleAnimation != nullptr)
        gSampleAnimation(gameObject, *clip, time);
}

void GameObject_PlayAnimation(MonoObject*, MonoObject*)
{
    // Neither argument is looked at, so a call on a destroyed object logs this message too and
    // raises nothing.
    ErrorString("gameObject.PlayAnimation(); is not supported anymore. Use animation.Play();");
}

void GameObject_StopAnimation(MonoObject*)
{
    ErrorString("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();");
}
