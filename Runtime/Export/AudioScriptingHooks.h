#pragma once
// What the script bindings of AudioSource need of the audio subsystem, which
// installs these functions when it starts. The source is passed as its
// engine object, known to be an AudioSource. The bindings resolve the source
// (and the clip where one is needed) and convert the play delay first.
//
// With an entry missing, the source plays nothing and its setters change
// nothing; without an output rate the delay keeps its 44,100 Hz count.
// Main thread only.
#include "Runtime/Utilities/BaseTypes.h"

class Object;

struct AudioScriptingHooks
{
    // The output sample rate of the audio kit's software format.
    int (*getOutputSampleRate)() = nullptr;
    // Restarts or resumes the main sound of the clip after the delay in output samples.
    void (*play)(Object& source, UInt64 delay) = nullptr;
    // Stops the main sound and every one-shot sound.
    void (*stop)(Object& source) = nullptr;
    // An AudioClip, or null; nothing when unchanged, else stops and stores it.
    void (*setClip)(Object& source, Object* clip) = nullptr;
    void (*setLoop)(Object& source, bool loop) = nullptr;
    // Clamped to 0..1 by the source.
    void (*setVolume)(Object& source, float volume) = nullptr;
    // An additional sound of the clip at the source's position.
    void (*playOneShot)(Object& source, Object& clip, float volumeScale) = nullptr;
};

AudioScriptingHooks& GetAudioScriptingHooks();
