#pragma once
// AudioManager (class 11, global manager slot 3): owns the audio kit. It sets
// the kit up (output, speaker mode, buffers, callbacks, channel groups),
// applies the listener volume and 3D settings, keeps the registered listeners
// and the sources that play, are paused or wait for a sample-exact start, runs
// their per-frame and per-step updates, pauses them with the player, and makes
// the clips' sounds and channels, recording the kit's last error.
//
// Sources and listeners join the manager's lists through the nodes of the
// AudioSourceLink and AudioListenerLink they carry; the manager calls them
// only through those interfaces.
//
// Threads: the main thread, except CreateSound, which a clip read by an
// asynchronous load calls on the loading thread; the last error is guarded.
#include <mutex>
#include <string>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/LinkedList.h"

namespace Zorva
{
class GameObject;
}

// What the manager needs of an audio source.
class AudioSourceLink
{
public:
    AudioSourceLink() : m_ActiveNode(this), m_StartNode(this) {}
    virtual ~AudioSourceLink() = default;

    virtual void AudioUpdate() = 0;
    virtual void AudioFixedUpdate() = 0;
    virtual bool IsPlaying() = 0;
    virtual void Pause() = 0;
    // Un-pauses the channel, or restarts it after the delay in output samples.
    virtual void Play(UInt64 delay) = 0;
    // The stop that ends the source before the kit closes (channel groups released).
    virtual void Cleanup() = 0;
    virtual AudioKit::Channel GetChannel() = 0;
    virtual bool GetPauseFlag() = 0;

    ListNode<AudioSourceLink> m_ActiveNode;
    ListNode<AudioSourceLink> m_StartNode;
    UInt64 m_StartDelay = 0;
};

class AudioListenerLink
{
public:
    AudioListenerLink() : m_Node(this) {}
    virtual ~AudioListenerLink() = default;
    virtual void AudioUpdate() = 0;
    virtual void AudioFixedUpdate() = 0;
    ListNode<AudioListenerLink> m_Node;
};

class AudioManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioManager(BaseAllocator* allocator, ObjectCreationMode mode);
    ~AudioManager() override;

    void AwakeAfterLoad(int mode) override;

    bool InitAudioSystem();
    bool SetupOutput();
    void ReloadAudioSystem();
    void CloseAudioSystem();

    void Update();
    void FixedUpdate();
    void SetPause(bool pause);

    void AddAudioListener(AudioListenerLink& listener);
    void RemoveAudioListener(AudioListenerLink& listener);
    AudioListenerLink* GetActiveAudioListener() const;
    void AddAudioSource(AudioSourceLink& source);
    void ScheduleAudioSourcePlay(AudioSourceLink& source, UInt64 delay);
    void RemoveAudioSource(AudioSourceLink& source);
    void Set3DListenerAttributes(const AudioKit::Vector& position, const AudioKit::Vector& velocity,
                                 const AudioKit::Vector& up, const AudioKit::Vector& forward);
    static int GetAutomaticUpdateMode(Zorva::GameObject& gameObject);

    AudioKit::Sound* CreateSound(const char* nameOrData, AudioKit::CreateSoundInfo info, UInt32 mode,
                                 bool useHardware);
    AudioKit::Channel PlaySound(AudioKit::Sound* sound, bool paused);

    AudioKit::System* GetAudioSystem() const { return m_System; }
    AudioKit::ChannelGroup* GetMasterChannelGroup() const { return m_MasterGroup; }
    float GetRolloffScale() const { return m_RolloffScale; }
    int GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }
    int GetDriverSpeakerMode() const { return m_DriverSpeakerMode; }
    // Copies: the loading thread may write them meanwhile.
    std::string GetLastErrorText() const;
    int GetLastErrorCode() const;

    static AudioKit::Result DeviceListChangedCallback(AudioKit::System* system, int type, void* data1, void* data2);

    float m_Volume = 1.0f;
    float m_SpeedOfSound = 347.0f;
    float m_DopplerFactor = 1.0f;
    int m_DefaultSpeakerMode = AudioKit::kSpeakerStereo;
    float m_RolloffScale = 1.0f;
    int m_DSPBufferSize = 0;

private:
    void RecordError(AudioKit::Result result);
    // Records the error and logs message + the kit's text at the given line.
    void ReportFailure(AudioKit::Result result, const char* message, int line, bool warning = false);

    AudioKit::System* m_System = nullptr;
    AudioKit::ChannelGroup* m_MasterGroup = nullptr;
    AudioKit::ChannelGroup* m_AuxiliaryGroup = nullptr;
    int m_ActiveSpeakerMode = AudioKit::kSpeakerStereo;
    int m_DriverSpeakerMode = AudioKit::kSpeakerStereo;
    mutable std::mutex m_ErrorLock;
    std::string m_LastErrorText;
    int m_LastErrorCode = 0;

    List<AudioSourceLink> m_PlayingSources;
    List<AudioSourceLink> m_PausedSources;
    List<AudioListenerLink> m_Listeners;
    List<AudioSourceLink> m_PendingStarts;
};

template <class TransferFunction> void AudioManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Volume, "m_Volume", 2048);
    transfer.Transfer(m_SpeedOfSound, "m_SpeedOfSound");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
}

AudioManager* GetAudioManagerPtr();
AudioManager& GetAudioManager();

// The kit's system factory; tests put a recording kit in its place.
using AudioSystemFactory = AudioKit::Result (*)(AudioKit::System** system);
void SetAudioSystemFactory(AudioSystemFactory factory);
// The sources' custom rolloff, registered with the kit at set-up (installed by the sources).
void SetAudioRolloffCallback(AudioKit::RolloffCallback callback);
