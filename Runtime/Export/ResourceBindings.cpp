// Native bodies of ZorvaEngine.Resources, PlayerPrefs and AudioSource. The
// sound itself goes through the hooks of AudioScriptingHooks.h.
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Export/AudioScriptingHooks.h"
#include "Runtime/ExportGenerated/InternalCalls.h"
#include "Runtime/Misc/AssetBundleCreateRequest.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ManagedWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingUtility.h"

// The native side of loading resources, storing preferences and driving audio sources. Resources
// are searched by lower-cased path, and each object found is tested itself before its components
// are. Preferences convert managed strings to native ones and pass straight to the store. Audio
// calls resolve the source, then call the matching entry of one shared hook table, and do nothing
// more when that entry is empty.
AudioScriptingHooks& GetAudioScriptingHooks()
{
    // A function-local static is built on the first call, so the table is usable whatever order
    // other files initialise in. It is handed out by non-const reference: installers write their
    // functions straight into it.
    static AudioScriptingHooks hooks;
    return hooks;
}

namespace
{
std::string ToLowerASCII(std::string text)
{
    // Only the bytes A to Z change, whatever the locale, so multi-byte UTF-8 characters pass
    // through intact: "Texts/Intro" becomes "texts/intro".
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The source's class lives in a later library: the class test is by ID.
Object& ResolveAudioSource(MonoObject* self)
{
    // The raise must not return, as the last line dereferences the pointer.
    Object* source = ManagedWrapperToObject(self);
    if (source == nullptr || !IsObjectDerivedFrom(source, ClassID_AudioSource))
        RaiseNullExceptionObject(self);
    return *source;
}

// The clip has no engine class of its own yet, so the class test is by ID.
Object* ResolveAudioClip(MonoObject* clip)
{
    // A null clip is a valid argument here and raises nothing; the callers decide what having no
    // clip means.
    if (clip == nullptr)
        return nullptr;
    if (Object* cached = GetManagedCachedPointer(clip))
        return cached;
    // An object of another class is treated as no clip.
    Object* object = ManagedWrapperToObject(clip);
    return object != nullptr && IsObjectDerivedFrom(object, ClassID_AudioClip) ? object : nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// AssetBundleCreateRequest

// Only the engine makes these handles, always over a bundle-load operation.
MonoObject* AssetBundleCreateRequest_get_assetBundle(MonoObject* self)
{
    // This test must come first, because the next step reads a field inside the managed object.
    if (self == nullptr)
        RaiseNullExceptionObject(nullptr);
    // The native pointer sits in the object's first field. The downcast is unchecked and holds
    // only because these handles wrap bundle loads; an emptied field gives null.
    auto* request = static_cast<AssetBundleCreateRequest*>(ManagedFirstField<AsyncOperation*>(self));
    return request != nullptr ? ScriptingWrapperFor(request->GetAssetBundle()) : nullptr;
}

// ---------------------------------------------------------------------------
// Resources

MonoObject* Resources_Load(MonoString* path, MonoReflectionType* systemTypeInstance)
{
    // A missing type raises before the path is looked at, so it raises even for a path that
    // matches nothing.
    if (systemTypeInstance == nullptr)
        RaiseNullExceptionObject(nullptr);
    MonoClass* requested = ClassFromReflectionType(systemTypeInstance);
    // Lower-casing the request makes the lookup ignore ASCII case, provided the container's keys
    // are stored in lower case.
    std::string lowerPath = ToLowerASCII(MonoStringToStdString(path));
    ResourceManager* manager = GetResourceManager();
    if (manager == nullptr)
        return nullptr;
    // Several objects may share one path, so a range comes back; an empty range skips the loop and
    // the answer is null.
    ResourceManager::Range range = manager->GetPathRange(lowerPath);
    for (auto entry = range.first; entry != range.second; ++entry)
    {
        // An entry whose object does not resolve is passed over, and the search goes on with the
        // next.
        Object* object = entry->second.Resolve();
        if (object == nullptr)
            continue;
        // The object itself is tried before its components. A game object asked for as GameObject
        // is returned here, while one asked for as BoxCollider falls through to the component
        // search.
        MonoObject* wrapper = ScriptingWrapperFor(object);
        if (wrapper != nullptr && IsSubclassOrSame(mono_object_get_class(wrapper), requested))
            return wrapper;
        if (Zorva::GameObject* gameObject = dynamic_zorva_cast<Zorva::GameObject>(object))
        {
            if (MonoObject* component = FindComponentByManagedClass(*gameObject, systemTypeInstance))
                return component;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// PlayerPrefs

// The store refuses a key or text it cannot keep; the managed setters turn
// that answer into PlayerPrefsException.
ScriptingBool PlayerPrefs_TrySetInt(MonoString* key, SInt32 value)
{
    return PlayerPrefs::SetInt(MonoStringToStdString(key), value);
}

ScriptingBool PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value)
{
    return PlayerPrefs::SetString(MonoStringToStdString(key), MonoStringToStdString(value));
}

SInt32 PlayerPrefs_GetInt(MonoString* key, SInt32 defaultValue)
{
    return PlayerPrefs::GetInt(MonoStringToStdString(key), defaultValue);
}

float PlayerPrefs_GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(MonoStringToStdString(key), defaultValue);
}

MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    // The default goes through a native string too, so the caller gets text built here and not the
    // object it passed in.
    return NewMonoStringFromStdString(
        PlayerPrefs::GetString(MonoStringToStdString(key), MonoStringToStdString(defaultValue)));
}

// ---------------------------------------------------------------------------
// AudioSource

void AudioSource_Play(MonoObject* self, UInt64 delay)
{
    Object& source = ResolveAudioSource(self);
    // The scaled delay is truncated to whole samples: at an output rate of 22050, a delay of 3
    // gives 3 * 0.5 = 1.5 and is played as 1. Without a rate entry the delay is passed on
    // unscaled.
    AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    // Scripts count the delay in samples at 44,100 Hz; the kit counts output samples.
    if (delay != 0 && hooks.getOutputSampleRate != nullptr)
        delay = static_cast<UInt64>(static_cast<double>(delay) * (hooks.getOutputSampleRate() / 44100.0));
    if (hooks.play != nullptr)
        hooks.play(source, delay);
}

void AudioSource_INTERNAL_CALL_Stop(MonoObject* self)
{
    // Resolving comes before the hook test, so a destroyed source raises even with no audio
    // installed.
    Object& source = ResolveAudioSource(self);
    AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (hooks.stop != nullptr)
        hooks.stop(source);
}

void AudioSource_set_clip(MonoObject* self, MonoObject* value)
{
    Object& source = ResolveAudioSource(self);
    // A clip that is null, gone or of another class reaches the hook as null, while a dead source
    // has already raised above.
    Object* clip = ResolveAudioClip(value);
    AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (hooks.setClip != nullptr)
        hooks.setClip(source, clip);
}

void AudioSource_set_loop(MonoObject* self, ScriptingBool value)
{
    Object& source = ResolveAudioSource(self);
    AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    if (hooks.setLoop != nullptr)
        hooks.setLoop(source, value != 0);
}

void AudioSource_set_volume(MonoObject* self, float value)
{
    Object& source = ResolveAudioSource(self);
    AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    // The volume is passed on as given; no range is enforced at this level.
    if (hooks.setVolume != nullptr)
        hooks.setVolume(source, value);
}

// A clip that is gone makes the call do nothing, before the source is even looked at.
void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    Object* resolvedClip = ResolveAudioClip(clip);
    if (resolvedClip == nullptr)
        return;
    Object& source = ResolveAudioSource(self);
    AudioScriptingHooks& hooks = GetAudioScriptingHooks();
    // The clip can go by reference because null was ruled out at the top.
    if (hooks.playOneShot != nullptr)
        hooks.playOneShot(source, *resolvedClip, volumeScale);
}
