/*
 * Fills the player's and the script bindings' hook tables with small adapters. The update and
 * pause adapters look the manager up on every call and do nothing while there is none, so they can
 * be installed before it exists. The source adapters cast the object they receive and forward to
 * it.
 */
#include "Runtime/Audio/AudioHooks.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Export/AudioScriptingHooks.h"
#include "Runtime/Misc/PlayerSubsystemHooks.h"

namespace
{
void Update()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Update();
}

void FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdate();
}

void SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused);
}

// 44,100 Hz (the rate delays are given in) while there is no kit.
int OutputSampleRate()
{
    // A missing manager, a missing system, a failed query and a rate of zero or less all end in
    // the same 44100, so callers can divide by the result.
    AudioManager* manager = GetAudioManagerPtr();
    int rate = 0;
    if (manager == nullptr || manager->GetAudioSystem() == nullptr ||
        manager->GetAudioSystem()->getSoftwareFormat(&rate, nullptr) != AudioKit::kOk)
        return 44100;
    return rate > 0 ? rate : 44100;
}

// The bindings pass only objects of the source's class.
AudioSource& AsSource(Object& object) { return static_cast<AudioSource&>(object); }

void Play(Object& source, UInt64 delay) { AsSource(source).Play(delay); }
void Stop(Object& source) { AsSource(source).Stop(); }
// A clip that is null or of another class arrives at the source as null.
void SetClip(Object& source, Object* clip) { AsSource(source).SetClip(dynamic_cast<AudioClip*>(clip)); }
void SetLoop(Object& source, bool loop) { AsSource(source).SetLoop(loop); }
void SetVolume(Object& source, float volume) { AsSource(source).SetVolume(volume); }
void PlayOneShot(Object& source, Object& clip, float volumeScale)
{
    // Unlike SetClip, an object of another class is ignored here and the source is not called.
    if (AudioClip* audioClip = dynamic_cast<AudioClip*>(&clip))
        AsSource(source).PlayOneShot(*audioClip, volumeScale);
}
} // namespace

// Stores function pointers without calling the manager, then lets the audio sources install their
// own hooks.
void InstallAudioHooks()
{
    PlayerSubsystemHooks& player = GetPlayerSubsystemHooks();
    player.audioUpdate = &Update;
    player.audioFixedUpdate = &FixedUpdate;
    player.setAudioPause = &SetPause;
    AudioScriptingHooks& scripting = GetAudioScriptingHooks();
    scripting.getOutputSampleRate = &OutputSampleRate;
    scripting.play = &Play;
    scripting.stop = &Stop;
    scripting.setClip = &SetClip;
    scripting.setLoop = &SetLoop;
    scripting.setVolume = &SetVolume;
    scripting.playOneShot = &PlayOneShot;
    InstallAudioSourceHooks();
}
