/*
 * Answers the managed API's component look-ups, message sends and object searches, and gives
 * native backing to scriptable objects made with new. Look-ups by type split on
 * IsEngineNativeClass: engine classes are matched by native class ID and answered with wrappers,
 * script classes by the managed instance the behaviour host holds. Message sends end in the
 * SendMessageToGameObject overload taking a C string, which the upward and downward walks call
 * once per game object. Nothing is cached here: the manager and the host are asked anew on each
 * call.
 */
#include "Runtime/Mono/ScriptingObjectOperations.h"

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/InstanceID.h"
#include "Runtime/BaseClasses/Tags.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBehaviourHost.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Null while there is no manager, so callers must cope with an unknown behaviour class.
MonoClass* EngineBehaviourClass()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager ? manager->GetCommonClasses().monoBehaviour : nullptr;
}

// The script behaviour's managed instance when its class derives from klass.
MonoObject* BehaviourInstanceOf(Object& behaviour, MonoClass* klass)
{
    // Null means either that the behaviour has no managed instance or that its instance is of an
    // unrelated class; callers treat both as no match.
    MonoObject* instance = GetScriptBehaviourHost().GetInstance(behaviour);
    return instance && IsSubclassOrSame(mono_object_get_class(instance), klass) ? instance : nullptr;
}

// The matches of a managed type among the components, in list order.
std::vector<MonoObject*> CollectComponents(Zorva::GameObject& gameObject, MonoClass* klass, bool firstOnly)
{
    std::vector<MonoObject*> found;
    // Engine classes are found through the managed class's bare name, without its namespace, used
    // as the native class name. A name with no native class (-1) yields an empty list, not an
    // error.
    if (IsEngineNativeClass(klass))
    {
        const int classID = ClassNameToID(mono_class_get_name(klass));
        if (classID == -1)
            return found;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (!IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), classID))
                continue;
            if (MonoObject* wrapper = ScriptingWrapperFor(gameObject.GetComponentAtIndex(i)))
                found.push_back(wrapper);
            // Here the first component of a matching class ends the search even if it gave no
            // wrapper; the script branch below goes on until an instance is found.
            if (firstOnly)
                break;
        }
        return found;
    }
    // Script components share the native MonoBehaviour class ID, so the ID only narrows the
    // candidates and the managed instance's class decides. Matching includes derived classes:
    // asking for a base script class also finds its subclasses.
    for (int i = 0; i < gameObject.GetComponentCount() && !(firstOnly && !found.empty()); ++i)
    {
        if (!IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), ClassID_MonoBehaviour))
            continue;
        if (Zorva::Component* component = gameObject.GetComponentAtIndex(i))
            if (MonoObject* instance = BehaviourInstanceOf(*component, klass))
                found.push_back(instance);
    }
    return found;
}

// An empty list gives an array of length zero, not null. Elements are stored with
// mono_array_setref because references written into a managed array must go through the runtime's
// write barrier.
MonoArray* NewObjectArray(MonoClass* elementClass, const std::vector<MonoObject*>& objects)
{
    MonoArray* array = mono_array_new(mono_domain_get(), elementClass, objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        mono_array_setref(array, i, objects[i]);
    return array;
}

// The filter for scene-only searches: persistent objects never pass, game objects and components
// pass when active, and other non-persistent objects pass because they have no active state to ask
// about.
bool BelongsToRunningScene(Object& object)
{
    if (object.IsPersistent())
        return false;
    if (Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(&object))
        return gameObject->IsActive();
    Zorva::Component* component = dynamic_zorva_cast<Zorva::Component>(&object);
    if (component == nullptr)
        return true;
    // Scriptable objects are native MonoBehaviours too (see CreateNativeScriptableObject), so only
    // the script's type tells them from components. They pass here without the active test meant
    // for components.
    if (component->GetClassID() == ClassID_MonoBehaviour)
    {
        MonoScript* script = GetScriptBehaviourHost().GetScript(object);
        if (script != nullptr && script->GetScriptType() == kScriptTypeScriptableObjectDerived)
            return true;
    }
    return component->IsActive();
}

// The converted text lives only while sender runs and is freed right after, so sender must not
// keep the pointer. A null conversion result is passed on as an empty name.
template <class Sender> bool WithName(MonoString* name, Sender sender)
{
    char* text = mono_string_to_utf8(name);
    const bool sent = sender(text ? text : "");
    mono_free(text);
    return sent;
}

// Depth first, a parent before its children. An inactive game object receives nothing itself, but
// its children are still visited.
bool Broadcast(Transform& transform, const char* name, MonoObject* argument)
{
    bool sent = false;
    if (Zorva::GameObject* gameObject = transform.GetGameObject())
        sent = SendMessageToGameObject(*gameObject, name, argument);
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            sent |= Broadcast(*child, name, argument);
    return sent;
}
} // namespace

// True only for classes of the engine's own image outside the MonoBehaviour branch. MonoBehaviour
// itself gives false, which sends it down the script route, where instances of any script match
// it. Without a manager the answer is false.
bool IsEngineNativeClass(MonoClass* klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (klass == nullptr || manager == nullptr || mono_class_get_image(klass) != manager->GetEngineImage())
        return false;
    MonoClass* behaviourClass = EngineBehaviourClass();
    return !(behaviourClass && IsSubclassOrSame(klass, behaviourClass));
}

MonoObject* FindComponentByManagedClass(Zorva::GameObject& gameObject, MonoReflectionType* type)
{
    MonoClass* klass = ClassFromReflectionType(type);
    if (klass == nullptr)
        return nullptr;
    std::vector<MonoObject*> found = CollectComponents(gameObject, klass, true);
    return found.empty() ? nullptr : found.front();
}

// With typed set the array's elements have the requested class, otherwise the common component
// class. Null means the type or element class could not be resolved; finding no component gives an
// empty array.
MonoArray* FindComponentsByManagedClass(Zorva::GameObject& gameObject, MonoReflectionType* type, bool typed)
{
    MonoClass* klass = ClassFromReflectionType(type);
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* elementClass = typed ? klass : (manager ? manager->GetCommonClasses().component : nullptr);
    if (klass == nullptr || elementClass == nullptr)
        return nullptr;
    return NewObjectArray(elementClass, CollectComponents(gameObject, klass, false));
}

// Native component classes win over scripts of the same name. A native class that is not a
// component does not end the search: its name is still tried as a script class.
MonoObject* FindComponentByClassName(Zorva::GameObject& gameObject, std::string_view name)
{
    const int classID = ClassNameToID(name);
    if (classID != -1 && IsDerivedFromClassID(classID, ClassID_Component))
        return ScriptingWrapperFor(FindComponentOfClass(gameObject, classID));
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager ? manager->GetScriptCache().FindScriptByClassName(name) : nullptr;
    MonoClass* scriptClass = script ? script->GetClass() : nullptr;
    if (scriptClass == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (!IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), ClassID_MonoBehaviour))
            continue;
        if (Zorva::Component* component = gameObject.GetComponentAtIndex(i))
            if (MonoObject* instance = BehaviourInstanceOf(*component, scriptClass))
                return instance;
    }
    return nullptr;
}

// Every behaviour with a method of that name is called, not just the first. True means at least
// one such method was found, whatever the call did; an inactive game object gives false.
bool SendMessageToGameObject(Zorva::GameObject& gameObject, const char* name, MonoObject* argument)
{
    if (!gameObject.IsActive())
        return false;
    ScriptBehaviourHost& host = GetScriptBehaviourHost();
    bool found = false;
    // The component count is read again each round, since an invoked method may add or remove
    // components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != ClassID_MonoBehaviour)
            continue;
        Zorva::Component* behaviour = gameObject.GetComponentAtIndex(i);
        if (behaviour == nullptr || host.GetInstance(*behaviour) == nullptr)
            continue;
        if (MonoMethod* method = host.FindMethod(*behaviour, name))
        {
            host.InvokeMethod(*behaviour, method, GetDirectCallThunk(method), argument);
            found = true;
        }
    }
    return found;
}

bool SendMessageToGameObject(Zorva::GameObject& gameObject, MonoString* name, MonoObject* argument)
{
    return WithName(name,
                    [&](const char* text) { return SendMessageToGameObject(gameObject, text, argument); });
}

// Starts with the game object itself, then climbs to the root. An inactive ancestor is skipped
// without ending the climb, and a game object without a Transform gets the message alone.
bool SendMessageUpwards(Zorva::GameObject& gameObject, const char* name, MonoObject* argument)
{
    bool sent = SendMessageToGameObject(gameObject, name, argument);
    Transform* transform = gameObject.QueryComponent<Transform>();
    for (Transform* parent = transform ? transform->GetParent() : nullptr; parent;
         parent = parent->GetParent())
        if (Zorva::GameObject* ancestor = parent->GetGameObject())
            sent |= SendMessageToGameObject(*ancestor, name, argument);
    return sent;
}

bool SendMessageUpwards(Zorva::GameObject& gameObject, MonoString* name, MonoObject* argument)
{
    return WithName(name, [&](const char* text) { return SendMessageUpwards(gameObject, text, argument); });
}

bool BroadcastMessage(Zorva::GameObject& gameObject, const char* name, MonoObject* argument)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return SendMessageToGameObject(gameObject, name, argument);
    return Broadcast(*transform, name, argument);
}

bool BroadcastMessage(Zorva::GameObject& gameObject, MonoString* name, MonoObject* argument)
{
    return WithName(name, [&](const char* text) { return BroadcastMessage(gameObject, text, argument); });
}

MonoArray* FindAllObjectsOfType(MonoReflectionType* type, int mode)
{
    MonoClass* klass = ClassFromReflectionType(type);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = GetClassIDForManagedClass(klass);
    if (classID == -1)
    {
        ErrorString(
            std::string(
                "FindAllObjectsOfType: The type has to be derived from ZorvaEngine.Object. Type is ") +
            mono_class_get_name(klass) + ".");
        return nullptr;
    }

    std::vector<SInt32> instanceIDs;
    FindObjectIDsOfClass(classID, &instanceIDs);
    // Sorting makes the result's order depend on the instance IDs alone, not on how the search
    // gathered them.
    std::sort(instanceIDs.begin(), instanceIDs.end());

    std::vector<MonoObject*> found;
    for (SInt32 instanceID : instanceIDs)
    {
        // An ID that is not in memory is tried as a persistent object; if that fails too, it is
        // left out silently.
        Object* object = InstanceIDToObject(instanceID);
        if (object == nullptr)
            object = LoadPersistentObject(instanceID);
        if (object == nullptr)
            continue;
        const bool hidden = (object->GetFlagBits() & Object::kDontUnloadFlagBits) != 0;
        // Objects with a don't-unload flag appear only under kFindAlsoHidden, even when active in
        // the scene. For the rest only kFindSceneObjects filters: a persistent asset is dropped
        // there but found in the other modes.
        if (hidden ? mode != kFindAlsoHidden : (mode == kFindSceneObjects && !BelongsToRunningScene(*object)))
            continue;
        // The class ID cannot tell one script from another, so behaviours are narrowed here by
        // managed class; other objects were already chosen by their ID.
        MonoObject* wrapper = object->GetClassID() == ClassID_MonoBehaviour
                                  ? BehaviourInstanceOf(*object, klass)
                                  : ScriptingWrapperFor(object);
        if (wrapper != nullptr)
            found.push_back(wrapper);
    }
    return NewObjectArray(klass, found);
}

// Returns the same managed object once it has a native half, at once if it already has an instance
// ID, and null when none could be made.
MonoObject* CreateNativeScriptableObject(MonoObject* object)
{
    if (GetManagedInstanceID(object) != 0)
        return object;
    MonoClass* klass = mono_object_get_class(object);
    const char* nameSpace = klass ? mono_class_get_namespace(klass) : "";
    const char* name = klass ? mono_class_get_name(klass) : "";
    // Namespace "Game" and class "Item" give "Game.Item must be instantiated ... instead of new
    // Item."; an empty namespace drops the dot. The warning precedes the checks, so a failing
    // class logs an error as well.
    WarningString(FormatString(
        "%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of "
        "new %s.",
        nameSpace, nameSpace[0] ? "." : "", name, name));
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoManager* manager = GetMonoManagerPtr();
    MonoScript* script = manager ? manager->GetScriptCache().FindScriptForClass(klass) : nullptr;
    if (script == nullptr)
    {
        ErrorString(FormatString(
            "Instance of %s couldn't be created because there is no script with that name.", name));
        return nullptr;
    }
    const int scriptType = script->GetScriptType();
    if (scriptType != kScriptTypeScriptableObjectDerived &&
        scriptType != kScriptTypeEditorScriptableObjectDerived)
    {
        ErrorString(
            FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                         "ScriptableObject.",
                         name));
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        ErrorString(FormatString(
            "Instance of %s couldn't be created. All script needs to successfully compile first!", name));
        return nullptr;
    }
    Object* behaviour = CreateObjectFromClassID(ClassID_MonoBehaviour, 0, nullptr, kCreateObjectDefault);
    if (behaviour == nullptr)
        return nullptr;
    // Passing the existing managed object ties it to the new native one. This comes before the
    // resets and the awake call, so that they run on a behaviour that already has its script.
    GetScriptBehaviourHost().SetScript(*behaviour, script, object);
    behaviour->Reset();
    behaviour->ResetWithContext();
    behaviour->AwakeAfterLoad(4);
    return object;
}

UInt32 ResolveTagOrRaise(MonoString* name)
{
    const std::string text = MonoStringToStdString(name);
    const UInt32 tag = StringToTag(text);
    // UInt32(-1), that is 4294967295, marks a name with no tag; it is raised as a managed
    // exception naming the text.
    if (tag == UInt32(-1))
        RaiseZorvaException("Tag: %s is not defined!", text.c_str());
    return tag;
}
