/*
 * Opens encoded audio through libsndfile and turns it into SoundData. CreateSoundData picks memory
 * or a file window, and the matching Decoder opener fills a Source, which libsndfile reads through
 * the Io callbacks as if it were a whole file. Finish then opens the handle and copies out the
 * header's facts. The sound is either decoded at once into float samples or, for streams and
 * compressed samples, left encoded so that Decoder::Open can open it again later. Each Decoder has
 * its own Source and read position, and the Source must outlive the libsndfile handle.
 */
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Platform/AudioKit/AudioKitLocal.h"
#include "Platform/WholeFile.h"

namespace AudioKit
{
// Bytes in memory, or a window [offset, offset + length) of an open file.
struct Decoder::Source
{
    // Shared with the SoundData, so opening another decoder on the same sound does not copy the
    // encoded data.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    // Owned, and null when the data is in memory.
    FILE* file = nullptr;
    uint64_t offset = 0;
    sf_count_t length = 0;
    // Counted from the start of the window, not of the file; IoRead adds offset when it goes to
    // the file.
    sf_count_t position = 0;

    ~Source()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

namespace
{
using Source = Decoder::Source;

sf_count_t IoLength(void* user) { return static_cast<Source*>(user)->length; }

// Moves only the stored position; the FILE is not touched until IoRead. With a length of 1000,
// SEEK_END and -128 give 872. The end itself is a valid target, while anything outside the window
// returns -1 and leaves the position as it was.
sf_count_t IoSeek(sf_count_t offset, int whence, void* user)
{
    Source& source = *static_cast<Source*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR)
        target = source.position + offset;
    else if (whence == SEEK_END)
        target = source.length + offset;
    if (target < 0 || target > source.length)
        return -1;
    source.position = target;
    return source.position;
}

sf_count_t IoRead(void* out, sf_count_t count, void* user)
{
    Source& source = *static_cast<Source*>(user);
    // Clipping to the window keeps libsndfile from running into whatever follows it in a larger
    // file; at the end the read returns 0.
    const sf_count_t available = std::max<sf_count_t>(0, source.length - source.position);
    count = std::min(std::max<sf_count_t>(count, 0), available);
    if (count == 0)
        return 0;
    if (source.bytes != nullptr)
    {
        std::memcpy(out, source.bytes->data() + source.position, size_t(count));
    }
    else
    {
        // Seeks on each read because IoSeek never moves the FILE. A window at 4096 with position
        // 100 reads from byte 4196.
        if (std::fseek(source.file, long(source.offset + source.position), SEEK_SET) != 0)
            return 0;
        count = sf_count_t(std::fread(out, 1, size_t(count), source.file));
    }
    // Moves by what was really read, which fread may have cut short.
    source.position += count;
    return count;
}

sf_count_t IoWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t IoTell(void* user) { return static_cast<Source*>(user)->position; }

// Subtypes not listed, such as Vorbis, are reported as 16 bits, while FormatOf calls them
// kFormatCompressed.
int BitsOf(int subFormat)
{
    switch (subFormat)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        case SF_FORMAT_PCM_16:
            return 16;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 32;
        default:
            return 16;
    }
}

int FormatOf(int subFormat)
{
    switch (subFormat)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return kFormatPcm8;
        case SF_FORMAT_PCM_16:
            return kFormatPcm16;
        case SF_FORMAT_PCM_24:
            return kFormatPcm24;
        case SF_FORMAT_PCM_32:
            return kFormatPcm32;
        case SF_FORMAT_FLOAT:
            return kFormatPcmFloat;
        default:
            return kFormatCompressed;
    }
}

int TypeOf(int majorFormat, int subFormat)
{
    // Tested before the container, since ADPCM usually sits in a WAV file and would otherwise be
    // reported as kTypeWav.
    if (subFormat == SF_FORMAT_IMA_ADPCM || subFormat == SF_FORMAT_MS_ADPCM)
        return kTypeAdpcm;
    switch (majorFormat)
    {
        case SF_FORMAT_WAV:
            return kTypeWav;
        case SF_FORMAT_AIFF:
            return kTypeAiff;
        case SF_FORMAT_OGG:
            return kTypeOggVorbis;
        case SF_FORMAT_MPEG:
            return kTypeMpeg;
        default:
            return kTypeUnknown;
    }
}

bool UnsupportedType(int type)
{
    switch (type)
    {
        case kTypeImpulseTracker:
        case kTypeMod:
        case kTypeScreamTracker:
        case kTypeFastTracker:
        case kTypeXma:
        case kTypeAudioQueue:
            return true;
        default:
            return false;
    }
}
} // namespace

// Closing here, in the destructor's body, comes before the members are destroyed, so m_Source is
// still there if libsndfile calls back while closing.
Decoder::~Decoder()
{
    if (m_File != nullptr)
        sf_close(m_File);
}

// Needs m_Source filled in with its position at 0. On failure the caller drops the decoder, whose
// destructor closes a handle that was opened but then refused.
bool Decoder::Finish(Result& result)
{
    SF_VIRTUAL_IO io{IoLength, IoSeek, IoRead, IoWrite, IoTell};
    SF_INFO info{};
    m_File = sf_open_virtual(&io, SFM_READ, &info, m_Source.get());
    if (m_File == nullptr)
    {
        result = kErrFormat;
        return false;
    }
    channels = info.channels;
    sampleRate = info.samplerate;
    frames = info.frames > 0 ? uint64_t(info.frames) : 0;
    majorFormat = info.format & SF_FORMAT_TYPEMASK;
    subFormat = info.format & SF_FORMAT_SUBMASK;
    // Bounds what the rest of the kit has to handle: at least one channel, and a sample rate that
    // is never zero, so it can be divided by.
    if (channels < 1 || channels > kMaxSoundChannels || sampleRate < 1000 || sampleRate > 384000)
    {
        result = kErrFormat;
        return false;
    }
    result = kOk;
    return true;
}

std::unique_ptr<Decoder> Decoder::OpenMemory(std::shared_ptr<const std::vector<uint8_t>> bytes, Result& result)
{
    std::unique_ptr<Decoder> decoder(new Decoder);
    decoder->m_Source = std::make_unique<Source>();
    // The size is taken before the next line moves bytes away.
    decoder->m_Source->length = sf_count_t(bytes->size());
    decoder->m_Source->bytes = std::move(bytes);
    if (!decoder->Finish(result))
        return nullptr;
    return decoder;
}

std::unique_ptr<Decoder> Decoder::OpenFileWindow(const std::string& path, uint64_t offset, uint64_t length,
                                                 Result& result)
{
    // A FIFO or a device is not opened: it would be waited on, or streamed without end.
    std::string problem;
    const int fd = OpenRegularFile(path, O_RDONLY, problem);
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr)
    {
        // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed
        // here.
        if (fd >= 0)
            close(fd);
        result = kErrFile;
        return nullptr;
    }
    std::unique_ptr<Decoder> decoder(new Decoder);
    decoder->m_Source = std::make_unique<Source>();
    // From here the Source closes the file, so the early returns below need no fclose.
    decoder->m_Source->file = file;
    std::fseek(file, 0, SEEK_END);
    // In the test below, offset is compared with the size first, so that fileSize - offset cannot
    // wrap around.
    const long fileSize = std::ftell(file);
    // A window beyond the file's end is refused, not read as silence.
    if (fileSize < 0 || offset > uint64_t(fileSize) || (length != 0 && length > uint64_t(fileSize) - offset))
    {
        result = kErrFile;
        return nullptr;
    }
    decoder->m_Source->offset = offset;
    // Length 0 means up to the end of the file: with 1000 bytes and offset 200 the window is 800
    // bytes, and an explicit length of 801 has been refused above.
    decoder->m_Source->length = sf_count_t(length != 0 ? length : uint64_t(fileSize) - offset);
    if (!decoder->Finish(result))
        return nullptr;
    return decoder;
}

std::unique_ptr<Decoder> Decoder::Open(const SoundData& source, Result& result)
{
    if (source.bytes != nullptr)
        return OpenMemory(source.bytes, result);
    return OpenFileWindow(source.path, source.fileOffset, source.fileLength, result);
}

// Counts in frames, so out needs room for count times channels floats. A result below count means
// the data ended or could not be decoded further.
uint64_t Decoder::Read(float* out, uint64_t count)
{
    const sf_count_t read = sf_readf_float(m_File, out, sf_count_t(count));
    return read > 0 ? uint64_t(read) : 0;
}

bool Decoder::Seek(uint64_t frame) { return sf_seek(m_File, sf_count_t(frame), SEEK_SET) >= 0; }

namespace
{
// Atomic because the cap may be changed on one thread while another is creating a sound.
std::atomic<uint64_t> gMaxDecodedSamples{kMaxDecodedSamples};
}

uint64_t GetMaxDecodedSamples() { return gMaxDecodedSamples.load(); }

void SetMaxDecodedSamples(uint64_t samples) { gMaxDecodedSamples = samples != 0 ? samples : kMaxDecodedSamples; }

// Sets out only on success; on an error the caller's pointer is left alone.
Result CreateSoundData(const char* nameOrData, uint32_t mode, const CreateSoundInfo* info,
                       std::shared_ptr<SoundData>& out)
{
    if (nameOrData == nullptr)
        return kErrBadParameter;
    const int suggested = info != nullptr ? info->suggestedSoundType : kTypeUnknown;
    if (UnsupportedType(suggested))
        return kErrFormat;

    auto data = std::make_shared<SoundData>();
    data->mode = mode;
    std::unique_ptr<Decoder> decoder;
    Result result = kOk;
    if (mode & kOpenMemory)
    {
        // Bytes in memory carry no length of their own, so info is required here, while for a file
        // it is optional.
        if (info == nullptr || info->length == 0)
            return kErrBadParameter;
        const auto* bytes = reinterpret_cast<const uint8_t*>(nameOrData);
        // Copies the caller's bytes, so the caller may free its buffer once this returns.
        data->bytes = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + info->length);
        decoder = Decoder::OpenMemory(data->bytes, result);
    }
    else
    {
        data->path = nameOrData;
        data->fileOffset = info != nullptr ? info->fileOffset : 0;
        data->fileLength = info != nullptr ? info->length : 0;
        decoder = Decoder::OpenFileWindow(data->path, data->fileOffset, data->fileLength, result);
    }
    if (decoder == nullptr)
        return result;

    data->channels = decoder->channels;
    data->frequency = float(decoder->sampleRate);
    data->frames = decoder->frames;
    data->type = TypeOf(decoder->majorFormat, decoder->subFormat);
    data->format = FormatOf(decoder->subFormat);
    data->bits = BitsOf(decoder->subFormat);
    // These sounds keep their bytes or path instead of samples, and the cap on decoded size is not
    // applied to them.
    data->decodeWhilePlaying = (mode & (kCreateStream | kCreateCompressedSample)) != 0;
    if (!data->decodeWhilePlaying)
    {
        // Whatever the header claims, no sound decodes into more memory than the cap.
        if (data->frames * uint64_t(data->channels) > GetMaxDecodedSamples())
            return kErrTooLong;
        data->pcm.resize(size_t(data->frames) * size_t(data->channels));
        // The header's frame count is only a claim, so the buffer is cut to what was decoded. For
        // 1000 stereo frames claimed and 900 read, pcm shrinks from 2000 to 1800 floats and frames
        // becomes 900.
        const uint64_t read = data->frames != 0 ? decoder->Read(data->pcm.data(), data->frames) : 0;
        data->frames = read;
        data->pcm.resize(size_t(read) * size_t(data->channels));
        // Decoded samples keep no copy of their encoded bytes.
        data->bytes.reset();
    }
    out = std::move(data);
    return kOk;
}
} // namespace AudioKit
