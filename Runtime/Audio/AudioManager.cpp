/*
 * Brings the audio kit up, keeps it in step with the saved settings and drives the registered
 * sources and listeners. AwakeAfterLoad creates the kit through InitAudioSystem, which runs
 * SetupOutput first; a changed speaker mode goes through ReloadAudioSystem, which closes the same
 * kit object and sets it up again. A started source waits in the pending list until Update stamps
 * its start time and moves it to the playing list; SetPause moves sources between the playing and
 * paused lists. The recorded error sits behind a mutex because CreateSound may run on the loading
 * thread.
 */
#include "Runtime/Audio/AudioManager.h"

#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(AudioManager)
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)

namespace
{
// The set-up's messages name this file and these lines, so a report reads the same on every build.
const char* const kManagerFile = "Runtime/Audio/AudioManager";
const char* const kCallbackFile = "Runtime/Audio/AudioManager.Callbacks";

// Never null: SetAudioSystemFactory turns null back into the kit's own factory, so InitAudioSystem
// calls it without a test.
AudioSystemFactory gFactory = &AudioKit::CreateSystem;
// Read only while InitAudioSystem runs. A callback installed later reaches the kit at the next
// set-up, not before.
AudioKit::RolloffCallback gRolloff = nullptr;

void LogAt(const std::string& message, const char* file, int line, int mode)
{
    LogMessageString(message, 0, file, line, mode, 0, 0);
}

// Every live object of the class that is also of type T.
template <class T> std::vector<T*> LiveObjectsOf(int classID)
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(classID, &objects);
    std::vector<T*> result;
    // AudioSourceLink is an interface apart from Object, so the cast goes sideways through the
    // object's real type and needs dynamic_cast. Objects that do not carry T are left out.
    for (Object* object : objects)
        if (T* typed = dynamic_cast<T*>(object))
            result.push_back(typed);
    return result;
}
} // namespace

void SetAudioSystemFactory(AudioSystemFactory factory) { gFactory = factory != nullptr ? factory : &AudioKit::CreateSystem; }

void SetAudioRolloffCallback(AudioKit::RolloffCallback callback) { gRolloff = callback; }

AudioManager* GetAudioManagerPtr() { return static_cast<AudioManager*>(GetGameManager(kAudioManager)); }

AudioManager& GetAudioManager() { return *GetAudioManagerPtr(); }

// No kit exists yet after construction. AwakeAfterLoad creates it, once the settings it depends on
// have been read.
AudioManager::AudioManager(BaseAllocator* allocator, ObjectCreationMode mode) : GlobalGameManager(allocator, mode) {}

AudioManager::~AudioManager()
{
    // Closing comes first because it still needs the kit object to stop sources and free groups
    // and sounds. It does not free the object itself; the release below does that.
    CloseAudioSystem();
    if (m_System != nullptr)
        m_System->release();
    m_System = nullptr;
    m_PlayingSources.Clear();
    m_PausedSources.Clear();
    m_Listeners.Clear();
    m_PendingStarts.Clear();
}

void AudioManager::RecordError(AudioKit::Result result)
{
    // Text and code change under one lock, so neither getter reads a value while it is being
    // written.
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    m_LastErrorText = AudioKit::ErrorText(result);
    m_LastErrorCode = result;
}

void AudioManager::ReportFailure(AudioKit::Result result, const char* message, int line, bool warning)
{
    RecordError(result);
    LogAt(std::string(message) + AudioKit::ErrorText(result), kManagerFile, line,
          warning ? kScriptingWarning : kError);
}

std::string AudioManager::GetLastErrorText() const
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    return m_LastErrorText;
}

int AudioManager::GetLastErrorCode() const
{
    std::lock_guard<std::mutex> lock(m_ErrorLock);
    return m_LastErrorCode;
}

// Creates the kit object only if there is none, so a reload reuses the old one. A failure after
// that point returns false but keeps m_System, which is why callers test the pointer as well as
// the groups.
bool AudioManager::InitAudioSystem()
{
    // The kit keeps no debug output of its own to switch off.
    if (m_System == nullptr)
    {
        AudioKit::System* created = nullptr;
        const AudioKit::Result result = gFactory(&created);
        // A factory that answers kOk but hands back no object counts as a failure too, and is
        // reported as a memory error so that the recorded code is not the success code.
        if (result != AudioKit::kOk || created == nullptr)
        {
            ReportFailure(result != AudioKit::kOk ? result : AudioKit::kErrMemory, "FMOD failed to initialize ... ",
                          134);
            return false;
        }
        m_System = created;
    }
    if (!SetupOutput())
        return false;
    AudioKit::Result result = m_System->setStreamBufferSize(64000, 8);
    if (result != AudioKit::kOk)
    {
        ReportFailure(result, "FMOD failed to initialize ... ", 167);
        return false;
    }
    result = m_System->setCallback(&AudioManager::DeviceListChangedCallback);
    if (result != AudioKit::kOk)
    {
        ReportFailure(result, "FMOD failed to setup system callbacks ... ", 178);
        return false;
    }
    result = m_System->set3DRolloffCallback(gRolloff);
    if (result != AudioKit::kOk)
    {
        ReportFailure(result, "FMOD failed to setup channel callbacks ... ", 192);
        return false;
    }
    result = m_System->getMasterChannelGroup(&m_MasterGroup);
    if (result != AudioKit::kOk)
    {
        // Set back to null so that AwakeAfterLoad and CloseAudioSystem, which test the pointer,
        // skip a group that was never obtained.
        m_MasterGroup = nullptr;
        ReportFailure(result, "FMOD failed to setup channel groups ... ", 203);
        return false;
    }
    result = m_System->createChannelGroup(nullptr, &m_AuxiliaryGroup);
    if (result != AudioKit::kOk)
    {
        m_AuxiliaryGroup = nullptr;
        ReportFailure(result, "FMOD failed to setup channel groups ... ", 213);
        return false;
    }
    m_AuxiliaryGroup->setVolume(1.0f);
    // Holds the requested mode, not the one SetupOutput may have lowered to suit the driver.
    // AwakeAfterLoad compares requests with requests, so a driver with fewer speakers does not
    // cause a reload on every awake.
    m_ActiveSpeakerMode = m_DefaultSpeakerMode;
    return true;
}

// Chooses the output, speaker mode and buffer size and then starts the kit; the order matters
// because init comes last and takes up what was set before it. Returns false on the first failure,
// except for the speaker mode, which only earns a warning.
bool AudioManager::SetupOutput()
{
    int drivers = 0;
    AudioKit::Result result = m_System->getNumDrivers(&drivers);
    // With no output device the kit runs on its no-sound output, so the rest of the set-up can go
    // on. A failed count is not treated as zero devices.
    if (result == AudioKit::kOk && drivers == 0)
    {
        result = m_System->setOutput(AudioKit::kOutputNoSound);
        if (result != AudioKit::kOk)
        {
            ReportFailure(result, "FMOD failed to initialize nosound device... ", 324);
            return false;
        }
    }
    int driver = 0;
    result = m_System->getDriver(&driver);
    if (result == AudioKit::kOk)
        result = m_System->getDriverCaps(driver, nullptr, nullptr, nullptr, &m_DriverSpeakerMode);
    if (result != AudioKit::kOk)
    {
        ReportFailure(result, "FMOD failed to get driver capabilities ... ", 341);
        return false;
    }

    // The request is capped at what the driver reports, by comparing the enum values: a request
    // above the driver's mode becomes the driver's mode, a lower one stands. ProLogic is exempt
    // and is passed on even when the driver's value is smaller.
    int speakerMode = m_DefaultSpeakerMode;
    if (m_DriverSpeakerMode < speakerMode && speakerMode != AudioKit::kSpeakerProLogic)
        speakerMode = m_DriverSpeakerMode;
    result = m_System->setSpeakerMode(speakerMode);
    if (result != AudioKit::kOk)
        ReportFailure(result, "FMOD failed to set speaker mode ... ", 360, true);

    // The device's audio session: category 2 (solo ambient) or 1 (ambient),
    // the built-in speaker route byte, the mix-with-others byte, two zero bytes.
    const PlayerSettings* settings = GetPlayerSettings();
    const bool overrideMusic = settings != nullptr && settings->GetOverrideIPodMusic();
    UInt8 record[8] = {};
    const UInt32 category = overrideMusic ? 2 : 1;
    // The category is written low byte first, whatever the byte order of the machine. With the
    // override on, the record is 2 0 0 0 0 0 0 0; without it, 1 0 0 0 0 1 0 0.
    for (int i = 0; i < 4; ++i)
        record[i] = UInt8(category >> (8 * i));
    record[4] = 0;
    record[5] = overrideMusic ? 0 : 1;

    // Zero means no size was chosen and the kit keeps its own. A new size alone does not make
    // AwakeAfterLoad reload, so it counts from the next set-up.
    if (m_DSPBufferSize != 0)
    {
        result = m_System->setDSPBufferSize(unsigned(m_DSPBufferSize), 4);
        if (result != AudioKit::kOk)
        {
            ReportFailure(result, "FMOD failed to set DSP Buffer size ... ", 382);
            return false;
        }
    }
    result = m_System->init(100, 0, record);
    if (result != AudioKit::kOk)
    {
        ReportFailure(result, "FMOD failed to initialize ... ", 423);
        return false;
    }
    return true;
}

void AudioManager::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_System == nullptr)
    {
        InitAudioSystem();
        if (m_System == nullptr)
            return;
    }
    // The speaker mode is handed over before init, so a running kit has to be closed and set up
    // again to take a new one. Volume and 3D settings need no restart and are simply applied below
    // on each awake.
    if (m_ActiveSpeakerMode != m_DefaultSpeakerMode)
    {
        ReloadAudioSystem();
        if (m_System == nullptr)
            return;
    }
    if (m_MasterGroup != nullptr)
        m_MasterGroup->setVolume(m_Volume);
    m_System->set3DSettings(m_DopplerFactor, 1.0f, m_RolloffScale);
}

// Closing frees each clip's sound, so the clips have to load theirs again once the kit is back.
// Sources were stopped on the way and are not restarted here.
void AudioManager::ReloadAudioSystem()
{
    CloseAudioSystem();
    InitAudioSystem();
    for (AudioClip* clip : LiveObjectsOf<AudioClip>(ClassID_AudioClip))
        clip->ReloadSound();
}

// Takes things down from the user to the owner: sources stop their channels, then the groups go,
// then the clips' sounds, and the kit closes last. m_System stays set, so InitAudioSystem can
// start the same object again.
void AudioManager::CloseAudioSystem()
{
    if (m_System == nullptr)
        return;
    // The sources come from the live objects and not from the manager's lists, so idle ones are
    // cleaned up too, and Cleanup may unlink nodes without disturbing this walk.
    for (AudioSourceLink* source : LiveObjectsOf<AudioSourceLink>(ClassID_AudioSource))
        source->Cleanup();
    if (m_AuxiliaryGroup != nullptr)
        m_AuxiliaryGroup->release();
    if (m_MasterGroup != nullptr)
        m_MasterGroup->release();
    m_AuxiliaryGroup = nullptr;
    m_MasterGroup = nullptr;
    for (AudioClip* clip : LiveObjectsOf<AudioClip>(ClassID_AudioClip))
        clip->ReleaseSound();
    m_System->close();
}

void AudioManager::Update()
{
    if (m_System == nullptr)
        return;
    // The clock is read once under the lock and serves every pending start, so two sources
    // scheduled with the same delay get the same start sample.
    m_System->lockDSP();
    UInt32 high = 0, low = 0;
    m_System->getDSPClock(&high, &low);
    for (ListNode<AudioSourceLink>* node = m_PendingStarts.front(); node != m_PendingStarts.end();)
    {
        ListNode<AudioSourceLink>* next = node->GetNext();
        AudioSourceLink& source = *node->GetData();
        AudioKit::Channel channel = source.GetChannel();
        // Without a delay the channel gets no start time and begins once un-paused. For example,
        // high 0, low 0xFFFFFF00 and a delay of 0x200 give 0x100000100, sent as high 1 and low
        // 0x100.
        if (source.m_StartDelay != 0)
        {
            // The 64-bit sum: a low word that overflows carries into the high word.
            const UInt64 start = ((UInt64(high) << 32) | low) + source.m_StartDelay;
            channel.setDelay(AudioKit::kDelayDspClockStart, UInt32(start >> 32), UInt32(start));
        }
        // Passes the source's own flag instead of a plain false, so a source paused while it was
        // waiting is not started by this step.
        channel.setPaused(source.GetPauseFlag());
        m_PlayingSources.PushBack(source.m_ActiveNode);
        node = next;
    }
    m_System->unlockDSP();
    // The sources joined the playing list through their other node, so emptying this list only
    // ends their wait.
    m_PendingStarts.Clear();

    for (ListNode<AudioListenerLink>* node = m_Listeners.front(); node != m_Listeners.end();)
    {
        // The next node is read before the call because an update may take its own node out of the
        // list. The loops below do the same.
        ListNode<AudioListenerLink>* next = node->GetNext();
        node->GetData()->AudioUpdate();
        node = next;
    }
    for (ListNode<AudioSourceLink>* node = m_PlayingSources.front(); node != m_PlayingSources.end();)
    {
        ListNode<AudioSourceLink>* next = node->GetNext();
        node->GetData()->AudioUpdate();
        node = next;
    }
    // Comes last, so the kit works with the positions and settings the listeners and sources have
    // just given it.
    m_System->update();
}

// The same sources are called here and in Update. Each source decides by its velocity update mode
// in which of the two it does its work.
void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    for (ListNode<AudioListenerLink>* node = m_Listeners.front(); node != m_Listeners.end();)
    {
        ListNode<AudioListenerLink>* next = node->GetNext();
        node->GetData()->AudioFixedUpdate();
        node = next;
    }
    for (ListNode<AudioSourceLink>* node = m_PlayingSources.front(); node != m_PlayingSources.end();)
    {
        ListNode<AudioSourceLink>* next = node->GetNext();
        node->GetData()->AudioFixedUpdate();
        node = next;
    }
}

void AudioManager::SetPause(bool pause)
{
    if (pause)
    {
        for (ListNode<AudioSourceLink>* node = m_PlayingSources.front(); node != m_PlayingSources.end();)
        {
            ListNode<AudioSourceLink>* next = node->GetNext();
            AudioSourceLink& source = *node->GetData();
            // A source that was already paused by itself answers false, stays in the playing list
            // and is therefore not resumed when the player is un-paused.
            if (source.IsPlaying())
            {
                source.Pause();
                m_PausedSources.PushBack(source.m_ActiveNode);
            }
            node = next;
        }
    }
    else
    {
        for (ListNode<AudioSourceLink>* node = m_PausedSources.front(); node != m_PausedSources.end();)
        {
            ListNode<AudioSourceLink>* next = node->GetNext();
            // For a paused channel, Play un-pauses it and puts the source back in the playing list
            // through the same node, so the next node has to be read first.
            node->GetData()->Play(0);
            node = next;
        }
    }
}

void AudioManager::AddAudioListener(AudioListenerLink& listener) { m_Listeners.PushBack(listener.m_Node); }

void AudioManager::RemoveAudioListener(AudioListenerLink& listener) { listener.m_Node.RemoveFromList(); }

// The listener added last is the active one. When it is removed, the one added before it takes
// over; with none left the result is null.
AudioListenerLink* AudioManager::GetActiveAudioListener() const
{
    return m_Listeners.empty() ? nullptr : m_Listeners.back()->GetData();
}

void AudioManager::AddAudioSource(AudioSourceLink& source) { m_PlayingSources.PushBack(source.m_ActiveNode); }

void AudioManager::ScheduleAudioSourcePlay(AudioSourceLink& source, UInt64 delay)
{
    // Out of the playing list while it waits, so it gets no updates before Update has set its
    // start time.
    source.m_ActiveNode.RemoveFromList();
    source.m_StartDelay = delay;
    m_PendingStarts.PushBack(source.m_StartNode);
}

void AudioManager::RemoveAudioSource(AudioSourceLink& source)
{
    // The source may be waiting, playing, paused or in no list, so both nodes are unlinked. A
    // leftover node would let a later Update call a source that is gone.
    source.m_StartNode.RemoveFromList();
    source.m_ActiveNode.RemoveFromList();
}

void AudioManager::Set3DListenerAttributes(const AudioKit::Vector& position, const AudioKit::Vector& velocity,
                                           const AudioKit::Vector& up, const AudioKit::Vector& forward)
{
    // The kit takes forward before up, the reverse of this method's own parameters.
    if (m_System != nullptr)
        m_System->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
}

// Answers 1 when the object or one of its ancestors has a rigid body, so its motion is followed in
// the fixed step, and 2 for a per-frame update. A child without a body under a moving body still
// gets 1.
int AudioManager::GetAutomaticUpdateMode(Zorva::GameObject& gameObject)
{
    if (FindComponentOfClass(gameObject, ClassID_Rigidbody) != nullptr)
        return 1;
    Transform* transform = gameObject.QueryComponent<Transform>();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        Zorva::GameObject* owner = parent->GetGameObject();
        if (owner != nullptr && FindComponentOfClass(*owner, ClassID_Rigidbody) != nullptr)
            return 1;
    }
    return 2;
}

// Returns null on failure and leaves the reason in the last error. The info is taken by value, so
// the changes made below do not reach the caller.
AudioKit::Sound* AudioManager::CreateSound(const char* nameOrData, AudioKit::CreateSoundInfo info, UInt32 mode,
                                           bool useHardware)
{
    if (m_System == nullptr)
        return nullptr;
    const UInt32 policy = useHardware ? 0 : 1;
    if (mode & AudioKit::kCreateStream)
    {
        if (info.suggestedSoundType == AudioKit::kTypeMpeg)
            info.suggestedSoundType = AudioKit::kTypeAudioQueue;
        // Points to a local, which has to outlive both createSound calls below.
        info.codecPolicy = &policy;
    }
    AudioKit::Sound* sound = nullptr;
    AudioKit::Result result = m_System->createSound(nameOrData, mode, &info, &sound);
    // A refused format gets one more try as plain MPEG. A stream marked MPEG was first tried as an
    // audio queue, so this brings it back to its original type.
    if (result == AudioKit::kErrFormat)
    {
        info.suggestedSoundType = AudioKit::kTypeMpeg;
        result = m_System->createSound(nameOrData, mode, &info, &sound);
    }
    if (result != AudioKit::kOk || sound == nullptr)
    {
        RecordError(result != AudioKit::kOk ? result : AudioKit::kErrMemory);
        // Other failures are only recorded; a refused length is worth a line of its own.
        if (result == AudioKit::kErrTooLong)
            ErrorString(std::string("A sound was refused: ") + AudioKit::ErrorText(result));
        return nullptr;
    }
    // Looping belongs to the source: SetLoop turns it on for the channel that needs it, and
    // one-shots of the same sound stay unlooped.
    sound->setMode(AudioKit::kLoopOff);
    return sound;
}

AudioKit::Channel AudioManager::PlaySound(AudioKit::Sound* sound, bool paused)
{
    if (m_System == nullptr)
        return {};
    AudioKit::Channel channel;
    const AudioKit::Result result = m_System->playSound(-1, sound, paused, &channel);
    if (result != AudioKit::kOk)
    {
        RecordError(result);
        return {};
    }
    return channel;
}

// Moves the output to the first device when the device list changes. With no device left it
// changes nothing and reports success. Being static, it works on the system it is given and logs a
// failure without touching the manager's last error.
AudioKit::Result AudioManager::DeviceListChangedCallback(AudioKit::System* system, int type, void*, void*)
{
    if (type != AudioKit::kCallbackDeviceListChanged)
        return AudioKit::kOk;
    int drivers = 0;
    AudioKit::Result result = system->getNumDrivers(&drivers);
    if (result != AudioKit::kOk)
        return result;
    if (drivers == 0)
        return AudioKit::kOk;
    result = system->setDriver(0);
    if (result != AudioKit::kOk)
    {
        char message[256];
        std::snprintf(message, sizeof(message), "FMOD failed to initialize default device...(%s)",
                      AudioKit::ErrorText(result));
        LogAt(message, kCallbackFile, 27, kError);
    }
    return result;
}
