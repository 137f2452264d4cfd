#pragma once
// AudioBehaviour (class 180, abstract) is the base of the two audio
// components: AudioSource (class 82), which plays clips at its game object's
// place, and AudioListener (class 81), the ears of the scene.
//
// A source owns one main channel (its clip, started by Play) and any number of
// one-shot channels, each with its own clip and volume scale. It pushes its
// properties to all of them, routes them through its own "Dry Group" and
// "Wet Group", and once per step gives each channel its position, velocity,
// cone orientation, pan level and spread. The main channel's user data is the
// source; a one-shot's is its record's address with the low bit set.
//
// The rolloff callback runs on the main thread, inside the kit's update; a
// record is freed only after its channel is stopped, so that the kit no longer
// names it. Main thread only.
#include <list>

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/MathTypes/Vector3.h"

class AudioClip;

class AudioBehaviour : public Behaviour
{
    REGISTER_DERIVED_ABSTRACT_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
};

class AudioSource : public AudioBehaviour, public AudioSourceLink
{
    REGISTER_DERIVED_CLASS(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct OneShot
    {
        AudioKit::Channel channel;
        AudioClip* clip = nullptr;
        float volumeScale = 1.0f;
        AudioSource* source = nullptr;
    };

    AudioSource(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioSource() override;

    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int mode) override;
    void Update() override;
    void FixedUpdate() override;
    void RegisterWithManager() override;
    void UnregisterFromManager() override;

    // AudioSourceLink
    void AudioUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }
    bool IsPlaying() override;
    void Pause() override;
    void Play(UInt64 delay) override;
    void Cleanup() override;
    AudioKit::Channel GetChannel() override { return m_Channel; }
    bool GetPauseFlag() override { return m_Paused; }

    void Stop();
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const;
    bool AssignChannelGroup(AudioKit::Channel channel);
    void ApplyProperties();

    void SetVolume(float volume);
    void SetPitch(float pitch);
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetPriority(int priority);
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetPan(float pan);
    void SetConeInsideAngle(float angle);
    void SetConeOutsideAngle(float angle);
    void SetConeOutsideVolume(float volume);
    void SetBypassEffects(bool bypass);

    float GetVolume() const { return m_Volume; }
    float GetPitch() const { return m_Pitch; }
    bool GetLoop() const { return m_Loop; }
    bool GetMute() const { return m_Mute; }
    int GetPriority() const { return m_Priority; }
    float GetDopplerLevel() const { return m_DopplerLevel; }
    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    float GetPan() const { return m_Pan; }
    const std::list<OneShot*>& GetOneShots() const { return m_OneShots; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }

    void UpdateChannels();
    bool Update3DAttributes(AudioKit::Channel channel);

    static AudioSource* GetAudioSourceFromChannel(AudioKit::Channel channel);
    static float RolloffCallback(AudioKit::Channel channel, float distance);

    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    int m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan = 0.0f;
    SInt32 m_RolloffMode = 0;
    bool m_BypassEffects = false;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;

private:
    static void PlayOnAwakeCallback(Object* object, void* userData);
    void StopOneShot(OneShot* oneShot);
    Vector3f GetWorldPosition() const;

    AudioKit::Channel m_Channel;
    std::list<OneShot*> m_OneShots;
    AudioKit::ChannelGroup* m_DryGroup = nullptr;
    AudioKit::ChannelGroup* m_WetGroup = nullptr;
    float m_ConeInsideAngle = 360.0f;
    float m_ConeOutsideAngle = 360.0f;
    float m_ConeOutsideVolume = 1.0f;
    int m_VelocityUpdateMode = 0;
    Vector3f m_LastPosition{0, 0, 0};
    bool m_Paused = true;
};

template <class TransferFunction> void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_AudioClip, "m_audioClip", 2);
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", 2048);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    // What a file holds is made consistent as soon as it is read.
    if constexpr (TransferFunction::kIsReading)
        CheckConsistency();
}

// The linear velocity of a Rigidbody component: the physics bridge, which
// lives above audio, installs it. Until then a source under a rigid body takes
// its velocity from its position change.
typedef Vector3f RigidbodyVelocityFunction(Zorva::Component& rigidbody);
void SetRigidbodyVelocityFunction(RigidbodyVelocityFunction* function);

// Installs the sources' rolloff callback and the clips' stop hook.
void InstallAudioSourceHooks();
