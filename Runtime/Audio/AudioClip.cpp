/*
 * Builds kit sounds from a clip's inline bytes or from a byte range of a side file, and hands out
 * paused channels to play them. GetCreateMode decides between decoded, compressed and streamed,
 * and loading, playing and freeing all branch on its result, so they must keep agreeing. A
 * non-empty m_StreamFile takes precedence over m_AudioData. While m_StreamInstances has entries
 * the list owns the sounds and m_Sound is not a separate reference; with an empty list m_Sound is
 * the owner.
 */
#include "Runtime/Audio/AudioClip.h"

#include <cstdio>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/ResourceImage.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(AudioClip)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)

namespace
{
AudioClipSourceHooks gSourceHooks;

// Types that can stay compressed in memory when m_Stream is 1; for any other type GetCreateMode
// falls back to streaming from the bytes in memory.
bool IsSampleType(int type)
{
    switch (type)
    {
        case AudioKit::kTypeAiff:
        case AudioKit::kTypeAdpcm:
        case AudioKit::kTypeImpulseTracker:
        case AudioKit::kTypeMod:
        case AudioKit::kTypeMpeg:
        case AudioKit::kTypeScreamTracker:
        case AudioKit::kTypeWav:
        case AudioKit::kTypeFastTracker:
        case AudioKit::kTypeXma:
            return true;
        default:
            return false;
    }
}

// The length of a file in bytes, or -1 with the reason when it cannot be
// opened or is not a regular file (a FIFO or a device is not opened at all).
long long FileLength(const std::string& path, std::string& problem)
{
    const int length = GetFileLength(path, problem);
    return problem.empty() ? length : -1;
}
} // namespace

AudioClipSourceHooks& GetAudioClipSourceHooks() { return gSourceHooks; }

AudioClip::AudioClip(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode) {}

AudioClip::~AudioClip() { ReleaseSound(); }

// Stores the values without touching the current sound, which stays until the next LoadSound. The
// stream file fields are left alone too, and a non-empty m_StreamFile would still win over these
// bytes.
void AudioClip::SetData(int format, int type, bool is3D, bool useHardware, int stream, std::vector<UInt8> data)
{
    m_Format = format;
    m_Type = type;
    m_3D = is3D;
    m_UseHardware = useHardware;
    m_Stream = stream;
    m_AudioData = std::move(data);
}

bool AudioClip::ReadStreamedData(BinaryReadTransfer& transfer)
{
    ResourceImage* image = transfer.GetActiveResourceImage();
    if (image == nullptr)
        return false;
    // The image applies to one read: Transfer sets it for m_Stream 2, and leaving it active would
    // carry it over to whatever is read next.
    transfer.SetActiveResourceImage(kNoResourceImage);
    CachedReader& reader = transfer.GetCachedReader();
    UInt32 size = 0, offset = 0;
    // The size is stored before the offset, while FillStreamingInfo takes the offset first.
    reader.Read(size);
    reader.Read(offset);
    StreamingInfo info;
    FillStreamingInfo(image, offset, size, info);
    m_StreamFile = info.path;
    m_StreamOffset = info.offset;
    m_StreamSize = info.size;
    // Leaves the clip with a single data source when it is read again; Transfer clears the stream
    // fields in the opposite case.
    m_AudioData.clear();
    return true;
}

void AudioClip::AwakeAfterLoad(int mode)
{
    Super::AwakeAfterLoad(mode);
    // Mode bit 2: the clip was read, and its sound made, on the loading thread.
    if ((mode & 2) == 0)
        LoadSound();
}

void AudioClip::AwakeOnLoadingThread() { LoadSound(); }

UInt32 AudioClip::GetCreateMode() const
{
    UInt32 mode = AudioKit::kLoopNormal | AudioKit::kSoftware | AudioKit::kMpegSearch | AudioKit::kCustomRolloff;
    mode |= m_3D ? AudioKit::kMode3D : AudioKit::kMode2D;
    // The name handed to the kit is then a path, so kOpenMemory must stay out of the mode.
    if (!m_StreamFile.empty())
        return mode | AudioKit::kCreateStream;
    mode |= AudioKit::kOpenMemory;
    // A 2D inline WAV clip with m_Stream 1 gets kMode2D, kOpenMemory and kCreateCompressedSample.
    // Inline data with m_Stream 0 or 2 gets neither creation flag and takes the in-memory route.
    if (m_Stream == 1)
        mode |= IsSampleType(m_Type) ? AudioKit::kCreateCompressedSample : AudioKit::kCreateStream;
    return mode;
}

AudioKit::CreateSoundInfo AudioClip::FillCreateInfo() const
{
    AudioKit::CreateSoundInfo info{};
    info.size = 124;
    if (!m_StreamFile.empty())
    {
        info.length = m_StreamSize;
        info.fileOffset = m_StreamOffset;
    }
    else
    {
        info.length = UInt32(m_AudioData.size());
    }
    // Both are zero before the first load; later they hold what ReadSoundInfo took from the
    // previous sound.
    info.numChannels = m_Channels;
    info.defaultFrequency = m_Frequency;
    info.format = m_Format;
    info.suggestedSoundType = m_Type;
    return info;
}

// The caller owns the returned sound and must release it or put it in m_StreamInstances. Null
// means no manager, no usable data or a refusal by the manager.
AudioKit::Sound* AudioClip::CreateSound()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const UInt32 mode = GetCreateMode();
    if (!m_StreamFile.empty())
    {
        // A range the side file does not hold would stream garbage or nothing: refuse it here.
        std::string problem;
        const long long length = FileLength(m_StreamFile, problem);
        if (length < 0)
        {
            ErrorStringObject("The audio clip '" + std::string(GetName()) + "' streams from '" + m_StreamFile +
                                  "', which cannot be read (" + problem + ")",
                              GetInstanceID());
            return nullptr;
        }
        // Widened to 64 bits so the sum cannot wrap: offset 4294967290 plus size 10 would become 4
        // in 32 bits and pass. In a file of 1000 bytes, offset 900 with size 100 just fits and
        // size 101 is refused.
        if (UInt64(m_StreamOffset) + m_StreamSize > UInt64(length) || m_StreamSize == 0)
        {
            ErrorStringObject("The audio clip '" + std::string(GetName()) + "' streams bytes " +
                                  std::to_string(m_StreamOffset) + ".." +
                                  std::to_string(UInt64(m_StreamOffset) + m_StreamSize) + " of '" + m_StreamFile +
                                  "', which holds " + std::to_string(length < 0 ? 0 : length) + " bytes",
                              GetInstanceID());
            return nullptr;
        }
        return manager->CreateSound(m_StreamFile.c_str(), FillCreateInfo(), mode, m_UseHardware);
    }
    // Also the case for an in-memory clip whose bytes were freed by an earlier call; ReloadSound
    // reads them back first.
    if (m_AudioData.empty())
        return nullptr;
    AudioKit::Sound* sound = manager->CreateSound(reinterpret_cast<const char*>(m_AudioData.data()),
                                                  FillCreateInfo(), mode, m_UseHardware);
    // Streams keep their bytes because PlayStreamInstance may create more sounds from them. The
    // swap gives up the capacity as well, which clear would not, and GetRuntimeMemorySize reports
    // capacity.
    if ((mode & AudioKit::kCreateStream) == 0)
    {
        // The kit keeps its own copy.
        std::vector<UInt8>().swap(m_AudioData);
    }
    return sound;
}

// Needs a non-null m_Sound. The values also feed the next FillCreateInfo.
void AudioClip::ReadSoundInfo()
{
    int type = 0, format = 0;
    m_Sound->getFormat(&type, &format, &m_Channels, &m_BitsPerSample);
    float frequency = 0.0f;
    m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    m_Frequency = int(frequency);
}

// True means a sound could be made, not that m_Sound is set: a hardware stream ends with it null.
bool AudioClip::LoadSound()
{
    ReleaseSound();
    m_Sound = CreateSound();
    if (m_Sound == nullptr)
        return false;
    const bool streams = (GetCreateMode() & AudioKit::kCreateStream) != 0;
    // The entry has no channel yet, so the first PlayStreamInstance uses this sound instead of
    // creating another.
    if (streams && !m_UseHardware)
        m_StreamInstances.push_back({m_Sound, {}});
    ReadSoundInfo();
    // A hardware stream is opened here just to read its format, hence after ReadSoundInfo;
    // CreateChannel opens it again for each play.
    if (m_UseHardware && streams)
    {
        m_Sound->release();
        m_Sound = nullptr;
    }
    return true;
}

void AudioClip::ReloadSound()
{
    // Bytes still in memory are enough to rebuild from. A clip streaming from a file has none
    // either, so it also goes through the reload.
    if (m_AudioData.empty())
    {
        // The reload awakes the clip, which makes its sound (and frees the bytes
        // again); a second LoadSound would find no bytes and drop that sound.
        PersistentManager* persistent = GetGlobalPersistentManager();
        if (persistent != nullptr && persistent->ReloadAssetFromDisk(*this) && m_Sound != nullptr)
            return;
    }
    LoadSound();
}

void AudioClip::ReleaseSound()
{
    // m_Sound points at a sound the list owns, so releasing it as well as the instances would
    // release one sound twice.
    if (m_StreamInstances.empty())
    {
        if (m_Sound != nullptr)
            m_Sound->release();
    }
    else
    {
        for (StreamInstance& instance : m_StreamInstances)
        {
            // The channel is stopped while the sound it plays still exists.
            if (instance.channel)
                instance.channel.stop();
            if (instance.sound != nullptr)
                instance.sound->release();
        }
        m_StreamInstances.clear();
    }
    m_Sound = nullptr;
}

// Reuses the first idle instance and adds one when all are busy: with one playing and one finished
// the second is replayed, with both playing the list grows to three.
AudioKit::Channel AudioClip::PlayStreamInstance()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetAudioSystem() == nullptr)
        return {};
    for (StreamInstance& instance : m_StreamInstances)
    {
        m_Sound = instance.sound;
        if (instance.channel)
        {
            bool playing = false, paused = false;
            // Paused counts as busy because channels are handed out paused; otherwise a second
            // request could take a channel its source has not started yet.
            if ((instance.channel.isPlaying(&playing) == AudioKit::kOk && playing) ||
                (instance.channel.getPaused(&paused) == AudioKit::kOk && paused))
                continue;
            // The source that used the finished channel is stopped before the instance gets a new
            // one.
            if (gSourceHooks.stopSourceOfChannel != nullptr)
                gSourceHooks.stopSourceOfChannel(instance.channel);
        }
        AudioKit::Channel channel;
        if (manager->GetAudioSystem()->playSound(-1, instance.sound, true, &channel) == AudioKit::kOk)
        {
            instance.channel = channel;
            return channel;
        }
        // The sound stays in the list for a later try, and the search moves on to the next
        // instance.
        instance.channel = {};
    }
    m_Sound = CreateSound();
    if (m_Sound == nullptr)
        return {};
    AudioKit::Channel channel = manager->PlaySound(m_Sound, true);
    // A sound joins the list only with a working channel; without one nothing else would own it,
    // so it is released at once.
    if (channel)
        m_StreamInstances.push_back({m_Sound, channel});
    else
    {
        m_Sound->release();
        m_Sound = nullptr;
    }
    return channel;
}

AudioKit::Channel AudioClip::CreateChannel()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return {};
    const UInt32 mode = GetCreateMode();
    AudioKit::Channel channel;
    if ((mode & AudioKit::kCreateStream) == 0)
    {
        if (m_Sound != nullptr)
            channel = manager->PlaySound(m_Sound, true);
    }
    else if (!m_UseHardware)
    {
        channel = PlayStreamInstance();
    }
    else
    {
        // A hardware stream has one sound at a time, so a new play gives up the previous one.
        if (m_Sound != nullptr)
            m_Sound->release();
        m_Sound = CreateSound();
        if (m_Sound != nullptr)
            channel = manager->PlaySound(m_Sound, true);
    }
    if (channel)
        channel.setMode(m_3D ? AudioKit::kMode3D : AudioKit::kMode2D);
    return channel;
}
