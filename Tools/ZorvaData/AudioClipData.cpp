#include "Tools/ZorvaData/AudioClipData.h"

#include <cmath>

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Tools/ZorvaData/TypeTreeCodec.h"

using nlohmann::json;

namespace
{
// libsndfile over a byte vector that may grow (for writing) or not (for reading).
struct MemoryFile
{
    std::vector<UInt8>* bytes;
    sf_count_t position = 0;
};

sf_count_t MemLength(void* user) { return sf_count_t(static_cast<MemoryFile*>(user)->bytes->size()); }
sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    MemoryFile& file = *static_cast<MemoryFile*>(user);
    sf_count_t target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? file.position + offset
                                                                          : MemLength(user) + offset;
    if (target < 0)
        return -1;
    file.position = target;
    return target;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user)
{
    MemoryFile& file = *static_cast<MemoryFile*>(user);
    const sf_count_t available = std::max<sf_count_t>(0, MemLength(user) - file.position);
    count = std::min(count, available);
    if (count > 0)
        std::memcpy(out, file.bytes->data() + file.position, size_t(count));
    file.position += std::max<sf_count_t>(count, 0);
    return std::max<sf_count_t>(count, 0);
}
sf_count_t MemWrite(const void* in, sf_count_t count, void* user)
{
    MemoryFile& file = *static_cast<MemoryFile*>(user);
    if (size_t(file.position + count) > file.bytes->size())
        file.bytes->resize(size_t(file.position + count));
    std::memcpy(file.bytes->data() + file.position, in, size_t(count));
    file.position += count;
    return count;
}
sf_count_t MemTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

SF_VIRTUAL_IO MemoryIO() { return {MemLength, MemSeek, MemRead, MemWrite, MemTell}; }

bool ReadFileBytes(const std::string& path, std::vector<UInt8>& bytes, std::string& problem)
{
    std::string text;
    if (!ReadWholeFile(text, path, problem))
        return false;
    bytes.assign(text.begin(), text.end());
    return true;
}
} // namespace

bool ReadSoundFileInfo(const std::vector<UInt8>& bytes, SoundFileInfo& info)
{
    std::vector<UInt8> copy = bytes;
    MemoryFile file{&copy};
    SF_VIRTUAL_IO io = MemoryIO();
    SF_INFO sf{};
    SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &sf, &file);
    if (handle == nullptr)
        return false;
    sf_close(handle);
    const int major = sf.format & SF_FORMAT_TYPEMASK;
    const int sub = sf.format & SF_FORMAT_SUBMASK;
    info.channels = sf.channels;
    info.frequency = sf.samplerate;
    if (sub == SF_FORMAT_IMA_ADPCM || sub == SF_FORMAT_MS_ADPCM)
        info.type = AudioKit::kTypeAdpcm;
    else if (major == SF_FORMAT_WAV)
        info.type = AudioKit::kTypeWav;
    else if (major == SF_FORMAT_AIFF)
        info.type = AudioKit::kTypeAiff;
    else if (major == SF_FORMAT_OGG)
        info.type = AudioKit::kTypeOggVorbis;
    else if (major == SF_FORMAT_MPEG)
        info.type = AudioKit::kTypeMpeg;
    else
        return false;
    switch (sub)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            info.format = AudioKit::kFormatPcm8;
            break;
        case SF_FORMAT_PCM_16:
            info.format = AudioKit::kFormatPcm16;
            break;
        case SF_FORMAT_PCM_24:
            info.format = AudioKit::kFormatPcm24;
            break;
        case SF_FORMAT_PCM_32:
            info.format = AudioKit::kFormatPcm32;
            break;
        case SF_FORMAT_FLOAT:
            info.format = AudioKit::kFormatPcmFloat;
            break;
        default:
            info.format = AudioKit::kFormatCompressed;
            break;
    }
    return true;
}

bool EncodeSoundBytes(const std::vector<UInt8>& in, const std::string& encoding, std::vector<UInt8>& out,
                      std::string& error)
{
    int format = 0;
    if (encoding == "ogg")
        format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    else if (encoding == "mp3")
        format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    else
    {
        error = "\"encode\" must be \"ogg\" or \"mp3\"";
        return false;
    }
    std::vector<UInt8> source = in;
    MemoryFile reading{&source};
    SF_VIRTUAL_IO io = MemoryIO();
    SF_INFO info{};
    SNDFILE* reader = sf_open_virtual(&io, SFM_READ, &info, &reading);
    if (reader == nullptr)
    {
        error = "the audio file is no sound libsndfile reads";
        return false;
    }
    std::vector<float> samples(size_t(std::max<sf_count_t>(info.frames, 0)) * size_t(info.channels));
    const sf_count_t frames = samples.empty() ? 0 : sf_readf_float(reader, samples.data(), info.frames);
    sf_close(reader);
    // The encoders' arithmetic goes wrong on them (the MP3 encoder aborts).
    const size_t read = size_t(std::max<sf_count_t>(frames, 0)) * size_t(info.channels);
    const auto bad = std::find_if(samples.begin(), samples.begin() + read, [](float v) { return !std::isfinite(v); });
    if (bad != samples.begin() + read)
    {
        error = "the audio file holds a sample that is not a finite number (frame " +
                std::to_string((bad - samples.begin()) / info.channels) + "): cannot encode as " + encoding;
        return false;
    }

    out.clear();
    MemoryFile writing{&out};
    SF_INFO target{};
    target.samplerate = info.samplerate;
    target.channels = info.channels;
    target.format = format;
    SNDFILE* writer = sf_open_virtual(&io, SFM_WRITE, &target, &writing);
    if (writer == nullptr)
    {
        error = std::string("cannot encode as ") + encoding + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t written = sf_writef_float(writer, samples.data(), frames);
    const std::string problem = sf_strerror(writer);
    sf_close(writer);
    if (written != frames)
    {
        error = std::string("cannot encode as ") + encoding + ": " + problem;
        return false;
    }
    return true;
}

// A stand-in sound, as 16-bit mono WAV at 22050 Hz: a tone of the given
// length (0 to 60 s) and pitch (20 to 20000 Hz), or a run of equal notes.
// Optional: "sweepTo" glides the pitch to that frequency over each note,
// "noise" (0 to 1) mixes in that share of noise, "attack" and "release"
// (seconds) ramp each note in and out, "decay" (seconds) fades it from its
// start with that time constant, and "peak" (0 to 1, default 0.5) is the
// loudest sample as a share of full scale. Without them: a plain sine at
// half scale with a few milliseconds' ramps, so that it starts and ends
// without a click.
bool MakePlaceholderTone(const json& tone, std::vector<UInt8>& bytes, std::string& error)
{
    if (!tone.is_object() || !tone.contains("seconds") || !tone["seconds"].is_number() ||
        !((tone.contains("hertz") && tone["hertz"].is_number()) || (tone.contains("notes") && tone["notes"].is_array())))
    {
        error = "a tone needs \"seconds\" and \"hertz\" numbers (or \"notes\", a list of frequencies)";
        return false;
    }
    const double seconds = tone["seconds"].get<double>();
    std::vector<double> notes;
    if (tone.contains("notes"))
    {
        for (const json& note : tone["notes"])
            notes.push_back(note.is_number() ? note.get<double>() : 0.0);
    }
    else
        notes.push_back(tone["hertz"].get<double>());
    const auto pitchOk = [](double hertz) { return hertz >= 20.0 && hertz <= 20000.0; };
    if (!(seconds > 0.0 && seconds <= 60.0) || notes.empty() || notes.size() > 64 ||
        !std::all_of(notes.begin(), notes.end(), pitchOk))
    {
        error = "a tone lasts 0 to 60 seconds at 20 to 20000 Hz (1 to 64 notes)";
        return false;
    }
    struct Option
    {
        const char* key;
        double value, lo, hi;
    };
    Option options[] = {{"sweepTo", 0.0, 20.0, 20000.0}, {"noise", 0.0, 0.0, 1.0},  {"attack", 0.003, 0.0, 60.0},
                        {"release", 0.003, 0.0, 60.0},   {"decay", 0.0, 0.0, 60.0}, {"peak", 0.5, 0.0, 1.0}};
    for (Option& option : options)
    {
        if (!tone.contains(option.key))
            continue;
        const json& value = tone[option.key];
        if (!value.is_number() || !(value.get<double>() >= option.lo && value.get<double>() <= option.hi))
        {
            error = std::string("a tone's \"") + option.key + "\" must be a number from " +
                    std::to_string(option.lo) + " to " + std::to_string(option.hi);
            return false;
        }
        option.value = value.get<double>();
    }
    for (auto it = tone.begin(); it != tone.end(); ++it)
        if (it.key() != "seconds" && it.key() != "hertz" && it.key() != "notes" &&
            std::none_of(std::begin(options), std::end(options),
                         [&](const Option& option) { return it.key() == option.key; }))
        {
            error = "a tone has no \"" + it.key() + "\"";
            return false;
        }
    const double sweepTo = options[0].value, noise = options[1].value, attack = options[2].value,
                 release = options[3].value, decay = options[4].value, peak = options[5].value;

    const UInt32 rate = 22050, frames = std::max<UInt32>(1, UInt32(seconds * rate));
    const UInt32 noteFrames = std::max<UInt32>(1, frames / UInt32(notes.size()));
    std::vector<double> samples(frames);
    double phase = 0.0, loudest = 0.0;
    UInt32 state = 0x9E3779B9u; // the noise is the same at every build
    for (UInt32 i = 0; i < frames; ++i)
    {
        const size_t note = std::min<size_t>(i / noteFrames, notes.size() - 1);
        const double t = double(i - note * noteFrames) / rate;
        const double length = double(note + 1 == notes.size() ? frames - note * noteFrames : noteFrames) / rate;
        const double from = notes[note];
        const double hertz = sweepTo > 0.0 ? from * std::pow(sweepTo / from, t / length) : from;
        phase += 2.0 * 3.14159265358979 * hertz / rate;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double random = double(state) / 2147483648.0 - 1.0;
        double envelope = 1.0;
        if (attack > 0.0 && t < attack)
            envelope *= t / attack;
        if (release > 0.0 && length - t < release)
            envelope *= std::max(0.0, (length - t) / release);
        if (decay > 0.0)
            envelope *= std::exp(-t / decay);
        samples[i] = envelope * ((1.0 - noise) * std::sin(phase) + noise * random);
        loudest = std::max(loudest, std::fabs(samples[i]));
    }
    const double scale = loudest > 0.0 ? peak * 32767.0 / loudest : 0.0;
    const UInt32 dataSize = frames * 2;
    auto put32 = [&bytes](UInt32 v) { for (int i = 0; i < 4; ++i) bytes.push_back(UInt8(v >> (8 * i))); };
    auto put16 = [&bytes](UInt32 v) { bytes.push_back(UInt8(v)); bytes.push_back(UInt8(v >> 8)); };
    auto tag = [&bytes](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF"); put32(36 + dataSize); tag("WAVE");
    tag("fmt "); put32(16); put16(1); put16(1); put32(rate); put32(rate * 2); put16(2); put16(16);
    tag("data"); put32(dataSize);
    for (double sample : samples)
        put16(UInt16(SInt16(std::lround(sample * scale))));
    return true;
}

bool ApplyAudioSource(Object& object, json& fields, std::string& error)
{
    AudioClip* clip = dynamic_cast<AudioClip*>(&object);
    if (clip == nullptr || !fields.is_object() || !fields.contains("m_AudioData") || !fields["m_AudioData"].is_object())
        return true;
    const json& source = fields["m_AudioData"];
    std::vector<UInt8> bytes;
    if (source.contains("tone"))
    {
        if (!MakePlaceholderTone(source["tone"], bytes, error))
            return false;
        SoundFileInfo info;
        ReadSoundFileInfo(bytes, info);
        clip->SetData(info.format, info.type, clip->m_3D, clip->m_UseHardware, clip->m_Stream, std::move(bytes));
        fields.erase("m_AudioData");
        return true;
    }
    if (!source.contains("audio") || !source["audio"].is_string())
    {
        error = "\"m_AudioData\" as an object must be {\"audio\": \"path\"} with an optional \"encode\", "
                "or {\"tone\": {\"seconds\": s, \"hertz\": f}}";
        return false;
    }
    const std::string path = source["audio"].get<std::string>();
    std::string problem;
    if (!ReadFileBytes(path, bytes, problem))
    {
        error = "cannot read the audio file '" + path + "': " + problem;
        return false;
    }
    if (source.contains("encode"))
    {
        if (!source["encode"].is_string())
        {
            error = "\"encode\" must be \"ogg\" or \"mp3\"";
            return false;
        }
        std::vector<UInt8> encoded;
        if (!EncodeSoundBytes(bytes, source["encode"].get<std::string>(), encoded, error))
        {
            error = "'" + path + "': " + error;
            return false;
        }
        bytes = std::move(encoded);
    }
    SoundFileInfo info;
    if (!ReadSoundFileInfo(bytes, info))
    {
        error = "the audio file '" + path + "' is no sound the audio kit reads";
        return false;
    }
    // The clip's own fields are written after this, so described ones still win.
    clip->SetData(info.format, info.type, clip->m_3D, clip->m_UseHardware, clip->m_Stream, std::move(bytes));
    fields.erase("m_AudioData");
    return true;
}

bool MoveClipDataToStreamingImage(Object& object, std::vector<UInt8>& bytes, std::vector<UInt8>& image,
                                  std::string& error)
{
    AudioClip* clip = dynamic_cast<AudioClip*>(&object);
    if (clip == nullptr || clip->m_Stream != 2)
        return true;
    // The reader of a file with a side file takes every streamed clip's range from it.
    if (clip->GetAudioData().empty())
    {
        error = "a clip with \"m_Stream\" 2 needs audio data";
        return false;
    }
    const std::vector<UInt8>& data = clip->GetAudioData();
    const size_t padding = (4 - data.size() % 4) % 4;
    const size_t tail = 4 + data.size() + padding;
    const UInt8* stored = bytes.size() >= tail ? bytes.data() + bytes.size() - tail : nullptr;
    const UInt32 storedSize =
        stored != nullptr ? UInt32(stored[0]) | UInt32(stored[1]) << 8 | UInt32(stored[2]) << 16 | UInt32(stored[3]) << 24
                          : 0;
    if (stored == nullptr || storedSize != data.size() || std::memcmp(stored + 4, data.data(), data.size()) != 0)
    {
        error = "the clip's bytes do not end with its audio data";
        return false;
    }
    // Each clip's range starts 16-byte aligned in the side file.
    image.resize((image.size() + 15) / 16 * 16);
    const UInt32 offset = UInt32(image.size());
    image.insert(image.end(), data.begin(), data.end());
    bytes.resize(bytes.size() - tail);
    const UInt32 size = UInt32(data.size());
    for (UInt32 word : {size, offset})
        for (int i = 0; i < 4; ++i)
            bytes.push_back(UInt8(word >> (8 * i)));
    return true;
}

bool DecodeStreamedClipDump(int classID, const TypeTree& tree, const std::vector<UInt8>& bytes,
                            ReferenceCodec& references, json& fields)
{
    if (classID != ClassID_AudioClip || bytes.size() < 8)
        return false;
    auto word = [&](size_t at) {
        return UInt32(bytes[at]) | UInt32(bytes[at + 1]) << 8 | UInt32(bytes[at + 2]) << 16 | UInt32(bytes[at + 3]) << 24;
    };
    const UInt32 size = word(bytes.size() - 8);
    const UInt32 offset = word(bytes.size() - 4);
    // The same fields with an empty array in place of the range.
    std::vector<UInt8> inline_(bytes.begin(), bytes.end() - 8);
    inline_.insert(inline_.end(), 4, 0);
    std::string error;
    json decoded;
    if (!DecodeFields(tree, inline_, references, decoded, error) || decoded.value("m_Stream", 0) != 2)
        return false;
    decoded["m_AudioData"] = {{"streamed", {{"size", size}, {"offset", offset}}}};
    fields = std::move(decoded);
    return true;
}

int RunSoundLevelCommand(const std::vector<std::string>& args)
{
    double from = 0.0, to = 1e30;
    const auto number = [](const std::string& text, double& out) {
        char* end = nullptr;
        out = std::strtod(text.c_str(), &end);
        return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out) && out >= 0.0;
    };
    if (args.empty() || args.size() == 2 || args.size() > 3 ||
        (args.size() == 3 && (!number(args[1], from) || !number(args[2], to) || to <= from)))
    {
        std::fprintf(stderr, "usage: zorva-data sound-level <file> [<from-second> <to-second>]\n");
        return 2;
    }
    // Read whole first: libsndfile's own open would wait on a FIFO.
    std::vector<UInt8> bytes;
    std::string problem;
    if (!ReadFileBytes(args[0], bytes, problem))
    {
        std::fprintf(stderr, "zorva-data: %s: %s\n", args[0].c_str(), problem.c_str());
        return 1;
    }
    MemoryFile memory{&bytes};
    SF_VIRTUAL_IO io = MemoryIO();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (file == nullptr)
    {
        std::fprintf(stderr, "zorva-data: %s: %s\n", args[0].c_str(), sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t first = sf_count_t(from * info.samplerate);
    const sf_count_t last = std::min<double>(to * info.samplerate, double(info.frames)) > double(first)
                                ? sf_count_t(std::min<double>(to * info.samplerate, double(info.frames)))
                                : first;
    double peak = 0.0, sum = 0.0;
    sf_count_t counted = 0, unusable = 0;
    if (last > first && sf_seek(file, first, SEEK_SET) == first)
    {
        std::vector<float> block(size_t(4096) * size_t(info.channels));
        for (sf_count_t at = first; at < last;)
        {
            const sf_count_t want = std::min<sf_count_t>(4096, last - at);
            const sf_count_t got = sf_readf_float(file, block.data(), want);
            if (got <= 0)
                break;
            for (sf_count_t i = 0; i < got * info.channels; ++i)
            {
                // A NaN passes every comparison with the peak unseen, an
                // infinity makes it meaningless: either way no level is had.
                if (!std::isfinite(block[size_t(i)]))
                {
                    ++unusable;
                    continue;
                }
                peak = std::max(peak, double(std::fabs(block[size_t(i)])));
                sum += double(block[size_t(i)]) * block[size_t(i)];
            }
            counted += got;
            at += got;
        }
    }
    sf_close(file);
    if (counted == 0)
    {
        std::fprintf(stderr, "zorva-data: %s: no samples from %g s to %g s\n", args[0].c_str(), from, to);
        return 1;
    }
    if (unusable > 0)
    {
        std::fprintf(stderr, "zorva-data: %s: %lld of its samples from %g s to %g s are not finite numbers (NaN or "
                             "infinite), so it has no level\n",
                     args[0].c_str(), static_cast<long long>(unusable), from, double(last) / info.samplerate);
        return 1;
    }
    std::printf("peak %.4f rms %.4f over %.3f s\n", peak, std::sqrt(sum / double(counted * info.channels)),
                double(counted) / info.samplerate);
    return 0;
}
