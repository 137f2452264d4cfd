/*
 * Plays a clip on one main channel and any number of overlapping one-shots, and keeps their
 * volume, pitch, distance and velocity up to date. Play prepares the main channel and leaves its
 * start to AudioManager::Update, while PlayOneShot starts at once. Afterwards the manager's
 * updates reach UpdateChannels, which drops finished channels and refreshes the 3D data. The kit
 * finds its way back through each channel's user data, a pointer to the source or a tagged pointer
 * to a one-shot. Stop ends everything, frees the channel groups and leaves the manager's lists.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSourceRules.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/DeviceInput/TimeManager.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(AudioBehaviour)
IMPLEMENT_CLASS(AudioSource)
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
const char* const kSourceFile = "Runtime/Audio/AudioSource";

void LogFailure(const char* message, AudioKit::Result result, int line)
{
    LogMessageString(std::string(message) + AudioKit::ErrorText(result), 0, kSourceFile, line, kError, 0, 0);
}

AudioKit::Vector ToKit(const Vector3f& v) { return {v.x, v.y, v.z}; }

Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // A vector too short to give a direction becomes zero instead of being divided by almost
    // nothing. A NaN length fails the comparison and gives zero as well.
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// While this is null, Update3DAttributes works out the velocity from the change of position, even
// for an object with a rigid body.
RigidbodyVelocityFunction* gRigidbodyVelocity = nullptr;

// Zero without a time manager, which makes the velocity derived from the position change zero too.
float InverseDeltaTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetInvDeltaTime() : 0.0f;
}

void StopSourceOfChannel(AudioKit::Channel channel)
{
    // The lookup also accepts a one-shot's channel, and then the whole source stops, including its
    // main channel and other one-shots.
    if (AudioSource* source = AudioSource::GetAudioSourceFromChannel(channel))
        source->Stop();
}
} // namespace

AudioSource::AudioSource(BaseAllocator* allocator, ObjectCreationMode mode) : AudioBehaviour(allocator, mode)
{
    SetSingleKeyCurve(m_PanLevelCustomCurve, 1.0f);
    SetSingleKeyCurve(m_SpreadCustomCurve, 0.0f);
    // There is no channel yet, so the setters only bring the stored values into range.
    ApplyProperties();
}

AudioSource::~AudioSource()
{
    // The channels carry raw pointers to this source and its one-shots, so they are stopped before
    // the memory goes.
    Stop();
    if (m_DryGroup != nullptr)
        m_DryGroup->release();
    if (m_WetGroup != nullptr)
        m_WetGroup->release();
    m_DryGroup = m_WetGroup = nullptr;
    m_ActiveNode.RemoveFromList();
    m_StartNode.RemoveFromList();
}

// Changes only the stored values. A playing channel gets them at the next ApplyProperties, for
// instance from AwakeAfterLoad.
void AudioSource::Reset()
{
    Super::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = false;
    m_Mute = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan = 0.0f;
    m_RolloffMode = 0;
    m_BypassEffects = false;
    SetSingleKeyCurve(m_PanLevelCustomCurve, 1.0f);
    SetSingleKeyCurve(m_SpreadCustomCurve, 0.0f);
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampProperty(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 255);
    m_Pitch = ClampProperty(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = ClampProperty(m_DopplerLevel, 0.0f, 5.0f);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as
    // 0. The minimum is settled first because the maximum is measured against it: with 10 and 5,
    // the maximum becomes 10.
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = 0.0f;
    if (!(m_MaxDistance >= m_MinDistance))
        m_MaxDistance = m_MinDistance;
    m_Pan = ClampProperty(m_Pan, -1.0f, 1.0f);
    NormalizeDistanceCurve(m_PanLevelCustomCurve, 1.0f);
    NormalizeDistanceCurve(m_SpreadCustomCurve, 0.0f);
}

void AudioSource::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    ApplyProperties();
    // Gives the first velocity a proper starting point. Otherwise a source placed 100 units away
    // from the old position would report 5000 units per second in a step of 0.02 seconds.
    if (IsActive() && (mode & (1 | 4 | 8)) != 0)
        m_LastPosition = GetWorldPosition();
}

// The start is left to a delayed call instead of being made here, so what has changed by the time
// of that call can still prevent it.
void AudioSource::RegisterWithManager()
{
    if (!m_PlayOnAwake || !IsInPlayMode())
        return;
    if (DelayedCallManager* calls = GetDelayedCallManager())
        calls->ScheduleCall(&AudioSource::PlayOnAwakeCallback, PPtr<Object>(this), -10.0f, nullptr, 0.0f, nullptr,
                            6);
}

void AudioSource::PlayOnAwakeCallback(Object* object, void*)
{
    AudioSource* source = dynamic_cast<AudioSource*>(object);
    // Everything is checked again because the state may have changed since the call was scheduled.
    // The IsPlaying test matters most: Play on a running channel would stop it and begin again.
    if (source == nullptr || !IsInPlayMode() || source->IsPlaying() || !source->IsActive() ||
        !source->m_PlayOnAwake)
        return;
    source->Play(0);
}

void AudioSource::UnregisterFromManager() { Stop(); }

void AudioSource::Deactivate(int mode)
{
    // On a level load the source is not stopped and the base class is not told, so its sound
    // carries on.
    if (mode == kDeactivateForLevelLoad)
        return;
    Super::Deactivate(mode);
    Stop();
}

void AudioSource::Cleanup()
{
    Stop();
    if (m_DryGroup != nullptr)
        m_DryGroup->release();
    if (m_WetGroup != nullptr)
        m_WetGroup->release();
    m_DryGroup = m_WetGroup = nullptr;
}

AudioClip* AudioSource::GetClip() const { return m_AudioClip.Resolve(); }

Vector3f AudioSource::GetWorldPosition() const
{
    Zorva::GameObject* owner = GetGameObject();
    Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// Reads what Play and PlayOneShot stored. A set low bit marks a one-shot, which is possible
// because an allocated OneShot has an even address: 0x1000 is stored as 0x1001 and the mask gives
// 0x1000 back. Null means the channel is empty, dead or carries no data.
AudioSource* AudioSource::GetAudioSourceFromChannel(AudioKit::Channel channel)
{
    void* data = nullptr;
    if (!channel || channel.getUserData(&data) != AudioKit::kOk || data == nullptr)
        return nullptr;
    const uintptr_t bits = reinterpret_cast<uintptr_t>(data);
    if ((bits & 1u) != 0)
        return reinterpret_cast<OneShot*>(bits & ~uintptr_t(1))->source;
    // Matches Play, which stores this as an AudioSource pointer. Storing a pointer to one of its
    // bases instead could give a different address and break this cast.
    return static_cast<AudioSource*>(data);
}

// Makes the two groups on first use, since Stop frees them, and puts the channel in one of them.
// An empty channel still gets the groups made and returns true; false means there is no kit or the
// channel refused its group.
bool AudioSource::AssignChannelGroup(AudioKit::Channel channel)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioKit::System* system = manager != nullptr ? manager->GetAudioSystem() : nullptr;
    if (system == nullptr)
        return false;
    if (m_DryGroup == nullptr)
    {
        AudioKit::Result result = system->createChannelGroup("Dry Group", &m_DryGroup);
        if (result != AudioKit::kOk)
        {
            m_DryGroup = nullptr;
            LogFailure("", result, 205);
        }
    }
    if (m_WetGroup == nullptr)
    {
        AudioKit::Result result = system->createChannelGroup("Wet Group", &m_WetGroup);
        if (result != AudioKit::kOk)
        {
            m_WetGroup = nullptr;
            LogFailure("", result, 211);
        }
    }
    if (!channel)
        return true;
    AudioKit::ChannelGroup* master = manager->GetMasterChannelGroup();
    if (master != nullptr)
    {
        // Placing the groups under the master lets the manager's volume reach this source. A
        // failure here is logged but does not stop the channel from being assigned.
        AudioKit::Result result = m_DryGroup != nullptr ? master->addGroup(m_DryGroup) : AudioKit::kErrBadParameter;
        if (result != AudioKit::kOk)
            LogFailure("", result, 231);
        result = m_WetGroup != nullptr ? master->addGroup(m_WetGroup) : AudioKit::kErrBadParameter;
        if (result != AudioKit::kOk)
            LogFailure("", result, 233);
    }
    // The dry group is for sources that bypass effects, the wet one for the rest.
    return channel.setChannelGroup(m_BypassEffects ? m_DryGroup : m_WetGroup) == AudioKit::kOk;
}

// Frees the record but leaves its pointer in m_OneShots, so the caller has to erase or clear that
// entry.
void AudioSource::StopOneShot(OneShot* oneShot)
{
    // Stopped first: the kit then answers the invalid-handle code for it and
    // nothing reaches the record through the channel any more.
    if (oneShot->channel)
        oneShot->channel.stop();
    delete oneShot;
}

// Channels go before the groups they play in. The groups are made again by the next
// AssignChannelGroup, so Play may call this and go straight on.
void AudioSource::Stop()
{
    if (m_Channel)
        m_Channel.stop();
    m_Channel = AudioKit::Channel();
    for (OneShot* oneShot : m_OneShots)
        StopOneShot(oneShot);
    m_OneShots.clear();
    if (m_WetGroup != nullptr)
        m_WetGroup->release();
    if (m_DryGroup != nullptr)
        m_DryGroup->release();
    m_WetGroup = m_DryGroup = nullptr;
    // Without a manager, as can happen at shutdown, the source unlinks its own nodes so that no
    // list keeps a pointer to it.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(*this);
    else
    {
        m_ActiveNode.RemoveFromList();
        m_StartNode.RemoveFromList();
    }
}

void AudioSource::Pause()
{
    // Set even without a channel, because IsPlaying uses it to tell a requested pause from a
    // channel that is only waiting for its start.
    m_Paused = true;
    if (m_Channel)
        m_Channel.setPaused(true);
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.setPaused(true);
}

// Looks at the main channel only; one-shots do not count. A channel waiting for its scheduled
// start is paused in the kit while m_Paused is false, so it counts as playing right after Play.
// Once Pause has set the flag, the channel's own state decides, which also gives the right answer
// after a resume that leaves the flag set.
bool AudioSource::IsPlaying()
{
    if (!m_Channel)
        return false;
    bool playing = false, paused = false;
    m_Channel.isPlaying(&playing);
    // A handle the kit no longer accepts means the sound has ended.
    if (m_Channel.getPaused(&paused) != AudioKit::kOk)
        return false;
    if (!m_Paused)
        return true;
    return playing && !paused;
}

// Resumes a paused channel where it stood, ignoring the delay; otherwise it stops what is running
// and starts the clip from the beginning. Paused one-shots resume in either case, even when the
// source has no clip.
void AudioSource::Play(UInt64 delay)
{
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.setPaused(false);
    AudioClip* clip = GetClip();
    if (clip == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    if (m_Channel)
    {
        bool paused = false;
        if (m_Channel.getPaused(&paused) == AudioKit::kOk && paused)
        {
            // A play still waiting for its scheduled start leaves the pending
            // starts too: it plays now, and no later update may give the
            // running channel the earlier delay.
            ApplyProperties();
            m_StartNode.RemoveFromList();
            m_Channel.setPaused(false);
            manager->AddAudioSource(*this);
            return;
        }
        Stop();
    }
    m_Channel = clip->CreateChannel();
    if (m_Channel)
        m_Channel.setUserData(this);
    // An empty channel passes this test, so it is checked again below before it is used.
    if (!AssignChannelGroup(m_Channel))
    {
        if (m_Channel)
            m_Channel.stop();
        m_Channel = AudioKit::Channel();
        return;
    }
    if (!m_Channel)
        return;
    // Volume, pitch and position are set before the channel is heard, so it does not begin with
    // the kit's values or at the wrong place.
    ApplyProperties();
    Update3DAttributes(m_Channel);
    m_Channel.setPosition(0, AudioKit::kTimeUnitPcm);
    // Nothing is un-paused here. The manager's next Update sets the start time and un-pauses the
    // channel, provided that m_Paused is false by then.
    manager->ScheduleAudioSourcePlay(*this, delay);
    m_Paused = false;
}

// Plays a given clip over whatever the source is doing, without touching its main channel. The
// record belongs to m_OneShots once it is added; UpdateChannels frees it when the sound ends, and
// Stop frees it earlier.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    OneShot* oneShot = new OneShot;
    oneShot->channel = clip.CreateChannel();
    if (oneShot->channel && !AssignChannelGroup(oneShot->channel))
    {
        oneShot->channel.stop();
        oneShot->channel = AudioKit::Channel();
    }
    oneShot->clip = &clip;
    // There is no upper limit, so a one-shot may be louder than the source's own volume.
    oneShot->volumeScale = ClampProperty(volumeScale, 0.0f, std::numeric_limits<float>::max());
    oneShot->source = this;
    if (!oneShot->channel)
    {
        delete oneShot;
        return;
    }
    // The low bit tells GetAudioSourceFromChannel that this is a one-shot record and not a source.
    oneShot->channel.setUserData(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(oneShot) | 1u));
    const AudioKit::Vector position = ToKit(GetWorldPosition());
    oneShot->channel.set3DAttributes(&position, nullptr);
    // Added before ApplyProperties, because the setters reach one-shots by walking this list.
    // Later it would start without the source's volume and pitch.
    m_OneShots.push_back(oneShot);
    ApplyProperties();
    oneShot->channel.setPaused(false);
    // Even a source with no main channel has to be in the playing list, or UpdateChannels would
    // not run and finished one-shots would pile up.
    manager->AddAudioSource(*this);
}

void AudioSource::SetClip(AudioClip* clip)
{
    const SInt32 id = clip != nullptr ? clip->GetInstanceID() : 0;
    // Compares ids, so the current clip need not be resolved. Setting the same clip again leaves
    // it playing.
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop();
    m_AudioClip = clip;
}

void AudioSource::SetVolume(float volume)
{
    m_Volume = ClampProperty(volume, 0.0f, 1.0f);
    if (m_Channel)
        m_Channel.setVolume(m_Volume);
    // The scale is applied on top of the source's volume: 0.5 with a scale of 0.8 gives 0.4.
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.setVolume(m_Volume * oneShot->volumeScale);
}

// Only NaN is replaced here; the range of -3 to 3 is applied by CheckConsistency. The channel gets
// a frequency, so a pitch of 1.5 on a 44100 Hz clip becomes 66150. One-shots use the rate of their
// own clip, which may differ from the source's.
void AudioSource::SetPitch(float pitch)
{
    if (std::isnan(pitch))
        pitch = -3.0f;
    m_Pitch = pitch;
    if (m_Channel)
        if (AudioClip* clip = GetClip())
            m_Channel.setFrequency(m_Pitch * float(clip->GetFrequency()));
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.setFrequency(m_Pitch * float(oneShot->clip->GetFrequency()));
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel)
        m_Channel.setMode(loop ? AudioKit::kLoopNormal : AudioKit::kLoopOff);
    // One-shots never loop, whatever the source does. A looping one would not end and its record
    // would stay in the list.
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.setMode(AudioKit::kLoopOff);
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    if (m_Channel)
    {
        m_Channel.setMute(mute);
        // Reads back what the kit accepted, so the stored value and the one-shots follow the main
        // channel. Several setters below do the same.
        m_Channel.getMute(&m_Mute);
    }
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.setMute(m_Mute);
}

void AudioSource::SetPriority(int priority)
{
    if (m_Channel)
    {
        m_Channel.setPriority(priority);
        m_Priority = priority;
        m_Channel.getPriority(&m_Priority);
    }
    else
        m_Priority = std::clamp(priority, 0, 255);
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.setPriority(m_Priority);
}

void AudioSource::SetDopplerLevel(float level)
{
    if (m_Channel)
    {
        m_DopplerLevel = ClampProperty(level, 0.0f, 5.0f);
        m_Channel.set3DDopplerLevel(m_DopplerLevel);
        m_Channel.get3DDopplerLevel(&m_DopplerLevel);
    }
    else
        m_DopplerLevel = ClampProperty(level, 0.0f, 5.0f);
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.set3DDopplerLevel(m_DopplerLevel);
}

void AudioSource::SetMinDistance(float distance)
{
    // NaN and negative values become 0. The maximum is left alone, so a caller that raises the
    // minimum above it has to set the maximum afterwards, as ApplyProperties does.
    m_MinDistance = distance >= 0.0f ? distance : 0.0f;
    if (m_Channel)
    {
        m_Channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
        m_Channel.get3DMinMaxDistance(&m_MinDistance, &m_MaxDistance);
    }
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
}

void AudioSource::SetMaxDistance(float distance)
{
    // Never below the minimum: with a minimum of 10, a request for 5 gives 10. NaN gives the
    // minimum as well.
    m_MaxDistance = distance >= m_MinDistance ? distance : m_MinDistance;
    if (m_Channel)
    {
        m_Channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
        m_Channel.get3DMinMaxDistance(&m_MinDistance, &m_MaxDistance);
    }
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.set3DMinMaxDistance(m_MinDistance, m_MaxDistance);
}

void AudioSource::SetPan(float pan)
{
    m_Pan = ClampProperty(pan, -1.0f, 1.0f);
    if (m_Channel)
    {
        m_Channel.setPan(m_Pan);
        m_Channel.getPan(&m_Pan);
    }
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.setPan(m_Pan);
}

void AudioSource::SetConeInsideAngle(float angle)
{
    m_ConeInsideAngle = angle;
    // The kit takes both angles and the outside volume in one call, so each of the three setters
    // ends in SetConeOutsideVolume.
    SetConeOutsideVolume(m_ConeOutsideVolume);
}

void AudioSource::SetConeOutsideAngle(float angle)
{
    m_ConeOutsideAngle = angle;
    SetConeOutsideVolume(m_ConeOutsideVolume);
}

void AudioSource::SetConeOutsideVolume(float volume)
{
    m_ConeOutsideVolume = volume;
    if (m_Channel)
    {
        m_Channel.set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
        m_Channel.get3DConeSettings(&m_ConeInsideAngle, &m_ConeOutsideAngle, &m_ConeOutsideVolume);
    }
    for (OneShot* oneShot : m_OneShots)
        oneShot->channel.set3DConeSettings(m_ConeInsideAngle, m_ConeOutsideAngle, m_ConeOutsideVolume);
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    // A channel that cannot be moved to the other group is given up, and the handle is emptied so
    // that later calls leave it alone.
    if (m_Channel && !AssignChannelGroup(m_Channel))
        m_Channel = AudioKit::Channel();
    for (auto it = m_OneShots.begin(); it != m_OneShots.end();)
    {
        if (AssignChannelGroup((*it)->channel))
            ++it;
        else
        {
            StopOneShot(*it);
            it = m_OneShots.erase(it);
        }
    }
}

// Sends every stored value to the main channel and the one-shots through the setters. It runs
// after a load and before a start or a resume. The minimum distance goes before the maximum, which
// is checked against it.
void AudioSource::ApplyProperties()
{
    SetConeOutsideAngle(m_ConeOutsideAngle);
    SetConeInsideAngle(m_ConeInsideAngle);
    SetConeOutsideVolume(m_ConeOutsideVolume);
    SetPriority(m_Priority);
    SetDopplerLevel(m_DopplerLevel);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    SetPan(m_Pan);
    SetPitch(m_Pitch);
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetBypassEffects(m_BypassEffects);
    // Whether the main channel is positioned in space is a property of the clip, so it is applied
    // here and not by a setter.
    if (m_Channel)
        if (AudioClip* clip = GetClip())
            m_Channel.setMode(clip->m_3D ? AudioKit::kMode3D : AudioKit::kMode2D);
}

void AudioSource::Update()
{
    // Zero means undecided. The first update picks a mode and keeps it, so a rigid body added
    // later does not change it.
    if (m_VelocityUpdateMode == 0)
        if (Zorva::GameObject* owner = GetGameObject())
            m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(*owner);
    if (m_VelocityUpdateMode == 2)
        UpdateChannels();
}

void AudioSource::FixedUpdate()
{
    if (m_VelocityUpdateMode == 0)
        if (Zorva::GameObject* owner = GetGameObject())
            m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(*owner);
    // A rigid body moves in fixed steps. Followed per frame at 100 frames and 50 steps a second,
    // it would seem to stand still in every other frame and the derived velocity would jump.
    if (m_VelocityUpdateMode == 1)
        UpdateChannels();
}

void AudioSource::UpdateChannels()
{
    for (auto it = m_OneShots.begin(); it != m_OneShots.end();)
    {
        bool playing = false;
        // A one-shot that has ended, or whose handle has died, is freed at this point. The erase
        // returns the following entry, so the loop does not advance by itself in that case.
        if ((*it)->channel.isPlaying(&playing) == AudioKit::kOk && playing && Update3DAttributes((*it)->channel))
            ++it;
        else
        {
            StopOneShot(*it);
            it = m_OneShots.erase(it);
        }
    }
    if (!m_Channel)
        return;
    bool paused = false;
    const AudioKit::Result result = m_Channel.getPaused(&paused);
    // The kit has taken the channel back, usually because the sound ended. Emptying the handle
    // lets the next Play begin afresh.
    if (result == AudioKit::kErrInvalidHandle)
        m_Channel = AudioKit::Channel();
    else if (!paused)
        Update3DAttributes(m_Channel);
}

// Returns false only for an empty or dead channel, which UpdateChannels takes as a sign to drop a
// one-shot. Without an owner or a transform it goes on with the origin and a forward direction of
// +Z.
bool AudioSource::Update3DAttributes(AudioKit::Channel channel)
{
    bool playing = false;
    if (!channel || channel.isPlaying(&playing) == AudioKit::kErrInvalidHandle)
        return false;
    Zorva::GameObject* owner = GetGameObject();
    Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    // A rigid body on the game object itself gives its own velocity; otherwise
    // the position change per second of the step stands for it.
    Zorva::Component* body = owner != nullptr && gRigidbodyVelocity != nullptr
                                 ? FindComponentOfClass(*owner, ClassID_Rigidbody)
                                 : nullptr;
    // Moving 0.5 units in a step of 0.02 seconds gives 0.5 times 50, or 25 units per second.
    const Vector3f velocity =
        body != nullptr ? gRigidbodyVelocity(*body) : (position - m_LastPosition) * InverseDeltaTime();
    const Vector3f forward =
        NormalizedOrZero(transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1));
    channel.set3DConeOrientation(ToKit(forward));
    const AudioKit::Vector kitPosition = ToKit(position), kitVelocity = ToKit(velocity);
    channel.set3DAttributes(&kitPosition, &kitVelocity);
    AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener =
        manager != nullptr ? dynamic_cast<AudioListener*>(manager->GetActiveAudioListener()) : nullptr;
    // With no active listener there is no distance to measure, and the channel keeps its earlier
    // pan level and spread.
    if (listener != nullptr)
    {
        const float distance = Magnitude(position - listener->GetLastPosition());
        channel.set3DPanLevel(EvaluateDistanceCurve(m_PanLevelCustomCurve, distance));
        // The curve gives a fraction of a full circle, so 0.25 becomes 90 degrees.
        if (GetClip() != nullptr)
            channel.set3DSpread(EvaluateDistanceCurve(m_SpreadCustomCurve, distance) * 360.0f);
    }
    m_LastPosition = position;
    return true;
}

// The kit calls this for a channel's gain at a distance. A channel that leads to no source gets 0
// and is silent. The global rolloff scale is read on every call, so a change to it needs no new
// set-up.
float AudioSource::RolloffCallback(AudioKit::Channel channel, float distance)
{
    AudioSource* source = GetAudioSourceFromChannel(channel);
    if (source == nullptr)
        return 0.0f;
    AudioManager* manager = GetAudioManagerPtr();
    const float scale = manager != nullptr ? manager->GetRolloffScale() : 1.0f;
    return ComputeRolloffGain(source->m_RolloffMode, source->m_MinDistance, source->m_MaxDistance, scale,
                              source->m_RolloffCustomCurve, distance);
}

// Null brings back the velocity taken from the position change.
void SetRigidbodyVelocityFunction(RigidbodyVelocityFunction* function)
{
    gRigidbodyVelocity = function;
}

// Has to run before the manager sets the kit up, because InitAudioSystem passes on whatever
// rolloff callback is installed at that moment. The clip hook lets a clip stop the sources that
// play it without knowing this class.
void InstallAudioSourceHooks()
{
    SetAudioRolloffCallback(&AudioSource::RolloffCallback);
    GetAudioClipSourceHooks().stopSourceOfChannel = &StopSourceOfChannel;
}
