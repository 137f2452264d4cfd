#pragma once
// The audio kit: a software mixer with sounds, channels, channel groups and 3D
// positioning, playing through the SDL2 audio device, through no device at all
// (the no-sound output, paced by the wall clock), or offline, where the owner
// asks for each block of output and may have it written to a WAV file.
//
// Every operation answers a result code, kOk for success. The mixer works in
// float stereo at the software rate; speaker modes above stereo are recorded and
// mixed down. The DSP clock is the 64-bit index of the next output sample. The
// DSP lock (lockDSP) is the lock the mixer holds while it mixes one block: a
// channel un-paused under it starts at the clock, and a channel given a start
// clock with setDelay starts at exactly that sample.
//
// Channels are handles that carry a generation: a channel that ended or was
// taken for another sound answers kErrInvalidHandle to every call.
//
// Decoding is by libsndfile: WAV, AIFF, ADPCM, Ogg Vorbis and MP3, from memory
// or from a window of a file. Tracker types, XMA and the audio-queue type are
// answered kErrFormat.
//
// Threads: the System's calls are made from any thread; they and the mixer
// share the DSP lock. The 3D gains are evaluated by System::update on the
// calling thread, including the rolloff callback; the mixer never calls out.
#include <cstdint>
#include <memory>
#include <string>

namespace AudioKit
{
using Result = int;

enum ResultCode : int
{
    kOk = 0,
    kErrFormat = 25,
    kErrInvalidHandle = 36,
    // The remaining codes are this kit's own.
    kErrBadParameter = 101,
    kErrFile = 102,
    kErrOutput = 103,
    kErrNotReady = 104,
    kErrTooLong = 105,
    kErrMemory = 106,
};

const char* ErrorText(Result result);

enum OutputType : int
{
    kOutputAutoDetect = 0,
    kOutputDevice = 1,
    kOutputNoSound = 2,
    kOutputOffline = 3,
};

enum SpeakerMode : int
{
    kSpeakerRaw = 0,
    kSpeakerMono = 1,
    kSpeakerStereo = 2,
    kSpeakerQuad = 3,
    kSpeakerSurround = 4,
    kSpeaker5Point1 = 5,
    kSpeaker7Point1 = 6,
    kSpeakerProLogic = 7,
};

// Mode bits of sounds and channels.
enum ModeBits : uint32_t
{
    kLoopOff = 0x1,
    kLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kSoftware = 0x40,
    kCreateStream = 0x80,
    kCreateCompressedSample = 0x200,
    kOpenMemory = 0x800,
    kMpegSearch = 0x8000,
    kCustomRolloff = 0x04000000,
};

// Sound types (codecs).
enum SoundType : int
{
    kTypeUnknown = 0,
    kTypeAiff = 2,
    kTypeAdpcm = 9,
    kTypeImpulseTracker = 10,
    kTypeMod = 12,
    kTypeMpeg = 13,
    kTypeOggVorbis = 14,
    kTypeScreamTracker = 17,
    kTypeWav = 20,
    kTypeFastTracker = 21,
    kTypeXma = 22,
    kTypeAudioQueue = 24,
};

enum SoundFormat : int
{
    kFormatNone = 0,
    kFormatPcm8 = 1,
    kFormatPcm16 = 2,
    kFormatPcm24 = 3,
    kFormatPcm32 = 4,
    kFormatPcmFloat = 5,
    kFormatCompressed = 6,
};

enum DelayType : int
{
    kDelayDspClockStart = 1,
};

enum TimeUnit : int
{
    kTimeUnitMs = 1,
    kTimeUnitPcm = 2,
};

enum CallbackType : int
{
    kCallbackDeviceListChanged = 0,
};

// How a sound is created: zero it, set size, then what the caller knows.
// length: bytes of the data or of the file window; fileOffset: where the window
// starts; numChannels and defaultFrequency describe headerless data (0 when
// unknown); codecPolicy: 1 decode in software only, 0 the device's default.
struct CreateSoundInfo
{
    int32_t size;
    uint32_t length;
    uint32_t fileOffset;
    int32_t numChannels;
    int32_t defaultFrequency;
    int32_t format;
    uint32_t decodeBufferSize;
    int32_t initialSubsound;
    int32_t numSubsounds;
    int32_t reserved0[18];
    int32_t suggestedSoundType;
    int32_t reserved1[2];
    const uint32_t* codecPolicy;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CreateSoundInfo) == 124);
#else
static_assert(sizeof(CreateSoundInfo) == 128);
#endif

struct Vector
{
    float x, y, z;
};

class System;
class Sound;
class ChannelGroup;
struct SystemState;

class Channel
{
public:
    Channel() = default;
    explicit operator bool() const { return m_System != nullptr; }
    bool operator==(const Channel& other) const
    {
        return m_System == other.m_System && m_Index == other.m_Index && m_Generation == other.m_Generation;
    }

    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result isPlaying(bool* playing);
    Result stop();
    Result setUserData(void* data);
    Result getUserData(void** data);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    Result setPan(float pan);
    Result getPan(float* pan);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    // 0 is the most important, 256 the least; 128 by default.
    Result setPriority(int priority);
    Result getPriority(int* priority);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    // Angles in degrees; outsideVolume applies beyond the outside angle.
    Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Result get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume);
    Result set3DConeOrientation(const Vector& orientation);
    Result set3DDopplerLevel(float level);
    Result get3DDopplerLevel(float* level);
    // 0 plays a 3D channel unpanned, 1 fully positioned.
    Result set3DPanLevel(float level);
    Result get3DPanLevel(float* level);
    // Degrees, 0..360: how widely the channel's sound is spread between the speakers.
    Result set3DSpread(float angle);
    Result get3DSpread(float* angle);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result setPosition(uint32_t position, int timeUnit);
    Result getPosition(uint32_t* position, int timeUnit);
    // kDelayDspClockStart: the channel starts at the output sample (high << 32) | low.
    Result setDelay(int delayType, uint32_t high, uint32_t low);
    // The start clock still to come (0 when none, or once the channel has started).
    Result getDelay(int delayType, uint32_t* high, uint32_t* low);
    Result getCurrentSound(Sound** sound);

private:
    friend class System;
    friend struct SystemState;
    Channel(SystemState* system, uint32_t index, uint32_t generation)
        : m_System(system), m_Index(index), m_Generation(generation)
    {
    }
    SystemState* m_System = nullptr;
    uint32_t m_Index = 0;
    uint32_t m_Generation = 0;
};

class ChannelGroup
{
public:
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result addGroup(ChannelGroup* group);
    // The master group cannot be released; a released group's channels and
    // groups move to the master group.
    Result release();

private:
    friend class System;
    friend struct SystemState;
    ChannelGroup() = default;
    SystemState* m_System = nullptr;
    ChannelGroup* m_Parent = nullptr;
    float m_Volume = 1.0f;
    std::string m_Name;
};

struct SoundData;

class Sound
{
public:
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode);
    Result getFormat(int* type, int* format, int* channels, int* bits);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    // Length in output-independent units: kTimeUnitPcm frames or kTimeUnitMs.
    Result getLength(uint32_t* length, int timeUnit);
    // Stops every channel that plays the sound, then frees it.
    Result release();

private:
    friend class System;
    friend struct SystemState;
    Sound() = default;
    SystemState* m_System = nullptr;
    std::shared_ptr<SoundData> m_Data;
};

using SystemCallback = Result (*)(System* system, int type, void* data1, void* data2);
// The attenuation (0..1) of a channel at a distance, asked by System::update.
using RolloffCallback = float (*)(Channel channel, float distance);

// A System's calls are virtual so that a test can stand in for the kit.
class System
{
public:
    System();
    virtual ~System();
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    // Before init.
    virtual Result getNumDrivers(int* count);
    virtual Result setOutput(int output);
    virtual Result getOutput(int* output);
    virtual Result getDriver(int* driver);
    virtual Result setDriver(int driver);
    virtual Result getDriverCaps(int driver, int* caps, int* minFrequency, int* maxFrequency, int* speakerMode);
    virtual Result setSpeakerMode(int speakerMode);
    virtual Result getSpeakerMode(int* speakerMode);
    virtual Result setDSPBufferSize(unsigned int length, int count);
    virtual Result getDSPBufferSize(unsigned int* length, int* count);
    virtual Result setSoftwareFormat(int sampleRate);
    // The offline output writes what it renders to this WAV file (empty: nowhere).
    virtual Result setOutputFile(const std::string& path);
    virtual Result setStreamBufferSize(unsigned int size, int unit);
    virtual Result init(int maxChannels, unsigned int flags, const void* extraDriverData);
    virtual Result close();
    virtual Result release();

    virtual Result setCallback(SystemCallback callback);
    virtual Result set3DRolloffCallback(RolloffCallback callback);
    virtual Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    virtual Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                           const Vector* forward, const Vector* up);
    Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);
    virtual Result getMasterChannelGroup(ChannelGroup** group);
    virtual Result createChannelGroup(const char* name, ChannelGroup** group);
    virtual Result getSoftwareFormat(int* sampleRate, int* channels);

    // nameOrData is a file path, or with kOpenMemory the bytes (info->length of them).
    virtual Result createSound(const char* nameOrData, uint32_t mode, CreateSoundInfo* info, Sound** sound);
    // channelIndex -1: a free channel, or the least important one taken over.
    virtual Result playSound(int channelIndex, Sound* sound, bool paused, Channel* channel);

    virtual Result lockDSP();
    virtual Result unlockDSP();
    virtual Result getDSPClock(uint32_t* high, uint32_t* low);
    virtual Result getChannelsPlaying(int* count);
    virtual Result update();

    // Offline output only: mixes exactly `frames` frames (stereo float, into out
    // when given) and moves the DSP clock on by that many.
    // kErrFile when the output file could not take the frames (the reason in
    // GetOutputError); they are mixed all the same.
    virtual Result renderOffline(uint32_t frames, float* out);
    // Empty while the offline output's file has been opened and written
    // without fault; else the first failure, worded by the file library.
    std::string GetOutputError() const;

    // The device list changed (the kit's owner calls this when it hears of it).
    void NotifyDeviceListChanged();

    // The init record handed to init, as bytes (for those who must check it).
    const std::string& GetInitRecord() const;

protected:
    std::unique_ptr<SystemState> m_State;
};

// Creates a System of this kit.
Result CreateSystem(System** system);

// The cap on the samples (frames times channels) a sound decoded into memory
// may hold; longer ones are refused with kErrTooLong. 0 restores the default.
void SetMaxDecodedSamples(uint64_t samples);

// The output and rate a new System starts with (the player's offline option).
void SetDefaultOutput(int output, int sampleRate, const std::string& wavPath);
} // namespace AudioKit
