#pragma once
// Sound bytes for the audio tests, made here rather than kept as files.
#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A 16-bit PCM WAV file of interleaved samples.
inline std::vector<uint8_t> MakeWav16(const std::vector<int16_t>& samples, int channels, int rate)
{
    std::vector<uint8_t> bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    const uint32_t dataSize = uint32_t(samples.size() * 2);
    tag("RIFF");
    put32(36 + dataSize);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);
    put16(uint16_t(channels));
    put32(uint32_t(rate));
    put32(uint32_t(rate * channels * 2));
    put16(uint16_t(channels * 2));
    put16(16);
    tag("data");
    put32(dataSize);
    for (int16_t s : samples)
        put16(uint16_t(s));
    return bytes;
}

// Encodes interleaved float samples to a file in the given libsndfile format
// (Ogg Vorbis, MP3, ...) and answers its bytes; empty when it cannot.
inline std::vector<uint8_t> EncodeSound(const std::string& path, int format, const std::vector<float>& samples,
                                        int channels, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return {};
    sf_writef_float(file, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(file);
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return {};
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    std::fclose(in);
    return bytes;
}

// The interleaved 16-bit samples of a WAV file (empty when it cannot be read).
inline std::vector<int16_t> ReadWav16(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<int16_t> samples(size_t(info.frames) * size_t(info.channels));
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}
