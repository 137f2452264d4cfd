/*
 * Connects engine subsystems to the script runtime through tables of function pointers. The
 * functions here convert between the opaque managed types of those tables and the runtime's own,
 * then pass the call on. InstallScriptHostHooks fills the message, game object, garbage
 * collection, preload and player tables, or empties them again.
 */
#include "Runtime/Mono/ScriptHostHooks.h"

#include "Runtime/Misc/GameObjectForScripts.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SendMessageQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptRuntime.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// Boxing copies the value into a new managed object, so the address of the parameter need only
// last for the call.
ManagedObject* BoxInt32(SInt32 value)
{
    return ToManagedObject(mono_value_box(mono_domain_get(), mono_get_int32_class(), &value));
}

ManagedObject* BoxSingle(float value)
{
    return ToManagedObject(mono_value_box(mono_domain_get(), mono_get_single_class(), &value));
}

ManagedObject* NewString(const char* text)
{
    return ToManagedObject(reinterpret_cast<MonoObject*>(NewMonoStringOrEmpty(text)));
}

ManagedObject* NewObjectArray(int length)
{
    return ToManagedObject(
        reinterpret_cast<MonoObject*>(mono_array_new(mono_domain_get(), mono_get_object_class(), length)));
}

void SetArrayElement(ManagedObject* array, int index, ManagedObject* value)
{
    // The store goes through the collector's write barrier; a plain pointer write could hide the
    // reference from a generational collection.
    mono_array_setref(reinterpret_cast<MonoArray*>(ToMonoObject(array)), index, ToMonoObject(value));
}

bool SendScriptMessage(Zorva::GameObject& gameObject, const char* method, ManagedObject* argument)
{
    return SendMessageToGameObject(gameObject, method, ToMonoObject(argument));
}

bool IsEngineAPIClass(ManagedClass& klass)
{
    return IsEngineNativeClass(ToMonoClass(&klass));
}

MonoScript* CreateScriptForClass(ManagedClass& klass)
{
    return CreateMonoScriptForClass(ToMonoClass(&klass));
}

std::string ScriptFullClassName(MonoScript& script)
{
    return script.GetFullClassName();
}

void CollectScriptHeap()
{
    // Asking for the highest generation makes this a full collection, not just one of the young
    // objects.
    mono_gc_collect(mono_gc_max_generation());
}

void* GetScriptDomain()
{
    return mono_get_root_domain();
}

// The runtime attaches the calling thread, so this must run on the loading thread itself, before
// it touches managed objects. The domain comes from GetScriptDomain.
void AttachLoadingThread(void* domain)
{
    mono_thread_attach(static_cast<MonoDomain*>(domain));
}

void ResetBehaviourScriptInstance(Zorva::Component& behaviour)
{
    // The cast gives null for a component that is not a script behaviour, which is then left
    // alone.
    if (MonoBehaviour* script = dynamic_zorva_cast<MonoBehaviour>(&behaviour))
        script->ResetScriptInstance(nullptr);
}

bool PrepareBehaviourForDelete(Zorva::Component& behaviour)
{
    MonoBehaviour* script = dynamic_zorva_cast<MonoBehaviour>(&behaviour);
    // A component that is not a script behaviour answers true at once; for a script behaviour the
    // answer is that of DisableBeforeUnload.
    return script == nullptr || script->DisableBeforeUnload();
}

// Also acts on the calling thread, so it has to run on the thread that was attached.
void DetachLoadingThread()
{
    mono_thread_detach(mono_thread_current());
}
} // namespace

// Each hook is set in both directions. One added without its null case would still point into the
// script host after uninstalling.
void InstallScriptHostHooks(bool install)
{
    ScriptMessageHooks& messages = GetScriptMessageHooks();
    messages.boxInt32 = install ? &BoxInt32 : nullptr;
    messages.boxSingle = install ? &BoxSingle : nullptr;
    messages.newString = install ? &NewString : nullptr;
    messages.newObjectArray = install ? &NewObjectArray : nullptr;
    messages.setArrayElement = install ? &SetArrayElement : nullptr;
    messages.sendScriptMessage = install ? &SendScriptMessage : nullptr;

    ScriptGameObjectHooks& gameObjects = GetScriptGameObjectHooks();
    gameObjects.isEngineAPIClass = install ? &IsEngineAPIClass : nullptr;
    gameObjects.createScriptForClass = install ? &CreateScriptForClass : nullptr;
    gameObjects.scriptFullClassName = install ? &ScriptFullClassName : nullptr;

    GarbageCollectionScriptHooks& collection = GetGarbageCollectionScriptHooks();
    collection.collectScriptHeap = install ? &CollectScriptHeap : nullptr;
    collection.resetScriptInstance = install ? &ResetBehaviourScriptInstance : nullptr;
    collection.prepareForDelete = install ? &PrepareBehaviourForDelete : nullptr;

    PreloadManagerHooks& preload = GetPreloadManagerHooks();
    preload.getScriptDomain = install ? &GetScriptDomain : nullptr;
    preload.attachLoadingThread = install ? &AttachLoadingThread : nullptr;
    preload.detachLoadingThread = install ? &DetachLoadingThread : nullptr;

    GetPlayerSubsystemHooks().shutdownScriptRuntime = install ? &ShutdownScriptRuntime : nullptr;
}
