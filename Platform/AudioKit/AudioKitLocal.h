#pragma once
// The kit's inside: sound data, decoders, channel slots and the system state
// shared by the API, the mixer and the output threads.
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/AudioKit/AudioKit.h"

typedef struct sf_private_tag SNDFILE;

namespace AudioKit
{
// The most decoded samples (frames times channels) one sound may hold by
// default: about 23 minutes of 48 kHz stereo. Longer sounds are refused.
constexpr uint64_t kMaxDecodedSamples = uint64_t(1) << 27;
uint64_t GetMaxDecodedSamples();
constexpr int kMaxSoundChannels = 8;
constexpr int kDefaultSampleRate = 44100;
constexpr int kDefaultDSPBufferLength = 1024;

// What a sound was made from, and (for decoded samples) its samples.
struct SoundData
{
    uint32_t mode = 0;
    int type = kTypeUnknown;
    int format = kFormatNone;
    int channels = 0;
    int bits = 0;
    float frequency = 0.0f;
    uint64_t frames = 0;
    // Streams and compressed samples decode while they play.
    bool decodeWhilePlaying = false;
    std::vector<float> pcm;
    // The encoded bytes (memory), or the file window.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::string path;
    uint64_t fileOffset = 0;
    uint64_t fileLength = 0;
};

// Reads frames from encoded bytes or a file window through libsndfile.
class Decoder
{
public:
    ~Decoder();
    // Null with the result in `result` when the data cannot be opened.
    static std::unique_ptr<Decoder> Open(const SoundData& source, Result& result);
    static std::unique_ptr<Decoder> OpenMemory(std::shared_ptr<const std::vector<uint8_t>> bytes, Result& result);
    static std::unique_ptr<Decoder> OpenFileWindow(const std::string& path, uint64_t offset, uint64_t length,
                                                   Result& result);
    // Frames read (fewer at the end).
    uint64_t Read(float* out, uint64_t frames);
    bool Seek(uint64_t frame);

    int channels = 0;
    int sampleRate = 0;
    uint64_t frames = 0;
    int majorFormat = 0;
    int subFormat = 0;

    struct Source;

private:
    Decoder() = default;
    bool Finish(Result& result);
    SNDFILE* m_File = nullptr;
    std::unique_ptr<Source> m_Source;
};

struct ChannelSlot
{
    uint32_t generation = 1;
    bool inUse = false;
    Sound* soundObject = nullptr;
    std::shared_ptr<SoundData> sound;
    std::unique_ptr<Decoder> decoder;
    std::vector<float> buffer;
    uint64_t bufferStart = 0;
    uint64_t bufferFrames = 0;
    uint64_t decoderFrame = 0;
    uint64_t startOrder = 0;

    double position = 0.0;
    bool paused = true;
    uint32_t mode = 0;
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    bool mute = false;
    int priority = 128;
    void* userData = nullptr;
    ChannelGroup* group = nullptr;
    bool hasStartClock = false;
    uint64_t startClock = 0;

    Vector position3D{0, 0, 0};
    Vector velocity3D{0, 0, 0};
    Vector coneOrientation{0, 0, 1};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float coneInside = 360.0f;
    float coneOutside = 360.0f;
    float coneOutsideVolume = 1.0f;
    float dopplerLevel = 1.0f;
    float panLevel = 1.0f;
    float spread = 0.0f;
    // Handed over by System::update.
    float gain3D = 1.0f;
    float pan3D = 0.0f;
    float pitch3D = 1.0f;
};

struct SystemState
{
    System* owner = nullptr;
    std::recursive_mutex lock;
    bool initialised = false;
    int output = kOutputAutoDetect;
    int driver = 0;
    int sampleRate = kDefaultSampleRate;
    int speakerMode = kSpeakerStereo;
    unsigned int dspBufferLength = kDefaultDSPBufferLength;
    int dspBufferCount = 4;
    unsigned int streamBufferSize = 16384;
    std::string outputFile;
    std::string initRecord;
    uint64_t clock = 0;
    uint64_t startCounter = 0;

    std::vector<ChannelSlot> channels;
    ChannelGroup* master = nullptr;
    std::vector<std::unique_ptr<ChannelGroup>> groups;
    std::vector<Sound*> sounds;

    SystemCallback callback = nullptr;
    RolloffCallback rolloff = nullptr;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    Vector listenerPosition{0, 0, 0};
    Vector listenerVelocity{0, 0, 0};
    Vector listenerForward{0, 0, 1};
    Vector listenerUp{0, 1, 0};

    // Outputs.
    std::thread thread;
    std::atomic<bool> stopThread{false};
    uint32_t sdlDevice = 0;
    SNDFILE* wavFile = nullptr;
    std::string outputError; // why the offline output's file could not be opened or written
    std::vector<float> scratch;

    // The slot behind a handle, or null when the handle is stale.
    ChannelSlot* Slot(uint32_t index, uint32_t generation);
    void FreeSlot(ChannelSlot& slot);
    void StopChannelsOf(const Sound* sound);
    float GroupVolume(const ChannelGroup* group) const;
    // Mixes frames stereo frames into out (which it overwrites); moves the clock. Under the lock.
    void MixBlock(float* out, uint32_t frames);
    void MixChannel(ChannelSlot& slot, float* out, uint32_t frames);
    bool FetchFrames(ChannelSlot& slot, uint64_t frame, const float*& first, const float*& second);
    Result StartOutput();
    void StopOutput();
};

Result CreateSoundData(const char* nameOrData, uint32_t mode, const CreateSoundInfo* info,
                       std::shared_ptr<SoundData>& out);
} // namespace AudioKit
