#pragma once
// What the script bindings of AudioSource need of the audio subsystem, which
// installs these functions when it starts. The bindings resolve the source
// (and the clip where one is needed) and convert the play delay first.
//
// With an entry missing, the source plays nothing and its setters change
// nothing; without an output rate the delay keeps its 44,100 Hz count.
// Main thread only.
#include "Runtime/Utilities/BaseTypes.h"

class AudioSource;
class Object;

struct AudioScriptingHooks
{
    // The output sample rate of the audio kit's software format.
    int (*getOutputSampleRate)() = nullptr;
    // Restarts or resumes the main sound of the clip after the delay in output samples.
    void (*play)(AudioSource& source, UInt64 delay) = nullptr;
    // Stops the main sound and every one-shot sound.
    void (*stop)(AudioSource& source) = nullptr;
    // An AudioClip, or null; nothing when unchanged, else stops and stores it.
    void (*setClip)(AudioSource& source, Object* clip) = nullptr;
    void (*setLoop)(AudioSource& source, bool loop) = nullptr;
    // Clamped to 0..1 by the source.
    void (*setVolume)(AudioSource& source, float volume) = nullptr;
    // An additional sound of the clip at the source's position.
    void (*playOneShot)(AudioSource& source, Object& clip, float volumeScale) = nullptr;
};

AudioScriptingHooks& GetAudioScriptingHooks();
