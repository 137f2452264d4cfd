/*
 * Runs the life of an audio system: its settings, its sounds, channels and groups, and the output
 * that drives the mixer. Settings that shape the output are refused once init has succeeded; init
 * builds the slots and master group and calls StartOutput, which picks a file written by
 * renderOffline, a silent timed thread or an SDL device. The outputs, the API and the mixer share
 * SystemState under one recursive lock. The system owns the sounds and groups it hands out, so
 * close, which first stops the output, ends the life of those pointers too.
 */
#include <SDL.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "Platform/AudioKit/AudioKitLocal.h"

namespace AudioKit
{
namespace
{
using Lock = std::lock_guard<std::recursive_mutex>;

// Process-wide settings that each new System copies when it is built. They have a lock of their
// own because no system's lock covers them.
struct DefaultOutput
{
    std::mutex lock;
    int output = kOutputAutoDetect;
    int sampleRate = kDefaultSampleRate;
    std::string wavPath;
};

DefaultOutput& GetDefaultOutput()
{
    // Built at the first call, so it is ready even when used during the start-up of other static
    // objects.
    static DefaultOutput output;
    return output;
}

// Where the environment names no sound session (no XDG_RUNTIME_DIR, as under
// ssh, cron or in a container), the sound servers' client libraries, reached
// through SDL or ALSA, make a runtime folder in /tmp, link it from the home and
// may start a server of their own: nobody listens there, so no device is used,
// unless the user names a server (PULSE_SERVER) or a driver (SDL_AUDIODRIVER).
bool SoundSessionNamed()
{
    for (const char* name : {"XDG_RUNTIME_DIR", "PULSE_SERVER", "SDL_AUDIODRIVER"})
    {
        const char* value = getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

bool SdlAudioAvailable()
{
    if (!SoundSessionNamed())
        return false;
    // SDL_InitSubSystem returns nonzero on failure. On success the subsystem stays up, which
    // opening the device later depends on.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // The argument 0 asks for playback devices. SDL may answer -1 when it cannot list them, which
    // counts as none here.
    return SDL_GetNumAudioDevices(0) > 0;
}

// Called on SDL's audio thread. A stereo float frame takes 8 bytes, so a stream of 8192 bytes is
// 1024 frames.
void SdlMix(void* user, Uint8* stream, int bytes)
{
    SystemState& s = *static_cast<SystemState*>(user);
    Lock lock(s.lock);
    s.MixBlock(reinterpret_cast<float*>(stream), uint32_t(bytes / int(2 * sizeof(float))));
}
} // namespace

const char* ErrorText(Result result)
{
    switch (result)
    {
        case kOk:
            return "No errors.";
        case kErrFormat:
            return "Unsupported file or audio format.";
        case kErrInvalidHandle:
            return "An invalid object handle was used.";
        case kErrBadParameter:
            return "An invalid parameter was passed to this function.";
        case kErrFile:
            return "Couldn't open or read the audio file.";
        case kErrOutput:
            return "The output device could not be started.";
        case kErrNotReady:
            return "The audio system is not initialized.";
        case kErrTooLong:
            return "The sound is too long to be decoded into memory.";
        case kErrMemory:
            return "Not enough memory or resources.";
        default:
            return "Unknown error.";
    }
}

// Affects only systems created afterwards. A sample rate of zero or less falls back to the
// default.
void SetDefaultOutput(int output, int sampleRate, const std::string& wavPath)
{
    DefaultOutput& defaults = GetDefaultOutput();
    std::lock_guard<std::mutex> lock(defaults.lock);
    defaults.output = output;
    defaults.sampleRate = sampleRate > 0 ? sampleRate : kDefaultSampleRate;
    defaults.wavPath = wavPath;
}

Result CreateSystem(System** system)
{
    if (system == nullptr)
        return kErrBadParameter;
    *system = new System();
    return kOk;
}

System::System() : m_State(std::make_unique<SystemState>())
{
    m_State->owner = this;
    DefaultOutput& defaults = GetDefaultOutput();
    std::lock_guard<std::mutex> lock(defaults.lock);
    m_State->output = defaults.output;
    m_State->sampleRate = defaults.sampleRate;
    m_State->outputFile = defaults.wavPath;
}

// Also runs after release has already closed the system; the second close then finds nothing left
// to stop or delete.
System::~System()
{
    if (m_State)
        close();
}

Result System::getNumDrivers(int* count)
{
    if (count == nullptr)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    switch (m_State->output)
    {
        case kOutputNoSound:
        case kOutputOffline:
            *count = 1;
            break;
        default:
            *count = SdlAudioAvailable() ? std::max(1, SDL_GetNumAudioDevices(0)) : 0;
            break;
    }
    return kOk;
}

// The choice must come before init, which reads it to start the output. The same check guards the
// other settings that a running output uses.
Result System::setOutput(int output)
{
    if (output < kOutputAutoDetect || output > kOutputOffline)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    if (m_State->initialised)
        return kErrNotReady;
    m_State->output = output;
    return kOk;
}

Result System::getOutput(int* output)
{
    if (output == nullptr)
        return kErrBadParameter;
    *output = m_State->output;
    return kOk;
}

Result System::getDriver(int* driver)
{
    if (driver == nullptr)
        return kErrBadParameter;
    *driver = m_State->driver;
    return kOk;
}

Result System::setDriver(int driver)
{
    if (driver < 0)
        return kErrBadParameter;
    m_State->driver = driver;
    return kOk;
}

Result System::getDriverCaps(int driver, int* caps, int* minFrequency, int* maxFrequency, int* speakerMode)
{
    if (driver < 0)
        return kErrBadParameter;
    // Every output of this kit is stereo.
    if (caps)
        *caps = 0;
    if (minFrequency)
        *minFrequency = 8000;
    if (maxFrequency)
        *maxFrequency = 192000;
    if (speakerMode)
        *speakerMode = kSpeakerStereo;
    return kOk;
}

Result System::setSpeakerMode(int speakerMode)
{
    if (speakerMode < kSpeakerRaw || speakerMode > kSpeakerProLogic)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    if (m_State->initialised)
        return kErrNotReady;
    m_State->speakerMode = speakerMode;
    return kOk;
}

Result System::getSpeakerMode(int* speakerMode)
{
    if (speakerMode == nullptr)
        return kErrBadParameter;
    *speakerMode = m_State->speakerMode;
    return kOk;
}

// The length is the SDL buffer size and the largest block of the silent output. It must not change
// while either runs, hence the refusal after init.
Result System::setDSPBufferSize(unsigned int length, int count)
{
    if (length < 64 || length > 65536 || count < 2 || count > 16)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    if (m_State->initialised)
        return kErrNotReady;
    m_State->dspBufferLength = length;
    m_State->dspBufferCount = count;
    return kOk;
}

Result System::getDSPBufferSize(unsigned int* length, int* count)
{
    if (length)
        *length = m_State->dspBufferLength;
    if (count)
        *count = m_State->dspBufferCount;
    return kOk;
}

Result System::setSoftwareFormat(int sampleRate)
{
    if (sampleRate < 8000 || sampleRate > 192000)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    if (m_State->initialised)
        return kErrNotReady;
    m_State->sampleRate = sampleRate;
    return kOk;
}

Result System::setOutputFile(const std::string& path)
{
    Lock lock(m_State->lock);
    if (m_State->initialised)
        return kErrNotReady;
    m_State->outputFile = path;
    return kOk;
}

Result System::setStreamBufferSize(unsigned int size, int unit)
{
    if (size == 0)
        return kErrBadParameter;
    m_State->streamBufferSize = size;
    return kOk;
}

Result System::init(int maxChannels, unsigned int flags, const void* extraDriverData)
{
    if (maxChannels < 1 || maxChannels > 4093)
        return kErrBadParameter;
    SystemState& s = *m_State;
    Lock lock(s.lock);
    if (s.initialised)
        return kErrNotReady;
    // The platform's audio-session record: a 32-bit category and four bytes.
    s.initRecord = extraDriverData != nullptr
                       ? std::string(static_cast<const char*>(extraDriverData), 8)
                       : std::string();
    // Both choices end as a definite one: a device if there is any, otherwise silence. The result
    // is stored, so getOutput reports what was really picked.
    if (s.output == kOutputAutoDetect || s.output == kOutputDevice)
    {
        int drivers = 0;
        // This takes the lock again, which works because the mutex is recursive.
        getNumDrivers(&drivers);
        s.output = drivers > 0 ? kOutputDevice : kOutputNoSound;
    }
    // Clearing first gives every slot its default state. The vector keeps its size until close, so
    // pointers into it hold while the system runs.
    s.channels.clear();
    s.channels.resize(size_t(maxChannels));
    auto master = std::unique_ptr<ChannelGroup>(new ChannelGroup());
    master->m_System = &s;
    master->m_Name = "master";
    s.master = master.get();
    s.groups.push_back(std::move(master));
    s.clock = 0;
    // The lock is still held, so a thread or callback started here waits with its first block
    // until init has returned.
    const Result result = s.StartOutput();
    if (result != kOk)
    {
        // Undoes the set-up, so that the system is as closed as before and init may be tried
        // again.
        s.groups.clear();
        s.master = nullptr;
        s.channels.clear();
        return result;
    }
    s.initialised = true;
    return kOk;
}

// Ends every Sound and ChannelGroup pointer this system gave out. Calling it on a system that was
// never started, or twice, does no harm.
Result System::close()
{
    SystemState& s = *m_State;
    // Must come before the lock is taken: the output threads need that lock to finish their block,
    // and waiting for them while holding it would never end. Once they are gone, nothing mixes the
    // objects deleted below.
    s.StopOutput();
    Lock lock(s.lock);
    for (Sound* sound : s.sounds)
        delete sound;
    s.sounds.clear();
    s.channels.clear();
    s.groups.clear();
    s.master = nullptr;
    s.initialised = false;
    return kOk;
}

Result System::release()
{
    close();
    delete this;
    return kOk;
}

Result System::setCallback(SystemCallback callback)
{
    m_State->callback = callback;
    return kOk;
}

// Null brings back the built-in distance curve. System::update copies the pointer under the lock,
// so a change takes effect with the next update.
Result System::set3DRolloffCallback(RolloffCallback callback)
{
    Lock lock(m_State->lock);
    m_State->rolloff = callback;
    return kOk;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    // The distance factor scales the speed of sound in update, so it must be above zero; zero for
    // the other two simply turns off their effect.
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale) ||
        distanceFactor <= 0.0f || dopplerScale < 0.0f || rolloffScale < 0.0f)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    m_State->dopplerScale = dopplerScale;
    m_State->distanceFactor = distanceFactor;
    m_State->rolloffScale = rolloffScale;
    return kOk;
}

// A null pointer leaves that value as it was. The vectors are stored unscaled, since update
// divides by the length of the axis it derives from them.
Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    if (listener != 0)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    if (position)
        m_State->listenerPosition = *position;
    if (velocity)
        m_State->listenerVelocity = *velocity;
    if (forward)
        m_State->listenerForward = *forward;
    if (up)
        m_State->listenerUp = *up;
    return kOk;
}

Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up)
{
    if (listener != 0)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    if (position)
        *position = m_State->listenerPosition;
    if (velocity)
        *velocity = m_State->listenerVelocity;
    if (forward)
        *forward = m_State->listenerForward;
    if (up)
        *up = m_State->listenerUp;
    return kOk;
}

Result System::getMasterChannelGroup(ChannelGroup** group)
{
    if (group == nullptr)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    if (!m_State->initialised)
        return kErrNotReady;
    *group = m_State->master;
    return kOk;
}

Result System::createChannelGroup(const char* name, ChannelGroup** group)
{
    if (group == nullptr)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    if (!m_State->initialised)
        return kErrNotReady;
    // New groups hang directly under the master. The system keeps the group and the caller gets a
    // plain pointer, which stays good as the list grows because only the list's own pointers move.
    auto created = std::unique_ptr<ChannelGroup>(new ChannelGroup());
    created->m_System = m_State.get();
    created->m_Parent = m_State->master;
    created->m_Name = name != nullptr ? name : "";
    *group = created.get();
    m_State->groups.push_back(std::move(created));
    return kOk;
}

Result System::getSoftwareFormat(int* sampleRate, int* channels)
{
    if (sampleRate)
        *sampleRate = m_State->sampleRate;
    if (channels)
        *channels = 2;
    return kOk;
}

Result System::createSound(const char* nameOrData, uint32_t mode, CreateSoundInfo* info, Sound** sound)
{
    if (sound == nullptr)
        return kErrBadParameter;
    *sound = nullptr;
    {
        Lock lock(m_State->lock);
        if (!m_State->initialised)
            return kErrNotReady;
    }
    // Decoding runs outside the lock: the mixer goes on meanwhile.
    std::shared_ptr<SoundData> data;
    const Result result = CreateSoundData(nameOrData, mode, info, data);
    if (result != kOk)
        return result;
    Lock lock(m_State->lock);
    // Checked again because close may have run while the sound was being decoded without the lock.
    if (!m_State->initialised)
        return kErrNotReady;
    Sound* created = new Sound();
    created->m_System = m_State.get();
    created->m_Data = std::move(data);
    // The list owns the sound from here on: Sound::release takes it out, and close deletes
    // whatever remains.
    m_State->sounds.push_back(created);
    *sound = created;
    return kOk;
}

// A given index takes that slot even when it is busy; a negative one picks a free slot or, failing
// that, steals one. The settings of the sound are copied into the slot, so its handle can be used
// as soon as this returns.
Result System::playSound(int channelIndex, Sound* sound, bool paused, Channel* channel)
{
    if (sound == nullptr || channel == nullptr || sound->m_System != m_State.get())
        return kErrInvalidHandle;
    *channel = Channel();
    SystemState& s = *m_State;
    Lock lock(s.lock);
    if (!s.initialised)
        return kErrNotReady;
    ChannelSlot* slot = nullptr;
    if (channelIndex >= 0)
    {
        if (size_t(channelIndex) >= s.channels.size())
            return kErrBadParameter;
        slot = &s.channels[size_t(channelIndex)];
    }
    else
    {
        for (ChannelSlot& candidate : s.channels)
            if (!candidate.inUse)
            {
                slot = &candidate;
                break;
            }
        // All busy: take the least important channel: the highest priority
        // number, then the quietest, then the one started first.
        if (slot == nullptr)
            for (ChannelSlot& candidate : s.channels)
                if (slot == nullptr || candidate.priority > slot->priority ||
                    (candidate.priority == slot->priority &&
                     (candidate.volume < slot->volume ||
                      (candidate.volume == slot->volume && candidate.startOrder < slot->startOrder))))
                    slot = &candidate;
    }
    if (slot->inUse)
        s.FreeSlot(*slot);
    const SoundData& data = *sound->m_Data;
    std::unique_ptr<Decoder> decoder;
    if (data.decodeWhilePlaying)
    {
        // A stream plays on one channel at a time: a new play takes it over.
        if (data.mode & kCreateStream)
            s.StopChannelsOf(sound);
        Result result = kOk;
        // Each channel has its own decoder, as each keeps its own read position. It is opened
        // before the slot is marked in use, so a failure leaves the slot free, though a channel
        // stolen for it has already stopped.
        decoder = Decoder::Open(data, result);
        if (decoder == nullptr)
            return result;
    }
    slot->inUse = true;
    slot->soundObject = sound;
    // A shared hold on the data, so the mixer's samples do not depend on the Sound object alone.
    slot->sound = sound->m_Data;
    slot->decoder = std::move(decoder);
    slot->paused = paused;
    slot->mode = data.mode;
    slot->frequency = data.frequency;
    slot->group = s.master;
    slot->startOrder = ++s.startCounter;
    *channel = Channel(&s, uint32_t(slot - s.channels.data()), slot->generation);
    return kOk;
}

// Returns with the lock held, which keeps the mixer from starting a block, so several changes land
// in the same one. Each call needs its unlockDSP on the same thread; other calls may be made in
// between, as the lock is recursive.
Result System::lockDSP()
{
    m_State->lock.lock();
    return kOk;
}

Result System::unlockDSP()
{
    m_State->lock.unlock();
    return kOk;
}

Result System::getDSPClock(uint32_t* high, uint32_t* low)
{
    // Both halves are read under one lock, so they belong to the same moment: a clock of
    // 4294967301 gives high 1 and low 5.
    Lock lock(m_State->lock);
    if (high)
        *high = uint32_t(m_State->clock >> 32);
    if (low)
        *low = uint32_t(m_State->clock);
    return kOk;
}

Result System::getChannelsPlaying(int* count)
{
    if (count == nullptr)
        return kErrBadParameter;
    Lock lock(m_State->lock);
    *count = int(std::count_if(m_State->channels.begin(), m_State->channels.end(),
                               [](const ChannelSlot& slot) { return slot.inUse && !slot.paused; }));
    return kOk;
}

// Mixes on the caller's thread and as fast as it is called. The buffer must hold two floats per
// frame; with a null one the block goes through scratch, and still reaches the file and moves the
// clock.
Result System::renderOffline(uint32_t frames, float* out)
{
    SystemState& s = *m_State;
    Lock lock(s.lock);
    if (!s.initialised)
        return kErrNotReady;
    if (s.output != kOutputOffline)
        return kErrOutput;
    float* target = out;
    if (target == nullptr)
    {
        s.scratch.resize(size_t(frames) * 2);
        target = s.scratch.data();
    }
    s.MixBlock(target, frames);
    if (s.wavFile != nullptr && sf_writef_float(s.wavFile, target, frames) != sf_count_t(frames))
    {
        // Keeps the first error, which is nearer the cause than those that follow. The block has
        // been mixed by now, so the clock has moved even though the write failed.
        if (s.outputError.empty())
            s.outputError = sf_strerror(s.wavFile);
        return kErrFile;
    }
    return kOk;
}

std::string System::GetOutputError() const
{
    Lock lock(m_State->lock);
    return m_State->outputError;
}

// Runs the callback on the calling thread without taking the lock.
void System::NotifyDeviceListChanged()
{
    if (m_State->callback != nullptr)
        m_State->callback(this, kCallbackDeviceListChanged, nullptr, nullptr);
}

const std::string& System::GetInitRecord() const { return m_State->initRecord; }

Result SystemState::StartOutput()
{
    switch (output)
    {
        case kOutputOffline:
        {
            // Without a file the offline output only fills the buffers passed to renderOffline.
            if (outputFile.empty())
                return kOk;
            SF_INFO info{};
            info.samplerate = sampleRate;
            info.channels = 2;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            outputError.clear();
            wavFile = sf_open(outputFile.c_str(), SFM_WRITE, &info);
            if (wavFile == nullptr)
            {
                // With a null handle libsndfile reports the error of the failed open.
                outputError = sf_strerror(nullptr);
                return kErrFile;
            }
            // Clip rather than wrap when the mix goes beyond full scale; keep the
            // header current, so a process that ends without closing leaves a whole file.
            sf_command(wavFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
            sf_command(wavFile, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
            return kOk;
        }
        case kOutputNoSound:
        {
            // Mixed into nothing, paced by the wall clock, so channels end on time.
            stopThread = false;
            thread = std::thread([this] {
                using Clock = std::chrono::steady_clock;
                const auto start = Clock::now();
                uint64_t rendered = 0;
                std::vector<float> block;
                while (!stopThread.load())
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                    // Counted from the start rather than from each sleep, so late wake-ups do not
                    // add up: at 44100 Hz, 441 frames are due after 10 ms and 44100 after a full
                    // second, however often the thread woke.
                    const uint64_t due = uint64_t(seconds * sampleRate);
                    // After a long stall this catches up in blocks of at most the buffer length.
                    // The stop flag is checked at each, so StopOutput need not wait for the whole
                    // backlog.
                    while (rendered < due && !stopThread.load())
                    {
                        const uint32_t frames = uint32_t(std::min<uint64_t>(due - rendered, dspBufferLength));
                        block.resize(size_t(frames) * 2);
                        // Taken afresh for each block, which lets API calls in between two blocks.
                        Lock lock(this->lock);
                        MixBlock(block.data(), frames);
                        rendered += frames;
                    }
                }
            });
            return kOk;
        }
        default:
        {
            SDL_AudioSpec want{};
            want.freq = sampleRate;
            want.format = AUDIO_F32SYS;
            want.channels = 2;
            // SDL holds this in 16 bits, and a length of 65536 would become 0 without the cap.
            want.samples = Uint16(std::min(dspBufferLength, 8192u));
            want.callback = SdlMix;
            want.userdata = this;
            SDL_AudioSpec have{};
            // A null name means the default device. The final 0 allows no change of format, so SDL
            // converts as needed and SdlMix can count on stereo floats at the mix rate.
            sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (sdlDevice == 0)
                return kErrOutput;
            // SDL opens a device paused; this starts the callbacks.
            SDL_PauseAudioDevice(sdlDevice, 0);
            return kOk;
        }
    }
}

// Call it without holding the lock: both the silent thread and the SDL callback take it, and the
// join and the device's closing wait for them. Parts that were never started are skipped.
void SystemState::StopOutput()
{
    if (thread.joinable())
    {
        stopThread = true;
        thread.join();
    }
    if (sdlDevice != 0)
    {
        SDL_CloseAudioDevice(sdlDevice);
        sdlDevice = 0;
    }
    // Needed for the file only, so that it does not close in the middle of a renderOffline write.
    Lock lock(this->lock);
    if (wavFile != nullptr)
    {
        sf_close(wavFile);
        wavFile = nullptr;
    }
}

Result Sound::setMode(uint32_t mode)
{
    std::lock_guard<std::recursive_mutex> lock(m_System->lock);
    // Only the loop bits are replaced, and a mode with neither of them changes nothing. Channels
    // already playing keep the mode they copied in playSound; the new one counts from the next
    // play.
    if (mode & (kLoopOff | kLoopNormal))
        m_Data->mode = (m_Data->mode & ~uint32_t(kLoopOff | kLoopNormal)) | (mode & (kLoopOff | kLoopNormal));
    return kOk;
}

Result Sound::getMode(uint32_t* mode)
{
    if (mode)
        *mode = m_Data->mode;
    return kOk;
}

Result Sound::getFormat(int* type, int* format, int* channels, int* bits)
{
    if (type)
        *type = m_Data->type;
    if (format)
        *format = m_Data->format;
    if (channels)
        *channels = m_Data->channels;
    if (bits)
        *bits = m_Data->bits;
    return kOk;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    if (frequency)
        *frequency = m_Data->frequency;
    if (volume)
        *volume = 1.0f;
    if (pan)
        *pan = 0.0f;
    if (priority)
        *priority = 128;
    return kOk;
}

Result Sound::getLength(uint32_t* length, int timeUnit)
{
    if (length == nullptr)
        return kErrBadParameter;
    if (timeUnit == kTimeUnitPcm)
        *length = uint32_t(m_Data->frames);
    else if (timeUnit == kTimeUnitMs)
        *length = m_Data->frequency > 0 ? uint32_t(double(m_Data->frames) * 1000.0 / m_Data->frequency) : 0;
    else
        return kErrBadParameter;
    return kOk;
}

Result Sound::release()
{
    // Kept in a local because the lock must still be released after this object is deleted.
    SystemState* system = m_System;
    std::lock_guard<std::recursive_mutex> lock(system->lock);
    // Comes before the delete, so no slot is left with a pointer to a sound that is gone.
    system->StopChannelsOf(this);
    auto it = std::find(system->sounds.begin(), system->sounds.end(), this);
    if (it != system->sounds.end())
        system->sounds.erase(it);
    delete this;
    return kOk;
}

Result ChannelGroup::setVolume(float volume)
{
    if (!std::isfinite(volume))
        return kErrBadParameter;
    std::lock_guard<std::recursive_mutex> lock(m_System->lock);
    // Negative values become silence. Values above 1 are kept and amplify; MixBlock limits the
    // final mix to full scale.
    m_Volume = std::max(0.0f, volume);
    return kOk;
}

Result ChannelGroup::getVolume(float* volume)
{
    if (volume)
        *volume = m_Volume;
    return kOk;
}

// Moves the group here from whatever parent it had. The master is refused because it is the root
// of the tree.
Result ChannelGroup::addGroup(ChannelGroup* group)
{
    if (group == nullptr || group == this || group == m_System->master)
        return kErrBadParameter;
    std::lock_guard<std::recursive_mutex> lock(m_System->lock);
    // Refuse a cycle: this group may not hang below the one being added.
    for (ChannelGroup* up = this; up != nullptr; up = up->m_Parent)
        if (up == group)
            return kErrBadParameter;
    group->m_Parent = this;
    return kOk;
}

Result ChannelGroup::release()
{
    SystemState* system = m_System;
    std::lock_guard<std::recursive_mutex> lock(system->lock);
    if (this == system->master)
    {
        // Releasing the master group leaves it in place (the system owns it).
        return kOk;
    }
    // Channels and child groups go to the master, not to this group's parent, so none keeps a
    // pointer to the group about to be destroyed.
    for (ChannelSlot& slot : system->channels)
        if (slot.inUse && slot.group == this)
            slot.group = system->master;
    for (auto& group : system->groups)
        if (group->m_Parent == this)
            group->m_Parent = system->master;
    auto it = std::find_if(system->groups.begin(), system->groups.end(),
                           [this](const std::unique_ptr<ChannelGroup>& group) { return group.get() == this; });
    if (it != system->groups.end())
        system->groups.erase(it);
    return kOk;
}
} // namespace AudioKit
